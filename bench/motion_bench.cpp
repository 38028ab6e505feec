// Cost of motion and folding on large texts: the folding done before each
// redraw of a 1 MB line, next-line inside it, bracket matching across 10 MB and
// goto-line at the end of 100 MB. Needs an X display (folding measures text).
#include <benchmark/benchmark.h>

#include <FL/Fl.H>

#include <random>
#include <string>

#include "bench_support.h"
#include "widget/QuelmWidget.h"

namespace {

QuelmWidget* make_widget(const std::string& text) {
  QuelmWidget* w = bench_support::make_text_widget(0);
  w->undo_off = 1;
  w->insert_string(reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
  w->point = w->buf_start;
  w->attr_point = w->attr_start;
  w->set_cur_line();
  w->visible_lines = 40;
  return w;
}

// One line of words of 1 to 9 letters separated by single spaces.
std::string words(size_t bytes) {
  std::mt19937 rng(1);
  std::string s;
  s.reserve(bytes + 16);
  while (s.size() < bytes) {
    s.append(1 + rng() % 9, char('a' + rng() % 26));
    s += ' ';
  }
  s.resize(bytes);
  return s;
}

// The folding a redraw does with wrapping on, with point and the page at the start
// of a 1 MB line. Arg 0: the line is already folded (every redraw after the
// first); 1: its breaks are all new (the first redraw, or after a resize).
void BM_FoldPage1MBLine(benchmark::State& state) {
  QuelmWidget* w = make_widget(words(1 << 20) + "\n");
  w->auto_wrap = 1;
  w->fold_page();
  bool fresh = state.range(0) == 1;
  for (auto _ : state) {
    if (fresh) {
      state.PauseTiming();
      w->unfold_buffer();
      state.ResumeTiming();
    }
    w->fold_page();
    benchmark::DoNotOptimize(w->n_lines);
  }
  state.SetLabel(fresh ? "new breaks" : "already folded");
  state.SetBytesProcessed(int64_t(state.iterations()) << 20);
  delete w;
}
BENCHMARK(BM_FoldPage1MBLine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// What measuring each byte through the toolkit would cost for the same megabyte.
void BM_MeasureEachByte1MB(benchmark::State& state) {
  QuelmWidget* w = make_widget("x");
  std::string text = words(1 << 20);
  unsigned char out[8];
  for (auto _ : state) {
    float x = 0;
    w->set_fl_font(0);
    for (unsigned char c : text) x += w->char_width(c, out);
    benchmark::DoNotOptimize(x);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) << 20);
  delete w;
}
BENCHMARK(BM_MeasureEachByte1MB)->Unit(benchmark::kMillisecond);

// next-line from the middle of a 1 MB line. Arg 0: unfolded (to the next line
// feed, 0.5 MB on); 1: folded (to the next soft break).
void BM_NextLineIn1MBLine(benchmark::State& state) {
  QuelmWidget* w = make_widget(words(1 << 20) + "\nend\n");
  bool folded = state.range(0) == 1;
  if (folded) {
    w->auto_wrap = 1;
    w->fold_line(740);
  }
  unsigned char* middle = w->buf_start + (1 << 19);
  w->goal_column = 100;
  for (auto _ : state) {
    w->point = middle;
    w->attr_point = w->attr_start + (middle - w->buf_start);
    benchmark::DoNotOptimize(w->next_line(1));
  }
  state.SetLabel(folded ? "folded" : "unfolded");
  delete w;
}
BENCHMARK(BM_NextLineIn1MBLine)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// find-closing-brace and find-opening-brace across 10 MB of C-like text, with
// and without the lexical states.
void BM_BracketMatch10MB(benchmark::State& state) {
  // Balanced both ways: the plain scan counts the braces in quotes and comments too.
  std::string body = "  if (a[i] == '{' || b == '}') { s = \"{ }\"; f(x, y); } /* { } */ // {}\n";
  std::string text = "{\n";
  while (text.size() < (10u << 20)) text += body;
  text += "}\n";
  QuelmWidget* w = make_widget(text);
  bool c_style = state.range(0) == 1;
  bool backward = state.range(1) == 1;
  unsigned char* close_end = w->buf_end - 1;  // just after the last '}'
  for (auto _ : state) {
    if (backward) {
      w->point = close_end;
      w->attr_point = w->attr_start + (close_end - w->buf_start);
      benchmark::DoNotOptimize(w->find_open('{', '}', c_style));
    } else {
      w->point = w->buf_start;
      w->attr_point = w->attr_start;
      benchmark::DoNotOptimize(w->find_close('{', '}', c_style));
    }
    w->cur_line = 0;
  }
  state.SetLabel(std::string(backward ? "backward" : "forward") + (c_style ? ", C" : ", plain"));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  delete w;
}
BENCHMARK(BM_BracketMatch10MB)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

// goto-line to the last line of a 100 MB file (80-byte lines). Arg 0: unfolded
// (the line table, built once); 1: folded (hard line feeds counted).
void BM_GotoLineEnd100MB(benchmark::State& state) {
  std::string line(79, 'x');
  line += '\n';
  std::string text;
  text.reserve(100u << 20);
  while (text.size() + line.size() <= (100u << 20)) text += line;
  QuelmWidget* w = make_widget(text);
  w->auto_wrap = state.range(0) == 1;
  w->numarg_given = 1;
  w->make_lines();
  int last = w->n_lines;
  for (auto _ : state) {
    benchmark::DoNotOptimize(w->goto_line(last, nullptr));
    w->goto_line(2, nullptr);
  }
  state.SetLabel(w->auto_wrap ? "folded" : "unfolded");
  delete w;
}
BENCHMARK(BM_GotoLineEnd100MB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// move_point between the first line and the middle of a 100 MB file (80-byte lines), beside
// the floor of a plain assignment of the position.
void BM_MovePoint100MB(benchmark::State& state) {
  std::string line(79, 'x');
  line += '\n';
  std::string text;
  text.reserve(100u << 20);
  while (text.size() + line.size() <= (100u << 20)) text += line;
  QuelmWidget* w = make_widget(text);
  w->make_lines();
  unsigned char* far = w->buf_start + (w->buf_end - w->buf_start) / 2 + 17;
  unsigned char* near = w->buf_start + 5;
  for (auto _ : state) {
    if (state.range(0) == 0) {
      w->point = w->point == far ? near : far;
      benchmark::DoNotOptimize(w->point);
      continue;
    }
    unsigned char* to = w->point == far ? near : far;
    if (state.range(0) == 1)
      w->move_point(to);
    else if (state.range(0) == 2)
      w->goto_location(to);  // as a search hit is reached
    else
      w->forward_char(int(to - w->point));  // a move by a byte offset (negative goes back)
    benchmark::DoNotOptimize(w->cur_line);
  }
  static const char* const labels[] = {"floor: assignment", "move_point", "goto_location",
                                       "forward_char by an offset"};
  state.SetLabel(labels[state.range(0)]);
  delete w;
}
BENCHMARK(BM_MovePoint100MB)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace
