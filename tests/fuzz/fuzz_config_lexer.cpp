// Fuzz target: any text through the configuration lexer (both modes) and the condition parser.
// Run with its dictionary: fuzz_config_lexer -dict=tests/fuzz/fuzz_config_lexer.dict
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "modes/logic/QuelmMode.h"
#include "modes/logic/config_env.h"
#include "modes/logic/lexer.h"
#include "support/environment_scope.h"

namespace {
ConfigEnvironment fixed_environment() {
  ConfigEnvironment env;
  env.user_name = "fuzz";
  env.hostname = "host";
  return env;
}

// Every token but END moves p forward, and p never leaves the text.
void check_step(const char* text, size_t n, const char* before, const char* after, TokenType t) {
  if (after < text || after > text + n) __builtin_trap();
  if (t != TokenType::END && after <= before) __builtin_trap();
  if (t == TokenType::END && *after != 0) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Diagnostics go to standard error; -close_fd_mask=2 quiets them while libFuzzer keeps the
  // sanitizers' reports on a copy of it.
  QuelmMode::exit_on_syntax = false;
  QuelmMode::config_file = "fuzz";
  static EnvironmentScope environment(fixed_environment());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The lexer reads NUL-terminated text: cut at the first NUL, in a buffer of exactly that size.
  size_t n = strnlen(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<char[]> buf(new char[n + 1]);
  memcpy(buf.get(), data, n);
  buf[n] = 0;
  const char* text = buf.get();

  for (int mode = 0; mode < 3; mode++) {
    reset_lexer();
    const char* p = text;
    for (size_t steps = 0;; steps++) {
      if (steps > n + 1) __builtin_trap();  // no progress
      LexValue v;
      int len = 0;
      const char* before = p;
      // Mode 0: tokens; mode 1: option values; mode 2: statements as the parser reads them.
      bool rest = mode == 1;
      TokenType t = next_lex(p, v, len, rest);
      check_step(text, n, before, p, t);
      if (len < 0) __builtin_trap();
      if ((t == TokenType::IDENT || t == TokenType::STRING) && (!v.str || strlen(v.str) > n)) {
        __builtin_trap();
      }
      if (t == TokenType::END) break;
      if (mode != 2) continue;
      if (t == TokenType::IDENT) {
        const char* q = p;
        TokenType vt = next_lex(p, v, len, true);
        check_step(text, n, q, p, vt);
        if (vt == TokenType::END) break;
      } else if (t == TokenType::IF || t == TokenType::LPAREN) {
        parse_expr(p, true);
        if (p < before || p > text + n) __builtin_trap();
        LexValue close;
        next_lex(p, close, len, false);  // the ')' put back, or whatever came
      }
    }
  }

  // A condition read from the start, as if the text followed "if (".
  reset_lexer();
  const char* p = text;
  parse_expr(p, true);
  if (p < text || p > text + n) __builtin_trap();

  reset_lexer();
  reset_config_strings();
  return 0;
}
