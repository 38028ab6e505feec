// X11 stand-ins for the desktop services the editor expects, behind plain functions: the only
// file that calls Xlib directly.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// The files named by a drop. X11 programs send a URI list ("file:///a%20b", lines
// ended by CR LF or LF); some send plain text. file URIs on this host (no host,
// "localhost" or the host's own name) are percent-decoded; a plain line is taken
// when it is an absolute path that exists, so that dropped prose opens nothing.
// Comments, other schemes, names holding a NUL and names longer than PATH_MAX
// are left out; at most max_files names come back.
std::vector<std::string> decode_uri_list(const char* text, size_t len, size_t max_files = 256);

// Opens the toolkit's connection to the X display unless it is open. False when
// there is no display: the toolkit would end the process on its own attempt, so
// the display is tried here first.
bool open_display();
// Whether the toolkit's connection to the display is open.
bool display_is_open();

}  // namespace platform
