// Keystroke latency: a plain character from the key event to the end of its
// command (no drawing), at the middle of large buffers. Needs an X display.
#include <FL/Fl.H>
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_support.h"
#include "widget/QuelmWidget.h"

namespace {

QuelmWidget* make_text_widget(size_t bytes, bool at_end) {
  QuelmWidget* w = bench_support::make_text_widget(bytes);
  size_t mid = at_end ? bytes : bytes / 2;
  w->point = w->buf_start + mid;
  w->attr_point = w->attr_start + mid;
  w->set_cur_line();
  return w;
}

void BM_KeystrokePlainChar(benchmark::State& state) {
  size_t bytes = size_t(state.range(0)) << 20;
  // At the end no text moves: what is left is the dispatcher's and undo log's own cost.
  bool at_end = state.range(1) != 0;
  QuelmWidget* w = make_text_widget(bytes, at_end);
  static char text[2] = "a";
  for (auto _ : state) {
    Fl::e_keysym = 'a';
    Fl::e_state = 0;
    Fl::e_text = text;
    Fl::e_length = 1;
    w->handle(FL_KEYBOARD);
  }
  benchmark::DoNotOptimize(w->buf_end);
  state.SetLabel(at_end ? "end" : "middle");
  delete w;
}
BENCHMARK(BM_KeystrokePlainChar)
    ->ArgsProduct({{1, 10, 100}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
