// The file commands' work on the buffer: opening, loading with the mode and the
// status line, saving through the safe writer with its undo record, inserting a
// file as one step, and the mode's process command. The commands that ask for names
// and open tabs are in widget/file_window_commands.cpp. Also the view settings that
// need no window (tab width, line numbers, font metrics). The shell line itself is in
// widget/logic/process_line.cpp.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "base/logic/safe_file.h"
#include "modes/logic/QuelmMode.h"
#include "widget/QuelmWidget.h"
#include "text/logic/file_forms.h"
#include "widget/logic/process_line.h"

// ---- Opening ----

namespace {

time_t mtime_of(const char* name) {
  struct stat st;
  return name && stat(name, &st) == 0 ? st.st_mtime : 0;
}

void write_name_record(QuelmWidget* w) {
  int n = w->file_name ? int(strlen(w->file_name)) : 0;
  w->undo_write_block(FILENAME, 0, reinterpret_cast<const unsigned char*>(w->file_name), n,
                      nullptr);
}

void set_read_only(QuelmWidget* w, bool ro) {
  w->read_only = ro;
  if (w->twin) w->twin->read_only = ro;
}

const char* base_name(const char* name) {
  const char* slash = strrchr(name, '/');
  return slash ? slash + 1 : name;
}

}  // namespace

void QuelmWidget::take_file_name(const char* name) {
  char* old = file_name;
  char* copy = nullptr;
  size_t len = name ? strlen(name) : 0;
  if (len) {
    copy = static_cast<char*>(malloc(len + 1));
    if (copy) memcpy(copy, name, len + 1);
  }
  file_name = copy;
  file_name_len = copy ? int(len) : 0;
  if (twin) {
    twin->file_name = file_name;
    twin->file_name_len = file_name_len;
  }
  free(old);
  set_curdir();  // does nothing without a name
  if (twin) memcpy(twin->cur_dir, cur_dir, sizeof cur_dir);
  if (name_callback) name_callback(this);
}

FILE* QuelmWidget::open_regular_file(const char* name) {
  if (!name || !*name) {
    errno = ENOENT;
    return nullptr;
  }
  int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int e = errno;
    close(fd);
    errno = e;
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    errno = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
    return nullptr;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  FILE* fp = fdopen(fd, "r");
  if (!fp) {
    int e = errno;
    close(fd);
    errno = e;
  }
  return fp;
}

// ---- Loading ----

void QuelmWidget::show_file_kind() {
  const char* ends = (file_flags & FT_CRLF) ? " with CR+LF line terminators" : "";
  if (file_flags & FT_BINARY) {
    message("Binary Data");
  } else if (file_flags & FT_UTF8) {
    utf8_mode = 1;
    if (twin) twin->utf8_mode = 1;
    message("UTF8 Unicode text%s", ends);
  } else if (file_flags & FT_ISO8859) {
    message("ISO-8859 text%s", ends);
  } else if (file_flags & FT_TEXT) {
    message("ASCII text%s", ends);
  }
}

bool QuelmWidget::load_opened_file(const char* name, FILE* fp, int numarg, QuelmMode* forced_mode) {
  if (!no_close_record) undo_write_block(COMMAND, int(point - buf_start), nullptr, 0, nullptr);
  write_name_record(this);

  struct stat st;
  file_mtime = fp && fstat(fileno(fp), &st) == 0 ? st.st_mtime : 0;
  note_file_stamp(nullptr, fp ? fileno(fp) : -1);
  take_file_name(name);

  bool raw = numarg == 4;
  bool loaded = false;
  if (raw || forced_mode) {
    set_mode(forced_mode ? forced_mode : fundamental_mode, true);
  } else {
    loaded = set_mode(fp, name);
  }
  if (twin) {
    twin->main_mode = twin->mode = main_mode;
    twin->submode = nullptr;
  }
  if (!fp) return false;
  // A load that writes no undo records leaves a text that the records before it do not
  // describe: undo must not replay them over it.
  if (undo_off && !undoing) reset_undo_log();

  bool ok = loaded;
  if (!loaded) {
    rewind(fp);
    ok = load_file(fp, name, raw);
  }
  if (!ok) {
    // What the buffer holds is not that file: a save must not write it there.
    set_read_only(this, true);
    if (modified_callback) modified_callback(this, modified);
    redraw();
    return false;
  }

  // A mode in UTF-8 reads and writes its files in UTF-8; the storage (gzip,
  // cipher) and the line ends stay as found. Binary and raw loads keep their bytes,
  // and so does UTF-8 text holding stray bytes (read byte for byte, see
  // charcode::loaded_type): UTF-8 would turn them into other characters.
  // An ISO-8859 file's bytes 0x80-0x9F become the characters they stood for; when one of them
  // stands for none, the file stays as it is, and the user is told why.
  std::string kept_iso;
  if (!raw && main_mode && main_mode->utf8 && !(file_flags & FT_BINARY)) {
    if (file_flags & FT_UTF8) {
      utf8_mode = 1;
      file_flags = (file_flags & (FT_CRLF | FF_GZIP | FF_CIPHER)) | FT_UTF8;
    } else if ((file_type(buf_start, int(buf_end - buf_start)) & ~FT_CRLF) != FT_UTF8) {
      // Part of the load, not an edit: the buffer stays unmodified.
      if (become_utf8(&kept_iso, false, true)) modify_buffer(false);
    }
  }
  if (twin) {
    twin->file_flags = file_flags;
    twin->crlf = crlf;
    twin->utf8_mode = utf8_mode;
    twin->raw_display = raw_display;
  }
  show_file_kind();
  if (!kept_iso.empty()) tell("ISO-8859 text kept in its encoding: %s", kept_iso.c_str());

  colour_loaded_text();
  if (auto_spell_check) spelling_after_load();
  buffer2dict(true);  // the buffer's words for completion

  if (numarg == 0) need_refresh = 1;
  if (modified_callback) modified_callback(this, modified);
  redraw();
  if (twin) twin->redraw();
  return true;
}

// ---- Copies left by interrupted saves ----

namespace {

// The out-of-date guard copies named in this run (path, size, time): each is named once, not
// at every open of its file.
std::set<std::tuple<std::string, int64_t, int64_t>>& named_out_of_date() {
  static std::set<std::tuple<std::string, int64_t, int64_t>> named;
  return named;
}

}  // namespace

void QuelmWidget::name_out_of_date_guard_copies(const std::vector<safe_file::GuardCopy>& copies,
                                                const char* file) {
  for (const safe_file::GuardCopy& g : copies) {
    if (g.cut || !named_out_of_date().insert({g.path, g.size, g.mtime}).second) continue;
    fprintf(stderr,
            "quelm: %s (%lld bytes), the guard copy of a save of %s that did not end, is out of "
            "date: the file was written since; it is kept, and never loaded\n",
            g.path.c_str(), static_cast<long long>(g.size), file);
    message("Guard copy %s (%lld bytes) of an interrupted save is out of date: kept, not loaded",
            g.path.c_str(), static_cast<long long>(g.size));
  }
}

void QuelmWidget::take_back_guard_copy() {
  if (!file_name) return;
  std::vector<safe_file::GuardCopy> copies = safe_file::guard_copies(file_name);
  if (copies.empty()) return;
  name_out_of_date_guard_copies(copies, file_name);
  // The newest copy whose save left the file as it is now: the one text to take back.
  const safe_file::GuardCopy* cut = nullptr;
  for (const safe_file::GuardCopy& g : copies)
    if (g.cut) {
      cut = &g;
      break;
    }
  if (!cut) return;
  struct stat st;
  const long long size = stat(file_name, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
  const safe_file::GuardCopy newest = *cut;
  fprintf(stderr,
          "quelm: %s (%lld bytes) holds %s as it was before a save that did not end; the file "
          "has %lld bytes\n",
          newest.path.c_str(), static_cast<long long>(newest.size), file_name, size);
  const char* copy_name = base_name(newest.path.c_str());
  if (modified) {
    message("Guard copy %s (%lld bytes) of an interrupted save kept", copy_name,
            static_cast<long long>(newest.size));
    return;
  }
  // The save was cut short: the copy is the file as it was, brought back as an edit.
  FILE* fp = nullptr;
  int fd = open(newest.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) fp = fdopen(fd, "r");
  if (!fp) {
    int e = errno;
    if (fd >= 0) close(fd);
    fprintf(stderr, "quelm: %s cannot be read: %s\n", newest.path.c_str(), strerror(e));
    message("Guard copy %s (%lld bytes) of an interrupted save cannot be read", copy_name,
            static_cast<long long>(newest.size));
    return;
  }
  std::string name = file_name;
  time_t file_time = st.st_mtime;
  bool ro = read_only;
  bool ok = load_opened_file(name.c_str(), fp, 0, nullptr);
  fclose(fp);
  read_only = ro;
  file_mtime = file_time;
  note_file_stamp(name.c_str());
  share_file_form();
  if (!ok) return;
  modify_buffer(true);
  // Put back over the file only once the user says so: the file holds the start of the text
  // that save was writing, which this one replaces.
  taken_from_guard_copy = 1;
  if (twin) twin->taken_from_guard_copy = 1;
  if (modified_callback) modified_callback(this, true);
  fprintf(stderr,
          "quelm: the text of %s is loaded into the buffer of %s: saving puts it back, after a "
          "question\n",
          newest.path.c_str(), file_name);
  message(
      "%s (%lld bytes) was cut by an interrupted save: its guard copy %s (%lld bytes) is "
      "loaded, save to put it back",
      base_name(file_name), size, copy_name, static_cast<long long>(newest.size));
}

// ---- Saving ----

void QuelmWidget::note_file_stamp(const char* path, int fd) {
  struct stat st;
  FileStamp s;
  if (fd >= 0 ? fstat(fd, &st) == 0 : path && stat(path, &st) == 0) {
    s.sec = int64_t(st.st_mtim.tv_sec);
    s.nsec = int64_t(st.st_mtim.tv_nsec);
    s.size = int64_t(st.st_size);
    s.dev = uint64_t(st.st_dev);
    s.ino = uint64_t(st.st_ino);
  }
  file_stamp = s;
  if (twin) twin->file_stamp = s;
}

bool QuelmWidget::changed_on_disk() const {
  struct stat st;
  if (!file_name) return false;
  if (stat(file_name, &st) != 0) return file_mtime != 0;
  if (st.st_mtime != file_mtime) return true;
  // The same second: another write then, or another file put in its place, is a change too.
  const FileStamp& s = file_stamp;
  if (s.sec != int64_t(file_mtime)) return false;
  return int64_t(st.st_mtim.tv_nsec) != s.nsec || int64_t(st.st_size) != s.size ||
         uint64_t(st.st_dev) != s.dev || uint64_t(st.st_ino) != s.ino;
}

bool QuelmWidget::save_buffer_to(const char* name, bool rename) {
  if (!name || !*name) return false;
  if (doubtful_key) {
    // Text deciphered under a key that may be wrong would be enciphered again under it:
    // the user says so first, at every save.
    Fl_Widget_Tracker alive(this);
    // Saving is the loss the question guards against: the answer offered is no.
    bool yes = window_services.prompts.yes_no_prompt(
        this, "Read with a key that may be wrong: save anyway? [y/N]", false);
    if (!alive.exists()) return false;
    if (!yes) {
      message("File not saved");
      return false;
    }
    if (!doubtful_key) return false;  // the buffer changed during the question
  }
  if (taken_from_guard_copy && file_name && strcmp(file_name, name) == 0) {
    // The text of a guard copy goes back over the file it was cut from only when the user says
    // so, once: the file holds the start of what the interrupted save was writing.
    Fl_Widget_Tracker alive(this);
    std::string question = std::string("Put the text taken back from the guard copy over ") +
                           base_name(name) + "? [y/N]";
    bool yes = window_services.prompts.yes_no_prompt(this, question.c_str(), false);
    if (!alive.exists()) return false;
    if (!yes) {
      message("File not saved");
      return false;
    }
    if (!taken_from_guard_copy) return false;  // the buffer changed during the question
  }
  std::vector<unsigned char> snapshot;
  std::string why;
  // No snapshot (an unreadable old file): the save goes on, but cannot be undone on disk.
  bool have_snapshot = file_forms::preserve_file(name, snapshot, &why);
  why.clear();
  std::vector<safe_file::GuardCopy> kept_copies;
  if (!save_file(name, &why, -1, false, &kept_copies)) {
    message("Cannot create the file (%s)", why.empty() ? "access denied" : why.c_str());
    return false;
  }
  taken_from_guard_copy = 0;
  if (twin) twin->taken_from_guard_copy = 0;
  release_auto_save_copy(name);
  if (!no_close_record) undo_write_block(COMMAND, int(point - buf_start), nullptr, 0, nullptr);
  if (rename) {
    write_name_record(this);
    take_file_name(name);
  }
  if (have_snapshot) log_saved_file(snapshot);
  modify_buffer(false);
  // The saved state follows: a backup the buffer was restored from may go now.
  do_save_state = true;
  if (rename) {
    write_name_record(this);
    set_read_only(this, false);
  }
  file_mtime = mtime_of(name);
  if (twin) twin->file_mtime = file_mtime;
  note_file_stamp(name);
  if (modified_callback) modified_callback(this, false);
  // This save ended: the copies that earlier interrupted ones left are out of date.
  name_out_of_date_guard_copies(kept_copies, name);
  return true;
}

// ---- Inserting ----

bool QuelmWidget::insert_opened_file(FILE* fp, const char* name) {
  if (read_only || !fp) return false;
  // The inserted file is converted by its own detection; the buffer's storage
  // stays as it was (insert_file keeps it, and enciphers the buffer when the
  // inserted text was enciphered).
  if (!no_close_record) undo_write_block(COMMAND, int(point - buf_start), nullptr, 0, nullptr);
  if (!insert_file(fp, name, false)) return false;
  if (main_mode) main_mode->filter_buffer(this, buf_start, attr_start, buf_end);
  redraw();
  if (twin) twin->redraw();
  return true;
}

// ---- Processing ----

bool QuelmWidget::run_process_command() {
  if (!main_mode || !main_mode->process_command || !*main_mode->process_command) return false;
  if (!file_name) {
    message("Processing buffer ... no file: save the buffer first");
    return false;
  }
  if (modified) {
    save_same_file(0, nullptr);
    if (modified) return false;  // not saved: the command would see the old file
  }
  message("Processing buffer ...");
  Fl::flush();
  std::string line =
      file_commands::process_line(main_mode->process_command, cur_dir, file_name, home_dir);
  int status = system(line.c_str());
  bool success = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  message("Processing buffer ... %s", success ? "success" : "error");
  return false;
}

// ---- View settings ----

bool QuelmWidget::change_tab_equivalent(int n, void*) {
  if (n == 1) {
    n = default_tab_equiv;
  } else if (n > 25) {
    message("Tab equvalent too large: %d (> 25)", n);
    return false;
  } else if (n < 1) {
    message("Tab equivalent too small: %d (< 1)", n);
    return false;
  }
  set_tab_equiv(n);
  need_refresh = 1;
  redraw();
  return true;
}

bool QuelmWidget::toggle_line_numbers(int, void*) {
  display_line_number = !display_line_number;
  need_refresh = 1;
  redraw();
  return true;
}

bool QuelmWidget::toggle_word_replace_mode(int n, void*) {
  if (word_replace_mode) {
    word_replace_mode = 0;
    message("Leaving word replace submode");
  } else if (n != 0) {
    word_replace_mode = 1;
    message("Entering word replace submode");
  }
  return false;
}

void QuelmWidget::set_font_size_1(int size) {
  font_size = size < 1 ? 1 : size;
  set_tab_equiv(default_tab_equiv);
  fl_font(fonts[(styles[0] >> 8) % N_FONT_SLOTS], font_size);
  int font_height = fl_height();
  line_height = font_height + (main_mode ? main_mode->line_spacing_offset : 0);
  if (line_height < 1) line_height = 1;
  ascent = line_height - fl_descent();
  need_refresh = 1;
  redraw();
}
