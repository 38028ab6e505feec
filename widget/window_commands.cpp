// Commands on windows and tabs, the part that works on the buffer and the view: reopening a
// closed buffer from its undo log, measuring the text to fit the window, the second view's
// settings, the file history record, moving to where the history left a file. The tabs, the
// panes and the windows themselves are the window's (WindowServices).
#include <sys/stat.h>

#include <FL/Fl.H>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "base/logic/file_history.h"
#include "base/logic/paths.h"
#include "modes/logic/editor_settings.h"
#include "widget/QuelmWidget.h"
#include "widget/window_services.h"

namespace {

// Runs a window command again from the event loop on the first view, when it was asked from
// a second view that the command would delete while it still runs.
struct Deferred {
  Fl_Widget_Tracker view;
  CommandFn fn;
  int n;
  Deferred(QuelmWidget* w, CommandFn f, int k) : view(w), fn(f), n(k) {}
};

void run_deferred(void* data) {
  Deferred* d = static_cast<Deferred*>(data);
  if (QuelmWidget* w = static_cast<QuelmWidget*>(d->view.widget())) (w->*(d->fn))(d->n, nullptr);
  delete d;
}

bool defer_to_first_view(QuelmWidget* w, CommandFn fn, int n) {
  if (!w->is_second_view || !w->twin) return false;
  Fl::add_timeout(0.0, run_deferred, new Deferred(w->twin, fn, n));
  return true;
}

}  // namespace

// ---- Reopening a closed buffer ----

bool QuelmWidget::unclose_window(int, void*) {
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
  // Buffers closed under the same name are told apart: which held unsaved changes, and when
  // each was closed (then, if need be, their numbers).
  {
    std::vector<std::string> shown = names;
    for (size_t i = 0; i < names.size(); i++) {
      if (std::count(names.begin(), names.end(), names[i]) < 2) continue;
      ClosedBuffer how = ids[i] < last_closed.size() ? last_closed[ids[i]] : ClosedBuffer();
      char when[16] = "";
      struct tm tm;
      if (localtime_r(&how.closed_at, &tm)) strftime(when, sizeof when, "%H:%M:%S", &tm);
      shown[i] +=
          std::string(" (") + (how.modified ? "unsaved changes, " : "") + "closed " + when + ")";
    }
    for (size_t i = 0; i < shown.size(); i++)
      if (std::count(shown.begin(), shown.end(), shown[i]) > 1)
        shown[i].insert(shown[i].size() - 1, ", #" + std::to_string(ids[i]));
    names.swap(shown);
  }
  int k = -1;
  {
    window_services.prompts.measure_list_font(this);
    Fl_Widget_Tracker alive(this);
    k = window_services.prompts.choice_prompt(this, "Window to restore", names);
    if (!alive.exists()) return false;
    take_focus();
  }
  // The buffer comes back in a new tab: without a window it stays listed.
  WindowGeometry g;
  if (k < 0 || size_t(k) >= names.size() || !window_services.layout.window_geometry(this, g))
    return false;
  const unsigned int id = ids[size_t(k)];
  const std::string name = last_filename[id];
  const bool held_changes = id < last_closed.size() && last_closed[id].modified;
  last_filename[id].clear();

  const int64_t size = closed_undo_log_size(id);
  if (size < 0) return false;
  if (size == 0) {
    fprintf(stderr, "'%s' vide ???\n", (undo_dir + "/U-" + std::to_string(id)).c_str());
    return false;
  }
  QuelmWidget* nw = window_services.layout.add_tab(this);
  if (!nw) return false;
  // The new tab's own number is given back: the restored buffer keeps its old one.
  if (quelm_current_id > 0 && nw->quelm_id == quelm_current_id - 1) quelm_current_id--;
  if (nw->reopen_undo_log(id) != 0) {
    window_services.layout.remove_tab(nw);
    return false;
  }
  nw->undo(1, nullptr);
  nw->undo_end = nw->undo_point();
  // The file as this buffer last knew it, not the moment it was brought back: a save asks
  // before overwriting only what another program changed since.
  nw->file_mtime = id < last_file_mtime.size() ? last_file_mtime[id] : 0;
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
  bool in_own_window = false;
  if (nw->file_name && window_services.files.find_other_buffer(nw, nw->file_name, in_own_window)) {
    nw->message("File already being edited");
    // Changes never saved stay editable, so that they can be saved: a save over what the
    // other buffer wrote since asks first, as for any file changed under a buffer.
    if (!held_changes) nw->read_only = 1;
  }
  // The banner shows the restored buffer: its modified flag and read-only state.
  window_services.banner.read_only_changed(nw);
  nw->take_focus();
  return false;
}

// ---- Fitting the window ----

bool QuelmWidget::adjust_window_size(int n, void* arg) {
  WindowGeometry g;
  if (!window_services.layout.window_geometry(this, g)) return false;
  const bool awm = arg_is(arg, cmd_args[4]);
  if (!CommandArg::is_key(arg)) n = key_state.numarg;
  const int tab_px = std::max(1, tab_width_px);
  const int teq = std::max(1, tab_equiv);
  const int lh = std::max(1, line_height);
  const int scr_w = EditorSettings::scr_w, scr_h = EditorSettings::scr_h;
  const int xoff = g.resize_off;
  int height = g.h;
  bool standard = false;
  if (n == 16) {
    standard = true;
    n = EditorSettings::def_ncol;
    height = g.default_h;
    if (window_services.files.tab_count(this) > 1 || EditorSettings::always_show_tab)
      height += g.tab_bar_h;
  } else if (n == 4) {
    n = EditorSettings::def_ncol;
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
    int text_w = ((EditorSettings::adjust_offset + 13) * tab_px) / teq;
    for (int i = std::max(0, first); i < last && i < n_lines; i++) {
      unsigned char* start = line_starts[i];
      unsigned char* end = end_of_line(start);
      text_w = std::max(text_w, get_column(start, end));
    }
    int k = display_line_number ? 1 : 4;
    int gutter = display_line_number ? gutter_width : -10;
    width = text_w + gutter + ((EditorSettings::adjust_offset + k) * tab_px) / teq;
    width = std::min(width, scr_w - xoff - 20) + xoff;
    width = std::max(width, xoff + 1);
    columns = int((int64_t(width - xoff) * teq) / tab_px);
    if (unwrap) {
      auto_wrap = 1;
      if (twin) twin->auto_wrap = 1;
      need_refresh = 1;
    }
  }
  int x = g.x, y = g.y;
  if (x + width >= scr_w) x = std::max(0, scr_w - width - 10);
  if (y + height >= scr_h) y = std::max(0, scr_h - height);
  window_services.files.place_window(this, x, y, width, height);
  hscroll = 0;
  redraw();
  message("Resized to %d columns x %d lines.", columns,
          standard ? EditorSettings::def_nlin : visible_lines);
  window_services.banner.buttons_changed(this);
  return false;
}

// ---- Two panes on one buffer ----

bool QuelmWidget::split_window(int, void*) {
  QuelmWidget* first = is_second_view && twin ? twin : this;
  if (first->twin)
    window_services.layout.join_views(first, this);
  else
    window_services.layout.split_view(first);
  return false;
}

void QuelmWidget::copy_view_settings(const QuelmWidget* first) {
  if (first->main_mode) set_mode(first->main_mode, false);
  font_size = first->font_size;
  line_height = first->line_height;
  ascent = first->ascent;
  set_tab_equiv(first->tab_equiv);
  file_flags = first->file_flags;
  file_mtime = first->file_mtime;
  file_stamp = first->file_stamp;
  crlf = first->crlf;
  utf8_mode = first->utf8_mode;
  utf8_conversion = first->utf8_conversion;
  crlf_conversion = first->crlf_conversion;
  raw_display = first->raw_display;
  auto_wrap = first->auto_wrap;
  auto_spell_check = first->auto_spell_check;
  dict_choice = first->dict_choice;
  read_only = first->read_only;
  is_config_file = first->is_config_file;
  display_line_number = first->display_line_number;
  memcpy(cur_dir, first->cur_dir, sizeof cur_dir);
}

// ---- The file history ----

bool QuelmWidget::history_record(bool tab_bar, file_history::FileInfo& rec) {
  if (!file_name || !*file_name || monoline) return false;
  std::string path = file_name[0] == '/' ? std::string(file_name) : paths::absolute(file_name);
  if (path.empty()) return false;
  rec = file_history::FileInfo();
  rec.path = path;
  WindowGeometry g;
  if (window_services.layout.window_geometry(this, g)) {
    rec.x = g.x;
    rec.y = g.y;
    rec.w = g.w;
    rec.h = g.h - (tab_bar ? g.tab_bar_h : 0);
  }
  rec.position = point - buf_start;
  rec.the_mark = the_mark ? the_mark - buf_start : 0;
  rec.vshift = vshift;
  return file_history::stamp(rec, EditorSettings::info_path, cur_dir, EditorSettings::info_delay,
                             file_history::now_seconds(), stderr);
}

void QuelmWidget::store_info(bool tab_bar) {
  file_history::FileInfo rec;
  if (history_record(tab_bar, rec)) file_history::store(file_history::history_file(home_dir), rec);
}

bool QuelmWidget::load_and_go(char* name, int64_t& position, int& top, bool new_tab) {
  if (!name || !*name) return false;
  QuelmEdit* e = parent_edit;  // the load may close this pane, but not its window
  bool ok = open_without_history(0, name, new_tab);
  QuelmWidget* w = ok && e ? window_services.layout.window_pane(e) : nullptr;
  if (!w || !w->buf_start) return false;
  w->restore_place(position, top);
  return true;
}

void QuelmWidget::restore_place(int64_t position, int top, int64_t mark) {
  if (!buf_start) return;
  const int64_t size = buf_end - buf_start;
  if (position > 0 && position <= size) goto_location(buf_start + position);
  set_cur_line();  // the line table of a text just loaded is made here: the top line needs it
  if (top >= 0 && top < n_lines) vshift = top;
  if (mark >= 0) the_mark = buf_start + std::min(mark, size);
  redraw();
}

// ---- Closing and making windows and tabs ----

bool QuelmWidget::close_window(int how, void*) {
  QuelmWidget* self = is_second_view && twin ? twin : this;
  if (window_services.layout.close_window(self, how)) do_save_state = true;
  return false;
}

bool QuelmWidget::new_window(int, void*) {
  window_services.layout.new_window(this);
  return false;
}

bool QuelmWidget::new_tab(int, void*) {
  return window_services.layout.add_tab(this) != nullptr;
}

bool QuelmWidget::tab_to_window(int n, void*) {
  if (window_services.files.tab_count(this) < 2) return false;
  if (defer_to_first_view(this, &QuelmWidget::tab_to_window, n)) return true;
  return window_services.layout.tab_to_window(this);
}

bool QuelmWidget::window_to_tab(int, void*) {
  std::vector<std::string> names = window_services.layout.windows_to_merge(this);
  if (names.empty()) {
    message("No window can be put in a new tab");
    return false;
  }
  Fl_Widget_Tracker alive(this);
  std::string answer;
  if (!window_services.prompts.name_prompt(this, "Window:", names, answer) || !alive.exists())
    return false;
  return window_services.layout.merge_window(this, answer);
}
