// X11 stand-ins for the desktop services the editor expects, behind plain functions: the only
// file that calls Xlib directly.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class Fl_Widget;
class Fl_Window;

namespace platform {

// The files named by a drop. X11 programs send a URI list ("file:///a%20b", lines
// ended by CR LF or LF); some send plain text. file URIs on this host (no host,
// "localhost" or the host's own name) are percent-decoded; a plain line is taken
// when it is an absolute path that exists, so that dropped prose opens nothing.
// Comments, other schemes, names holding a NUL and names longer than PATH_MAX
// are left out; at most max_files names come back.
std::vector<std::string> decode_uri_list(const char* text, size_t len, size_t max_files = 256);

// Gives a newly opened top-level window the pointer and the keyboard: raises it,
// moves the pointer to its centre and focuses it (Xlib; display is the
// toolkit's Display*, window its X window). A window not yet viewable only
// gets raised: focusing it would be refused by the server. No synthetic
// click: on X11 it would land in the text.
void focus_new_window(void* display, unsigned long window);
// The same without moving the pointer: raised and focused.
void focus_window(void* display, unsigned long window);

// Marks a shown top-level window as a drop target (XdndAware, protocol version 4). The
// toolkit does so only for windows the window manager handles: an override-redirect window
// (the launch icon) would otherwise never be offered a drop.
void accept_drops(void* display, unsigned long window);

// The sizes of the frame a window manager put around a top-level window (_NET_FRAME_EXTENTS):
// left, right, top, bottom. False, and all 0, when the window has none.
bool frame_extents(void* display, unsigned long window, int extents[4]);

// The X server's time stamp, in milliseconds (carried past the 32-bit wrap), of the mouse
// button event the toolkit is handling right now; -1 when the event being handled is not
// a real button press or release.
long long x_button_event_time_ms();

// Opens the toolkit's connection to the X display unless it is open. False when
// there is no display: the toolkit would end the process on its own attempt, so
// the display is tried here first.
bool open_display();
// Whether the toolkit's connection to the display is open.
bool display_is_open();

// An error the X server reports about one request (a window another program destroyed, a
// resource already gone) never ends the process: Xlib's own handler would. Each kind (error
// code and request) is told once on standard error, later ones of that kind are passed over,
// and the program goes on. Installed by open_display; calling it again changes nothing.
void survive_x_errors();

// True while the toolkit handles the destruction of window's X window by another program (a
// desktop tool, a window manager, `xdotool windowclose`): the close request it then sends to
// the window's callback is no request of the user's. The toolkit gives a window still shown
// when the callback returns a new X window.
bool destroyed_by_other_client(const Fl_Window* window);

// Runs handler when the open connection to the display is lost (the X server went away),
// then ends the process with status 1. Nothing happens when no display is open.
void on_display_lost(void (*handler)());

// Takes over clipboard and selection pastes that another program sends in pieces (the
// X "INCR" transfer, used for large texts), which the toolkit cannot receive safely. The
// pieces are gathered in full, then handed to the widget that asked as one FL_PASTE event
// (text sent as Latin-1 is turned into UTF-8 first). A paste longer than *max_bytes (read
// at each paste), or one whose sender stops for seconds, is dropped whole and refused(who,
// why) is called with the widget and a message instead. Installed once; later calls change
// the callback and the bound.
void receive_large_pastes(const size_t* max_bytes,
                          void (*refused)(Fl_Widget* widget, const std::string& why));

// ---- Characters the current font lacks ----
// The toolkit takes every glyph of a text from the one font it opened, and shows a character
// that font lacks (Chinese, Japanese, most emoji in a Latin font) as an empty box. These two
// draw and measure UTF-8 text as the toolkit's fl_draw and fl_width do, in its current font,
// colour and clip, except that each character the font lacks comes from a font that
// fontconfig finds for it, of the same size, weight and slant (the box stays only where no
// installed font has the character). Bytes that are no valid UTF-8 are read as the toolkit
// reads them. Plain ASCII text goes straight to the toolkit.
void draw_text(const char* text, int n, int x, int y);
// The advance of the text as draw_text draws it: the sum of the advances of its characters,
// each in the font it is drawn with.
double text_width(const char* text, int n);
// A label type for widgets whose labels may hold such characters (file names): the toolkit's
// plain label, with its lines drawn through draw_text and placed by text_width.
int fallback_label_type();

}  // namespace platform
