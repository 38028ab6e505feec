// Text rules of the editing commands that need no window: characters in UTF-8
// mode, case changes, indentation text, colour codes and replacement pairs.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace editing {

// A word delimiter: blank, tab, newline, or a byte of the mode's delimiter text.
bool is_delimiter(const char* delims, unsigned char c);
// The newlines in [p, end).
int count_newlines(const unsigned char* p, const unsigned char* end);
// The newlines in the n bytes at p.
inline int count_newlines(const unsigned char* p, size_t n) {
  return count_newlines(p, p + n);
}

// Length of the character that starts at p (p < end): a whole UTF-8 sequence
// (2 to 4 bytes, all inside [p, end)) or 1.
size_t utf8_length_at(const unsigned char* p, const unsigned char* end);
// Length of the character that ends just before p (start < p), recognised
// from its last byte and never reaching before start.
size_t utf8_length_before(const unsigned char* start, const unsigned char* p);
// Bytes taken by n characters after p (before p), or -1 when fewer are there.
// Without utf8 a character is one byte.
long bytes_forward(const unsigned char* p, const unsigned char* end, long n, bool utf8);
long bytes_backward(const unsigned char* start, const unsigned char* p, long n, bool utf8);

// A letter with two cases in the internal code: A-Z, a-z, 0xC0-0xDE, 0xE0-0xFE,
// but never 0xD7 (multiplication sign) or 0xF7 (division sign).
bool is_cased_letter(unsigned char c);
unsigned char to_upper(unsigned char c);
unsigned char to_lower(unsigned char c);
unsigned char switch_case(unsigned char c);
// Changes the case of s[0, n) in place; in UTF-8 mode the bytes of a raw
// sequence are left alone. Returns whether any byte changed.
bool convert_case(unsigned char* s, size_t n, bool upper, bool utf8);

// The blanks that indent a new line by `columns`: tabs and spaces when
// use_tabs, spaces only otherwise. Negative columns give nothing.
std::string indent_text(int columns, bool use_tabs, int tab_equiv);

// What a block comment's next line starts with, from the previous line
// (its bytes [line, end), without the newline): "* " (or "*" when the star
// ends the line, or the star and whatever byte follows it) when it starts
// with a star, " *" when it opens the comment, else nothing.
std::string comment_continuation(const unsigned char* line, const unsigned char* end);

// A colour written on a line as "#rrggbb", maybe followed by " #rrggbb".
struct LineColour {
  bool found = false;  // a '#' followed by at least one hex digit
  unsigned first = 0;  // 0xRRGGBB
  unsigned second = 0;
  bool two = false;
  size_t length = 0;  // bytes parsed from the '#': exactly what is replaced
};
// Parses the colour(s) at hash (which points at '#'), never past end.
LineColour parse_line_colour(const unsigned char* hash, const unsigned char* end);
// The chooser's title: the first word of the line, or "Choose colour".
std::string colour_title(const unsigned char* line, const unsigned char* end);

// replace-char: the "to" byte paired with `before`, or -1. An unpaired last
// byte of an odd-length list is ignored.
int replace_char_target(const unsigned char* pairs, size_t len, unsigned char before);

// replace-string: quoted strings taken two by two, \" standing for a quote.
// False when the text ends inside a quote. A last string without a partner
// is dropped.
bool parse_string_pairs(const char* text, std::vector<std::pair<std::string, std::string>>& out);

}  // namespace editing
