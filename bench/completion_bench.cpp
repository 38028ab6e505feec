// The completion key in a 3,000,000-byte C buffer (about the largest that has a word list): a
// prefix typed mid-buffer, then expand-alias, whose buffer stage takes the words of the text
// nearest point first. Beside it, in the same run, the floor: one pass over the same bytes that
// finds where words start. Needs an X display (the widget measures its font).
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "modes/logic/QuelmMode.h"
#include "widget/QuelmWidget.h"

namespace {

using W = QuelmWidget;

constexpr size_t TEXT_BYTES = 3000000;

// C-like lines over a vocabulary of 20,000 made-up names, the common ones used most.
const std::string& c_text() {
  static std::string t;
  if (!t.empty()) return t;
  std::mt19937 rng(17);
  const char* const syllables[] = {"st",  "re", "buf", "len", "ptr",   "get", "set", "node",
                                   "ize", "ch", "ar",  "io",  "count", "err", "x",   "_t"};
  std::vector<std::string> names;
  for (int i = 0; i < 20000; i++) {
    std::string n;
    for (unsigned k = 0, m = 2 + rng() % 3; k < m; k++) n += syllables[rng() % 16];
    names.push_back(n + (i % 7 == 0 ? std::to_string(i % 100) : ""));
  }
  std::geometric_distribution<size_t> pick(0.002);
  auto name = [&] { return names[pick(rng) % names.size()]; };
  t.reserve(TEXT_BYTES + 200);
  while (t.size() < TEXT_BYTES) {
    switch (rng() % 5) {
      case 0:
        t += "static int " + name() + "(struct " + name() + " *" + name() + ") {\n";
        break;
      case 1:
        t +=
            "  if (" + name() + " > " + std::to_string(rng() % 4096) + ") return " + name() + ";\n";
        break;
      case 2:
        t += "  " + name() + " = " + name() + "(" + name() + ", " + name() + ");\n";
        break;
      case 3:
        t += "  /* " + name() + " of the " + name() + " */\n";
        break;
      default:
        t += "}\n\n";
        break;
    }
  }
  t.resize(TEXT_BYTES);
  return t;
}

QuelmMode* plain_mode() {
  static QuelmMode* m =
      new QuelmMode("Plain", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr, nullptr, nullptr, -1, -1, -1, nullptr, nullptr, -1, -1, -1);
  return m;
}

// Typing prefix after a blank in the middle of the text (an edit: the buffer's word list is
// out of date), then the completion key; the candidate is taken back and the prefix removed,
// out of the timing.
void BM_CompletionKey3MB(benchmark::State& state) {
  const char* prefix = state.range(0) == 1 ? "s" : "stbuf";
  const std::string& t = c_text();
  std::unique_ptr<W> w(bench_support::make_text_widget(0));
  w->undo_off = 1;
  w->insert_string(reinterpret_cast<const unsigned char*>(t.data()), int(t.size()));
  w->undo_off = 0;
  w->set_mode(plain_mode(), false);
  const size_t at = t.find(" = ", t.size() / 2) + 3;
  const int len = int(strlen(prefix));
  size_t offered = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w->move_point(w->buf_start + at);
    w->insert_string(reinterpret_cast<const unsigned char*>(prefix), len);
    w->insert_string(reinterpret_cast<const unsigned char*>(" "), 1);
    w->move_point(w->buf_start + at + size_t(len));
    state.ResumeTiming();
    w->expand_alias(1, CommandArg::from_key('\t'));
    state.PauseTiming();
    offered = w->completion_state.inserted.size();
    w->end_completion(&QuelmWidget::forward_char, nullptr);
    // The candidate (or the tab) and the typed prefix go.
    unsigned char* end = w->buf_start + at;
    while (*end != ' ') end++;
    w->move_point(w->buf_start + at);
    w->delete_char(int(end - w->point) + 1);
    state.ResumeTiming();
  }
  state.counters["candidate_len"] = double(offered);
  state.SetLabel(std::string("prefix \"") + prefix + "\"");
}
BENCHMARK(BM_CompletionKey3MB)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

// The floor: one pass over the same 3,000,000 bytes that counts the starts of words.
void BM_CompletionKey3MBFloor(benchmark::State& state) {
  const std::string& t = c_text();
  std::array<bool, 256> in_word{};
  for (int c = 0; c < 256; c++)
    in_word[size_t(c)] = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                         (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || c >= 192;
  size_t words = 0;
  for (auto _ : state) {
    words = 0;
    bool was = false;
    for (unsigned char c : t) {
      bool is = in_word[c];
      words += is && !was;
      was = is;
    }
    benchmark::DoNotOptimize(words);
  }
  state.counters["words"] = double(words);
  state.SetLabel("floor: one pass finding the words");
}
BENCHMARK(BM_CompletionKey3MBFloor)->Unit(benchmark::kMillisecond);

}  // namespace
