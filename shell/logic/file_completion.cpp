// The file prompt's completion rules (see file_completion.h).
#include "shell/logic/file_completion.h"

#include "widget/logic/charcode.h"
#include "widget/logic/plain_search.h"

namespace file_completion {

namespace {

// One character of a name: the two-byte UTF-8 form of a Latin-1 letter counts as that letter,
// so that a letter typed (stored as one Latin-1 byte) meets a UTF-8 name from the disk; any
// other byte counts as itself. Returns the character's length in bytes (s[0] is not NUL).
size_t next_char(const char* s, unsigned& c) {
  auto b0 = static_cast<unsigned char>(s[0]), b1 = static_cast<unsigned char>(s[1]);
  if ((b0 == 0xC2 || b0 == 0xC3) && (b1 & 0xC0) == 0x80) {
    c = unsigned((b0 & 0x1F) << 6 | (b1 & 0x3F));
    return 2;
  }
  c = b0;
  return 1;
}

}  // namespace

unsigned char fold(unsigned char c, bool exact) {
  return exact ? c : plain_search::iso2ascii[c];
}

bool has_prefix(const char* name, const std::string& prefix, bool exact) {
  size_t i = 0, k = 0;
  while (k < prefix.size()) {
    if (!name[i]) return false;
    unsigned a, b;
    i += next_char(name + i, a);
    k += next_char(prefix.c_str() + k, b);
    if (fold(static_cast<unsigned char>(a), exact) != fold(static_cast<unsigned char>(b), exact))
      return false;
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
    unsigned a, b;
    size_t la = next_char(name.c_str() + i, a);
    size_t lb = next_char(prefix + k, b);
    if (fold(static_cast<unsigned char>(a), exact) != fold(static_cast<unsigned char>(b), exact))
      break;
    i += la;
    k += lb;
  }
  return i;
}

}  // namespace file_completion
