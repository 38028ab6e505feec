// The channel through which a daemon started by a client tells it why it did not start: a
// pipe whose writing end the daemon inherits, named in its environment.
#pragma once

#include <string>

namespace start_report {

// The environment variable that names the inherited descriptor.
extern const char ENV_NAME[];

// ---- The daemon's side ----

// Takes the descriptor the environment names (a pipe), if any: it is not passed on to the
// programs the daemon starts, nor to a restarted daemon. Until done, a configuration error
// that ends the process is written there, with how to start without the file.
void adopt();
// Start-up is over: the channel closes, which the client reads as a start.
void done();

// ---- The client's side ----

// A pipe for a daemon to be started: read_fd stays with the client (close-on-exec), write_fd
// is for the daemon; env is the environment entry that names it. False when no pipe.
bool open_channel(int& read_fd, int& write_fd, std::string& env);

// Waits at most ms for the daemon's word on read_fd. FAILED: the daemon ended its start-up
// with a reason (in why, lines ending in '\n'); ENDED: the channel closed without a word (the
// daemon started, or ended without saying why); WAITING: nothing yet.
enum class Word { WAITING, ENDED, FAILED };
Word wait(int read_fd, int ms, std::string& why);

}  // namespace start_report
