// The file prompt's completion rules (see file_completion.h).
#include "shell/logic/file_completion.h"

#include <cstring>

#include "base/logic/utf8_chars.h"
#include "widget/logic/charcode.h"
#include "widget/logic/plain_search.h"

namespace file_completion {

namespace {

// One character of a name: the two-byte UTF-8 form of a Latin-1 letter counts as that letter,
// so that a letter typed (stored as one Latin-1 byte) meets a UTF-8 name from the disk; any other
// character kept as its UTF-8 bytes is one character, whose bytes are no Latin-1 letters (the lead
// byte of 長 is é): it is compared whole and never folded. Any other byte counts as itself.
struct Char {
  const char* at;
  size_t length;   // bytes
  unsigned latin;  // the Latin-1 character, when kept is false
  bool kept;       // a sequence compared as its bytes
};

// The character at s (s[0] is not NUL).
Char next_char(const char* s) {
  auto b0 = static_cast<unsigned char>(s[0]), b1 = static_cast<unsigned char>(s[1]);
  if ((b0 == 0xC2 || b0 == 0xC3) && (b1 & 0xC0) == 0x80)
    return {s, 2, unsigned((b0 & 0x1F) << 6 | (b1 & 0x3F)), false};
  // A sequence never holds a NUL: its end lies at most four bytes on.
  auto p = reinterpret_cast<const unsigned char*>(s);
  if (int n = utf8_chars::sequence_length(p, p + strnlen(s, 4))) return {s, size_t(n), 0, true};
  return {s, 1, b0, false};
}

bool same(const Char& a, const Char& b, bool exact) {
  if (a.kept || b.kept)
    return a.kept && b.kept && a.length == b.length && !memcmp(a.at, b.at, a.length);
  return fold(static_cast<unsigned char>(a.latin), exact) ==
         fold(static_cast<unsigned char>(b.latin), exact);
}

}  // namespace

unsigned char fold(unsigned char c, bool exact) {
  return exact ? c : plain_search::iso2ascii[c];
}

bool has_prefix(const char* name, const std::string& prefix, bool exact) {
  size_t i = 0, k = 0;
  while (k < prefix.size()) {
    if (!name[i]) return false;
    const Char a = next_char(name + i), b = next_char(prefix.c_str() + k);
    if (!same(a, b, exact)) return false;
    i += a.length;
    k += b.length;
  }
  return true;
}

std::string disk_name(const std::string& s) {
  bool high = false;
  for (unsigned char c : s) high = high || c >= 0x80;
  if (!high) return s;
  std::string out(4 * s.size(), '\0');
  size_t n = charcode::iso2utf8(reinterpret_cast<const unsigned char*>(s.data()),
                                reinterpret_cast<unsigned char*>(&out[0]), s.size());
  out.resize(n);
  return out;
}

size_t covered_bytes(const std::string& name, const char* prefix, bool exact) {
  size_t i = 0, k = 0;
  while (i < name.size() && prefix[k]) {
    const Char a = next_char(name.c_str() + i), b = next_char(prefix + k);
    if (!same(a, b, exact)) break;
    i += a.length;
    k += b.length;
  }
  return i;
}

}  // namespace file_completion
