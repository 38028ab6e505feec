// Cost of the file commands on a 100 MB C file: load-file up to the first coloured page on
// the screen, and save-same-file, beside `cat` and `cp` of the same bytes as floors. Needs
// an X display. The file stays in $QUELM_BENCH_DIR (default /tmp/quelm-files-bench-UID).
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <FL/Fl.H>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <memory>
#include <string>

#include "bench_support.h"
#include "widget/QuelmWidget.h"

namespace {

constexpr size_t FILE_BYTES = size_t(100) << 20;

using bench_support::bench_dir;
using bench_support::Pane;
using bench_support::status_kb;

// About 100 MB of C: functions, loops, strings, comments and preprocessor lines.
std::string c_file() {
  return bench_support::bench_file("big.c", FILE_BYTES, bench_support::c_text);
}

void BM_LoadFile100MBCToFirstColouredPage(benchmark::State& state) {
  const std::string path = c_file();
  Pane p;
  for (auto _ : state) {
    bool ok = p.w->load_file_cmd(1, const_cast<char*>(path.c_str()));
    p.w->redraw();
    Fl::flush();
    if (!ok) state.SkipWithError("load failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FILE_BYTES));
}
BENCHMARK(BM_LoadFile100MBCToFirstColouredPage)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// The same load with the numeric argument 4: raw, in the Fundamental mode, no colouring (what
// the colouring of the whole buffer costs is the difference).
void BM_LoadFile100MBCRawToFirstPage(benchmark::State& state) {
  const std::string path = c_file();
  Pane p;
  for (auto _ : state) {
    bool ok = p.w->load_file_cmd(4, const_cast<char*>(path.c_str()));
    p.w->redraw();
    Fl::flush();
    if (!ok) state.SkipWithError("load failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FILE_BYTES));
}
BENCHMARK(BM_LoadFile100MBCRawToFirstPage)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// Opening the 100 MB file in a new buffer, up to its line table (Arg 1), beside the floor of
// reading its bytes into a new array and counting its lines (Arg 0). memory_ratio: the peak
// memory the open took over the file's size (the text, its attributes and the line table
// make about 2.2).
void BM_Open100MBCWithLineTable(benchmark::State& state) {
  const std::string path = c_file();
  QuelmWidget::home_dir = bench_dir();
  double ratio = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bench_support::reset_peak();
    long before = status_kb("VmRSS");
    state.ResumeTiming();
    size_t bytes = 0;
    if (state.range(0) == 0) {
      FILE* fp = fopen(path.c_str(), "rb");
      struct stat st;
      if (!fp || fstat(fileno(fp), &st) != 0) {
        state.SkipWithError("cannot open the file");
        if (fp) fclose(fp);
        break;
      }
      bytes = size_t(st.st_size);
      std::unique_ptr<char[]> data(new char[bytes]);
      size_t got = fread(data.get(), 1, bytes, fp);
      fclose(fp);
      size_t lines = 1;
      for (const char* p = data.get();
           (p = static_cast<const char*>(memchr(p, '\n', size_t(data.get() + got - p)))); p++)
        lines++;
      benchmark::DoNotOptimize(lines);
      long peak = status_kb("VmHWM");
      ratio = std::max(ratio, double(peak - before) * 1024.0 / double(bytes));
      continue;
    }
    QuelmWidget* w = new QuelmWidget(0, 0, 800, 600);
    w->undo_off = 1;
    FILE* fp = fopen(path.c_str(), "rb");
    bool ok = fp && w->load_file(fp, path.c_str(), false);
    if (fp) fclose(fp);
    w->make_lines();
    bytes = size_t(w->buf_end - w->buf_start);
    benchmark::DoNotOptimize(w->n_lines);
    long peak = status_kb("VmHWM");
    ratio = std::max(ratio, double(peak - before) * 1024.0 / double(bytes ? bytes : 1));
    state.PauseTiming();
    delete w;
    state.ResumeTiming();
    if (!ok) state.SkipWithError("load failed");
  }
  state.counters["memory_ratio"] = ratio;
  state.SetLabel(state.range(0) == 0 ? "floor: read and count lines" : "open");
}
BENCHMARK(BM_Open100MBCWithLineTable)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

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
