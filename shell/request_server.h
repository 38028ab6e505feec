// The request server: the connections taken from the listening socket, their requests read
// within their deadline and served one at a time, and the answers ("ack", "go"). The windows a
// request makes are shell/window_making.h's; a client that waits goes to its window as a Waiter
// (shell/waiter.h).
#pragma once

namespace quelmd {

// Serves one connection of the listening descriptor (toolkit fd callback).
void sock_cb(int fd, void* data);

// Once the daemon is on its way out: the listening socket closes, and the connections
// taken but not served are closed unanswered.
void stop_listening();

// "go" to every waiting client, each connection closed once.
void release_all_clients();

}  // namespace quelmd
