// The daemon: start-up, the main loop with its delayed pointer move, quit and restart.
#include "shell/daemon.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Shared_Image.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "modes/logic/QuelmMode.h"
#include "modes/logic/config_env.h"
#include "modes/logic/dictionary.h"
#include "modes/logic/mode_services.h"
#include "shell/QuelmEdit.h"
#include "shell/Query.h"
#include "base/logic/file_history.h"
#include "base/logic/paths.h"
#include "base/logic/process_state.h"
#include "shell/about.h"
#include "shell/daemon_internal.h"
#include "shell/logic/geometry.h"
#include "shell/option_editing_services.h"
#include "shell/request_server.h"
#include "shell/saved_state.h"
#include "base/platform.h"
#include "base/logic/safe_file.h"
#include "shell/logic/socket_io.h"
#include "shell/logic/start_report.h"
#include "shell/logic/startup.h"
#include "shell/logic/wire.h"
#include "shell/window_making.h"
#include "widget/QuelmWidget.h"

StartupSeams startup_seams;

namespace quelmd {

bool debug_mode = false;
int listen_fd = -1;
std::string own_exe;
char geometry_string[64] = "";
QuelmEdit* new_win = nullptr;
unsigned read_deadline_ms = 3000;
std::string start_dir;
std::optional<int> font_size_switch;

// new_win gets the pointer too (a window made for the user), or only the keyboard (a window
// given back at start without the option warp_pointer).
bool new_win_moves_pointer = true;

namespace {

constexpr int LISTEN_BACKLOG = 64;

const process_state::Reset start_dir_reset(process_state::START_DIR, [] { start_dir.clear(); });

// ---------------------------------------------------------------- helpers

bool any_modified() {
  bool found = false;
  for (QuelmEdit* e = QuelmEdit::the_windows; e && !found; e = e->next)
    e->each_pane([&found](QuelmWidget* w) {
      if (w->modified) found = true;
    });
  return found;
}

// A window that is deleted stops waiting for the pointer.
void forget_window(QuelmEdit* e) {
  if (new_win == e) new_win = nullptr;
}

}  // namespace

// ---------------------------------------------------------------- quit and restart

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

// ---------------------------------------------------------------- main loop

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

// ---------------------------------------------------------------- start-up

namespace {

void record_environment() {
  const passwd* pw = getpwuid(geteuid());
  const char* home = getenv("HOME");
  const char* user = getenv("USER");
  QuelmWidget::home_dir = home && *home ? home : pw && pw->pw_dir ? pw->pw_dir : "";
  QuelmWidget::user_name = user && *user ? user : pw && pw->pw_name ? pw->pw_name : "";
  // Relative names are taken from here for the whole run: the daemon never changes directory.
  start_dir = paths::current_dir();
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
  if (opts.font_size_given) {
    QuelmWidget::default_font_size = opts.font_size;
    font_size_switch = opts.font_size;
  }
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
  // Without a state to restore (or on a first run), the backups that no state names are
  // still looked for and told of.
  if (startup_seams.restore_state)
    restored = startup_seams.restore_state(configured ? state : nullptr, !opts.no_reopen);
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
    load_files(opts.files.data(), int(opts.files.size()), opts.fundamental, Waiter());
  if (argc == 1 && !restored && !QuelmEdit::the_windows) empty_window(Waiter());
  // 19
  QuelmEdit::at_startup = false;
  start_report::done();
  main_loop();
}

}  // namespace quelmd
