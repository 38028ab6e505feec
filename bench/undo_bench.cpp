// Cost of the undo log: undo and redo of a large paste, and repeated saves of a
// large file, each logging the file's previous contents. Needs an X display.
#include <benchmark/benchmark.h>

#include <FL/Fl.H>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
#include "widget/QuelmWidget.h"
#include "text/logic/file_forms.h"

namespace {

std::string text_of(size_t bytes) {
  std::string line(79, 'x');
  line += '\n';
  std::string text;
  text.reserve(bytes + line.size());
  while (text.size() < bytes) text += line;
  text.resize(bytes);
  return text;
}

QuelmWidget* make_widget() {
  QuelmWidget::window_services.prompts.notice = WindowServices().prompts.notice;
  return bench_support::make_text_widget(0);
}

// Deletes the widget and its log, which would otherwise stay until the program quits.
void discard(QuelmWidget* w) {
  std::string log = QuelmWidget::undo_dir + "/U-" + std::to_string(w->quelm_id);
  delete w;
  unlink(log.c_str());
}

void command(QuelmWidget* w) {
  w->undo_write_block(COMMAND, int(w->point - w->buf_start), nullptr, 0, nullptr);
}

// One iteration: undo of a 10 MB paste (the text goes), then its redo (it comes back).
void BM_UndoRedoPaste10MB(benchmark::State& state) {
  QuelmWidget* w = make_widget();
  std::string paste = text_of(10 << 20);
  command(w);
  auto t0 = std::chrono::steady_clock::now();
  w->insert_string(reinterpret_cast<const unsigned char*>(paste.data()), int(paste.size()));
  auto t1 = std::chrono::steady_clock::now();
  state.counters["paste_ms"] = std::chrono::duration<double, std::milli>(t1 - t0).count();
  bool fc = false;
  for (auto _ : state) {
    if (!w->undo_block(fc) || w->buf_end != w->buf_start) state.SkipWithError("undo failed");
    if (!w->redo_block(fc) || size_t(w->buf_end - w->buf_start) != paste.size())
      state.SkipWithError("redo failed");
  }
  state.counters["log_MB"] = double(w->undo_end) / (1 << 20);
  discard(w);
}
BENCHMARK(BM_UndoRedoPaste10MB)->Unit(benchmark::kMillisecond);

// Twenty saves of a 50 MB buffer over its file, each as save-same-file does it:
// the old file is kept in the log, then the buffer is written. Reports the mean
// time of one save and the size of the log after the twenty.
void BM_TwentySaves50MB(benchmark::State& state) {
  char dir[] = "/tmp/quelm-bench-XXXXXX";
  if (!mkdtemp(dir)) {
    state.SkipWithError("no temporary directory");
    return;
  }
  std::string path = std::string(dir) + "/big.txt";
  QuelmWidget* w = make_widget();
  std::string text = text_of(50 << 20);
  w->undo_off = 1;
  w->insert_string(reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
  w->undo_off = 0;
  double per_save = 0;
  for (auto _ : state) {
    unlink(path.c_str());
    w->reset_undo_log();
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; i++) {
      // Each save changes one byte, as an edit between saves would.
      w->point = w->buf_start + i;
      w->attr_point = w->attr_start + i;
      command(w);
      unsigned char c = static_cast<unsigned char>('A' + i);
      w->replace_string(&c, 1);
      std::vector<unsigned char> block;
      file_forms::preserve_file(path.c_str(), block);
      command(w);
      w->log_saved_file(block);
      if (!w->save_file(path.c_str())) state.SkipWithError("save failed");
    }
    auto t1 = std::chrono::steady_clock::now();
    per_save = std::chrono::duration<double, std::milli>(t1 - t0).count() / 20;
  }
  state.counters["save_ms"] = per_save;
  state.counters["log_MB"] = double(w->undo_end) / (1 << 20);
  discard(w);
  unlink(path.c_str());
  rmdir(dir);
}
BENCHMARK(BM_TwentySaves50MB)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
