// The configuration lexer: tokens, option values read to the end of the line, and the diagnostics.
#include "modes/logic/lexer.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/logic/process_state.h"
#include "modes/logic/QuelmMode.h"

const char* const ltypes[N_TOKEN_TYPES + 1] = {
    "RINGUR",  "EOF", "<ident>", "<string>", "<integer>", "set", "if", "else", "defmode", "defcmd",
    "include", "=",   "(",       ")",        "{",         "}",   "==", "!=",   "!",       ":",
    ";",       "<",   ">",       "<=",       ">=",        "&&",  "||", nullptr};

const char* token_text(TokenType t) {
  int i = static_cast<int>(t);
  return i >= 0 && i < N_TOKEN_TYPES ? ltypes[i] : "?";
}

int config_line_number = 0;
bool QuelmMode::exit_on_syntax = true;
bool QuelmMode::syntax_error = false;
const char* QuelmMode::config_file = "";

// ---- The store of token texts ----

namespace {
std::vector<std::unique_ptr<char[]>>& string_store() {
  static std::vector<std::unique_ptr<char[]>> store;
  return store;
}
}  // namespace

char* store_config_string(const char* text, int len) {
  if (len < 0) len = 0;
  std::unique_ptr<char[]> copy(new char[static_cast<std::size_t>(len) + 1]);
  if (len) memcpy(copy.get(), text, static_cast<std::size_t>(len));
  copy[len] = 0;
  char* s = copy.get();
  string_store().push_back(std::move(copy));
  return s;
}

void reset_config_strings() {
  string_store().clear();
}

// ---- Diagnostics ----

FatalSyntaxHook fatal_syntax_hook = nullptr;

void syntax(const char* format, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, format);
  vsnprintf(buf, sizeof buf, format, ap);  // cuts at 1023 characters
  va_end(ap);
  const char* file = QuelmMode::config_file ? QuelmMode::config_file : "";
  fprintf(stderr, "\033[1;31m%s:%d: \033[m %s\n", file, config_line_number, buf);
  if (QuelmMode::exit_on_syntax) {
    if (fatal_syntax_hook) fatal_syntax_hook(file, config_line_number, buf);
    exit(1);
  }
  QuelmMode::syntax_error = true;
}

// ---- The lexer ----

namespace {
// The push-back slot: svt NONE when empty.
TokenType svt = TokenType::NONE;
LexValue svv;
int svl = 0;

bool is_blank(unsigned char c) {
  return c == ' ' || c == '\t';
}
bool is_digit(unsigned char c) {
  return c >= '0' && c <= '9';
}
bool is_ident_byte(unsigned char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '+' ||
         c == '-';
}

struct Keyword {
  const char* word;
  TokenType type;
};
const Keyword keywords[] = {{"set", TokenType::SET},       {"if", TokenType::IF},
                            {"else", TokenType::ELSE},     {"defmode", TokenType::DEFMODE},
                            {"defcmd", TokenType::DEFCMD}, {"include", TokenType::INCLUDE}};

// A decimal integer, saturated to 32 bits; p is on the first digit.
int read_integer(const char*& p, bool negative) {
  long long v = 0;
  const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
  while (is_digit(static_cast<unsigned char>(*p))) {
    if (v < limit) {
      v = v * 10 + (*p - '0');
      if (v > limit) v = limit;
    }
    p++;
  }
  return static_cast<int>(negative ? -v : v);
}

// A string after its opening quote: up to the next quote not preceded by a backslash.
TokenType read_string(const char*& p, LexValue& value, int& len) {
  const char* start = p;
  std::string text;
  while (*p && *p != '"' && *p != '\n') {
    if (*p == '\\' && p[1] == '"') {
      text += '"';
      p += 2;
    } else {
      text += *p++;
    }
  }
  if (*p != '"') {
    // A newline or the end of the text before the closing quote: the value is what was read,
    // and the lexer goes on from the newline (or stays on the NUL).
    syntax("unterminated string: '\"%4.4s ...'", start);
  } else {
    p++;
  }
  len = static_cast<int>(text.size());
  value.str = store_config_string(text.data(), len);
  return TokenType::STRING;
}

// An option value: everything up to the first newline not preceded by a backslash. After a
// backslash-newline, lines starting with '#' belong to the value but cannot end it.
TokenType read_rest_of_line(const char*& p, LexValue& value, int& len) {
  while (is_blank(static_cast<unsigned char>(*p)) || *p == '\n') {
    if (*p == '\n') config_line_number++;
    p++;
  }
  const char* start = p;
  value.text = start;
  TokenType type = TokenType::STRING;
  for (;;) {
    if (!*p) {
      type = TokenType::END;
      break;
    }
    if (*p != '\n') {
      p++;
      continue;
    }
    if (p == start || p[-1] != '\\') break;
    // A continued line: pass over the comment lines that follow it.
    config_line_number++;
    p++;
    while (*p == '#') {
      while (*p && *p != '\n') p++;
      if (!*p) break;
      config_line_number++;
      p++;
    }
  }
  len = static_cast<int>(p - start);
  value.str = store_config_string(start, len);
  if (*p == '\n') {
    config_line_number++;
    p++;
  }
  return type;
}
}  // namespace

void put_back_token(TokenType t, const LexValue& value, int len) {
  svt = t;
  svv = value;
  svl = len;
}

void reset_lexer() {
  svt = TokenType::NONE;
  svv = LexValue();
  svl = 0;
  config_line_number = 0;
}

namespace {
// A test that stopped a text half-read leaves no token for the next one.
const process_state::Reset lexer_reset(process_state::STATEMENTS, reset_lexer);
const process_state::Reset syntax_errors_reset(process_state::SYNTAX_ERRORS, [] {
  QuelmMode::exit_on_syntax = true;
  QuelmMode::syntax_error = false;
  QuelmMode::config_file = "";
});
}  // namespace

TokenType next_lex(const char*& p, LexValue& value, int& len, bool rest_of_line) {
  if (svt != TokenType::NONE) {
    TokenType t = svt;
    value = svv;
    len = svl;
    svt = TokenType::NONE;
    return t;
  }
  value = LexValue();
  len = 0;
  if (rest_of_line) return read_rest_of_line(p, value, len);

  for (;;) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (is_blank(c)) {
      p++;
    } else if (c == '\n') {
      config_line_number++;
      p++;
    } else if (c == '#') {
      while (*p && *p != '\n') p++;
    } else {
      break;
    }
  }

  const char* start = p;
  value.text = start;
  unsigned char c = static_cast<unsigned char>(*p);
  auto op = [&](TokenType t, int n) {
    p += n;
    len = n;
    return t;
  };
  switch (c) {
    case 0:
      return TokenType::END;
    case '"':
      p++;
      return read_string(p, value, len);
    case '!':
      return p[1] == '=' ? op(TokenType::NE, 2) : op(TokenType::NOT, 1);
    case '=':
      return p[1] == '=' ? op(TokenType::EQ, 2) : op(TokenType::ASSIGN, 1);
    case '<':
      return p[1] == '=' ? op(TokenType::LE, 2) : op(TokenType::LT, 1);
    case '>':
      return p[1] == '=' ? op(TokenType::GE, 2) : op(TokenType::GT, 1);
    case '&':
      return p[1] == '&' ? op(TokenType::AND, 2) : op(TokenType::AND, 1);
    case '|':
      return p[1] == '|' ? op(TokenType::OR, 2) : op(TokenType::OR, 1);
    case '(':
      return op(TokenType::LPAREN, 1);
    case ')':
      return op(TokenType::RPAREN, 1);
    case '{':
      return op(TokenType::LBRACE, 1);
    case '}':
      return op(TokenType::RBRACE, 1);
    case ':':
      return op(TokenType::COLON, 1);
    case ';':
      return op(TokenType::SEMICOLON, 1);
    default:
      break;
  }
  if (is_digit(c) || (c == '-' && is_digit(static_cast<unsigned char>(p[1])))) {
    bool negative = c == '-';
    if (negative) p++;
    value.is_int = true;
    value.num = read_integer(p, negative);
    len = static_cast<int>(p - start);
    return TokenType::INTEGER;
  }
  while (is_ident_byte(static_cast<unsigned char>(*p))) p++;
  len = static_cast<int>(p - start);
  if (len == 0) {
    // A byte that cannot start a token: an empty identifier for the statement parser to
    // report. It is consumed, so that no caller can loop on it.
    p++;
    value.str = store_config_string("", 0);
    return TokenType::IDENT;
  }
  unsigned char next = static_cast<unsigned char>(*p);
  if (is_blank(next) || next == '\n') {
    for (const Keyword& k : keywords) {
      if (strlen(k.word) == static_cast<std::size_t>(len) && memcmp(k.word, start, len) == 0) {
        return k.type;
      }
    }
  }
  value.str = store_config_string(start, len);
  return TokenType::IDENT;
}

TokenType next_lex(char*& p, LexValue& value, int& len, bool rest_of_line) {
  const char* q = p;
  TokenType t = next_lex(q, value, len, rest_of_line);
  p += q - p;
  return t;
}
