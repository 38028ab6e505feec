// Text rules of the editing commands: UTF-8 characters, case, indentation,
// colour codes and replacement pairs, on plain byte ranges.
#include "widget/logic/editing_logic.h"

#include <cstring>

namespace editing {

// The c test is needed because strchr also finds the terminating NUL, so without it a NUL byte
// would count as a delimiter. A null delims leaves only blank, tab and newline.
bool is_delimiter(const char* delims, unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || (c && delims && strchr(delims, c));
}

// memchr jumps from one newline straight to the next, so the loop runs once per newline. An empty
// range or one with end before p gives 0.
int count_newlines(const unsigned char* p, const unsigned char* end) {
  int n = 0;
  while (p < end && (p = static_cast<const unsigned char*>(memchr(p, '\n', size_t(end - p))))) {
    n++;
    p++;
  }
  return n;
}

static bool continuation(unsigned char c) {
  return c >= 0x80 && c <= 0xBF;
}

// The lead byte fixes how many continuation bytes must follow. For example, E2 82 AC with room
// before end gives 3. A sequence cut short by end, or one broken by a non-continuation byte, gives
// 1, so callers step over such bytes one at a time and never pass end.
size_t utf8_length_at(const unsigned char* p, const unsigned char* end) {
  unsigned char c = *p;
  size_t need = 0;
  if (c >= 0xC0 && c <= 0xDF)
    need = 1;
  else if (c >= 0xE0 && c <= 0xEF)
    need = 2;
  else if (c >= 0xF0 && c <= 0xF7)
    need = 3;
  if (need == 0 || size_t(end - p) < need + 1) return 1;
  for (size_t i = 1; i <= need; i++)
    if (!continuation(p[i])) return 1;
  return need + 1;
}

// Walks back over at most three continuation bytes until it finds a lead byte of the matching
// length. For example, C3 A9 just before p gives 2. E0 followed by only one continuation byte
// gives 1, because E0 needs two.
size_t utf8_length_before(const unsigned char* start, const unsigned char* p) {
  size_t avail = size_t(p - start);
  if (avail < 2 || !continuation(p[-1])) return 1;
  unsigned char b2 = p[-2];
  if (b2 >= 0xC0 && b2 <= 0xDF) return 2;
  if (!continuation(b2) || avail < 3) return 1;
  unsigned char b3 = p[-3];
  if (b3 >= 0xE0 && b3 <= 0xEF) return 3;
  if (!continuation(b3) || avail < 4) return 1;
  unsigned char b4 = p[-4];
  if (b4 >= 0xF0 && b4 <= 0xF7) return 4;
  return 1;
}

// Each step moves by a whole character, and utf8_length_at never steps past end. For example, "a"
// then C3 A9 with n = 2 gives 3, while n = 3 reaches end first and gives -1.
long bytes_forward(const unsigned char* p, const unsigned char* end, long n, bool utf8) {
  if (n <= 0) return 0;
  if (!utf8) return end - p >= n ? n : -1;
  const unsigned char* q = p;
  for (long i = 0; i < n; i++) {
    if (q >= end) return -1;
    q += utf8_length_at(q, end);
  }
  return q - p;
}

// Mirrors bytes_forward, stepping back with utf8_length_before so it never goes before start.
long bytes_backward(const unsigned char* start, const unsigned char* p, long n, bool utf8) {
  if (n <= 0) return 0;
  if (!utf8) return p - start >= n ? n : -1;
  const unsigned char* q = p;
  for (long i = 0; i < n; i++) {
    if (q <= start) return -1;
    q -= utf8_length_before(start, q);
  }
  return p - q;
}

bool is_cased_letter(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  if (c == 0xD7 || c == 0xF7) return false;
  return (c >= 0xC0 && c <= 0xDE) || (c >= 0xE0 && c <= 0xFE);
}

// In both letter ranges the two cases differ only in bit 0x20, so clearing it maps 'a' (0x61) to
// 'A' (0x41) and 0xE9 to 0xC9.
unsigned char to_upper(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c & 0xDF;
  return c;
}

unsigned char to_lower(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c | 0x20;
  return c;
}

// Bit 0x20 is set in every lower-case letter of both ranges, so it alone decides which way to
// flip: 0xC9 becomes 0xE9.
unsigned char switch_case(unsigned char c) {
  if (!is_cased_letter(c)) return c;
  return (c & 0x20) ? (c & 0xDF) : (c | 0x20);
}

// Only whole multi-byte sequences are skipped. A lone high byte has length 1 and is still
// case-mapped as a single byte.
bool convert_case(unsigned char* s, size_t n, bool upper, bool utf8) {
  bool changed = false;
  const unsigned char* end = s + n;
  for (unsigned char* p = s; p < end;) {
    if (utf8) {
      size_t len = utf8_length_at(p, end);
      if (len > 1) {
        p += len;
        continue;
      }
    }
    unsigned char c = upper ? to_upper(*p) : to_lower(*p);
    if (c != *p) {
      *p = c;
      changed = true;
    }
    p++;
  }
  return changed;
}

// For example, 10 columns with tabs of 4 gives two tabs and two spaces. A tab_equiv of 0 or less
// falls back to spaces, which also keeps the division safe.
std::string indent_text(int columns, bool use_tabs, int tab_equiv) {
  std::string s;
  if (columns <= 0) return s;
  if (use_tabs && tab_equiv > 0) {
    s.assign(size_t(columns / tab_equiv), '\t');
    s.append(size_t(columns % tab_equiv), ' ');
  } else {
    s.assign(size_t(columns), ' ');
  }
  return s;
}

std::string comment_continuation(const unsigned char* line, const unsigned char* end) {
  const unsigned char* p = line;
  while (p < end && (*p == ' ' || *p == '\t')) p++;
  if (p >= end) return std::string();
  if (*p == '*') {
    if (p + 1 >= end) return "*";
    return std::string(reinterpret_cast<const char*>(p), 2);
  }
  if (*p == '/' && p + 1 < end && p[1] == '*') return " *";
  return std::string();
}

static int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads up to six hex digits at p; returns how many were read.
static size_t read_hex(const unsigned char* p, const unsigned char* end, unsigned& value) {
  // The six-digit cap keeps value within 24 bits. Shorter runs are taken as they are, so "#abc"
  // reads 0xABC.
  size_t n = 0;
  value = 0;
  while (p + n < end && n < 6) {
    int v = hex_value(p[n]);
    if (v < 0) break;
    value = value * 16 + unsigned(v);
    n++;
  }
  return n;
}

// For example, "#102030  #405060" gives first 0x102030, second 0x405060 and length 16, counting
// from the first '#'. When the second '#' has no digits, length covers only the first colour and
// not the blanks after it.
LineColour parse_line_colour(const unsigned char* hash, const unsigned char* end) {
  LineColour c;
  if (hash >= end || *hash != '#') return c;
  size_t d1 = read_hex(hash + 1, end, c.first);
  if (d1 == 0) return c;
  c.found = true;
  c.length = 1 + d1;
  // A second colour: blanks, '#', at least one digit.
  const unsigned char* p = hash + c.length;
  while (p < end && (*p == ' ' || *p == '\t')) p++;
  if (p < end && *p == '#') {
    unsigned v = 0;
    size_t d2 = read_hex(p + 1, end, v);
    if (d2 > 0) {
      c.second = v;
      c.two = true;
      c.length = size_t(p + 1 + d2 - hash);
    }
  }
  return c;
}

// The word stops at a blank, tab, '#' or newline, so "  sky #87ceeb" gives "sky". A line that
// starts with '#' gets the default title.
std::string colour_title(const unsigned char* line, const unsigned char* end) {
  const unsigned char* p = line;
  while (p < end && (*p == ' ' || *p == '\t')) p++;
  const unsigned char* w = p;
  while (p < end && *p != ' ' && *p != '\t' && *p != '#' && *p != '\n') p++;
  if (p == w) return "Choose colour";
  return std::string(reinterpret_cast<const char*>(w), size_t(p - w));
}

// The pairs are laid out flat as from, to, from, to, and the first match wins. The to byte is read
// as unsigned char, so any result from 0 to 255 stays distinct from -1.
int replace_char_target(const unsigned char* pairs, size_t len, unsigned char before) {
  for (size_t i = 0; i + 1 < len; i += 2)
    if (pairs[i] == before) return pairs[i + 1];
  return -1;
}

bool parse_string_pairs(const char* text, std::vector<std::pair<std::string, std::string>>& out) {
  out.clear();
  std::vector<std::string> strings;
  const char* p = text;
  while (*p) {
    if (*p != '"') {
      p++;
      continue;
    }
    p++;
    std::string s;
    for (;;) {
      if (!*p) return false;  // the list ends inside a quote
      // Reading p[1] is in bounds because *p is not NUL here. Any other backslash is kept as it
      // is.
      if (*p == '\\' && p[1] == '"') {
        s += '"';
        p += 2;
      } else if (*p == '"') {
        p++;
        break;
      } else {
        s += *p++;
      }
    }
    strings.push_back(std::move(s));
  }
  // out is filled only after the whole text has parsed, so a false return leaves it empty. For
  // example, "a" "b" "c" gives the single pair (a, b).
  for (size_t i = 0; i + 1 < strings.size(); i += 2) out.emplace_back(strings[i], strings[i + 1]);
  return true;
}

}  // namespace editing
