// Configuration language: tokens, conditions, predefined variables, diagnostics (no toolkit).
#pragma once

#include <cstdint>

// Token types; ltypes[] holds their texts for diagnostics.
enum class TokenType : int {
  NONE = 0,  // never produced; marks an empty push-back slot
  END,
  IDENT,
  STRING,
  INTEGER,
  SET,
  IF,
  ELSE,
  DEFMODE,
  DEFCMD,
  INCLUDE,
  ASSIGN,
  LPAREN,
  RPAREN,
  LBRACE,
  RBRACE,
  EQ,
  NE,
  NOT,
  COLON,
  SEMICOLON,
  LT,
  GT,
  LE,
  GE,
  AND,
  OR,
};
constexpr int N_TOKEN_TYPES = 27;
extern const char* const ltypes[N_TOKEN_TYPES + 1];  // the last entry is null
const char* token_text(TokenType t);                 // ltypes entry, "?" when out of range

// The value of a token: a number for INTEGER, a text for the others.
struct LexValue {
  bool is_int = false;
  int num = 0;
  // IDENT and STRING: a NUL-terminated copy kept in the configuration string store (values of
  // options and variables point at it). Other tokens: null.
  char* str = nullptr;
  // Where the token starts in the source text; its length is the len given with it.
  const char* text = nullptr;
};

// Returns the next token at p and moves p past it. With rest_of_line, reads the value of an
// option (up to the first newline not preceded by a backslash) as a STRING, or END when the text
// ends inside it. Every token but END consumes at least one byte; p never passes the NUL.
TokenType next_lex(const char*& p, LexValue& value, int& len, bool rest_of_line);
TokenType next_lex(char*& p, LexValue& value, int& len, bool rest_of_line);
// Fills the one-token push-back slot; the next next_lex returns that token.
void put_back_token(TokenType t, const LexValue& value, int len);
// Empties the push-back slot and sets the line counter to 0 (a new text, or between tests).
void reset_lexer();

// Line of the text being read, counted at every newline the lexer passes.
extern int config_line_number;

// Copies text into the store that lives until reset_config_strings (values of the
// configuration are never freed while the program runs).
char* store_config_string(const char* text, int len);
void reset_config_strings();  // for tests and the fuzzer: frees every stored value

// Reports a configuration error on stderr as "file:line: message"; ends the process with status 1
// while QuelmMode::exit_on_syntax is set, else sets QuelmMode::syntax_error.
void syntax(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A value in a condition: a signed 32-bit integer or a text.
struct ConfigValue {
  bool is_int = false;
  int num = 0;
  const char* str = "";
};

// Reads one condition, the text after the '(' of an if, up to the matching ')', which is put back.
bool parse_expr(const char*& p, bool exec);
bool parse_expr(char*& p, bool exec);
// The value of a predefined variable or constant ("not defined" for other names).
ConfigValue get_variable_value(const char* name);

// Deepest nesting of parentheses in a condition.
constexpr int MAX_EXPR_DEPTH = 64;
// Deepest nesting of if/else parts and blocks; the statement parser refuses deeper text with a
// diagnostic, so that no text can exhaust the stack.
constexpr int MAX_STATEMENT_DEPTH = 64;
