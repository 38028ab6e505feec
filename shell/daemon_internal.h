// What the daemon's own files share and nothing else uses (the rest is in daemon.h).
#pragma once

#include <vector>

namespace quelmd {

// ---- daemon.cpp

// The shutdown of SIGTERM and SIGHUP, run from the main loop: nothing is asked.
void terminate_daemon();

// ---- daemon_signals.cpp

// The restart command line, built ahead so that the fault handler needs no memory.
extern std::vector<char*> restart_argv;
void build_restart_argv();

// Every descriptor past the standard ones closes at exec, and only then: when
// the exec fails, the listening socket and the windows' connections stay.
void close_on_exec_all();

}  // namespace quelmd
