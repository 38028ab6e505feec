// The toolkit's fonts for mode definitions: the user fonts name fonts the toolkit knows.
#include <FL/Fl.H>

#include <cstring>

#include "base/platform.h"
#include "modes/logic/ModeInfo.h"

namespace {
int fonts_known = 0;  // fonts listed by Fl::set_fonts, 0 until asked
}  // namespace

int toolkit_font_index(const char* name) {
  if (!name || !*name) return -1;
  if (!platform::open_display()) return -1;
  if (!fonts_known) fonts_known = Fl::set_fonts("*-");
  for (int i = 0; i < fonts_known; i++) {
    int attr = 0;
    const char* n = Fl::get_font_name(static_cast<Fl_Font>(i), &attr);
    if (n && strcmp(n, name) == 0) return i;
  }
  return -1;
}

int toolkit_font_attributes(int font) {
  if (font < 0 || (fonts_known && font >= fonts_known) || (!fonts_known && font >= 16)) return 0;
  int attr = 0;
  Fl::get_font_name(static_cast<Fl_Font>(font), &attr);
  return attr;
}
