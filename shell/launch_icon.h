// The launch icon: a small borderless window whose click opens an empty editor window, whose
// right click shows the About window, and on which dropped files open in one window of tabs.
#pragma once

#include <FL/Fl_Button.H>

class Fl_Double_Window;
class QuelmEdit;

// Size and place of the icon for the geometry of the option launch_icon_geometry (w, h -1
// when not given) on a screen of scr_w x scr_h.
struct LaunchIconPlace {
  int size = 32;
  int x = -1, y = -1;
  bool large_picture = false;  // drawn from the 48-pixel picture, not the 32-pixel one
};
LaunchIconPlace launch_icon_place(int w, int h, int x, int y, int scr_w, int scr_h);

// The icon's button: takes drops of file names.
class Drop : public Fl_Button {
 public:
  int armed = 0;  // a drop was released; its text comes as the next paste
  Drop(int x, int y, int w, int h) : Fl_Button(x, y, w, h) {}
  int handle(int event) override;
};

// The icon's callback: an empty window of the default size at the default place.
void new_window(Fl_Widget* w, void* data);
// Opens the files named by a drop's text (a URI list or absolute paths), the first in a new
// window and the others as its tabs. The window, or null when the text names no file.
QuelmEdit* open_dropped_files(const char* text, int len);
// A new icon window, not shown: a Drop button filling it, with the picture for its size.
Fl_Double_Window* make_launch_icon(int w, int h, int x, int y);
// Builds and shows the icon (once; later calls show it again).
Fl_Double_Window* show_launch_icon(int w, int h, int x, int y);
Fl_Double_Window* launch_icon_window();  // null before the first showing
