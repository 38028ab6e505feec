// Cost of the buffer: one character inserted into large buffers, and the line
// table of a long text. Needs an X display (the widget measures its font).
#include <benchmark/benchmark.h>

#include <FL/Fl.H>

#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "widget/QuelmWidget.h"

namespace {

QuelmWidget* make_buffer(size_t bytes) {
  return bench_support::make_text_widget(bytes);
}

// Insert one character at the start, middle or end, then rebuild the line table
// and find the current line, as a keystroke followed by a redraw does.
void BM_InsertChar(benchmark::State& state) {
  size_t bytes = size_t(state.range(0)) << 20;
  int where = int(state.range(1));
  QuelmWidget* w = make_buffer(bytes);
  w->undo_off = 1;  // the log is measured by its own benchmark
  const unsigned char c = 'y';
  for (auto _ : state) {
    size_t len = size_t(w->buf_end - w->buf_start);
    size_t at = where == 0 ? 0 : where == 1 ? len / 2 : len;
    w->point = w->buf_start + at;
    w->attr_point = w->attr_start + at;
    w->insert_string(&c, 1);
    w->set_cur_line();
    benchmark::DoNotOptimize(w->cur_line);
  }
  delete w;
  state.SetLabel(where == 0 ? "start" : where == 1 ? "middle" : "end");
}
BENCHMARK(BM_InsertChar)->ArgsProduct({{1, 10, 100}, {0, 1, 2}})->Unit(benchmark::kMicrosecond);

// The floor of a character typed in the middle: the moves of the text and attribute
// tails by one byte, which the buffer's layout needs, and nothing else.
void BM_InsertCharFloor(benchmark::State& state) {
  size_t bytes = size_t(state.range(0)) << 20;
  QuelmWidget* w = make_buffer(bytes);
  size_t len = size_t(w->buf_end - w->buf_start);
  size_t at = len / 2, tail = len - at;
  std::vector<unsigned char> text(w->buf_start, w->buf_end), attr(len);
  text.resize(len + 4096);
  attr.resize(len + 4096);
  size_t grown = 0;
  for (auto _ : state) {
    if (grown == 4000) {
      grown = 0;  // the slack is used up: start again from the same length
    }
    memmove(&text[at + 1], &text[at], tail + grown);
    memmove(&attr[at + 1], &attr[at], tail + grown);
    text[at] = 'y';
    grown++;
    benchmark::ClobberMemory();
  }
  delete w;
  state.SetLabel("floor: memmove of both tails");
}
BENCHMARK(BM_InsertCharFloor)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

// A newline typed in the middle: the line table is rebuilt in full (80-byte lines).
void BM_InsertNewline(benchmark::State& state) {
  size_t bytes = size_t(state.range(0)) << 20;
  QuelmWidget* w = make_buffer(bytes);
  w->undo_off = 1;
  const unsigned char c = '\n';
  for (auto _ : state) {
    size_t at = size_t(w->buf_end - w->buf_start) / 2;
    w->point = w->buf_start + at;
    w->attr_point = w->attr_start + at;
    w->insert_string(&c, 1);
    w->set_cur_line();
    benchmark::DoNotOptimize(w->cur_line);
  }
  delete w;
}
BENCHMARK(BM_InsertNewline)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_LineTable10MLines(benchmark::State& state) {
  QuelmWidget* w = bench_support::make_text_widget(0);
  std::string text;
  text.reserve(30000000);
  for (int i = 0; i < 10000000; i++) text += "ab\n";
  w->undo_off = 1;
  w->insert_string(reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
  for (auto _ : state) {
    w->lines_dirty = 1;
    w->make_lines();
    benchmark::DoNotOptimize(w->n_lines);
  }
  delete w;
}
BENCHMARK(BM_LineTable10MLines)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  Fl::args(0, nullptr);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
