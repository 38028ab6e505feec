// The encoding a text needs, and ISO-8859 bytes 0x80-0x9F as Windows-1252 characters.
// Every scan stops at the end of its text.
#include "widget/logic/text_encoding.h"

#include <cstdint>
#include <cstring>

#include "base/logic/utf8_chars.h"
#include "widget/logic/charcode.h"

namespace text_encoding {

namespace {

// Windows-1252 from 0x80 to 0x9F, in UTF-8; null for the bytes it leaves undefined.
const char* const cp1252[32] = {
    "\xE2\x82\xAC", nullptr,        "\xE2\x80\x9A", "\xC6\x92",     "\xE2\x80\x9E", "\xE2\x80\xA6",
    "\xE2\x80\xA0", "\xE2\x80\xA1", "\xCB\x86",     "\xE2\x80\xB0", "\xC5\xA0",     "\xE2\x80\xB9",
    "\xC5\x92",     nullptr,        "\xC5\xBD",     nullptr,        nullptr,        "\xE2\x80\x98",
    "\xE2\x80\x99", "\xE2\x80\x9C", "\xE2\x80\x9D", "\xE2\x80\xA2", "\xE2\x80\x93", "\xE2\x80\x94",
    "\xCB\x9C",     "\xE2\x84\xA2", "\xC5\xA1",     "\xE2\x80\xBA", "\xC5\x93",     nullptr,
    "\xC5\xBE",     "\xC5\xB8",
};

bool is_c1(unsigned char c) {
  return c >= 0x80 && c <= 0x9F;
}

// Calls visit(offset, kind) for each lone byte 0x80-0x9F (kind 0) and each character kept as
// UTF-8 (kind 1, at its lead byte), in order; stops when visit returns false.
template <typename Visit>
void scan(const unsigned char* text, size_t n, Visit visit) {
  const unsigned char* p = text;
  const unsigned char* end = text + n;
  while (p < end) {
    // Plain ASCII, the bulk of most texts, a word at a time.
    while (end - p >= 8) {
      uint64_t v;
      memcpy(&v, p, 8);
      if (v & 0x8080808080808080ULL) break;
      p += 8;
    }
    if (p >= end) break;
    unsigned char c = *p;
    if (c < 0x80) {
      p++;
    } else if (is_c1(c)) {
      if (!visit(size_t(p - text), 0)) return;
      p++;
    } else if (int k = utf8_chars::sequence_length(p, end)) {
      if (!visit(size_t(p - text), 1)) return;
      p += k;
    } else {
      p++;
    }
  }
}

}  // namespace

bool c1_undefined(unsigned char c) {
  return is_c1(c) && !cp1252[c - 0x80];
}

const char* cp1252_utf8(unsigned char c) {
  return is_c1(c) ? cp1252[c - 0x80] : nullptr;
}

std::vector<size_t> lone_c1_bytes(const unsigned char* text, size_t n) {
  std::vector<size_t> at;
  scan(text, n, [&](size_t off, int kind) {
    if (kind == 0) at.push_back(off);
    return true;
  });
  return at;
}

bool has_lone_c1(const unsigned char* text, size_t n) {
  bool found = false;
  scan(text, n, [&](size_t, int kind) {
    found = kind == 0;
    return !found;
  });
  return found;
}

bool needs_utf8(const unsigned char* text, size_t n, bool c1_emoji, size_t* at) {
  bool found = false;
  scan(text, n, [&](size_t off, int kind) {
    found = kind == 1 || c1_emoji;
    if (found && at) *at = off;
    return !found;
  });
  return found;
}

int c1_shown(unsigned char c, unsigned char* out) {
  if (!is_c1(c)) return 0;
  if (const char* form = cp1252[c - 0x80]) {
    const size_t k = strlen(form);
    memcpy(out, form, k);
    return int(k);
  }
  out[0] = '\\';
  out[1] = static_cast<unsigned char>('0' + ((c >> 6) & 7));
  out[2] = static_cast<unsigned char>('0' + ((c >> 3) & 7));
  out[3] = static_cast<unsigned char>('0' + (c & 7));
  return 4;
}

std::string cp1252_code(unsigned char c) {
  const char* form = cp1252_utf8(c);
  if (!form) return std::string();
  // Through the paste conversion: the euro sign, the OE ligatures and the right quotation
  // mark have codes of their own; the others stay UTF-8.
  size_t len = strlen(form);
  unsigned char out[4];
  size_t made = charcode::decode_paste(reinterpret_cast<const unsigned char*>(form), out, len);
  return std::string(reinterpret_cast<const char*>(out), made);
}

bool c1_as_cp1252(const unsigned char* text, size_t n, std::string& out, size_t* bad) {
  std::vector<size_t> at = lone_c1_bytes(text, n);
  for (size_t off : at) {
    if (c1_undefined(text[off])) {
      if (bad) *bad = off;
      return false;
    }
  }
  std::string made;
  made.reserve(n + 2 * at.size());
  size_t from = 0;
  for (size_t off : at) {
    made.append(reinterpret_cast<const char*>(text + from), off - from);
    made += cp1252_code(text[off]);
    from = off + 1;
  }
  made.append(reinterpret_cast<const char*>(text + from), n - from);
  out.swap(made);
  return true;
}

size_t iso_bytes_to_utf8(const unsigned char* src, unsigned char* dst, size_t n) {
  const unsigned char* p = src;
  const unsigned char* end = src + n;
  unsigned char* w = dst;
  while (p < end) {
    unsigned char c = *p;
    if (is_c1(c)) {
      // A lone byte: a character kept as UTF-8 starts with a lead byte, never with these.
      if (const char* form = cp1252[c - 0x80]) {
        size_t k = strlen(form);
        memcpy(w, form, k);
        w += k;
      } else {
        *w++ = 0xC2;
        *w++ = c;
      }
      p++;
      continue;
    }
    int made = 0;
    p += charcode::encode_char(p, end, w, made);
    w += made;
  }
  return size_t(w - dst);
}

}  // namespace text_encoding
