// Bracket matching and brace depth over C-like text, bounded by the text's range.
#pragma once

namespace brackets {

// A span of buffer text and, when given, its attribute bytes: a newline whose
// attribute is a soft break is a space here, not a line end. Nothing is read
// before start or at or after end.
struct Text {
  const unsigned char* start = nullptr;
  const unsigned char* end = nullptr;    // one past the last byte
  const unsigned char* attrs = nullptr;  // parallel to start, or null
};

// Brace depth at pos, counting braces outside strings, characters and comments
// from the start; the line before pos's line adds one when it holds no '{' and
// begins with the keyword do, for, if or while. first_open (when given) receives
// the last brace that opened from depth 0, or is left alone.
int block_level(const Text& t, const unsigned char* pos, const unsigned char** first_open);

// Just after the bracket that closes the first `open` at or after from; null when none.
// c_style: brackets inside strings, characters and comments do not count.
const unsigned char* find_close(const Text& t, const unsigned char* from, unsigned char open,
                                unsigned char close, bool c_style);

// The bracket that opens the nearest `close` before from; null when none.
const unsigned char* find_open(const Text& t, const unsigned char* from, unsigned char open,
                               unsigned char close, bool c_style);

}  // namespace brackets
