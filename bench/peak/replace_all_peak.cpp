// Runs replace-all once in a process of its own, for the benchmarks to read its peak memory:
// a C file loaded in an editor pane with the built-in modes, query-replace answered ^R on the
// first hit. Prints "load_peak_kb replace_peak_kb replaced milliseconds".
// Usage: quelm_replace_peak FILE FIND REPLACEMENT (HOME is where the undo log goes).
#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "../bench_support.h"
#include "modes/logic/mode_services.h"
#include "shell/QuelmEdit.h"
#include "widget/QuelmWidget.h"
#include "widget/mode_services.h"

namespace {

std::string find_text, repl_text;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s FILE FIND REPLACEMENT\n", argv[0]);
    return 2;
  }
  find_text = argv[2];
  repl_text = argv[3];
  const char* home = getenv("HOME");
  QuelmWidget::home_dir = home && *home ? home : "/tmp";
  bench_support::read_built_in_configuration();
  Fl_Window* win = new Fl_Window(0, 0, 1000, 700, "replace");
  QuelmWidget* w = new QuelmWidget(0, 0, 1000, 700);
  win->end();
  win->show();
  Fl::check();
  if (!w->load_file_cmd(1, argv[1])) return 1;
  Fl::check();
  const long load_peak = bench_support::status_kb("VmHWM");
  bench_support::reset_peak();
  static int asked = 0;
  QuelmWidget::window_services.prompts.search_prompt =
      [](QuelmWidget*, const QuelmWidget::SearchPrompt&, std::string& answer) {
        answer = asked++ == 0 ? find_text : repl_text;
        return true;
      };
  w->point = w->buf_start;
  w->attr_point = w->attr_start;
  w->cur_line = 0;
  const auto t0 = std::chrono::steady_clock::now();
  w->query_replace(1, CommandArg::from_key(27));
  w->query_replace(18, nullptr);  // ^R
  const auto t1 = std::chrono::steady_clock::now();
  const long replace_peak = bench_support::status_kb("VmHWM");
  printf("%ld %ld %d %.1f\n", load_peak, replace_peak, w->qr_count,
         std::chrono::duration<double, std::milli>(t1 - t0).count());
  std::string log = QuelmWidget::undo_dir + "/U-" + std::to_string(w->quelm_id);
  unlink(log.c_str());
  fflush(stdout);
  _exit(0);  // the windows and the buffer go with the process
}
