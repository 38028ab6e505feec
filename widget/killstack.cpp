// The process-wide kill stack, kept in a private temporary file: push, yank, yank-previous.
//
// The file is read and written with pread and pwrite only; cur_killed_blk is
// the position just past the top record, and every record ends with its own
// start, so the stack is walked from the top down. The text of a record killed in a buffer
// whose text must not reach the disk in plain (an enciphered one) is held in memory: the file
// keeps only its length and back-pointer, around a hole.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>

#include "base/logic/process_state.h"
#include "base/logic/safe_file.h"
#include "widget/QuelmWidget.h"
#include "widget/logic/editing_logic.h"
#include "widget/logic/text_encoding.h"
#include "widget/logic/undo_log.h"

uint64_t QuelmWidget::cur_killed_blk = 0;
size_t QuelmWidget::max_stack_size = 0;
unsigned char QuelmWidget::prompt_text_private = 0;

bool QuelmWidget::text_is_private() const {
  return (file_flags & FF_CIPHER) || undo_in_memory || password_mode ||
         (monoline && prompt_text_private);
}

namespace {

using Codes = QuelmWidget::TextCodes;

// The records whose bytes 0x80-0x9F are not emoji (killed in an ISO-8859 buffer), by their
// start: the stack file keeps bytes only. A record without such bytes needs no entry.
std::map<uint64_t, Codes> kill_codes;

Codes codes_of_record(uint64_t start) {
  auto it = kill_codes.find(start);
  return it == kill_codes.end() ? Codes::EMOJI : it->second;
}

void reset_kill_codes() {
  kill_codes.clear();
}

const process_state::Reset kill_codes_reset(process_state::WIDGET, reset_kill_codes);

// The text of a record as a yank puts it into this buffer: the bytes of an ISO-8859 buffer's
// kill become the characters they stood for in a UTF-8 one (false when one stands for none).
bool as_yanked_here(const QuelmWidget* w, Codes codes, std::string& text) {
  if (!w->utf8_mode || codes != Codes::WINDOWS_1252 || w->monoline || w->raw_display ||
      !w->utf8_conversion)
    return true;
  return text_encoding::c1_as_cp1252(reinterpret_cast<const unsigned char*>(text.data()),
                                     text.size(), text);
}

void to_clipboard(QuelmWidget* w, const unsigned char* text, int n, QuelmWidget::TextCodes codes) {
  if (QuelmWidget::test_seams.kill_clipboard_sink)
    QuelmWidget::test_seams.kill_clipboard_sink(w, text, n);
  else
    w->copy_to_clipboard(text, n, codes);
}

class KillFile : public undo_log::Source {
 public:
  explicit KillFile(FILE* fp) : fd_(fp ? fileno(fp) : -1) {
    struct stat st;
    if (fd_ >= 0 && fstat(fd_, &st) == 0 && st.st_size > 0) size_ = uint64_t(st.st_size);
  }
  bool read_at(uint64_t pos, void* buf, size_t n) override {
    if (fd_ < 0 || pos > size_ || n > size_ - pos) return false;
    char* p = static_cast<char*>(buf);
    while (n > 0) {
      ssize_t r = pread(fd_, p, n, off_t(pos));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      p += r;
      n -= size_t(r);
      pos += uint64_t(r);
    }
    return true;
  }
  uint64_t size() override { return size_; }

 private:
  int fd_;
  uint64_t size_ = 0;
};

// The texts of the records killed in buffers whose text is private, by the record's start.
std::map<uint64_t, std::string>& private_records() {
  static std::map<uint64_t, std::string> records;
  return records;
}

const process_state::Reset private_records_reset(process_state::WIDGET, [] {
  private_records().clear();
  QuelmWidget::prompt_text_private = 0;
});

// The text of the record that starts at start and holds n bytes: from memory when it was
// killed in a private buffer (is_private then says so), else from the file.
bool record_text(KillFile& src, uint64_t start, int32_t n, std::string& text,
                 bool* is_private = nullptr) {
  auto held = private_records().find(start);
  if (is_private) *is_private = held != private_records().end();
  if (held != private_records().end()) {
    if (held->second.size() != size_t(n)) return false;
    text = held->second;
    return true;
  }
  text.assign(size_t(n), '\0');
  return src.read_at(start + 4, &text[0], size_t(n));
}

// The text of the record that ends at top, read into memory sized from its checked length.
// A record larger than the memory set aside for reading one is left where it is.
bool read_record_text(QuelmWidget* w, uint64_t top, uint64_t& start, std::string& text,
                      bool* is_private = nullptr) {
  KillFile src(QuelmWidget::kstack_fp);
  int32_t n = 0;
  if (!kill_log::record_below(src, top, start, n)) return false;
  if (QuelmWidget::max_stack_size != 0 && uint64_t(n) > QuelmWidget::max_stack_size) {
    w->message("Killed text too large (%d bytes)", int(n));
    return false;
  }
  return record_text(src, start, n, text, is_private);
}

}  // namespace

void QuelmWidget::note_private_yank(bool is_private) {
  if (is_private && monoline) prompt_text_private = 1;
}

bool QuelmWidget::kill_stack_ready() {
  if (!kstack_fp) kstack_fp = tmpfile();
  if (!kstack_fp) {
    message("Cannot create the kill stack: %s", strerror(errno));
    return false;
  }
  return true;
}

void QuelmWidget::write_killed_block(const unsigned char* text, int n, const unsigned char* attrs) {
  if (n < 1 || !text) return;
  if (kill_stack_ready()) {
    // The record goes just above the current top: records dropped by merging are
    // overwritten, and cut off, so that no walk can find them again.
    uint64_t start = cur_killed_blk;
    uint64_t at = start;
    int fd = fileno(kstack_fp);
    auto& held = private_records();
    held.erase(held.lower_bound(start), held.end());
    const bool in_memory = text_is_private();
    int32_t len = n;
    bool ok = true;
    if (in_memory) {
      // Nothing of the text goes to the file: what lay there goes, and the record's text is
      // a hole between its length and its back-pointer.
      std::string kept(size_t(n), '\0');
      undo_log::soft_breaks_as_spaces(text, attrs, size_t(n),
                                      reinterpret_cast<unsigned char*>(&kept[0]));
      ok = ftruncate(fd, off_t(start)) == 0 && safe_file::pwrite_all(fd, &len, 4, at);
      at += uint64_t(n);
      if (ok) held[start] = std::move(kept);
    } else {
      ok = safe_file::pwrite_all(fd, &len, 4, at);
    }
    unsigned char chunk[65536];
    for (size_t done = 0; ok && !in_memory && done < size_t(n);) {
      size_t step = std::min(sizeof chunk, size_t(n) - done);
      undo_log::soft_breaks_as_spaces(text + done, attrs ? attrs + done : nullptr, step, chunk);
      ok = safe_file::pwrite_all(fd, chunk, step, at);
      done += step;
    }
    unsigned char tail[8];
    undo_log::encode_u64(start, tail);
    ok = ok && safe_file::pwrite_all(fd, tail, 8, at);
    if (ok) {
      kill_codes.erase(kill_codes.lower_bound(start), kill_codes.end());
      const Codes codes = own_codes();
      if (codes != Codes::EMOJI && text_encoding::has_lone_c1(text, size_t(n)))
        kill_codes[start] = codes;
      cur_killed_blk = at;
      if (ftruncate(fd, off_t(at)) != 0) {
        // Stale bytes past the top are never reached: walks start at cur_killed_blk.
      }
    } else {
      held.erase(start);
      message("Cannot write the kill stack: %s", strerror(errno));
    }
  }
  if (also_clipboard || kill_to_clipboard) {
    to_clipboard(this, text, n, own_codes());
    kill_to_clipboard = 0;
  }
}

int QuelmWidget::yank(int k) {
  std::string text;
  TextCodes codes;
  bool is_private = false;
  if (!read_kill(k, text, codes, &is_private)) return 0;
  if (!insert_string(reinterpret_cast<const unsigned char*>(text.data()), int(text.size())))
    return 0;
  note_private_yank(is_private);
  return int(text.size());
}

bool QuelmWidget::read_kill(int k, std::string& text, TextCodes& codes, bool* is_private) {
  if (k < 1 || !kill_stack_ready()) return false;
  KillFile src(kstack_fp);
  uint64_t top = cur_killed_blk, start = 0;
  int32_t n = 0;
  for (int i = 0; i < k; i++) {
    if (!kill_log::record_below(src, top, start, n)) return false;
    if (i + 1 < k) top = start;
  }
  if (!read_record_text(this, top, start, text, is_private)) return false;
  codes = codes_of_record(start);
  return true;
}

bool QuelmWidget::yanked_text_in_place(uint64_t start, int len) {
  if (len < 1 || point - buf_start < len) return false;
  KillFile src(kstack_fp);
  int32_t n = 0;
  // The text in place is the record's, or longer when its bytes became characters.
  if (!src.read_at(start, &n, 4) || n < 1 || n > len) return false;
  std::string text;
  if (!record_text(src, start, n, text)) return false;
  if (!as_yanked_here(this, codes_of_record(start), text) || text.size() != size_t(len))
    return false;
  const unsigned char* p = point - len;
  for (int i = 0; i < len; i++) {
    unsigned char c = static_cast<unsigned char>(text[size_t(i)]);
    if (monoline && c == '\n') c = CharCode::MONOLINE_NEWLINE;
    if (p[i] != c) return false;
  }
  return true;
}

void QuelmWidget::yank_previous_() {
  push_undo_off();
  undo_off = 1;
  auto end_sequence = [this]() {
    last_yank_offset = 0;
    last_yank_length = 0;
    pop_undo_off();
  };
  if (!kill_stack_ready()) return end_sequence();
  if (last_yank_length != 0) {
    // Only the text this sequence put there may be taken away.
    if (!yanked_text_in_place(last_yank_offset, last_yank_length)) return end_sequence();
    int len = last_yank_length;
    point -= len;
    attr_point -= len;
    cur_line -= editing::count_newlines(point, size_t(len));
    delete_char(len);
    if (last_yank_offset == 0) return end_sequence();
  } else {
    last_yank_offset = cur_killed_blk;
    if (last_yank_offset == 0) return end_sequence();
  }
  uint64_t start = 0;
  std::string text;
  bool is_private = false;
  if (!read_record_text(this, last_yank_offset, start, text, &is_private)) return end_sequence();
  // The check runs with the log as it was: a change of encoding is a step of its own, before the
  // text the sequence leaves in place (the dispatcher logs that once the sequence is over).
  pop_undo_off();
  const TextCodes codes = codes_of_record(start);
  if (text_needs_conversion(text, codes)) open_undo_step();
  const bool admitted = admit_text(text, codes);
  push_undo_off();
  undo_off = 1;
  if (!admitted) return end_sequence();
  last_yank_offset = start;
  last_yank_length = int(text.size());
  if (!insert_string(reinterpret_cast<const unsigned char*>(text.data()), last_yank_length)) {
    last_yank_length = 0;
    last_yank_offset = 0;
  } else {
    note_private_yank(is_private);
  }
  pop_undo_off();
}

bool QuelmWidget::up_kill_stack(int k) {
  if (!kstack_fp) return false;
  KillFile src(kstack_fp);
  uint64_t top = cur_killed_blk, start = 0;
  int32_t n = 0;
  for (int i = 0; i < k; i++) {
    if (!kill_log::record_below(src, top, start, n)) return false;
    top = start;
  }
  cur_killed_blk = top;
  return true;
}

bool QuelmWidget::top_ks_to_clipb() {
  if (!kstack_fp || cur_killed_blk == 0) return false;
  uint64_t start = 0;
  std::string text;
  if (!read_record_text(this, cur_killed_blk, start, text)) return false;
  to_clipboard(this, reinterpret_cast<const unsigned char*>(text.data()), int(text.size()),
               codes_of_record(start));
  return true;
}
