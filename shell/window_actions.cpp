// The window's side of the window and tab commands: its geometry, splitting and joining its
// panes, closing it or a tab, making windows, moving tabs between windows, dragging, selecting
// and adding tabs, the other windows, resizing steps for the text's font (the widget's layout
// services); the waiting client's "go"; the file history listing. The commands themselves, and what
// they do to the buffer and the view, are the widget's (widget/window_commands.cpp).
#include "shell/window_actions.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/logic/file_history.h"
#include "base/platform.h"
#include "modes/logic/QuelmMode.h"
#include "shell/QuelmEdit.h"
#include "shell/Query.h"
#include "shell/tabs.h"
#include "widget/QuelmWidget.h"

namespace {

// The live window of a pane, or null (a pane being freed has none).
QuelmEdit* window_of(QuelmWidget* w) {
  QuelmEdit* e = w ? w->parent_edit : nullptr;
  return QuelmEdit::is_live(e) ? e : nullptr;
}

const char* base_name(const char* path) {
  if (!path) return nullptr;
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// ---- Geometry and the list font ----

bool window_geometry(QuelmWidget* w, WindowGeometry& g) {
  QuelmEdit* e = window_of(w);
  if (!e || !e->window) return false;
  g.x = e->window->x();
  g.y = e->window->y();
  g.w = e->window->w();
  g.h = e->window->h();
  g.tab_bar_h = e->tab_bar ? static_cast<Fl_Widget*>(e->tab_bar)->h() : 0;
  g.resize_off = e->x_resize_off;
  g.default_h = QuelmEdit::def_height;
  return true;
}

QuelmWidget* window_pane(QuelmEdit* e) {
  return QuelmEdit::is_live(e) ? e->widget : nullptr;
}

// ---- Two panes on one buffer ----

// The second pane of a join asked from that pane itself: it leaves the window now and is
// freed once its command is over.
void finish_join(void* data) {
  Fl_Widget_Tracker* t = static_cast<Fl_Widget_Tracker*>(data);
  QuelmWidget* second = static_cast<QuelmWidget*>(t->widget());
  delete t;
  if (!second) return;
  if (second->twin)
    QuelmEdit::join_panes(second);
  else
    delete second;  // the first pane went meanwhile: this one holds the buffer alone
}

void join_views(QuelmWidget* first, QuelmWidget* asker) {
  QuelmEdit* e = window_of(first);
  QuelmWidget* second = first->twin;
  if (!e || !e->outer_pack || !second) return;
  if (!e->splitter) return;  // two views, but not as panes of this window
  Fl_Group* pack = e->outer_pack;
  // The window's pane, the prompt's pane and the focus go to the first pane before the
  // second one goes.
  bool had_focus = Fl::focus() == second;
  e->widget = first;
  e->search_widget = first;
  pack->resizable(first);
  if (had_focus) first->take_focus();
  if (second == asker) {
    // This pane is running the command: it leaves the window now, and is freed after.
    pack->remove(second);
    second->hide();
    e->splitter->hide();
    e->splitter->upper = e->splitter->lower = nullptr;
    Fl::add_timeout(0.0, finish_join, new Fl_Widget_Tracker(second));
  } else {
    QuelmEdit::join_panes(first);
  }
  pack->redraw();
}

void split_view(QuelmWidget* first) {
  QuelmEdit* e = window_of(first);
  if (!e || !e->outer_pack) return;
  Fl_Group* pack = e->outer_pack;
  int half = first->h() / 2;
  Fl_Group* keep = Fl_Group::current();
  Fl_Group::current(nullptr);
  if (!e->splitter) {
    e->splitter = new My_Box(first->x(), 0, first->w(), 8);
    e->splitter->box(FL_FLAT_BOX);
    e->splitter->color(Fl_Color(QuelmEdit::gui_background));
  }
  QuelmWidget* nw = new QuelmWidget(first->x(), first->y() + half, first->w(), half, false, first);
  Fl_Group::current(keep);
  if (nw->twin != first) {
    delete nw;  // the buffer cannot take another view (said by the constructor)
    return;
  }
  // The splitter and the new pane go just above the banner, under the pane they split.
  pack->remove(e->splitter);
  pack->insert(*e->splitter, static_cast<Fl_Widget*>(e->banner));
  pack->insert(*nw, static_cast<Fl_Widget*>(e->banner));
  first->size(first->w(), first->h() - half);
  nw->modified_callback = first->modified_callback;
  nw->name_callback = first->name_callback;
  nw->parent_edit = e;
  nw->copy_view_settings(first);
  if (e->prompt) e->prompt->attach_pane(nw);
  e->splitter->upper = first;
  e->splitter->lower = nw;
  e->splitter->show();
  nw->show();
  pack->redraw();
}

// ---- Closing ----

bool close_window(QuelmWidget* self, int how) {
  QuelmEdit* e = window_of(self);
  if (!e) return false;
  if (e->window) e->window->show();
  Fl_Widget_Tracker alive(self);
  auto still_there = [&] { return QuelmEdit::is_live(e) && alive.exists(); };

  if (how == 1 && e->tab_of(self) == e->current_tab && e->n_tabs() >= 2) {
    if (self->modified && !e->prompt->ask_yes_no("Modified buffer, still close? [Y/n]"))
      return false;
    if (still_there() && e->tab_of(self)) e->remove_tab(e->tab_of(self));
    return false;
  }
  if (how != 2) {
    bool any_modified = false;
    e->each_pane([&](QuelmWidget* w) { any_modified |= w->modified != 0; });
    if (any_modified && !e->prompt->ask_yes_no("Modified buffer, still close? [Y/n]")) return false;
    if (!still_there()) return false;
    QuelmMode::save_frequencies();
    std::vector<file_history::FileInfo> records;
    e->history_records(records);
    file_history::store(file_history::history_file(QuelmWidget::home_dir), records);
    // After the history: a waiting client goes on at once, maybe to open the file again.
    e->release_client();
  } else {
    e->release_client();
  }
  QuelmEdit::destroy(e);
  return true;
}

// ---- Making windows and moving tabs ----

void new_window(QuelmWidget*) {
  Fl_Group* keep = Fl_Group::current();
  Fl_Group::current(nullptr);
  new QuelmEdit(QuelmEdit::def_width, QuelmEdit::def_height, -1, -1, 0, nullptr);
  Fl_Group::current(keep);
}

bool tab_to_window(QuelmWidget* w) {
  QuelmEdit* e = window_of(w);
  if (!e || e->n_tabs() < 2) return false;
  TabBtn* tab = e->tab_of(w);
  if (!tab || !tab->widget) return false;
  QuelmWidget* first = QuelmEdit::join_panes(tab->widget);
  QuelmEdit* nw = QuelmEdit::new_window(-1, 0, first);
  nw->set_icons();
  // The old view is w, still running: it hands its buffer over when freed.
  e->remove_tab(tab);
  return true;
}

// The windows that can become a tab of w's window, with the names they are listed by.
std::vector<QuelmEdit*> mergeable(QuelmWidget* w, std::vector<std::string>& names) {
  std::vector<QuelmEdit*> candidates;
  QuelmEdit* e = window_of(w);
  if (!e) return candidates;
  for (QuelmEdit* p = QuelmEdit::the_windows; p; p = p->next) {
    if (p == e || p->n_tabs() != 1 || p->no_tab_moves || p->prompt_running()) continue;
    if (p->widget == w || (w->twin && p->widget == w->twin)) continue;
    candidates.push_back(p);
    const char* base = base_name(p->widget ? p->widget->file_name : nullptr);
    names.push_back(base && *base ? base : "Window-" + std::to_string(candidates.size()));
  }
  return candidates;
}

std::vector<std::string> windows_to_merge(QuelmWidget* w) {
  std::vector<std::string> names;
  mergeable(w, names);
  if (!names.empty()) QuelmWidget::window_services.prompts.measure_list_font(w);
  return names;
}

bool merge_window(QuelmWidget* w, const std::string& name) {
  QuelmEdit* e = window_of(w);
  if (!e) return false;
  std::vector<std::string> names;
  std::vector<QuelmEdit*> candidates = mergeable(w, names);
  QuelmEdit* target = nullptr;
  for (size_t i = 0; i < names.size() && !target; i++)
    if (names[i] == name) target = candidates[i];
  if (!target) return false;
  TabBtn* tab = target->tab_at(0);
  QuelmWidget* ow = QuelmEdit::join_panes(tab->widget);
  QuelmWidget* moved = QuelmEdit::add_tab(e->plus_button, e, ow);
  tab->widget = nullptr;
  if (Fl_Group* g = ow->parent()) g->remove(ow);
  ow->parent_edit = nullptr;
  ow->modified_callback = nullptr;
  ow->name_callback = nullptr;
  target->release_client();  // merged: for a waiting client the window has closed
  QuelmEdit::destroy(target);
  delete ow;  // hands the buffer to the new tab's widget
  if (moved) moved->share_count = 1;
  e->set_icons();
  return true;
}

// ---- Tabs and the other windows ----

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

bool select_tab(QuelmWidget* w, bool next) {
  QuelmEdit* e = window_of(w);
  return e && e->select_tab(next);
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

}  // namespace

void install_layout_services(LayoutServices& s) {
  s.window_geometry = window_geometry;
  s.font_size_changed = font_size_changed;
  s.window_pane = window_pane;
  s.split_view = split_view;
  s.join_views = join_views;
  s.tab_drag = tab_drag;
  s.select_tab = select_tab;
  s.add_tab = add_tab;
  s.remove_tab = remove_tab;
  s.close_window = close_window;
  s.new_window = new_window;
  s.tab_to_window = tab_to_window;
  s.windows_to_merge = windows_to_merge;
  s.merge_window = merge_window;
  s.other_windows = other_windows;
  s.raise_window = raise_window;
}

// ---- The waiting client ----

void QuelmEdit::release_client() {
  Waiter client = waiter;
  waiter = Waiter();
  if (!client.waits()) return;
  for (QuelmEdit* p = the_windows; p; p = p->next)
    if (p != this && p->waiter == client) return;  // the last window of the request answers
  quelmd::release_waiter(client);
}

// ---- A window another program destroyed ----

namespace {

// Whether the buffer of a tab of e would lose changes with e: a pane of it is modified, and no
// other window shows it.
bool loses_changes(const QuelmEdit* e, const TabBtn* t) {
  QuelmWidget* w = t ? t->widget : nullptr;
  if (!w) return false;
  QuelmWidget* twin = w->twin;
  if (twin && twin->parent_edit != e && QuelmEdit::is_live(twin->parent_edit)) return false;
  return w->modified || (twin && twin->modified);
}

std::string shown_name(const QuelmWidget* w) {
  return w && w->file_name && *w->file_name ? w->file_name : "an untitled buffer";
}

const char* const KEPT_HERE =
    "This window was destroyed by another program: its unsaved buffers are kept here";

}  // namespace

void QuelmEdit::closed_by_other_client() {
  // A dialog running in the window (a question, a key asked) goes on in the new X window, with
  // every tab.
  if (prompt_running()) return;
  std::vector<TabBtn*> kept, closed;
  for (int i = 0; i < n_tabs(); i++) {
    TabBtn* t = tab_at(i);
    (loses_changes(this, t) ? kept : closed).push_back(t);
  }
  if (kept.empty()) {
    fputs(
        "quelm: a window was destroyed by another program; it held no unsaved change and is "
        "closed\n",
        stderr);
    QuelmMode::save_frequencies();
    std::vector<file_history::FileInfo> records;
    history_records(records);
    file_history::store(file_history::history_file(QuelmWidget::home_dir), records);
    release_client();  // the buffers are closed: a waiting client goes on
    destroy(this);
    QuelmWidget::window_services.editor.save_state();
    return;
  }
  // The others close as a tab's close box closes them. A waiting client waits on: what it
  // asked for may be among the buffers kept.
  for (TabBtn* t : closed) remove_tab(t);
  std::string names;
  for (TabBtn* t : kept) names += (names.empty() ? "" : ", ") + shown_name(t->widget);
  fprintf(stderr,
          "quelm: a window was destroyed by another program; its unsaved buffers are kept in a "
          "new window: %s\n",
          names.c_str());
  if (widget) widget->message("%s", KEPT_HERE);
  set_icons();
  QuelmWidget::window_services.editor.save_state();
}

// ---- The file history ----

void QuelmEdit::history_records(std::vector<file_history::FileInfo>& out) const {
  bool bar = always_show_tab || n_tabs() > 1;
  for (int i = 0; i < n_tabs(); i++) {
    file_history::FileInfo rec;
    if (QuelmWidget* w = tab_at(i)->widget)
      if (w->history_record(bar, rec)) out.push_back(std::move(rec));
  }
}

void QuelmEdit::record_every_window() {
  // Oldest window first: where one file shows in two windows, the newest one's view is kept.
  std::vector<const QuelmEdit*> windows;
  for (const QuelmEdit* e = the_windows; e; e = e->next) windows.push_back(e);
  std::vector<file_history::FileInfo> records;
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) (*it)->history_records(records);
  file_history::store(file_history::history_file(QuelmWidget::home_dir), records);
}

std::vector<file_history::FileInfo> QuelmEdit::show_file_info(bool oldest_first, int* count) {
  std::string file = file_history::history_file(QuelmWidget::home_dir);
  if (!count) {
    fputs(file_history::listing(file_history::read(file), oldest_first, file_history::now_seconds())
              .c_str(),
          stderr);
    return {};
  }
  std::vector<file_history::FileInfo> records = file_history::sorted(file, oldest_first);
  *count = int(records.size());
  return records;
}

// ---- Closing a tab ----

void QuelmEdit::remove_tab(TabBtn* tab) {
  if (!tab || tab->window != this) return;
  QuelmWidget* w = tab->widget;
  if (n_tabs() <= 1) {
    if (w) {
      w->store_info(true);
      w->close_window(2, nullptr);
    }
    return;
  }
  if (w) w->store_info(true);
  QuelmWidget* second = w && w->twin && w->twin->parent_edit == this ? w->twin : nullptr;
  detach_tab(tab);
  // The pane may be running the command that closes it: the toolkit frees it later (its
  // buffer then goes to its undo log).
  if (second) Fl::delete_widget(second);
  if (w) Fl::delete_widget(w);
}
