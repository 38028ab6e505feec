// Page arithmetic of the PDF export, the text it hands to the PDF fonts and the names
// it proposes: kept free of the toolkit and of the PDF library so that it is tested alone.
#pragma once

#include <string>

namespace pdf_layout {

constexpr double POINTS_PER_MM = 72.0 / 25.4;
// A4 portrait in points, as the PDF library sizes it.
constexpr float A4_WIDTH = 595.276f;
constexpr float A4_HEIGHT = 841.89f;

// Bounds kept on the page options, whatever the configuration says: a font size
// from 1 to 200 points, margins that leave at least an inch of text area on A4.
int clamp_font_size(int size);
int clamp_hmargin(int mm);
int clamp_vmargin(int mm);

// The text area of a page (x, y: left and top margins, y counted downwards).
struct TextArea {
  float x = 0, y = 0, width = 0, height = 0;
};
TextArea text_area(float page_width, float page_height, int hmargin_mm, int vmargin_mm);

// How far below a line's top its baseline lies, for a font's ascent and descent
// (thousandths of the size, descent negative).
float baseline_offset(float size, float ascent, float descent);

// Whether a line whose top is at y (downwards) no longer fits above the bottom margin.
bool needs_new_page(float y, float page_height, float size, float ascent, float descent,
                    float vmargin);

// The next tab stop after x, tab stops every tab points (whole points) from x0.
float next_tab_stop(float x, float x0, int tab);

// The proposed PDF file for a buffer's file: the name with its suffix (from the first
// dot of the last component, a leading dot excepted) replaced by ".pdf".
std::string proposed_name(const std::string& path);

// The bytes an ISO-8859-15 PDF font shows for one byte of the internal code (which
// holds Latin-1 places, plus the euro sign, the OE ligatures and the right quote of
// its own): the same byte where both codes agree, else the nearest text.
std::string font_text(unsigned char c);
std::string font_text(const unsigned char* p, int n);

// The same for one complete UTF-8 sequence of n bytes (2 to 4): the character's
// ISO-8859-15 byte, the nearest text, or "?" for a character those fonts lack.
std::string utf8_font_text(const unsigned char* p, int n);

// The same for a byte 0x80-0x9F of an ISO-8859 buffer, which stands for a Windows-1252
// character: that character as utf8_font_text gives it; a byte that stands for none as its
// code after a backslash ("\201"), as the screen shows it.
std::string cp1252_font_text(unsigned char c);

// The PDF standard font (0 to 12) for a toolkit font number: the 13 standard ones
// keep theirs, any other (user fonts) becomes Courier.
int standard_font(int toolkit_font);

// The bytes drawn alone, in their style, rather than in a run of text.
bool is_single(unsigned char c);
// Whether the byte ends a run of text (TAB, control byte, single byte, emoji code, guillemet).
bool ends_run(unsigned char c, bool raw_display);

// The shell line that shows file with the user's viewer command: the command as the
// user wrote it, then the path quoted as one word.
std::string viewer_line(const std::string& command, const std::string& file);

}  // namespace pdf_layout
