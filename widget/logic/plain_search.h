// Plain search of a byte string in a text range, forwards and backwards, with a
// bad-character skip table per direction and optional folding of case and
// accents. No toolkit header here.
#pragma once

#include <cstddef>

namespace plain_search {

// Folding table: lower case without accents (A-Z to a-z, each Latin letter of
// 0xC0-0xFF to its base letter, 0x0B to 0x0D, 0xA2 to 0xA3); every other byte,
// emoji and symbols included, stays itself.
extern const unsigned char iso2ascii[256];

// Longer patterns are never found.
constexpr size_t MAX_PATTERN = 256;

// The end (one past its last byte) of the first match of pattern[0, n) that
// starts at or after from and ends at or before limit; null when none. An empty
// pattern gives from. Reads only [from, limit). Without case_sensitive, bytes
// are equal when they fold to the same byte.
const unsigned char* forward(const unsigned char* pattern, size_t n, const unsigned char* from,
                             const unsigned char* limit, bool case_sensitive);

// The start of the nearest match at or after limit that covers at most the byte
// at from, or, when an occurrence starts exactly at from, that ends before from;
// null when none. An empty pattern gives from. Reads only [limit, text_end): a
// match never runs past text_end.
const unsigned char* backward(const unsigned char* pattern, size_t n, const unsigned char* from,
                              const unsigned char* limit, const unsigned char* text_end,
                              bool case_sensitive);

// The first occurrence of needle[0, n) in hay[0, len), exact bytes; null when
// none, hay for an empty needle. Scans for the rarest-looking byte of the needle
// with memchr and checks each candidate, or uses the C library's memmem when
// every byte is a common one (or the candidates turn out too many).
const unsigned char* find_exact(const unsigned char* hay, size_t len, const unsigned char* needle,
                                size_t n);

// Empties both skip tables (tests).
void reset_tables();

}  // namespace plain_search
