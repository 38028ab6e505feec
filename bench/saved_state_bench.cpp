// Cost of bringing back a saved state of 10 windows of 5 tabs (C files of about 20 KB each,
// up to the windows shown), and of recording one closed file in a history of 70,000 records.
// Needs an X display. Files go to $QUELM_BENCH_DIR (default /tmp/quelm-state-bench-UID).
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <FL/Fl.H>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "modes/logic/mode_services.h"
#include "shell/QuelmEdit.h"
#include "base/logic/file_history.h"
#include "bench_support.h"
#include "shell/saved_state.h"
#include "shell/logic/state_file.h"
#include "widget/QuelmWidget.h"
#include "widget/mode_services.h"

namespace {

// Times two start-up and shutdown paths: restoring a saved state of 10 windows of 5 tabs, and
// storing one record into a history of 70,000. The state is built once as text naming 50 copies of
// a 300-line C file, then fed to restore_state from a fresh temporary file each iteration, with
// the windows destroyed outside timing. The history file is written once and then rewritten by
// each store. bench_dir ignores mkdir's result, so an existing directory is reused.
std::string bench_dir() {
  const char* d = getenv("QUELM_BENCH_DIR");
  std::string dir = d && *d ? d : "/tmp/quelm-state-bench-" + std::to_string(getuid());
  mkdir(dir.c_str(), 0700);
  return dir;
}

std::string state_text_10x5() {
  const std::string dir = bench_dir();
  std::string text;
  for (int i = 0; i < 300; i++)
    text += "static int f" + std::to_string(i) + "(int v) { return v * " + std::to_string(i) +
            "; }  /* comment */\n";
  state_file::State s;
  s.patterns[state_file::SEARCH] = "f12";
  for (int w = 0; w < 10; w++) {
    state_file::Window win{20 * w, 20 * w, 700, 500, {}};
    for (int t = 0; t < 5; t++) {
      std::string path = dir + "/w" + std::to_string(w) + "t" + std::to_string(t) + ".c";
      std::ofstream(path, std::ios::binary) << text;
      win.tabs.push_back({path, 1000, 10, 5, t == 2, false});
    }
    s.windows.push_back(win);
  }
  return state_file::format(s);
}

void BM_StartUpRestore10Windows5Tabs(benchmark::State& state) {
  QuelmWidget::home_dir = bench_dir();
  // Modes are read only while fewer than two exist, so a second run in the same process does not
  // read them again.
  if (QuelmEdit::n_modes < 2) bench_support::read_built_in_configuration();
  install_window_services();
  const std::string text = state_text_10x5();
  for (auto _ : state) {
    FILE* t = tmpfile();
    fwrite(text.data(), 1, text.size(), t);
    // The written bytes must reach the file before restore_state reads it.
    fflush(t);
    QuelmEdit::at_startup = true;
    bool ok = saved_state::restore_state(t, true);
    Fl::flush();
    fclose(t);
    if (!ok) state.SkipWithError("nothing restored");
    // Tear-down is untimed, so only the restore and the flush of its windows are measured.
    state.PauseTiming();
    QuelmEdit::destroy_all_for_tests();
    Fl::check();
    state.ResumeTiming();
  }
  // Cleared so that later benchmarks do not run as if at start-up.
  QuelmEdit::at_startup = false;
}
BENCHMARK(BM_StartUpRestore10Windows5Tabs)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

void BM_HistoryStoreOneIn70000(benchmark::State& state) {
  const std::string file = bench_dir() + "/history";
  std::vector<file_history::FileInfo> recs(70000);
  const int32_t now = file_history::now_seconds();
  for (size_t i = 0; i < recs.size(); i++) {
    recs[i].path = "/home/user/projects/some/where/file" + std::to_string(i) + ".c";
    recs[i].edit_time = now;
    recs[i].keep_days = 30;
  }
  std::ofstream(file, std::ios::binary) << file_history::serialize(recs);
  // The middle record, so a store has to find its place among the 70,000.
  file_history::FileInfo rec = recs[35000];
  int k = 0;
  for (auto _ : state) {
    // A new position each iteration makes every store write a changed record.
    rec.position = ++k;
    if (!file_history::store(file, rec)) state.SkipWithError("store failed");
  }
  unlink(file.c_str());
}
BENCHMARK(BM_HistoryStoreOneIn70000)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace
