// Page arithmetic and text of the PDF export (no toolkit, no PDF library here).
#include "pdf/logic/pdf_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "widget/logic/text_encoding.h"

namespace pdf_layout {

int clamp_font_size(int size) {
  return std::clamp(size, 1, 200);
}

// A4 is 210 by 297 mm: an inch (25.4 mm) of text is kept in each direction.
int clamp_hmargin(int mm) {
  return std::clamp(mm, 0, 90);
}

int clamp_vmargin(int mm) {
  return std::clamp(mm, 0, 135);
}

TextArea text_area(float page_width, float page_height, int hmargin_mm, int vmargin_mm) {
  TextArea a;
  a.x = float(clamp_hmargin(hmargin_mm) * POINTS_PER_MM);
  a.y = float(clamp_vmargin(vmargin_mm) * POINTS_PER_MM);
  a.width = page_width - 2 * a.x;
  a.height = page_height - 2 * a.y;
  return a;
}

float baseline_offset(float size, float ascent, float descent) {
  float h = ascent - descent;
  // A font without metrics: the usual four fifths above the baseline.
  if (!(h > 0)) return size * 0.8f;
  return size * ascent / h;
}

bool needs_new_page(float y, float page_height, float size, float ascent, float descent,
                    float vmargin) {
  return y > page_height - (baseline_offset(size, ascent, descent) + size + vmargin);
}

float next_tab_stop(float x, float x0, int tab) {
  if (tab < 1) tab = 1;
  float col = std::floor((x - x0) / float(tab) + 1e-4f);
  return x0 + (col + 1) * float(tab);
}

std::string proposed_name(const std::string& path) {
  size_t slash = path.rfind('/');
  size_t base = slash == std::string::npos ? 0 : slash + 1;
  // A hidden file's leading dot is part of its name, not a suffix.
  size_t from = base;
  while (from < path.size() && path[from] == '.') from++;
  size_t dot = path.find('.', from);
  return (dot == std::string::npos ? path : path.substr(0, dot)) + ".pdf";
}

std::string font_text(unsigned char c) {
  // clang-format off
  switch (c) {
    case 0xAA: return "\xBC";  // OE ligature: its place in ISO-8859-15
    case 0xBA: return "\xBD";  // oe ligature
    case 0xB4: return "'";     // right quote: none in ISO-8859-15
    // Latin-1 signs whose places ISO-8859-15 gave to other letters.
    case 0xA6: return "|";
    case 0xA8: return "\"";
    case 0xB8: return ",";
    case 0xBC: return "1/4";
    case 0xBD: return "1/2";
    case 0xBE: return "3/4";
    case 0: return "?";
    default: break;
  }
  // clang-format on
  if (c >= 0x80 && c < 0xA0) return "?";
  return std::string(1, char(c));
}

std::string font_text(const unsigned char* p, int n) {
  std::string out;
  out.reserve(size_t(n > 0 ? n : 0));
  for (int i = 0; i < n; i++) out += font_text(p[i]);
  return out;
}

std::string utf8_font_text(const unsigned char* p, int n) {
  if (n < 2 || n > 4) return "?";
  uint32_t cp = p[0] & (0x7F >> n);
  for (int i = 1; i < n; i++) cp = (cp << 6) | (p[i] & 0x3F);
  // clang-format off
  switch (cp) {
    case 0x20AC: return "\xA4";
    case 0x0160: return "\xA6";
    case 0x0161: return "\xA8";
    case 0x017D: return "\xB4";
    case 0x017E: return "\xB8";
    case 0x0152: return "\xBC";
    case 0x0153: return "\xBD";
    case 0x0178: return "\xBE";
    case 0x2018:
    case 0x2019: return "'";
    case 0x201C:
    case 0x201D: return "\"";
    case 0x2013:
    case 0x2014: return "-";
    // The rest of Windows-1252's punctuation, as near as those fonts come.
    case 0x201A: return ",";
    case 0x201E: return ",,";
    case 0x0192: return "f";
    case 0x2026: return "...";
    case 0x2020:
    case 0x2021: return "+";
    case 0x02C6: return "^";
    case 0x02DC: return "~";
    case 0x2030: return "%o";
    case 0x2039: return "<";
    case 0x203A: return ">";
    case 0x2022: return "\xB7";  // bullet: the middle dot
    case 0x2122: return "TM";
    default: break;
  }
  // clang-format on
  // Latin-1 characters keep their place, except where ISO-8859-15 gave it away
  // (the internal code has the same gaps, apart from its own four signs).
  if (cp == 0xA4) return "?";
  if (cp == 0xAA || cp == 0xBA) return std::string(1, char(cp));
  if (cp >= 0xA0 && cp < 0x100) return font_text(static_cast<unsigned char>(cp));
  return "?";
}

std::string cp1252_font_text(unsigned char c) {
  unsigned char form[4];
  const int n = text_encoding::c1_shown(c, form);
  if (n <= 0) return font_text(c);
  // A byte that stands for no character is printed as the screen shows it, its code.
  if (text_encoding::c1_undefined(c)) return std::string(reinterpret_cast<char*>(form), size_t(n));
  return utf8_font_text(form, n);
}

int standard_font(int toolkit_font) {
  return toolkit_font >= 0 && toolkit_font <= 12 ? toolkit_font : 4;
}

bool is_single(unsigned char c) {
  return c == 0xA0 || c == 0xA4 || c == 0xAB || c == 0xBB || c == 0xBC || c == 0xBD;
}

bool ends_run(unsigned char c, bool raw_display) {
  if (c == '\t' || is_single(c)) return true;
  if (raw_display) return false;
  return c < 32 || (c >= 0x80 && c <= 0x9F);
}

std::string viewer_line(const std::string& command, const std::string& file) {
  // One word for /bin/sh: in single quotes, each quote written '\''.
  std::string quoted = "'";
  for (char c : file) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return command + " " + quoted + "'";
}

}  // namespace pdf_layout
