// The PDF library behind one export. Every library error goes to error_handler, which
// only records it: the export checks failed() and gives up, freeing the document.
#include "pdf/PDFPage.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "pdf/logic/pdf_layout.h"

// Indexed by standard_font's result, which is 0 to 12. Symbol must stay at index 12, because
// set_font_face tests n == 12 for it.
const char* const PDFPage::font_name[13] = {
    "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
    "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
    "Symbol"};

void PDFPage::error_handler(HPDF_STATUS error_no, HPDF_STATUS, void* data) {
  PDFPage* p = static_cast<PDFPage*>(data);
  // Only the first error is kept. An error number of 0 still records 1, so failed() turns true.
  if (p && !p->error_) p->error_ = error_no ? error_no : 1;
}

PDFPage::~PDFPage() {
  if (pdf) HPDF_Free(pdf);
}

bool PDFPage::start() {
  // this is the handler's data, so errors raised by any later call on this document land in
  // error_.
  pdf = HPDF_New(error_handler, this);
  if (!pdf) {
    error_ = 1;
    return false;
  }
  HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
  return !failed();
}

void PDFPage::close_page() {
  // This restores the GSave made by begin_page. The flag keeps a second call, such as add_page
  // followed by contents, from restoring twice.
  if (page && page_state_saved_) HPDF_Page_GRestore(page);
  page_state_saved_ = false;
}

void PDFPage::add_page() {
  close_page();
  page = HPDF_AddPage(pdf);
  // On failure the page stays null and the handler has recorded the error. Later page calls then
  // do nothing.
  if (!page) return;
  HPDF_Page_SetSize(page, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT);
}

float PDFPage::page_width() const {
  return page ? HPDF_Page_GetWidth(page) : pdf_layout::A4_WIDTH;
}

float PDFPage::page_height() const {
  return page ? HPDF_Page_GetHeight(page) : pdf_layout::A4_HEIGHT;
}

void PDFPage::begin_page(float x, float y, float text_size, float w, float h, int page_number) {
  if (!page || failed()) return;
  // PDF y runs upwards from the bottom, so a top-down y becomes H - y. For example, y 72 on A4
  // (841.89) becomes 769.89.
  const float H = page_height();
  HPDF_Page_GSave(page);
  page_state_saved_ = true;
  colour(0, 0, 0);
  if (frame) {
    // The frame lies 4 points outside the text area at the left, top and right, and is h -
    // text_size + 8 high. With h 700 and size 11 it is 697 high.
    const float fh = h - text_size + 8;
    HPDF_Page_Rectangle(page, x - 4, H - (y - 4) - fh, w + 8, fh);
    HPDF_Page_Stroke(page);
  }
  if (page_numbers) {
    HPDF_Font f = HPDF_GetFont(pdf, "Helvetica-Bold", "ISO8859-15");
    if (f) {
      char num[16];
      snprintf(num, sizeof num, "%d", page_number);
      HPDF_Page_BeginText(page);
      HPDF_Page_SetFontAndSize(page, f, 11);
      // The number starts at the middle of the area's width, 16 - text_size points below the
      // area's bottom.
      HPDF_Page_TextOut(page, x + w / 2, H - (y + h + 16 - text_size), num);
      HPDF_Page_EndText(page);
    }
  }
  // The clip covers the text area plus 3 points above and below. EndPath applies it without
  // drawing, and it lasts until close_page restores the state.
  HPDF_Page_Rectangle(page, x, H - (y - 3) - (h + 6), w, h + 6);
  HPDF_Page_Clip(page);
  HPDF_Page_EndPath(page);
}

void PDFPage::set_font_face(int font_number) {
  if (failed()) return;
  const int n = pdf_layout::standard_font(font_number);
  // Symbol has its own encoding and no usable metrics.
  font = HPDF_GetFont(pdf, font_name[n], n == 12 ? nullptr : "ISO8859-15");
  if (!font) return;
  if (n == 12) {
    ascent = 20;
    descent = -10;
  } else {
    ascent = float(HPDF_Font_GetAscent(font));
    descent = float(HPDF_Font_GetDescent(font));
  }
}

float PDFPage::width(const char* text, int n) {
  if (!font || failed() || !text) return 0;
  std::string s = n < 0 ? std::string(text) : std::string(text, size_t(n));
  // The library measures up to a NUL.
  s.erase(std::find(s.begin(), s.end(), '\0'), s.end());
  if (s.empty()) return 0;
  HPDF_TextWidth tw =
      HPDF_Font_TextWidth(font, reinterpret_cast<const HPDF_BYTE*>(s.data()), HPDF_UINT(s.size()));
  // The library's width is in thousandths of the font size. For example, 2500 at size 11 gives
  // 27.5 points.
  return float(tw.width) * size / 1000.0f;
}

int PDFPage::fitting(const char* text, int n, float w) {
  if (!font || failed() || !text || n <= 0 || w <= 0) return 0;
  HPDF_REAL used = 0;
  HPDF_UINT fit = HPDF_Font_MeasureText(font, reinterpret_cast<const HPDF_BYTE*>(text),
                                        HPDF_UINT(n), w, size, 0, 0, HPDF_FALSE, &used);
  // Wrapping is off, so the count is bytes that fit. Taking the minimum keeps it at or below n.
  return std::min(int(fit), n);
}

void PDFPage::print(const char* text, int n, float x, float y) {
  if (!page || !font || failed() || !text) return;
  std::string s = n < 0 ? std::string(text) : std::string(text, size_t(n));
  s.erase(std::find(s.begin(), s.end(), '\0'), s.end());
  if (s.empty()) return;
  HPDF_Page_BeginText(page);
  HPDF_Page_SetFontAndSize(page, font, size);
  HPDF_Page_TextOut(page, x, page_height() - y, s.c_str());
  HPDF_Page_EndText(page);
}

bool PDFPage::draw_image(HPDF_Image img, float x, float y, float w) {
  if (!img || failed()) return false;
  const HPDF_UINT iw = HPDF_Image_GetWidth(img), ih = HPDF_Image_GetHeight(img);
  if (!iw || !ih) return false;
  // The height keeps the picture's proportions: a 400 by 200 image at w 100 is 50 high. Its bottom
  // sits at page_height - y - h, so its top is at y.
  const float h = w * float(ih) / float(iw);
  HPDF_Page_DrawImage(page, img, x, page_height() - y - h, w, h);
  return !failed();
}

bool PDFPage::print_image(const char* file, float x, float y, float w) {
  if (!page || !file || failed()) return false;
  const size_t len = strlen(file);
  auto ends_with = [&](const char* suffix) {
    size_t n = strlen(suffix);
    return len >= n && strcasecmp(file + len - n, suffix) == 0;
  };
  HPDF_Image img = nullptr;
  // Suffixes match regardless of case. Any other suffix leaves img null, and draw_image returns
  // false.
  if (ends_with(".png"))
    img = HPDF_LoadPngImageFromFile(pdf, file);
  else if (ends_with(".jpg") || ends_with(".jpeg"))
    img = HPDF_LoadJpegImageFromFile(pdf, file);
  return draw_image(img, x, y, w);
}

bool PDFPage::print_image(const unsigned char* png, size_t n, float x, float y, float w) {
  if (!page || !png || !n || failed()) return false;
  return draw_image(HPDF_LoadPngImageFromMem(pdf, png, HPDF_UINT(n)), x, y, w);
}

void PDFPage::colour(int r, int g, int b) {
  if (!page || failed()) return;
  HPDF_Page_SetRGBFill(page, float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f);
  HPDF_Page_SetRGBStroke(page, float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f);
}

void PDFPage::colour(uint32_t rgb0) {
  // 0x33669900 gives red 0x33, green 0x66 and blue 0x99; the low byte is ignored.
  colour(int((rgb0 >> 24) & 0xFF), int((rgb0 >> 16) & 0xFF), int((rgb0 >> 8) & 0xFF));
}

bool PDFPage::contents(std::string& out) {
  out.clear();
  if (!pdf || failed()) return false;
  // The last page's graphics state is closed before the document is saved.
  close_page();
  if (HPDF_SaveToStream(pdf) != HPDF_OK || failed()) return false;
  const HPDF_UINT32 n = HPDF_GetStreamSize(pdf);
  out.resize(n);
  HPDF_UINT32 got = n;
  if (n) HPDF_ReadFromStream(pdf, reinterpret_cast<HPDF_BYTE*>(&out[0]), &got);
  // Reading up to the end may be reported as the end of the stream: not a failure.
  if (error_ == HPDF_STREAM_EOF) error_ = 0;
  // got is set to the bytes actually read, so a short read fails too.
  if (failed() || got != n) {
    out.clear();
    return false;
  }
  return true;
}
