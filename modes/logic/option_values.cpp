// Parsers of colour, modifier-set and pop-up key values of global options.
#include "modes/logic/option_values.h"

#include <cstring>
#include <string>

#include "modes/logic/lexer.h"

namespace {
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
void skip_spaces(const char*& s) {
  while (is_space(*s)) s++;
}
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// '#' and a hexadecimal number, as "#%x" reads it; only the low 24 bits are kept (the value is
// shifted left by 8 into a 32-bit word).
bool read_hash_hex(const char*& s, unsigned int& value) {
  if (*s != '#') return false;
  const char* q = s + 1;
  skip_spaces(q);
  if (*q == '0' && (q[1] == 'x' || q[1] == 'X') && hex_digit(q[2]) >= 0) q += 2;
  if (hex_digit(*q) < 0) return false;
  unsigned int v = 0;
  for (; hex_digit(*q) >= 0; q++) v = ((v << 4) | static_cast<unsigned>(hex_digit(*q))) & 0xFFFFFFu;
  value = v;
  s = q;
  return true;
}

// A decimal number as "%d" reads it, saturated.
bool read_decimal(const char*& s, int& value) {
  const char* q = s;
  skip_spaces(q);
  bool negative = false;
  if (*q == '+' || *q == '-') negative = *q++ == '-';
  if (*q < '0' || *q > '9') return false;
  long long v = 0;
  for (; *q >= '0' && *q <= '9'; q++) {
    if (v < 0x80000000LL) v = v * 10 + (*q - '0');
  }
  if (negative) v = -v;
  if (v > 0x7FFFFFFFLL) v = 0x7FFFFFFFLL;
  if (v < -0x80000000LL) v = -0x80000000LL;
  value = static_cast<int>(v);
  s = q;
  return true;
}

const char* const line_styles[] = {"solid", "dash", "dot", "dashdot", "dashdotdot"};
}  // namespace

unsigned int derived_border_colour(unsigned int colour) {
  int r = (colour >> 24) & 0xFF, g = (colour >> 16) & 0xFF, b = (colour >> 8) & 0xFF;
  double luminance = 0.3 * r + 0.59 * g + 0.11 * b;
  // A dark colour gets a lighter border. When a strong component cannot be made lighter
  // within its byte (pure red), the border is darker instead: a border that saturates to
  // the colour itself would not show.
  bool lighter = luminance < 125 && r * 1.2 < 256 && g * 1.2 < 256 && b * 1.2 < 256;
  double factor = lighter ? 1.2 : 1 / 1.2;
  auto scale = [factor](int c) {
    int v = static_cast<int>(c * factor);
    return static_cast<unsigned int>(v > 255 ? 255 : v);
  };
  return scale(r) << 24 | scale(g) << 16 | scale(b) << 8;
}

bool scan_colour(const char* text, const GOptionRec& row, int len, bool report) {
  unsigned int* var = static_cast<unsigned int*>(row.value);
  unsigned int* var2 = static_cast<unsigned int*>(row.value2);
  if (!text || !var) return false;
  unsigned int c1 = 0;
  const char* s = text;
  if (read_hash_hex(s, c1)) {
    // "#%x [%s %d]": a line style and width.
    const char* q = s;
    skip_spaces(q);
    if (*q == '[') {
      q++;
      skip_spaces(q);
      const char* word = q;
      while (*q && !is_space(*q)) q++;
      std::string style(word, q);
      int width = 0;
      if (!style.empty() && read_decimal(q, width)) {
        int k = -1;
        for (int i = 0; i < 5; i++)
          if (style == line_styles[i]) k = i;
        if (k < 0) {
          if (report) {
            syntax("Bad line style specification: '%s' (solid, dash, dot, dashdot, dashdotdot)\n",
                   style.c_str());
          }
          return false;
        }
        // The width has four bits; a larger one would spill into the colour.
        if (width < 0) width = 0;
        if (width > 15) width = 15;
        *var = c1 << 8 | static_cast<unsigned>(width) << 4 | static_cast<unsigned>(k);
        return true;
      }
    }
    // "#%x #%x": a colour and its border colour.
    q = s;
    skip_spaces(q);
    unsigned int c2 = 0;
    if (read_hash_hex(q, c2)) {
      if (!var2) {
        if (report) syntax("Only one colour expected, but two provided: '%*.*s'", len, len, text);
        return false;
      }
      *var = c1 << 8;
      *var2 = c2 << 8;
      return true;
    }
    *var = c1 << 8;
    if (var2) *var2 = derived_border_colour(*var);
    return true;
  }
  if (report) syntax("Bad colour specification (#rrggbb), got: '%*.*s'", len, len, text);
  return false;
}

bool modifier_specs(int& result, const char* text, bool report) {
  static const struct {
    const char* word;
    int bit;
  } words[] = {{"Alt", 0x80000}, {"Ctrl", 0x40000}, {"Meta", 0x400000}, {"Shift", 0x10000}};
  result = 0;
  if (!text) return true;
  const char* s = text;
  for (;;) {
    while (*s == ' ' || *s == '\t' || *s == '+') s++;
    if (!*s) return true;
    const char* w = s;
    while (*s && *s != ' ' && *s != '\t' && *s != '+') s++;
    std::string word(w, s);
    if (word == "None" || word == "none") {
      result = 0;
      return true;
    }
    int bit = 0;
    for (const auto& m : words)
      if (word == m.word) bit = m.bit;
    if (!bit) {
      if (report) syntax("unknown keyboard modifier: %s", w);
      result = 0;
      return false;
    }
    result |= bit;
  }
}

bool get_modifier_key(int& result, int other, const char* text, bool report) {
  static const char* const keys[] = {"Meta_L", "Meta_R", "Alt_L", "Alt_R"};
  const char* s = text ? text : "";
  int mods = 0;
  for (int i = 0; i < 2; i++) {
    if (!(mods & 0x20000) && strncmp(s, "Shift+", 6) == 0) {
      mods |= 0x20000;
      s += 6;
    } else if (!(mods & 0x40000) && strncmp(s, "Ctrl+", 5) == 0) {
      mods |= 0x40000;
      s += 5;
    }
  }
  int key = -1;
  for (int i = 0; i < 4; i++)
    if (strcmp(s, keys[i]) == 0) key = 0xffe7 + i;
  if (key < 0) {
    if (report) {
      syntax("bad modifier spec. [Shift+][Ctrl+][Meta_L|Meta_R|Alt_L|Alt_R] got: '%s'",
             text ? text : "");
    }
    return false;
  }
  result = mods | key;
  if (report && result == other) syntax("Popup key '%s' already used.", text);
  return true;
}
