// X11 stand-ins for the desktop services the editor expects, behind plain functions: the only
// file that calls Xlib directly.
#include "base/platform.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <X11/Xlib.h>

namespace platform {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decodes s; false when an escape is malformed or gives a NUL.
bool percent_decode(const std::string& s, std::string& out) {
  out.clear();
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    if (i + 2 >= s.size()) return false;
    int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
    if (hi < 0 || lo < 0) return false;
    char c = char(hi * 16 + lo);
    if (c == '\0') return false;
    out += c;
    i += 2;
  }
  return true;
}

bool is_local_host(const std::string& host) {
  if (host.empty() || host == "localhost") return true;
  char name[256];
  if (gethostname(name, sizeof name) != 0) return false;
  name[sizeof name - 1] = '\0';
  return host == name;
}

bool starts_with_nocase(const std::string& s, const char* prefix) {
  size_t n = strlen(prefix);
  return s.size() >= n && strncasecmp(s.c_str(), prefix, n) == 0;
}

// The path of one line of a drop, or "" when the line names no local file.
std::string path_of(const std::string& line) {
  // No file name holds a NUL.
  if (line.empty() || line[0] == '#' || line.find('\0') != std::string::npos) return "";
  std::string path;
  if (starts_with_nocase(line, "file:")) {
    std::string rest = line.substr(5);
    if (rest.compare(0, 2, "//") == 0) {
      size_t slash = rest.find('/', 2);
      if (slash == std::string::npos) return "";
      if (!is_local_host(rest.substr(2, slash - 2))) return "";
      rest = rest.substr(slash);
    }
    if (rest.empty() || rest[0] != '/') return "";
    // A query or fragment is no part of a file's name.
    size_t cut = rest.find_first_of("?#");
    if (cut != std::string::npos) rest.resize(cut);
    if (!percent_decode(rest, path)) return "";
  } else {
    if (line[0] != '/') return "";
    struct stat st;
    if (stat(line.c_str(), &st) != 0) return "";
    path = line;
  }
  if (path.size() >= PATH_MAX) return "";
  return path;
}

}  // namespace

std::vector<std::string> decode_uri_list(const char* text, size_t len, size_t max_files) {
  std::vector<std::string> files;
  if (!text) return files;
  size_t start = 0;
  while (start < len && files.size() < max_files) {
    const void* nl = memchr(text + start, '\n', len - start);
    size_t end = nl ? size_t(static_cast<const char*>(nl) - text) : len;
    std::string line(text + start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string path = path_of(line);
    if (!path.empty()) files.push_back(path);
    start = end + 1;
  }
  return files;
}

namespace {

void raise_and_focus(void* display, unsigned long window, bool move_pointer) {
  Display* d = static_cast<Display*>(display);
  if (!d || !window) return;
  XRaiseWindow(d, window);
  XWindowAttributes at;
  if (XGetWindowAttributes(d, window, &at) && at.map_state == IsViewable) {
    if (move_pointer) XWarpPointer(d, None, window, 0, 0, 0, 0, at.width / 2, at.height / 2);
    XSetInputFocus(d, window, RevertToParent, CurrentTime);
  }
  XFlush(d);
}

}  // namespace

void focus_new_window(void* display, unsigned long window) {
  raise_and_focus(display, window, true);
}

void focus_window(void* display, unsigned long window) {
  raise_and_focus(display, window, false);
}

// ---- The time stamp of the X event being handled ----


long long x_button_event_time_ms() {
  static bool have = false;
  static unsigned long last_time = 0;
  static long long high = 0;
  const XEvent* ev = fl_xevent;
  int e = Fl::event();
  if (!ev || (e != FL_PUSH && e != FL_RELEASE)) return -1;
  if (ev->type != ButtonPress && ev->type != ButtonRelease) return -1;
  unsigned long t = ev->xbutton.time & 0xFFFFFFFFul;
  if (have && t < last_time && last_time - t > 0x80000000ul) high += 1LL << 32;
  have = true;
  last_time = t;
  return high + (long long)t;
}

bool display_is_open() {
  return fl_display != nullptr;
}

bool open_display() {
  if (fl_display) return true;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  fl_open_display(d);
  return true;
}

namespace {
void (*display_lost_handler)() = nullptr;

// Xlib ends the process when this returns: the handler's last word is its own _exit.
int on_io_error(Display*) {
  if (display_lost_handler) display_lost_handler();
  _exit(1);
}
}  // namespace

void on_display_lost(void (*handler)()) {
  display_lost_handler = handler;
  if (fl_display) XSetIOErrorHandler(on_io_error);
}

}  // namespace platform
