// The daemon's signals: SIGTERM and SIGHUP through a pipe to the main loop, a fatal signal
// saving what it can and starting the program again, a lost display; and the restart line.
#include "shell/daemon.h"

#include <FL/Fl.H>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/platform.h"
#include "shell/QuelmEdit.h"
#include "shell/daemon_internal.h"
#include "shell/logic/startup.h"

namespace quelmd {

// ------------------------------------------------------------ restart line

// The restart command line, built ahead so that the fault handler needs no memory.
namespace {
std::vector<std::string> restart_words;
}  // namespace
std::vector<char*> restart_argv;

void build_restart_argv() {
  startup::RestartFlags f;
  f.alt_display = QuelmEdit::alt_display;
  f.debug = debug_mode;
  f.show_launch_icon = QuelmEdit::show_launch_icon;
  f.geometry = geometry_string;
  f.no_quelmrc = QuelmEdit::no_quelmrc;
  if (font_size_switch) f.font_size = std::to_string(*font_size_switch);
  restart_words = startup::restart_args(f);
  restart_argv.clear();
  for (std::string& w : restart_words) restart_argv.push_back(&w[0]);
  restart_argv.push_back(nullptr);
}

// Every descriptor past the standard ones closes at exec, and only then: when
// the exec fails, the listening socket and the windows' connections stay.
void close_on_exec_all() {
  long max = sysconf(_SC_OPEN_MAX);
  if (max < 0 || max > 65536) max = 65536;
  for (int fd = 3; fd < max; fd++) {
    int fl = fcntl(fd, F_GETFD);
    if (fl >= 0 && !(fl & FD_CLOEXEC)) fcntl(fd, F_SETFD, fl | FD_CLOEXEC);
  }
}

namespace {

// ---------------------------------------------------------------- signals

int signal_pipe[2] = {-1, -1};
volatile sig_atomic_t in_fault = 0;
char alt_stack[1 << 16];

void on_terminate_signal(int) {
  int saved = errno;
  char b = 1;
  if (signal_pipe[1] >= 0) {
    ssize_t r = write(signal_pipe[1], &b, 1);
    (void)r;
  }
  errno = saved;
}

// Writes "Signal: N trapped...\n" without the C library's buffers.
void write_signal_message(int sig) {
  char buf[48] = "Signal: ";
  size_t n = strlen(buf);
  char digits[12];
  int k = 0;
  unsigned v = unsigned(sig);
  do {
    digits[k++] = char('0' + v % 10);
    v /= 10;
  } while (v && k < 11);
  while (k) buf[n++] = digits[--k];
  const char tail[] = " trapped...\n";
  memcpy(buf + n, tail, sizeof tail - 1);
  n += sizeof tail - 1;
  ssize_t r = write(2, buf, n);
  (void)r;
}

void on_fault(int sig) {
  write_signal_message(sig);
  if (in_fault) _exit(128 + sig);  // a fault while handling one: give up
  in_fault = 1;
  // What can be saved is saved, by calls that are safe in a signal handler: the fault may
  // have struck inside the allocator or the toolkit, whose locks would never be released.
  // The program's own structures may be damaged, so this may fail; a second fault ends it.
  if (startup_seams.fault_save) startup_seams.fault_save();
  close_on_exec_all();
  // The new program inherits the signal mask: abort may have blocked everything.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (!own_exe.empty() && !restart_argv.empty()) execv(own_exe.c_str(), restart_argv.data());
  _exit(128 + sig);
}

void signal_pipe_cb(int fd, void*) {
  char buf[64];
  bool got = false;
  while (read(fd, buf, sizeof buf) > 0) got = true;
  if (got) terminate_daemon();
}

void display_lost() {
  const char msg[] = "quelm: the connection to the display was lost.\n";
  ssize_t r = write(2, msg, sizeof msg - 1);
  (void)r;
  static bool saving = false;
  if (!saving && startup_seams.save_state) {
    saving = true;
    QuelmEdit::record_every_window();  // the windows close with the display
    startup_seams.save_state(StateSave::SHUTDOWN);
  }
}

void toolkit_fatal(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  vfprintf(stderr, format, ap);
  va_end(ap);
  fputc('\n', stderr);
  static bool saving = false;
  if (!saving && startup_seams.save_state) {
    saving = true;
    startup_seams.save_state(StateSave::SHUTDOWN);
  }
  _exit(1);
}

}  // namespace

void install_signal_handlers() {
  signal(SIGPIPE, SIG_IGN);
  // A write past the file size limit (ulimit -f) fails with EFBIG, which every write checks:
  // the signal's default would end the daemon with every buffer's text unsaved.
  signal(SIGXFSZ, SIG_IGN);

  if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) == 0) {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_terminate_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    Fl::add_fd(signal_pipe[0], FL_READ, signal_pipe_cb);
  }

  stack_t ss;
  memset(&ss, 0, sizeof ss);
  ss.ss_sp = alt_stack;
  ss.ss_size = sizeof alt_stack;
  sigaltstack(&ss, nullptr);
  struct sigaction fault;
  memset(&fault, 0, sizeof fault);
  fault.sa_handler = on_fault;
  sigemptyset(&fault.sa_mask);
  fault.sa_flags = SA_ONSTACK | SA_NODEFER;
  // A failed check in a library (abort), a bad instruction or arithmetic fault end the
  // process as surely as a bad address: each saves what it can and starts again.
  for (int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE}) sigaction(sig, &fault, nullptr);

  platform::on_display_lost(display_lost);
  platform::survive_x_errors();
  Fl::fatal = toolkit_fatal;
}

}  // namespace quelmd
