// The client and the daemon as real processes: a client's round trip, a request
// until its window is on the screen, and a daemon's start until it listens.
// Needs the built program and a display; holds the daemon's port while it runs.
#include <benchmark/benchmark.h>

#ifdef QUELM_EXE

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "shell/logic/socket_io.h"
#include "shell/logic/wire.h"
#include "support/port_lock.h"

// After the program's own headers: they define names (COUNT) that these take as macros.
#ifdef QUELM_BENCH_SCREEN
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#endif

namespace {

using bench_support::Clock;
using bench_support::ms_since;
using bench_support::percentile;

// The program run: $QUELM_BENCH_EXE (another build, for figures before and after a change)
// or the one built beside the benchmarks.
std::string program() {
  const char* exe = getenv("QUELM_BENCH_EXE");
  return exe && *exe ? exe : QUELM_EXE;
}

int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
  remove(path);
  return 0;
}

// A private HOME, the port held against other suites, and X to watch windows.
class Rig {
 public:
  Rig() {
    std::string why;
    lock_fd = quelm_test::take_port_lock(why);
    if (lock_fd < 0) fprintf(stderr, "%s\n", why.c_str());
    char tmpl[] = "/tmp/quelm-bench-home-XXXXXX";
    if (mkdtemp(tmpl)) home = tmpl;
    display = XOpenDisplay(nullptr);
    // Windows come and go while they are listed: an error about one that is gone
    // is no reason to end the process.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    port = wire::daemon_port(false, geteuid());
  }
  ~Rig() {
    stop_daemon();
    if (display) XCloseDisplay(display);
    if (!home.empty()) nftw(home.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    if (lock_fd >= 0) close(lock_fd);
  }
  bool ok() const { return lock_fd >= 0 && !home.empty() && display; }

  pid_t spawn(const std::vector<std::string>& args) {
    std::vector<std::string> words{program()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    std::string log = home + "/bench.log";
    pid_t pid = fork();
    if (pid == 0) {
      setenv("HOME", home.c_str(), 1);
      int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
        close(fd);
      }
      execv(argv[0], argv.data());
      _exit(127);
    }
    return pid;
  }
  int run(const std::vector<std::string>& args) {
    pid_t pid = spawn(args);
    int st = 0;
    if (pid < 0 || waitpid(pid, &st, 0) != pid) return -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  bool listening() const {
    int fd = socket_io::connect_loopback(port, 1000);
    if (fd < 0) return false;
    close(fd);
    return true;
  }
  // Starts the daemon; the milliseconds until it accepted a connection (-1: never).
  double start_daemon() {
    auto t0 = Clock::now();
    daemon = spawn({"-daemon", "-no-splash", "-no-launch-icon"});
    while (ms_since(t0) < 20000) {
      if (listening()) return ms_since(t0);
      usleep(500);
    }
    return -1;
  }
  void stop_daemon() {
    if (daemon <= 0) return;
    kill(daemon, SIGTERM);
    waitpid(daemon, nullptr, 0);
    daemon = -1;
  }
  // Viewable top-level windows whose name contains part.
  std::vector<Window> windows(const std::string& part) {
    std::vector<Window> out;
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    XSync(display, False);
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &n)) return out;
    for (unsigned i = 0; i < n; i++) {
      XWindowAttributes at;
      if (!XGetWindowAttributes(display, children[i], &at) || at.map_state != IsViewable) continue;
      char* name = nullptr;
      if (XFetchName(display, children[i], &name) && name) {
        if (strstr(name, part.c_str())) out.push_back(children[i]);
        XFree(name);
      }
    }
    if (children) XFree(children);
    return out;
  }
  void close_windows(const std::string& part) {
    for (Window w : windows(part)) {
      XEvent ev;
      memset(&ev, 0, sizeof ev);
      ev.xclient.type = ClientMessage;
      ev.xclient.window = w;
      ev.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
      ev.xclient.format = 32;
      ev.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
      XSendEvent(display, w, False, NoEventMask, &ev);
    }
    XFlush(display);
    auto t0 = Clock::now();
    while (!windows(part).empty() && ms_since(t0) < 10000) usleep(2000);
  }
  std::string file(const std::string& name, size_t bytes) {
    std::string path = home + "/" + name;
    std::ofstream out(path, std::ios::binary);
    std::string line(79, 'x');
    line += '\n';
    for (size_t n = 0; n < bytes; n += line.size())
      out.write(line.data(), std::streamsize(std::min(line.size(), bytes - n)));
    return path;
  }

  int lock_fd = -1;
  std::string home;
  Display* display = nullptr;
  int port = -1;
  pid_t daemon = -1;
};

// One client process per request: exec, connect, send, "ack", exit.
void BM_ClientRoundTrip(benchmark::State& state) {
  Rig rig;
  if (!rig.ok() || rig.start_daemon() < 0) {
    state.SkipWithError("no display or no daemon");
    return;
  }
  std::string path = rig.file("round.txt", 1024);
  for (auto _ : state) {
    std::vector<double> times;
    for (int i = 0; i < 200; i++) {
      auto t0 = Clock::now();
      if (rig.run({path}) != 0) {
        state.SkipWithError("client failed");
        return;
      }
      times.push_back(ms_since(t0));
      // The window is closed again outside the timing, a batch at a time.
      if (i % 20 == 19) {
        state.PauseTiming();
        rig.close_windows("round.txt");
        state.ResumeTiming();
      }
    }
    state.counters["p50_ms"] = percentile(times, 0.50);
    state.counters["p95_ms"] = percentile(times, 0.95);
  }
}
BENCHMARK(BM_ClientRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);

// From the client's start until the file's window is viewable.
void BM_RequestToWindowMapped(benchmark::State& state) {
  Rig rig;
  if (!rig.ok() || rig.start_daemon() < 0) {
    state.SkipWithError("no display or no daemon");
    return;
  }
  size_t bytes = size_t(state.range(0));
  std::string name = "mapped" + std::to_string(bytes) + ".txt";
  std::string path = rig.file(name, bytes);
  std::vector<double> times;
  for (auto _ : state) {
    auto t0 = Clock::now();
    pid_t client = rig.spawn({path});
    while (rig.windows(name).empty() && ms_since(t0) < 60000) usleep(200);
    double ms = ms_since(t0);
    state.SetIterationTime(ms / 1000.0);
    times.push_back(ms);
    waitpid(client, nullptr, 0);
    rig.close_windows(name);
  }
  state.counters["p50_ms"] = percentile(times, 0.50);
}
BENCHMARK(BM_RequestToWindowMapped)
    ->Arg(1 << 10)
    ->Arg(1 << 20)
    ->Arg(20 << 20)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// From exec of the daemon until it accepts connections.
void BM_ExecToListening(benchmark::State& state) {
  Rig rig;
  if (!rig.ok()) {
    state.SkipWithError("no display");
    return;
  }
  std::vector<double> times;
  for (auto _ : state) {
    double ms = rig.start_daemon();
    if (ms < 0) {
      state.SkipWithError("the daemon did not listen");
      return;
    }
    state.SetIterationTime(ms / 1000.0);
    times.push_back(ms);
    rig.stop_daemon();
  }
  state.counters["p50_ms"] = percentile(times, 0.50);
}
BENCHMARK(BM_ExecToListening)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

#ifdef QUELM_BENCH_SCREEN

// ---- The program on the screen: `quelm FILE` and keys, to what they draw ----

// The screen's changes (DAMAGE on the root window: every window's drawing shows there) and keys
// typed through XTEST.
class Screen {
 public:
  explicit Screen(Display* d) : d_(d) {
    int error = 0;
    if (!XDamageQueryExtension(d_, &event_base_, &error)) return;
    damage_ = XDamageCreate(d_, DefaultRootWindow(d_), XDamageReportNonEmpty);
    XSelectInput(d_, DefaultRootWindow(d_), SubstructureNotifyMask);
    XSync(d_, False);
  }
  ~Screen() {
    if (damage_) XDamageDestroy(d_, damage_);
    XSelectInput(d_, DefaultRootWindow(d_), NoEventMask);
    XSync(d_, False);
  }
  bool ok() const { return damage_ != 0; }
  // Forgets what came before.
  void drain() {
    XSync(d_, False);
    while (XPending(d_)) {
      XEvent ev;
      XNextEvent(d_, &ev);
    }
    XDamageSubtract(d_, damage_, None, None);
    XSync(d_, False);
  }
  // Waits (at most ms) for the next change of the screen inside the window (or anywhere, when
  // none is given): true when it came.
  bool damage(Window w, double ms) {
    auto t0 = Clock::now();
    int x = 0, y = 0;
    unsigned width = 0, height = 0;
    if (w) place(w, x, y, width, height);
    while (ms_since(t0) < ms) {
      while (XPending(d_)) {
        XEvent ev;
        XNextEvent(d_, &ev);
        if (ev.type != event_base_ + XDamageNotify) continue;
        const XDamageNotifyEvent& de = reinterpret_cast<const XDamageNotifyEvent&>(ev);
        XDamageSubtract(d_, damage_, None, None);
        if (!w || (de.area.x < x + int(width) && de.area.x + de.area.width > x &&
                   de.area.y < y + int(height) && de.area.y + de.area.height > y))
          return true;
      }
      usleep(100);
    }
    return false;
  }
  // Waits for a window mapped whose name holds part: it, or 0.
  Window mapped(Rig& rig, const std::string& part, double ms) {
    auto t0 = Clock::now();
    while (ms_since(t0) < ms) {
      std::vector<Window> found = rig.windows(part);
      if (!found.empty()) return found[0];
      usleep(200);
    }
    return 0;
  }
  void focus(Window w) {
    XSetInputFocus(d_, w, RevertToParent, CurrentTime);
    XSync(d_, False);
  }
  void key(KeySym sym, bool shift = false) {
    KeyCode code = XKeysymToKeycode(d_, sym);
    KeyCode shift_code = XKeysymToKeycode(d_, XK_Shift_L);
    if (shift) XTestFakeKeyEvent(d_, shift_code, True, CurrentTime);
    XTestFakeKeyEvent(d_, code, True, CurrentTime);
    XTestFakeKeyEvent(d_, code, False, CurrentTime);
    if (shift) XTestFakeKeyEvent(d_, shift_code, False, CurrentTime);
    XFlush(d_);
  }

 private:
  Display* d_;
  int event_base_ = 0;
  Damage damage_ = 0;
  void place(Window w, int& x, int& y, unsigned& width, unsigned& height) {
    Window root, child;
    unsigned border, depth;
    XGetGeometry(d_, w, &root, &x, &y, &width, &height, &border, &depth);
    XTranslateCoordinates(d_, w, root, 0, 0, &x, &y, &child);
  }
};

// The CPU time the daemon has had, in ms.
double cpu_ms(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  size_t close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(line.substr(close + 2));
  std::string f;
  unsigned long ut = 0, st = 0;
  for (int i = 3; i <= 15 && fields >> f; i++) {
    if (i == 14) ut = std::stoul(f);
    if (i == 15) st = std::stoul(f);
  }
  return double(ut + st) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// Waits until the daemon has done its work (its CPU time still for 300 ms).
void until_idle(pid_t pid) {
  double last = cpu_ms(pid);
  auto still = Clock::now();
  auto t0 = Clock::now();
  while (ms_since(still) < 300 && ms_since(t0) < 60000) {
    usleep(20000);
    double now = cpu_ms(pid);
    if (now != last) {
      last = now;
      still = Clock::now();
    }
  }
}

// A C file of range(0) MB (0: 1 KB, the fixed cost) from the client's start: its window mapped,
// and the window's first change on the screen (its first page drawn).
void BM_QuelmFileToTheScreen(benchmark::State& state) {
  Rig rig;
  if (!rig.ok() || rig.start_daemon() < 0) {
    state.SkipWithError("no display or no daemon");
    return;
  }
  Screen screen(rig.display);
  if (!screen.ok()) {
    state.SkipWithError("no DAMAGE extension");
    return;
  }
  const size_t mb = size_t(state.range(0));
  const std::string path =
      mb ? bench_support::bench_file("plain" + std::to_string(mb) + "MB.c", mb << 20,
                                     bench_support::c_text)
         : bench_support::bench_file("plain1KB.c", 1024, bench_support::c_text);
  const std::string name = path.substr(path.rfind('/') + 1);
  until_idle(rig.daemon);
  std::vector<double> mapped, drawn;
  for (auto _ : state) {
    screen.drain();
    auto t0 = Clock::now();
    pid_t client = rig.spawn({path});
    Window w = screen.mapped(rig, name, 60000);
    mapped.push_back(ms_since(t0));
    bool seen = w && screen.damage(w, 60000);
    double ms = ms_since(t0);
    drawn.push_back(ms);
    state.SetIterationTime(ms / 1000.0);
    waitpid(client, nullptr, 0);
    if (!seen) state.SkipWithError("no window drawn");
    until_idle(rig.daemon);
    rig.close_windows(name);
    until_idle(rig.daemon);
  }
  state.counters["mapped_ms"] = percentile(mapped, 0.5);
  state.counters["drawn_ms"] = percentile(drawn, 0.5);
}
BENCHMARK(BM_QuelmFileToTheScreen)
    ->Arg(0)
    ->Arg(10)
    ->Arg(100)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A second 100 MB C file (the one with many names) from the client's start to its window's first
// change on the screen, sent as soon as the first one's window (the plain one) is drawn, while
// its colouring is still under way; beside the same once the program is idle (its floor).
void BM_SecondFileToTheScreen(benchmark::State& state) {
  Rig rig;
  if (!rig.ok() || rig.start_daemon() < 0) {
    state.SkipWithError("no display or no daemon");
    return;
  }
  Screen screen(rig.display);
  if (!screen.ok()) {
    state.SkipWithError("no DAMAGE extension");
    return;
  }
  const std::string first =
      bench_support::bench_file("plain100MB.c", size_t(100) << 20, bench_support::c_text);
  const std::string second = bench_support::bench_file("names100MB.c", size_t(100) << 20,
                                                       bench_support::c_text_with_names);
  const std::string first_name = first.substr(first.rfind('/') + 1);
  const std::string second_name = second.substr(second.rfind('/') + 1);
  until_idle(rig.daemon);
  std::vector<double> at_once, floor;
  for (auto _ : state) {
    for (int idle_first = 1; idle_first >= 0; idle_first--) {
      screen.drain();
      pid_t client = rig.spawn({first});
      Window w = screen.mapped(rig, first_name, 60000);
      if (!w || !screen.damage(w, 60000)) {
        state.SkipWithError("no window drawn");
        return;
      }
      waitpid(client, nullptr, 0);
      if (idle_first) until_idle(rig.daemon);
      screen.drain();
      auto t0 = Clock::now();
      client = rig.spawn({second});
      Window w2 = screen.mapped(rig, second_name, 60000);
      bool seen = w2 && screen.damage(w2, 60000);
      double ms = ms_since(t0);
      (idle_first ? floor : at_once).push_back(ms);
      if (!idle_first) state.SetIterationTime(ms / 1000.0);
      waitpid(client, nullptr, 0);
      if (!seen) state.SkipWithError("no second window drawn");
      until_idle(rig.daemon);
      rig.close_windows(second_name);
      rig.close_windows(first_name);
      until_idle(rig.daemon);
    }
  }
  state.counters["second_ms"] = percentile(at_once, 0.5);
  state.counters["floor_ms"] = percentile(floor, 0.5);
  state.SetLabel("floor: the second file once the program is idle");
}
BENCHMARK(BM_SecondFileToTheScreen)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The first Return typed (XTEST) in the window of a 100 MB C file, to the window's change on the
// screen, beside the next Return. range(0) = 1: once the program is idle after opening it; 0: as
// soon as the window shows (its colouring still owed).
void BM_FirstReturnToTheScreen(benchmark::State& state) {
  Rig rig;
  if (!rig.ok() || rig.start_daemon() < 0) {
    state.SkipWithError("no display or no daemon");
    return;
  }
  Screen screen(rig.display);
  if (!screen.ok()) {
    state.SkipWithError("no DAMAGE extension");
    return;
  }
  const std::string path =
      bench_support::bench_file("plain100MB.c", size_t(100) << 20, bench_support::c_text);
  const std::string name = path.substr(path.rfind('/') + 1);
  until_idle(rig.daemon);
  std::vector<double> first, next;
  for (auto _ : state) {
    screen.drain();
    pid_t client = rig.spawn({path});
    Window w = screen.mapped(rig, name, 60000);
    if (!w || !screen.damage(w, 60000)) {
      state.SkipWithError("no window drawn");
      break;
    }
    waitpid(client, nullptr, 0);
    if (state.range(0)) until_idle(rig.daemon);
    screen.focus(w);
    for (int i = 0; i < 2; i++) {
      screen.drain();
      auto t0 = Clock::now();
      screen.key(XK_Return);
      bool seen = screen.damage(w, 60000);
      double ms = ms_since(t0);
      (i == 0 ? first : next).push_back(ms);
      if (i == 0) state.SetIterationTime(ms / 1000.0);
      if (!seen) state.SkipWithError("the Return drew nothing");
      until_idle(rig.daemon);
    }
    // The buffer is modified: the window goes with the daemon, and the backup and the state
    // it leaves too (the next daemon would open the window again).
    rig.stop_daemon();
    unlink((rig.home + "/.quelmstate").c_str());
    std::string backup = path;
    backup.insert(backup.rfind('/') + 1, "._#");
    unlink(backup.c_str());
    if (rig.start_daemon() < 0) {
      state.SkipWithError("the daemon did not start again");
      break;
    }
    until_idle(rig.daemon);
  }
  state.counters["first_ms"] = percentile(first, 0.5);
  state.counters["next_ms"] = percentile(next, 0.5);
  state.SetLabel(state.range(0) ? "after the idle time; floor: the next Return"
                                : "at once; floor: the next Return");
}
BENCHMARK(BM_FirstReturnToTheScreen)
    ->Arg(1)
    ->Arg(0)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A restart of the program that held the window of a C file of range(0) MB: from the daemon's
// start until the window is mapped, and until its first change on the screen (its first page
// drawn); BM_ExecToListening gives the part of it that no window waits for.
// range(1) = 1: the saved state holds a second window, of a small C file, too; 2: the big
// file's point is near its end; 3: the big file is modified (it comes back from its backup).
void BM_RestartToTheScreen(benchmark::State& state) {
  Rig rig;
  if (!rig.ok() || rig.start_daemon() < 0) {
    state.SkipWithError("no display or no daemon");
    return;
  }
  Screen screen(rig.display);
  if (!screen.ok()) {
    state.SkipWithError("no DAMAGE extension");
    return;
  }
  const size_t mb = size_t(state.range(0));
  const std::string path = bench_support::bench_file("plain" + std::to_string(mb) + "MB.c",
                                                     mb << 20, bench_support::c_text);
  const std::string name = path.substr(path.rfind('/') + 1);
  const std::string small = bench_support::bench_file("plain1KB.c", 1024, bench_support::c_text);
  // The windows to come back: the small file's first, so that the big one's is the newest.
  if (state.range(1) == 1) {
    screen.drain();
    pid_t client = rig.spawn({small});
    Window w = screen.mapped(rig, "plain1KB.c", 60000);
    waitpid(client, nullptr, 0);
    if (!w) {
      state.SkipWithError("no window for the small file");
      return;
    }
  }
  screen.drain();
  pid_t client = rig.spawn({path});
  Window w = screen.mapped(rig, name, 60000);
  waitpid(client, nullptr, 0);
  if (!w || !screen.damage(w, 60000)) {
    state.SkipWithError("no window drawn");
    return;
  }
  until_idle(rig.daemon);
  if (state.range(1) == 2 || state.range(1) == 3) {
    // Esc > goes to the end; a letter typed there modifies the buffer.
    screen.focus(w);
    screen.key(XK_Escape);
    screen.key(XK_greater, true);
    if (state.range(1) == 3) screen.key(XK_x);
    until_idle(rig.daemon);
  }
  std::vector<double> mapped, drawn;
  for (auto _ : state) {
    rig.stop_daemon();
    screen.drain();
    auto t0 = Clock::now();
    rig.daemon = rig.spawn({"-daemon", "-no-splash", "-no-launch-icon"});
    w = screen.mapped(rig, name, 60000);
    mapped.push_back(ms_since(t0));
    bool seen = w && screen.damage(w, 60000);
    double ms = ms_since(t0);
    drawn.push_back(ms);
    state.SetIterationTime(ms / 1000.0);
    if (!seen) {
      state.SkipWithError("no window drawn after the restart");
      break;
    }
    until_idle(rig.daemon);
  }
  state.counters["mapped_ms"] = percentile(mapped, 0.5);
  state.counters["drawn_ms"] = percentile(drawn, 0.5);
  static const char* const labels[] = {"one window", "with a second window", "point near the end",
                                       "modified: from its backup"};
  state.SetLabel(labels[state.range(1) & 3]);
}
BENCHMARK(BM_RestartToTheScreen)
    ->Args({100, 0})
    ->Args({100, 1})
    ->Args({100, 2})
    ->Args({100, 3})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

#endif  // QUELM_BENCH_SCREEN

}  // namespace

#endif  // QUELM_EXE
