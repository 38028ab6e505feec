// One PDF export: the document, its current page and font, over the PDF library.
// Coordinates are in points from the page's top-left corner, y counted downwards.
#pragma once

#include <hpdf.h>

#include <cstddef>
#include <cstdint>
#include <string>

class PDFPage {
 public:
  HPDF_Page page = nullptr;
  HPDF_Doc pdf = nullptr;
  HPDF_Font font = nullptr;
  float size = 11;
  float ascent = 800, descent = -200;  // thousandths of the size
  // Page furniture drawn by begin_page: the frame around the text, the page number.
  bool frame = true;
  bool page_numbers = true;

  // The PDF standard fonts, by the toolkit's standard font numbers 0-12.
  static const char* const font_name[13];

  PDFPage() = default;
  ~PDFPage();
  PDFPage(const PDFPage&) = delete;
  PDFPage& operator=(const PDFPage&) = delete;

  // Makes the document (compressed); false when the library could not.
  bool start();
  // Whether the library has reported an error since start.
  bool failed() const { return error_ != 0; }
  unsigned long error() const { return error_; }

  // A new A4 portrait page (the previous one's graphics state is closed).
  void add_page();
  float page_width() const;
  float page_height() const;
  // Frame, page number and clipping of a page whose text area is at (x, y), width by
  // height, for text of size points.
  void begin_page(float x, float y, float size, float width, float height, int page_number);
  // Selects a standard font (0-12; others are taken as Courier) at the current size.
  void set_font_face(int font_number);
  // The width in points of n bytes of text (n < 0: up to the NUL) in the current font.
  float width(const char* text, int n = -1);
  // How many of the n bytes of text (no NUL among them) fit in width points in the current
  // font, at least 0; n when they all do.
  int fitting(const char* text, int n, float width);
  // Draws text with its baseline at (x, y).
  void print(const char* text, int n, float x, float y);
  void print(const char* text, float x, float y) { print(text, -1, x, y); }
  // Draws a ".png" or ".jpg" picture file, or PNG bytes, with its top-left corner at
  // (x, y), w points wide and its height in proportion. False when it cannot be loaded.
  bool print_image(const char* file, float x, float y, float w);
  bool print_image(const unsigned char* png, size_t n, float x, float y, float w);
  // Stroke and fill colour.
  void colour(int r, int g, int b);
  void colour(uint32_t rgb0);  // 0xRRGGBB00
  // The finished document's bytes; false after a library error.
  bool contents(std::string& out);

  // The library's error callback: records the error in the PDFPage named by data.
  static void error_handler(HPDF_STATUS error_no, HPDF_STATUS detail_no, void* data);

 private:
  bool draw_image(HPDF_Image img, float x, float y, float w);
  void close_page();
  unsigned long error_ = 0;
  bool page_state_saved_ = false;
};
