// Bracket matching and brace depth over C-like text, bounded by the text's range.
#include "widget/logic/brackets.h"

#include <cstddef>
#include <cstring>

#include "text/logic/types.h"

namespace brackets {
namespace {

enum LexState { CODE, STRING, CHARACTER, BLOCK_COMMENT, LINE_COMMENT };

bool soft_break(const Text& t, const unsigned char* p) {
  return *p == '\n' && t.attrs && t.attrs[p - t.start] == StyleAttr::SOFT_BREAK;
}

// The byte at p as the scanners see it: a soft break was a space.
unsigned char byte_at(const Text& t, const unsigned char* p) {
  return soft_break(t, p) ? ' ' : *p;
}

// Start of the logical line holding p (soft breaks do not end lines).
const unsigned char* line_start(const Text& t, const unsigned char* p) {
  while (p > t.start && !(p[-1] == '\n' && !soft_break(t, p - 1))) p--;
  return p;
}

// A quote at p is escaped when a lone backslash stands before it.
bool escaped(const Text& t, const unsigned char* p) {
  if (p <= t.start || p[-1] != '\\') return false;
  return !(p - 1 > t.start && p[-2] == '\\');
}

// The forward C lexer: strings, characters, block and line comments, and
// backslashes that take the next byte with them.
struct Lexer {
  int state = CODE;
  unsigned char prev = 0;

  // Steps over the byte at p (p < limit) and returns where the next step starts;
  // *code tells whether that byte stands in code, where brackets count.
  const unsigned char* step(const Text& t, const unsigned char* p, const unsigned char* limit,
                            bool* code) {
    unsigned char c = byte_at(t, p);
    *code = false;
    if (c == '\\') {
      prev = 0;
      // The escaped byte goes with it, but a backslash at the limit ends the scan there.
      return limit - p >= 2 ? p + 2 : limit;
    }
    switch (state) {
      case CODE:
        if (c == '"') {
          state = STRING;
        } else if (c == '\'') {
          state = CHARACTER;
        } else if (c == '*' && prev == '/') {
          // The '*' of "/*" cannot also close the comment ("/*/" stays open).
          state = BLOCK_COMMENT;
          prev = 0;
          return p + 1;
        } else if (c == '/' && prev == '/') {
          state = LINE_COMMENT;
          prev = 0;
          return p + 1;
        } else {
          *code = true;
        }
        break;
      case STRING:
        if (c == '"') state = CODE;
        break;
      case CHARACTER:
        if (c == '\'') state = CODE;
        break;
      case BLOCK_COMMENT:
        if (c == '/' && prev == '*') {
          state = CODE;
          prev = 0;
          return p + 1;
        }
        break;
      case LINE_COMMENT:
        if (c == '\n') state = CODE;
        break;
    }
    prev = c;
    return p + 1;
  }
};

// Where a line comment opens in [ls, le), outside strings and block comments; null when none.
const unsigned char* line_comment_in(const Text& t, const unsigned char* ls,
                                     const unsigned char* le) {
  Lexer lx;
  const unsigned char* p = ls;
  while (p < le) {
    bool code;
    const unsigned char* q = p;
    p = lx.step(t, p, le, &code);
    if (lx.state == LINE_COMMENT) return q - 1;  // the first '/' was stepped over before q
  }
  return nullptr;
}

bool ident_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c >= 0xC0;
}

}  // namespace

int block_level(const Text& t, const unsigned char* pos, const unsigned char** first_open) {
  if (!t.start || !t.end || pos < t.start) return 0;
  if (pos > t.end) pos = t.end;
  Lexer lx;
  int depth = 0;
  for (const unsigned char* p = t.start; p < pos;) {
    const unsigned char* at = p;
    bool code;
    p = lx.step(t, p, pos, &code);
    if (!code) continue;
    if (*at == '{') {
      if (depth == 0 && first_open) *first_open = at;
      depth++;
    } else if (*at == '}') {
      depth--;
    }
  }
  // A statement keyword without its brace on the line before indents this one.
  const unsigned char* ls = line_start(t, pos);
  if (ls <= t.start) return depth;
  const unsigned char* prev_end = ls - 1;  // the hard newline that ends the line before
  const unsigned char* prev_start = line_start(t, prev_end);
  if (memchr(prev_start, '{', size_t(prev_end - prev_start))) return depth;
  const unsigned char* q = prev_start;
  while (q < prev_end && (byte_at(t, q) == ' ' || *q == '\t')) q++;
  static const char* const keywords[] = {"do", "for", "if", "while"};
  for (const char* k : keywords) {
    size_t l = strlen(k);
    if (size_t(prev_end - q) < l || memcmp(q, k, l) != 0) continue;
    // The whole word: "double" or "format" is no keyword.
    if (q + l == prev_end || !ident_byte(byte_at(t, q + l))) return depth + 1;
  }
  return depth;
}

const unsigned char* find_close(const Text& t, const unsigned char* from, unsigned char open,
                                unsigned char close, bool c_style) {
  if (!t.start || !t.end || from < t.start || from >= t.end) return nullptr;
  const unsigned char* p =
      static_cast<const unsigned char*>(memchr(from, open, size_t(t.end - from)));
  if (!p) return nullptr;
  p++;
  int depth = 1;
  if (c_style) {
    Lexer lx;
    while (p < t.end) {
      const unsigned char* at = p;
      bool code;
      p = lx.step(t, p, t.end, &code);
      if (!code) continue;
      if (*at == open)
        depth++;
      else if (*at == close && --depth == 0)
        return at + 1;
    }
    return nullptr;
  }
  while (p < t.end) {
    unsigned char c = *p;
    if (c == '\\') {
      p += t.end - p >= 2 ? 2 : 1;
      continue;
    }
    if (c == open)
      depth++;
    else if (c == close && --depth == 0)
      return p + 1;
    p++;
  }
  return nullptr;
}

const unsigned char* find_open(const Text& t, const unsigned char* from, unsigned char open,
                               unsigned char close, bool c_style) {
  if (!t.start || !t.end || from <= t.start) return nullptr;
  if (from > t.end) from = t.end;
  const unsigned char* p = from;
  do {
    if (p == t.start) return nullptr;
    p--;
  } while (*p != close);
  int depth = 1;
  if (!c_style) {
    while (p > t.start) {
      p--;
      if (*p == close)
        depth++;
      else if (*p == open && --depth == 0)
        return p;
    }
    return nullptr;
  }
  // The lexical state seen backwards: a closing quote opens a string, "*/" a block comment.
  int state = CODE;
  while (p > t.start) {
    p--;
    unsigned char c = byte_at(t, p);
    switch (state) {
      case CODE:
        if ((c == '"' || c == '\'') && !escaped(t, p)) {
          state = c == '"' ? STRING : CHARACTER;
        } else if (c == '/' && p > t.start && p[-1] == '*') {
          state = BLOCK_COMMENT;
          p--;
        } else if (c == '\n') {
          // Entering the line above: its line comment, if any, is passed over.
          const unsigned char* comment = line_comment_in(t, line_start(t, p), p);
          if (comment) p = comment;
        } else if (c == close) {
          depth++;
        } else if (c == open && --depth == 0) {
          return p;
        }
        break;
      case STRING:
        if (c == '"' && !escaped(t, p)) state = CODE;
        break;
      case CHARACTER:
        if (c == '\'' && !escaped(t, p)) state = CODE;
        break;
      case BLOCK_COMMENT:
        if (c == '*' && p > t.start && p[-1] == '/') {
          state = CODE;
          p--;
        }
        break;
      default:
        break;
    }
  }
  return nullptr;
}

}  // namespace brackets
