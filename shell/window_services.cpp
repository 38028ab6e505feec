// The window's services to the editing widget and the prompt: every hook they leave to the
// window is filled here, by install_window_services().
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

#include "help/QuelmHTML.h"
#include "help/explain_window.h"
#include "modes/logic/QuelmMode.h"
#include "shell/MenuQuelm.h"
#include "shell/QuelmEdit.h"
#include "shell/help_window.h"
#include "shell/Query.h"
#include "shell/daemon.h"
#include "shell/file_services.h"
#include "shell/window_actions.h"
#include "base/logic/clock.h"
#include "base/platform.h"
#include "shell/tabs.h"
#include "widget/QuelmWidget.h"

namespace {

// The live window of a pane, or null (a pane being freed has none).
QuelmEdit* window_of(QuelmWidget* w) {
  QuelmEdit* e = w ? w->parent_edit : nullptr;
  return QuelmEdit::is_live(e) ? e : nullptr;
}

bool is_current(QuelmEdit* e, QuelmWidget* w) {
  return e->widget == w || (e->widget && e->widget->twin == w);
}

void status_sink(QuelmWidget* w, const char* text) {
  if (QuelmEdit* e = window_of(w)) e->set_status(text);
}

void open_dropped_file(QuelmWidget* w, const std::string& path) {
  QuelmEdit* e = window_of(w);
  QuelmWidget* target = e && e->widget ? e->widget : w;
  // As read-file: a further tab of the window.
  target->read_file(0, const_cast<char*>(path.c_str()));
}

// A pane dragged by its tab-drag modifiers drags its tab. The drop may free the pane, so it
// is done from the event loop once the pane's own event is over.
struct PendingDrop {
  Fl_Widget_Tracker bar;
  int x, y;
  PendingDrop(Fl_Widget* b, int xr, int yr) : bar(b), x(xr), y(yr) {}
};

void finish_drop(void* data) {
  PendingDrop* d = static_cast<PendingDrop*>(data);
  if (My_TabGroup* bar = static_cast<My_TabGroup*>(d->bar.widget())) bar->release(d->x, d->y);
  delete d;
}

void tab_drag(QuelmWidget* w, int phase, int x_root, int y_root) {
  QuelmEdit* e = window_of(w);
  if (!e || e->prompt_running()) return;
  My_TabGroup* bar = e->tab_bar;
  switch (phase) {
    case 0:
      if (TabBtn* tab = e->tab_of(w)) bar->press(tab, x_root, y_root);
      break;
    case 1:
      bar->drag(x_root, y_root);
      break;
    default:
      if (bar->pressed_tab) Fl::add_timeout(0.0, finish_drop, new PendingDrop(bar, x_root, y_root));
      break;
  }
}

void focus_changed(QuelmWidget* w, bool focused) {
  QuelmEdit* e = window_of(w);
  if (!e) return;
  if (focused) QuelmEdit::keyboard_window = e;
  if (focused && is_current(e, w)) {
    e->search_widget = w;
    e->set_icons();
  }
  if (e->current_tab) e->current_tab->redraw();
}

void mode_label(QuelmWidget* w, const char* label) {
  QuelmEdit* e = window_of(w);
  if (e && is_current(e, w)) e->set_mode_label(label);
}

void mode_installed(QuelmWidget* w) {
  QuelmEdit* e = window_of(w);
  if (e && is_current(e, w)) e->set_icons();
}

// The banner's spelling button follows the marks and the language in use.
void spelling_state(QuelmWidget* w) {
  QuelmEdit* e = window_of(w);
  if (e && is_current(e, w)) e->show_check_spelling();
}

bool forces_fundamental(QuelmWidget* w) {
  QuelmEdit* e = window_of(w);
  return e && e->fundamental;
}

void macro_indicator(QuelmWidget* w, bool shown) {
  QuelmEdit* e = window_of(w);
  if (!e || !e->macro_box) return;
  if (shown)
    e->macro_box->show();
  else
    e->macro_box->hide();
  e->macro_box->redraw();
  static_cast<Fl_Widget*>(e->banner)->redraw();
  e->fit_status();  // the mark takes room from the status text, or gives it back
}

void mode_button(QuelmWidget* w) {
  QuelmEdit* e = window_of(w);
  if (e && e->mode_button) e->mode_button->redraw();
}

void reset_modified(QuelmWidget* w) {
  QuelmEdit* e = window_of(w);
  if (e && is_current(e, w))
    e->reset_modified();
  else
    w->modify_buffer(false);
}

void buttons_changed(QuelmWidget* w) {
  QuelmEdit* e = window_of(w);
  if (e && is_current(e, w)) e->set_icons();
}

void read_only_changed(QuelmWidget* w) {
  QuelmEdit* e = window_of(w);
  if (e && is_current(e, w)) {
    e->set_modified(w->modified);
    e->set_icons();
  }
}

// The window's resizing steps are whole cells of the text's font.
void font_size_changed(QuelmWidget* w) {
  QuelmEdit* e = window_of(w);
  if (!e || !e->window) return;
  fl_font(w->fonts[(w->styles[0] >> 8) % QuelmWidget::N_FONT_SLOTS], w->font_size);
  const int cw = std::max(1, int(fl_width(" ", 1)));
  const int lh = std::max(1, w->line_height);
  Fl_Double_Window* win = e->window;
  int r_w = (win->w() - e->x_resize_off) % cw;
  int min_w = e->x_resize_off + r_w - (r_w > cw / 2 ? cw : 0);
  int r_h = (win->h() - e->y_resize_off) % lh;
  int min_h = e->y_resize_off + r_h - (r_h > lh / 2 ? lh : 0);
  win->size_range(std::max(1, min_w), std::max(1, min_h), 0, 0, cw, lh);
}

bool select_tab(QuelmWidget* w, bool next) {
  QuelmEdit* e = window_of(w);
  return e && e->select_tab(next);
}

// Click counting reads the X server's time of the press, not the time it was handled: clicks
// that wait in a queue keep their real interval. Other calls (and events made up by tests)
// read the time of day, moved into the server's clock by the offset seen at the first press.
int64_t event_clock() {
  const int64_t now = clocks::current_time_ms();
  static bool have_offset = false;
  static int64_t offset = 0;
  long long x = platform::x_button_event_time_ms();
  if (x < 0) return now;
  if (!have_offset) {
    have_offset = true;
    offset = now - x;
  }
  return x + offset;
}

// A "$$n" link of the manual: the wall chart of the n-th registered mode.
void open_wall_chart(int n) {
  if (n >= 0 && n < QuelmEdit::n_modes && QuelmEdit::the_modes[n])
    QuelmEdit::make_wall_chart(QuelmEdit::the_modes[n]);
}

// The window's forcing of Fundamental mode; the mode in use is kept to come back to.
bool switch_fundamental(QuelmWidget* w, QuelmMode* in_use, bool& forced, QuelmMode*& mode) {
  QuelmEdit* e = window_of(w);
  if (!e) return false;
  e->fundamental = !e->fundamental;
  forced = e->fundamental;
  if (forced) {
    e->saved_mode = in_use;
    mode = QuelmEdit::n_modes > 0 ? QuelmEdit::the_modes[0] : nullptr;
  } else {
    mode = e->saved_mode;
  }
  return true;
}

// The other windows, each by the buffer it shows; the window's own buffer is left out.
std::vector<QuelmEdit*> other_window_list(QuelmWidget* w, std::vector<std::string>* names) {
  std::vector<QuelmEdit*> windows;
  for (QuelmEdit* e = QuelmEdit::the_windows; e; e = e->next) {
    if (!e->widget || e->widget == w || e->widget == w->twin) continue;
    windows.push_back(e);
    if (!names) continue;
    const char* name = e->widget->file_name;
    const char* slash = name ? strrchr(name, '/') : nullptr;
    names->push_back(name ? std::string(slash ? slash + 1 : name)
                          : "Untitled Window #" + std::to_string(windows.size()));
  }
  return windows;
}

std::vector<std::string> other_windows(QuelmWidget* w) {
  std::vector<std::string> names;
  other_window_list(w, &names);
  // Every list question measures the prompt's list font first.
  if (!names.empty())
    if (QuelmEdit* e = window_of(w))
      if (e->prompt) e->prompt->list_font.measure(Query::list_font_size);
  return names;
}

bool raise_window(QuelmWidget* w, const std::string& name) {
  std::vector<std::string> names;
  std::vector<QuelmEdit*> windows = other_window_list(w, &names);
  for (size_t i = 0; i < names.size(); i++) {
    if (names[i] != name) continue;
    QuelmEdit* e = windows[i];
    if (!QuelmEdit::is_live(e) || !e->window) return false;
    e->window->show();
    // Once round the event loop (never a wait without end) so that the window is mapped.
    Fl::check();
    if (QuelmEdit::is_live(e) && e->window && e->window->shown() && fl_display)
      platform::focus_new_window(fl_display, static_cast<unsigned long>(fl_xid(e->window)));
    return true;
  }
  return false;
}

// The platform's chooser when asked for, else the prompt line's save-file chooser.
int choose_file_to_write(QuelmWidget* w, const char* native_title, const char* label,
                         const char* pattern, const char* proposed, std::string& name) {
  const char* got = nullptr;
  if (QuelmWidget::use_native_fsel) {
    got = native_fsel(native_title, pattern, 0, nullptr);
  } else if (w->parent_edit && w->parent_edit->prompt) {
    std::vector<char> initial;
    if (proposed) initial.assign(proposed, proposed + strlen(proposed) + 1);
    got = w->parent_edit->pop_save_fs(label, pattern, w->cur_dir,
                                      proposed ? initial.data() : nullptr);
  } else {
    return -1;
  }
  if (!got) return 0;
  name = got;
  return 1;
}

// Quitting asks about modified buffers; restarting does not.
void quit_editor(QuelmWidget* w, bool restart) {
  quelmd::quit_quelmd(restart, w->parent_edit, restart);
}

QuelmWidget* add_tab(QuelmWidget* w) {
  QuelmEdit* e = w ? w->parent_edit : nullptr;
  if (!QuelmEdit::is_live(e)) return nullptr;
  return QuelmEdit::add_tab(e->plus_button, e, nullptr);
}

void remove_tab(QuelmWidget* w) {
  QuelmEdit* e = w ? w->parent_edit : nullptr;
  if (!QuelmEdit::is_live(e)) return;
  if (TabBtn* t = e->tab_of(w)) e->remove_tab(t);
}

}  // namespace

void install_window_services() {
  WindowServices& s = QuelmWidget::window_services;
  s.prompts.show_message = status_sink;
  s.files.open_dropped_file = open_dropped_file;
  s.layout.tab_drag = tab_drag;
  s.banner.focus_changed = focus_changed;
  s.banner.mode_label = mode_label;
  s.banner.mode_installed = mode_installed;
  s.banner.show_spelling = spelling_state;
  s.banner.forces_fundamental = forces_fundamental;
  s.banner.macro_indicator = macro_indicator;
  s.banner.mode_button = mode_button;
  s.banner.reset_modified = reset_modified;
  s.banner.buttons_changed = buttons_changed;
  s.banner.read_only_changed = read_only_changed;
  s.layout.font_size_changed = font_size_changed;
  s.layout.select_tab = select_tab;
  s.layout.add_tab = add_tab;
  s.layout.remove_tab = remove_tab;
  s.layout.other_windows = other_windows;
  s.layout.raise_window = raise_window;
  s.editor.event_time_ms = event_clock;
  s.editor.show_explanation = show_key_explanation;
  s.editor.show_manual = [] { show_manual_cb(-1, nullptr); };
  s.banner.switch_fundamental = switch_fundamental;
  s.files.choose_file_to_write = choose_file_to_write;
  s.editor.quit_editor = quit_editor;
  // The file commands' choosers, questions and search of the tabs.
  install_file_services(s);
  // ---- Windows and tabs ----
  // Their geometry, tabs and panes: closing, making, splitting and merging windows.
  install_window_actions(s);
  QuelmHTML::link_actions.open_wall_chart = open_wall_chart;
  // The prompt line's dialogs: text, choice, cipher key, search, the pickers.
  Query::install_hooks();
  // The pop-up menu over the text and the colour chooser.
  install_menu_services();
}
