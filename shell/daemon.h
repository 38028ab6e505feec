// The daemon: its start-up, the main loop, quitting and restarting, and the signals. The
// requests of clients are shell/request_server.h's, the windows they make
// shell/window_making.h's.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class QuelmEdit;
class QuelmWidget;

// Why the state is written, which says what becomes of the modified buffers.
enum class StateSave {
  PLAIN,     // after a command: a restored buffer still modified keeps naming its backup
  QUIT,      // the user quits: the buffers are given up, and the backups they held
  RESTART,   // every modified buffer gets a backup beside its file, or the save fails
  SHUTDOWN,  // SIGTERM, a lost display: a backup for every modified buffer, in the user's
             // private directory when no name beside its file can be had
};

// What the daemon's start-up and end ask of the rest of the program (saved state,
// About window, splash, launch icon, configuration write-back), installed at start-up.
// Each may be null: the daemon then does without it (tests run it so).
struct StartupSeams {
  // Reads the saved state from state (open for reading); reopens the windows
  // unless reopen is false. True when it reopened at least one window.
  bool (*restore_state)(FILE* state, bool reopen) = nullptr;
  // Writes the saved state, with backups of the modified buffers as how says. False when
  // something could not be written (a restart is then cancelled).
  bool (*save_state)(StateSave how) = nullptr;
  // Takes back the backups of a RESTART save whose restart did not happen.
  void (*discard_backups)() = nullptr;
  // The buffers whose backups the last save_state could not write: each file (or "an untitled
  // buffer") and why, separated by "; ". Empty when there were none.
  std::string (*backup_failures)() = nullptr;
  // The backups and the state written from the handler of a fatal signal: nothing allocated,
  // no lock, no toolkit call. False when something could not be written.
  bool (*fault_save)() = nullptr;
  // First run (no rc file yet): the About window, centred.
  void (*show_about)() = nullptr;
  // The splash window; the daemon hides it after three seconds.
  void (*show_splash)() = nullptr;
  void (*hide_splash)() = nullptr;
  // The launch icon, at the geometry of the option launch_icon_geometry
  // (w, h -1 when not given; x, y as the geometry grammar gives them).
  void (*show_launch_icon)(int w, int h, int x, int y) = nullptr;
  // Writes back the configuration files changed while running.
  void (*write_back_config)() = nullptr;
};
extern StartupSeams startup_seams;

namespace quelmd {

// Process-wide state of the daemon (daemon.cpp).
extern bool debug_mode;            // -b or -de...: port 6020 + uid, .quelmrc-debug
extern int listen_fd;              // the listening socket, -1 when none
extern std::string own_exe;        // the running executable, read once at start
extern char geometry_string[64];   // the launch icon's geometry, passed again at restart
extern QuelmEdit* new_win;         // newest window still waiting for the pointer
extern unsigned read_deadline_ms;  // a request must arrive whole within this
// The directory the daemon started in, recorded at start-up: the names of files that clients
// give, that the saved state holds and that prompts take are relative to it (an empty one, in a
// process that is no daemon: the current directory).
extern std::string start_dir;

// ---- daemon_signals.cpp

// Installs SIGPIPE ignored, SIGTERM and SIGHUP through a self-pipe watched by
// the main loop, the fatal signals (SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE) on an
// alternate stack, the X I/O error handler, and the handler that reports X protocol errors
// instead of ending the process.
void install_signal_handlers();

// ---- daemon.cpp

// Moves the pointer and the keyboard to the window of w; without move_pointer, only the
// keyboard.
void warp_pointer(QuelmWidget* w, bool move_pointer = true);

// Gives the keyboard, once the main loop runs, to the current tab of e: the window that had
// it before a restart. The pointer moves there too when the option warp_pointer asks for it.
void hand_keyboard(QuelmEdit* e);

// Quits (or restarts) the daemon. Unless force, asks in win's prompt (null: the newest
// window's) when a buffer is modified; a refusal changes nothing. Returns only when refused or
// when a restart failed.
void quit_quelmd(bool restart, QuelmEdit* win, bool force);

// The main loop, with the delayed pointer move into new windows. Never returns.
[[noreturn]] void main_loop();

// The whole of the daemon's life after the first two scans of the command line.
int run_daemon(int argc, char** argv, bool wait_flag, bool alt_display, bool view);

}  // namespace quelmd
