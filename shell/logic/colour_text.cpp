// Reading and writing the colour texts the colour chooser hands back.
#include "shell/logic/colour_text.h"

#include <cstdio>

namespace colour_text {

// Takes the colour from the top three bytes and drops the low byte; 0x12345678 gives r 0x12, g
// 0x34, b 0x56.
Rgb rgb_of(unsigned c) {
  return Rgb{static_cast<unsigned char>(c >> 24), static_cast<unsigned char>(c >> 16),
             static_cast<unsigned char>(c >> 8)};
}

unsigned colour_of(Rgb c, unsigned char low) {
  return unsigned(c.r) << 24 | unsigned(c.g) << 16 | unsigned(c.b) << 8 | low;
}

const char* line_style_name(int style) {
  static const char* const names[] = {"solid", "dash", "dot", "dashdot", "dashdotdot"};
  return style >= 0 && style < 5 ? names[style] : names[0];
}

namespace {
std::string hex(Rgb c) {
  char buf[8];
  // Eight bytes fit exactly: '#', six hex digits and the NUL.
  std::snprintf(buf, sizeof buf, "#%2.2x%2.2x%2.2x", c.r, c.g, c.b);
  return buf;
}
bool same(Rgb a, Rgb b) {
  return a.r == b.r && a.g == b.g && a.b == b.b;
}
}  // namespace

std::string one(unsigned colour) {
  std::string s = hex(rgb_of(colour));
  const unsigned low = colour & 0xFF;
  if (low) {
    char buf[32];
    // Low nibble is the style and high nibble the width; low byte 0x23 gives " [dashdot 2]".
    std::snprintf(buf, sizeof buf, " [%s %d]", line_style_name(int(low & 0x0F)), int(low >> 4));
    s += buf;
  }
  return s;
}

std::string pair(unsigned c1, unsigned c2) {
  return hex(rgb_of(c1)) + " " + hex(rgb_of(c2));
}

std::string apply_choice(bool ok, Rgb chosen1, Rgb chosen2, unsigned* c1, unsigned* c2) {
  if (!ok || !c1) return std::string();
  if (c2) {
    // Only the RGB parts are compared, so a pair differing only in low bytes counts as unchanged.
    if (same(chosen1, rgb_of(*c1)) && same(chosen2, rgb_of(*c2))) return std::string();
    *c1 = colour_of(chosen1, 0);
    *c2 = colour_of(chosen2, 0);
    return pair(*c1, *c2);
  }
  if (same(chosen1, rgb_of(*c1))) return std::string();
  *c1 = colour_of(chosen1, static_cast<unsigned char>(*c1 & 0xFF));
  return one(*c1);
}

}  // namespace colour_text
