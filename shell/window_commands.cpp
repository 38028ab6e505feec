// Closing windows and tabs, making windows and tabs, moving tabs between windows; the waiting
// client's "go"; the file history record of a closing buffer.
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "modes/QuelmMode.h"
#include "shell/QuelmEdit.h"
#include "shell/Query.h"
#include "base/file_history.h"
#include "shell/socket_io.h"
#include "shell/tabs.h"
#include "shell/wire.h"
#include "widget/QuelmWidget.h"

namespace {

// Bound in milliseconds on writing the "go" frame to a waiting client before its socket is closed.
constexpr int GO_TIMEOUT_MS = 1000;

// Returns what follows the last '/', so "/a/b.c" gives "b.c"; a path without a slash comes back
// whole, and null stays null.
const char* base_name(const char* path) {
  if (!path) return nullptr;
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// Runs a window command again from the event loop on the first view, when it was asked from
// a second view that the command would delete while it still runs.
struct Deferred {
  // Tracks the view, so a view freed before the timeout fires reads as null and the command is
  // skipped.
  Fl_Widget_Tracker view;
  CommandFn fn;
  int n;
  Deferred(QuelmWidget* w, CommandFn f, int k) : view(w), fn(f), n(k) {}
};

// The timeout owns the record: it is freed whether or not the view still lived to run the command.
void run_deferred(void* data) {
  Deferred* d = static_cast<Deferred*>(data);
  if (QuelmWidget* w = static_cast<QuelmWidget*>(d->view.widget())) (w->*(d->fn))(d->n, nullptr);
  delete d;
}

// Only a second view with a twin defers. The zero timeout runs on a later pass of the event loop,
// after the current command has returned. True tells the caller to stop.
bool defer_to_first_view(QuelmWidget* w, CommandFn fn, int n) {
  if (!w->is_second_view || !w->twin) return false;
  Fl::add_timeout(0.0, run_deferred, new Deferred(w->twin, fn, n));
  return true;
}

}  // namespace

// ---- The waiting client ----

void QuelmEdit::release_client() {
  int fd = client_fd;
  // Cleared before the scan, so the loop below weighs only the other windows; a value of 0 or less
  // means no client.
  client_fd = -1;
  if (fd <= 0) return;
  for (QuelmEdit* p = the_windows; p; p = p->next)
    if (p != this && p->client_fd == fd) return;  // the last window of the request answers
  // The length counts the terminating NUL of the GO string.
  socket_io::write_frame(fd, wire::GO, strlen(wire::GO) + 1, GO_TIMEOUT_MS);
  close(fd);
}

// ---- The history record of a buffer ----

void QuelmWidget::store_info(bool tab_bar) {
  // Nameless buffers and monoline widgets leave no history record.
  if (!file_name || !*file_name || monoline) return;
  std::string path = file_name[0] == '/' ? std::string(file_name) : std::string();
  if (path.empty()) {
    // A relative name is made absolute; when that fails, nothing is stored.
    const char* abs = Query::abspath(nullptr, file_name);
    if (!abs) return;
    path = abs;
  }
  file_history::FileInfo rec;
  rec.path = path;
  QuelmEdit* e = parent_edit;
  if (e && e->window) {
    rec.x = e->window->x();
    rec.y = e->window->y();
    rec.w = e->window->w();
    // With tab_bar set and a bar present, the bar is left out of the height; a 600-pixel window
    // with a 25-pixel bar stores 575.
    rec.h = e->window->h() - (tab_bar && e->tab_bar ? e->tab_bar->h() : 0);
  }
  // Stored as offsets from the buffer start; a buffer without a mark stores 0.
  rec.position = point - buf_start;
  rec.the_mark = the_mark ? the_mark - buf_start : 0;
  rec.vshift = vshift;
  std::string why;
  file_history::store_info(file_history::history_file(home_dir), rec, QuelmEdit::info_path, cur_dir,
                           QuelmEdit::info_delay, file_history::now_seconds(), stderr, &why);
}

std::vector<file_history::FileInfo> QuelmEdit::show_file_info(bool oldest_first, int* count) {
  std::string file = file_history::history_file(QuelmWidget::home_dir);
  // A null count prints the listing to stderr and returns nothing; otherwise the sorted records
  // come back with their number.
  if (!count) {
    fputs(file_history::listing(file_history::read(file), oldest_first,
                                file_history::now_seconds())
              .c_str(),
          stderr);
    return {};
  }
  std::vector<file_history::FileInfo> records = file_history::sorted(file, oldest_first);
  *count = int(records.size());
  return records;
}

bool QuelmWidget::load_and_go(char* name, int64_t& position, int& top, bool new_tab) {
  if (!name || !*name) return false;
  QuelmEdit* e = parent_edit;
  // Loading can free this widget, so undo is turned back on only if the widget still exists.
  Fl_Widget_Tracker alive(this);
  push_undo_off();
  bool ok = new_tab ? read_file(0, name) : load_file_cmd(0, name);
  if (alive.exists()) pop_undo_off();
  // The result is read from the window's current pane, which after a new-tab load is the new tab's
  // widget.
  if (!ok || !QuelmEdit::is_live(e) || !e->widget) return false;
  QuelmWidget* w = e->widget;
  if (!w->buf_start) return false;
  int64_t size = w->buf_end - w->buf_start;
  // A position of 0 or one past the buffer's size leaves the point where loading put it; top must
  // fall inside n_lines.
  if (position > 0 && position <= size) w->goto_location(w->buf_start + position);
  if (top >= 0 && top < w->n_lines) w->vshift = top;
  w->redraw();
  return true;
}

// ---- Closing ----

bool QuelmWidget::close_window(int how, void*) {
  // A command from a second view acts on its first view.
  QuelmWidget* self = is_second_view && twin ? twin : this;
  QuelmEdit* e = self->parent_edit;
  if (!QuelmEdit::is_live(e)) return false;
  if (e->window) e->window->show();
  Fl_Widget_Tracker alive(self);
  // Questions run the event loop, during which the window or the pane may go away.
  auto still_there = [&] { return QuelmEdit::is_live(e) && alive.exists(); };

  // Mode 1 on the current tab of a window with two or more tabs closes just that tab.
  if (how == 1 && e->tab_of(self) == e->current_tab && e->n_tabs() >= 2) {
    if (self->modified && !e->prompt->ask_yes_no("Modified buffer, still close? [Y/n]"))
      return false;
    if (still_there() && e->tab_of(self)) e->remove_tab(e->tab_of(self));
    return false;
  }
  // Mode 2 closes without a question and without storing history; only the client is released.
  if (how != 2) {
    bool any_modified = false;
    e->each_pane([&](QuelmWidget* w) { any_modified |= w->modified != 0; });
    if (any_modified && !e->prompt->ask_yes_no("Modified buffer, still close? [Y/n]")) return false;
    if (!still_there()) return false;
    e->release_client();
    QuelmMode::save_frequencies();
    // Heights are stored without the tab bar whenever the bar shows: always, or with more than one
    // tab.
    bool bar = QuelmEdit::always_show_tab || e->n_tabs() > 1;
    for (int i = 0; i < e->n_tabs(); i++)
      if (QuelmWidget* w = e->tab_at(i)->widget) w->store_info(bar);
  } else {
    e->release_client();
  }
  QuelmEdit::destroy(e);
  // Set after the window is gone, so the saved state no longer lists it.
  do_save_state = true;
  return false;
}

void QuelmEdit::remove_tab(TabBtn* tab) {
  // A tab of another window is ignored.
  if (!tab || tab->window != this) return;
  QuelmWidget* w = tab->widget;
  // The last tab closes the whole window, through mode 2, after its record is stored.
  if (n_tabs() <= 1) {
    if (w) {
      w->store_info(true);
      w->close_window(2, nullptr);
    }
    return;
  }
  if (w) w->store_info(true);
  // A second view in this same window is freed with its tab.
  QuelmWidget* second = w && w->twin && w->twin->parent_edit == this ? w->twin : nullptr;
  detach_tab(tab);
  // The pane may be running the command that closes it: the toolkit frees it later (its
  // buffer then goes to its undo log).
  if (second) Fl::delete_widget(second);
  if (w) Fl::delete_widget(w);
}

// ---- Making windows and tabs ----

bool QuelmWidget::new_window(int, void*) {
  Fl_Group* keep = Fl_Group::current();
  // Cleared so the new window is not added to whatever group is open now; restored afterwards.
  Fl_Group::current(nullptr);
  new QuelmEdit(QuelmEdit::def_width, QuelmEdit::def_height, -1, -1, 0, nullptr);
  Fl_Group::current(keep);
  return false;
}

bool QuelmWidget::new_tab(int, void*) {
  QuelmEdit* e = parent_edit;
  if (!QuelmEdit::is_live(e)) return false;
  // A null widget asks for a fresh tab.
  QuelmEdit::add_tab(e->plus_button, e, nullptr);
  return true;
}

bool QuelmWidget::tab_to_window(int n, void*) {
  QuelmEdit* e = parent_edit;
  // Needs two tabs, so the old window keeps at least one.
  if (!QuelmEdit::is_live(e) || e->n_tabs() < 2) return false;
  if (defer_to_first_view(this, &QuelmWidget::tab_to_window, n)) return true;
  TabBtn* tab = e->tab_of(this);
  if (!tab || !tab->widget) return false;
  QuelmWidget* w = QuelmEdit::join_panes(tab->widget);
  QuelmEdit* nw = QuelmEdit::new_window(-1, 0, w);
  nw->set_icons();
  // The old view is this widget, still running: it hands its buffer over when freed.
  e->remove_tab(tab);
  return true;
}

bool QuelmWidget::window_to_tab(int, void*) {
  QuelmEdit* e = parent_edit;
  if (!QuelmEdit::is_live(e)) return false;
  std::vector<QuelmEdit*> candidates;
  std::vector<std::string> names;
  for (QuelmEdit* p = QuelmEdit::the_windows; p; p = p->next) {
    // Only other windows with exactly one tab, that allow tab moves and have no prompt open,
    // qualify.
    if (p == e || p->n_tabs() != 1 || p->no_tab_moves || p->prompt_running()) continue;
    if (p->widget == this || (twin && p->widget == twin)) continue;
    candidates.push_back(p);
    const char* base = base_name(p->widget ? p->widget->file_name : nullptr);
    // A window without a file name gets its 1-based candidate number, e.g. "Window-3" for the
    // third.
    names.push_back(base && *base ? base : "Window-" + std::to_string(candidates.size()));
  }
  if (candidates.empty()) {
    message("No window can be put in a new tab");
    return false;
  }
  std::vector<void*> items;
  // The item pointers point into names, which outlive the dialog; the list ends with null.
  for (const std::string& n : names) items.push_back(const_cast<char*>(n.c_str()));
  items.push_back(nullptr);
  Fl_Widget_Tracker alive(this);
  Query* q = e->prompt;
  q->list_font.measure(Query::list_font_size);
  q->client = this;
  const char* answer = reinterpret_cast<const char*>(
      q->show("Window:", CHOICE, nullptr, nullptr, false, false, nullptr, items.data(), false));
  if (!alive.exists() || !QuelmEdit::is_live(e)) return false;
  q->client = nullptr;
  q->items = nullptr;  // the list dies here
  Fl::focus(this);
  if (!answer) return false;
  QuelmEdit* target = nullptr;
  // Duplicate names pick the earliest candidate.
  for (size_t i = 0; i < names.size() && !target; i++)
    if (names[i] == answer) target = candidates[i];
  if (!target) return false;
  // The dialog let events run: the chosen window may have gone or changed meanwhile.
  if (!QuelmEdit::is_live(target) || target->n_tabs() != 1 || target->prompt_running())
    return false;
  TabBtn* tab = target->tab_at(0);
  QuelmWidget* ow = QuelmEdit::join_panes(tab->widget);
  QuelmWidget* moved = QuelmEdit::add_tab(e->plus_button, e, ow);
  // Cleared before the window is destroyed, so its tab no longer holds the widget now moved; the
  // widget is also taken out of its group and cut from the old window's callbacks.
  tab->widget = nullptr;
  if (Fl_Group* g = ow->parent()) g->remove(ow);
  ow->parent_edit = nullptr;
  ow->modified_callback = nullptr;
  ow->name_callback = nullptr;
  target->release_client();  // merged: for a waiting client the window has closed
  QuelmEdit::destroy(target);
  delete ow;  // hands the buffer to the new tab's widget
  // The widget the new tab made holds the buffer alone once ow is deleted.
  if (moved) moved->share_count = 1;
  e->set_icons();
  return true;
}
