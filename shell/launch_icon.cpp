// The launch icon window and its drop target.
#include "shell/launch_icon.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_RGB_Image.H>

#include <cstring>
#include <string>
#include <vector>

#include "base/platform.h"
#include "resources/resources.h"
#include "shell/QuelmEdit.h"
#include "shell/about.h"
#include "widget/QuelmWidget.h"
#include "widget/logic/picture.h"

namespace {

// The one launch icon window, made by the first show_launch_icon and returned by
// launch_icon_window; null until then.
Fl_Double_Window* icon_window = nullptr;

// Decodes the named PNG resource, scales it to size by size when it differs, and copies its RGBA
// pixels into an image that owns them (alloc_array). Returns null when the resource is missing or
// does not decode.
Fl_RGB_Image* load_icon(const char* name, int size) {
  const Resource* r = find_resource(name);
  RgbaPicture pic;
  if (!r || !decode_png(r->data, r->size, pic)) return nullptr;
  if (pic.w != size || pic.h != size) pic = scale_picture(pic, size, size);
  uchar* bits = new uchar[pic.pixels.size()];
  memcpy(bits, pic.pixels.data(), pic.pixels.size());
  Fl_RGB_Image* img = new Fl_RGB_Image(bits, pic.w, pic.h, 4);
  img->alloc_array = 1;
  // Kept for the whole run (the icon window is made once; tests make more).
  static std::vector<Fl_RGB_Image*>* kept = new std::vector<Fl_RGB_Image*>;
  kept->push_back(img);
  return img;
}

// Made with no current group, so the new window is not added to a group still open; the caller's
// current group comes back afterwards.
QuelmEdit* default_window() {
  Fl_Group* keep = Fl_Group::current();
  Fl_Group::current(nullptr);
  QuelmEdit* e = new QuelmEdit(QuelmEdit::def_width, QuelmEdit::def_height, -1, -1, 0, nullptr);
  Fl_Group::current(keep);
  return e;
}

// A positive v counts from 1 at the near edge, so v=1 gives 0. Zero gives -1. A negative v counts
// back from the far edge: with a screen of 1920 and size 48, v=-1 gives 1920-1-48-1=1870.
int place(int v, int size, int screen) {
  if (v > 0) return v - 1;
  if (v == 0) return -1;
  return screen + v - size - 1;
}

}  // namespace

// Over 64 in either side gives 64, a negative width 32, else the width itself. For example w=48
// gives size 48 and, being 33 or more, the large picture.
LaunchIconPlace launch_icon_place(int w, int h, int x, int y, int scr_w, int scr_h) {
  LaunchIconPlace p;
  if (w > 64 || h > 64) {
    p.size = 64;
  } else if (w < 0) {
    p.size = 32;
  } else {
    p.size = w;
  }
  // A width of 0 would make a window of no size, which the X server refuses.
  if (p.size < 1) p.size = 32;
  p.large_picture = p.size >= 33;
  p.x = place(x, p.size, scr_w);
  p.y = place(y, p.size, scr_h);
  return p;
}

void new_window(Fl_Widget*, void*) {
  default_window();
}

// Every file goes into the same new window. The loop stops when that window is closed meanwhile or
// has no pane, and the window is returned only while it is still live.
QuelmEdit* open_dropped_files(const char* text, int len) {
  if (!text || len <= 0) return nullptr;
  std::vector<std::string> files = platform::decode_uri_list(text, size_t(len));
  if (files.empty()) return nullptr;
  QuelmEdit* e = default_window();
  for (size_t i = 0; i < files.size(); i++) {
    if (!QuelmEdit::is_live(e) || !e->widget) break;
    e->widget->open_without_history(1, const_cast<char*>(files[i].c_str()), i > 0);
  }
  return QuelmEdit::is_live(e) ? e : nullptr;
}

// Drag events are taken so that the drop comes through. A release arms the button, and only a
// paste after an armed release opens files, which disarms it again.
int Drop::handle(int event) {
  switch (event) {
    case FL_DND_ENTER:
    case FL_DND_DRAG:
    case FL_DND_LEAVE:
      return 1;
    case FL_DND_RELEASE:
      armed = 1;
      return 1;
    case FL_PASTE:
      if (armed && Fl::event_text() && Fl::event_length() > 0) {
        armed = 0;
        open_dropped_files(Fl::event_text(), Fl::event_length());
        redraw();
        return 1;
      }
      break;
    case FL_PUSH:
    case FL_RELEASE:
      // There is no application menu here: the right button shows the About window.
      if (Fl::event_button() == FL_RIGHT_MOUSE) {
        if (event == FL_RELEASE) about_cb(this, reinterpret_cast<void*>(1));
        return 1;
      }
      break;
    default:
      break;
  }
  return Fl_Button::handle(event);
}

// An override window, with no frame, filled by a boxless Drop button; a click on it opens a new
// default window.
Fl_Double_Window* make_launch_icon(int w, int h, int x, int y) {
  LaunchIconPlace p = launch_icon_place(w, h, x, y, QuelmEdit::scr_w, QuelmEdit::scr_h);
  Fl_Group* keep = Fl_Group::current();
  Fl_Group::current(nullptr);
  Fl_Double_Window* win = new Fl_Double_Window(p.x, p.y, p.size, p.size);
  win->set_override();
  win->callback(close_cb);
  Drop* button = new Drop(0, 0, p.size, p.size);
  button->box(FL_NO_BOX);
  button->image(load_icon(p.large_picture ? "icone-48.png" : "icone.png", p.size));
  button->callback(new_window);
  button->tooltip("Click: new window; drop files here; right click: About Quelm");
  button->clear_visible_focus();
  win->resizable(button);
  win->end();
  Fl_Group::current(keep);
  return win;
}

// Made once: later calls ignore their arguments and only show the same window again.
Fl_Double_Window* show_launch_icon(int w, int h, int x, int y) {
  if (!icon_window) icon_window = make_launch_icon(w, h, x, y);
  icon_window->show();
  return icon_window;
}

Fl_Double_Window* launch_icon_window() {
  return icon_window;
}
