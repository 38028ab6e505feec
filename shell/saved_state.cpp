// The saved state and the backups, between the windows and the state's text form.
#include "shell/saved_state.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/paths.h"
#include "base/read_file.h"
#include "shell/QuelmEdit.h"
#include "shell/Query.h"
#include "shell/daemon.h"
#include "shell/fault_backup.h"
#include "shell/help_window.h"
#include "shell/state_file.h"
#include "shell/tabs.h"
#include "widget/QuelmWidget.h"
#include "widget/window_services.h"

namespace saved_state {

namespace {

const unsigned char CIPHER_HEAD[4] = {0xA3, 0x7F, 0xB2, 0x47};

// The backups written by the last save_state(true), for a restart that failed.
std::vector<std::string> written_backups;

// The buffer's file made absolute (as the history records it).
std::string absolute_name(const QuelmWidget* w) {
  if (!w->file_name || !*w->file_name) return std::string();
  if (w->file_name[0] == '/') return w->file_name;
  const char* abs = Query::abspath(nullptr, w->file_name);
  return abs ? std::string(abs) : std::string();
}

std::string absolute_dir(const QuelmWidget* w) {
  std::string dir = paths::absolute(w->cur_dir);
  return dir.empty() ? paths::current_dir() : dir;
}

// Writes w's buffer in its own stored form to name, which must not exist yet (a
// file of the user's that happens to have a backup's name is never replaced).
bool write_backup(QuelmWidget* w, const std::string& name, std::string* why) {
  struct stat st;
  if (lstat(name.c_str(), &st) == 0) {
    *why = "a file of that name exists";
    return false;
  }
  return w->save_file(name.c_str(), why, 0600, true);
}

void report(const std::string& text) {
  QuelmEdit* e = QuelmEdit::the_windows;
  if (e && e->widget)
    e->widget->message("%s", text.c_str());
  else
    fprintf(stderr, "quelm: %s\n", text.c_str());
}


// A file that can be opened and is not enciphered (no key is asked at start).
bool can_open(const state_file::Tab& t) {
  FILE* fp = QuelmWidget::open_regular_file(t.filename.c_str());
  if (!fp) return false;
  unsigned char head[4] = {0, 0, 0, 0};
  size_t n = fread(head, 1, sizeof head, fp);
  fclose(fp);
  return !(n == sizeof head && memcmp(head, CIPHER_HEAD, sizeof head) == 0);
}

// Loads one tab of a restored window: into the window's first pane (seed) or a
// new tab. The pane that holds it, or null when it did not load.
QuelmWidget* load_tab(QuelmEdit* e, const state_file::Tab& t, bool seed) {
  QuelmWidget* w = e->widget;
  bool ok = w->open_without_history(0, const_cast<char*>(t.filename.c_str()), !seed);
  if (!ok || !QuelmEdit::is_live(e) || !e->widget) return nullptr;
  QuelmWidget* now = e->widget;  // read_file made the new tab current
  if (!now->file_name || strcmp(now->file_name, t.filename.c_str()) != 0) return nullptr;
  quelmd::apply_position(now, t.position, t.vshift, t.mark);
  if (t.backup) fix_name(e, now, t.filename.c_str());
  return now;
}

bool restore_window(const state_file::Window& win) {
  state_file::Plan p = state_file::plan(win, can_open);
  if (p.order.empty()) return false;
  QuelmEdit* e = new QuelmEdit(win.w, win.h, -1, win.x, win.y, nullptr);
  if (e->window) e->window->show();
  std::vector<QuelmWidget*> loaded(p.order.size(), nullptr);
  bool seeded = false;
  for (size_t k = 0; k < p.order.size() && QuelmEdit::is_live(e); k++) {
    loaded[k] = load_tab(e, win.tabs[p.order[k]], !seeded);
    if (loaded[k]) seeded = true;
  }
  if (!QuelmEdit::is_live(e)) return false;
  if (!seeded) {
    QuelmEdit::destroy(e);
    return false;
  }
  e->apply_size_range();
  QuelmWidget* cur = p.current >= 0 ? loaded[size_t(p.current)] : nullptr;
  if (cur) {
    if (TabBtn* t = e->tab_of(cur)) t->set_current();
  }
  return true;
}

}  // namespace

std::string file_path() {
  return state_file::path(QuelmWidget::home_dir, QuelmWidget::debug_mode);
}

bool save_state(bool backups) {
  state_file::State s;
  s.help_top = get_help_topline();
  if (s.help_top < 0 || !help_window_place(s.help_x, s.help_y)) {
    s.help_top = -1;
    s.help_x = s.help_y = 0;
  }
  s.patterns[state_file::SEARCH] = QuelmWidget::search_pattern;
  s.patterns[state_file::FIND] = QuelmWidget::find_pattern;
  s.patterns[state_file::REPL] = QuelmWidget::repl_pattern;
  s.patterns[state_file::REGEXP] = QuelmWidget::regexp_pattern;
  bool all_ok = true;
  std::string failures;
  int untitled = 0;
  if (backups) written_backups.clear();
  for (QuelmEdit* e = QuelmEdit::the_windows; e; e = e->next) {
    if (!e->window) continue;
    state_file::Window win;
    win.x = e->window->x();
    win.y = e->window->y();
    win.w = e->window->w();
    win.h = e->window->h();
    for (int i = 0; i < e->n_tabs(); i++) {
      TabBtn* tab = e->tab_at(i);
      QuelmWidget* w = tab ? tab->widget : nullptr;
      if (!w || w->is_config_file) continue;
      state_file::Tab t;
      t.position = w->point - w->buf_start;
      t.mark = w->the_mark ? w->the_mark - w->buf_start : 0;
      t.vshift = w->vshift;
      t.current = tab == e->current_tab;
      std::string file = absolute_name(w);
      if (backups && w->modified) {
        std::string name = file.empty() ? state_file::untitled_backup_name(absolute_dir(w), ++untitled)
                                        : state_file::backup_name(file);
        std::string why;
        if (name.find('\n') == std::string::npos && write_backup(w, name, &why)) {
          written_backups.push_back(name);
          t.filename = name;
          t.backup = true;
        } else {
          all_ok = false;
          if (why.empty()) why = "name not usable";
          failures += "Cannot write the backup " + name + ": " + why + "\n";
          if (file.empty()) continue;
          t.filename = file;  // the file as it is on disk comes back at least
        }
      } else {
        if (file.empty()) continue;
        t.filename = file;
      }
      win.tabs.push_back(t);
    }
    if (!win.tabs.empty()) s.windows.push_back(win);
  }
  std::string why;
  if (!state_file::write(file_path(), s, &why)) {
    all_ok = false;
    failures += "Cannot write the state: " + why + "\n";
  }
  if (!failures.empty()) {
    failures.pop_back();
    report(failures);
  }
  return all_ok;
}

void discard_backups() {
  for (const std::string& name : written_backups) unlink(name.c_str());
  written_backups.clear();
  save_state(false);
}

void fix_name(QuelmEdit* win, QuelmWidget* w, const char* name) {
  if (!w || !name) return;
  state_file::Original o = state_file::original_of(name);
  if (!o.is_backup) return;
  // Loaded: the copy has served.
  unlink(name);
  if (o.untitled) {
    w->take_file_name(nullptr);
    w->file_mtime = 0;
  } else {
    w->take_file_name(o.file.c_str());
    struct stat st;
    if (stat(o.file.c_str(), &st) == 0) {
      w->file_mtime = st.st_mtime;
      w->read_only = access(o.file.c_str(), W_OK) != 0;
    } else {
      w->file_mtime = 0;
      w->read_only = false;
    }
    w->share_file_form();
  }
  w->modify_buffer(true);
  if (QuelmEdit::is_live(win) && win->widget == w) win->set_modified(true);
}

bool restore_state(FILE* state, bool reopen) {
  if (!state) return false;
  read_file::Result r = read_file::whole_fd(fileno(state), size_t(64) << 20);
  if (!r.ok()) return false;
  state_file::State s = state_file::parse(r.data);
  if (!s.patterns[state_file::SEARCH].empty())
    QuelmWidget::search_pattern = s.patterns[state_file::SEARCH];
  if (!s.patterns[state_file::FIND].empty())
    QuelmWidget::find_pattern = s.patterns[state_file::FIND];
  if (!s.patterns[state_file::REPL].empty())
    QuelmWidget::repl_pattern = s.patterns[state_file::REPL];
  if (!s.patterns[state_file::REGEXP].empty())
    QuelmWidget::regexp_pattern = s.patterns[state_file::REGEXP];
  if (!reopen) return false;
  if (s.help_top >= 0) {
    show_manual_cb(s.help_top, nullptr);
    move_help_window(s.help_x, s.help_y);
  }
  bool any = false;
  // Written newest first: made oldest first, so that the list ends in the same order.
  for (auto it = s.windows.rbegin(); it != s.windows.rend(); ++it)
    if (restore_window(*it)) any = true;
  return any;
}

void install() {
  fault_backup::prepare(file_path());
  startup_seams.fault_save = fault_backup::save;
  startup_seams.save_state = save_state;
  startup_seams.discard_backups = discard_backups;
  startup_seams.restore_state = restore_state;
  QuelmWidget::window_services.save_state = [] { save_state(false); };
}

}  // namespace saved_state
