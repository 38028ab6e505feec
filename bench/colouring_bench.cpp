// Cost of syntax colouring: a whole 10 MB C file coloured by a C-like mode, and the colouring
// after one keystroke (the line of point, or the whole buffer when its carried style changes);
// then a 100 MB C file coloured whole by the built-in C mode, with the memory it takes, and one
// keystroke in it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "../tests/support/list_registry.h"
#include "base/logic/process_state.h"
#include "bench_support.h"
#include "modes/logic/ModeInfo.h"
#include "modes/logic/QuelmMode.h"
#include "modes/logic/lexer.h"
#include "modes/logic/editor_settings.h"
#include "modes/logic/statements.h"
#include "widget/QuelmWidget.h"
#include "widget/mode_services.h"

namespace {

std::vector<QuelmMode*> modes;

QuelmMode* by_name(const char* name) {
  for (QuelmMode* m : modes)
    if (strcmp(m->name, name) == 0) return m;
  return nullptr;
}
QuelmMode* first() {
  return modes.empty() ? nullptr : modes[0];
}
int count() {
  return static_cast<int>(modes.size());
}
bool add(QuelmMode* m) {
  modes.push_back(m);
  return true;
}
int no_font(const char*) {
  return -1;
}
int no_attributes(int) {
  return 0;
}

// The C-like mode of the colouring tests, built once.
QuelmMode* c_mode() {
  static QuelmMode* m = [] {
    QuelmMode::exit_on_syntax = false;
    install_list_registry({by_name, first, count, add, no_font, no_attributes});
    modes.push_back(new QuelmMode("Fundamental", nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                                  0, 0, nullptr, nullptr, 1, 4, 1));
    std::string text =
        "styles = LineCommentStyle, BlockCommentStyle, StringStyle, QuoteStyle, PreprocStyle,\\\n"
        "  KeywordStyle, TypeStyle, NumberStyle, FunctionStyle\n"
        "defmode C {\n"
        "  colour_delimiters = ()[]{};,+-*/%=<>!&|^~?:.\"'\n"
        "  line_comment = \"//\" \"$\" true false false false\n"
        "  block_comment = \"/\\*\" \"\\*/\" true true false false\n"
        "  string = \"\\\"\" \"\\\"\" true true false false\n"
        "  quote = \"'\" \"'\" true true false false\n"
        "  preproc = \"^#\" \"$\" true false false false\n"
        "  keywords = if KeywordStyle\\\n"
        "\telse\\\n\twhile\\\n\tfor\\\n\treturn\\\n\tstatic\\\n"
        "\tstruct KeywordStyle TypeStyle >\\\n"
        "\ttypedef KeywordStyle TypeStyle -\\\n"
        "\tint TypeStyle\\\n\tchar\\\n\tvoid\\\n\tunsigned\\\n\tlong\\\n"
        "\t( StandardStyle FunctionStyle <\\\n"
        "\t\"\\([0-9]+\\)[^0-9a-zA-Z_]\" NumberStyle\\\n"
        "\t\"\\(0x[0-9a-fA-F]+\\)[^0-9a-zA-Z_]\" NumberStyle\n"
        "}\n";
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back(0);
    QuelmMode::anasyn(copy.data());
    return by_name("C");
  }();
  return m;
}

using bench_support::c_text;

void BM_ColourWhole10MBCFile(benchmark::State& state) {
  QuelmMode* m = c_mode();
  std::string text = c_text(10u << 20);
  std::vector<unsigned char> attr(text.size(), 0);
  unsigned char* b = reinterpret_cast<unsigned char*>(&text[0]);
  unsigned id = 1;
  for (auto _ : state) {
    m->filter_text(id++, "/", b, attr.data(), b + text.size(), nullptr, nullptr);
    benchmark::DoNotOptimize(attr.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ColourWhole10MBCFile)->Unit(benchmark::kMillisecond);

// One typed letter in the middle of a 10 MB file, on a line whose carried style stays.
void BM_KeystrokeRecolour(benchmark::State& state) {
  QuelmMode* m = c_mode();
  std::string text = c_text(10u << 20);
  std::vector<unsigned char> attr(text.size(), 0);
  unsigned char* b = reinterpret_cast<unsigned char*>(&text[0]);
  m->filter_text(1, "/", b, attr.data(), b + text.size(), nullptr, nullptr);
  size_t at = text.find("return v * v;", text.size() / 2) + 7;
  for (auto _ : state) {
    text[at] = text[at] == 'v' ? 'w' : 'v';
    bool whole = m->filter_line(b + at + 1, b, attr.data(), b + text.size());
    benchmark::DoNotOptimize(whole);
  }
}
BENCHMARK(BM_KeystrokeRecolour)->Unit(benchmark::kMicrosecond);

// A keystroke that opens a block comment: the whole buffer is coloured again.
void BM_KeystrokeOpeningABlockComment(benchmark::State& state) {
  QuelmMode* m = c_mode();
  std::string text = c_text(10u << 20);
  std::vector<unsigned char> attr(text.size(), 0);
  unsigned char* b = reinterpret_cast<unsigned char*>(&text[0]);
  m->filter_text(1, "/", b, attr.data(), b + text.size(), nullptr, nullptr);
  size_t at = text.find("return v * v;", text.size() / 2) + 7;
  for (auto _ : state) {
    text[at] = text[at] == '/' ? 'v' : '/';
    text[at + 1] = text[at] == '/' ? '*' : ' ';
    bool whole = m->filter_line(b + at + 2, b, attr.data(), b + text.size());
    benchmark::DoNotOptimize(whole);
  }
}
BENCHMARK(BM_KeystrokeOpeningABlockComment)->Unit(benchmark::kMillisecond);

// ---- The built-in C mode on 100 MB ----

// The C mode of the built-in configuration. The text declares its own styles, so the tables of
// the C-like mode above are reset first (its benchmarks have run by then).
QuelmMode* builtin_c_mode() {
  static QuelmMode* m = [] {
    process_state::reset_for_tests(process_state::CONFIGURATION);
    reset_lexer();
    QuelmMode::exit_on_syntax = false;
    bench_support::read_built_in_configuration();
    return EditorSettings::name2mode("C");
  }();
  return m;
}

// The file's text and its attributes, as the buffer holds them: memory_ratio is the peak memory
// taken from before the text was made to the end of the colouring, over the file's size.
void BM_BuiltInCColourWhole100MBFile(benchmark::State& state) {
  QuelmMode* m = builtin_c_mode();
  if (!m) {
    state.SkipWithError("no built-in C mode");
    return;
  }
  bench_support::reset_peak();
  long before = bench_support::status_kb("VmRSS");
  std::string text = c_text(100u << 20);
  std::vector<unsigned char> attr(text.size(), 0);
  unsigned char* b = reinterpret_cast<unsigned char*>(&text[0]);
  unsigned id = 100;
  for (auto _ : state) {
    m->filter_text(id++, "/", b, attr.data(), b + text.size(), nullptr, nullptr);
    benchmark::DoNotOptimize(attr.data());
  }
  long peak = bench_support::status_kb("VmHWM");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  if (before >= 0 && peak >= 0)
    state.counters["memory_ratio"] = double(peak - before) * 1024.0 / double(text.size());
}
BENCHMARK(BM_BuiltInCColourWhole100MBFile)->Unit(benchmark::kMillisecond)->Iterations(3);

// One typed letter in the middle of the 100 MB file, on a line whose carried style stays.
void BM_BuiltInCKeystroke100MBFile(benchmark::State& state) {
  QuelmMode* m = builtin_c_mode();
  if (!m) {
    state.SkipWithError("no built-in C mode");
    return;
  }
  std::string text = c_text(100u << 20);
  std::vector<unsigned char> attr(text.size(), 0);
  unsigned char* b = reinterpret_cast<unsigned char*>(&text[0]);
  m->filter_text(200, "/", b, attr.data(), b + text.size(), nullptr, nullptr);
  size_t at = text.find("return v * v;", text.size() / 2) + 7;
  for (auto _ : state) {
    text[at] = text[at] == 'v' ? 'w' : 'v';
    bool whole = m->filter_line(b + at + 1, b, attr.data(), b + text.size());
    benchmark::DoNotOptimize(whole);
  }
}
BENCHMARK(BM_BuiltInCKeystroke100MBFile)->Unit(benchmark::kMicrosecond);

// A widget holding text coloured whole (twice: the first colouring learns the text's names, the
// second leaves the table as it is) by mode m, and the offset of `mark` after the middle of the
// text. The text is let go once the buffer holds it, before the colouring.
QuelmWidget* coloured_widget(QuelmMode* m, std::string text, const char* mark, size_t& at) {
  QuelmWidget* w = bench_support::make_text_widget(0);
  w->undo_off = 1;
  w->loading = 1;
  w->insert_string(reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
  w->loading = 0;
  std::string().swap(text);
  w->main_mode = m;
  for (int i = 0; i < 2; i++) m->filter_buffer(w, w->buf_start, w->attr_start, w->buf_end);
  w->make_lines();
  const size_t len = size_t(w->buf_end - w->buf_start);
  at = std::string(reinterpret_cast<const char*>(w->buf_start), len).find(mark, len / 2);
  return w;
}

// Two edits at `at` (c typed, then deleted), each with its recolouring and line table, or
// (kind 0) their floor: the moves of the text and attribute tails they need. Kind 1 types a
// letter (labelled `letter`), kind 2 a newline.
void type_and_delete(benchmark::State& state, QuelmWidget* w, size_t at, int kind,
                     const char* letter = "character") {
  const unsigned char c = kind == 2 ? '\n' : 'y';
  for (auto _ : state) {
    if (kind == 0) {
      unsigned char* p = w->buf_start + at;
      unsigned char* a = w->attr_start + at;
      size_t tail = size_t(w->buf_end - p);
      memmove(p + 1, p, tail);
      memmove(a + 1, a, tail);
      memmove(p, p + 1, tail);
      memmove(a, a + 1, tail);
      benchmark::ClobberMemory();
      continue;
    }
    w->point = w->buf_start + at;
    w->attr_point = w->attr_start + at;
    w->insert_string(&c, 1);
    w->point = w->buf_start + at;
    w->attr_point = w->attr_start + at;
    w->delete_char(1);
    w->set_cur_line();
    benchmark::DoNotOptimize(w->cur_line);
  }
  state.SetLabel(kind == 0 ? "floor: memmove of both tails" : kind == 1 ? letter : "Return");
}

// Typing in the middle of the 100 MB file in a widget with the built-in C mode: a character, or
// Return, typed and deleted again (two edits, each with its recolouring and line table), beside
// the floor of the same two edits: the moves of the text and attribute tails they need.
void BM_BuiltInCTypeAndDelete100MB(benchmark::State& state) {
  QuelmMode* m = builtin_c_mode();
  if (!m) {
    state.SkipWithError("no built-in C mode");
    return;
  }
  size_t at = 0;
  QuelmWidget* w = coloured_widget(m, c_text(100u << 20), "return v * v;", at);
  type_and_delete(state, w, at + 7, int(state.range(0)));
  delete w;
}
BENCHMARK(BM_BuiltInCTypeAndDelete100MB)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The C text on one line: its newlines turned into spaces.
std::string one_line_c_text(size_t bytes) {
  std::string text = c_text(bytes);
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text;
}

// A 20 MB C file on one line (its newlines turned into spaces) coloured whole by the built-in C
// mode, beside the floor of one pass over it that finds its bytes' classes (memchr for ';').
void BM_BuiltInCColourOneLine20MB(benchmark::State& state) {
  QuelmMode* m = builtin_c_mode();
  if (!m) {
    state.SkipWithError("no built-in C mode");
    return;
  }
  std::string text = one_line_c_text(20u << 20);
  std::vector<unsigned char> attr(text.size(), 0);
  unsigned char* b = reinterpret_cast<unsigned char*>(&text[0]);
  unsigned id = 300;
  for (auto _ : state) {
    if (state.range(0) == 0) {
      size_t n = 0;
      for (const unsigned char* p = b;
           (p = static_cast<const unsigned char*>(memchr(p, ';', size_t(b + text.size() - p))));
           p++)
        n++;
      memset(attr.data(), 0, attr.size());
      benchmark::DoNotOptimize(n);
      continue;
    }
    m->filter_text(id++, "/", b, attr.data(), b + text.size(), nullptr, nullptr);
    benchmark::DoNotOptimize(attr.data());
  }
  state.SetLabel(state.range(0) == 0 ? "floor: memchr and memset" : "colour whole");
}
BENCHMARK(BM_BuiltInCColourOneLine20MB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One key typed in the middle of that 20 MB line in a widget with the built-in C mode, with
// its recolouring (a letter, or Return, typed, then deleted: two keys per iteration), beside
// the floor of the same two edits: the moves of the text and attribute tails.
void BM_BuiltInCTypeInOneLine20MB(benchmark::State& state) {
  QuelmMode* m = builtin_c_mode();
  if (!m) {
    state.SkipWithError("no built-in C mode");
    return;
  }
  size_t at = 0;
  QuelmWidget* w = coloured_widget(m, one_line_c_text(20u << 20), "return v * v;", at);
  type_and_delete(state, w, at + 7, int(state.range(0)), "two keys");
  delete w;
}
BENCHMARK(BM_BuiltInCTypeInOneLine20MB)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The same in a 20 MB line of plain words and blanks: no byte in it stops the automaton's
// scans, so no checkpoint of the colouring before can be a start or an end, and each key
// colours the line from its start.
void BM_BuiltInCTypeInOneLineOfPlainWords20MB(benchmark::State& state) {
  QuelmMode* m = builtin_c_mode();
  if (!m) {
    state.SkipWithError("no built-in C mode");
    return;
  }
  std::string text;
  while (text.size() < (20u << 20)) text += "alpha beta gamma delta ";
  size_t at = 0;
  QuelmWidget* w = coloured_widget(m, std::move(text), "gamma", at);
  type_and_delete(state, w, at, int(state.range(0)), "two keys");
  delete w;
}
BENCHMARK(BM_BuiltInCTypeInOneLineOfPlainWords20MB)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond);

// About `bytes` of LaTeX: sections, paragraphs, commands with arguments, groups nested in
// groups (some over several lines), inline mathematics and comments.
std::string latex_text(size_t bytes) {
  static const char* const chunks[] = {
      "\\section{The \\emph{first} results}\n",
      "The measured values agree with the model {\\bf within {\\it two} percent} of $x^2$.\n",
      "% a remark for the authors\n",
      "\\begin{itemize}\n\\item one \\item two\n\\end{itemize}\n",
      "{\\small A group that runs\nover two lines {with a nested one}.}\n",
      "\\footnote{See ``the appendix'' for {the details}.}\n\n"};
  std::mt19937 rng(13);
  std::string t;
  t.reserve(bytes + 128);
  while (t.size() < bytes) t += chunks[rng() % (sizeof chunks / sizeof *chunks)];
  return t;
}

// A key typed in the middle of a 100 MB LaTeX file (a mode whose groups nest), beside the floor.
void BM_NestingModeTypeAndDelete100MB(benchmark::State& state) {
  QuelmMode* c = builtin_c_mode();
  QuelmMode* m = c ? EditorSettings::name2mode("LaTex") : nullptr;
  if (!m) {
    state.SkipWithError("no built-in LaTex mode");
    return;
  }
  size_t at = 0;
  QuelmWidget* w = coloured_widget(m, latex_text(100u << 20), "within", at);
  type_and_delete(state, w, at, int(state.range(0)));
  delete w;
}
BENCHMARK(BM_NestingModeTypeAndDelete100MB)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
