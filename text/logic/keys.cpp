// Key codes: their names and the reading of key texts and binding texts.
#include "text/logic/keys.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

using NameTable = std::array<std::string, KeyCodes::N_KEYS>;

// Names of codes 128 to 159, in code order: code 128 + i is entry i.
const char* const special_names[] = {
    "Left", "Right",      "Up",         "Down",        "PgUp",     "PgDn",       "Home",
    "End",  "Ins",        "^Left",      "^Right",      "^Up",      "^Down",      "Tab",
    "^Tab", "^:",         "^;",         "^<",          "^=",       "^>",         "^+",
    "^-",   "^!",         "Shift-Left", "Shift-Right", "Shift-Up", "Shift-Down", "^Home",
    "^End", "Shift-Home", "Shift-End",  "Shift-SP"};
static_assert(sizeof(special_names) / sizeof(special_names[0]) == 160 - 128, "codes 128-159");

// Control codes are "^" with '@'+c, so 1 is "^A"; 27 and 32 are then renamed.
NameTable make_plain_names() {
  NameTable t;
  for (int c = 0; c < 32; c++) t[c] = std::string("^") + char('@' + c);
  t[27] = "Esc";
  t[32] = "SP";
  for (int c = 33; c < 127; c++) t[c] = std::string(1, char(c));
  t[127] = "^?";
  for (int c = 128; c < 160; c++) t[c] = special_names[c - 128];
  for (int c = 160; c < 256; c++) t[c] = std::string(1, char(c));
  // Codes 256 to 281 are Shift-^A to Shift-^Z.
  for (int c = 256; c < 282; c++) t[c] = std::string("Shift-^") + char('A' + c - 256);
  t[282] = "Shift-Esc";
  t[283] = "Shift-^\\";
  t[284] = "Shift-^]";
  t[285] = "Shift-^^";
  t[286] = "Shift-^_";
  t[287] = "Shift-^SP";
  t[288] = "Meta-SP";
  // Codes 289 to 351 are Meta- with the characters 33 to 95, so '!' gives 289; code 288 is
  // Meta-SP.
  for (int c = 33; c < 96; c++) t[c + 256] = std::string("Meta-") + char(c);
  for (int d = 0; d < 10; d++) t[352 + d] = std::string("^") + char('0' + d);
  return t;  // 362-367 stay empty
}

// Starts from the plain names, escapes &, < and > for HTML, spells out some keys, and leaves codes
// 160 to 255 without a name.
NameTable make_html_names(const NameTable& plain) {
  NameTable t = plain;
  t[8] = "Backspace";
  t[13] = "Return";
  t[32] = "Space";
  t[38] = "&amp;";
  t[44] = "comma (,)";
  t[60] = "&lt;";
  t[62] = "&gt;";
  t[127] = "Delete";
  t[128] = "Left Arrow";
  t[129] = "Right Arrow";
  t[130] = "Up Arrow";
  t[131] = "Down Arrow";
  t[132] = "PageUp";
  t[133] = "PageDn";
  t[136] = "Insert";
  t[137] = "Ctrl-Left Arrow";
  t[138] = "Ctrl-Right Arrow";
  t[139] = "Ctrl-Up Arrow";
  t[140] = "Ctrl-Down Arrow";
  t[142] = "Ctrl-Tab";
  t[145] = "^&lt;";
  t[147] = "^&gt;";
  t[151] = "Shift-Left Arrow";
  t[152] = "Shift-Right Arrow";
  t[153] = "Shift-Up Arrow";
  t[154] = "Shift-Down Arrow";
  t[155] = "Ctrl-Home";
  t[156] = "Ctrl-End";
  for (int c = 160; c < 256; c++) t[c].clear();
  t[282] = "Shift-esc";
  t[294] = "Meta-&amp;";
  t[316] = "Meta-&lt;";
  t[318] = "Meta-&gt;";
  return t;
}

// Each table is built once, on first use, and the HTML one from the plain one.
const NameTable& plain_names() {
  static const NameTable t = make_plain_names();
  return t;
}

const NameTable& html_names() {
  static const NameTable t = make_html_names(plain_names());
  return t;
}

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

// The returned pointer stays valid for the whole run; a code that is not valid gives "".
const char* key_name(int code) {
  return KeyCodes::valid(code) ? plain_names()[code].c_str() : "";
}

const char* key_name_html(int code) {
  return KeyCodes::valid(code) ? html_names()[code].c_str() : "";
}

// Reads one key from p and advances p past it: '\' takes the next byte as it is, '^' a control
// key, '$' a special key, '@' a Meta key, any other byte stands for itself; -1 when the text ends
// too soon or the form is unknown.
int read_key_spec(const char*& p, const char* end) {
  if (p >= end) return -1;
  const unsigned char c = static_cast<unsigned char>(*p++);
  auto next = [&](int& out) {
    if (p >= end) return false;
    out = static_cast<unsigned char>(*p++);
    return true;
  };
  int d = 0, e = 0;
  switch (c) {
    case '\\':
      return next(d) ? d : -1;
    case '^':
      if (!next(d)) return -1;
      // "^A" gives 1 and "^[" gives 27.
      if (d == '@' || (d >= 'A' && d <= 'Z') || (d >= '[' && d <= '_')) return d & 31;
      if (d >= '0' && d <= '9') return KeyCodes::CTRL_0 + d - '0';
      switch (d) {
        case '?':
          return 127;
        case '!':
          return 150;
        case '+':
          return 148;
        case '-':
          return 149;
        case ':':
          return 143;
        case ';':
          return 144;
        case '<':
          return 145;
        case '=':
          return 146;
        case '>':
          return 147;
        // "^$" takes one more letter: "^$L" gives 137.
        case '$':
          if (!next(e)) return -1;
          switch (e) {
            case 'L':
              return 137;
            case 'R':
              return 138;
            case 'U':
              return 139;
            case 'D':
              return 140;
            case 'T':
              return 142;
            case '<':
              return 155;
            case '>':
              return 156;
          }
          return -1;
      }
      return -1;
    case '$':
      if (!next(d)) return -1;
      switch (d) {
        case 'E':
          return 27;
        case 'S':
          return 32;
        case 'T':
          return 141;
        case 'I':
          return 136;
        case 'L':
          return 128;
        case 'R':
          return 129;
        case 'U':
          return 130;
        case 'D':
          return 131;
        case 'P':
          return 132;
        case 'N':
          return 133;
        case '<':
          return 134;
        case '>':
          return 135;
        case '^':
          if (!next(e)) return -1;
          // "$^A" gives SHIFT_CTRL_A, and the following letters count up from it.
          return (e >= 'A' && e <= 'Z') ? KeyCodes::SHIFT_CTRL_A + e - 'A' : -1;
        case '$':
          if (!next(e)) return -1;
          switch (e) {
            case 'L':
              return 151;
            case 'R':
              return 152;
            case 'U':
              return 153;
            case 'D':
              return 154;
            case '<':
              return 157;
            case '>':
              return 158;
            case 'S':
              return 159;
          }
          return -1;
      }
      return -1;
    case '@':
      if (!next(d)) return -1;
      if (d >= 32 && d <= 95) return d + 256;
      // Lower case folds onto upper case: "@a" gives 97+224 = 321, the same code as "@A" (65+256).
      if (d >= 96 && d <= 127) return d + 224;
      return -1;
    default:
      return c;
  }
}

// On failure bad_at is the offset where the failing key starts, and codes holds the keys read
// before it; empty text fails at 0.
bool read_key_sequence(const char* text, size_t len, std::vector<int>& codes, size_t& bad_at) {
  codes.clear();
  const char* p = text;
  const char* end = text + len;
  if (len == 0) {
    bad_at = 0;
    return false;
  }
  while (p < end) {
    const char* start = p;
    int code = read_key_spec(p, end);
    if (code < 0) {
      bad_at = static_cast<size_t>(start - text);
      return false;
    }
    codes.push_back(code);
  }
  return true;
}

std::string invalid_key_message(const char* p, const char* end) {
  // The message shows at most the three bytes starting at p.
  size_t n = p < end ? std::min<size_t>(3, static_cast<size_t>(end - p)) : 0;
  return "Invalid key specification: '" + std::string(p, n) + "'\n";
}

// Each non-blank line gives the keys word, the command up to a blank or '(', and an optional
// argument in parentheses where "\)" stands for ')': "^X^S  save(a\)b)" gives keys "^X^S", command
// "save", argument "a)b"; a '(' never closed takes the rest of the line.
std::vector<BindingLine> parse_binding_text(const char* text, size_t len) {
  std::vector<BindingLine> lines;
  const char* p = text;
  const char* const end = text + len;
  while (p < end) {
    const char* eol = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
    if (!eol) eol = end;
    const char* q = p;
    // p moves to the next line before this one is split, so the skip on blank lines goes straight
    // on.
    p = eol < end ? eol + 1 : end;

    while (q < eol && is_blank(*q)) q++;
    if (q == eol) continue;  // nothing but blanks
    BindingLine line;
    const char* k = q;
    while (q < eol && !is_blank(*q)) q++;
    line.keys.assign(k, q);
    while (q < eol && is_blank(*q)) q++;
    const char* name = q;
    while (q < eol && !is_blank(*q) && *q != '(') q++;
    line.command.assign(name, q);
    while (q < eol && is_blank(*q)) q++;
    if (q < eol && *q == '(') {
      line.has_arg = true;
      for (q++; q < eol && *q != ')'; q++) {
        if (*q == '\\' && q + 1 < eol && q[1] == ')') {
          line.arg += ')';
          q++;
        } else {
          line.arg += *q;
        }
      }
    }
    lines.push_back(std::move(line));
  }
  return lines;
}
