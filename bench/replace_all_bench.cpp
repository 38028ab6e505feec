// Replace-all (query-replace answered ^R) on a 100 MB C file with 91,449 hits, in an editor
// pane with the built-in C mode and the undo log, beside, in the same run, sed on the same file
// and the floor of one scan for the hits and one copy of the text; the peak memory of the
// replace-all and of sed, each in a process of its own. Arg 0: the replacement is shorter than
// the text found; arg 1: longer. Needs an X display. The file stays in $QUELM_BENCH_DIR
// (default /tmp/quelm-files-bench-UID).
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <FL/Fl.H>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "widget/QuelmWidget.h"

namespace {

constexpr size_t FILE_BYTES = size_t(100) << 20;
constexpr int HITS = 91449;
const char* const FIND = "old_counter";
const char* const REPLACEMENT[2] = {"count", "renamed_counter_total"};

using bench_support::bench_dir;
using bench_support::Pane;

// About 100 MB of C with the name to replace on HITS lines spread evenly.
std::string c_file() {
  return bench_support::bench_file("replace.c", FILE_BYTES, [](size_t bytes) {
    return bench_support::c_text_with_line(bytes, "  old_counter += n;\n", HITS);
  });
}

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int asked = 0;
const char* replacement = REPLACEMENT[0];

void BM_ReplaceAll100MBC(benchmark::State& state) {
  const std::string path = c_file();
  replacement = REPLACEMENT[state.range(0)];
  Pane p;
  QuelmWidget::window_services.prompts.search_prompt =
      [](QuelmWidget*, const QuelmWidget::SearchPrompt&, std::string& answer) {
        answer = asked++ % 2 == 0 ? FIND : replacement;
        return true;
      };
  int replaced = 0;
  for (auto _ : state) {
    state.PauseTiming();
    asked = 0;
    if (!p.w->load_file_cmd(1, const_cast<char*>(path.c_str()))) state.SkipWithError("no load");
    p.w->point = p.w->buf_start;
    p.w->attr_point = p.w->attr_start;
    p.w->cur_line = 0;
    state.ResumeTiming();
    p.w->query_replace(1, CommandArg::from_key(27));
    p.w->query_replace(18, nullptr);  // ^R
    Fl::flush();
    replaced = p.w->qr_count;
  }
  state.counters["replaced"] = replaced;
  state.SetLabel(std::string("quelm, by \"") + replacement + "\"");
}
BENCHMARK(BM_ReplaceAll100MBC)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// Runs argv, its standard output to out (or /dev/null), or into captured.
bool run(const std::vector<std::string>& args, const std::string& out,
         std::string* captured = nullptr) {
  int fds[2] = {-1, -1};
  if (captured && pipe(fds) != 0) return false;
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (captured) {
      dup2(fds[1], 1);
      close(fds[0]);
    } else if (FILE* f = freopen(out.empty() ? "/dev/null" : out.c_str(), "w", stdout)) {
      (void)f;
    }
    std::vector<char*> v;
    for (const std::string& a : args) v.push_back(const_cast<char*>(a.c_str()));
    v.push_back(nullptr);
    execvp(v[0], v.data());
    _exit(127);
  }
  if (captured) {
    close(fds[1]);
    char buf[256];
    ssize_t k;
    while ((k = read(fds[0], buf, sizeof buf)) > 0) captured->append(buf, size_t(k));
    close(fds[0]);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// sed on the same file, its output written to a file as a save would. Its peak memory comes
// from /usr/bin/time when there is one (a child of this large process would count its pages).
void BM_ReplaceAll100MBCSed(benchmark::State& state) {
  const std::string path = c_file();
  const std::string out = bench_dir() + "/replace-sed.out";
  const std::string peak = bench_dir() + "/replace-sed.peak";
  const std::string script = std::string("s/") + FIND + "/" + REPLACEMENT[state.range(0)] + "/g";
  std::vector<std::string> args{"env", "LC_ALL=C", "sed", script, path};
  const bool timed = access("/usr/bin/time", X_OK) == 0;
  if (timed) args.insert(args.begin(), {"/usr/bin/time", "-f", "%M", "-o", peak});
  for (auto _ : state)
    if (!run(args, out)) state.SkipWithError("sed failed");
  unlink(out.c_str());
  long kb = 0;
  if (timed && (std::ifstream(peak) >> kb))
    state.counters["peak_ratio"] = double(kb) * 1024.0 / double(FILE_BYTES);
  unlink(peak.c_str());
  state.SetLabel("sed");
}
BENCHMARK(BM_ReplaceAll100MBCSed)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: one scan for the hits and one copy of the text into the new one.
void BM_ReplaceAll100MBCFloor(benchmark::State& state) {
  const std::string text = read_all(c_file());
  const std::string repl = REPLACEMENT[state.range(0)];
  const size_t n = strlen(FIND);
  std::vector<char> out(text.size() + size_t(HITS + 1) * repl.size());
  long hits = 0;
  for (auto _ : state) {
    hits = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    char* o = out.data();
    for (const char* h; (h = static_cast<const char*>(memmem(p, size_t(end - p), FIND, n)));) {
      memcpy(o, p, size_t(h - p));
      o += h - p;
      memcpy(o, repl.data(), repl.size());
      o += repl.size();
      p = h + n;
      hits++;
    }
    memcpy(o, p, size_t(end - p));
    benchmark::ClobberMemory();
  }
  state.counters["hits"] = double(hits);
  state.SetLabel("floor: memmem scan and one copy");
}
BENCHMARK(BM_ReplaceAll100MBCFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

#ifdef QUELM_REPLACE_PEAK
// The peak memory of replace-all alone (after the load), in a process of its own, over the
// file's size; the process's whole peak (the load's included) too, and its own timing.
void BM_ReplaceAll100MBCPeak(benchmark::State& state) {
  const std::string path = c_file();
  long load_kb = 0, replace_kb = 0;
  int replaced = 0;
  double ms = 0;
  for (auto _ : state) {
    std::string got;
    if (!run({"env", "HOME=" + bench_dir(), QUELM_REPLACE_PEAK, path, FIND,
              REPLACEMENT[state.range(0)]},
             "", &got) ||
        sscanf(got.c_str(), "%ld %ld %d %lf", &load_kb, &replace_kb, &replaced, &ms) != 4)
      state.SkipWithError("the replace-all process failed");
  }
  state.counters["replace_peak_ratio"] = double(replace_kb) * 1024.0 / double(FILE_BYTES);
  state.counters["load_peak_ratio"] = double(load_kb) * 1024.0 / double(FILE_BYTES);
  state.counters["replace_ms"] = ms;
  state.counters["replaced"] = replaced;
  state.SetLabel(std::string("quelm process, by \"") + REPLACEMENT[state.range(0)] + "\"");
}
BENCHMARK(BM_ReplaceAll100MBCPeak)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
#endif

}  // namespace
