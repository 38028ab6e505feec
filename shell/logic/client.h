// The command-line client: turns its arguments into a request and hands it to the user's daemon.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/logic/wire.h"

namespace client {

// The usage text shown for a bad switch (standard error).
extern const char USAGE_TEXT[];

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
bool spawn_detached(const std::vector<std::string>& args);

// Starts this program (the running executable) as the daemon: its path, then
// "-debug" in debug runs, then "-daemon".
bool start_daemon_process(bool debug);

// The client: returns the process's exit status.
int run_client(int argc, char** argv, const ClientEnv& env);
int run_client(int argc, char** argv);

}  // namespace client

using client::run_client;
