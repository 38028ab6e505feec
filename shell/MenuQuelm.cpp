// The pop-up menu over the text, and its place among the window's services.
#include "shell/MenuQuelm.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "shell/logic/menu_layout.h"
#include "widget/QuelmWidget.h"

// Needs items, owner and y set beforehand. Trims items to MAX_ITEMS; menu_layout::fit chooses the
// rows, the height and a possibly moved y from the owner's lines. Scrolling restarts at the top,
// and current is pulled back to 0 when out of range. The width is the widest item in the mono font
// plus 6.
void MenuQuelm::setsize() {
  if (int(items.size()) > menu_layout::MAX_ITEMS) items.resize(menu_layout::MAX_ITEMS);
  menu_layout::Owner o{owner->y(), owner->h(), owner->line_height, owner->visible_lines};
  menu_layout::Fit f = menu_layout::fit(int(items.size()), y, o);
  rows = f.rows;
  h = f.h;
  y = f.y;
  first = 0;
  if (current < 0 || current >= int(items.size())) current = 0;
  fl_font(QuelmWidget::mono_font, owner->font_size);
  int widest = 0;
  for (const std::string& s : items)
    widest = std::max(widest, int(fl_width(s.data(), int(s.size()))));
  w = widest + 6;
}

void MenuQuelm::draw() {
  const int n = int(items.size());
  const int L = owner->line_height > 0 ? owner->line_height : 1;
  // The clip reaches 2 pixels beyond the sides and 7 above and below, so the scroll triangles
  // drawn outside the box show.
  fl_push_clip(x - 2, y - 7, w + 4, h + 14);
  fl_color(Fl_Color(owner->background));
  fl_rectf(x, y, w, h);
  fl_color(Fl_Color(owner->colours[1]));
  fl_line_style(FL_SOLID, 1);
  fl_rect(x, y, w - 2, h - 2);
  // first is recomputed from current so the current item stays among the shown rows.
  first = menu_layout::scroll_first(current, first, rows);
  fl_color(Fl_Color(QuelmWidget::long_line_colour));
  // The triangle above means items before first; the one below means items past the last shown
  // row.
  if (first >= 1) fl_polygon(x - 2, y - 2, x + w, y - 2, x - 2 + (w + 2) / 2, y - 8);
  if (first + rows < n) fl_polygon(x, y + h - 1, x + w, y + h - 1, x + w / 2, y + h + 6);
  int top = y + 2;
  for (int i = first; i < n && top < y + h - 2; i++, top += L) {
    const bool cur = i == current;
    // The current item is drawn in bold and in colours[0]; the others in the plain font and
    // colours[1].
    fl_font(cur ? QuelmWidget::mono_bold_font : QuelmWidget::mono_font, owner->font_size);
    fl_color(Fl_Color(owner->colours[cur ? 0 : 1]));
    fl_draw(items[size_t(i)].data(), int(items[size_t(i)].size()), x + 2, top + owner->ascent);
  }
  fl_pop_clip();
}

// Returns 1 to keep the menu open and 0 to close it. Keys not handled here keep it open unchanged.
int MenuQuelm::keyboard(int key) {
  const int n = int(items.size());
  const int state = Fl::event_state();
  const bool ctrl = (state & FL_CTRL) != 0;
  int delta = 0;
  // The Tab key goes backwards when any of Shift, Ctrl, Alt or Meta is held.
  if (key == FL_Tab) {
    // Backwards with a modifier held on the Tab key itself (the modifiers recorded with the
    // key that opened the menu say nothing about this one).
    delta = (state & (FL_SHIFT | FL_CTRL | FL_ALT | FL_META)) ? -1 : 1;
  } else if (key == FL_Down || (ctrl && key == 'n')) {
    delta = 1;
  } else if (key == FL_Up || (ctrl && key == 'p')) {
    delta = -1;
  } else if (key == FL_Enter || key == FL_KP_Enter || (ctrl && key == 'm')) {
    // Enter runs the callback for a valid current item before the menu closes.
    if (callback && current >= 0 && current < n) callback(current, this);
    return 0;
  } else if (key == FL_Escape || (ctrl && key == 'g')) {
    return 0;
  }
  if (delta) {
    current = menu_layout::step(current, n, delta);
    owner->redraw();
  }
  return 1;
}

namespace {

int menu_key(QuelmWidget* w, int key) {
  MenuQuelm* m = w->popup_menu;
  if (!m) return 0;
  if (m->keyboard(key)) return 1;
  // Closed: the menu is dropped (the callback has run; the owner forgets it next).
  w->popup_menu = nullptr;
  delete m;
  return 0;
}

void free_menu(MenuQuelm* m) {
  delete m;
}

void draw_menu(QuelmWidget* w) {
  if (w->popup_menu) w->popup_menu->draw();
}

void menu_chosen(int index, MenuQuelm* m) {
  // Passes the chosen item on, with the word position and word recorded when the menu opened.
  if (m->chosen && index >= 0 && index < int(m->items.size()))
    m->chosen(m->owner, m->word_at, m->word, m->items[size_t(index)]);
}

bool popup_choices(QuelmWidget* w, const std::vector<std::string>& items, int x, int y,
                   size_t word_at, const std::string& word,
                   void (*chosen)(QuelmWidget*, size_t, const std::string&, const std::string&)) {
  // With no items no menu opens and false is returned. Any menu already open is deleted and
  // replaced.
  if (items.empty()) return false;
  delete w->popup_menu;
  MenuQuelm* m = new MenuQuelm;
  size_t n = std::min(items.size(), size_t(menu_layout::MAX_ITEMS));
  // At most MAX_ITEMS items are copied.
  m->items.assign(items.begin(), items.begin() + long(n));
  m->owner = w;
  m->x = x;
  m->y = y;
  m->word_at = word_at;
  m->word = word;
  m->chosen = chosen;
  m->callback = menu_chosen;
  // Called after owner, y and items are set, which setsize reads.
  m->setsize();
  w->popup_menu = m;
  w->redraw();
  return true;
}

}  // namespace

void install_colour_chooser();  // shell/colour_chooser.cpp

// Fills the popup hooks in the window services shared through QuelmWidget, then installs the
// colour chooser.
void install_menu_services() {
  WindowServices& s = QuelmWidget::window_services;
  s.popups.popup_menu_key = menu_key;
  s.popups.draw_popup_menu = draw_menu;
  s.popups.free_popup_menu = free_menu;
  s.popups.popup_choices = popup_choices;
  install_colour_chooser();
}
