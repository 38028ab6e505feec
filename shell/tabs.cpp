// Packs, tabs and the tab bar: adding, selecting, dragging and dropping tabs; the splitter.
#include "shell/tabs.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/platform.h"
#include "modes/logic/QuelmMode.h"
#include "shell/QuelmEdit.h"
#include "shell/Query.h"
#include "widget/QuelmWidget.h"

namespace {

// Returns the text after the last '/', the whole path when there is none, and null for null. For
// example "/a/b.txt" gives "b.txt", and "dir/" gives an empty name, which add_tab replaces with
// "New tab".
const char* base_name(const char* path) {
  if (!path) return nullptr;
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// The mode a fresh tab starts in: the first registered mode when there is one and it is non-null,
// else the widget's fundamental mode.
QuelmMode* first_registered_mode() {
  if (QuelmEdit::n_modes > 0 && QuelmEdit::the_modes[0]) return QuelmEdit::the_modes[0];
  return QuelmWidget::fundamental_mode;
}

// The close box's callback, whose data is the TabBtn itself. The is_live check makes a click for a
// window that is gone do nothing.
void remove_tab_cb(Fl_Widget*, void* data) {
  TabBtn* tab = static_cast<TabBtn*>(data);
  if (tab && tab->window && QuelmEdit::is_live(tab->window)) tab->window->remove_tab(tab);
}

// The label button's callback: it makes its tab current, under the same liveness check as the
// close box.
void active_tab_cb(Fl_Widget*, void* data) {
  TabBtn* tab = static_cast<TabBtn*>(data);
  if (tab && tab->window && QuelmEdit::is_live(tab->window)) tab->set_current();
}

}  // namespace

// Doubles each '@', which the toolkit reads as the start of a symbol in labels, and with button
// also each '&', which marks a shortcut on buttons, so the text shows as written. For example
// "a&b@c" gives "a&&b@@c" with button and "a&b@@c" without. Null gives "".
std::string label_escape(const char* text, bool button) {
  std::string out;
  for (const char* p = text ? text : ""; *p; p++) {
    out += *p;
    if (*p == '@' || (button && *p == '&')) out += *p;
  }
  return out;
}

// ---- Packs ----

void OK_Pack::layout() {
  // Lays the visible children end to end along the pack's axis, each keeping its own length, while
  // the resizable child takes what is left.
  const bool hor = horizontal();
  const int sp = spacing();
  const int bx = x() + Fl::box_dx(box()), by = y() + Fl::box_dy(box());
  const int bw = w() - Fl::box_dw(box()), bh = h() - Fl::box_dh(box());
  Fl_Widget* r = resizable();
  // The resizable counts only when it is a visible child of this pack. The pack itself, null or a
  // foreign widget means that no child stretches.
  if (r == this || !r || !r->visible() || find(r) >= children()) r = nullptr;
  int used = 0, n = 0;
  for (int i = 0; i < children(); i++) {
    Fl_Widget* c = child(i);
    if (!c->visible()) continue;
    n++;
    if (c != r) used += hor ? c->w() : c->h();
  }
  const int gaps = n > 1 ? sp * (n - 1) : 0;
  // Room for the stretching child: the inner length less the fixed children and the gaps, and at
  // least 1. For example, inner width 300, fixed widths 80 and 40, and spacing 2 with three
  // visible children give 300-120-4 = 176.
  const int rest = r ? std::max(1, (hor ? bw : bh) - used - gaps) : 0;
  int pos = hor ? bx : by;
  for (int i = 0; i < children(); i++) {
    Fl_Widget* c = child(i);
    if (!c->visible()) continue;
    int len = c == r ? rest : (hor ? c->w() : c->h());
    int X = hor ? pos : bx, Y = hor ? by : pos, W = hor ? len : bw, H = hor ? bh : len;
    // Only children that moved or changed size are resized and redrawn, since layout runs at every
    // draw.
    if (X != c->x() || Y != c->y() || W != c->w() || H != c->h()) {
      c->resize(X, Y, W, H);
      c->redraw();
    }
    pos += len + sp;
  }
  // With no stretching child, a pack marked fit_to_children takes the length of its row along its
  // axis. pos - sp is where the last child ends, so length is the row's span, and the box border
  // is added back.
  if (!r && fit_to_children && n > 0) {
    int length = pos - sp - (hor ? bx : by);
    int nw = hor ? length + Fl::box_dw(box()) : w();
    int nh = hor ? h() : length + Fl::box_dh(box());
    nw = std::max(1, nw);
    nh = std::max(1, nh);
    if (nw != w() || nh != h()) {
      // Fl_Widget::resize changes only this pack's own box and leaves the children where layout
      // put them. The parent's init_sizes records the new size as the start of its own later
      // resizing.
      Fl_Widget::resize(x(), y(), nw, nh);
      if (parent()) {
        parent()->init_sizes();
        parent()->redraw();
      }
    }
  }
}

void OK_Pack::draw() {
  // Layout runs first so the children stand where they are about to be drawn.
  layout();
  if (damage() & ~FL_DAMAGE_CHILD) {
    // The room between the children shows the pack's colour.
    fl_rectf(x(), y(), w(), h(), color());
  }
  Fl_Group::draw();
}

// Only the pack's own box changes here: its children are placed by layout at the next draw, not
// scaled as Fl_Group::resize would scale them.
void My_Pack::resize(int x, int y, int w, int h) {
  Fl_Widget::resize(x, y, w, h);
  redraw();
}

// ---- A tab ----

TabBtn::TabBtn(const char* text, int h) : My_Pack(0, 0, 60, h) {
  // A horizontal row of the label button and the close box, overlapping by one pixel because of
  // spacing -1. The width 60 given here is replaced by set_label.
  type(HORIZONTAL);
  spacing(-1);
  box(FL_NO_BOX);
  label_button = new Fl_Button(0, 0, 40, h);
  label_button->box(FL_NO_BOX);
  label_button->labelcolor(Fl_Color(QuelmEdit::gui_foreground));
  label_button->labelsize(QuelmEdit::gui_font_size);
  label_button->labeltype(Fl_Labeltype(platform::fallback_label_type()));
  label_button->clear_visible_focus();
  // Both callbacks get the tab, not the button, as their data.
  label_button->callback(active_tab_cb, this);
  close_button = new Fl_Button(0, 0, 22, 16);
  close_button->box(FL_NO_BOX);
  close_button->down_box(FL_PLASTIC_UP_BOX);
  close_button->image(QuelmEdit::del_tab);
  close_button->tooltip("Close this tab");
  close_button->clear_visible_focus();
  close_button->callback(remove_tab_cb, this);
  end();
  set_label(text);
}

void TabBtn::set_label(const char* text) {
  // The unescaped text is kept for measuring and for label_text, while the button shows the
  // escaped copy.
  label_ = text ? text : "";
  label_button->copy_label(label_escape(label_.c_str(), true).c_str());
  // The font is set before measuring because the width is taken in the current font. The label
  // gets 6 pixels over its text width, rounded: text 50.4 wide gives 56.
  fl_font(label_button->labelfont(), label_button->labelsize());
  int lw = int(platform::text_width(label_.data(), int(label_.size())) + 0.5) + 6;
  label_button->size(lw, label_button->h());
  // The tab's width is the label plus the close box plus the spacing, so with spacing -1 it is one
  // pixel less than their sum.
  size(lw + close_button->w() + spacing(), h());
  if (parent()) parent()->redraw();
}

// The part of the tab that takes a press for selecting or dragging. My_TabGroup::inside uses it,
// so a press on the close box is left to the button.
int TabBtn::label_width() const {
  return w() - close_button->w();
}

void TabBtn::draw() {
  QuelmWidget* cw = window ? window->widget : nullptr;
  // A tab dims when its active flag differs from the focus of the window's current pane and, if
  // there is a twin, from the twin's focus too. So while a pane has focus the inactive tabs take
  // gui_background; with focus elsewhere the active tab does.
  bool dim = cw && bool(active) != bool(cw->has_focus) &&
             (!cw->twin || bool(active) != bool(cw->twin->has_focus));
  if (dim)
    tab_colour = Fl_Color(QuelmEdit::gui_background);
  else
    tab_colour =
        Fl_Color(active ? QuelmEdit::active_tab_colour : QuelmEdit::inactive_gui_background);
  layout();
  fl_color(tab_colour);
  // The tab's shape is its box inset by a pixel with the top-right corner cut 8 pixels across and
  // 8 down.
  fl_begin_polygon();
  fl_vertex(x() + 1, y() + 1);
  fl_vertex(x() + w() - 8, y() + 1);
  fl_vertex(x() + w(), y() + 9);
  fl_vertex(x() + w(), y() + h() - 1);
  fl_vertex(x() + 1, y() + h() - 1);
  fl_end_polygon();
  // The buttons lie on the tab's shape.
  for (int i = 0; i < children(); i++) {
    Fl_Widget& c = *child(i);
    // Each child is drawn in full, since the polygon has just been painted under it.
    c.clear_damage(FL_DAMAGE_ALL);
    draw_child(c);
  }
}

void TabBtn::set_current() {
  QuelmEdit* e = window;
  if (!e) return;
  TabBtn* prev = e->current_tab;
  // Only one tab of a window is active at a time: the previous one is cleared and redrawn.
  if (prev && prev != this) {
    prev->active = false;
    prev->redraw();
  }
  e->current_tab = this;
  active = true;
  redraw();
  // A twin is a second pane of this window, or, while a buffer moves to a window of its own,
  // that window's view: only this window's panes are hidden or shown here.
  auto pane_here = [e](QuelmWidget* w) { return w && w->parent_edit == e; };
  // The old pane, its second pane in this window and the splitter are hidden. The split of the new
  // tab, if it has one, is shown again below.
  QuelmWidget* old = e->widget;
  if (old && old != widget) {
    old->hide();
    if (pane_here(old->twin)) old->twin->hide();
    if (e->splitter) e->splitter->hide();
  }
  if (widget && pane_here(widget->twin) && e->splitter) {
    // The splitter's upper pane is always the first view, whichever of the two views the tab
    // holds.
    QuelmWidget* first = widget->is_second_view ? widget->twin : widget;
    e->splitter->upper = first;
    e->splitter->lower = first->twin;
    first->twin->show();
    e->splitter->show();
  }
  e->widget = widget;
  // Search and the pack's stretching follow the pane that is shown.
  e->search_widget = widget;
  e->outer_pack->resizable(widget);
  e->set_title(widget ? widget->file_name : nullptr);
  if (widget) {
    widget->show();
    widget->need_refresh = 1;
    widget->redraw();
    // Focus is taken only when the window is on screen.
    if (e->window && e->window->shown()) Fl::focus(widget);
  }
  e->outer_pack->redraw();
  e->set_icons();
}

// ---- The tab bar ----

My_TabGroup::My_TabGroup(int x, int y, int w, int h) : OK_Pack(x, y, w, h) {
  // Tabs overlap by two pixels. The bar keeps its own width rather than fitting its children, and
  // scrolls them instead (see layout).
  type(HORIZONTAL);
  spacing(-2);
  box(FL_NO_BOX);
  color(Fl_Color(QuelmEdit::gui_background));
  fit_to_children = false;
}

My_TabGroup::~My_TabGroup() {
  // The window is going: only the drag window is let go, nothing is redrawn.
  if (drag_window) {
    // Fl::delete_widget leaves the freeing of the window to the toolkit.
    drag_window->hide();
    Fl::delete_widget(drag_window);
  }
}

void My_TabGroup::resize(int x, int y, int w, int h) {
  Fl_Widget::resize(x, y, w, h);
  redraw();
}

// Two passes. The first measures the unscrolled row and the span that must show; the second places
// each child shifted by scroll_.
void My_TabGroup::layout() {
  const int sp = spacing();
  const int bx = x() + Fl::box_dx(box()), by = y() + Fl::box_dy(box());
  const int bw = w() - Fl::box_dw(box()), bh = h() - Fl::box_dh(box());
  // The row as it lies from the bar's left end, and the part of it that must show: the current
  // tab, with the plus button when that follows it.
  int pos = 0, n = 0, first = -1, last = -1;
  bool after_current = false;
  for (int i = 0; i < children(); i++) {
    Fl_Widget* c = child(i);
    if (!c->visible()) continue;
    if (n++ > 0) pos += sp;
    TabBtn* t = dynamic_cast<TabBtn*>(c);
    // A non-tab widget right after the current tab, the plus button, extends the span that must
    // show.
    if (after_current && !t) last = pos + c->w();
    after_current = false;
    if (t && t->active && first < 0) {
      first = pos;
      last = pos + c->w();
      after_current = true;
    }
    pos += c->w();
  }
  length_ = pos;
  const int old = scroll_;
  if (first >= 0) {
    // Clear of the marks that tell of tabs beyond either end.
    int right = last < length_ ? last + MARK_WIDTH : last;
    int left = first > 0 ? first - MARK_WIDTH : first;
    if (right - scroll_ > bw) scroll_ = right - bw;
    if (left < scroll_) scroll_ = left;
  }
  // Clamped so the row never scrolls before its start or leaves empty room after its end. A row
  // shorter than the bar always has scroll 0.
  scroll_ = std::clamp(scroll_, 0, std::max(0, length_ - bw));
  pos = bx - scroll_;
  for (int i = 0; i < children(); i++) {
    Fl_Widget* c = child(i);
    if (!c->visible()) continue;
    if (pos != c->x() || by != c->y() || bh != c->h()) {
      c->resize(pos, by, c->w(), bh);
      c->redraw();
    }
    pos += c->w() + sp;
  }
  // A changed scroll moves every tab, so the whole bar is redrawn.
  if (scroll_ != old) redraw();
}

// For side < 0, the last tab whose left edge lies under the left mark; for side > 0, the first tab
// whose right edge runs under the right mark. A click on a mark therefore steps to the nearest
// hidden tab.
TabBtn* My_TabGroup::hidden_tab(int side) {
  TabBtn *first = nullptr, *last = nullptr, *found = nullptr;
  for (int i = 0; i < children(); i++) {
    TabBtn* t = dynamic_cast<TabBtn*>(child(i));
    if (!t || !t->visible()) continue;
    if (!first) first = t;
    last = t;
    if (side < 0 && t->x() < x() + MARK_WIDTH) found = t;
    if (side > 0 && !found && t->x() + t->w() > x() + w() - MARK_WIDTH) found = t;
  }
  // Only the plus button hidden: the last tab brings it.
  return found ? found : side < 0 ? first : last;
}

void My_TabGroup::draw_mark(int side) {
  // A strip in the bar's colour holding a triangle that points outward. Its half-height is h/2 -
  // 2, kept between 1 and 5.
  const int mx = side < 0 ? x() : x() + w() - MARK_WIDTH;
  fl_rectf(mx, y(), MARK_WIDTH, h() - 1, color());
  fl_color(Fl_Color(QuelmEdit::gui_foreground));
  const int cy = y() + h() / 2, half = std::max(1, std::min(5, h() / 2 - 2));
  if (side < 0)
    fl_polygon(mx + 3, cy, mx + 9, cy - half, mx + 9, cy + half);
  else
    fl_polygon(mx + MARK_WIDTH - 3, cy, mx + MARK_WIDTH - 9, cy - half, mx + MARK_WIDTH - 9,
               cy + half);
}

void My_TabGroup::draw() {
  layout();
  if (damage() & ~FL_DAMAGE_CHILD) {
    fl_rectf(x(), y(), w(), h(), color());
    fl_rectf(x() + 1, y() + 1, w() - 2, h() - 3, color());
  }
  // Setting every damage bit makes Fl_Group::draw draw each child in full.
  clear_damage(FL_DAMAGE_ALL);
  // Tabs shifted out of the bar draw nothing outside it.
  fl_push_clip(x(), y(), w(), h());
  Fl_Group::draw();
  // The line along the bar's bottom, broken under the active tab.
  QuelmEdit* e = QuelmEdit::of_window(top_window());
  TabBtn* cur = e ? e->current_tab : nullptr;
  if (cur && cur->visible() && cur->parent() == this) {
    fl_color(fl_rgb_color(0xFF, 0xDD, 0x00));
    fl_line_style(FL_SOLID, 1);
    int yb = y() + h() - 1;
    if (cur->x() > x()) fl_xyline(x(), yb, cur->x());
    if (cur->x() + cur->w() < x() + w() - 1) fl_xyline(cur->x() + cur->w(), yb, x() + w() - 1);
    fl_line_style(0);
  }
  if (hides_left()) draw_mark(-1);
  if (hides_right()) draw_mark(1);
  fl_pop_clip();
}

// Only the label part of a visible tab counts, so a point over a close box or the plus button
// gives null.
TabBtn* My_TabGroup::inside(int px) {
  for (int i = 0; i < children(); i++) {
    TabBtn* t = dynamic_cast<TabBtn*>(child(i));
    if (t && t->visible() && px >= t->x() && px < t->x() + t->label_width()) return t;
  }
  return nullptr;
}

int My_TabGroup::handle(int event) {
  switch (event) {
    case FL_PUSH: {
      if (Fl::event_button() != FL_LEFT_MOUSE) break;
      // A press on a mark selects the hidden tab on that side and starts no drag.
      int side = hides_left() && Fl::event_x() < x() + MARK_WIDTH           ? -1
                 : hides_right() && Fl::event_x() >= x() + w() - MARK_WIDTH ? 1
                                                                            : 0;
      if (side != 0) {
        if (TabBtn* t = hidden_tab(side)) t->set_current();
        redraw();
        return 1;
      }
      TabBtn* t = inside(Fl::event_x());
      if (!t) break;  // the close boxes and the plus button
      // Root coordinates are recorded because a drag can leave this window.
      press(t, Fl::event_x_root(), Fl::event_y_root());
      return 1;
    }
    case FL_DRAG:
      if (!pressed_tab) break;
      drag(Fl::event_x_root(), Fl::event_y_root());
      return 1;
    case FL_RELEASE:
      if (!pressed_tab) break;
      release(Fl::event_x_root(), Fl::event_y_root());
      return 1;
    default:
      break;
  }
  return OK_Pack::handle(event);
}

// A press only records where it happened; drag starts moving the tab once the pointer passes the
// threshold.
void My_TabGroup::press(TabBtn* tab, int xr, int yr) {
  threshold_ = false;
  push_x_ = xr;
  push_y_ = yr;
  dragging = false;
  pressed_tab = tab;
}

// Returns 0 when the pointer is over source's window, 1 for the first other shown window in
// the_windows that holds it, found set in both cases, and 2 for none. Both edges of a window count
// as inside it.
int My_TabGroup::where(int xr, int yr, QuelmEdit*& found, QuelmEdit* source) {
  found = nullptr;
  auto holds = [&](QuelmEdit* e) {
    Fl_Window* w = e ? e->window : nullptr;
    return w && w->shown() && w->visible() && xr >= w->x() && xr <= w->x() + w->w() &&
           yr >= w->y() && yr <= w->y() + w->h();
  };
  if (holds(source)) {
    found = source;
    return 0;
  }
  for (QuelmEdit* e = QuelmEdit::the_windows; e; e = e->next) {
    if (e != source && holds(e)) {
      found = e;
      return 1;
    }
  }
  return 2;
}

// With the pointer off every window, the colour tells whether a drop makes a new window, which
// needs a second tab in the source. Over another window, it tells whether that window takes tabs
// now, the same tests drop_tab makes.
Fl_Color My_TabGroup::drag_colour(int xr, int yr, QuelmEdit* source, TabBtn* tab) {
  QuelmEdit* found = nullptr;
  switch (where(xr, yr, found, source)) {
    case 2:
      return source && source->n_tabs() > 1 ? fl_rgb_color(0x80, 0xE0, 0xFF)
                                            : fl_rgb_color(0xC0, 0x80, 0x80);
    case 1:
      return found->no_tab_moves || found->prompt_running() ? fl_rgb_color(0xC0, 0x80, 0x80)
                                                            : Fl_Color(95);
    default:
      return tab ? tab->tab_colour : Fl_Color(95);
  }
}

void My_TabGroup::drag(int xr, int yr) {
  TabBtn* tab = pressed_tab;
  QuelmEdit* e = tab ? tab->window : nullptr;
  if (!tab || !QuelmEdit::is_live(e)) return;
  // The drag starts once the pointer moves more than 5 pixels on either axis from the press.
  if (!threshold_) {
    if (std::abs(xr - push_x_) <= 5 && std::abs(yr - push_y_) <= 5) return;
    threshold_ = true;
    Fl_Window* top = e->window;
    // The tab's top-left corner in root coordinates. drag_dx and drag_dy keep the pointer's offset
    // into it, so the icon follows the point that was gripped.
    int tx = top->x() + tab->x(), ty = top->y() + tab->y();
    drag_dx = xr - tx;
    drag_dy = yr - ty;
    drag_box = e->make_drag_icon(tx, ty, tab);
    dragging = true;
  }
  if (drag_window) {
    drag_window->position(xr - drag_dx, yr - drag_dy);
    if (drag_box) {
      drag_box->color(drag_colour(xr, yr, e, tab));
      drag_box->redraw();
    }
  }
  // Within its own bar the tab takes the place of the tab whose left half is under the pointer.
  Fl_Window* top = e->window;
  QuelmEdit* found = nullptr;
  // Reordering happens only with the pointer over the source window and inside the bar's vertical
  // span; subtracting top->y() turns root coordinates into window ones.
  if (visible() && where(xr, yr, found, e) == 0 && yr - top->y() >= y() &&
      yr - top->y() < y() + h()) {
    int px = xr - top->x();
    for (int i = 0; i < children(); i++) {
      TabBtn* t = dynamic_cast<TabBtn*>(child(i));
      if (!t || t == tab || !(px >= t->x() && px < t->x() + t->w() / 2)) continue;
      int to = find(t), from = find(tab);
      // Fl_Group::insert first takes out a child that is already there, lowering later indexes by
      // one. Dragging A over C in A B C inserts at 3, which becomes 2 and gives B C A.
      insert(*tab, from > to ? to : to + 1);  // before t moving left, after it moving right
      layout();
      redraw();
      break;
    }
  }
}

// Frees the icon window along with its button and forgets both.
void My_TabGroup::end_drag() {
  if (drag_window) {
    drag_window->hide();
    Fl::delete_widget(drag_window);  // its button goes with it
  }
  drag_window = nullptr;
  drag_box = nullptr;
  if (parent()) parent()->redraw();
}

void My_TabGroup::release(int xr, int yr) {
  TabBtn* tab = pressed_tab;
  bool was_dragging = dragging;
  // The press state is cleared before anything else, so later events find no pressed tab.
  pressed_tab = nullptr;
  dragging = false;
  threshold_ = false;
  end_drag();
  QuelmEdit* e = tab ? tab->window : nullptr;
  if (!tab || !QuelmEdit::is_live(e)) return;
  // A press that never passed the threshold is a click: it only selects the tab.
  if (!was_dragging) {
    tab->set_current();
    return;
  }
  QuelmEdit::drop_tab(e, tab, xr, yr);
}

// ---- The splitter ----

bool My_Box::move_by(int d) {
  // d is measured from the sizes recorded at the press, not from the last step. A move is refused
  // when either pane would fall below MIN_PANE: with upper_h 200, lower_h 150 and d 30, the panes
  // become 230 and 120.
  if (!upper || !lower) return false;
  if (upper_h + d < MIN_PANE || lower_h - d < MIN_PANE) return false;
  position(x(), box_y + d);
  upper->size(upper->w(), upper_h + d);
  lower->resize(lower->x(), lower_y + d, lower->w(), lower_h - d);
  upper->need_refresh = lower->need_refresh = 1;
  if (parent()) parent()->redraw();
  return true;
}

int My_Box::handle(int event) {
  switch (event) {
    case FL_PUSH:
      // The starting geometry that each drag measures from.
      push_y = Fl::event_y();
      box_y = y();
      if (upper) upper_h = upper->h();
      if (lower) {
        lower_y = lower->y();
        lower_h = lower->h();
      }
      return 1;
    case FL_RELEASE:
      push_y = 0;
      box_y = y();
      return 1;
    case FL_ENTER:
      if (window()) window()->cursor(FL_CURSOR_NS);
      return 1;
    case FL_LEAVE:
      if (window()) window()->cursor(FL_CURSOR_DEFAULT);
      return 1;
    case FL_DRAG:
      if (upper && lower) move_by(Fl::event_y() - push_y);
      return 1;
    default:
      return Fl_Box::handle(event);
  }
}

// ---- Window side of the tabs ----

QuelmWidget* QuelmEdit::add_tab(Fl_Widget* before, QuelmEdit* win, QuelmWidget* adopt) {
  // No group is current while the tab and pane are built, so they are not added to some open
  // group; the caller's group is restored at the end.
  if (!win) return nullptr;
  const int S = gui_font_size;
  Fl_Group* keep = Fl_Group::current();
  Fl_Group::current(nullptr);
  TabBtn* tab = new TabBtn("New tab", S + 4);
  tab->window = win;
  // When before is not in the bar, find gives the child count, so the tab goes at the end.
  int at = before ? win->tab_bar->find(before) : win->tab_bar->children();
  win->tab_bar->insert(*tab, std::min(at, win->tab_bar->children()));
  if (!win->tab_bar->visible()) {
    win->tab_bar->show();
    // The bar appears with its first tab, and outside startup the window grows by the bar's
    // height.
    if (!at_startup) {
      // The size range first: a window manager fits the new height to the steps it is told,
      // and the bar's height is a step of the new range, not of the old one.
      win->apply_size_range();
      win->window->size(win->window->w(), win->window->h() + win->tab_bar->h());
    }
  }

  QuelmWidget* cur = win->widget;
  // The new pane takes the current pane's box, or defaults when the window has none.
  int x = cur ? cur->x() : 2, y = cur ? cur->y() : 0;
  int w = cur ? cur->w() : win->outer_pack->w(), h = cur ? cur->h() : 100;
  QuelmWidget* nw = new QuelmWidget(x, y, w, h, false, adopt);
  // With adopt, an existing widget's buffer moves in: its settings are copied and the tab shows
  // its file's base name.
  if (adopt) {
    adopt_settings(nw, adopt);
    const char* base = base_name(adopt->file_name);
    tab->set_label(base && *base ? base : "New tab");
  } else {
    QuelmMode* first = first_registered_mode();
    if (first && nw->main_mode != first) nw->set_mode(first, false);
    if (cur) memcpy(nw->cur_dir, cur->cur_dir, sizeof nw->cur_dir);
  }
  nw->name_callback = title_callback;
  nw->modified_callback = modif_callback;
  nw->parent_edit = win;
  win->prompt->attach_pane(nw);
  if (cur) {
    // The new pane goes before the current pane, or before the banner, so it takes that place in
    // the pack order.
    win->outer_pack->insert(*nw, cur);
    cur->hide();
    if (cur->twin) cur->twin->hide();
    if (win->splitter) win->splitter->hide();
  } else {
    win->outer_pack->insert(*nw, win->banner);
  }
  tab->widget = nw;
  win->widget = nw;
  win->search_widget = nw;
  win->outer_pack->resizable(nw);
  nw->show();
  win->set_title(nw->file_name);
  if (TabBtn* prev = win->current_tab) {
    prev->active = false;
    prev->redraw();
  }
  win->current_tab = tab;
  tab->active = true;
  win->set_modified(nw->modified);
  if (adopt) win->set_icons();
  win->outer_pack->redraw();
  if (win->window->shown()) Fl::focus(nw);
  Fl_Group::current(keep);
  return nw;
}

// Steps to the next or previous tab and wraps around: with 3 tabs, forward from index 2 goes to 0.
// If the current tab is not found, index 0 counts as current.
bool QuelmEdit::select_tab(bool forward) {
  int n = n_tabs();
  if (n < 2) return false;
  int i = 0;
  while (i < n && tab_at(i) != current_tab) i++;
  if (i >= n) i = 0;
  int j = forward ? (i + 1 < n ? i + 1 : 0) : (i > 0 ? i - 1 : n - 1);
  tab_at(j)->set_current();
  return true;
}

Fl_Widget* QuelmEdit::make_drag_icon(int x, int y, TabBtn* tab) {
  const int S = gui_font_size;
  // A tab that was never laid out, with zero width or hidden, is sized from its text plus 20 and
  // given the active colour before the icon copies it.
  if (tab->w() == 0 || !tab->visible()) {
    tab->tab_colour = Fl_Color(active_tab_colour);
    fl_font(tab->label_button->labelfont(), tab->label_button->labelsize());
    const char* text = tab->label_text();
    tab->size(int(platform::text_width(text, int(strlen(text)))) + 20, tab->h());
  }
  Fl_Group* keep = Fl_Group::current();
  Fl_Group::current(nullptr);
  Fl_Double_Window* dw = new Fl_Double_Window(x, y, std::max(1, tab->w()), std::max(1, tab->h()));
  dw->border(0);
  // A borderless override window that floats above the others while it follows the pointer.
  dw->set_override();
  Fl_Button* b = new Fl_Button(0, 0, dw->w(), dw->h());
  b->copy_label(label_escape(tab->label_text(), true).c_str());
  b->labeltype(Fl_Labeltype(platform::fallback_label_type()));
  b->labelsize(S);
  b->labelcolor(Fl_Color(gui_foreground));
  b->color(tab->tab_colour);
  b->box(FL_EMBOSSED_BOX);
  dw->end();
  Fl_Group::current(keep);
  dw->show();
  tab_bar->drag_window = dw;
  tab_bar->drag_box = b;
  return b;
}

QuelmWidget* QuelmEdit::join_panes(QuelmWidget* w) {
  if (!w) return nullptr;
  // Whichever view is given, the first view stays and is returned, and the second view is deleted.
  QuelmWidget* first = w->is_second_view && w->twin ? w->twin : w;
  QuelmWidget* second = first->twin;
  if (!second) return first;
  QuelmEdit* e = first->parent_edit;
  if (Fl_Group* g = second->parent()) g->remove(second);
  // The second view hands the buffer back to the first as it goes.
  delete second;
  // One view holds the buffer again.
  first->share_count = 1;
  if (e && e->splitter) {
    e->splitter->hide();
    e->splitter->upper = e->splitter->lower = nullptr;
  }
  if (e && e->search_widget == second) e->search_widget = first;
  if (e) e->outer_pack->redraw();
  return first;
}

QuelmEdit* QuelmEdit::new_window(int x, int y, QuelmWidget* adopt) {
  Fl_Group* keep = Fl_Group::current();
  Fl_Group::current(nullptr);
  QuelmEdit* e = new QuelmEdit(def_width, def_height, -1, x, y, adopt);
  Fl_Group::current(keep);
  return e;
}

void QuelmEdit::detach_tab(TabBtn* tab) {
  // A window keeps at least one tab. A current tab passes that role to its right neighbour, or to
  // its left one when it is last.
  if (!tab || n_tabs() < 2) return;
  if (tab == current_tab) {
    int n = n_tabs(), i = 0;
    while (i < n && tab_at(i) != tab) i++;
    TabBtn* next_current = tab_at(i + 1 < n ? i + 1 : i - 1);
    next_current->set_current();
  }
  tab_bar->remove(tab);
  // The bar hides when one tab is left, unless always_show_tab, and the window shrinks by its
  // height.
  if (n_tabs() == 1 && !always_show_tab) {
    tab_bar->hide();
    apply_size_range();
    window->size(window->w(), std::max(1, window->h() - tab_bar->h()));
  }
  // Selecting again after the removal refreshes the pane, title and icons.
  current_tab->set_current();
  QuelmWidget* w = tab->widget;
  tab->widget = nullptr;
  tab->window = nullptr;
  if (w) {
    // The twin is a second pane of this window, or (while a buffer moves) another
    // window's view that stays there.
    QuelmWidget* second = w->twin && w->twin->parent_edit == this ? w->twin : nullptr;
    // The detached views drop their link to this window and its callbacks, so they no longer
    // report to it.
    for (QuelmWidget* p : {w, second}) {
      if (!p) continue;
      if (Fl_Group* g = p->parent()) g->remove(p);
      p->parent_edit = nullptr;
      p->modified_callback = nullptr;
      p->name_callback = nullptr;
      p->prompt_running = nullptr;
      p->prompt_hidden = nullptr;
    }
  }
  // The close box may be the widget running this: the toolkit frees the tab later.
  Fl::delete_widget(tab);
  tab_bar->redraw();
  outer_pack->redraw();
}

void QuelmEdit::drop_tab(QuelmEdit* source, TabBtn* tab, int xr, int yr) {
  if (!is_live(source) || !tab || !tab->widget) return;
  QuelmEdit* target = nullptr;
  int place = My_TabGroup::where(xr, yr, target, source);
  // A drop in its own window does nothing more, since drag already reordered the tabs.
  if (place == 0) return;
  if (source->prompt_running()) return;
  if (place == 2) {
    if (source->n_tabs() < 2) return;  // a window cannot be torn from itself
    // A split is joined first so that one view moves. The new window adopts the buffer before the
    // old widget is detached and deleted.
    QuelmWidget* w = join_panes(tab->widget);
    QuelmEdit* nw = new_window(xr, yr, w);
    nw->widget->share_count = 1;
    source->detach_tab(tab);
    delete w;  // hands the buffer to the new window's widget
    nw->set_icons();
    return;
  }
  if (!target || target->no_tab_moves || target->prompt_running()) return;
  QuelmWidget* w = join_panes(tab->widget);
  // The tab goes before the target's plus button, at the end of its row.
  QuelmWidget* moved = add_tab(target->plus_button, target, w);
  // The source had only this tab, and detach_tab keeps a window's last tab, so the whole source
  // window is destroyed instead.
  if (source->n_tabs() < 2) {
    // The window's last tab went: the window is merged into the target.
    tab->widget = nullptr;
    if (Fl_Group* g = w->parent()) g->remove(w);
    w->parent_edit = nullptr;
    source->release_client();
    destroy(source);
    delete w;
  } else {
    source->detach_tab(tab);
    delete w;
  }
  if (moved) moved->share_count = 1;
  target->set_icons();
  // show on a window already shown brings it to the front.
  if (target->window) target->window->show();
}
