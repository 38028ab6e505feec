// The arithmetic of page drawing, kept free of the toolkit so it can be tested alone.
#include "widget/logic/page_layout.h"

#include <algorithm>

namespace page_layout {

int scroll_vshift(int cur_line, int vshift, int visible_lines, bool full_screen) {
  if (visible_lines < 1) return std::max(0, cur_line);
  int half = full_screen ? 0 : visible_lines / 2;
  if (cur_line < vshift)
    vshift = cur_line - (visible_lines - half - 1);
  else if (cur_line >= vshift + visible_lines)
    vshift = cur_line - half;
  return std::max(0, vshift);
}

int step_hscroll_left(int point_column, int hscroll, int tab_width_px) {
  if (point_column >= hscroll) return hscroll;
  int tw = std::max(1, tab_width_px);
  // The number of whole tab stops that bring hscroll to or left of the column.
  long long steps = (static_cast<long long>(hscroll) - point_column + tw - 1) / tw;
  long long h = hscroll - steps * tw;
  return h < 0 ? 0 : static_cast<int>(h);
}

int scroll_hscroll(int point_column, int hscroll, int tab_width_px, int text_width) {
  if (point_column < hscroll) return step_hscroll_left(point_column, hscroll, tab_width_px);
  if (point_column >= hscroll - 12 + text_width)
    return point_column - (text_width - 12) + std::max(0, tab_width_px);
  return hscroll;
}

int scroll_hscroll_mono(int point_column, int hscroll, int w, int tab_width_px) {
  if (point_column >= hscroll && point_column >= w + hscroll - 12)
    hscroll = point_column - w + std::max(0, tab_width_px) + 12;
  if (point_column < hscroll) hscroll = step_hscroll_left(point_column, hscroll, tab_width_px);
  return std::max(0, hscroll);
}

int largest_line_number(int vshift, int rows, int n_lines, bool wrapped,
                        const std::function<int(int)>& number_of) {
  long long last = static_cast<long long>(vshift) + rows;
  long long n;
  if (!wrapped)
    n = last;
  else if (last < n_lines)
    n = number_of(static_cast<int>(last)) - 1;
  else
    n = number_of(n_lines - 1);
  return static_cast<int>(std::max<long long>(1, std::min<long long>(n, n_lines)));
}

int rows_in(int h, int line_height) {
  if (line_height < 1) return 0;
  int n = (h - 4) / line_height;
  return n < 0 ? 0 : n;
}

int prompt_scroll(int cur_line, int top, int rest_rows, int rows) {
  rows = std::max(rows, 1);  // a pane with no whole row still shows the cursor's
  if (cur_line < top || cur_line >= top + rest_rows || cur_line < top + rows) return 0;
  return cur_line - (top + rows) + 1;
}

Thumb lift_thumb(int n_lines, int vshift, int visible_lines, int track) {
  if (track < 0) track = 0;
  if (n_lines <= 1) return {0, track};
  float last = float(n_lines - 1);
  int top = int(float(vshift) / last * float(track));
  top = std::clamp(top, 0, track);
  int length = int(float(visible_lines) / last * float(track));
  length = std::min(length, track - top);
  if (track - top >= 4) length = std::max(length, 4);
  return {top, std::max(0, length)};
}

unsigned int fade_colour(unsigned int background, unsigned int colour, int visible) {
  visible = std::clamp(visible, 0, 150);
  unsigned int out = 0;
  for (int shift = 8; shift <= 24; shift += 8) {
    unsigned int b = (background >> shift) & 0xFF;
    unsigned int c = (colour >> shift) & 0xFF;
    unsigned int v = static_cast<unsigned int>((b * (150 - visible) + c * visible) / 150.0);
    out |= std::min(v, 255u) << shift;
  }
  return out;
}

Miniature miniature(int w, int text_width, int visible_lines, int line_height, int tab_equiv,
                    int tab_width_px, int vshift) {
  Miniature m{};
  int tw = std::max(1, tab_width_px);
  int lh = std::max(1, line_height);
  m.columns = int((static_cast<long long>(tab_equiv) * w) / tw);
  m.page_top = ((visible_lines - (2 * visible_lines) / lh) / 2) * lh;
  m.box_width = int((static_cast<long long>(text_width) * tab_equiv) / tw);
  m.box_height = 2 * visible_lines;
  m.first_line = vshift - m.page_top / 2;
  m.first_y = 0;
  if (m.first_line < 0) {
    m.first_y = m.page_top - 2 * vshift;
    m.first_line = 0;
  }
  return m;
}

int guillemet_gap(int tab_width_px, int tab_equiv) {
  int d = 4 * std::max(1, tab_equiv);
  return std::max(0, tab_width_px) / d;
}

int utf8_sequence_length(const unsigned char* p, const unsigned char* end) {
  unsigned char c = *p;
  if (c < 0xC0 || c >= 0xF8) return 0;
  int need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
  if (end - p < need) return 0;
  for (int k = 1; k < need; k++)
    if ((p[k] & 0xC0) != 0x80) return 0;
  return need;
}

// Indexed by (byte - 64); the Greek code point is the entry + 0x350. Entries of bytes
// that stay unchanged ('[' to '_' and '{' to DEL) are 0.
static const unsigned char letters[64] = {
    0x40, 0x41, 0x42, 0x57, 0x44, 0x45, 0x56, 0x43,  // @ A B C D E F G
    0x47, 0x49, 0x81, 0x4A, 0x4B, 0x4C, 0x4D, 0x4F,  // H I J K L M N O
    0x50, 0x48, 0x51, 0x53, 0x54, 0x55, 0x72, 0x59,  // P Q R S T U V W
    0x4E, 0x58, 0x46, 0,    0,    0,    0,    0,     // X Y Z [ \ ] ^ _
    0x60, 0x61, 0x62, 0x77, 0x64, 0x65, 0x76, 0x63,  // ` a b c d e f g
    0x67, 0x69, 0x85, 0x6A, 0x6B, 0x6C, 0x6D, 0x6F,  // h i j k l m n o
    0x70, 0x68, 0x71, 0x73, 0x74, 0x75, 0x86, 0x79,  // p q r s t u v w
    0x6E, 0x78, 0x66, 0,    0,    0,    0,    0,     // x y z { | } ~ DEL
};

unsigned int greek_code_point(unsigned char c) {
  if (c < 64 || c >= 128 || !letters[c - 64]) return 0;
  return 0x350u + letters[c - 64];
}

void greek_to_utf8(const char* text, size_t n, std::string& out) {
  out.clear();
  out.reserve(n * 2);
  for (size_t i = 0; i < n; i++) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    unsigned int cp = greek_code_point(c);
    if (!cp) {
      // ASCII and bytes of UTF-8 text pass unchanged.
      out.push_back(static_cast<char>(c));
      continue;
    }
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace page_layout
