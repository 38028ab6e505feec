// The daemon: start-up, client requests, the main loop, quit and restart.
#include "shell/daemon.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Shared_Image.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>

#include "modes/logic/QuelmMode.h"
#include "modes/logic/config_env.h"
#include "modes/logic/dictionary.h"
#include "modes/logic/mode_services.h"
#include "shell/QuelmEdit.h"
#include "shell/Query.h"
#include "base/logic/file_history.h"
#include "shell/about.h"
#include "shell/daemon_internal.h"
#include "shell/logic/geometry.h"
#include "shell/option_editing_services.h"
#include "shell/saved_state.h"
#include "base/platform.h"
#include "base/logic/safe_file.h"
#include "shell/logic/socket_io.h"
#include "shell/logic/start_report.h"
#include "shell/logic/startup.h"
#include "widget/QuelmWidget.h"

StartupSeams startup_seams;

namespace quelmd {

bool debug_mode = false;
int listen_fd = -1;
std::string own_exe;
char geometry_string[64] = "";
QuelmEdit* new_win = nullptr;
unsigned read_deadline_ms = 3000;

namespace {

// new_win gets the pointer too (a window made for the user), or only the keyboard (a window
// given back at start without the option warp_pointer).
bool new_win_moves_pointer = true;

constexpr int LISTEN_BACKLOG = 64;
constexpr int ANSWER_MS = 2000;  // writing "ack" or "go" to a client

// ---------------------------------------------------------------- helpers

bool any_modified() {
  bool found = false;
  for (QuelmEdit* e = QuelmEdit::the_windows; e && !found; e = e->next)
    e->each_pane([&found](QuelmWidget* w) {
      if (w->modified) found = true;
    });
  return found;
}

void send_answer(int fd, const char* text) {
  std::string f = wire::frame_string(text);
  socket_io::write_frame(fd, f, ANSWER_MS);  // a client that left is no error
}

// A window that is deleted stops waiting for the pointer.
void forget_window(QuelmEdit* e) {
  if (new_win == e) new_win = nullptr;
}

void stop_listening();

// ---------------------------------------------------------------- windows

// A window of def_width x def_height, placed near the pointer when the option
// asks for it, otherwise where the toolkit puts it.
QuelmEdit* empty_window(int client_fd) {
  int x = -1, y = 0;
  if (QuelmEdit::nw_near_pointer) {
    Fl::get_mouse(x, y);
    x -= QuelmEdit::def_width;
    y -= QuelmEdit::def_height / 3;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
  }
  QuelmEdit* e =
      new QuelmEdit(QuelmEdit::def_width, QuelmEdit::def_height, client_fd, x, y, nullptr);
  if (e->window) e->window->show();
  if (QuelmEdit::nw_warp_pointer) {
    new_win = e;
    new_win_moves_pointer = true;
  }
  return e;
}

// Lets the new window be drawn before the next request (bounded: never waits
// for an event that may not come).
void settle() {
  Fl::flush();
  Fl::check();
  Fl::flush();
}

int clamp_int(long long v, int lo, int hi) {
  return v < lo ? lo : v > hi ? hi : int(v);
}

}  // namespace

void release_all_clients() {
  for (QuelmEdit* e = QuelmEdit::the_windows; e; e = e->next) {
    if (e->client_fd <= 0) continue;
    int fd = e->client_fd;
    // Every window of the same request forgets it: "go" is sent and the
    // connection closed once.
    for (QuelmEdit* o = QuelmEdit::the_windows; o; o = o->next)
      if (o->client_fd == fd) o->client_fd = -1;
    send_answer(fd, wire::GO);
    close(fd);
  }
}

void warp_pointer(QuelmWidget* w, bool move_pointer) {
  if (!w) return;
  Fl_Window* top = w->top_window();
  if (!top || !top->shown()) return;
  if (move_pointer)
    platform::focus_new_window(fl_display, fl_xid(top));
  else
    platform::focus_window(fl_display, fl_xid(top));
  top->take_focus();
  Fl::focus(w);
}

QuelmEdit* load_files(const wire::Filereq* files, int n, bool fundamental, int wait_pid, int fd,
                      bool* cancelled) {
  if (cancelled) *cancelled = false;
  if (fd < 0) Query::abspath(nullptr, nullptr);  // remembers the start directory
  if (n < 1 || !files) return nullptr;
  int client = wait_pid >= 0 ? fd : -1;
  QuelmEdit* win = nullptr;
  const std::string history = file_history::history_file(QuelmWidget::home_dir);
  const int32_t now = file_history::now_seconds();
  for (int i = 0; i < n; i++) {
    const wire::Filereq& rec = files[i];
    int width = QuelmEdit::def_width, height = QuelmEdit::def_height;
    if (rec.w != -1 && rec.h != -1 && QuelmEdit::def_nlin > 0 && QuelmEdit::def_ncol > 0) {
      long long hh = (long long)(QuelmEdit::def_height - QuelmEdit::def_y_resize_off) * rec.h /
                         QuelmEdit::def_nlin +
                     QuelmEdit::def_y_resize_off;
      long long ww = (long long)(QuelmEdit::def_width - QuelmEdit::def_x_resize_off) * rec.w /
                         QuelmEdit::def_ncol +
                     QuelmEdit::def_x_resize_off;
      height = clamp_int(hh, 1, 32000);
      width = clamp_int(ww, 1, 32000);
    }
    int x = -1, y = 0;
    if (rec.x != 0 && rec.y != 0) {
      x = rec.x > 0 ? rec.x - 1
                    : clamp_int((long long)QuelmEdit::scr_w - width + rec.x + 1, -32000, 32000);
      y = rec.y > 0 ? rec.y - 1
                    : clamp_int((long long)QuelmEdit::scr_h - height + rec.y + 1, -32000, 32000);
    }
    if (rec.path[0] == '\0') continue;
    const char* abs = Query::abspath(nullptr, rec.path);
    if (!abs) continue;
    std::string path = abs;

    int64_t position = 0, mark = 0;
    int32_t top = 0;
    file_history::FileInfo info;
    if (file_history::lookup(history, path, now, info)) {
      position = info.position;
      mark = info.the_mark;
      top = info.vshift;
      if (rec.x == 0) {
        x = clamp_int(info.x, -32000, 32000);
        y = clamp_int(info.y, -32000, 32000);
      }
      if (rec.w == -1 && info.w > 0 && info.h > 0) {
        width = clamp_int(info.w, 1, 32000);
        height = clamp_int(info.h, 1, 32000);
      }
    }

    if (!win) {
      if (x < 0 && QuelmEdit::nw_near_pointer) {
        Fl::get_mouse(x, y);
        x -= QuelmEdit::def_width;
        y -= QuelmEdit::def_height / 3;
        if (x < 0) x = 0;
        if (y < 0) y = 0;
      }
      win = new QuelmEdit(width, height, client, x, y, nullptr);
      if (QuelmEdit::nw_warp_pointer) {
        new_win = win;
        new_win_moves_pointer = true;
      }
      if (fundamental) win->fundamental = true;
      QuelmEdit::win_closed = false;
      QuelmWidget* w = win->widget;
      bool ok = w->open_without_history(0, const_cast<char*>(path.c_str()), false);
      // A key prompt cancelled: the open is, and the window made for it goes again.
      if (!ok && QuelmWidget::open_cancelled && QuelmEdit::is_live(win) && win->widget)
        QuelmWidget::window_services.close_window(win->widget, 2);
      if (QuelmEdit::win_closed && !QuelmEdit::is_live(win)) {
        // The window closed during its own load (a refused key, say): the
        // request ends here. A waiting client's connection went with it.
        new_win = nullptr;
        if (client < 0 && fd >= 0) close(fd);
        if (cancelled) *cancelled = true;
        return nullptr;
      }
      if (ok && win->widget) win->widget->restore_place(position, top, std::max<int64_t>(0, mark));
      if (win->window) win->window->show();
    } else {
      bool ok = win->widget->open_without_history(0, const_cast<char*>(path.c_str()), true);
      if (!QuelmEdit::is_live(win)) {
        // Closed while a further file loaded: what was opened stays closed.
        if (client < 0 && fd >= 0) close(fd);
        if (cancelled) *cancelled = true;
        return nullptr;
      }
      // read_file made the new tab current.
      if (ok && win->widget) win->widget->restore_place(position, top, std::max<int64_t>(0, mark));
    }
  }
  if (win && startup_seams.save_state) startup_seams.save_state(StateSave::PLAIN);
  return win;
}

namespace {

// The request of one connection, read whole or failed: answered and acted on.
void serve_request(int fd, const wire::RequestDecoder& dec) {
  const wire::Request& req = dec.request();
  if (dec.stage() == wire::RequestDecoder::Stage::WAIT_PID ||
      dec.stage() == wire::RequestDecoder::Stage::QUIT) {
    close(fd);  // nothing usable came
    return;
  }
  if (req.quit) {
    // No answer to a quit order, but its client is held until the quit is decided: a
    // refusal lets it go here, and a quit lets it go only as the process ends, after the
    // listener closed and everything was written. So "quelm -q; quelm FILE" never reaches
    // a daemon on its way out, nor one that still writes what the next one reads.
    quit_quelmd(false, QuelmEdit::the_windows, false);
    close(fd);
    return;
  }
  if (dec.stage() == wire::RequestDecoder::Stage::COUNT) {  // the count never came
    close(fd);
    return;
  }
  bool waits = req.wait_pid >= 0;
  if (req.files.empty() && dec.done()) {
    // An empty window; it holds no connection even for a waiting client.
    empty_window(-1);
    settle();
    send_answer(fd, wire::ACK);
    close(fd);
    return;
  }
  send_answer(fd, wire::ACK);
  if (!dec.done()) {  // the records did not come whole: no window
    close(fd);
    return;
  }
  bool cancelled = false;
  QuelmEdit* win = load_files(req.files.data(), int(req.files.size()), req.fundamental,
                              req.wait_pid, fd, &cancelled);
  if (cancelled) return;  // the connection was closed with the window
  if (!win) empty_window(waits ? fd : -1);
  settle();
  if (waits) return;  // the window holds the connection until it closes
  close(fd);
}

// Requests are served one at a time, in the order they came whole: serving one
// may run the event loop (a key prompt), during which others are read and wait here.
struct ReadyRequest {
  int fd;
  wire::RequestDecoder dec;
};
std::deque<ReadyRequest> ready_requests;
bool serving = false;

void serve_in_turn(int fd, const wire::RequestDecoder& dec) {
  ready_requests.push_back({fd, dec});
  if (serving) return;
  serving = true;
  while (!ready_requests.empty()) {
    ReadyRequest r = std::move(ready_requests.front());
    ready_requests.pop_front();
    serve_request(r.fd, r.dec);
  }
  serving = false;
}

// A connection whose request is still coming, watched by the event loop so that
// a slow or idle client holds up neither the windows nor the other clients.
struct Incoming {
  int fd = -1;
  wire::RequestReader reader;
};
std::vector<std::unique_ptr<Incoming>> incoming;  // oldest first

// Connections read at once; past this the oldest is dropped (its deadline
// would drop it soon anyway), so that a flood cannot take every descriptor.
constexpr size_t MAX_INCOMING = 32;
// Connections taken from the listen queue per wake-up.
constexpr int ACCEPTS_PER_WAKE = 16;

void incoming_readable(int fd, void* data);
void incoming_deadline(void* data);

// Takes in out of the event loop and the list; its descriptor stays open.
std::unique_ptr<Incoming> unwatch(Incoming* in) {
  Fl::remove_fd(in->fd);
  Fl::remove_timeout(incoming_deadline, in);
  for (auto it = incoming.begin(); it != incoming.end(); ++it) {
    if (it->get() != in) continue;
    std::unique_ptr<Incoming> owned = std::move(*it);
    incoming.erase(it);
    return owned;
  }
  return nullptr;
}

void finish_incoming(Incoming* in) {
  std::unique_ptr<Incoming> owned = unwatch(in);
  if (owned) serve_in_turn(owned->fd, owned->reader.decoder());
}

// Takes what the connection has brought so far, without waiting. True when the request is
// whole or has failed; false when more is to come.
bool take_arrived(Incoming* in) {
  unsigned char buf[4096];
  for (size_t want; (want = in->reader.wanted()) > 0;) {
    ssize_t r = recv(in->fd, buf, std::min(want, sizeof buf), MSG_DONTWAIT);
    if (r > 0) {
      in->reader.take(buf, size_t(r));
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    in->reader.fail();  // closed or broken before the request was whole
  }
  return true;
}

void incoming_readable(int, void* data) {
  Incoming* in = static_cast<Incoming*>(data);
  if (take_arrived(in)) finish_incoming(in);
}

void incoming_deadline(void* data) {
  Incoming* in = static_cast<Incoming*>(data);
  // The deadline holds the client to its time, not the daemon: the event loop runs the
  // timers it missed before it looks at the sockets, so a daemon busy past the deadline
  // (making windows for other clients, loading a large file, a loaded machine) would
  // otherwise drop requests that came whole in time. What has arrived is read first.
  if (!take_arrived(in)) in->reader.fail();
  finish_incoming(in);
}

void watch_incoming(int fd) {
  if (fd >= FD_SETSIZE) {  // beyond what the event loop can watch
    close(fd);
    return;
  }
  if (incoming.size() >= MAX_INCOMING) {
    std::unique_ptr<Incoming> oldest = unwatch(incoming.front().get());
    if (oldest) close(oldest->fd);
  }
  auto in = std::make_unique<Incoming>();
  in->fd = fd;
  Fl::add_fd(fd, FL_READ, incoming_readable, in.get());
  Fl::add_timeout(read_deadline_ms / 1000.0, incoming_deadline, in.get());
  incoming.push_back(std::move(in));
}

// Once the daemon is on its way out: no further connection is taken (a client that comes
// now finds the port closed and starts a new daemon, which can bind at once: the address is
// reusable), and the connections taken but not served are closed unanswered, so that their
// clients need not wait for an answer that will not come.
void stop_listening() {
  if (listen_fd < 0) return;
  Fl::remove_fd(listen_fd);
  close(listen_fd);
  listen_fd = -1;
  for (std::unique_ptr<Incoming>& in : incoming) {
    Fl::remove_fd(in->fd);
    Fl::remove_timeout(incoming_deadline, in.get());
    close(in->fd);
  }
  incoming.clear();
  for (ReadyRequest& r : ready_requests) close(r.fd);
  ready_requests.clear();
}

}  // namespace

void sock_cb(int lfd, void*) {
  // The listener is non-blocking: a wake-up with nothing left to take ends the loop.
  for (int i = 0; i < ACCEPTS_PER_WAKE; i++) {
    int fd = socket_io::accept_connection(lfd, true);
    if (fd < 0) return;
    // Only this user's own programs are served; anything else is closed unanswered,
    // at the cost of one question to the kernel.
    if (!socket_io::peer_is_user(fd, geteuid())) {
      close(fd);
      continue;
    }
    watch_incoming(fd);
  }
}

void quit_quelmd(bool restart, QuelmEdit* win, bool force) {
  // Until backups of modified buffers exist, a restart would lose them: ask.
  if (restart && !startup_seams.save_state) force = false;
  if (!force && any_modified()) {
    if (!win || !QuelmEdit::is_live(win) || !win->prompt) win = QuelmEdit::the_windows;
    if (!win || !win->prompt) return;
    if (!win->prompt->ask_yes_no("Some editing buffers are modified, continue? [Y/n]")) return;
  }
  // A restart goes on only when every modified buffer has its backup: what is
  // not on disk would be lost with the process.
  if (restart && force && startup_seams.save_state &&
      !startup_seams.save_state(StateSave::RESTART)) {
    // Which buffers, before discard_backups writes the state again.
    std::string which = startup_seams.backup_failures ? startup_seams.backup_failures() : "";
    if (startup_seams.discard_backups) startup_seams.discard_backups();
    std::string text = "Backups not written: restart cancelled";
    if (!which.empty()) text += " (" + which + ")";
    fprintf(stderr, "quelm: %s\n", text.c_str());
    QuelmEdit* shown = QuelmEdit::is_live(win) ? win : QuelmEdit::the_windows;
    if (shown && shown->widget) shown->widget->message("%s", text.c_str());
    return;
  }
  // A restart keeps its listener until the exec, and after it when the exec fails.
  if (!restart) stop_listening();
  if (startup_seams.write_back_config) startup_seams.write_back_config();
  QuelmEdit::record_every_window();  // every window closes with the program
  if (startup_seams.save_state && !(restart && force))
    startup_seams.save_state(force ? StateSave::SHUTDOWN : StateSave::QUIT);
  QuelmMode::save_frequencies();
  startup::clean_dir(QuelmWidget::undo_dir.c_str());
  // Last: a released client may go on at once to what needs the history or the state.
  if (!restart) {
    release_all_clients();
    exit(0);  // the connection of a quit order closes with the process
  }
  release_all_clients();

  build_restart_argv();
  close_on_exec_all();
  execv(own_exe.c_str(), restart_argv.data());
  int e = errno;
  // The backups stay unused: the buffers are still here.
  if (force && startup_seams.discard_backups) startup_seams.discard_backups();
  // The listening socket is still open: the daemon goes on serving.
  QuelmEdit* shown = QuelmEdit::is_live(win) ? win : QuelmEdit::the_windows;
  if (shown && shown->widget)
    shown->widget->message("Restart failed: %s", strerror(e));
  else
    fprintf(stderr, "quelm: restart failed: %s\n", strerror(e));
}

// The shutdown of SIGTERM and SIGHUP, run from the main loop: nothing is asked.
void terminate_daemon() {
  stop_listening();
  if (startup_seams.write_back_config) startup_seams.write_back_config();
  QuelmEdit::record_every_window();  // every window closes with the program
  if (startup_seams.save_state) startup_seams.save_state(StateSave::SHUTDOWN);
  QuelmMode::save_frequencies();
  startup::clean_dir(QuelmWidget::undo_dir.c_str());
  // Last: a released client may go on at once to what needs the history or the backups.
  release_all_clients();
  exit(0);
}

namespace {

// While a new window waits for its passes, the events stopping for this long end the wait.
constexpr double WARP_QUIET_S = 0.1;

void warp_new_window() {
  QuelmEdit* e = new_win;
  new_win = nullptr;
  bool move = new_win_moves_pointer;
  new_win_moves_pointer = true;
  if (QuelmEdit::is_live(e)) warp_pointer(e->widget, move);
}

}  // namespace

void hand_keyboard(QuelmEdit* e) {
  if (!e) return;
  new_win = e;
  new_win_moves_pointer = QuelmEdit::nw_warp_pointer;
}

void main_loop() {
  for (;;) {
    Fl::flush();
    if (Fl::wait(1.0) == 0) {
      if (new_win) warp_new_window();
      Fl::flush();
      continue;
    }
    int counter = 1;
    do {
      if (new_win) {
        if (counter-- == 1) {
          warp_new_window();
          counter = 4;
        }
      }
    } while (Fl::wait(new_win ? WARP_QUIET_S : 1.0) != 0);
    // A second window made within a busy spell waits four passes, and the passes stop with
    // the events: it gets the pointer and the keyboard now, not at the user's next key (which
    // would go to the window before it).
    if (new_win) warp_new_window();
    Fl::flush();
  }
}

namespace {

void record_environment() {
  const passwd* pw = getpwuid(geteuid());
  const char* home = getenv("HOME");
  const char* user = getenv("USER");
  QuelmWidget::home_dir = home && *home ? home : pw && pw->pw_dir ? pw->pw_dir : "";
  QuelmWidget::user_name = user && *user ? user : pw && pw->pw_name ? pw->pw_name : "";
  // A file the user may write in a folder they may not is saved in place, its guard copy
  // kept in the user's private folder meanwhile.
  if (!QuelmWidget::home_dir.empty())
    safe_file::set_private_guard_dir(QuelmWidget::home_dir + "/.quelm-backups");
  if (gethostname(QuelmEdit::hostname, sizeof QuelmEdit::hostname) != 0)
    QuelmEdit::hostname[0] = '\0';
  QuelmEdit::hostname[sizeof QuelmEdit::hostname - 1] = '\0';
  startup::LangInfo li = startup::parse_lang(getenv("LANG"));
  QuelmWidget::user_lang = li.lang;
  QuelmWidget::user_charset = li.charset;
  QuelmWidget::os_type = "Linux";
  QuelmWidget::user_admin = geteuid() == 0;
}

std::string read_own_exe() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "/proc/self/exe";
  return std::string(buf, size_t(n));
}

}  // namespace

int run_daemon(int argc, char** argv, bool wait_flag, bool alt_display, bool view) {
  start_report::adopt();
  own_exe = read_own_exe();
  QuelmEdit::alt_display = alt_display;
  QuelmWidget::debug_mode = debug_mode;
  int port = wire::daemon_port(debug_mode, geteuid());

  if (!view) {
    if (port < 0) {
      fprintf(stderr, "%s: no port for user id %lu.\n", argv[0], (unsigned long)geteuid());
      return 1;
    }
    listen_fd = socket_io::listen_loopback(port, LISTEN_BACKLOG);
    if (listen_fd < 0) {
      if (errno == EADDRINUSE) {
        fputs("Quelm is already running...\n", stderr);
      } else {
        fprintf(stderr, "%s: cannot listen on port %d: %s\n", argv[0], port, strerror(errno));
      }
      return 1;
    }
  }

  bool have_display = record_screens(true);
  record_environment();
  if (view) {
    QuelmMode::dump_variables();
    return 0;
  }
  if (!have_display) {
    fprintf(stderr, "%s: cannot open the display.\n", argv[0]);
    return 1;
  }

  // 1-3: the configuration, with the stack it may need.
  const std::string rc = QuelmEdit::rc_file_path();
  struct rlimit rl;
  if (getrlimit(RLIMIT_STACK, &rl) == 0) {
    rlim_t want = startup::raised_stack_limit(rl.rlim_cur, rl.rlim_max);
    if (want != rl.rlim_cur) {
      struct rlimit nl = rl;
      nl.rlim_cur = want;
      if (setrlimit(RLIMIT_STACK, &nl) == 0) rl = nl;
    }
    // The kill stack reads one record into memory of at most this size.
    QuelmWidget::max_stack_size = rl.rlim_cur == RLIM_INFINITY ? SIZE_MAX : size_t(rl.rlim_cur);
  }
  install_mode_services();
  install_window_services();
  install_option_editing_services();
  saved_state::install();
  install_about();
  bool configured = QuelmEdit::load_prefs(QuelmEdit::no_quelmrc ? nullptr : rc.c_str());

  // 4: the launch icon's place.
  int icon_w = -1, icon_h = -1, icon_x = 0, icon_y = 0;
  if (const char* g = QuelmEdit::launch_icon_geometry) {
    if (!parse_geometry(g, icon_w, icon_h, icon_x, icon_y))
      fprintf(stderr, "Bad geometry spec: '%s'\n", g);
    if (strlen(g) < sizeof geometry_string) {
      strcpy(geometry_string, g);
    }
  }
  // 5
  unsigned bg = QuelmEdit::gui_background;
  Fl::background(uchar(bg >> 24), uchar(bg >> 16), uchar(bg >> 8));

  // 6: the daemon's own options.
  startup::DaemonOptions opts = startup::scan_daemon(argc, argv, wait_flag);
  if (!opts.ok) {
    fputs(opts.message.c_str(), stderr);
    return 1;
  }
  if (opts.font_size_given) QuelmWidget::default_font_size = opts.font_size;
  if (opts.no_launch_icon) QuelmEdit::show_launch_icon = false;

  // 7-8
  std::string state_path = saved_state::file_path();
  FILE* state = fopen(state_path.c_str(), "rb");
  {
    int px = icon_x, py = icon_y;
    if (px < 0) px = Fl::w() + px;
    if (py < 0) py = Fl::h() + py;
    int s = Fl::screen_num(px - 1, py - 1);
    if (s >= 0 && s < QuelmEdit::MAX_SCREENS) QuelmEdit::screen_num = s;
    int sx, sy, sw, sh;
    Fl::screen_xywh(sx, sy, sw, sh, QuelmEdit::screen_num);
    if (sw > 0 && sh > 0) {
      QuelmEdit::scr_w = sw;
      QuelmEdit::scr_h = sh;
    }
  }
  // 9: the cell of a default window.
  fl_font(QuelmWidget::mono_font, QuelmWidget::default_font_size);
  int line_height =
      fl_height() +
      (QuelmWidget::fundamental_mode ? QuelmWidget::fundamental_mode->line_spacing_offset : 0);
  int char_width = int(fl_width(' '));
  // 10: the windows of the last run.
  bool restored = false;
  QuelmEdit::at_startup = true;
  if (configured && state) {
    if (startup_seams.restore_state) restored = startup_seams.restore_state(state, !opts.no_reopen);
  }
  if (state) fclose(state);
  // 11
  Fl::visual(FL_RGB);
  QuelmEdit::def_height = line_height * QuelmEdit::def_nlin + QuelmEdit::def_y_resize_off;
  QuelmEdit::def_width = (QuelmEdit::def_ncol + 1) * char_width + QuelmEdit::def_x_resize_off;
  // 12-13
  bool splash = false;
  if (!configured) {
    if (startup_seams.show_about) startup_seams.show_about();
  } else if (!opts.no_splash && startup_seams.show_splash) {
    startup_seams.show_splash();
    splash = true;
  }
  if (QuelmEdit::show_launch_icon && startup_seams.show_launch_icon)
    startup_seams.show_launch_icon(icon_w, icon_h, icon_x, icon_y);
  // 14
  QuelmEdit::add_closing_listener(forget_window);
  build_restart_argv();
  install_signal_handlers();
  fcntl(listen_fd, F_SETFL, fcntl(listen_fd, F_GETFL) | O_NONBLOCK);
  Fl::add_fd(listen_fd, FL_READ, sock_cb);
  fl_register_images();
  if (splash && startup_seams.hide_splash)
    Fl::add_timeout(3.0, [](void*) { startup_seams.hide_splash(); });
  // 15-16: a fault re-executes the program instead of jumping back here.
  file_history::prune(file_history::history_file(QuelmWidget::home_dir),
                      file_history::now_seconds());
  // 17-18
  if (!opts.files.empty())
    load_files(opts.files.data(), int(opts.files.size()), opts.fundamental, -1, -1);
  if (argc == 1 && !restored && !QuelmEdit::the_windows) empty_window(-1);
  // 19
  QuelmEdit::at_startup = false;
  start_report::done();
  main_loop();
}

}  // namespace quelmd
