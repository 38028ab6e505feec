// Opening a C file in a new pane, up to its first page drawn in colour, and the first Return
// typed after it, each beside its floor measured in the same run: every iteration times the
// floor and the work one after the other, and the counters give the medians (the machine is
// shared: single timings wander). Needs an X display. The files stay in $QUELM_BENCH_DIR.
#include <benchmark/benchmark.h>

#include <FL/Fl.H>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "modes/logic/QuelmMode.h"
#include "widget/QuelmWidget.h"

namespace {

using bench_support::Clock;
using bench_support::ms_since;
using bench_support::percentile;

// The files: the C text of the colouring benchmarks, and one that declares thousands of names.
std::string c_file(size_t mb, bool names) {
  std::string name = std::string(names ? "names" : "plain") + std::to_string(mb) + "MB.c";
  return names ? bench_support::bench_file(name, mb << 20, bench_support::c_text_with_names)
               : bench_support::bench_file(name, mb << 20, bench_support::c_text);
}

// A new pane in a shown window, as a client's request makes one.
struct Pane : bench_support::Pane {
  // The file opened as a request opens it, up to its first page drawn.
  bool open(const std::string& path) {
    bool ok = w->open_without_history(1, const_cast<char*>(path.c_str()), false);
    w->redraw();
    Fl::flush();
    return ok;
  }
  // The idle time after the window shows: what colouring still owes is made.
  static void idle_until_coloured() {
    for (int i = 0; i < 100000 && QuelmWidget::colouring_in_steps(); i++) Fl::check();
  }
  // A key pressed in the pane, up to the page drawn again.
  void key(int keysym, const char* text) {
    Fl::e_keysym = keysym;
    Fl::e_state = 0;
    Fl::e_text = const_cast<char*>(text);
    Fl::e_length = int(strlen(text));
    Fl::focus(w);
    Fl::handle(FL_KEYBOARD, win.get());
    Fl::flush();
  }
};

// The floor of an open: the file read into a new array and its lines counted.
size_t read_and_count(const std::string& path) {
  FILE* fp = fopen(path.c_str(), "rb");
  if (!fp) return 0;
  fseek(fp, 0, SEEK_END);
  long size = ftell(fp);
  rewind(fp);
  std::unique_ptr<char[]> data(new char[size_t(std::max(1L, size))]);
  size_t got = fread(data.get(), 1, size_t(std::max(0L, size)), fp);
  fclose(fp);
  size_t lines = 1;
  for (const char* p = data.get();
       (p = static_cast<const char*>(memchr(p, '\n', size_t(data.get() + got - p)))); p++)
    lines++;
  return lines;
}

// Opening a C file of range(0) MB (range(1): the one with many names) to its first page in
// colour, beside reading it and counting its lines.
void BM_OpenCFileToFirstPage(benchmark::State& state) {
  const std::string path = c_file(size_t(state.range(0)), state.range(1) != 0);
  std::vector<double> open_ms, floor_ms;
  for (auto _ : state) {
    auto t0 = Clock::now();
    benchmark::DoNotOptimize(read_and_count(path));
    floor_ms.push_back(ms_since(t0));
    Pane p;
    t0 = Clock::now();
    bool ok = p.open(path);
    double ms = ms_since(t0);
    open_ms.push_back(ms);
    state.SetIterationTime(ms / 1000.0);
    if (!ok) state.SkipWithError("load failed");
  }
  state.counters["open_ms"] = percentile(open_ms, 0.5);
  state.counters["floor_ms"] = percentile(floor_ms, 0.5);
  state.SetLabel("floor: read the file and count its lines");
}
BENCHMARK(BM_OpenCFileToFirstPage)
    ->Args({10, 0})
    ->Args({100, 0})
    ->Args({100, 1})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The first Return typed after opening a 100 MB C file (range(0): the one with many names), up
// to the page drawn again, beside the next Return (its floor: a Return in a settled buffer).
// range(1) = 1: the program had its idle time after the window showed; 0: the Return comes at
// once, while the colouring is still owed; 2: it comes while the idle time settles the buffer
// (its first colouring made, the second under way).
void BM_FirstReturnAfterOpening100MB(benchmark::State& state) {
  const std::string path = c_file(100, state.range(0) != 0);
  std::vector<double> first_ms, next_ms;
  for (auto _ : state) {
    Pane p;
    if (!p.open(path)) {
      state.SkipWithError("load failed");
      break;
    }
    if (state.range(1) == 1) Pane::idle_until_coloured();
    if (state.range(1) == 2) {
      for (int i = 0; i < 100000 && QuelmMode::colouring_pending(); i++) Fl::check();
      Fl::check();
      if (!QuelmMode::colouring_pending(p.w->buf_start)) state.SkipWithError("no settling");
    }
    // On the page, as a user types: in the middle of its tenth line.
    p.w->goto_location(p.w->line_starts[9] + 2);
    auto t0 = Clock::now();
    p.key(FL_Enter, "\r");
    double ms = ms_since(t0);
    first_ms.push_back(ms);
    state.SetIterationTime(ms / 1000.0);
    t0 = Clock::now();
    p.key(FL_Enter, "\r");
    next_ms.push_back(ms_since(t0));
  }
  state.counters["first_ms"] = percentile(first_ms, 0.5);
  state.counters["next_ms"] = percentile(next_ms, 0.5);
  state.SetLabel(std::string(state.range(0) ? "many names" : "plain") +
                 (state.range(1) == 1   ? ", after idle time"
                  : state.range(1) == 2 ? ", while settling"
                                        : ", at once") +
                 "; floor: the next Return");
}
BENCHMARK(BM_FirstReturnAfterOpening100MB)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({1, 2})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The idle time's work after opening a 100 MB C file (range(0): the one with many names) until
// its colouring is made and settled, beside one whole colouring of the same buffer (its floor);
// idle_ratio is the first over the second.
void BM_IdleColouringAfterOpening100MB(benchmark::State& state) {
  const std::string path = c_file(100, state.range(0) != 0);
  std::vector<double> idle_ms, whole_ms;
  for (auto _ : state) {
    Pane p;
    if (!p.open(path)) {
      state.SkipWithError("load failed");
      break;
    }
    auto t0 = Clock::now();
    Pane::idle_until_coloured();
    double ms = ms_since(t0);
    idle_ms.push_back(ms);
    state.SetIterationTime(ms / 1000.0);
    QuelmWidget* w = p.w;
    t0 = Clock::now();
    w->main_mode->filter_buffer(w, w->buf_start, w->attr_start, w->buf_end);
    whole_ms.push_back(ms_since(t0));
  }
  state.counters["idle_ms"] = percentile(idle_ms, 0.5);
  state.counters["whole_ms"] = percentile(whole_ms, 0.5);
  state.counters["idle_ratio"] =
      percentile(whole_ms, 0.5) > 0 ? percentile(idle_ms, 0.5) / percentile(whole_ms, 0.5) : 0;
  state.SetLabel(std::string(state.range(0) ? "many names" : "plain") +
                 "; floor: one whole colouring");
}
BENCHMARK(BM_IdleColouringAfterOpening100MB)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The first key typed in a one-line prompt (where a search or a line number is typed) right
// after opening a 100 MB C file, while its colouring is still owed, beside the next key (its
// floor).
void BM_PromptKeyRightAfterOpening100MB(benchmark::State& state) {
  const std::string path = c_file(100, false);
  std::vector<double> first_ms, next_ms;
  for (auto _ : state) {
    Pane p;
    if (!p.open(path)) {
      state.SkipWithError("load failed");
      break;
    }
    p.win->begin();
    auto* prompt = new QuelmWidget(0, 680, 1000, 20, true);
    p.win->end();
    prompt->show();
    for (int i = 0; i < 2; i++) {
      Fl::e_keysym = 'n';
      Fl::e_state = 0;
      Fl::e_text = const_cast<char*>("n");
      Fl::e_length = 1;
      Fl::focus(prompt);
      auto t0 = Clock::now();
      Fl::handle(FL_KEYBOARD, p.win.get());
      Fl::flush();
      double ms = ms_since(t0);
      (i == 0 ? first_ms : next_ms).push_back(ms);
      if (i == 0) state.SetIterationTime(ms / 1000.0);
    }
  }
  state.counters["first_ms"] = percentile(first_ms, 0.5);
  state.counters["next_ms"] = percentile(next_ms, 0.5);
  state.SetLabel("floor: the next key");
}
BENCHMARK(BM_PromptKeyRightAfterOpening100MB)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Opening a second 100 MB C file (the one with many names) in a pane of its own right after a
// first one (the plain one), up to its first page drawn in colour, beside the same open when
// the first file's colouring is over (its floor); then the idle time until both are coloured,
// beside colouring the two whole one after the other.
void BM_SecondOpenWhileTheFirstIsColoured(benchmark::State& state) {
  const std::string first = c_file(100, false), second = c_file(100, true);
  std::vector<double> open_ms, floor_ms, idle_ms, whole_ms;
  for (auto _ : state) {
    {
      Pane a, b;
      if (!a.open(first)) {
        state.SkipWithError("load failed");
        break;
      }
      Pane::idle_until_coloured();
      auto t0 = Clock::now();
      b.open(second);
      floor_ms.push_back(ms_since(t0));
    }
    Pane::idle_until_coloured();
    Pane a, b;
    a.open(first);
    auto t0 = Clock::now();
    bool ok = b.open(second);
    double ms = ms_since(t0);
    open_ms.push_back(ms);
    state.SetIterationTime(ms / 1000.0);
    if (!ok) state.SkipWithError("load failed");
    t0 = Clock::now();
    Pane::idle_until_coloured();
    idle_ms.push_back(ms_since(t0));
    t0 = Clock::now();
    a.w->main_mode->filter_buffer(a.w, a.w->buf_start, a.w->attr_start, a.w->buf_end);
    b.w->main_mode->filter_buffer(b.w, b.w->buf_start, b.w->attr_start, b.w->buf_end);
    whole_ms.push_back(ms_since(t0));
  }
  state.counters["open_ms"] = percentile(open_ms, 0.5);
  state.counters["floor_ms"] = percentile(floor_ms, 0.5);
  state.counters["idle_ms"] = percentile(idle_ms, 0.5);
  state.counters["whole_ms"] = percentile(whole_ms, 0.5);
  state.SetLabel("floor: the second open with nothing under way");
}
BENCHMARK(BM_SecondOpenWhileTheFirstIsColoured)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
