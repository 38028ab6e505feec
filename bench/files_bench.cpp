// Cost of files: loading and saving 100 MB UTF-8 and CRLF texts, plain and gzip,
// and the cipher transform. Needs an X display (the widget measures its font).
// The test files stay in $QUELM_BENCH_DIR (default /tmp/quelm-files-bench-UID), so
// that `cat` and `zcat` can be timed on the same bytes as the floor to compare with.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "widget/QuelmWidget.h"
#include "widget/logic/cipher.h"
#include "text/logic/file_forms.h"

namespace {

constexpr size_t FILE_BYTES = size_t(100) << 20;

using bench_support::bench_dir;

// About 100 MB of text in lines of 60 to 90 bytes: mostly ASCII, with accented
// letters, euro signs and emoji every few lines, as a French text with notes.
std::string make_text(bool crlf) {
  const char* lines[] = {
      "Le texte de la page qui suit est un exemple ordinaire de prose",
      "d\xC3\xA9j\xC3\xA0 lu, avec des accents \xC3\xA9\xC3\xA8\xC3\xA0\xC3\xA7 et un prix de 10 "
      "\xE2\x82\xAC",
      "int main(int argc, char **argv) { return argc > 1 ? 0 : 1; }",
      "un sourire \xF0\x9F\x98\x80 ici, une citation \xE2\x80\x99 l\xC3\xA0, et la suite",
      "    for (size_t i = 0; i < n; i++) total += values[i] * weights[i];",
  };
  std::string text;
  text.reserve(FILE_BYTES + 200);
  for (size_t i = 0; text.size() < FILE_BYTES; i++) {
    text += lines[i % 5];
    text += crlf ? "\r\n" : "\n";
  }
  return text;
}

struct Inputs {
  std::string dir;
  std::string path[4];  // utf8, crlf, utf8.gz, crlf.gz
};

const Inputs& inputs() {
  static Inputs in;
  if (!in.dir.empty()) return in;
  in.dir = bench_dir();
  const char* names[4] = {"utf8.txt", "crlf.txt", "utf8.txt.gz", "crlf.txt.gz"};
  for (int i = 0; i < 4; i++) {
    in.path[i] = in.dir + "/" + names[i];
    struct stat st;
    if (stat(in.path[i].c_str(), &st) == 0) continue;
    std::string text = make_text(i % 2 == 1);
    std::string bytes;
    if (i >= 2)
      file_forms::gzip(reinterpret_cast<const unsigned char*>(text.data()), text.size(), bytes);
    else
      bytes.swap(text);
    std::ofstream(in.path[i], std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  }
  return in;
}

// Peak resident memory since the last reset, in MB (Linux: VmHWM, reset through clear_refs).
using bench_support::reset_peak;
double peak_mb() {
  return double(std::max(0L, bench_support::status_kb("VmHWM"))) / 1024.0;
}

QuelmWidget* make_widget() {
  QuelmWidget::home_dir = bench_dir();
  QuelmWidget* w = new QuelmWidget(0, 0, 800, 600);
  // Loading from the state file or the command line runs without undo records;
  // a load from a key also copies the text into the undo log.
  w->undo_off = 1;
  return w;
}

// Loads the file: read, gunzip when compressed, detect, convert, insert.
void BM_Load(benchmark::State& state) {
  const std::string& path = inputs().path[state.range(0)];
  QuelmWidget* w = make_widget();
  reset_peak();
  size_t text_bytes = 0;
  for (auto _ : state) {
    FILE* fp = fopen(path.c_str(), "rb");
    if (!fp || !w->load_file(fp, path.c_str(), false)) state.SkipWithError("load failed");
    if (fp) fclose(fp);
    text_bytes = size_t(w->buf_end - w->buf_start);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text_bytes));
  state.counters["peak_MB"] = peak_mb();
  delete w;
}
BENCHMARK(BM_Load)
    ->ArgName("file")  // 0 utf8, 1 crlf, 2 utf8.gz, 3 crlf.gz
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// Saves the loaded buffer: convert, compress when gzip, write beside, fsync, rename.
void BM_Save(benchmark::State& state) {
  const std::string& path = inputs().path[state.range(0)];
  QuelmWidget* w = make_widget();
  FILE* fp = fopen(path.c_str(), "rb");
  if (!fp || !w->load_file(fp, path.c_str(), false)) state.SkipWithError("load failed");
  if (fp) fclose(fp);
  std::string out = path + ".saved";
  reset_peak();
  for (auto _ : state) {
    std::string why;
    if (!w->save_file(out.c_str(), &why)) state.SkipWithError(why.c_str());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(w->buf_end - w->buf_start));
  state.counters["peak_MB"] = peak_mb();
  remove(out.c_str());
  delete w;
}
BENCHMARK(BM_Save)
    ->ArgName("file")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The cipher transform alone, in place.
void BM_CipherTransform(benchmark::State& state) {
  unsigned char key[cipher::KEY_BYTES];
  cipher::hash_key("benchmark key", key);
  cipher::Tables t;
  cipher::build_tables(key, t);
  std::vector<unsigned char> data(FILE_BYTES, 'x');
  for (auto _ : state) {
    cipher::Stream(t).apply(data.data(), data.size());
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_CipherTransform)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
