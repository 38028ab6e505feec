// Real processes for end-to-end tests (see e2e_support.h).
#include "e2e/e2e_support.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "shell/logic/socket_io.h"
#include "shell/logic/wire.h"
#include "support/port_lock.h"
#include "support/test_env.h"

namespace e2e {

namespace {

// The processes working in dir or below it (their current directory): every program a test
// starts runs there, and so does a daemon a client started, which no test waits for.
std::vector<pid_t> processes_in(const std::string& dir) {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  while (dirent* e = readdir(proc)) {
    pid_t p = pid_t(atoi(e->d_name));
    if (p <= 0) continue;
    char cwd[4096];
    ssize_t n = readlink(("/proc/" + std::string(e->d_name) + "/cwd").c_str(), cwd, sizeof cwd - 1);
    if (n <= 0) continue;  // gone, or a zombie: it writes nothing more
    cwd[n] = '\0';
    std::string at(cwd);
    if (at == dir || at.compare(0, dir.size() + 1, dir + "/") == 0) found.push_back(p);
  }
  closedir(proc);
  return found;
}

}  // namespace

const std::string& program() {
  static const std::string path = [] {
    const char* copy = getenv("QUELM_TEST_PROGRAM");
    return std::string(copy && *copy ? copy : QUELM_EXE);
  }();
  return path;
}

pid_t listener_pid(int port) {
  // The inode of the listening socket on 127.0.0.1:port, then the process holding it.
  std::ifstream tcp("/proc/net/tcp");
  std::string line;
  char want[16];
  snprintf(want, sizeof want, ":%04X", port);
  std::string inode;
  while (std::getline(tcp, line)) {
    std::istringstream in(line);
    std::string sl, local, remote, st, q, tm, retr, uid, timeout, ino;
    if (!(in >> sl >> local >> remote >> st >> q >> tm >> retr >> uid >> timeout >> ino)) continue;
    if (st == "0A" && local.size() > 5 && local.substr(local.size() - 5) == want) inode = ino;
  }
  if (inode.empty()) return -1;
  std::string target = "socket:[" + inode + "]";
  DIR* proc = opendir("/proc");
  if (!proc) return -1;
  pid_t found = -1;
  while (struct dirent* e = readdir(proc)) {
    pid_t pid = atoi(e->d_name);
    if (pid <= 0) continue;
    std::string fddir = std::string("/proc/") + e->d_name + "/fd";
    DIR* fds = opendir(fddir.c_str());
    if (!fds) continue;
    while (struct dirent* f = readdir(fds)) {
      char buf[64];
      ssize_t n = readlink((fddir + "/" + f->d_name).c_str(), buf, sizeof buf - 1);
      if (n > 0 && std::string(buf, size_t(n)) == target) found = pid;
    }
    closedir(fds);
    if (found > 0) break;
  }
  closedir(proc);
  return found;
}

bool eventually(int ms, const std::function<bool()>& cond) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (cond()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

int as_other_user(const std::string& line) {
  std::string quoted = "'";
  for (char c : line) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  return system(("setpriv --reuid=65534 --regid=65534 --clear-groups sh -c " + quoted).c_str());
}

void E2eTest::SetUp() {
  // Other worktrees' suites of the same user bind the same port: one end-to-end test at a time.
  std::string why;
  lock_fd = quelm_test::take_port_lock(why);
  ASSERT_GE(lock_fd, 0) << why;
  // Named after this process, as the test areas are: when a time-out or a signal kills it
  // before its clean-up, the next test process finds them abandoned and removes them.
  const std::string stem = "/tmp/quelm-test-" + std::to_string(getpid());
  std::string tmpl = stem + "-e2e-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  home = tmpl;
  std::string data_tmpl = stem + "-e2e-data-XXXXXX";
  ASSERT_NE(mkdtemp(data_tmpl.data()), nullptr);
  data = data_tmpl;
  display = XOpenDisplay(nullptr);
  // Windows come and go while they are listed: an error about one that is gone
  // is no reason to end the process.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  ASSERT_NE(display, nullptr) << "no X display";
  // A daemon left by a crashed test of another run would answer our clients.
  ASSERT_TRUE(eventually(10000, [this] { return !port_open(); }))
      << "the port is taken by a daemon this test did not start";
}

void E2eTest::TearDown() {
  if (daemon.pid > 0 && !daemon.reaped) {
    kill(daemon.pid, SIGTERM);
    if (!wait_exit(daemon, 5000)) {
      kill(daemon.pid, SIGKILL);
      wait_exit(daemon, 5000);
    }
  }
  for (pid_t p : started) {
    if (kill(p, 0) == 0) kill(p, SIGKILL);
    waitpid(p, nullptr, WNOHANG);
  }
  // A daemon started by a client is no child of ours: end it by its port.
  if (port_open()) {
    pid_t p = listener_pid(port());
    if (p > 0) kill(p, SIGTERM);
    if (!eventually(5000, [this] { return !port_open(); }) && p > 0) kill(p, SIGKILL);
  }
  eventually(5000, [this] { return !port_open(); });
  // A sanitizer's report in any log of the programs run is a failure of the test.
  for (const char* name : {"daemon.log", "client.log", "second.log"}) {
    std::string text = log(name);
    for (const char* bad : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
      if (text.find(bad) != std::string::npos) ADD_FAILURE() << name << ":\n" << text;
  }
  if (display) XCloseDisplay(static_cast<Display*>(display));
  display = nullptr;
  // A daemon that stopped listening may still be writing its history, state and backups into
  // HOME: the folders go only once no program of the test works in them.
  if (!home.empty() && !eventually(10000, [this] { return processes_in(home).empty(); })) {
    for (pid_t p : processes_in(home)) kill(p, SIGKILL);
    eventually(5000, [this] { return processes_in(home).empty(); });
  }
  if (!home.empty()) quelm_test::remove_tree(home);
  if (!data.empty()) quelm_test::remove_tree(data);
  if (lock_fd >= 0) close(lock_fd);  // releases the lock
  lock_fd = -1;
}

Proc E2eTest::start(const std::vector<std::string>& args, const std::string& out,
                    const std::string& exe) {
  std::vector<std::string> words{exe};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);
  std::string out_path = home + "/" + out;
  Proc p;
  p.pid = fork();
  if (p.pid == 0) {
    setenv("HOME", home.c_str(), 1);
    int fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
      close(fd);
    }
    if (chdir(home.c_str()) != 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (p.pid > 0) started.push_back(p.pid);
  return p;
}

bool E2eTest::wait_exit(Proc& p, int ms) {
  if (p.reaped) return true;
  if (p.pid <= 0) return false;
  return eventually(ms, [&p] {
    int st;
    pid_t r = waitpid(p.pid, &st, WNOHANG);
    if (r == p.pid) {
      p.reaped = true;
      p.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      return true;
    }
    return false;
  });
}

int E2eTest::run(const std::vector<std::string>& args, int ms, const std::string& out) {
  Proc p = start(args, out);
  if (!wait_exit(p, ms)) {
    kill(p.pid, SIGKILL);
    wait_exit(p, 2000);
    return -1;
  }
  return p.status;
}

int E2eTest::port() const {
  return wire::daemon_port(false, geteuid());
}

bool E2eTest::port_open() const {
  int fd = socket_io::connect_loopback(port(), 1000);
  if (fd < 0) return false;
  close(fd);
  return true;
}

void E2eTest::start_daemon(const std::vector<std::string>& extra) {
  std::vector<std::string> args{"-daemon", "-no-splash", "-no-launch-icon"};
  args.insert(args.end(), extra.begin(), extra.end());
  daemon = start(args, "daemon.log");
  ASSERT_GT(daemon.pid, 0);
  // A connection that is closed at once gets no answer: the daemon drops it.
  ASSERT_TRUE(eventually(15000, [this] { return port_open(); })) << log("daemon.log");
}

std::vector<XWin> E2eTest::windows_of(pid_t pid, bool all) const {
  std::vector<XWin> out;
  Display* d = static_cast<Display*>(display);
  XSync(d, False);
  Window root_ret, parent;
  Window* children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root_ret, &parent, &children, &n)) return out;
  Atom pid_atom = XInternAtom(d, "_NET_WM_PID", False);
  for (unsigned i = 0; i < n; i++) {
    XWindowAttributes at;
    if (!XGetWindowAttributes(d, children[i], &at) || at.map_state != IsViewable) continue;
    XWin w;
    w.id = children[i];
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data && count == 1)
      w.pid = pid_t(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    char* name = nullptr;
    if (XFetchName(d, children[i], &name) && name) {
      w.name = name;
      XFree(name);
    }
    // A daemon's first run (every fresh HOME) shows the About window, and a daemon started
    // by a client shows the splash and the launch icon (override-redirect windows): none of
    // them is an editor window, and the tests count, place and type into editor windows.
    if (!all && (w.name == "About Quelm" || at.override_redirect)) continue;
    if (pid == 0 || w.pid == pid) out.push_back(w);
  }
  if (children) XFree(children);
  return out;
}

bool E2eTest::wait_windows(pid_t pid, size_t n, const std::string& part, int ms) const {
  return eventually(ms, [&] {
    size_t k = 0;
    for (const XWin& w : windows_of(pid))
      if (w.name.find(part) != std::string::npos) k++;
    return k == n;
  });
}

void E2eTest::close_window(unsigned long id) const {
  Display* d = static_cast<Display*>(display);
  XEvent ev;
  memset(&ev, 0, sizeof ev);
  ev.xclient.type = ClientMessage;
  ev.xclient.window = id;
  ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, id, False, NoEventMask, &ev);
  XFlush(d);
}

std::vector<unsigned long> E2eTest::watch_windows(pid_t pid) const {
  Display* d = static_cast<Display*>(display);
  std::vector<unsigned long> ids;
  for (const XWin& w : windows_of(pid, true)) {
    XSelectInput(d, w.id, StructureNotifyMask);
    ids.push_back(w.id);
  }
  XSync(d, False);
  // One destroyed before it was watched sends no event: it is gone already.
  std::vector<unsigned long> watched;
  for (unsigned long id : ids) {
    XWindowAttributes at;
    if (XGetWindowAttributes(d, id, &at)) watched.push_back(id);
  }
  return watched;
}

bool E2eTest::wait_gone(std::vector<unsigned long> ids, int ms) const {
  Display* d = static_cast<Display*>(display);
  return eventually(ms, [&] {
    XSync(d, False);
    while (XPending(d)) {
      XEvent ev;
      XNextEvent(d, &ev);
      if (ev.type == DestroyNotify)
        ids.erase(std::remove(ids.begin(), ids.end(), ev.xdestroywindow.window), ids.end());
    }
    return ids.empty();
  });
}

bool E2eTest::geometry_of(unsigned long id, int& x, int& y, int& w, int& h) const {
  Display* d = static_cast<Display*>(display);
  XWindowAttributes at;
  if (!XGetWindowAttributes(d, id, &at)) return false;
  Window child;
  if (!XTranslateCoordinates(d, id, DefaultRootWindow(d), 0, 0, &x, &y, &child)) return false;
  w = at.width;
  h = at.height;
  return true;
}

unsigned long E2eTest::focus_window() const {
  Display* d = static_cast<Display*>(display);
  Window w = 0;
  int revert;
  XGetInputFocus(d, &w, &revert);
  return w;
}

bool E2eTest::pointer(int& x, int& y) const {
  Display* d = static_cast<Display*>(display);
  Window root, child;
  int wx, wy;
  unsigned mask;
  return XQueryPointer(d, DefaultRootWindow(d), &root, &child, &x, &y, &wx, &wy, &mask);
}

void E2eTest::kill_x_client(unsigned long id) const {
  Display* d = static_cast<Display*>(display);
  XKillClient(d, id);
  XSync(d, False);
}

namespace {

int xdotool(const std::vector<std::string>& args) {
  std::string cmd = "xdotool";
  for (const std::string& a : args) {
    cmd += " '";
    for (char c : a) cmd += c == '\'' ? std::string("'\\''") : std::string(1, c);
    cmd += "'";
  }
  return system(cmd.c_str());
}

}  // namespace

void E2eTest::keys(unsigned long id, const std::string& k) const {
  std::string wid = std::to_string(id);
  xdotool({"windowfocus", "--sync", wid});
  std::vector<std::string> args{"key", "--delay", "60"};
  std::istringstream in(k);
  std::string one;
  while (in >> one) args.push_back(one);
  xdotool(args);
}

void E2eTest::type_text(unsigned long id, const std::string& text) const {
  xdotool({"windowfocus", "--sync", std::to_string(id)});
  xdotool({"type", "--delay", "60", text});
}

std::string E2eTest::read_file(const std::string& path) const {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void E2eTest::write_file(const std::string& path, const std::string& bytes) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string argv0_of(pid_t pid) {
  FILE* f = fopen(("/proc/" + std::to_string(pid) + "/cmdline").c_str(), "rb");
  if (!f) return "";
  std::string s;
  int c;
  while ((c = fgetc(f)) != EOF && c != '\0') s += char(c);
  fclose(f);
  return s;
}

bool exists(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

}  // namespace e2e
