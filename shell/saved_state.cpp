// The saved state and the backups, between the windows and the state's text form.
#include "shell/saved_state.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "base/logic/file_history.h"
#include "base/logic/paths.h"
#include "base/logic/read_file.h"
#include "base/logic/safe_file.h"
#include "shell/QuelmEdit.h"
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
size_t reports_printed = 0;  // the first ones, on standard error already
void tell_restore_reports();

// A backup found at start that no buffer holds yet, with the place of its window: an
// enciphered one, where no key can be asked, is offered once start-up is over in a window of
// its own, and its key brings it back; those of a start that reopened nothing wait for a
// later start. Until it comes back every state names it, as a window of its own, so that a
// later start offers or restores it again.
struct Waiting {
  state_file::Tab tab;
  int x = 0, y = 0, w = 0, h = 0;
  bool offered = false;  // offered already, or not to be offered in this run
};
std::vector<Waiting> waiting_backups;

// Backups kept without a buffer, that no start reopens: not the file this program wrote, or
// named by no state. Every state names them, so that each start tells of them again while
// they are there; none is ever removed unasked.
std::vector<std::string> kept_backups;

// Keeps the backup at path named, when something is there.
void keep(const std::string& path) {
  struct stat st;
  if (path.empty() || lstat(path.c_str(), &st) != 0) return;
  if (std::find(kept_backups.begin(), kept_backups.end(), path) == kept_backups.end())
    kept_backups.push_back(path);
}

// The waiting backups as the state names them: each a window of its own.
std::vector<state_file::Window> waiting_windows() {
  std::vector<state_file::Window> out;
  for (const Waiting& b : waiting_backups) {
    state_file::Window win;
    win.x = b.x;
    win.y = b.y;
    win.w = b.w;
    win.h = b.h;
    win.tabs.push_back(b.tab);
    win.tabs.back().current = true;
    out.push_back(win);
  }
  return out;
}

// Hands the handler of a fatal signal what its state names besides the buffers, whenever
// that changes (it may build no text itself).
void share_held() {
  fault_backup::set_held(state_file::format_kept(kept_backups),
                         state_file::format_windows(waiting_windows()));
}

// The buffer's file made absolute (as the history records it).
std::string absolute_name(const QuelmWidget* w) {
  if (!w->file_name || !*w->file_name) return std::string();
  if (w->file_name[0] == '/') return w->file_name;
  const std::optional<std::string> abs = paths::resolve(quelmd::start_dir, nullptr, w->file_name);
  return abs ? *abs : std::string();
}

std::string absolute_dir(const QuelmWidget* w) {
  std::string dir = paths::absolute(w->cur_dir);
  return dir.empty() ? paths::current_dir() : dir;
}

// The user's own directory for the backups that cannot go beside their files.
std::string private_dir() {
  return QuelmWidget::home_dir.empty() ? std::string() : QuelmWidget::home_dir + "/.quelm-backups";
}

// What became of a backup: on standard error, and in the newest window's status line.
void report(const std::string& text) {
  fprintf(stderr, "quelm: %s\n", text.c_str());
  QuelmEdit* e = QuelmEdit::the_windows;
  if (e && e->widget) e->widget->message("%s", text.c_str());
}

// The backups the last RESTART or SHUTDOWN save could not write: the file and why.
std::vector<std::string> backup_failures;

// A modified buffer to back up, and its tab in the state being written.
struct Pending {
  size_t window, tab;
  QuelmWidget* w;
  std::string file;  // absolute, empty for an untitled buffer
};

// The tab names the backup the buffer was restored from (and still needs).
void name_held(state_file::Tab& t, const backup_store::Held& own) {
  t.filename = own.path;
  t.backup = true;
  t.original = own.original;
  t.backup_size = own.size;
  t.backup_time = own.time;
  t.file_size = own.file_size;
  t.file_time = own.file_time;
  t.file_nsec = own.file_nsec;
}

// The file as the buffer knows it, for the start that brings the backup back: its size and
// time when it is still the one the buffer read or saved, else the time the buffer knew
// (0 when it knew no file), so that a file another program changed is told at restore.
void note_file(state_file::Tab& t, const QuelmWidget* w, const std::string& file) {
  struct stat st;
  if (stat(file.c_str(), &st) == 0 && st.st_mtime == w->file_mtime) {
    t.file_size = st.st_size;
    t.file_time = st.st_mtime;
    t.file_nsec = st.st_mtim.tv_nsec;
  } else {
    t.file_time = w->file_mtime > 0 ? int64_t(w->file_mtime) : 0;
  }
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
  if (c->encoded == 0) c->encoded = c->w->encode_file(c->bytes, &c->why, false) ? 1 : -1;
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
      if (fp) {
        restore_reports.push_back(
            {t.filename, "is enciphered: kept, its key is asked once start-up is over" +
                             (o.untitled ? std::string() : " (the text of " + o.file + ")")});
        Waiting b;
        b.tab = t;
        b.x = win.x;
        b.y = win.y;
        b.w = win.w;
        b.h = win.h;
        waiting_backups.push_back(b);
        continue;
      }
      restore_reports.push_back({t.filename, "left alone: " + why});
      keep(t.filename);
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
    if (!fp && !why.empty()) {
      restore_reports.push_back({t.filename, "left alone: " + why});
      keep(t.filename);
    }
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

// The window made, or null.
QuelmEdit* restore_window(const state_file::Window& saved) {
  state_file::Window win = resolve_backups(saved);
  state_file::Plan p = state_file::plan(win, can_open);
  if (p.order.empty()) return nullptr;
  QuelmEdit* e = new QuelmEdit(win.w, win.h, -1, win.x, win.y, nullptr);
  if (e->window) e->window->show();
  std::vector<QuelmWidget*> loaded(p.order.size(), nullptr);
  bool seeded = false;
  for (size_t k = 0; k < p.order.size() && QuelmEdit::is_live(e); k++) {
    loaded[k] = load_tab(e, win.tabs[p.order[k]], !seeded);
    if (loaded[k]) seeded = true;
  }
  if (!QuelmEdit::is_live(e)) return nullptr;
  if (!seeded) {
    QuelmEdit::destroy(e);
    return nullptr;
  }
  e->apply_size_range();
  QuelmWidget* cur = p.current >= 0 ? loaded[size_t(p.current)] : nullptr;
  if (cur) {
    if (TabBtn* t = e->tab_of(cur)) t->set_current();
  }
  return e;
}

// Said on standard error and in the status line of the newest window.
void tell(const std::string& text) {
  fprintf(stderr, "quelm: %s\n", text.c_str());
  QuelmEdit* e = QuelmEdit::the_windows;
  if (e && e->widget) e->widget->message("%s", text.c_str());
}

std::string base_of(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

// Offers one enciphered backup: its key, typed in a window of its own, brings its buffer back
// modified, as other backups come back. True when it is done with (brought back, or no longer
// the file this program wrote); false when no key was given and it stays for later.
bool offer_enciphered(const Waiting& b) {
  std::string why;
  bool enciphered = false;
  FILE* fp = open_backup(b.tab, why, enciphered);
  if (!fp) {
    tell("Backup " + b.tab.filename + " left alone: " + why);
    keep(b.tab.filename);
    return true;
  }
  state_file::Original o = state_file::stands_for(b.tab);
  const std::string backup = base_of(b.tab.filename);
  QuelmEdit* e = new QuelmEdit(b.w, b.h, -1, b.x, b.y, nullptr);
  if (e->window) {
    e->window->copy_label(o.untitled ? "Untitled" : o.file.c_str());
    e->window->show();
  }
  e->widget->message("Backup %s is enciphered: its key brings it back, ^G keeps it",
                     backup.c_str());
  QuelmWidget* got = e->widget->load_checked_file(fp, b.tab.filename.c_str(), false);
  if (!got || !QuelmEdit::is_live(e) || !e->widget) {
    if (QuelmEdit::is_live(e)) QuelmEdit::destroy(e);
    tell("Backup " + b.tab.filename + " kept: no key was given");
    return false;
  }
  got->restore_place(b.tab.position, b.tab.vshift, std::max<int64_t>(0, b.tab.mark));
  fix_name(e, got, b.tab);
  e->apply_size_range();
  fprintf(stderr, "quelm: Backup %s brought back\n", b.tab.filename.c_str());
  got->message("Backup %s brought back", backup.c_str());
  tell_restore_reports();  // a file changed since the backup, which the first save asks about
  return true;
}

// Once start-up is over, the enciphered backups it found are offered one after another.
void offer_enciphered_backups(void*) {
  if (QuelmEdit::at_startup) {
    Fl::repeat_timeout(0.1, offer_enciphered_backups);
    return;
  }
  for (;;) {
    auto next = std::find_if(waiting_backups.begin(), waiting_backups.end(),
                             [](const Waiting& b) { return !b.offered; });
    if (next == waiting_backups.end()) break;
    next->offered = true;
    const Waiting b = *next;
    if (!offer_enciphered(b)) continue;  // declined: named in the state for a later start
    // The list may have changed during the question: the entry is looked up again.
    auto done = std::find_if(waiting_backups.begin(), waiting_backups.end(),
                             [&b](const Waiting& e) { return e.tab.filename == b.tab.filename; });
    if (done != waiting_backups.end()) waiting_backups.erase(done);
    share_held();
  }
  save_state(StateSave::PLAIN);
}

// The first of the reports in the status line of the newest window, with how many more there
// are; when no window is open, in the first one that opens.
void show_reports(void*) {
  if (restore_reports.empty()) return;
  QuelmEdit* e = QuelmEdit::the_windows;
  if (!e || !e->widget) {
    Fl::repeat_timeout(1.0, show_reports);
    return;
  }
  // The status line is short: the backup by its base name (standard error has it whole).
  const Report& r = restore_reports[0];
  std::string text = r.backup.empty()
                         ? r.what
                         : "Backup " + r.backup.substr(r.backup.rfind('/') + 1) + " " + r.what;
  if (restore_reports.size() > 1)
    text += "; " + std::to_string(restore_reports.size() - 1) + " more";
  restore_reports.clear();
  reports_printed = 0;
  e->widget->message("%s", text.c_str());
}

// The reports of the restore: each on standard error, and the first in the status line once
// start-up is over.
void tell_restore_reports() {
  if (restore_reports.size() <= reports_printed) return;
  for (; reports_printed < restore_reports.size(); reports_printed++) {
    const Report& r = restore_reports[reports_printed];
    if (r.backup.empty())
      fprintf(stderr, "quelm: %s\n", r.what.c_str());
    else
      fprintf(stderr, "quelm: Backup %s %s\n", r.backup.c_str(), r.what.c_str());
  }
  Fl::remove_timeout(show_reports);
  Fl::add_timeout(0.0, show_reports);
}

// ---- What the start finds besides the state ----

// The most of a state file that is read; a larger one is damaged.
constexpr size_t MAX_STATE_BYTES = size_t(64) << 20;
// Bounds on what is looked at around a state: directories scanned for leftovers, entries
// read in one of them, and history records checked for backups.
constexpr size_t MAX_SCANNED_DIRS = 64;
constexpr size_t MAX_DIR_ENTRIES = 100000;
constexpr size_t MAX_HISTORY_CHECKED = 10000;

// Moves a damaged state to a free name beside it ("NAME.damaged", "NAME.damaged.N"); the
// name, or empty when it could not be moved.
std::string set_aside(const std::string& path) {
  for (int n = 0; n < 100; n++) {
    std::string to = path + ".damaged" + (n ? "." + std::to_string(n) : std::string());
    // link never replaces what is there.
    if (link(path.c_str(), to.c_str()) == 0) {
      unlink(path.c_str());
      return to;
    }
    if (errno == EEXIST) continue;
    struct stat st;
    if (lstat(to.c_str(), &st) != 0 && errno == ENOENT && rename(path.c_str(), to.c_str()) == 0)
      return to;
    break;
  }
  return std::string();
}

// In a damaged state, a tab that names a backup without the lines that describe it was cut
// short: the backup is not trusted (it is named below), and its file comes back as it is.
void forget_unsure_backups(state_file::State& s) {
  for (state_file::Window& w : s.windows) {
    std::vector<state_file::Tab> kept;
    for (state_file::Tab& t : w.tabs) {
      state_file::Original o = state_file::original_of(t.filename);
      if (!t.backup && o.is_backup) {
        restore_reports.push_back({t.filename, "kept, not reopened: the state was damaged"});
        keep(t.filename);
        if (o.untitled) continue;
        t.filename = o.file;
      }
      kept.push_back(t);
    }
    w.tabs.swap(kept);
  }
}

// A file at path that this program may have written as a backup: a regular file of the
// user's, with no other name, mode 0600.
bool looks_like_own_backup(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
         st.st_nlink == 1 && (st.st_mode & 07777) == 0600;
}

std::string dir_part(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The temporary files of backup writes killed before their rename, in one directory: those
// of the targets given, the user's own regular files, are removed.
void remove_leftovers(const std::string& dir, const std::vector<std::string>& targets) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> gone;
  size_t seen = 0;
  while (struct dirent* e = readdir(d)) {
    if (++seen > MAX_DIR_ENTRIES) break;
    if (e->d_name[0] != '.') continue;
    for (const std::string& t : targets)
      if (safe_file::is_temporary_of(e->d_name, t)) {
        std::string path = dir + "/" + e->d_name;
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid())
          gone.push_back(path);
        break;
      }
  }
  closedir(d);
  for (const std::string& p : gone) unlink(p.c_str());
}

// What a backup found without a state that describes it holds, as far as its name tells:
// " (the text of FILE)", or of an untitled buffer, or of a file of that base name (the private
// folders' "N-base").
std::string text_of(const std::string& backup) {
  state_file::Original o = state_file::original_of(backup);
  if (o.is_backup)
    return o.untitled ? " (the text of an untitled buffer)" : " (the text of " + o.file + ")";
  const std::string base = base_of(backup);
  size_t dash = base.find('-');
  if (dash == std::string::npos || dash == 0 || dash + 1 == base.size() ||
      base.find_first_not_of("0123456789") != dash)
    return std::string();
  return " (the text of a file named " + base.substr(dash + 1) + ")";
}

// A directory of the user's own, not a link.
bool own_dir(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

// The private folders where backups go that cannot go beside their files: "~/.quelm-backups",
// and the fresh ones made when it could not be used, beside it or in /tmp (see
// backup_store::place), each of the user's own.
std::vector<std::string> private_dirs() {
  std::vector<std::string> out;
  const std::string first = private_dir();
  if (first.empty()) return out;
  if (own_dir(first)) out.push_back(first);
  const size_t slash = first.rfind('/');
  const std::pair<std::string, std::string> fresh[] = {
      {first.substr(0, slash), first.substr(slash + 1) + "-"}, {"/tmp", "quelm-backups-"}};
  for (const auto& f : fresh) {
    DIR* d = opendir(f.first.c_str());
    if (!d) continue;
    size_t seen = 0;
    while (struct dirent* e = readdir(d)) {
      if (++seen > MAX_DIR_ENTRIES || out.size() >= MAX_SCANNED_DIRS) break;
      const std::string name = e->d_name;
      // mkdtemp's six letters after the prefix.
      if (name.size() != f.second.size() + 6 || name.compare(0, f.second.size(), f.second) != 0)
        continue;
      const std::string path = f.first + "/" + name;
      if (own_dir(path)) out.push_back(path);
    }
    closedir(d);
  }
  return out;
}

// The names backups take in a private folder: "N-base" for a named buffer, "._#N" for an
// untitled one ("._#base" for a file that lies there).
bool private_backup_name(const std::string& name) {
  if (name.compare(0, 3, "._#") == 0) return name.size() > 3;
  size_t dash = name.find('-');
  return dash != std::string::npos && dash > 0 && dash + 1 < name.size() &&
         name.find_first_not_of("0123456789") == dash;
}

// The backups a state names: its tabs' and its kept ones.
void names_of(const state_file::State& s, std::vector<std::string>& named) {
  for (const state_file::Window& w : s.windows)
    for (const state_file::Tab& t : w.tabs)
      if (t.backup) named.push_back(t.filename);
  for (const std::string& k : s.kept) named.push_back(k);
}

// Before the windows come back: the leftovers of backup writes that were cut short go, and
// the user hears of every backup that no state names (a kill before the state named it, a
// state lost): those of the state's files beside them (a damaged state's files are looked for
// among the history's too) and those in the private folders. Each is kept named from then on,
// and so are the backups the state kept, while they are there.
void look_after_backups(const state_file::State& s, bool damaged) {
  std::vector<std::string> named, files, tabs_named;
  for (const state_file::Window& w : s.windows)
    for (const state_file::Tab& t : w.tabs) {
      if (t.backup) {
        named.push_back(t.filename);
        state_file::Original o = state_file::stands_for(t);
        if (o.is_backup && !o.untitled) files.push_back(o.file);
      } else {
        files.push_back(t.filename);
      }
    }
  tabs_named = named;
  // Kept by the last run: told of again while they are there, and not when a tab names them
  // (a backup written since at that name).
  for (const std::string& k : s.kept) {
    struct stat st;
    if (std::find(tabs_named.begin(), tabs_named.end(), k) != tabs_named.end() ||
        lstat(k.c_str(), &st) != 0)
      continue;
    keep(k);
    restore_reports.push_back({k, "kept, not reopened" + text_of(k)});
  }
  names_of(s, named);
  // The other kind of run (debug or not) keeps a state of its own, which may name backups in
  // the same private folders.
  {
    FILE* other =
        fopen(state_file::path(QuelmWidget::home_dir, !QuelmWidget::debug_mode).c_str(), "rb");
    if (other) {
      read_file::Options cut;
      cut.cut_at_limit = true;
      read_file::Result r = read_file::whole_fd(fileno(other), MAX_STATE_BYTES, cut);
      fclose(other);
      if (r.ok()) names_of(state_file::parse(r.data), named);
    }
  }
  if (damaged)
    for (const file_history::FileInfo& f :
         file_history::read(file_history::history_file(QuelmWidget::home_dir))) {
      if (files.size() >= MAX_HISTORY_CHECKED) break;
      files.push_back(f.path);
    }
  // Directory -> the backup names in it whose leftovers go.
  std::vector<std::pair<std::string, std::vector<std::string>>> dirs;
  auto note_dir = [&dirs](const std::string& backup) {
    std::string dir = dir_part(backup);
    for (auto& d : dirs)
      if (d.first == dir) {
        d.second.push_back(backup);
        return;
      }
    if (dirs.size() < MAX_SCANNED_DIRS) dirs.push_back({dir, {backup}});
  };
  for (const std::string& b : tabs_named) note_dir(b);
  std::vector<std::string> told;
  auto unnamed = [&named, &told](const std::string& b) {
    return std::find(named.begin(), named.end(), b) == named.end() &&
           std::find(told.begin(), told.end(), b) == told.end() && looks_like_own_backup(b);
  };
  for (const std::string& f : files) {
    if (f.empty() || f[0] != '/' || state_file::original_of(f).is_backup) continue;
    const std::string b = state_file::backup_name(f);
    note_dir(b);
    if (!unnamed(b)) continue;
    told.push_back(b);
    keep(b);
    restore_reports.push_back(
        {b, "is named by no saved state: kept, not reopened (the text of " + f + ")"});
  }
  for (const auto& d : dirs) remove_leftovers(d.first, d.second);
  // The private folders hold nothing but backups (and guard copies, whose names begin with a
  // dot): every backup there that no state names is told of, whatever file it was for.
  for (const std::string& dir : private_dirs()) {
    DIR* d = opendir(dir.c_str());
    if (!d) continue;
    std::vector<std::string> found;
    size_t seen = 0;
    while (struct dirent* e = readdir(d)) {
      if (++seen > MAX_DIR_ENTRIES) break;
      if (private_backup_name(e->d_name)) found.push_back(dir + "/" + e->d_name);
    }
    closedir(d);
    std::sort(found.begin(), found.end());
    for (const std::string& b : found) {
      if (!unnamed(b)) continue;
      told.push_back(b);
      keep(b);
      restore_reports.push_back({b, "is named by no saved state: kept, not reopened" + text_of(b)});
    }
  }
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
  // A pattern searched for where the text is private stays in memory.
  s.patterns[state_file::SEARCH] = QuelmWidget::pattern_to_keep(QuelmWidget::search_pattern);
  s.patterns[state_file::FIND] = QuelmWidget::pattern_to_keep(QuelmWidget::find_pattern);
  s.patterns[state_file::REPL] = QuelmWidget::pattern_to_keep(QuelmWidget::repl_pattern);
  s.patterns[state_file::REGEXP] = QuelmWidget::pattern_to_keep(QuelmWidget::regexp_pattern);
  const bool backups = how == StateSave::RESTART || how == StateSave::SHUTDOWN;
  const std::string private_backups = how == StateSave::SHUTDOWN ? private_dir() : std::string();
  bool all_ok = true;
  std::string failures;
  int untitled = 0;
  if (backups) {
    written_backups.clear();
    backup_failures.clear();
  }
  // The backups that restored buffers hold and still need, before any is written over.
  backup_store::begin();
  if (how != StateSave::QUIT) {
    for (QuelmEdit* e = QuelmEdit::the_windows; e; e = e->next)
      for (int i = 0; e->window && i < e->n_tabs(); i++) {
        TabBtn* tab = e->tab_at(i);
        QuelmWidget* w = tab ? tab->widget : nullptr;
        if (!w || !w->modified) continue;
        std::string file = absolute_name(w);
        backup_store::claim(w->quelm_id, file.empty() ? nullptr : file.c_str());
      }
  }
  // The state as it stands before any backup is written: a buffer to back up is named by the
  // backup it was restored from, else by its file (an untitled one not at all).
  std::vector<Pending> pending;
  for (QuelmEdit* e = QuelmEdit::the_windows; e; e = e->next) {
    if (!e->window) continue;
    state_file::Window win;
    win.x = e->window->x();
    win.y = e->window->y();
    win.w = e->window->w();
    win.h = e->window->h();
    win.keyboard = e == QuelmEdit::keyboard_window;
    for (int i = 0; i < e->n_tabs(); i++) {
      TabBtn* tab = e->tab_at(i);
      QuelmWidget* w = tab ? tab->widget : nullptr;
      // The option editor's views of the configuration files do not come back, but one edited
      // by hand and not saved is backed up and comes back as a buffer of its own.
      if (!w || (w->is_config_file && !(backups && w->modified))) continue;
      state_file::Tab t;
      t.position = w->point - w->buf_start;
      t.mark = w->the_mark ? w->the_mark - w->buf_start : 0;
      t.vshift = w->vshift;
      t.current = tab == e->current_tab;
      std::string file = absolute_name(w);
      backup_store::Held* own =
          how != StateSave::QUIT && w->modified
              ? backup_store::claim(w->quelm_id, file.empty() ? nullptr : file.c_str())
              : nullptr;
      if (own) {
        own->named = true;
        name_held(t, *own);
      } else if (!file.empty()) {
        t.filename = file;
      } else if (!(backups && w->modified)) {
        continue;
      }
      if (backups && w->modified) pending.push_back({s.windows.size(), win.tabs.size(), w, file});
      win.tabs.push_back(t);
    }
    if (!win.tabs.empty()) s.windows.push_back(win);
  }
  // The backups held without a buffer stay named: those waiting (an enciphered one whose key
  // has not brought it back yet) each as a window of its own, for the next start to offer or
  // restore; the others for each start to tell of.
  for (const state_file::Window& win : waiting_windows()) s.windows.push_back(win);
  s.kept = kept_backups;
  // Each backup is named in the state as soon as it is whole: a kill between two backups
  // leaves none that the next start does not know of.
  for (size_t k = 0; k < pending.size(); k++) {
    const Pending& p = pending[k];
    state_file::Tab& t = s.windows[p.window].tabs[p.tab];
    QuelmWidget* w = p.w;
    const char* file_or_null = p.file.empty() ? nullptr : p.file.c_str();
    backup_store::Held* own = backup_store::claim(w->quelm_id, file_or_null);
    std::string dir = p.file.empty() ? absolute_dir(w) : std::string();
    backup_store::Target target;
    target.file = file_or_null;
    target.dir = dir.c_str();
    target.own = own;
    target.private_dir = private_backups.empty() ? nullptr : private_backups.c_str();
    std::vector<char> area(PATH_MAX + 1);
    fault_writer::FixedText name(area.data(), area.size());
    Copy copy{w};
    if (!backup_store::place(target, untitled, put_copy, &copy, name)) {
      all_ok = false;
      if (copy.why.empty())
        copy.why = p.file.empty()
                       ? "no free backup name in " + dir
                       : "its backup's name " + state_file::backup_name(p.file) + " is taken";
      std::string which = p.file.empty() ? "an untitled buffer" : p.file;
      backup_failures.push_back(which + ": " + copy.why);
      failures += "Cannot write the backup of " + which + ": " + copy.why + "\n";
      continue;  // the backup it came from, or its file as it is on disk, at least
    }
    // Written elsewhere than over the backup it came from: that one goes with the state.
    if (own && own->path != name.c_str()) own->named = false;
    t.filename = name.c_str();
    t.backup = true;
    t.original = p.file;
    t.backup_size = copy.size;
    t.backup_time = copy.time;
    t.file_size = t.file_time = t.file_nsec = -1;
    if (!p.file.empty()) note_file(t, w, p.file);
    if (copy.created) written_backups.push_back(t.filename);
    if (backup_store::placed_apart(name.c_str(), target))
      fprintf(stderr, "quelm: Backup of %s written to %s\n",
              p.file.empty() ? "an untitled buffer" : p.file.c_str(), name.c_str());
    // The buffer holds this backup now (a failed restart keeps it so).
    backup_store::Held* h = backup_store::held_at(name.c_str());
    if (h) {
      h->buffer = w->quelm_id;
      h->original = p.file;
      h->size = copy.size;
      h->time = copy.time;
      h->file_size = t.file_size;
      h->file_time = t.file_time;
      h->file_nsec = t.file_nsec;
    }
    if (k + 1 < pending.size()) state_file::write(file_path(), s, nullptr, true);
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

std::string last_backup_failures() {
  std::string out;
  for (const std::string& f : backup_failures) out += (out.empty() ? "" : "; ") + f;
  return out;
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
  if (backup_store::Held* h = backup_store::held_at(t.filename.c_str())) {
    h->file_size = t.file_size;
    h->file_time = t.file_time;
    h->file_nsec = t.file_nsec;
  }
  if (o.untitled) {
    w->take_file_name(nullptr);
    w->file_mtime = 0;
    w->file_stamp = QuelmWidget::FileStamp();
  } else {
    w->take_file_name(o.file.c_str());
    struct stat st;
    bool there = stat(o.file.c_str(), &st) == 0;
    w->file_mtime = there ? st.st_mtime : 0;
    w->read_only = there && access(o.file.c_str(), W_OK) != 0;
    // Another program wrote the file after the backup was made: the buffer keeps the time it
    // knew, so that the first save asks as for any file changed behind its back.
    bool changed = false;
    if (t.file_time >= 0) {
      if (!there)
        changed = t.file_time != 0;
      else
        changed = t.file_time == 0 || int64_t(st.st_mtime) != t.file_time ||
                  (t.file_size >= 0 && int64_t(st.st_size) != t.file_size) ||
                  (t.file_nsec >= 0 && int64_t(st.st_mtim.tv_nsec) != t.file_nsec);
    }
    if (changed) {
      w->file_mtime = time_t(t.file_time);
      if (there && w->file_mtime == st.st_mtime) w->file_mtime = st.st_mtime - 1;
      restore_reports.push_back(
          {t.filename, "restored, but " + o.file +
                           (there ? " was modified by another app since the backup"
                                  : " was removed since the backup") +
                           ": saving asks first"});
    }
    // The buffer was read from the backup: the file itself is what a save compares with.
    if (there && !changed)
      w->note_file_stamp(o.file.c_str());
    else
      w->file_stamp = QuelmWidget::FileStamp();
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
  state_file::State s;
  bool damaged = false;
  if (state) {
    // A damaged file is read as far as it goes: a state cut short, or grown past any size this
    // program writes, still names windows and backups.
    read_file::Options cut;
    cut.cut_at_limit = true;
    read_file::Result r = read_file::whole_fd(fileno(state), MAX_STATE_BYTES, cut);
    struct stat st;
    bool too_large = fstat(fileno(state), &st) == 0 && uint64_t(st.st_size) > MAX_STATE_BYTES;
    s = state_file::parse(r.ok() ? r.data : std::string());
    damaged = !r.ok() || too_large || !s.whole;
  }
  if (damaged) {
    // Set aside, so that the next stop does not write over what it may still hold.
    const std::string path = file_path();
    std::string aside = set_aside(path);
    restore_reports.push_back(
        {std::string(),
         "The saved state " + path + " could not be read" +
             (aside.empty() ? std::string(" (it stays as it is)") : ": kept as " + aside)});
    forget_unsure_backups(s);
  }
  if (!s.patterns[state_file::SEARCH].empty())
    QuelmWidget::search_pattern = s.patterns[state_file::SEARCH];
  if (!s.patterns[state_file::FIND].empty())
    QuelmWidget::find_pattern = s.patterns[state_file::FIND];
  if (!s.patterns[state_file::REPL].empty())
    QuelmWidget::repl_pattern = s.patterns[state_file::REPL];
  if (!s.patterns[state_file::REGEXP].empty())
    QuelmWidget::regexp_pattern = s.patterns[state_file::REGEXP];
  look_after_backups(s, damaged);
  if (!reopen) {
    // The backups stay for a later start, named by every state of this run; the user hears of
    // them all the same.
    for (const state_file::Window& w : s.windows)
      for (const state_file::Tab& t : w.tabs) {
        if (!t.backup) continue;
        restore_reports.push_back({t.filename, "kept, not reopened"});
        Waiting b;
        b.tab = t;
        b.x = w.x;
        b.y = w.y;
        b.w = w.w;
        b.h = w.h;
        b.offered = true;
        waiting_backups.push_back(b);
      }
    share_held();
    tell_restore_reports();
    return false;
  }
  if (s.help_top >= 0) {
    show_manual_cb(s.help_top, nullptr);
    move_help_window(s.help_x, s.help_y);
  }
  bool any = false;
  // The keyboard goes back to the window that had it; the newest one when the state does not
  // say (a state of an older version).
  QuelmEdit* keyboard = nullptr;
  bool named = false;
  // Written newest first: made oldest first, so that the list ends in the same order.
  for (auto it = s.windows.rbegin(); it != s.windows.rend(); ++it) {
    QuelmEdit* e = restore_window(*it);
    if (!e) continue;
    any = true;
    if (it->keyboard || !named) keyboard = e;
    named = named || it->keyboard;
  }
  if (keyboard) {
    // Named as such from now on, also by a state written before the keyboard arrives.
    QuelmEdit::keyboard_window = keyboard;
    quelmd::hand_keyboard(keyboard);
  }
  share_held();
  tell_restore_reports();
  if (!waiting_backups.empty()) Fl::add_timeout(0.0, offer_enciphered_backups);
  return any;
}

void install() {
  fault_backup::prepare(file_path(), private_dir());
  startup_seams.fault_save = fault_backup::save;
  startup_seams.save_state = save_state;
  startup_seams.discard_backups = discard_backups;
  startup_seams.backup_failures = last_backup_failures;
  startup_seams.restore_state = restore_state;
  QuelmWidget::window_services.editor.save_state = [] { save_state(StateSave::PLAIN); };
}

}  // namespace saved_state
