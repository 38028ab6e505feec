// What the daemon's own files share and nothing else uses (the rest is in daemon.h).
#pragma once

#include <optional>
#include <vector>

namespace quelmd {

// ---- daemon.cpp

// new_win gets the pointer too (a window made for the user), or only the keyboard (a window
// given back at start without the option warp_pointer).
extern bool new_win_moves_pointer;

// The shutdown of SIGTERM and SIGHUP, run from the main loop: nothing is asked.
void terminate_daemon();

// The font size given with -fontsize (or -f) at start, passed again at restart; unset without.
extern std::optional<int> font_size_switch;

// ---- daemon_signals.cpp

// The restart command line, built ahead so that the fault handler needs no memory.
extern std::vector<char*> restart_argv;
void build_restart_argv();

// Every descriptor past the standard ones closes at exec, and only then: when
// the exec fails, the listening socket and the windows' connections stay.
void close_on_exec_all();

}  // namespace quelmd
