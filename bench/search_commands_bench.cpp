// The search and replace commands on 100 MB, side by side with grep on the same
// text written to a file: counting every hit of a fixed string and of an
// expression, replacing every one of 100,000 hits with ^R, and one keystroke of
// an incremental search. Needs an X display (the widget measures its font).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "bench_support.h"
#include "widget/QuelmWidget.h"
#include "text/logic/regex.h"

namespace {

using W = QuelmWidget;

constexpr size_t BIG = size_t(100) << 20;
constexpr int HITS = 100000;

// Lines of random lower-case words, with "needle42" and "key=<digits>" each put
// in about HITS times (one every 1 KB or so).
const std::string& big_text() {
  static std::string text;
  if (!text.empty()) return text;
  std::mt19937 rng(11);
  text.reserve(BIG + 256);
  const size_t every = BIG / HITS;
  size_t next_hit = every / 2, col = 0;
  while (text.size() < BIG) {
    if (text.size() >= next_hit) {
      text += (next_hit / every) % 2 ? "needle42 key=" + std::to_string(rng() % 100000)
                                     : "key=" + std::to_string(rng() % 1000) + " needle42";
      next_hit += every;
      col += 16;
    } else {
      size_t n = 1 + rng() % 9;
      for (size_t i = 0; i < n; i++) text += char('a' + rng() % 26);
      col += n;
    }
    if (col > 72) {
      text += '\n';
      col = 0;
    } else {
      text += ' ';
      col++;
    }
  }
  text.resize(BIG);
  text.back() = '\n';
  return text;
}

// The same text as a file, for grep.
const std::string& big_file() {
  static std::string path;
  if (!path.empty()) return path;
  char name[] = "/tmp/quelm-bench-XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) return path;
  const std::string& t = big_text();
  size_t done = 0;
  while (done < t.size()) {
    ssize_t k = write(fd, t.data() + done, t.size() - done);
    if (k <= 0) break;
    done += size_t(k);
  }
  close(fd);
  path = name;
  std::atexit([] { unlink(path.c_str()); });
  return path;
}

W* big_widget() {
  static W* w = nullptr;
  if (w) return w;
  w = bench_support::make_text_widget(0);
  const std::string& t = big_text();
  w->undo_off = 1;
  w->insert_string(reinterpret_cast<const unsigned char*>(t.data()), int(t.size()));
  w->undo_off = 0;
  return w;
}

void to_start(W* w) {
  w->point = w->buf_start;
  w->attr_point = w->attr_start;
  w->cur_line = 0;
}

// grep's count on the file, through the shell, in the C locale.
void run_grep(benchmark::State& state, const char* options, const char* pattern) {
  std::string cmd = std::string("LC_ALL=C grep ") + options + " -c '" + pattern + "' " +
                    big_file() + " 2>/dev/null";
  long lines = 0;
  for (auto _ : state) {
    FILE* p = popen(cmd.c_str(), "r");
    if (!p || fscanf(p, "%ld", &lines) != 1) lines = -1;
    if (p) pclose(p);
  }
  state.counters["lines"] = double(lines);
}

void BM_CountFixedString100MB(benchmark::State& state) {
  W* w = big_widget();
  w->search_case_sensitive = 1;
  const unsigned char* pattern = reinterpret_cast<const unsigned char*>("needle42");
  long hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (unsigned char* p = w->buf_start; (p = w->forward_search(pattern, p, w->buf_end));) hits++;
  }
  state.counters["hits"] = double(hits);
}
BENCHMARK(BM_CountFixedString100MB)->Unit(benchmark::kMillisecond);

void BM_GrepFixedString100MB(benchmark::State& state) {
  big_file();
  run_grep(state, "-F", "needle42");
}
BENCHMARK(BM_GrepFixedString100MB)->Unit(benchmark::kMillisecond);

// Every match of the expression, as repeated forward-regexp-search steps do.
void BM_CountExpression100MB(benchmark::State& state) {
  W* w = big_widget();
  long hits = 0;
  for (auto _ : state) {
    hits = 0;
    to_start(w);
    unsigned char* start = nullptr;
    for (const char* pattern = "key=[0-9][0-9]*"; !w->forward_re_search(pattern, start);
         pattern = "")
      hits++;
  }
  state.counters["hits"] = double(hits);
}
BENCHMARK(BM_CountExpression100MB)->Unit(benchmark::kMillisecond);

void BM_GrepExpression100MB(benchmark::State& state) {
  big_file();
  run_grep(state, "-E", "key=[0-9]+");
}
BENCHMARK(BM_GrepExpression100MB)->Unit(benchmark::kMillisecond);

// query-replace answered ^R on the first hit: 100,000 replacements with their
// undo records, in a fresh copy of the text each time.
void BM_ReplaceAll100MB(benchmark::State& state) {
  W* w = big_widget();
  static int asked = 0;
  W::window_services.prompts.search_prompt = [](W*, const W::SearchPrompt&, std::string& answer) {
    answer = asked++ % 2 == 0 ? "needle42" : "pin";
    return true;
  };
  const std::string& t = big_text();
  long replaced = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w->undo_off = 1;
    w->clear_buffer();
    w->insert_string(reinterpret_cast<const unsigned char*>(t.data()), int(t.size()));
    w->undo_off = 0;
    to_start(w);
    state.ResumeTiming();
    w->query_replace(1, CommandArg::from_key(27));
    w->query_replace(18, nullptr);  // ^R
    replaced = w->qr_count;
  }
  state.counters["replaced"] = double(replaced);
}
BENCHMARK(BM_ReplaceAll100MB)->Unit(benchmark::kMillisecond)->Iterations(3);

// One edit of an incremental search's pattern: arg 0 finds the first hit near the
// start, arg 1 a text that is not there (the whole buffer is read).
void BM_IncrementalKeystroke100MB(benchmark::State& state) {
  W* w = big_widget();
  const char* text = state.range(0) == 0 ? "needle4" : "needle43";
  for (auto _ : state) {
    to_start(w);
    W::incremental_search(w, text);
  }
}
BENCHMARK(BM_IncrementalKeystroke100MB)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
