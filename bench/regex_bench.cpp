// Cost of searching a 100 MB buffer of 80-column lines for a pattern that is not
// there (so the whole text is read): plain search forwards and backwards, exact
// and folding, and expression searches; and one pathological expression on a
// long line. Needs an X display (the widget measures its font).
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "bench_support.h"
#include "widget/QuelmWidget.h"
#include "text/logic/regex.h"

namespace {

constexpr size_t BIG = size_t(100) << 20;

// Lines of lower-case words of 1 to 9 letters, some capitalised or accented.
QuelmWidget* big_buffer() {
  static QuelmWidget* w = nullptr;
  if (w) return w;
  w = bench_support::make_text_widget(0);
  std::mt19937 rng(3);
  std::string text;
  text.reserve(BIG + 128);
  size_t col = 0;
  while (text.size() < BIG) {
    size_t n = 1 + rng() % 9;
    for (size_t i = 0; i < n; i++) {
      unsigned r = rng() % 64;
      text += r == 0 ? char(0xE9) : r == 1 ? char('A' + rng() % 26) : char('a' + rng() % 26);
    }
    col += n + 1;
    if (col > 72) {
      text += '\n';
      col = 0;
    } else {
      text += ' ';
    }
  }
  text.resize(BIG);
  text.back() = '\n';
  w->undo_off = 1;
  w->insert_string(reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
  return w;
}

void to_start(QuelmWidget* w) {
  w->point = w->buf_start;
  w->attr_point = w->attr_start;
  w->cur_line = 0;
}

// Arg 0: exact bytes; 1: folding case and accents.
void BM_PlainForward100MB(benchmark::State& state) {
  QuelmWidget* w = big_buffer();
  w->search_case_sensitive = state.range(0) == 0;
  const unsigned char* pattern = reinterpret_cast<const unsigned char*>("quelmzzsearch");
  for (auto _ : state)
    benchmark::DoNotOptimize(w->forward_search(pattern, w->buf_start, w->buf_end));
  w->search_case_sensitive = 1;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BIG));
}
BENCHMARK(BM_PlainForward100MB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PlainBackward100MB(benchmark::State& state) {
  QuelmWidget* w = big_buffer();
  w->search_case_sensitive = state.range(0) == 0;
  const unsigned char* pattern = reinterpret_cast<const unsigned char*>("quelmzzsearch");
  for (auto _ : state)
    benchmark::DoNotOptimize(w->backward_search(pattern, w->buf_end, w->buf_start));
  w->search_case_sensitive = 1;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BIG));
}
BENCHMARK(BM_PlainBackward100MB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

const char* const expressions[] = {
    "quelmzz",                // a first literal byte: only its places are tried
    "[qx]uelm[a-z]*zz",       // a class first: every position
    "^.*quelmzz",             // anchored at each line's start, a star over the line
    "\\(qu[a-z]*\\)zz\\1zz",  // a group and a back-reference
};

// Arg: the index of the expression.
void BM_RegexForward100MB(benchmark::State& state) {
  QuelmWidget* w = big_buffer();
  const char* pattern = expressions[state.range(0)];
  state.SetLabel(pattern);
  unsigned char* start = nullptr;
  for (auto _ : state) {
    to_start(w);
    benchmark::DoNotOptimize(w->forward_re_search(pattern, start));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BIG));
}
BENCHMARK(BM_RegexForward100MB)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_RegexBackward100MB(benchmark::State& state) {
  QuelmWidget* w = big_buffer();
  const char* pattern = expressions[state.range(0)];
  state.SetLabel(pattern);
  unsigned char* end = nullptr;
  for (auto _ : state) {
    w->point = w->buf_end;
    w->attr_point = w->attr_end;
    benchmark::DoNotOptimize(w->backward_re_search(pattern, end));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BIG));
}
BENCHMARK(BM_RegexBackward100MB)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// a*a*a*a*a*a*a*a*b over one line of a's: plain backtracking would take about
// n^8 steps; the budget then the memoised search keep it linear. Arg: line length.
void BM_RegexPathologicalLine(benchmark::State& state) {
  std::string line(size_t(state.range(0)), 'a');
  const unsigned char* b = reinterpret_cast<const unsigned char*>(line.data());
  regex::my_re_comp("a*a*a*a*a*a*a*a*b");
  for (auto _ : state) {
    const unsigned char* start = nullptr;
    benchmark::DoNotOptimize(regex::re_exec(b, b + line.size(), start));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_RegexPathologicalLine)
    ->Arg(1 << 10)
    ->Arg(1 << 16)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);

}  // namespace
