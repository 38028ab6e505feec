// The fault handler's saving: backups of the modified buffers and the state that names them,
// built in static areas and written with open, write, fsync, close and rename only.
#include "shell/fault_backup.h"

#include <FL/Fl_Double_Window.H>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "shell/QuelmEdit.h"
#include "shell/daemon.h"
#include "shell/logic/backup_store.h"
#include "shell/tabs.h"
#include "widget/QuelmWidget.h"
#include "widget/logic/fault_writer.h"

using fault_writer::FixedText;

namespace fault_backup {

namespace {

char state_name[PATH_MAX] = "";
char state_temp[PATH_MAX] = "";
char state_dir[PATH_MAX] = "";
char private_area[PATH_MAX] = "";
char temp_area[PATH_MAX];
char state_text[1 << 20];
char file_area[PATH_MAX];
char dir_area[PATH_MAX];
char backup_area[PATH_MAX];
char cwd_area[PATH_MAX];
char message_area[3 * PATH_MAX];
// The state after the tab whose backup was just written, as it stands before the later ones.
char rest_text[1 << 20];
char rest_file_area[PATH_MAX];

// What the state names besides the buffers (see set_held): two copies, the one in use never
// being written, so that a fault while the other is replaced still finds a whole one.
struct HeldText {
  std::string top, windows;
};
HeldText held_texts[2];
volatile sig_atomic_t held_in_use = 0;

constexpr size_t MAX_PATTERN = 255;  // as the state file reads them back

bool has_newline(const char* s, size_t n) {
  return memchr(s, '\n', n) != nullptr;
}

// The directory that relative names are taken from.
const char* current_dir() {
  if (!quelmd::start_dir.empty()) return quelmd::start_dir.c_str();
  if (!cwd_area[0] && !getcwd(cwd_area, sizeof cwd_area)) cwd_area[0] = 0;
  return cwd_area[0] ? cwd_area : "/";
}

// dir + '/' + name, unless name is absolute.
void join(FixedText& out, const char* dir, const char* name) {
  if (name[0] != '/') {
    out.add(dir);
    if (out.size() == 0 || out.c_str()[out.size() - 1] != '/') out.add("/");
  }
  out.add(name);
}

// The buffer's file made absolute; false when it has none or the name does not fit.
bool file_of(const QuelmWidget* w, FixedText& out) {
  if (!w->file_name || !w->file_name[0]) return false;
  join(out, current_dir(), w->file_name);
  return out.ok();
}

// The directory of an untitled buffer: its current directory, "~" being home.
bool dir_of(const QuelmWidget* w, FixedText& out) {
  const char* d = w->cur_dir;
  if (d[0] == '~' && (d[1] == 0 || d[1] == '/')) {
    out.add(QuelmWidget::home_dir.c_str()).add(d + 1);
  } else if (d[0]) {
    join(out, current_dir(), d);
  } else {
    out.add(current_dir());
  }
  return out.ok() && out.size() > 0;
}

// The buffer being copied, and the size and time of the copy once written.
struct Copy {
  const QuelmWidget* w;
  long long size = 0, time = 0;
};

// Writes the buffer on the new descriptor fd: mode 0600 whatever the umask, synced; the size
// and time noted. Closes fd.
bool fill(int fd, Copy* c) {
  struct stat st;
  bool ok = c->w->write_stored_form_in_fault(fd) && fchmod(fd, 0600) == 0 && fsync(fd) == 0 &&
            fstat(fd, &st) == 0;
  if (ok) {
    c->size = st.st_size;
    c->time = st.st_mtime;
  }
  if (close(fd) != 0) ok = false;
  return ok;
}

// A temporary name beside path, of the form the safe writer gives its own
// (".base.tmpXXXXXX"), so that a leftover goes at the next save of path.
bool temp_beside(const char* path, unsigned k, FixedText& out) {
  const char* slash = strrchr(path, '/');
  size_t dir = slash ? size_t(slash - path) + 1 : 0;
  size_t n = strlen(path + dir);
  out.clear();
  out.add(path, dir).add(".").add(path + dir, n < 200 ? n : 200).add(".tmp");
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned long v = static_cast<unsigned long>(getpid()) * 7919UL + k * 104729UL;
  for (int i = 0; i < 6; i++, v /= 62) out.add(&letters[v % 62], 1);
  return out.ok();
}

// Moves the whole temporary file to path, where nothing lies: TAKEN when something does,
// FAILED (the temporary file left) when the file system cannot move without replacing.
backup_store::Put move_into_free_name(const char* temp, const char* path) {
  using backup_store::Put;
  if (renameat2(AT_FDCWD, temp, AT_FDCWD, path, RENAME_NOREPLACE) == 0) return Put::DONE;
  if (errno == EEXIST) return Put::TAKEN;
  if (errno != EINVAL && errno != ENOSYS) return Put::FAILED;
  // A second name, then the temporary one goes.
  if (link(temp, path) != 0) return errno == EEXIST ? Put::TAKEN : Put::FAILED;
  unlink(temp);
  return Put::DONE;
}

// A new file at path, where nothing lies (nothing there is ever opened or replaced), or, with
// replace, over it. Either way it is written beside it and moved there whole: a kill half way
// leaves no part of a text under a backup's name, only a temporary file that the next start
// removes.
backup_store::Put put_copy(void* ctx, const char* path, bool replace) {
  using backup_store::Put;
  Copy* c = static_cast<Copy*>(ctx);
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  struct stat st;
  if (!replace && lstat(path, &st) == 0) return Put::TAKEN;
  FixedText temp(temp_area, sizeof temp_area);
  for (unsigned k = 0; k < 64; k++) {
    if (!temp_beside(path, k, temp)) return Put::FAILED;
    int fd = open(temp.c_str(), flags, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) break;
    Put r = Put::FAILED;
    if (fill(fd, c)) {
      if (replace)
        r = rename(temp.c_str(), path) == 0 ? Put::DONE : Put::FAILED;
      else
        r = move_into_free_name(temp.c_str(), path);
    }
    if (r != Put::DONE) unlink(temp.c_str());
    return r;
  }
  if (replace) return Put::FAILED;
  // No temporary file can be made beside it: the file is made at its name.
  int fd = open(path, flags, 0600);
  if (fd < 0) return errno == EEXIST ? Put::TAKEN : Put::FAILED;
  if (fill(fd, c)) return Put::DONE;
  unlink(path);
  return Put::FAILED;
}

void add_pattern(FixedText& t, const char* key, const std::string& p) {
  t.add(key).add(" = '");
  size_t n = p.size() < MAX_PATTERN ? p.size() : MAX_PATTERN;
  if (!has_newline(p.data(), p.size())) t.add(p.data(), n);
  t.add("'\n");
}

// A modified buffer that still holds the backup it was restored from claims it.
void claim_held(QuelmWidget* w) {
  if (!w || !w->modified) return;
  FixedText file(file_area, sizeof file_area);
  backup_store::claim(w->quelm_id, file_of(w, file) ? file.c_str() : nullptr);
}

// The file as the buffer knows it (see state_file::Tab): its size and time when it is still
// the one the buffer read or saved, else the time the buffer knew.
void note_file(const QuelmWidget* w, const char* file, long long& size, long long& time,
               long long& nsec) {
  struct stat st;
  if (stat(file, &st) == 0 && st.st_mtime == w->file_mtime) {
    size = st.st_size;
    time = st.st_mtime;
    nsec = st.st_mtim.tv_nsec;
  } else {
    time = w->file_mtime > 0 ? (long long)w->file_mtime : 0;
  }
}

// "quelm: Backup of FILE written to PATH" on standard error, for a backup that went elsewhere
// than beside its file.
void tell_where(const char* file, const char* path) {
  FixedText m(message_area, sizeof message_area);
  m.add("quelm: Backup of ").add(file ? file : "an untitled buffer").add(" written to ");
  m.add(path).add("\n");
  if (m.ok()) fault_writer::write_all(2, m.c_str(), m.size());
}

// "quelm: Cannot write the backup of FILE" on standard error.
void tell_failed(const char* file) {
  FixedText m(message_area, sizeof message_area);
  m.add("quelm: Cannot write the backup of ").add(file ? file : "an untitled buffer").add("\n");
  if (m.ok()) fault_writer::write_all(2, m.c_str(), m.size());
}

// What a tab's lines say of the backup they name: its size and time, and the file as the
// buffer knew it (-1 when not known).
struct Named {
  long long size = -1, time = -1, file_size = -1, file_time = -1, file_nsec = -1;
};

// A tab's lines naming shown: the file, or with backup the backup of the file (file null for
// an untitled buffer).
void add_lines(FixedText& t, const QuelmWidget* w, bool current, const FixedText& shown,
               bool backup, const FixedText* file, const Named& n) {
  if (shown.size() == 0 || has_newline(shown.c_str(), shown.size())) return;
  t.add("filename = '").add(shown.c_str()).add("'\n");
  t.add("position = ").add_int(w->point - w->buf_start).add("\n");
  t.add("the_mark = ").add_int(w->the_mark ? w->the_mark - w->buf_start : 0).add("\n");
  t.add("vshift = ").add_int(w->vshift).add(", current = ").add(current ? "1" : "0").add("\n");
  if (!backup) return;
  t.add("backup = 1\n");
  if (file && !has_newline(file->c_str(), file->size())) {
    t.add("original = '").add(file->c_str()).add("'\n");
  } else if (file) {
    // The reader takes the name back from this form; older ones pass over the line.
    t.add("original_escaped = '");
    for (const char* p = file->c_str(); *p; p++) {
      if (*p == '\n')
        t.add("\\n");
      else if (*p == '\\')
        t.add("\\\\");
      else
        t.add(p, 1);
    }
    t.add("'\n");
  }
  t.add("backup_size = ").add_int(n.size).add("\nbackup_time = ").add_int(n.time).add("\n");
  if (n.file_size >= 0) t.add("file_size = ").add_int(n.file_size).add("\n");
  if (n.file_time >= 0) {
    t.add("file_time = ").add_int(n.file_time);
    if (n.file_nsec >= 0) t.add(" ").add_int(n.file_nsec);
    t.add("\n");
  }
}

// The held backup own as the tab names it.
void name_held(const backup_store::Held& own, FixedText& name, Named& n) {
  name.clear();
  name.add(own.path.c_str());
  n.size = own.size;
  n.time = own.time;
  n.file_size = own.file_size;
  n.file_time = own.file_time;
  n.file_nsec = own.file_nsec;
}

// One tab's lines as the state names it before its backup is written: the backup its buffer
// was restored from and still needs, else its file (an untitled buffer is left out).
void add_tab_as_it_stands(FixedText& t, QuelmWidget* w, bool current) {
  if (!w || (w->is_config_file && !w->modified)) return;
  FixedText file(rest_file_area, sizeof rest_file_area);
  bool named = file_of(w, file);
  backup_store::Held* own =
      w->modified ? backup_store::claim(w->quelm_id, named ? file.c_str() : nullptr) : nullptr;
  if (!own) {
    if (named) add_lines(t, w, current, file, false, nullptr, Named());
    return;
  }
  FixedText name(backup_area, sizeof backup_area);
  Named n;
  name_held(*own, name, n);
  add_lines(t, w, current, name, true, named ? &file : nullptr, n);
}

// One tab's lines, or nothing when it is not to come back; false when a backup failed. made
// tells that a new backup was written.
bool add_tab(FixedText& t, QuelmWidget* w, bool current, int& untitled, bool& made) {
  made = false;
  // A configuration file's view edited by hand is kept like any buffer (see saved_state).
  if (!w || (w->is_config_file && !w->modified)) return true;
  FixedText file(file_area, sizeof file_area);
  bool named = file_of(w, file);
  FixedText name(backup_area, sizeof backup_area);
  Copy copy{w};
  Named n;
  bool backup = false, ok = true, reused = false, placed_apart = false;
  if (w->modified) {
    backup_store::Target target;
    FixedText dir(dir_area, sizeof dir_area);
    if (named)
      target.file = file.c_str();
    else if (dir_of(w, dir))
      target.dir = dir.c_str();
    target.own = backup_store::claim(w->quelm_id, target.file);
    target.private_dir = private_area[0] ? private_area : nullptr;
    backup =
        (target.file || target.dir) && backup_store::place(target, untitled, put_copy, &copy, name);
    ok = backup;
    if (!backup) tell_failed(named ? file.c_str() : nullptr);
    if (backup) {
      placed_apart = backup_store::placed_apart(name.c_str(), target);
      if (target.own && strcmp(target.own->path.c_str(), name.c_str()) != 0)
        target.own->named = false;  // written elsewhere: the one it came from goes
      n.size = copy.size;
      n.time = copy.time;
      if (named) note_file(w, file.c_str(), n.file_size, n.file_time, n.file_nsec);
    } else if (target.own) {
      // The text it was restored from, at least.
      name_held(*target.own, name, n);
      target.own->named = backup = reused = true;
    }
  }
  if (!backup && !named) return ok;
  if (backup && !reused && placed_apart) tell_where(named ? file.c_str() : nullptr, name.c_str());
  made = backup && !reused;
  add_lines(t, w, current, backup ? name : file, backup, named ? &file : nullptr, n);
  return ok;
}

// The geometry line of a window, and its focus line.
void add_window_head(FixedText& t, const QuelmEdit* e) {
  t.add("geometry = ").add_int(e->window->x()).add(" ").add_int(e->window->y()).add(" ");
  t.add_int(e->window->w()).add(" ").add_int(e->window->h()).add("\n");
  if (e == QuelmEdit::keyboard_window) t.add("focus = 1\n");
}

// The end of a state: the waiting backups' windows and the end mark.
void add_end(FixedText& t) {
  const HeldText& held = held_texts[held_in_use];
  t.add(held.windows.data(), held.windows.size());
  // The mark of a whole state, last.
  t.add("end_of_state = 1\n");
}

// The state after tab i of window e as it stands: that window's later tabs and the later
// windows, none backed up yet, then the end.
void add_rest(FixedText& t, QuelmEdit* e, int i) {
  for (QuelmEdit* x = e; x; x = x->next) {
    if (!x->window) continue;
    size_t window_start = t.size();
    if (x != e) add_window_head(t, x);
    size_t tabs_start = t.size();
    for (int k = x == e ? i + 1 : 0; k < x->n_tabs(); k++)
      if (TabBtn* tab = x->tab_at(k)) add_tab_as_it_stands(t, tab->widget, tab == x->current_tab);
    if (x != e && t.size() == tabs_start) t.cut_to(window_start);
  }
  add_end(t);
}

// The state made of t, then rest when given, over the state file.
bool write_state(const FixedText& t, const FixedText* rest = nullptr) {
  if (!state_name[0] || !state_temp[0] || !t.ok() || (rest && !rest->ok())) return false;
  unlink(state_temp);
  int fd = open(state_temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = fault_writer::write_all(fd, t.c_str(), t.size()) &&
            (!rest || fault_writer::write_all(fd, rest->c_str(), rest->size())) && fsync(fd) == 0;
  if (close(fd) != 0) ok = false;
  if (ok) ok = rename(state_temp, state_name) == 0;
  if (!ok) {
    unlink(state_temp);
    return false;
  }
  // The rename on disk too: the backups the old state named may go after this.
  int dfd = open(state_dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    (void)fsync(dfd);
    close(dfd);
  }
  return true;
}

}  // namespace

void prepare(const std::string& path, const std::string& private_dir) {
  private_area[0] = 0;
  if (private_dir.size() < sizeof private_area)
    memcpy(private_area, private_dir.c_str(), private_dir.size() + 1);
  state_name[0] = state_temp[0] = 0;
  const std::string temp = path + ".fault";
  if (temp.size() >= sizeof state_temp) return;
  memcpy(state_name, path.c_str(), path.size() + 1);
  memcpy(state_temp, temp.c_str(), temp.size() + 1);
  size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : path.substr(0, slash);
  memcpy(state_dir, dir.c_str(), dir.size() + 1);
  current_dir();  // read once now, while it is safe to
}

const char* state_path() {
  return state_name;
}

void set_held(const std::string& top, const std::string& windows) {
  const int next = 1 - held_in_use;
  held_texts[next].top = top;
  held_texts[next].windows = windows;
  // Whole before the handler may turn to it.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  held_in_use = next;
}

bool save() {
  FixedText t(state_text, sizeof state_text);
  t.add("help_location = -1 0 0\n");
  add_pattern(t, "search_pattern", QuelmWidget::pattern_to_keep(QuelmWidget::search_pattern));
  add_pattern(t, "find_pattern", QuelmWidget::pattern_to_keep(QuelmWidget::find_pattern));
  add_pattern(t, "repl_pattern", QuelmWidget::pattern_to_keep(QuelmWidget::repl_pattern));
  add_pattern(t, "regexp_pattern", QuelmWidget::pattern_to_keep(QuelmWidget::regexp_pattern));
  t.add("state_form = 2\n");  // the state ends with its end line: one without it was cut
  const HeldText& held = held_texts[held_in_use];
  t.add(held.top.data(), held.top.size());
  bool all_ok = true;
  int untitled = 0;
  backup_store::begin();
  for (QuelmEdit* e = QuelmEdit::the_windows; e; e = e->next)
    for (int i = 0; e->window && i < e->n_tabs(); i++)
      if (TabBtn* tab = e->tab_at(i)) claim_held(tab->widget);
  for (QuelmEdit* e = QuelmEdit::the_windows; e; e = e->next) {
    if (!e->window) continue;
    size_t window_start = t.size();
    add_window_head(t, e);
    size_t tabs_start = t.size();
    for (int i = 0; i < e->n_tabs(); i++) {
      TabBtn* tab = e->tab_at(i);
      if (!tab) continue;
      bool made = false;
      if (!add_tab(t, tab->widget, tab == e->current_tab, untitled, made)) all_ok = false;
      // Each backup is named as soon as it is whole, the later buffers as they stand: a kill
      // while the next ones are written leaves no whole backup that the state does not name.
      if (made) {
        FixedText rest(rest_text, sizeof rest_text);
        add_rest(rest, e, i);
        write_state(t, &rest);
      }
    }
    if (t.size() == tabs_start) t.cut_to(window_start);  // a window with no tab to show
  }
  add_end(t);
  // A state cut short would lose windows: the one on disk stays then, and so do the backups
  // it names.
  if (write_state(t))
    backup_store::unlink_unnamed();
  else
    all_ok = false;
  return all_ok;
}

}  // namespace fault_backup
