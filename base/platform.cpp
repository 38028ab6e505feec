// X11 stand-ins for the desktop services the editor expects, behind plain functions: the only
// file that calls Xlib directly.
#include "base/platform.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <poll.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>

// The widget that asked for the selection being delivered (the toolkit's own).
extern FL_EXPORT Fl_Widget* fl_selection_requestor;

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

void accept_drops(void* display, unsigned long window) {
  Display* d = static_cast<Display*>(display);
  if (!d || !window) return;
  Atom aware = XInternAtom(d, "XdndAware", False);
  long version = 4;
  XChangeProperty(d, window, aware, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&version), 1);
  XFlush(d);
}

// ---- The time stamp of the X event being handled ----

bool frame_extents(void* display, unsigned long window, int extents[4]) {
  for (int i = 0; i < 4; i++) extents[i] = 0;
  Display* d = static_cast<Display*>(display);
  if (!d || !window) return false;
  Atom prop = XInternAtom(d, "_NET_FRAME_EXTENTS", True);
  if (prop == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  bool ok = XGetWindowProperty(d, window, prop, 0, 4, False, XA_CARDINAL, &type, &format, &n,
                               &after, &data) == Success &&
            type == XA_CARDINAL && format == 32 && n == 4 && data;
  if (ok) {
    const long* v = reinterpret_cast<const long*>(data);
    // A frame wider than a screen is no frame.
    for (int i = 0; i < 4; i++) extents[i] = v[i] >= 0 && v[i] < 4096 ? int(v[i]) : 0;
  }
  if (data) XFree(data);
  return ok;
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
  survive_x_errors();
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

// ---- Errors of the X protocol ----

namespace {

// The major request codes of the server's extensions and their names, learned when the
// handler is installed: the handler itself may send no request.
struct ExtensionName {
  int major;
  char name[32];
};
constexpr int MAX_EXTENSIONS = 64;
ExtensionName extension_names[MAX_EXTENSIONS];
int n_extension_names = 0;
bool extensions_learned = false;

void learn_extension_names(Display* d) {
  if (extensions_learned || !d) return;
  extensions_learned = true;
  int n = 0;
  char** names = XListExtensions(d, &n);
  if (!names) return;
  for (int i = 0; i < n && n_extension_names < MAX_EXTENSIONS; i++) {
    int major = 0, first_event = 0, first_error = 0;
    if (!names[i] || !XQueryExtension(d, names[i], &major, &first_event, &first_error)) continue;
    ExtensionName& e = extension_names[n_extension_names++];
    e.major = major;
    snprintf(e.name, sizeof e.name, "%s", names[i]);
  }
  XFreeExtensionList(names);
}

// A kind of error: what went wrong, and in which request. Each is told once.
struct ErrorKind {
  unsigned char error, request, minor;
};
constexpr int MAX_KINDS = 64;
ErrorKind told_kinds[MAX_KINDS];
int n_told_kinds = 0;
bool told_too_many = false;

bool already_told(const XErrorEvent& e) {
  for (int i = 0; i < n_told_kinds; i++) {
    const ErrorKind& k = told_kinds[i];
    if (k.error == e.error_code && k.request == e.request_code && k.minor == e.minor_code)
      return true;
  }
  return false;
}

// The request's name: the core ones from Xlib's error database, an extension's by its name
// and minor code.
void request_name(Display* d, const XErrorEvent& e, char* out, int size) {
  if (e.request_code < 128) {
    char key[16], fallback[16];
    snprintf(key, sizeof key, "%d", e.request_code);
    snprintf(fallback, sizeof fallback, "%d", e.request_code);
    XGetErrorDatabaseText(d, "XRequest", key, fallback, out, size);
    return;
  }
  for (int i = 0; i < n_extension_names; i++) {
    if (extension_names[i].major == e.request_code) {
      snprintf(out, size_t(size), "%s.%d", extension_names[i].name, e.minor_code);
      return;
    }
  }
  snprintf(out, size_t(size), "%d.%d", e.request_code, e.minor_code);
}

// Xlib's default handler ends the process, and with it every unsaved buffer, over a window
// another program destroyed. An error is about one request, which failed and is done with:
// it is told, once per kind so that a window drawn into after it went cannot flood the
// standard error, and the program goes on.
int on_x_error(Display* d, XErrorEvent* e) {
  if (!e || already_told(*e)) return 0;
  if (n_told_kinds == MAX_KINDS) {
    if (!told_too_many)
      fputs("quelm: more kinds of X errors came; they are ignored and not reported\n", stderr);
    told_too_many = true;
    return 0;
  }
  told_kinds[n_told_kinds++] = {e->error_code, e->request_code, e->minor_code};
  char what[160] = "";
  XGetErrorText(d, e->error_code, what, sizeof what);
  char request[96] = "";
  request_name(d, *e, request, sizeof request);
  fprintf(stderr,
          "quelm: X error ignored: %s, request %s, resource 0x%lx (later errors of this kind "
          "are not reported)\n",
          what, request, e->resourceid);
  return 0;
}

// The toolkit meets the destruction of one of its windows by another program by showing the
// window again in a new X window, and on its way moves its text drawing off the old one, which
// it can do only once text has been drawn: a window destroyed before any text was drawn would
// end the process there. Text is drawn once, into a pixel of its own, before the toolkit
// handles such an event.
int before_window_destroyed(void* event, void*) {
  const XEvent* ev = static_cast<const XEvent*>(event);
  if (!ev || ev->type != DestroyNotify || !fl_find(ev->xdestroywindow.window)) return 0;
  static Fl_Offscreen pixel = 0;
  if (pixel) return 0;
  pixel = fl_create_offscreen(1, 1);  // kept: the drawing may refer to it until it moves on
  fl_begin_offscreen(pixel);
  fl_font(FL_HELVETICA, 10);
  fl_color(FL_BLACK);
  fl_draw("x", 0, 0);
  fl_end_offscreen();
  return 0;
}

}  // namespace

void survive_x_errors() {
  static bool watching = false;
  XSetErrorHandler(on_x_error);
  learn_extension_names(fl_display);
  if (!watching) Fl::add_system_handler(before_window_destroyed, nullptr);
  watching = true;
}

bool destroyed_by_other_client(const Fl_Window* window) {
  const XEvent* ev = fl_xevent;
  return window && ev && Fl::event() == FL_CLOSE && ev->type == DestroyNotify &&
         ev->xdestroywindow.window == fl_xid(window);
}

// ---- Pastes sent in pieces ----

namespace {

const size_t* paste_bound = nullptr;
void (*paste_refused)(Fl_Widget*, const std::string&) = nullptr;
// A sender that sends no piece for this long has given up.
constexpr int PASTE_STALL_MS = 5000;

struct PropertyWatch {
  Window window;
  Atom property;
};

Bool is_new_piece(Display*, XEvent* ev, XPointer arg) {
  const PropertyWatch* w = reinterpret_cast<const PropertyWatch*>(arg);
  return ev->type == PropertyNotify && ev->xproperty.window == w->window &&
         ev->xproperty.atom == w->property && ev->xproperty.state == PropertyNewValue;
}

// Waits for the sender's next piece; false when none comes within the stall time. Other
// events stay queued for the toolkit.
bool wait_for_piece(Display* d, PropertyWatch& watch) {
  using clock = std::chrono::steady_clock;
  const auto end = clock::now() + std::chrono::milliseconds(PASTE_STALL_MS);
  XEvent ev;
  for (;;) {
    if (XCheckIfEvent(d, &ev, is_new_piece, reinterpret_cast<XPointer>(&watch))) return true;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - clock::now()).count();
    if (left <= 0) return false;
    XFlush(d);
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    poll(&p, 1, int(std::min<long long>(left, 100)));
  }
}

std::string latin1_to_utf8(const std::string& in) {
  std::string out;
  out.reserve(in.size());
  for (unsigned char c : in) {
    if (c < 0x80) {
      out.push_back(char(c));
    } else {
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// Gathers the pieces of an INCR transfer; the outcome is one of the three below.
enum class Gathered { whole, too_long, stalled };

Gathered gather_pieces(Display* d, Window window, Atom property, size_t bound, std::string& text,
                       bool& latin1) {
  XWindowAttributes at;
  if (XGetWindowAttributes(d, window, &at) && !(at.your_event_mask & PropertyChangeMask))
    XSelectInput(d, window, at.your_event_mask | PropertyChangeMask);
  PropertyWatch watch{window, property};
  // Deleting the announcement asks the sender for the first piece.
  XDeleteProperty(d, window, property);
  XFlush(d);
  bool too_long = false;
  bool first = true;
  for (;;) {
    if (!wait_for_piece(d, watch)) return Gathered::stalled;
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    // Deleted as it is read: that asks for the next piece.
    if (XGetWindowProperty(d, window, property, 0, 1L << 28, True, AnyPropertyType, &type, &format,
                           &n, &after, &data) != Success)
      return Gathered::stalled;
    if (n == 0) {  // the empty piece ends the transfer
      if (data) XFree(data);
      break;
    }
    if (first) latin1 = type == XA_STRING;
    first = false;
    if (format == 8 && !too_long) {
      if (n > bound || text.size() > bound - n) {
        too_long = true;
        std::string().swap(text);
      } else {
        text.append(reinterpret_cast<const char*>(data), n);
      }
    }
    if (data) XFree(data);
  }
  return too_long ? Gathered::too_long : Gathered::whole;
}

int on_selection_notify(void* event, void*) {
  XEvent* ev = static_cast<XEvent*>(event);
  if (!ev || ev->type != SelectionNotify || ev->xselection.property == None) return 0;
  Display* d = ev->xselection.display;
  static Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
  static Atom incr = XInternAtom(d, "INCR", False);
  // Drops answer their sender once read: the toolkit keeps them.
  if (ev->xselection.selection != XA_PRIMARY && ev->xselection.selection != clipboard) return 0;
  Window window = ev->xselection.requestor;
  Atom property = ev->xselection.property;
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, window, property, 0, 0, False, AnyPropertyType, &type, &format, &n,
                         &after, &data) != Success)
    return 0;
  if (data) XFree(data);
  if (type != incr) return 0;
  std::string text;
  bool latin1 = false;
  size_t bound = paste_bound ? *paste_bound : 0;
  Gathered got = gather_pieces(d, window, property, bound, text, latin1);
  Fl_Widget* who = fl_selection_requestor;
  if (!who) return 1;
  if (got != Gathered::whole) {
    if (paste_refused)
      paste_refused(who, got == Gathered::too_long
                             ? "Paste refused: longer than " + std::to_string(bound) + " bytes"
                             : std::string("Paste lost: the other program stopped sending it"));
    return 1;
  }
  if (latin1) text = latin1_to_utf8(text);
  Fl::e_text = &text[0];
  Fl::e_length = int(text.size());
  Fl::e_clipboard_type = Fl::clipboard_plain_text;
  int old_event = Fl::e_number;
  who->handle(Fl::e_number = FL_PASTE);
  Fl::e_number = old_event;
  Fl::e_text = const_cast<char*>("");
  Fl::e_length = 0;
  return 1;
}

}  // namespace

void receive_large_pastes(const size_t* max_bytes,
                          void (*refused)(Fl_Widget* widget, const std::string& why)) {
  static bool installed = false;
  paste_bound = max_bytes;
  paste_refused = refused;
  if (!installed) Fl::add_system_handler(on_selection_notify, nullptr);
  installed = true;
}

}  // namespace platform
