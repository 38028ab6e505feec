// The modes' small anchored pattern matcher: colour delimiters, keyword patterns, paragraph
// delimiters, folding and include directives (no toolkit).
//
// Syntax: `.` any character; `[...]` a class with ranges, a leading `^` for negation, a `]` first
// for itself, backslash escapes and `$` for a newline; `$` a newline; `\(` and `\)` the one group;
// `\c` the byte c; `*` and `+` after an element repeat it (zero or more, one or more); any other
// byte itself. A leading `^` is ignored (the callers test it). A `*` or `+` with no element before
// it stands for itself.
//
// A character is a byte, or a character that the text keeps as UTF-8 (utf8_chars): such a
// sequence is one character outside Latin-1, matched whole by `.`, by a negated class and by the
// same sequence written in the pattern, never byte by byte (its byte 0xAB is no «).
//
// Repetition is lazy: the shortest repetition that lets the rest of the pattern match is taken.
// The search runs as a set of threads kept in the order of that preference, so it finds the very
// match a backtracking search would, in time linear in the text and without recursion.
#pragma once

#include <cstdint>

namespace mode_re {

// Matches pattern at text, reading no byte at or after end. Returns the length of the group when
// both `\(` and `\)` were passed (its start goes to *group_start), else the length matched (and
// *group_start = text); 0 for no match, for a match of length 0 and for an ill-formed pattern.
int match(const char* pattern, const unsigned char* text, const unsigned char* end,
          const unsigned char** group_start = nullptr);

// The size of a pattern: -2 when ill-formed (a class without its closing bracket), -1 when `*` or
// `+` make it unbounded, else the number of bytes it matches. fixed is set when the pattern is a
// plain word (no `.`, class, repetition or group); such a pattern is rewritten in place without
// its backslashes.
int length(char* pattern, bool& fixed);

// Tries the `|`-separated patterns of list (at most 32; the rest is dropped) in order and returns
// the first non-zero result of match.
int xmatch(const char* list, const unsigned char* text, const unsigned char* end,
           const unsigned char** group_start = nullptr);

// Steps (thread moves) taken by the last match, for tests of the time bound.
unsigned long last_steps();

// Reads the class whose '[' is at p as the matcher does; p moves past its ']'. set gets
// one bit per member byte (bit c & 63 of word c >> 6). False when the class has no end.
bool read_class(const char*& p, uint64_t set[4]);

}  // namespace mode_re
