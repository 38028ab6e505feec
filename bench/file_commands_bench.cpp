// Cost of the file commands on a 100 MB C file: load-file up to the first coloured page on
// the screen, and save-same-file, beside `cat` and `cp` of the same bytes as floors. Needs
// an X display. The file stays in $QUELM_BENCH_DIR (default /tmp/quelm-files-bench).
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "modes/mode_services.h"
#include "shell/QuelmEdit.h"
#include "widget/QuelmWidget.h"

namespace {

constexpr size_t FILE_BYTES = size_t(100) << 20;

std::string bench_dir() {
  const char* d = getenv("QUELM_BENCH_DIR");
  std::string dir = d && *d ? d : "/tmp/quelm-files-bench";
  mkdir(dir.c_str(), 0700);
  return dir;
}

// About 100 MB of C: functions, loops, strings, comments and preprocessor lines.
const std::string& c_file() {
  static std::string path;
  if (!path.empty()) return path;
  path = bench_dir() + "/big.c";
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && size_t(st.st_size) >= FILE_BYTES) return path;
  static const char* const chunks[] = {
      "#include <stdio.h>\n",
      "/* A block comment\n   over two lines. */\n",
      "typedef unsigned long Size;\n",
      "struct point { int x; int y; };\n",
      "static int square(int v) {\n  return v * v;  // squared\n}\n",
      "int main(void) {\n  char c = '\\'';\n  const char* s = \"a \\\"quoted\\\" word\\n\";\n",
      "  for (int i = 0; i < 42; i++) printf(\"%d\\n\", square(i));\n",
      "  if (n > 0x1F) return 1;\n  else n = n / 2; /* inline */\n}\n"};
  std::mt19937 rng(11);
  std::string t;
  t.reserve(FILE_BYTES + 128);
  while (t.size() < FILE_BYTES) t += chunks[rng() % (sizeof chunks / sizeof *chunks)];
  std::ofstream(path, std::ios::binary).write(t.data(), std::streamsize(t.size()));
  return path;
}

// One editor pane in a shown window, with the built-in modes (C among them) and its undo
// log in the bench folder.
struct Pane {
  Fl_Window* win = nullptr;
  QuelmWidget* w = nullptr;
  Pane() {
    QuelmWidget::home_dir = bench_dir();
    if (QuelmEdit::n_modes < 2) {
      install_mode_services();
      mode_services.load_dictionary = ModeServices().load_dictionary;  // none in the bench's home
      QuelmEdit::load_prefs(nullptr);
    }
    win = new Fl_Window(0, 0, 1000, 700, "bench");
    w = new QuelmWidget(0, 0, 1000, 700);
    win->end();
    win->show();
    Fl::check();
  }
  ~Pane() {
    std::string log = QuelmWidget::undo_dir + "/U-" + std::to_string(w->quelm_id);
    delete win;
    unlink(log.c_str());  // the log of a 100 MB buffer holds hundreds of MB
  }
};

void BM_LoadFile100MBCToFirstColouredPage(benchmark::State& state) {
  const std::string& path = c_file();
  Pane p;
  for (auto _ : state) {
    bool ok = p.w->load_file_cmd(1, const_cast<char*>(path.c_str()));
    p.w->redraw();
    Fl::flush();
    if (!ok) state.SkipWithError("load failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FILE_BYTES));
}
BENCHMARK(BM_LoadFile100MBCToFirstColouredPage)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The same load with the numeric argument 4: raw, in the Fundamental mode, no colouring (what
// the colouring of the whole buffer costs is the difference).
void BM_LoadFile100MBCRawToFirstPage(benchmark::State& state) {
  const std::string& path = c_file();
  Pane p;
  for (auto _ : state) {
    bool ok = p.w->load_file_cmd(4, const_cast<char*>(path.c_str()));
    p.w->redraw();
    Fl::flush();
    if (!ok) state.SkipWithError("load failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FILE_BYTES));
}
BENCHMARK(BM_LoadFile100MBCRawToFirstPage)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_SaveSameFile100MBC(benchmark::State& state) {
  const std::string path = bench_dir() + "/saved.c";
  std::string cmd = "cp '" + c_file() + "' '" + path + "'";
  if (system(cmd.c_str()) != 0) state.SkipWithError("cannot copy the file");
  Pane p;
  p.w->load_file_cmd(1, const_cast<char*>(path.c_str()));
  for (auto _ : state) {
    p.w->modify_buffer(true);
    p.w->save_same_file(1, nullptr);
    if (p.w->modified) state.SkipWithError("save failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FILE_BYTES));
  unlink(path.c_str());
}
BENCHMARK(BM_SaveSameFile100MBC)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The floors: the same bytes read by cat, copied by cp, and copied then flushed to the disk
// (a save flushes the file and its folder before it reports success).
void run_floor(benchmark::State& state, const std::string& cmd) {
  for (auto _ : state)
    if (system(cmd.c_str()) != 0) state.SkipWithError(cmd.c_str());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FILE_BYTES));
}

void BM_Cat100MBC(benchmark::State& state) {
  run_floor(state, "cat '" + c_file() + "' > /dev/null");
}
BENCHMARK(BM_Cat100MBC)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Cp100MBC(benchmark::State& state) {
  std::string copy = bench_dir() + "/copy.c";
  run_floor(state, "cp '" + c_file() + "' '" + copy + "'");
  unlink(copy.c_str());
}
BENCHMARK(BM_Cp100MBC)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_CpAndSync100MBC(benchmark::State& state) {
  std::string copy = bench_dir() + "/copy.c";
  run_floor(state, "cp '" + c_file() + "' '" + copy + "' && sync '" + copy + "'");
  unlink(copy.c_str());
}
BENCHMARK(BM_CpAndSync100MBC)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
