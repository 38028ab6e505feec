// Shared set-up of the benchmarks: editing widgets holding large texts, the files of the
// benchmarks and their folder, editor panes in shown windows, and the process's memory.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "modes/logic/mode_services.h"
#include "shell/QuelmEdit.h"
#include "widget/QuelmWidget.h"
#include "widget/mode_services.h"

namespace bench_support {

// A widget whose buffer holds `bytes` of 80-column lines, inserted without undo records.
inline QuelmWidget* make_text_widget(size_t bytes) {
  QuelmWidget::home_dir = "/tmp";
  QuelmWidget* w = new QuelmWidget(0, 0, 800, 600);
  std::string line(79, 'x');
  line += '\n';
  std::string text;
  text.reserve(bytes + line.size());
  while (text.size() < bytes) text += line;
  text.resize(bytes);
  w->undo_off = 1;
  w->insert_string(reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
  w->undo_off = 0;
  return w;
}

// Where the benchmarks keep their files: $QUELM_BENCH_DIR, default /tmp/quelm-files-bench-UID
// (one folder a user, private: another user's folder of that name would be closed to us).
inline std::string bench_dir() {
  const char* d = getenv("QUELM_BENCH_DIR");
  std::string dir = d && *d ? d : "/tmp/quelm-files-bench-" + std::to_string(getuid());
  mkdir(dir.c_str(), 0700);
  return dir;
}

// About `bytes` of C: functions with declarations, loops, strings, comments and preprocessor
// lines (the text of the colouring benchmarks), with `line` (when given) standing `times` times
// in it, spread evenly. The rest of the text is the same whatever the line.
inline std::string c_text_with_line(size_t bytes, const char* line, int times) {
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
  t.reserve(bytes + 128);
  const size_t every = line && times > 0 ? bytes / size_t(times) : 0;
  size_t next = every / 2;
  int placed = 0;
  while (t.size() < bytes) {
    if (placed < times && line && t.size() >= next) {
      t += line;
      placed++;
      next += every;
    }
    t += chunks[rng() % (sizeof chunks / sizeof *chunks)];
  }
  return t;
}

// About `bytes` of C, as c_text_with_line makes it without a line of its own.
inline std::string c_text(size_t bytes) {
  return c_text_with_line(bytes, nullptr, 0);
}

// About `bytes` of C declaring some 3,000 names (typedefs and structs), each used before the
// line that declares it too, as in real sources and headers: colouring learns the names, and
// those learned late colour their earlier uses only when the buffer is coloured again.
inline std::string c_text_with_names(size_t bytes) {
  std::mt19937 rng(12);
  std::string t;
  t.reserve(bytes + 512);
  char line[512];
  for (unsigned k = 0; t.size() < bytes; k++) {
    unsigned a = k % 1500, b = (k + 7) % 1500;
    switch (rng() % 6) {
      case 0:
        snprintf(line, sizeof line, "typedef unsigned long Count%u;\n", a);
        break;
      case 1:
        snprintf(line, sizeof line,
                 "struct node%u {\n  struct node%u* next;\n  Count%u weight;  /* later */\n};\n", a,
                 a, b);
        break;
      case 2:
        snprintf(line, sizeof line,
                 "static Count%u total%u(struct node%u* n) {\n  Count%u sum = 0;\n"
                 "  while (n) {\n    sum += n->weight;\n    n = n->next;\n  }\n  return sum;\n}\n",
                 a, a, b, a);
        break;
      case 3:
        snprintf(line, sizeof line, "  printf(\"%%lu items in node %u\\n\", total%u(list));\n", a,
                 a);
        break;
      case 4:
        snprintf(line, sizeof line, "// Count%u and node%u go together.\n#include \"node%u.h\"\n",
                 a, a, a);
        break;
      default:
        snprintf(line, sizeof line, "  if (count > 0x%X) return %u;\n", a, b);
    }
    t += line;
  }
  return t;
}

// The file name in bench_dir(), made from make() unless a file of at least `bytes` is there.
template <class Make>
std::string bench_file(const std::string& name, size_t bytes, Make make) {
  std::string path = bench_dir() + "/" + name;
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && size_t(st.st_size) >= bytes) return path;
  std::string text = make(bytes);
  std::ofstream(path, std::ios::binary).write(text.data(), std::streamsize(text.size()));
  return path;
}

// Reads the built-in configuration as start-up does, without the modes' dictionary files.
inline void read_built_in_configuration() {
  install_mode_services();
  mode_services.load_dictionary = ModeServices().load_dictionary;  // none in the bench's home
  QuelmEdit::load_prefs(nullptr);
}

// The built-in modes (C among them), read once, with the bench folder as home.
inline void load_modes() {
  QuelmWidget::home_dir = bench_dir();
  if (QuelmEdit::n_modes < 2) read_built_in_configuration();
}

// One editor pane in a shown window, with the built-in modes and its undo log in the bench
// folder. The log goes with the pane: that of a 100 MB buffer holds hundreds of MB.
struct Pane {
  std::unique_ptr<Fl_Window> win;
  QuelmWidget* w = nullptr;
  Pane() {
    load_modes();
    win = std::make_unique<Fl_Window>(0, 0, 1000, 700, "bench");
    w = new QuelmWidget(0, 0, 1000, 700);
    win->end();
    win->show();
    Fl::check();
  }
  ~Pane() {
    std::string log = QuelmWidget::undo_dir + "/U-" + std::to_string(w->quelm_id);
    win.reset();
    unlink(log.c_str());
  }
  Pane(const Pane&) = delete;
  Pane& operator=(const Pane&) = delete;
};

// A line of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when unreadable.
inline long status_kb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  size_t n = strlen(key);
  while (std::getline(in, line))
    if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':')
      return std::stol(line.substr(n + 1));
  return -1;
}

// Lets VmHWM start again from the present size.
inline void reset_peak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// Timings in milliseconds, and their medians (p 0.5) or other percentiles: the machine is
// shared, so single timings wander.
using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

inline double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = size_t(p * double(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

}  // namespace bench_support
