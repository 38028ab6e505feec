// Characters kept as UTF-8 bytes: where their sequences begin and end, and which are letters.
#include "base/logic/utf8_chars.h"

namespace utf8_chars {

int sequence_length(const unsigned char* p, const unsigned char* end) {
  if (p >= end) return 0;
  const unsigned char c = *p;
  if (c < 0xC0 || c >= 0xF8) return 0;
  const int need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
  if (end - p < need) return 0;
  for (int k = 1; k < need; k++)
    if ((p[k] & 0xC0) != 0x80) return 0;
  return need;
}

const unsigned char* lead_before(const unsigned char* lo, const unsigned char* p,
                                 const unsigned char* end) {
  if (p >= end || *p < 0x80 || *p >= 0xC0) return nullptr;
  for (int back = 1; back <= 3 && p - back >= lo; back++) {
    const unsigned char b = p[-back];
    if (b >= 0xC0) return sequence_length(p - back, end) > back ? p - back : nullptr;
    if (b < 0x80) return nullptr;
  }
  return nullptr;
}

int char_length_before(const unsigned char* lo, const unsigned char* p) {
  if (p - lo < 2 || p[-1] < 0x80 || p[-1] >= 0xC0) return 1;
  for (int k = 2; k <= 4 && p - k >= lo; k++) {
    const unsigned char b = p[-k];
    if (b >= 0xC0) return sequence_length(p - k, p) == k ? k : 1;
    if (b < 0x80) return 1;
  }
  return 1;
}

bool letter(const unsigned char* p, int n) {
  if (n < 2 || n > 4 || sequence_length(p, p + n) != n) return false;
  unsigned long cp = p[0] & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (int k = 1; k < n; k++) cp = (cp << 6) | (p[k] & 0x3F);
  // Blocks, by their first code point, that hold no letters: signs of Latin-1, general
  // punctuation up to the miscellaneous symbols and arrows, supplemental punctuation, CJK
  // punctuation, private use, variation selectors and the punctuation forms, specials, symbols
  // and emoji of the supplementary plane, and tags.
  static const struct {
    unsigned long first, last;
  } not_letters[] = {
      {0x0000, 0x00BF}, {0x00D7, 0x00D7}, {0x00F7, 0x00F7},   {0x2000, 0x2BFF},
      {0x2E00, 0x2E7F}, {0x3000, 0x303F}, {0xD800, 0xF8FF},   {0xFE00, 0xFE6F},
      {0xFEFF, 0xFF0F}, {0xFFF0, 0xFFFF}, {0x1F000, 0x1FAFF}, {0xE0000, 0x10FFFF},
  };
  for (const auto& r : not_letters)
    if (cp >= r.first && cp <= r.last) return false;
  return cp <= 0x10FFFF;
}

}  // namespace utf8_chars
