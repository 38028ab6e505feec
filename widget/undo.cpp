// The on-disk undo log of a buffer: one record per change, each with a
// back-pointer, and a Command record opening every step; undo, redo, history.
//
// The file position of undo_fp is the undo point. Records are written with
// pwrite at that point, and read through stdio after a seek, so stdio never
// holds unwritten bytes that a failed write could leave behind.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "modes/logic/ModeInfo.h"
#include "modes/logic/mode_services.h"
#include "modes/logic/QuelmMode.h"
#include "base/logic/safe_file.h"
#include "widget/QuelmWidget.h"
#include "widget/logic/file_forms.h"
#include "widget/logic/undo_log.h"

using undo_log::Record;

namespace {

// Records name modes by a small number, not by address: a damaged log can then
// only name a mode that exists. Modes live until the program ends.
std::vector<QuelmMode*>& logged_modes() {
  static std::vector<QuelmMode*> modes;
  return modes;
}

uint64_t mode_ref(QuelmMode* m) {
  if (!m) return 0;
  auto& v = logged_modes();
  auto it = std::find(v.begin(), v.end(), m);
  if (it != v.end()) return uint64_t(it - v.begin()) + 1;
  v.push_back(m);
  return v.size();
}

QuelmMode* mode_of_ref(uint64_t ref) {
  auto& v = logged_modes();
  return ref >= 1 && ref <= v.size() ? v[size_t(ref - 1)] : nullptr;
}

const char* base_name(const std::string& path) {
  size_t slash = path.rfind('/');
  return path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

size_t text_length(const QuelmWidget& w) {
  return size_t(w.buf_end - w.buf_start);
}

void set_point(QuelmWidget& w, size_t offset) {
  offset = std::min(offset, text_length(w));
  w.point = w.buf_start + offset;
  w.attr_point = w.attr_start + offset;
}

// A name read back from a log: a path without NUL that fits a path buffer, or empty.
bool acceptable_name(const std::string& name) {
  return name.size() < undo_log::MAX_PATH_BYTES && name.find('\0') == std::string::npos;
}

void set_file_name(QuelmWidget& w, const std::string& name) {
  char* old = w.file_name;
  char* copy = nullptr;
  if (!name.empty()) {
    copy = static_cast<char*>(malloc(name.size() + 1));
    if (copy) memcpy(copy, name.c_str(), name.size() + 1);
  }
  w.file_name = copy;
  w.file_name_len = copy ? int(name.size()) : 0;
  if (w.twin) {
    w.twin->file_name = w.file_name;
    w.twin->file_name_len = w.file_name_len;
  }
  free(old);
  if (w.name_callback) w.name_callback(&w);
}

// A Filename record: the name, and the storage form when the record has one.
// False for a text that does not read back as one (damage).
bool restore_file_name(QuelmWidget& w, const Record& rec) {
  std::string name;
  bool has_form = false;
  undo_log::FileForm form;
  if (!undo_log::decode_filename_text(rec.text, name, has_form, form) || !acceptable_name(name))
    return false;
  set_file_name(w, name);
  if (has_form) {
    w.file_flags = form.flags;
    w.crlf = form.crlf;
    w.utf8_mode = form.utf8_mode;
    w.raw_display = form.raw_display;
    w.share_file_form();
    w.undo_restored_form = 1;
  }
  return true;
}

// The words of a change the log took back or gave again are checked anew: the words around it
// kept the marks of the text before, and the text put back came without any.
void recheck_words(QuelmWidget& w, size_t at, size_t inserted) {
  w.recheck_spelling(at, at + inserted);
}

void set_modified(QuelmWidget& w, bool m) {
  w.modify_buffer(m);
  if (m && w.twin) w.twin->spell_flags[0] = w.twin->spell_flags[1] = 1;
}

time_t file_mtime_of(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

// Undoing a save: the file goes back to what it was before (through the safe
// writer), or is removed when the save created it. A block that does not read
// back as a snapshot is damage: the walk stops there.
bool restore_saved_file(QuelmWidget& w, const Record& rec) {
  file_forms::SavedFile sf;
  const auto* block = reinterpret_cast<const unsigned char*>(rec.text.data());
  if (!file_forms::parse_saved_file(block, rec.text.size(), sf)) return false;
  w.message(sf.existed ? "Retrieving: %s" : "Deleting: %s", base_name(sf.path));
  if (!file_forms::restore_saved_file(sf)) w.message("Cannot restore %s", base_name(sf.path));
  // A file that the save created is gone again: nothing on disk to compare with.
  w.file_mtime = sf.existed ? file_mtime_of(sf.path) : 0;
  w.note_file_stamp(sf.path.c_str());
  return true;
}

// Redoing a save: the buffer is written to the file again, in its stored form.
// saved tells whether it was: a buffer that could not be written stays modified.
bool redo_saved_file(QuelmWidget& w, const Record& rec, bool& saved) {
  file_forms::SavedFile sf;
  const auto* block = reinterpret_cast<const unsigned char*>(rec.text.data());
  if (!file_forms::parse_saved_file(block, rec.text.size(), sf)) return false;
  w.message("Buffer saved in: %s", base_name(sf.path));
  std::string why;
  saved = w.save_file(sf.path.c_str(), &why);
  if (!saved) w.message("Cannot save %s: %s", base_name(sf.path), why.c_str());
  // The file holds the buffer now: its time is the time of this write.
  w.file_mtime = file_mtime_of(sf.path);
  w.note_file_stamp(sf.path.c_str());
  return true;
}

}  // namespace

// ---- Logs held in memory ----

namespace {

// The logs in memory of closed buffers, by buffer number: unclose takes them back.
std::map<unsigned int, int>& closed_memory_logs() {
  static std::map<unsigned int, int> logs;
  return logs;
}

std::string log_path(unsigned int id) {
  return QuelmWidget::undo_dir + "/U-" + std::to_string(id);
}

// Overwrites the first n bytes of the file open on fd with zeros and syncs it.
void wipe(int fd, uint64_t n) {
  static const unsigned char zeros[65536] = {};
  uint64_t at = 0;
  while (at < n) {
    size_t step = size_t(std::min<uint64_t>(sizeof zeros, n - at));
    if (!safe_file::pwrite_all(fd, zeros, step, at)) break;
  }
  (void)fsync(fd);
}

// A new read-write file that lives in memory only; an anonymous temporary file (never
// named, gone with the program) where memory files are not available.
FILE* memory_file() {
  int fd = memfd_create("quelm-undo", MFD_CLOEXEC);
  if (fd >= 0) {
    FILE* fp = fdopen(fd, "r+");
    if (fp) return fp;
    close(fd);
  }
  return tmpfile();
}

}  // namespace

void QuelmWidget::keep_undo_log_in_memory() {
  if (monoline || !undo_fp || undo_in_memory) return;
  FILE* mem = memory_file();
  if (!mem) return;
  const uint64_t here = undo_point();
  fflush(undo_fp);
  const int from = fileno(undo_fp), to = fileno(mem);
  struct stat st;
  const uint64_t size = fstat(from, &st) == 0 && st.st_size > 0 ? uint64_t(st.st_size) : 0;
  std::vector<unsigned char> chunk(65536);
  bool ok = true;
  for (uint64_t at = 0, out = 0; ok && at < size;) {
    ssize_t n =
        pread(from, chunk.data(), size_t(std::min<uint64_t>(chunk.size(), size - at)), off_t(at));
    if (n < 0 && errno == EINTR) continue;
    // The copy is whole or not made: a log cut short would lose the older edits.
    ok = n > 0 && safe_file::pwrite_all(to, chunk.data(), size_t(n), out);
    at += uint64_t(n);
  }
  if (!ok || here > uint64_t(INT64_MAX) || fseeko(mem, off_t(here), SEEK_SET) != 0) {
    fclose(mem);
    return;
  }
  // The typed text must not stay in the undo directory: the file is wiped, then removed.
  wipe(from, size);
  fclose(undo_fp);
  unlink(log_path(quelm_id).c_str());
  undo_fp = mem;
  undo_in_memory = 1;
  if (twin) {
    twin->undo_fp = mem;
    twin->undo_in_memory = 1;
  }
}

int64_t QuelmWidget::closed_undo_log_size(unsigned int id) {
  struct stat st;
  auto it = closed_memory_logs().find(id);
  if (it != closed_memory_logs().end())
    return fstat(it->second, &st) == 0 ? int64_t(st.st_size) : -1;
  if (undo_dir.empty() || stat(log_path(id).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return int64_t(st.st_size);
}

void QuelmWidget::close_undo_log() {
  if (!undo_fp) return;
  // The log ends at its undo end: records that could have been redone are given up.
  fflush(undo_fp);
  struct stat st;
  if (fstat(fileno(undo_fp), &st) == 0 && uint64_t(st.st_size) > undo_end) {
    int r = ftruncate(fileno(undo_fp), off_t(undo_end));
    (void)r;
  }
  if (undo_in_memory) {
    int keep = dup(fileno(undo_fp));
    if (keep >= 0) {
      (void)fcntl(keep, F_SETFD, FD_CLOEXEC);
      auto& logs = closed_memory_logs();
      auto old = logs.find(quelm_id);
      if (old != logs.end()) close(old->second);
      logs[quelm_id] = keep;
    }
  }
  fclose(undo_fp);
  undo_fp = nullptr;
}

uint64_t QuelmWidget::undo_point() const {
  if (!undo_fp) return 0;
  off_t here = ftello(undo_fp);
  return here < 0 ? 0 : uint64_t(here);
}

void QuelmWidget::reset_undo_log() {
  if (!undo_fp) return;
  clearerr(undo_fp);
  // Give the disk space back: the history is lost anyway.
  if (ftruncate(fileno(undo_fp), 0) != 0) {
    // A device that cannot be truncated still restarts from its start.
  }
  fseeko(undo_fp, 0, SEEK_SET);
  undo_end = 0;
  if (twin) twin->undo_end = 0;
}

void QuelmWidget::undo_write_block(int type, int offset, const unsigned char* text, int n,
                                   const unsigned char* attrs) {
  if (monoline || undo_off || !undo_fp) return;
  if ((file_flags & FF_CIPHER) && !undo_in_memory) keep_undo_log_in_memory();
  if (!text || n < 0) n = 0;
  std::string named;
  if (type == FILENAME) {
    // The name goes with the buffer's storage form (see undo_log.h).
    undo_log::FileForm form;
    form.flags = file_flags & undo_log::FILE_FLAGS_MASK;
    form.crlf = crlf ? 1 : 0;
    form.utf8_mode = utf8_mode ? 1 : 0;
    form.raw_display = raw_display ? 1 : 0;
    named = undo_log::encode_filename_text(text, size_t(n), form);
    text = reinterpret_cast<const unsigned char*>(named.data());
    n = int(named.size());
    attrs = nullptr;
  }
  uint64_t start = undo_point();
  uint64_t at = start;
  int fd = fileno(undo_fp);
  undo_log::RecordHeader h;
  h.type = type;
  h.modified = modified;
  h.cur_line = cur_line;
  h.goal_column = goal_column;
  h.offset = offset;
  h.mode_ref = mode_ref(main_mode);
  h.n = n;
  unsigned char head[undo_log::HEADER_SIZE];
  undo_log::encode_header(h, head);
  bool ok = fd >= 0 && safe_file::pwrite_all(fd, head, sizeof head, at);
  if (ok && n > 0) {
    if (!attrs) {
      ok = safe_file::pwrite_all(fd, text, size_t(n), at);
    } else {
      // Soft breaks go to the log as the spaces they stand for.
      unsigned char chunk[65536];
      for (size_t done = 0; ok && done < size_t(n);) {
        size_t step = std::min(sizeof chunk, size_t(n) - done);
        undo_log::soft_breaks_as_spaces(text + done, attrs + done, step, chunk);
        ok = safe_file::pwrite_all(fd, chunk, step, at);
        done += step;
      }
    }
  }
  unsigned char tail[undo_log::TRAILER_SIZE];
  undo_log::encode_u64(start, tail);
  ok = ok && safe_file::pwrite_all(fd, tail, sizeof tail, at);
  // The seek moves the undo point past the record; the flush drops any bytes that
  // stdio read ahead before this write.
  ok = ok && at <= uint64_t(INT64_MAX) && fseeko(undo_fp, off_t(at), SEEK_SET) == 0 &&
       fflush(undo_fp) == 0;
  if (!ok) {
    // A full disk: the log restarts empty and editing goes on.
    reset_undo_log();
    window_services.prompts.notice("Undo buffer overflow.\nThe undo system has been reset.");
    return;
  }
  undo_end = at;
  if (twin) twin->undo_end = undo_end;
}

QuelmWidget::UndoWriter::UndoWriter(QuelmWidget& w)
    : w_(w), on_(!w.monoline && !w.undo_off && w.undo_fp) {
  if (!on_) return;
  // Deciphered text never goes to the undo directory, as for one record.
  if ((w.file_flags & FF_CIPHER) && !w.undo_in_memory) w.keep_undo_log_in_memory();
  start_ = next_ = w.undo_point();
}

void QuelmWidget::UndoWriter::add(int type, int offset, const unsigned char* text, int n,
                                  const unsigned char* attrs) {
  if (!on_) return;
  if (!text || n < 0) n = 0;
  undo_log::RecordHeader h;
  h.type = type;
  h.modified = w_.modified;
  h.cur_line = w_.cur_line;
  h.goal_column = w_.goal_column;
  h.offset = offset;
  h.mode_ref = mode_ref(w_.main_mode);
  h.n = n;
  const size_t at = pending_.size();
  pending_.resize(at + undo_log::RECORD_OVERHEAD + size_t(n));
  unsigned char* p = reinterpret_cast<unsigned char*>(&pending_[at]);
  undo_log::encode_header(h, p);
  if (n > 0) {
    if (attrs)
      undo_log::soft_breaks_as_spaces(text, attrs, size_t(n), p + undo_log::HEADER_SIZE);
    else
      memcpy(p + undo_log::HEADER_SIZE, text, size_t(n));
  }
  undo_log::encode_u64(next_, p + undo_log::HEADER_SIZE + size_t(n));
  next_ += undo_log::RECORD_OVERHEAD + size_t(n);
  if (pending_.size() >= (size_t(1) << 20)) flush();
}

void QuelmWidget::UndoWriter::flush() {
  if (!on_ || pending_.empty()) return;
  uint64_t at = start_;
  const int fd = fileno(w_.undo_fp);
  if (fd < 0 || !safe_file::pwrite_all(fd, pending_.data(), pending_.size(), at)) {
    // A full disk: the log restarts empty and editing goes on, as for one record.
    on_ = false;
    pending_.clear();
    w_.reset_undo_log();
    window_services.prompts.notice("Undo buffer overflow.\nThe undo system has been reset.");
    return;
  }
  start_ = at;
  pending_.clear();
}

void QuelmWidget::UndoWriter::finish() {
  flush();
  if (!on_ || next_ == w_.undo_point()) return;
  on_ = false;
  // The seek moves the undo point past the records; the flush drops any bytes that stdio
  // read ahead before these writes.
  if (next_ > uint64_t(INT64_MAX) || fseeko(w_.undo_fp, off_t(next_), SEEK_SET) != 0 ||
      fflush(w_.undo_fp) != 0) {
    w_.reset_undo_log();
    window_services.prompts.notice("Undo buffer overflow.\nThe undo system has been reset.");
    return;
  }
  w_.undo_end = next_;
  if (w_.twin) w_.twin->undo_end = next_;
}

bool QuelmWidget::undo_block(bool& file_changed) {
  file_changed = false;
  if (monoline || !undo_fp) return false;
  uint64_t pos = undo_point();
  if (pos < 8) return false;
  undoing = 1;
  undo_log::FileSource src(undo_fp);
  undo_log::FileChangeCounter files;
  bool done = false, read_any = false, at_command = false;
  Record rec;
  while (pos > 0) {
    // A record that does not check out ends the walk where the log still made sense.
    if (!undo_log::record_before(src, pos, rec)) break;
    size_t len = text_length(*this);
    int64_t off = rec.h.offset;
    size_t n = size_t(rec.text_length());
    bool applied = true;
    switch (rec.h.type) {
      case INSERT:
        if (off < 0 || size_t(off) > len || n > len - size_t(off)) {
          applied = false;
          break;
        }
        set_point(*this, size_t(off));
        delete_char(int(n));
        recheck_words(*this, size_t(off), 0);
        files.see(INSERT);
        break;
      case DELETE:
        if (off < 0 || size_t(off) > len) {
          applied = false;
          break;
        }
        set_point(*this, size_t(off));
        applied = insert_string(reinterpret_cast<const unsigned char*>(rec.text.data()), int(n));
        if (applied) recheck_words(*this, size_t(off), n);
        break;
      case MOVECUR:
        break;
      case COMMAND:
        at_command = done;
        break;
      case FILENAME:
        if (!restore_file_name(*this, rec)) {
          applied = false;
          break;
        }
        files.see(FILENAME);
        break;
      case SAVED_FILE:
        applied = restore_saved_file(*this, rec);
        break;
    }
    if (!applied) break;
    read_any = true;
    goal_column = std::max(0, rec.h.goal_column);
    if (QuelmMode* m = mode_of_ref(rec.h.mode_ref)) main_mode = m;
    pos = rec.start;
    if (at_command) break;
    if (rec.h.type != COMMAND) done = true;
  }
  if (pos <= uint64_t(INT64_MAX)) fseeko(undo_fp, off_t(pos), SEEK_SET);
  undoing = 0;
  file_changed = files.changed();
  if (at_command) {
    set_modified(*this, rec.h.modified != 0);
    set_point(*this, size_t(std::max<int32_t>(0, rec.h.offset)));
  }
  if (read_any) {
    attr_point = attr_start + (point - buf_start);
    set_cur_line();
    need_refresh = 1;
    redraw();
    if (twin) twin->redraw();
  }
  return done;
}

bool QuelmWidget::redo_block(bool& file_changed) {
  file_changed = false;
  if (monoline || !undo_fp) return false;
  uint64_t pos = undo_point();
  if (pos >= undo_end) return false;
  undoing = 1;
  undo_log::FileSource src(undo_fp);
  undo_log::FileChangeCounter files;
  bool m = modified, done = false, read_any = false;
  // Point ends where the next command began; when the log ends first, where this
  // step's own command began (the Command record just before the undo point).
  int64_t target = point - buf_start;
  Record rec;
  if (undo_log::record_before(src, pos, rec, false) && rec.h.type == COMMAND) target = rec.h.offset;
  while (pos < undo_end) {
    if (!undo_log::record_after(src, pos, undo_end, rec)) break;
    size_t len = text_length(*this);
    int64_t off = rec.h.offset;
    size_t n = size_t(rec.text_length());
    bool applied = true, stop = false;
    switch (rec.h.type) {
      case INSERT:
        if (off < 0 || size_t(off) > len) {
          applied = false;
          break;
        }
        set_point(*this, size_t(off));
        applied = insert_string(reinterpret_cast<const unsigned char*>(rec.text.data()), int(n));
        if (applied) recheck_words(*this, size_t(off), n);
        m = true;
        files.see(INSERT);
        break;
      case DELETE:
        if (off < 0 || size_t(off) > len || n > len - size_t(off)) {
          applied = false;
          break;
        }
        set_point(*this, size_t(off));
        delete_char(int(n));
        recheck_words(*this, size_t(off), 0);
        m = true;
        break;
      case MOVECUR:
        set_point(*this, size_t(std::max<int64_t>(0, off)));
        break;
      case COMMAND:
        target = off;
        stop = done && rec.start != 0;
        break;
      case FILENAME:
        if (!restore_file_name(*this, rec)) {
          applied = false;
          break;
        }
        set_point(*this, size_t(std::max<int64_t>(0, off)));
        files.see(FILENAME);
        break;
      case SAVED_FILE: {
        bool saved = false;
        applied = redo_saved_file(*this, rec, saved);
        if (saved) m = false;
        break;
      }
    }
    if (!applied) break;
    read_any = true;
    goal_column = std::max(0, rec.h.goal_column);
    if (QuelmMode* mm = mode_of_ref(rec.h.mode_ref)) main_mode = mm;
    pos = rec.end();
    if (stop) break;
    if (rec.h.type != COMMAND && rec.h.type != MOVECUR) done = true;
  }
  if (pos <= uint64_t(INT64_MAX)) fseeko(undo_fp, off_t(pos), SEEK_SET);
  undoing = 0;
  set_modified(*this, m);
  file_changed = files.changed();
  if (read_any) {
    set_point(*this, size_t(std::max<int64_t>(0, target)));
    set_cur_line();
    need_refresh = 1;
    redraw();
    if (twin) twin->redraw();
  }
  return done;
}

void QuelmWidget::undo_history() {
  if (!undo_fp) return;
  uint64_t here = undo_point();
  undo_log::FileSource src(undo_fp);
  std::string listing = undo_log::history(src, here, undo_end);
  fwrite(listing.data(), 1, listing.size(), stderr);
  if (here <= uint64_t(INT64_MAX)) fseeko(undo_fp, off_t(here), SEEK_SET);
}

int QuelmWidget::reopen_undo_log(unsigned int id) {
  if (monoline || (undo_fp && id == quelm_id)) return -1;
  auto& logs = closed_memory_logs();
  auto kept = logs.find(id);
  const bool in_memory = kept != logs.end();
  int fd = -1;
  if (in_memory) {
    fd = kept->second;
    logs.erase(kept);
  } else if (!undo_dir.empty()) {
    fd = open(log_path(id).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  }
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  if (st.st_size == 0) {
    close(fd);
    return -2;
  }
  FILE* fp = fdopen(fd, "r+");
  if (!fp) {
    close(fd);
    return -1;
  }
  fseeko(fp, 0, SEEK_END);
  // This view's own log is given up: its file goes with it.
  if (undo_fp && undo_fp != fp) {
    fclose(undo_fp);
    if (!undo_in_memory) unlink(log_path(quelm_id).c_str());
  }
  undo_fp = fp;
  undo_end = uint64_t(st.st_size);
  quelm_id = id;
  undo_in_memory = in_memory ? 1 : 0;
  if (twin) {
    twin->undo_fp = fp;
    twin->undo_end = undo_end;
    twin->quelm_id = id;
    twin->undo_in_memory = undo_in_memory;
  }
  return 0;
}

// ---- Commands ----

static bool undo_or_redo(QuelmWidget& w, int n, bool forward) {
  if (w.read_only) return false;
  QuelmMode* mode_before = w.main_mode;
  w.undo_restored_form = 0;
  bool file_changed = false, any = false, ran_out = false;
  int steps = n < 1 ? 1 : n;
  for (int i = 0; i < steps; i++) {
    bool fc = false;
    bool ok = forward ? w.redo_block(fc) : w.undo_block(fc);
    file_changed = file_changed || fc;
    if (!ok) {
      ran_out = true;
      break;
    }
    any = true;
  }
  if (w.main_mode != mode_before) {
    // A mode sets its own default encoding; a file brought back keeps the one it was loaded with.
    unsigned char utf8 = w.utf8_mode;
    w.mode = w.main_mode;
    mode_services.reinstall_mode(&w, w.main_mode);  // with its settings and colours
    if (w.undo_restored_form) {
      w.utf8_mode = utf8;
      w.share_file_form();
    }
  }
  // A form brought back (an encoding among others) shows in the banner.
  if (w.undo_restored_form) QuelmWidget::window_services.banner.buttons_changed(&w);
  w.undo_restored_form = 0;
  // Undone text comes back without attributes: colour the whole buffer again.
  if (w.main_mode) w.main_mode->filter_buffer(&w, w.buf_start, w.attr_start, w.buf_end);
  if (ran_out) w.message(forward ? "Top of Undo Stack" : "Bottom of Undo Stack");
  if (file_changed) {
    if (w.file_name) {
      struct stat st;
      bool exists = stat(w.file_name, &st) == 0;
      w.read_only = exists && access(w.file_name, W_OK) != 0;
    }
    if (w.modified_callback) w.modified_callback(&w, w.modified);
    if (!forward && !any) return false;
    if (w.twin) w.twin->redraw();
  }
  w.redraw();
  return any;
}

bool QuelmWidget::undo(int n, void*) {
  return undo_or_redo(*this, n, false);
}

bool QuelmWidget::redo(int n, void*) {
  return undo_or_redo(*this, n, true);
}

bool QuelmWidget::undo_hist(int, void*) {
  undo_history();
  return true;
}
