// The editor window: construction and keeping it on screen, the list of windows, the tabs as
// a list, and the labels (status, title, mode).
#include "shell/QuelmEdit.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/platform.h"
#include "modes/logic/QuelmMode.h"
#include "shell/FileList.h"
#include "shell/Query.h"
#include "shell/logic/banner_icons.h"
#include "shell/logic/geometry.h"
#include "shell/tabs.h"
#include "shell/window_banner.h"
#include "widget/QuelmWidget.h"

QuelmEdit* QuelmEdit::the_windows = nullptr;
QuelmEdit* QuelmEdit::keyboard_window = nullptr;
int QuelmEdit::orig_id = 0;
int QuelmEdit::def_width = 820;
int QuelmEdit::def_height = 640;
bool QuelmEdit::at_startup = false;
bool QuelmEdit::win_closed = false;

namespace {

const char* const DEFAULT_TITLE = "Type esc-esc for help";

std::vector<QuelmEdit::ClosingListener>& closing_listeners() {
  static std::vector<QuelmEdit::ClosingListener> list;
  return list;
}

void window_cb(Fl_Widget* win, void*) {
  // Escape belongs to the editor's keys, never to the window.
  if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
  QuelmEdit* e = QuelmEdit::of_window(win);
  if (!e || !e->widget) return;
  if (platform::destroyed_by_other_client(static_cast<Fl_Window*>(win))) {
    e->closed_by_other_client();
    return;
  }
  e->widget->close_window(0, nullptr);
}

// The window's own pack: a new width changes the room of the status text.
class WindowPack : public My_Pack {
 public:
  QuelmEdit* owner;
  WindowPack(QuelmEdit* e, int x, int y, int w, int h) : My_Pack(x, y, w, h), owner(e) {}
  void resize(int x, int y, int w, int h) override {
    const bool wider = w != this->w();
    My_Pack::resize(x, y, w, h);
    if (wider && owner) owner->fit_status();
  }
};

}  // namespace

// ---- Construction ----

void QuelmEdit::keep_on_screen(int& x, int& y, int& w, int& h) {
  if (!fl_display) fl_open_display();
  long long cx = (long long)x + w / 2, cy = (long long)y + h / 2;
  int n = 0;
  for (int i = 0; i < Fl::screen_count(); i++) {
    int sx, sy, sw, sh;
    Fl::screen_xywh(sx, sy, sw, sh, i);
    if (cx >= sx && cx < (long long)sx + sw && cy >= sy && cy < (long long)sy + sh) {
      n = i;
      break;
    }
  }
  int sx, sy, sw, sh;
  Fl::screen_work_area(sx, sy, sw, sh, n);
  // A window manager frames the window around the place asked for (the toolkit's windows ask
  // for static gravity: the place is the window's own, inside the frame): the frame must fit
  // too, its title bar included. Its size is that of the frames around the windows shown.
  int frame[4] = {0, 0, 0, 0};  // left, right, top, bottom
  for (Fl_Window* o = Fl::first_window(); o; o = Fl::next_window(o))
    if (!o->parent() && o->shown() && platform::frame_extents(fl_display, fl_xid(o), frame)) break;
  fit_on_screen(x, y, w, h, sx + frame[0], sy + frame[2], sw - frame[0] - frame[1],
                sh - frame[2] - frame[3]);
}

QuelmEdit::QuelmEdit(int w, int h, Waiter client, int x, int y, QuelmWidget* adopt)
    : waiter(client) {
  const int S = gui_font_size;
  load_pictures();
  id = orig_id++;
  next = the_windows;
  the_windows = this;
  x_resize_off = def_x_resize_off;
  y_resize_off = def_y_resize_off;

  w = std::max(w, 100);
  h = std::max(h, 60);
  // A place from the pointer, the history, the state or another screen: the whole window
  // must show.
  if (x != -1) keep_on_screen(x, y, w, h);
  window = x == -1 ? new Fl_Double_Window(w, h) : new Fl_Double_Window(x, y, w, h);
  set_title(nullptr);
  window->xclass("quelm");
  window->color(Fl_Color(gui_background));

  outer_pack = new WindowPack(this, 2, 0, w - 4, h);
  outer_pack->type(Fl_Pack::VERTICAL);
  outer_pack->color(Fl_Color(gui_background));

  tab_bar = new My_TabGroup(2, 0, w - 4, S + 6);
  TabBtn* first = new TabBtn("new tab", S + 4);
  first->window = this;
  first->active = true;
  current_tab = first;
  plus_button = new Fl_Button(0, 0, 22, S + 2);
  plus_button->box(FL_NO_BOX);
  plus_button->down_box(FL_PLASTIC_UP_BOX);
  plus_button->image(new_tab);
  plus_button->tooltip("New tab");
  plus_button->clear_visible_focus();
  plus_button->callback(
      [](Fl_Widget* b, void* data) {
        QuelmEdit* e = edit_of(b, data);
        if (e) add_tab(e->plus_button, e, nullptr);
      },
      this);
  tab_bar->end();
  if (!always_show_tab) tab_bar->hide();

  prompt = new Query(2, 0, w - 4, QuelmWidget::default_font_size + 11, this);
  prompt->Fl_Pack::hide();  // not a prompt closing: no text compensation to do
  outer_pack->add(prompt);
  file_list = new FileList(2, 0, w - 4, 350, prompt);
  file_list->hide();
  prompt->file_list = file_list;

  widget = new QuelmWidget(2, 0, w - 4, h, false, adopt);
  if (adopt) {
    adopt_settings(widget, adopt);
    if (adopt->file_name) set_title(adopt->file_name);
  }
  prompt->attach_pane(widget);
  widget->modified_callback = modif_callback;
  widget->name_callback = title_callback;
  widget->parent_edit = this;
  first->widget = widget;
  search_widget = widget;
  splitter = nullptr;

  build_banner(w);
  outer_pack->end();
  outer_pack->resizable(widget);
  window->end();
  window->resizable(outer_pack);
  window->callback(window_cb);
  // The first tab's label stays "new tab" until the buffer has a name or a change.
  set_button_icon(modified_button, banner::modified_icon(state_of(widget)));
  if (adopt) set_icons();
  fit_status();

  if (!at_startup) apply_size_range();
  window->show();
}

QuelmEdit::~QuelmEdit() {
  unlink(this);
}

void QuelmEdit::adopt_settings(QuelmWidget* nw, QuelmWidget* old) {
  // The new view is the buffer's only view once old goes; old is deleted by the caller,
  // which hands the buffer over.
  nw->is_second_view = 0;
  old->is_second_view = 1;
  if (old->main_mode) nw->set_mode(old->main_mode, false);
  nw->quelm_id = old->quelm_id;
  nw->file_flags = old->file_flags;
  nw->file_mtime = old->file_mtime;
  nw->file_stamp = old->file_stamp;
  nw->crlf = old->crlf;
  nw->utf8_mode = old->utf8_mode;
  nw->utf8_conversion = old->utf8_conversion;
  nw->crlf_conversion = old->crlf_conversion;
  nw->auto_wrap = old->auto_wrap;
  nw->auto_spell_check = old->auto_spell_check;
  nw->dict_choice = old->dict_choice;
  nw->replace_mode = old->replace_mode;
  nw->read_only = old->read_only;
  nw->raw_display = old->raw_display;
  nw->display_line_number = old->display_line_number;
  nw->is_config_file = old->is_config_file;
  nw->set_tab_equiv(old->tab_equiv);
  nw->vshift = old->vshift;
  memcpy(nw->cur_dir, old->cur_dir, sizeof nw->cur_dir);
  nw->need_refresh = 1;
}

// ---- The window list ----

bool QuelmEdit::is_live(const QuelmEdit* e) {
  if (!e) return false;
  for (QuelmEdit* p = the_windows; p; p = p->next)
    if (p == e) return true;
  return false;
}

QuelmEdit* QuelmEdit::of_window(const Fl_Widget* w) {
  if (!w) return nullptr;
  for (QuelmEdit* p = the_windows; p; p = p->next)
    if (p->window == w) return p;
  return nullptr;
}

void QuelmEdit::unlink(QuelmEdit* e) {
  if (keyboard_window == e) keyboard_window = nullptr;
  for (QuelmEdit** p = &the_windows; *p; p = &(*p)->next) {
    if (*p == e) {
      *p = e->next;
      e->next = nullptr;
      return;
    }
  }
}

void QuelmEdit::add_closing_listener(ClosingListener fn) {
  auto& l = closing_listeners();
  if (fn && std::find(l.begin(), l.end(), fn) == l.end()) l.push_back(fn);
}

void QuelmEdit::destroy(QuelmEdit* e) {
  if (!e) return;
  for (ClosingListener fn : closing_listeners()) fn(e);
  unlink(e);
  win_closed = true;
  Fl_Double_Window* win = e->window;
  e->window = nullptr;
  if (win) {
    // The window's widgets may be running a command or a callback right now: they lose
    // every way back to this object, and the toolkit deletes them at its next turn.
    std::vector<QuelmWidget*> panes;
    e->each_pane([&](QuelmWidget* w) { panes.push_back(w); });
    for (QuelmWidget* w : panes) {
      w->parent_edit = nullptr;
      w->modified_callback = nullptr;
      w->name_callback = nullptr;
      w->prompt_running = nullptr;
      w->prompt_hidden = nullptr;
    }
    if (e->prompt) {
      e->prompt->owner = nullptr;
      if (e->prompt->running) e->prompt->cancel();
    }
    win->callback(static_cast<Fl_Callback*>(nullptr));
    win->hide();
    Fl::delete_widget(win);
  }
  delete e;
}

void QuelmEdit::destroy_all_for_tests() {
  while (the_windows) destroy(the_windows);
  for (int i = 0; i < 5; i++) Fl::check();
}

// ---- Tabs as a list ----

int QuelmEdit::n_tabs() const {
  int n = 0;
  for (int i = 0; i < tab_bar->children(); i++)
    if (dynamic_cast<TabBtn*>(tab_bar->child(i))) n++;
  return n;
}

TabBtn* QuelmEdit::tab_at(int k) const {
  for (int i = 0; i < tab_bar->children(); i++)
    if (TabBtn* t = dynamic_cast<TabBtn*>(tab_bar->child(i)))
      if (k-- == 0) return t;
  return nullptr;
}

TabBtn* QuelmEdit::tab_of(const QuelmWidget* w) const {
  if (!w) return nullptr;
  for (int i = 0; i < tab_bar->children(); i++)
    if (TabBtn* t = dynamic_cast<TabBtn*>(tab_bar->child(i)))
      if (t->widget == w || (t->widget && t->widget->twin == w)) return t;
  return nullptr;
}

void QuelmEdit::each_pane(const std::function<void(QuelmWidget*)>& fn) const {
  for (int i = 0; i < tab_bar->children(); i++) {
    if (TabBtn* t = dynamic_cast<TabBtn*>(tab_bar->child(i))) {
      if (!t->widget) continue;
      fn(t->widget);
      if (t->widget->twin) fn(t->widget->twin);
    }
  }
}

bool QuelmEdit::prompt_running() const {
  return prompt && prompt->running;
}

// ---- Labels ----

void QuelmEdit::set_status(const char* text) {
  message_text = text ? text : "";
  if (!status_line) return;
  status_line->copy_label(label_escape(message_text.c_str(), false).c_str());
  status_line->redraw();
  fit_status();
}

void QuelmEdit::fit_status() {
  // During construction the banner is not complete yet: the constructor fits it at its end.
  if (!status_line || !banner || !mode_button || !macro_box || !outer_pack || !window) return;
  const int S = gui_font_size;
  // The room the banner's pack leaves the status box: the banner's width less its other
  // visible children and the gaps between them.
  int room = outer_pack->w() - Fl::box_dw(outer_pack->box()) - Fl::box_dw(banner->box());
  int shown = 0;
  for (int i = 0; i < banner->children(); i++) {
    Fl_Widget* c = banner->child(i);
    if (!c->visible()) continue;
    shown++;
    if (c != status_line) room -= c->w();
  }
  room -= banner->spacing() * std::max(0, shown - 1);
  room -= Fl::box_dw(status_line->box()) + 6;  // the label's own margins
  fl_font(status_line->labelfont(), status_line->labelsize());
  int one_w = 0, one_h = 0;
  const char* label = status_line->label() ? status_line->label() : "";
  fl_measure(label, one_w, one_h);
  int status_h = S + 4;
  Fl_Align align = FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP;
  if (room > 0 && one_w > room) {
    int wrap_w = room, wrap_h = 0;
    fl_measure(label, wrap_w, wrap_h);
    status_h = std::max(status_h, wrap_h + 4);
    // The text pane keeps the most of the window; a longer text is clipped there.
    status_h = std::max(S + 4, std::min(status_h, window->h() / 3));
    align |= FL_ALIGN_WRAP;
  }
  status_line->align(align);
  if (banner->h() != status_h + 2) {
    banner->size(banner->w(), status_h + 2);
    outer_pack->redraw();
  }
}

void QuelmEdit::set_title(const char* text) {
  title_text = text && *text ? text : DEFAULT_TITLE;
  if (window) window->copy_label(title_text.c_str());
}

void QuelmEdit::set_mode_label(const char* label) {
  mode_label = label ? label : "";
  if (!mode_button) return;
  mode_button->copy_label(label_escape(mode_label.c_str(), true).c_str());
  mode_button->redraw();
}
