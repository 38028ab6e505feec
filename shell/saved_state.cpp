// The saved state and the backups, between the windows and the state's text form.
#include "shell/saved_state.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/logic/paths.h"
#include "base/logic/read_file.h"
#include "base/logic/safe_file.h"
#include "shell/QuelmEdit.h"
#include "shell/Query.h"
#include "shell/logic/backup_store.h"
#include "shell/daemon.h"
#include "shell/fault_backup.h"
#include "shell/help_window.h"
#include "shell/logic/state_file.h"
#include "shell/tabs.h"
#include "widget/QuelmWidget.h"
#include "widget/window_services.h"

namespace saved_state {

namespace {

const unsigned char CIPHER_HEAD[4] = {0xA3, 0x7F, 0xB2, 0x47};

// The backups created by the last RESTART save, for a restart that failed.
std::vector<std::string> written_backups;

// What start-up found wrong with the backups the state named, for the user: the backup and
// what became of it.
struct Report {
  std::string backup, what;
};
std::vector<Report> restore_reports;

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

// The user's own directory for the backups that cannot go beside their files.
std::string private_dir() {
  return QuelmWidget::home_dir.empty() ? std::string() : QuelmWidget::home_dir + "/.quelm-backups";
}

void report(const std::string& text) {
  QuelmEdit* e = QuelmEdit::the_windows;
  if (e && e->widget)
    e->widget->message("%s", text.c_str());
  else
    fprintf(stderr, "quelm: %s\n", text.c_str());
}

// ---- Writing backups ----

// The buffer being backed up, and what became of its backup.
struct Copy {
  QuelmWidget* w;
  bool created = false;  // a new file (not one put over a held backup)
  int64_t size = 0, time = 0;
  std::string why{};
  // The stored form, made once for every name tried.
  int encoded = 0;  // 1 made, -1 failed
  std::string bytes{};
};

// The buffer's stored form at path, through the safe writer (a new file beside it renamed
// there, mode 0600, synced). Without replace, whatever is at path (a user's file that happens
// to have a backup's name, another user's) is left alone.
backup_store::Put put_copy(void* ctx, const char* path, bool replace) {
  using backup_store::Put;
  Copy* c = static_cast<Copy*>(ctx);
  struct stat st;
  if (!replace) {
    if (lstat(path, &st) == 0) return Put::TAKEN;
    if (errno != ENOENT) {
      c->why = strerror(errno);
      return Put::FAILED;
    }
  }
  if (c->encoded == 0) c->encoded = c->w->encode_file(c->bytes, &c->why) ? 1 : -1;
  if (c->encoded < 0) return Put::FAILED;
  safe_file::Options opt;
  opt.create_mode = 0600;
  opt.force_mode = true;
  opt.invented = true;
  if (!safe_file::write(path, c->bytes, opt, &c->why)) return Put::FAILED;
  if (lstat(path, &st) != 0) {
    c->why = strerror(errno);
    return Put::FAILED;
  }
  c->created = !replace;
  c->size = st.st_size;
  c->time = st.st_mtime;
  return Put::DONE;
}

// ---- Restoring ----

// Opens the backup a tab names when it is still the file this program wrote: a regular
// file, not a link, the user's, with no other name, mode 0600, and the size and time the
// state recorded. Null otherwise, with why. enciphered tells that it begins with the
// cipher's header (no key is asked at start).
FILE* open_backup(const state_file::Tab& t, std::string& why, bool& enciphered) {
  enciphered = false;
  int fd = open(t.filename.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    why = errno == ELOOP ? "a symbolic link" : strerror(errno);
    return nullptr;
  }
  struct stat st;
  if (fstat(fd, &st) != 0)
    why = strerror(errno);
  else if (!S_ISREG(st.st_mode))
    why = "not a regular file";
  else if (st.st_uid != geteuid())
    why = "another user's";
  else if (st.st_nlink != 1)
    why = "it has other links";
  else if ((st.st_mode & 07777) != 0600)
    why = "its mode changed";
  else if (t.backup_size < 0 || t.backup_time < 0)
    why = "not described by the state";
  else if (st.st_size != t.backup_size || int64_t(st.st_mtime) != t.backup_time)
    why = "changed since written";
  if (!why.empty()) {
    close(fd);
    return nullptr;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  unsigned char head[4] = {0, 0, 0, 0};
  enciphered = pread(fd, head, sizeof head, 0) == ssize_t(sizeof head) &&
               memcmp(head, CIPHER_HEAD, sizeof head) == 0;
  FILE* fp = fdopen(fd, "r");
  if (!fp) {
    why = strerror(errno);
    close(fd);
  }
  return fp;
}

// A file that can be opened and is not enciphered (no key is asked at start).
bool can_open(const state_file::Tab& t) {
  if (t.backup) return true;  // checked by resolve_backups
  FILE* fp = QuelmWidget::open_regular_file(t.filename.c_str());
  if (!fp) return false;
  unsigned char head[4] = {0, 0, 0, 0};
  size_t n = fread(head, 1, sizeof head, fp);
  fclose(fp);
  return !(n == sizeof head && memcmp(head, CIPHER_HEAD, sizeof head) == 0);
}

// The tabs of win as they can come back: a backup that is not to be trusted, or that is
// enciphered, is left where it is and reported, and its tab comes back from its own file
// (an untitled one does not come back).
state_file::Window resolve_backups(const state_file::Window& win) {
  state_file::Window out = win;
  out.tabs.clear();
  for (state_file::Tab t : win.tabs) {
    if (t.backup) {
      state_file::Original o = state_file::stands_for(t);
      std::string why;
      bool enciphered = false;
      FILE* fp = o.is_backup ? open_backup(t, why, enciphered) : nullptr;
      if (!o.is_backup) why = "its file is not named";
      if (fp) fclose(fp);
      if (fp && !enciphered) {
        out.tabs.push_back(t);
        continue;
      }
      restore_reports.push_back(
          {t.filename, enciphered
                           ? "is enciphered: kept, not reopened" +
                                 (o.untitled ? std::string() : " (the text of " + o.file + ")")
                           : "left alone: " + why});
      if (!o.is_backup || o.untitled) continue;
      t.filename = o.file;
      t.backup = false;
      t.original.clear();
    }
    out.tabs.push_back(t);
  }
  return out;
}

// Loads one tab of a restored window: into the window's first pane (seed) or a
// new tab. The pane that holds it, or null when it did not load.
QuelmWidget* load_tab(QuelmEdit* e, const state_file::Tab& t, bool seed) {
  QuelmWidget* w = e->widget;
  // A tab's buffer starts with its file: loaded without undo records.
  bool ok;
  QuelmWidget* got = nullptr;
  if (t.backup) {
    // Opened again and checked on the descriptor it is read from.
    std::string why;
    bool enciphered = false;
    FILE* fp = open_backup(t, why, enciphered);
    if (fp && enciphered) {
      fclose(fp);
      fp = nullptr;
    }
    if (!fp && !why.empty()) restore_reports.push_back({t.filename, "left alone: " + why});
    got = fp ? w->load_checked_file(fp, t.filename.c_str(), !seed) : nullptr;
    ok = got != nullptr;
  } else {
    ok = w->open_without_history(0, const_cast<char*>(t.filename.c_str()), !seed);
  }
  if (!ok || !QuelmEdit::is_live(e) || !e->widget) return nullptr;
  QuelmWidget* now = got ? got : e->widget;  // read_file made the new tab current
  if (!now->file_name || strcmp(now->file_name, t.filename.c_str()) != 0) return nullptr;
  now->restore_place(t.position, t.vshift, std::max<int64_t>(0, t.mark));
  if (t.backup) fix_name(e, now, t);
  return now;
}

bool restore_window(const state_file::Window& saved) {
  state_file::Window win = resolve_backups(saved);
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

// The reports of the restore: each on standard error, and the first in the status line of
// the newest window once start-up is over.
void tell_restore_reports() {
  if (restore_reports.empty()) return;
  for (const Report& r : restore_reports)
    fprintf(stderr, "quelm: Backup %s %s\n", r.backup.c_str(), r.what.c_str());
  Fl::add_timeout(0.0, [](void*) {
    if (restore_reports.empty()) return;
    // The status line is short: the backup by its base name (standard error has it whole).
    const Report& r = restore_reports[0];
    std::string text = "Backup " + r.backup.substr(r.backup.rfind('/') + 1) + " " + r.what;
    if (restore_reports.size() > 1)
      text += "; " + std::to_string(restore_reports.size() - 1) + " more";
    restore_reports.clear();
    QuelmEdit* e = QuelmEdit::the_windows;
    if (e && e->widget) e->widget->message("%s", text.c_str());
  });
}

}  // namespace

std::string file_path() {
  return state_file::path(QuelmWidget::home_dir, QuelmWidget::debug_mode);
}

bool save_state(StateSave how) {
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
  const bool backups = how == StateSave::RESTART || how == StateSave::SHUTDOWN;
  const std::string private_backups = how == StateSave::SHUTDOWN ? private_dir() : std::string();
  bool all_ok = true;
  std::string failures;
  int untitled = 0;
  if (backups) written_backups.clear();
  // The backups that restored buffers hold and still need, before any is written over.
  backup_store::begin();
  if (how != StateSave::QUIT) {
    for (QuelmEdit* e = QuelmEdit::the_windows; e; e = e->next)
      for (int i = 0; e->window && i < e->n_tabs(); i++) {
        TabBtn* tab = e->tab_at(i);
        QuelmWidget* w = tab ? tab->widget : nullptr;
        if (!w || w->is_config_file || !w->modified) continue;
        std::string file = absolute_name(w);
        backup_store::claim(w->quelm_id, file.empty() ? nullptr : file.c_str());
      }
  }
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
      const char* file_or_null = file.empty() ? nullptr : file.c_str();
      backup_store::Held* own = how != StateSave::QUIT && w->modified
                                    ? backup_store::claim(w->quelm_id, file_or_null)
                                    : nullptr;
      if (backups && w->modified) {
        std::string dir = file.empty() ? absolute_dir(w) : std::string();
        backup_store::Target target;
        target.file = file_or_null;
        target.dir = dir.c_str();
        target.own = own;
        target.private_dir = private_backups.empty() ? nullptr : private_backups.c_str();
        std::vector<char> area(PATH_MAX + 1);
        fault_writer::FixedText name(area.data(), area.size());
        Copy copy{w};
        if (backup_store::place(target, untitled, put_copy, &copy, name)) {
          t.filename = name.c_str();
          t.backup = true;
          t.original = file;
          t.backup_size = copy.size;
          t.backup_time = copy.time;
          if (copy.created) written_backups.push_back(t.filename);
          // The buffer holds this backup now (a failed restart keeps it so).
          backup_store::Held* h = backup_store::held_at(name.c_str());
          if (h) {
            h->buffer = w->quelm_id;
            h->original = file;
            h->size = copy.size;
            h->time = copy.time;
          }
        } else {
          all_ok = false;
          if (copy.why.empty()) copy.why = "no name could be had";
          failures += "Cannot write the backup of " + (file.empty() ? "an untitled buffer" : file) +
                      ": " + copy.why + "\n";
          if (own) {
            own->named = true;  // the text it was restored from, at least
          } else if (file.empty()) {
            continue;
          } else {
            t.filename = file;  // the file as it is on disk comes back at least
          }
        }
      } else if (own) {
        own->named = true;
      } else {
        if (file.empty()) continue;
        t.filename = file;
      }
      if (own && own->named && t.filename.empty()) {
        t.filename = own->path;
        t.backup = true;
        t.original = own->original;
        t.backup_size = own->size;
        t.backup_time = own->time;
      }
      win.tabs.push_back(t);
    }
    if (!win.tabs.empty()) s.windows.push_back(win);
  }
  // Held backups go once a state that does not name them is on disk; new backups need it too.
  bool letting_go = false;
  for (const backup_store::Held& h : backup_store::held()) letting_go = letting_go || !h.named;
  std::string why;
  if (state_file::write(file_path(), s, &why, backups || letting_go)) {
    if (letting_go) backup_store::release_unnamed();
  } else {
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
  save_state(StateSave::PLAIN);
}

void fix_name(QuelmEdit* win, QuelmWidget* w, const state_file::Tab& t) {
  if (!w || !t.backup) return;
  state_file::Original o = state_file::stands_for(t);
  if (!o.is_backup) return;
  // The backup stays until the buffer no longer needs it (saved, closed, or backed up anew).
  backup_store::hold(w->quelm_id, t.filename, o.untitled ? std::string() : o.file, t.backup_size,
                     t.backup_time);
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
    // A crash after the backup may have left newer typing in the file's auto-save copy.
    w->note_newer_auto_save_copy(t.filename.c_str());
  }
  w->modify_buffer(true);
  // Guard copies of interrupted saves of the file are named; the buffer keeps the backup's
  // text, which is newer.
  if (!o.untitled) w->take_back_guard_copy();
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
  if (!reopen) {
    // The backups stay for a later start; the user hears of them all the same.
    for (const state_file::Window& w : s.windows)
      for (const state_file::Tab& t : w.tabs)
        if (t.backup) restore_reports.push_back({t.filename, "kept, not reopened"});
    tell_restore_reports();
    return false;
  }
  if (s.help_top >= 0) {
    show_manual_cb(s.help_top, nullptr);
    move_help_window(s.help_x, s.help_y);
  }
  bool any = false;
  // Written newest first: made oldest first, so that the list ends in the same order.
  for (auto it = s.windows.rbegin(); it != s.windows.rend(); ++it)
    if (restore_window(*it)) any = true;
  tell_restore_reports();
  return any;
}

void install() {
  fault_backup::prepare(file_path(), private_dir());
  startup_seams.fault_save = fault_backup::save;
  startup_seams.save_state = save_state;
  startup_seams.discard_backups = discard_backups;
  startup_seams.restore_state = restore_state;
  QuelmWidget::window_services.save_state = [] { save_state(StateSave::PLAIN); };
}

}  // namespace saved_state
