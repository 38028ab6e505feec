// Window making: the windows that a client's request, or the command line at start, opens its
// files in, and the clients that wait for them. Nothing here knows how a client is reached (the
// request server does: shell/request_server.h).
#pragma once

#include <vector>

#include "shell/logic/wire.h"
#include "shell/waiter.h"

class QuelmEdit;

namespace quelmd {

// A window of def_width x def_height, placed near the pointer when the option
// asks for it, otherwise where the toolkit puts it; client waits for it to close.
QuelmEdit* empty_window(Waiter client);

// Opens the files of a request: the first in a new window, the others as tabs of
// it; client (when it waits) waits for that window to close. Returns the last
// window made, or null when none was. *cancelled tells that the window closed
// during its own load (telling its client "go" if it had one).
QuelmEdit* load_files(const wire::Filereq* files, int n, bool fundamental, Waiter client,
                      bool* cancelled = nullptr);

// Lets the new window be drawn before the next request (bounded: never waits
// for an event that may not come).
void settle();

// The clients that wait for windows, each once, every window forgetting its own: for the
// daemon's end, when all of them are told "go" at once.
std::vector<Waiter> take_every_waiter();

}  // namespace quelmd
