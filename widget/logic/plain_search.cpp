// Plain search: skip tables per direction and folding of case and accents.
#include "widget/logic/plain_search.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace plain_search {

// Rows of sixteen bytes, 0x00 to 0xF0.
const unsigned char iso2ascii[256] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0D, 0x0C, 0x0D, 0x0E, 0x0F,
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F,
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F,
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
    0x40, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F,
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F,
    0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F,
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F,
    0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F,
    0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F,
    0xA0, 0xA1, 0xA3, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF,
    0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF,
    0x61, 0x61, 0x61, 0x61, 0x61, 0x61, 0x61, 0x63, 0x65, 0x65, 0x65, 0x65, 0x69, 0x69, 0x69, 0x69,
    0x64, 0x6E, 0x6F, 0x6F, 0x6F, 0x6F, 0x6F, 0x78, 0x6F, 0x75, 0x75, 0x75, 0x75, 0x79, 0x62, 0x62,
    0x61, 0x61, 0x61, 0x61, 0x61, 0x61, 0x61, 0x63, 0x65, 0x65, 0x65, 0x65, 0x69, 0x69, 0x69, 0x69,
    0x64, 0x6E, 0x6F, 0x6F, 0x6F, 0x6F, 0x6F, 0x78, 0x6F, 0x75, 0x75, 0x75, 0x75, 0x79, 0x62, 0x62,
};

namespace {

// A skip table and the pattern whose entries it holds, so that the next search
// resets only those entries. Both the bytes and their folded forms are reset:
// the previous search may have folded when this one does not, and a stale entry
// could shift past a match.
struct SkipTable {
  int16_t skip[256];
  unsigned char prev[MAX_PATTERN];
  size_t prev_len = 0;

  SkipTable() { std::fill(skip, skip + 256, int16_t(-1)); }
  void reset() {
    for (size_t i = 0; i < prev_len; i++) skip[prev[i]] = skip[iso2ascii[prev[i]]] = -1;
    prev_len = 0;
  }
  void remember(const unsigned char* pattern, size_t n) {
    if (n) memcpy(prev, pattern, n);
    prev_len = n;
  }
};

SkipTable forward_table, backward_table;

template <bool Fold>
inline unsigned char key(unsigned char c) {
  return Fold ? iso2ascii[c] : c;
}

template <bool Fold>
const unsigned char* forward_in(const unsigned char* pattern, size_t n, const unsigned char* from,
                                size_t len) {
  SkipTable& t = forward_table;
  t.reset();
  for (size_t i = 0; i < n; i++) t.skip[key<Fold>(pattern[i])] = int16_t(n - 1 - i);
  t.remember(pattern, n);
  if (n == 0) return from;
  if (len < n) return nullptr;
  if (!Fold) {
    // Exact bytes: the C library's search finds the same first match, faster
    // than the skip loop (it compares many bytes per step).
    const unsigned char* hit = find_exact(from, len, pattern, n);
    return hit ? hit + n : nullptr;
  }
  // e: the text byte under the pattern's last byte; compared from there backwards.
  size_t e = n - 1;
  while (e < len) {
    size_t k = 0;
    while (k < n && key<Fold>(from[e - k]) == key<Fold>(pattern[n - 1 - k])) k++;
    if (k == n) return from + e + 1;
    int s = t.skip[key<Fold>(from[e - k])];
    size_t shift = s < 0 ? n : std::max(k + 1, size_t(s));
    e = e - k + shift;
  }
  return nullptr;
}

template <bool Fold>
const unsigned char* backward_in(const unsigned char* pattern, size_t n, const unsigned char* from,
                                 const unsigned char* limit, const unsigned char* text_end) {
  // An occurrence that starts at from is skipped, so that a repeated search moves
  // on. It is recognised with the search's own equality: an exact test would let
  // a folded search find the same occurrence again and again.
  bool at_point = n > 0 && size_t(text_end - from) >= n;
  for (size_t i = 0; at_point && i < n; i++) at_point = key<Fold>(from[i]) == key<Fold>(pattern[i]);
  SkipTable& t = backward_table;
  t.reset();
  for (size_t i = n; i-- > 0;) t.skip[key<Fold>(pattern[i])] = int16_t(i);
  t.remember(pattern, n);
  if (n == 0) return from;
  // b: the candidate start, as an offset from limit; compared forwards from there.
  ptrdiff_t b = (from - limit) - ptrdiff_t(at_point ? n : n - 1);
  b = std::min(b, (text_end - limit) - ptrdiff_t(n));
  while (b >= 0) {
    size_t k = 0;
    while (k < n && key<Fold>(limit[size_t(b) + k]) == key<Fold>(pattern[k])) k++;
    if (k == n) return limit + b;
    int s = t.skip[key<Fold>(limit[size_t(b) + k])];
    size_t shift = s < 0 ? n : std::max(k + 1, size_t(s));
    b = b + ptrdiff_t(k) - ptrdiff_t(shift);
  }
  return nullptr;
}

// How common a byte is in text and code, roughly: the rarer, the fewer false
// candidates a scan for it stops at.
int commonness(unsigned char c) {
  if (c == ' ') return 100;
  if (strchr("etaoinsrhl", c) && c) return 90;
  if (c >= 'a' && c <= 'z') return 70;
  if (c == '\n' || c == '\t') return 60;
  if (c >= 'A' && c <= 'Z') return 40;
  if (c >= '0' && c <= '9') return 35;
  if (c < 0x80) return 30;
  return 20;
}

}  // namespace

const unsigned char* find_exact(const unsigned char* hay, size_t len, const unsigned char* needle,
                                size_t n) {
  if (n == 0) return hay;
  if (!hay || len < n) return nullptr;
  size_t k = 0;
  for (size_t i = 1; i < n; i++)
    if (commonness(needle[i]) < commonness(needle[k])) k = i;
  auto library = [&](const unsigned char* from) -> const unsigned char* {
    const void* hit = memmem(from, size_t(hay + len - from), needle, n);
    return static_cast<const unsigned char*>(hit);
  };
  if (commonness(needle[k]) >= 70) return library(hay);
  const unsigned char c = needle[k];
  const unsigned char* p = hay + k;
  const unsigned char* const last = hay + (len - n) + k;  // the last place c can stand
  size_t misses = 0;
  while (p <= last) {
    p = static_cast<const unsigned char*>(memchr(p, c, size_t(last - p) + 1));
    if (!p) return nullptr;
    if (memcmp(p - k, needle, n) == 0) return p - k;
    // A byte far more common here than it looks: the library's search is better.
    if (++misses > 256 && misses * 64 > size_t(p - hay)) return library(p - k + 1);
    p++;
  }
  return nullptr;
}

const unsigned char* forward(const unsigned char* pattern, size_t n, const unsigned char* from,
                             const unsigned char* limit, bool case_sensitive) {
  if (n > MAX_PATTERN || !from) return nullptr;
  size_t len = limit && limit > from ? size_t(limit - from) : 0;
  return case_sensitive ? forward_in<false>(pattern, n, from, len)
                        : forward_in<true>(pattern, n, from, len);
}

const unsigned char* backward(const unsigned char* pattern, size_t n, const unsigned char* from,
                              const unsigned char* limit, const unsigned char* text_end,
                              bool case_sensitive) {
  if (n > MAX_PATTERN || !from || !limit || !text_end) return nullptr;
  if (from > text_end) from = text_end;
  if (from < limit) return n == 0 ? from : nullptr;
  return case_sensitive ? backward_in<false>(pattern, n, from, limit, text_end)
                        : backward_in<true>(pattern, n, from, limit, text_end);
}

void reset_tables() {
  forward_table.reset();
  backward_table.reset();
}

}  // namespace plain_search
