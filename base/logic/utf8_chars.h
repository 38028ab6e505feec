// Characters that the internal code keeps as their UTF-8 bytes, for every reader that takes the
// text a character at a time: their bytes share values with Latin-1 characters (0xAB is «, 0xE9
// is é), so such a sequence is read whole, as one character outside Latin-1.
//
// A kept character is a lead byte 0xC0-0xF7 followed by all its continuation bytes 0x80-0xBF:
// the rule by which the text is drawn, measured and copied. Every function reads [lo, end) only.
#pragma once

namespace utf8_chars {

// Length (2 to 4) of the complete sequence whose lead byte is at p, all of it before end; 0 when
// none starts there.
int sequence_length(const unsigned char* p, const unsigned char* end);

// The lead byte of the complete sequence that p is a continuation byte of, the lead lying in
// [lo, p); null when p is no such byte.
const unsigned char* lead_before(const unsigned char* lo, const unsigned char* p,
                                 const unsigned char* end);

// p is a continuation byte of a complete sequence: no character starts there.
inline bool inside(const unsigned char* lo, const unsigned char* p, const unsigned char* end) {
  return p < end && *p >= 0x80 && *p < 0xC0 && lead_before(lo, p, end);
}

// The byte at p belongs to a complete sequence, as its lead or as a continuation byte.
inline bool in_sequence(const unsigned char* lo, const unsigned char* p, const unsigned char* end) {
  return p < end && *p >= 0x80 && (sequence_length(p, end) || inside(lo, p, end));
}

// The first byte of the character that holds p: the lead of its sequence, else p.
inline const unsigned char* char_start(const unsigned char* lo, const unsigned char* p,
                                       const unsigned char* end) {
  if (p >= end || *p < 0x80 || *p >= 0xC0) return p;
  const unsigned char* lead = lead_before(lo, p, end);
  return lead ? lead : p;
}

// Length of the character at p (p < end): its whole sequence, else 1.
inline int char_length(const unsigned char* p, const unsigned char* end) {
  int n = *p >= 0xC0 ? sequence_length(p, end) : 0;
  return n ? n : 1;
}

// Length of the character that ends just before p (lo < p): a whole sequence that ends there and
// begins at or after lo, else 1.
int char_length_before(const unsigned char* lo, const unsigned char* p);

// Whether the n bytes of the sequence at p stand for a letter of some script (Greek, Cyrillic,
// Hebrew, Arabic, the Indic scripts, kana, CJK ideographs, Hangul, combining accents...): words
// are made of such characters. Punctuation, symbols, arrows, box drawing, emoji and the like are
// not letters, nor anything that is not a whole sequence.
bool letter(const unsigned char* p, int n);

}  // namespace utf8_chars
