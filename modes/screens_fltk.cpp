// Records the screens from FLTK for the configuration, keeping safe defaults without a display.
#include <FL/Fl.H>

#include "base/platform.h"
#include "modes/logic/config_env.h"
#include "modes/logic/editor_settings.h"

// Returns false and leaves the settings untouched when no display is open and it may not, or could
// not, open one, or when FLTK reports no screens.
bool record_screens(bool open_display) {
  if (!platform::display_is_open() && (!open_display || !platform::open_display())) return false;
  int n = Fl::screen_count();
  if (n < 1) return false;
  EditorSettings::n_screens = n;
  // n_screens keeps the full count, but only the first MAX_SCREENS get a resolution. The
  // horizontal DPI is rounded (95.6 gives 96), and a zero or negative one becomes 96.
  for (int i = 0; i < n && i < EditorSettings::MAX_SCREENS; i++) {
    float h = 0, v = 0;
    Fl::screen_dpi(h, v, i);
    int dpi = static_cast<int>(h + 0.5f);
    EditorSettings::screen_res[i] = dpi > 0 ? dpi : 96;
  }
  int mx = 0, my = 0;
  Fl::get_mouse(mx, my);
  int s = Fl::screen_num(mx, my);
  // A mouse position on no known screen, or beyond MAX_SCREENS, falls back to screen 0.
  if (s < 0 || s >= n || s >= EditorSettings::MAX_SCREENS) s = 0;
  EditorSettings::screen_num = s;
  int x, y, w, h;
  Fl::screen_xywh(x, y, w, h, s);
  // The stored size is kept unless the screen reports a positive one.
  if (w > 0 && h > 0) {
    EditorSettings::scr_w = w;
    EditorSettings::scr_h = h;
  }
  return true;
}
