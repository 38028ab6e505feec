// Records the screens from FLTK for the configuration, keeping safe defaults without a display.
#include <FL/Fl.H>
#include <FL/x.H>

#include "modes/config_env.h"
#include "shell/QuelmEdit.h"

bool record_screens(bool open_display) {
  if (!fl_display) {
    // FLTK ends the process when it cannot open the display; try it ourselves first.
    if (!open_display) return false;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    fl_open_display(d);
  }
  int n = Fl::screen_count();
  if (n < 1) return false;
  QuelmEdit::n_screens = n;
  for (int i = 0; i < n && i < QuelmEdit::MAX_SCREENS; i++) {
    float h = 0, v = 0;
    Fl::screen_dpi(h, v, i);
    int dpi = static_cast<int>(h + 0.5f);
    QuelmEdit::screen_res[i] = dpi > 0 ? dpi : 96;
  }
  int mx = 0, my = 0;
  Fl::get_mouse(mx, my);
  int s = Fl::screen_num(mx, my);
  if (s < 0 || s >= n || s >= QuelmEdit::MAX_SCREENS) s = 0;
  QuelmEdit::screen_num = s;
  int x, y, w, h;
  Fl::screen_xywh(x, y, w, h, s);
  if (w > 0 && h > 0) {
    QuelmEdit::scr_w = w;
    QuelmEdit::scr_h = h;
  }
  return true;
}
