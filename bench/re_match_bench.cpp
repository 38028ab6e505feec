// Cost of the modes' anchored matcher as colouring uses it: the opening expressions of a C-like
// mode tried at every byte of 1 MB of code, and one lazy pattern that runs to the end of a long
// line before failing.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "modes/logic/re_match.h"

namespace {

std::string code_text(size_t bytes) {
  static const char* const words[] = {"int",   "x",  "=",  "foo(", "bar);", "/*", "c",      "*/",
                                      "\"s\"", "12", "//", "if",   "{",     "}",  "return", "\n"};
  std::mt19937 rng(7);
  std::string t;
  while (t.size() < bytes) {
    t += words[rng() % 16];
    t += ' ';
  }
  t.resize(bytes);
  return t;
}

void BM_OpeningExpressionsAtEveryByte(benchmark::State& state) {
  const std::string text = code_text(1 << 20);
  const unsigned char* b = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* e = b + text.size();
  static const char* const opens[] = {"//", "/\\*", "\"", "'", "^#[ \t]*include"};
  for (auto _ : state) {
    long found = 0;
    for (const unsigned char* p = b; p < e; p++) {
      for (const char* op : opens) found += mode_re::match(op, p, e) > 0;
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_OpeningExpressionsAtEveryByte)->Unit(benchmark::kMillisecond);

void BM_LazyPatternFailingOnALongLine(benchmark::State& state) {
  const std::string text(size_t(state.range(0)), 'a');
  const unsigned char* b = reinterpret_cast<const unsigned char*>(text.data());
  for (auto _ : state) {
    benchmark::DoNotOptimize(mode_re::match("a*a*a*a*a*a*a*a*b", b, b + text.size()));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_LazyPatternFailingOnALongLine)
    ->Arg(1 << 10)
    ->Arg(1 << 16)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
