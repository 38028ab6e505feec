// Commands that act on the window around a pane: reopening a closed buffer, fitting the
// window to the text, two panes on one buffer.
#include <sys/stat.h>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/platform.h"
#include "shell/QuelmEdit.h"
#include "shell/Query.h"
#include "shell/tabs.h"
#include "widget/QuelmWidget.h"

namespace {

QuelmEdit* live_window(QuelmWidget* w) {
  return w && QuelmEdit::is_live(w->parent_edit) ? w->parent_edit : nullptr;
}

// The prompt's list font, as every list question sets it first.
void measure_list_font(QuelmEdit* e) {
  if (e && e->prompt) e->prompt->list_font.measure(Query::list_font_size);
}

// A choice among names in the prompt line: the index, or -1.
int choose(QuelmWidget* w, const char* label, const std::vector<std::string>& names) {
  measure_list_font(live_window(w));
  Fl_Widget_Tracker alive(w);
  int k = QuelmWidget::window_services.choice_prompt(w, label, names);
  if (!alive.exists()) return -1;
  w->take_focus();
  return k >= 0 && size_t(k) < names.size() ? k : -1;
}

// Another tab of any window (not w's buffer) shows the file name.
bool open_elsewhere(QuelmWidget* w, const char* name) {
  if (!name) return false;
  for (QuelmEdit* e = QuelmEdit::the_windows; e; e = e->next)
    for (int i = 0; i < e->n_tabs(); i++) {
      QuelmWidget* o = e->tab_at(i) ? e->tab_at(i)->widget : nullptr;
      if (o && o != w && o != w->twin && o->file_name && strcmp(o->file_name, name) == 0)
        return true;
    }
  return false;
}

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

}  // namespace

// ---- Reopening a closed buffer ----

bool QuelmWidget::unclose_window(int, void*) {
  QuelmEdit* e = live_window(this);
  std::vector<std::string> names;
  std::vector<unsigned int> ids;
  // Every closed buffer of the run, also past the first 1024: a daemon that has run
  // for long must still be able to bring back what was closed a minute ago.
  for (size_t id = 0; id < last_filename.size(); id++)
    if (!last_filename[id].empty()) {
      names.push_back(last_filename[id]);
      ids.push_back(unsigned(id));
    }
  if (names.empty()) {
    message("No window to restore");
    return false;
  }
  int k = choose(this, "Window to restore", names);

  if (k < 0 || !QuelmEdit::is_live(e)) return false;
  const unsigned int id = ids[size_t(k)];
  const std::string name = last_filename[id];
  last_filename[id].clear();

  const std::string log = undo_dir + "/U-" + std::to_string(id);
  struct stat st;
  if (stat(log.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (st.st_size == 0) {
    fprintf(stderr, "'%s' vide ???\n", log.c_str());
    return false;
  }
  QuelmWidget* nw = QuelmEdit::add_tab(e->plus_button, e, nullptr);
  if (!nw) return false;
  // The new tab's own number is given back: the restored buffer keeps its old one.
  if (quelm_current_id > 0 && nw->quelm_id == quelm_current_id - 1) quelm_current_id--;
  if (nw->reopen_undo_log(id) != 0) {
    if (TabBtn* t = e->tab_of(nw)) e->remove_tab(t);
    return false;
  }
  nw->undo(1, nullptr);
  nw->undo_end = nw->undo_point();
  // An untitled buffer was logged under the name it is listed by: it comes back
  // untitled, so that a save asks for a name instead of writing "Untitled-N" here.
  if (nw->file_name && name == "Untitled-" + std::to_string(id) &&
      strcmp(nw->file_name, name.c_str()) == 0) {
    free(nw->file_name);
    nw->file_name = nullptr;
    nw->file_name_len = 0;
    if (nw->name_callback) nw->name_callback(nw);
  }
  nw->set_curdir();
  if (open_elsewhere(nw, nw->file_name)) {
    nw->message("File already being edited");
    nw->read_only = 1;
  }
  if (QuelmEdit::is_live(e)) {
    e->set_modified(nw->modified);
    e->set_icons();
    e->window->redraw();
  }
  nw->take_focus();
  return false;
}

// ---- Fitting the window ----

bool QuelmWidget::adjust_window_size(int n, void* arg) {
  QuelmEdit* e = live_window(this);
  if (!e || !e->window) return false;
  Fl_Double_Window* win = e->window;
  const bool awm = arg_is(arg, cmd_args[4]);
  if (!CommandArg::is_key(arg)) n = key_state.numarg;
  const int tab_px = std::max(1, tab_width_px);
  const int teq = std::max(1, tab_equiv);
  const int lh = std::max(1, line_height);
  const int scr_w = QuelmEdit::scr_w, scr_h = QuelmEdit::scr_h;
  const int xoff = e->x_resize_off;
  int height = win->h();
  bool standard = false;
  if (n == 16) {
    standard = true;
    n = QuelmEdit::def_ncol;
    height = QuelmEdit::def_height;
    if (e->n_tabs() > 1 || QuelmEdit::always_show_tab)
      height += static_cast<Fl_Widget*>(e->tab_bar)->h();
  } else if (n == 4) {
    n = QuelmEdit::def_ncol;
  }
  int width;
  int columns;
  if (n > 16 && n != 64) {
    width = int((int64_t(tab_px) * n) / teq) + xoff;
    // Never wider than the screen.
    width = std::min(width, std::max(1, scr_w - 20));
    columns = n;
  } else {
    const bool unwrap = awm && auto_wrap;
    if (unwrap) {
      // The lines are measured as they would be unfolded.
      auto_wrap = 0;
      if (twin) twin->auto_wrap = 0;
      unfold_buffer();
      hscroll = 0;
      make_lines();
    }
    if (lines_dirty) make_lines();
    int first = vshift, last = std::min(vshift + std::max(visible_lines, 1), n_lines);
    if (n == 64 && n_lines < scr_h / lh - 2) {
      height = lh * (n_lines + 2) - 4;
      vshift = 0;
      first = 0;
      last = n_lines;
    }
    int text_w = ((QuelmEdit::adjust_offset + 13) * tab_px) / teq;
    for (int i = std::max(0, first); i < last && i < n_lines; i++) {
      unsigned char* start = line_starts[i];
      unsigned char* end = end_of_line(start);
      text_w = std::max(text_w, get_column(start, end));
    }
    int k = display_line_number ? 1 : 4;
    int gutter = display_line_number ? gutter_width : -10;
    width = text_w + gutter + ((QuelmEdit::adjust_offset + k) * tab_px) / teq;
    width = std::min(width, scr_w - xoff - 20) + xoff;
    width = std::max(width, xoff + 1);
    columns = int((int64_t(width - xoff) * teq) / tab_px);
    if (unwrap) {
      auto_wrap = 1;
      if (twin) twin->auto_wrap = 1;
      need_refresh = 1;
    }
  }
  int x = win->x(), y = win->y();
  if (x + width >= scr_w) x = std::max(0, scr_w - width - 10);
  if (y + height >= scr_h) y = std::max(0, scr_h - height);
  win->resize(x, y, width, height);
  hscroll = 0;
  redraw();
  message("Resized to %d columns x %d lines.", columns,
          standard ? QuelmEdit::def_nlin : visible_lines);
  if (QuelmEdit::is_live(e)) e->set_icons();
  return false;
}

// ---- Two panes on one buffer ----

bool QuelmWidget::split_window(int, void*) {
  QuelmEdit* e = live_window(this);
  if (!e || !e->outer_pack) return false;
  QuelmWidget* first = is_second_view && twin ? twin : this;
  Fl_Group* pack = e->outer_pack;
  if (QuelmWidget* second = first->twin) {
    if (!e->splitter) return false;  // two views, but not as panes of this window
    // The window's pane, the prompt's pane and the focus go to the first pane before the
    // second one goes.
    bool had_focus = Fl::focus() == second;
    e->widget = first;
    e->search_widget = first;
    pack->resizable(first);
    if (had_focus) first->take_focus();
    if (second == this) {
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
    return false;
  }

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
    return false;
  }
  // The splitter and the new pane go just above the banner, under the pane they split.
  pack->remove(e->splitter);
  pack->insert(*e->splitter, static_cast<Fl_Widget*>(e->banner));
  pack->insert(*nw, static_cast<Fl_Widget*>(e->banner));
  first->size(first->w(), first->h() - half);
  nw->modified_callback = first->modified_callback;
  nw->name_callback = first->name_callback;
  nw->parent_edit = e;
  // The view of the buffer as the first pane shows it.
  if (first->main_mode) nw->set_mode(first->main_mode, false);
  nw->font_size = first->font_size;
  nw->line_height = first->line_height;
  nw->ascent = first->ascent;
  nw->set_tab_equiv(first->tab_equiv);
  nw->file_flags = first->file_flags;
  nw->file_mtime = first->file_mtime;
  nw->crlf = first->crlf;
  nw->utf8_mode = first->utf8_mode;
  nw->utf8_conversion = first->utf8_conversion;
  nw->crlf_conversion = first->crlf_conversion;
  nw->raw_display = first->raw_display;
  nw->auto_wrap = first->auto_wrap;
  nw->auto_spell_check = first->auto_spell_check;
  nw->dict_choice = first->dict_choice;
  nw->read_only = first->read_only;
  nw->is_config_file = first->is_config_file;
  nw->display_line_number = first->display_line_number;
  memcpy(nw->cur_dir, first->cur_dir, sizeof nw->cur_dir);
  if (e->prompt) e->prompt->attach_pane(nw);
  e->splitter->upper = first;
  e->splitter->lower = nw;
  e->splitter->show();
  nw->show();
  pack->redraw();
  return false;
}
