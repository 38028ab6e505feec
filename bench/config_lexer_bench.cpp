// Cost of reading configuration: 40 KB lexed and its conditions evaluated as the parser does.
#include <benchmark/benchmark.h>

#include <string>

#include "modes/logic/QuelmMode.h"
#include "modes/logic/lexer.h"

namespace {

std::string config_text(size_t bytes) {
  const std::string chunk =
      "# Fonts and colours for this screen\n"
      "if (SCREEN_RESOLUTION > 120 && SCREEN_WIDTH < 1500) {\n"
      "  fontsize = 16\n"
      "  help_fontsize: 16\n"
      "} else if (SYSTEM == Linux || OS == MacOSX) {\n"
      "  fontsize = 14\n"
      "}\n"
      "misspell_colour = #ff0000 [dot 2]\n"
      "set c_keywords = auto break case char const continue default do \\\n"
      "# storage classes\n"
      "    double else enum extern float for goto if int long register\n"
      "defmode C : Fundamental {\n"
      "  suffix: *.c *.h\n"
      "  colour_delimiters: \"/*\" \"*/\" BlockCommentStyle\n"
      "  tabsize: 8\n"
      "}\n";
  std::string text;
  while (text.size() < bytes) text += chunk;
  return text;
}

// Reads every statement head: identifiers take the rest of their line, 'if (' a condition.
void BM_LexAndParse40K(benchmark::State& state) {
  // Set to false for the run so syntax trouble in the text does not stop the benchmark, then set
  // to true again after the loop.
  QuelmMode::exit_on_syntax = false;
  std::string text = config_text(40 * 1024);
  size_t tokens = 0;
  for (auto _ : state) {
    // Reset before each pass so that every iteration lexes the text from the same starting state.
    reset_lexer();
    const char* p = text.c_str();
    LexValue v;
    int len;
    for (;;) {
      TokenType t = next_lex(p, v, len, false);
      // Counts every statement head, END included, over all iterations; the counter below divides
      // by the iteration count to give tokens per pass.
      tokens++;
      if (t == TokenType::END) break;
      if (t == TokenType::IDENT) {
        next_lex(p, v, len, false);  // '=' or ':'
        // The true flag reads the rest of the line as one value, so an END there also ends the
        // pass.
        if (next_lex(p, v, len, true) == TokenType::END) break;
      } else if (t == TokenType::IF) {
        next_lex(p, v, len, false);  // '('
        benchmark::DoNotOptimize(parse_expr(p, true));
        next_lex(p, v, len, false);  // ')'
      }
    }
    reset_config_strings();
  }
  // Each iteration is credited with the whole text, at least 40,960 bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["tokens"] = benchmark::Counter(static_cast<double>(tokens) / state.iterations());
  QuelmMode::exit_on_syntax = true;
}
BENCHMARK(BM_LexAndParse40K)->Unit(benchmark::kMillisecond);

}  // namespace
