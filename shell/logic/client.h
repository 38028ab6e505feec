// The command-line client: turns its arguments into a request and hands it to the user's daemon.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/logic/wire.h"

namespace client {

// The usage text shown for a bad switch (standard error).
extern const char USAGE_TEXT[];

// ======== The switches ========
// What an argument beginning with '-' names. Long switches may be shortened to any prefix
// that still tells them apart; "--" ends the switches: every argument after it is a file.
enum class Switch {
  END_OF_SWITCHES,  // --
  ALT_DISPLAY,      // -a(lt-display)
  B,                // -b: the debug port
  DEBUG,            // -de(bug)
  DAEMON,           // -d(aemon)
  F,                // -f: a font size or the Fundamental mode, by the argument after it
  FUNDMD,           // -fu(ndmd)
  FONTSIZE,         // -fo(ntsize) size
  GEOMETRY,         // -g value
  LIST_NEWEST,      // -i
  LIST_OLDEST,      // -I
  NO_LAUNCH_ICON,   // -l, -no-l(aunch-icon)
  NO_FORK,          // -n(o-fork)
  NO_QUELMRC,       // -no-qu(elmrc)
  NO_SPLASH,        // -s, -no-s(plash)
  NO_REOPEN,        // -r, -no-r(eopen)
  QUIT,             // -q(uit)
  VIEW,             // -v(iew)
  WAIT,             // -w(ait)
  UNKNOWN,
};
// arg begins with '-'.
Switch classify_switch(const char* arg);
// The words for a switch no form of which is known (prog is argv[0]), usage text included.
std::string unknown_switch_message(const std::string& prog, const char* arg);

// What the client's command line asks for, read whole before any connection.
struct ClientArgs {
  enum class Action {
    SEND,         // connect (starting the daemon if need be) and send the request
    USAGE,        // print USAGE_TEXT, exit 1
    LIST_OLDEST,  // -I: list the file history, oldest first
    LIST_NEWEST,  // -i: the same, newest first
    ERROR,        // print error, exit 1
  };
  Action action = Action::SEND;
  std::string error;  // the whole message, newline included
  bool debug = false;
  // The server's own switches of the usage (-alt-display, -no-quelmrc, -no-splash,
  // -no-launch-icon, -no-reopen, -fontsize size), in the order given: passed on to a daemon
  // started for the request; one that runs already cannot take them.
  struct ServerSwitch {
    std::string typed;               // as given, with its value ("-fo 14")
    std::vector<std::string> words;  // for the daemon, in full ("-fontsize", "14")
  };
  std::vector<ServerSwitch> server_switches;
  wire::Request request;
};

// Scans argv (argv[0] is the program's name). cwd makes relative names
// absolute; when it is empty a relative name is an error. pid is the wait pid
// that -w sends.
ClientArgs scan_client_args(int argc, const char* const* argv, const std::string& cwd, int pid);

// What the client reaches outside itself; tests replace the daemon and the port.
struct ClientEnv {
  int port = -1;  // -1: the user's port (2020 or 6020 plus the effective uid)
  // Starts the daemon in the background; empty: runs this program with -daemon.
  std::function<bool(bool debug)> start_daemon;
  // Lists the file history for -I (true) and -i (false); returns the exit status.
  // Empty: nothing is listed, status 0.
  std::function<int(bool oldest_first)> list_history;
  int tries = 50;                 // connection tries after starting the daemon
  int try_interval_ms = 50;       // pause before each try
  int answer_timeout_ms = 30000;  // for the daemon's "ack"
};

// Runs args[0] with args in the background, detached: a session of its own,
// standard input from /dev/null, standard output and error kept, and not a
// child of this process (no zombie is left). fork and exec, no shell. False
// when the fork failed; an exec failure shows only as the program not running.
// keep_fd, when not -1, is inherited; env, when not empty ("NAME=value"), is added to the
// environment (in place of NAME's value there).
bool spawn_detached(const std::vector<std::string>& args, int keep_fd = -1,
                    const std::string& env = std::string());

// The words of the command that starts this program (exe, the running executable) as the
// daemon: exe, then "-debug" in debug runs, then "-daemon", then the server switches.
std::vector<std::string> daemon_command(const std::string& exe, bool debug,
                                        const std::vector<ClientArgs::ServerSwitch>& switches);
// What a client says on standard error when the daemon that served it was running already:
// the server switches it was given and did not take; empty when there were none.
std::string switches_not_taken(const std::string& prog,
                               const std::vector<ClientArgs::ServerSwitch>& switches);

// Starts the daemon with daemon_command. Returns the channel on which the daemon says why it
// did not start (start_report), or -1.
int start_daemon_process(bool debug, const std::vector<ClientArgs::ServerSwitch>& switches);

// The client: returns the process's exit status.
int run_client(int argc, char** argv, const ClientEnv& env);
int run_client(int argc, char** argv);

}  // namespace client

using client::run_client;
