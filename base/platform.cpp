// X11 stand-ins for the desktop services the editor expects, behind plain functions: the only
// file that calls Xlib directly.
#include "base/platform.h"

#include <FL/Fl.H>
#include <FL/Fl_Device.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/fl_utf8.h>
#include <FL/x.H>

#include <poll.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>
#include <unordered_map>

// The widget that asked for the selection being delivered (the toolkit's own).
extern FL_EXPORT Fl_Widget* fl_selection_requestor;
// The Xft font the toolkit selected last, and its plain label's measure (the toolkit's own;
// its headers declare them only for its own build).
extern FL_EXPORT void* fl_xftfont;
FL_EXPORT void fl_normal_measure(const Fl_Label* label, int& w, int& h);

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

// ---- Characters the current font lacks ----

namespace {

// The fonts that stand in for one font of the toolkit, and which of them draws each character
// met so far that the font lacks (null: none has it, the font's own box is drawn).
struct StandIns {
  XftFont* font = nullptr;
  // Held so that a font the toolkit closes and another one opened at the same address are
  // never taken for each other.
  FcPattern* pattern = nullptr;
  std::vector<XftFont*> fonts;
  std::unordered_map<FcChar32, XftFont*> chosen;
};

std::vector<std::unique_ptr<StandIns>>& stand_in_tables() {
  static std::vector<std::unique_ptr<StandIns>> tables;
  return tables;
}

// The stand-ins of a font; the last one asked for first, as a text asks for one font at a time.
StandIns& stand_ins_of(XftFont* font) {
  auto& tables = stand_in_tables();
  static StandIns* last = nullptr;
  if (last && last->font == font && last->pattern == font->pattern) return *last;
  for (auto& t : tables)
    if (t->font == font && t->pattern == font->pattern) return *(last = t.get());
  auto t = std::make_unique<StandIns>();
  t->font = font;
  t->pattern = font->pattern;
  FcPatternReference(t->pattern);
  tables.push_back(std::move(t));
  return *(last = tables.back().get());
}

// Opens the font that fontconfig ranks first for a font like `like` (family, size, weight,
// slant; the user's language joins as fontconfig adds it) among those that have character c;
// null when no installed font has it.
XftFont* open_stand_in(XftFont* like, FcChar32 c) {
  FcPattern* want = FcPatternCreate();
  if (!want) return nullptr;
  FcChar8* family = nullptr;
  if (FcPatternGetString(like->pattern, FC_FAMILY, 0, &family) == FcResultMatch)
    FcPatternAddString(want, FC_FAMILY, family);
  double pixels = 0;
  if (FcPatternGetDouble(like->pattern, FC_PIXEL_SIZE, 0, &pixels) == FcResultMatch)
    FcPatternAddDouble(want, FC_PIXEL_SIZE, pixels);
  int value = 0;
  if (FcPatternGetInteger(like->pattern, FC_WEIGHT, 0, &value) == FcResultMatch)
    FcPatternAddInteger(want, FC_WEIGHT, value);
  if (FcPatternGetInteger(like->pattern, FC_SLANT, 0, &value) == FcResultMatch)
    FcPatternAddInteger(want, FC_SLANT, value);
  // The font must have c; it ranks higher the more it has of the characters around c, so
  // that a symbol font holding a few ideographs does not draw them among another font's.
  if (FcCharSet* near = FcCharSetCreate()) {
    FcCharSetAddChar(near, c);
    for (FcChar32 k = 0; k < 128; k += 8) FcCharSetAddChar(near, (c & ~FcChar32(127)) + k);
    FcPatternAddCharSet(want, FC_CHARSET, near);
    FcCharSetDestroy(near);
  }
  FcConfigSubstitute(nullptr, want, FcMatchPattern);
  XftDefaultSubstitute(fl_display, fl_screen, want);
  FcResult result;
  FcFontSet* ranked = FcFontSort(nullptr, want, FcTrue, nullptr, &result);
  XftFont* found = nullptr;
  for (int i = 0; ranked && i < ranked->nfont; i++) {
    FcCharSet* has = nullptr;
    if (FcPatternGetCharSet(ranked->fonts[i], FC_CHARSET, 0, &has) != FcResultMatch ||
        !FcCharSetHasChar(has, c))
      continue;
    // Opening takes the prepared pattern over, or leaves it to be freed.
    if (FcPattern* ready = FcFontRenderPrepare(nullptr, want, ranked->fonts[i])) {
      found = XftFontOpenPattern(fl_display, ready);
      if (!found) FcPatternDestroy(ready);
    }
    break;
  }
  if (ranked) FcFontSetDestroy(ranked);
  FcPatternDestroy(want);
  return found;
}

// Every character that some installed font has. A text in a script no font covers would
// otherwise rank every font again for each of its characters.
const FcCharSet* installed_characters() {
  static FcCharSet* all = [] {
    FcCharSet* sum = FcCharSetCreate();
    FcPattern* any = FcPatternCreate();
    FcObjectSet* wanted = FcObjectSetBuild(FC_CHARSET, nullptr);
    FcFontSet* fonts = sum && any && wanted ? FcFontList(nullptr, any, wanted) : nullptr;
    for (int i = 0; fonts && i < fonts->nfont; i++) {
      FcCharSet* has = nullptr;
      if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &has) == FcResultMatch)
        FcCharSetMerge(sum, has, nullptr);
    }
    if (fonts) FcFontSetDestroy(fonts);
    if (wanted) FcObjectSetDestroy(wanted);
    if (any) FcPatternDestroy(any);
    return sum;
  }();
  return all;
}

// The font that draws character c of a text in `font`: the font itself when it has c.
XftFont* font_for(XftFont* font, FcChar32 c) {
  if (c < 0x80 || FcCharSetHasChar(font->charset, c)) return font;
  StandIns& s = stand_ins_of(font);
  auto it = s.chosen.find(c);
  if (it != s.chosen.end()) return it->second ? it->second : font;
  XftFont* use = nullptr;
  for (XftFont* f : s.fonts)
    if (FcCharSetHasChar(f->charset, c)) {
      use = f;
      break;
    }
  if (!use && FcCharSetHasChar(installed_characters(), c) && (use = open_stand_in(font, c))) {
    // Two characters can lead to one font: it is kept once.
    if (std::find(s.fonts.begin(), s.fonts.end(), use) == s.fonts.end())
      s.fonts.push_back(use);
    else
      XftFontClose(fl_display, use);
  }
  // A text of many scripts stays bounded: the choices are made again, the fonts kept.
  if (s.chosen.size() >= 65536) s.chosen.clear();
  s.chosen.emplace(c, use);
  return use ? use : font;
}

// The toolkit's current font as Xft opened it, or null when none is selected. The toolkit
// records it only when its font changes, and each drawing surface keeps a font of its own:
// after drawing into another surface the record can name that surface's font. Selecting the
// current font again, from the toolkit's own cache, makes the record right.
XftFont* current_font() {
  Fl_Graphics_Driver* d = fl_graphics_driver;
  if (!fl_display || !d || !d->font_descriptor()) return nullptr;
  d->font_descriptor(nullptr);
  d->font(d->font(), d->size());
  return static_cast<XftFont*>(fl_xftfont);
}

// A stretch of a text that one font draws: bytes [start, end), and its characters when the
// font is a stand-in (the toolkit draws its own font's stretches from the bytes).
struct Stretch {
  XftFont* font;
  int start, end;
  std::vector<FcChar32> chars;
};

// Cuts text into stretches by the font that draws each character; false when the current
// font draws it all, as the toolkit would.
bool cut_by_font(const char* text, int n, XftFont*& own, std::vector<Stretch>& out) {
  out.clear();
  own = nullptr;
  const char* end = text + n;
  const char* p = text;
  while (p < end && static_cast<unsigned char>(*p) < 0x80) p++;
  if (p == end) return false;
  own = current_font();
  if (!own) return false;
  bool others = false;
  p = text;
  while (p < end) {
    int len = 1;
    FcChar32 c = static_cast<unsigned char>(*p);
    if (c >= 0x80) {
      c = fl_utf8decode(p, end, &len);
      if (len < 1) len = 1;
    }
    XftFont* f = font_for(own, c);
    others = others || f != own;
    int at = int(p - text);
    if (out.empty() || out.back().font != f) out.push_back({f, at, at, {}});
    out.back().end = at + len;
    if (f != own) out.back().chars.push_back(c);
    p += len;
  }
  return others;
}

int stand_in_width(XftFont* f, const std::vector<FcChar32>& chars) {
  XGlyphInfo g;
  XftTextExtents32(fl_display, f, chars.data(), int(chars.size()), &g);
  return g.xOff;
}

// Where the toolkit's image surfaces draw user coordinates: they move them by the
// translation they set, which the display itself never does for text.
void device_point(int& x, int& y) {
  if (Fl_Surface_Device::surface() == Fl_Display_Device::display_device()) return;
  double fx = x, fy = y;
  x = int(std::lround(fl_transform_x(fx, fy)));
  y = int(std::lround(fl_transform_y(fx, fy)));
}

}  // namespace

void draw_text(const char* text, int n, int x, int y) {
  static std::vector<Stretch> stretches;
  XftFont* own = nullptr;
  if (!text || n <= 0) return;
  if (!fl_window || !cut_by_font(text, n, own, stretches)) {
    fl_draw(text, n, x, y);
    return;
  }
  // The stand-ins are drawn as the toolkit draws: the current colour, clip and drawable.
  Region clip = fl_clip_region();
  if (clip && XEmptyRegion(clip)) return;
  XftDraw* draw = XftDrawCreate(fl_display, fl_window, fl_visual->visual, fl_colormap);
  if (!draw) {
    fl_draw(text, n, x, y);
    return;
  }
  XftDrawSetClip(draw, clip);
  Fl_Color colour = fl_color();
  uchar r, g, b;
  Fl::get_color(colour, r, g, b);
  XftColor xc;
  xc.pixel = fl_xpixel(colour);
  xc.color.red = static_cast<unsigned short>(r * 0x101);
  xc.color.green = static_cast<unsigned short>(g * 0x101);
  xc.color.blue = static_cast<unsigned short>(b * 0x101);
  xc.color.alpha = 0xFFFF;
  int at = x;
  for (const Stretch& s : stretches) {
    if (s.font == own) {
      fl_draw(text + s.start, s.end - s.start, at, y);
      at += int(fl_width(text + s.start, s.end - s.start));
    } else {
      int dx = at, dy = y;
      device_point(dx, dy);
      XftDrawString32(draw, &xc, s.font, dx, dy, s.chars.data(), int(s.chars.size()));
      at += stand_in_width(s.font, s.chars);
    }
  }
  XftDrawDestroy(draw);
}

double text_width(const char* text, int n) {
  static std::vector<Stretch> stretches;
  XftFont* own = nullptr;
  if (!text || n <= 0) return 0;
  if (!cut_by_font(text, n, own, stretches)) return fl_width(text, n);
  double sum = 0;
  for (const Stretch& s : stretches)
    sum += s.font == own ? fl_width(text + s.start, s.end - s.start)
                         : double(stand_in_width(s.font, s.chars));
  return sum;
}

namespace {

// The toolkit places each line of a label by its own width: the line moves by what the
// stand-ins add, as its alignment asks.
int label_room = 0;
Fl_Align label_align = 0;

void label_line(const char* text, int n, int x, int y) {
  int theirs = int(fl_width(text, n) + .5), ours = int(text_width(text, n) + .5);
  if (theirs != ours && !(label_align & FL_ALIGN_LEFT)) {
    if (label_align & FL_ALIGN_RIGHT)
      x -= ours - theirs;
    else
      x += (label_room - ours) / 2 - (label_room - theirs) / 2;
  }
  draw_text(text, n, x, y);
}

void fallback_label(const Fl_Label* o, int x, int y, int w, int h, Fl_Align align) {
  fl_font(o->font, o->size);
  fl_color(static_cast<Fl_Color>(o->color));
  label_room = w;
  label_align = align;
  fl_draw(o->value, x, y, w, h, align, label_line, o->image);
}

}  // namespace

int fallback_label_type() {
  static const int type = [] {
    Fl::set_labeltype(Fl_Labeltype(FL_FREE_LABELTYPE), fallback_label, fl_normal_measure);
    return int(FL_FREE_LABELTYPE);
  }();
  return type;
}

}  // namespace platform
