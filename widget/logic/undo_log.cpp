// Encoding, decoding and checked walking of undo-log and kill-stack records.
#include "widget/logic/undo_log.h"

#include <sys/stat.h>

#include <cstring>

#include "text/logic/types.h"

namespace undo_log {

// Relies on the known types being one contiguous range of values from INSERT to SAVED_FILE; every
// walker below rejects a record whose type falls outside it.
bool is_known_type(int32_t type) {
  return type >= INSERT && type <= SAVED_FILE;
}

const char* type_name(int32_t type) {
  static const char* const names[] = {"\tInsert", "\tDelete",   "\tMovecur",
                                      "Command",  "\tFilename", "\tSaved File"};
  return is_known_type(type) ? names[type] : nullptr;
}

// memcpy rather than a pointer cast, so the output need not be aligned; p advances by the field's
// width, so consecutive puts pack fields with no padding.
template <class T>
static void put(unsigned char*& p, T v) {
  memcpy(p, &v, sizeof v);
  p += sizeof v;
}

template <class T>
static T get(const unsigned char*& p) {
  T v;
  memcpy(&v, p, sizeof v);
  p += sizeof v;
  return v;
}

// Packed in this order: 4 + 1 + 4 + 4 + 4 + 8 + 4 = 29 bytes, which is HEADER_SIZE. The struct's
// padded in-memory layout is never copied. decode_header must read the same widths in the same
// order.
void encode_header(const RecordHeader& h, unsigned char out[HEADER_SIZE]) {
  unsigned char* p = out;
  put(p, h.type);
  put(p, h.modified);
  put(p, h.cur_line);
  put(p, h.goal_column);
  put(p, h.offset);
  put(p, h.mode_ref);
  put(p, h.n);
}

// Each get names its width explicitly, so the byte offsets match encode_header even though the
// struct itself has padding.
RecordHeader decode_header(const unsigned char in[HEADER_SIZE]) {
  const unsigned char* p = in;
  RecordHeader h;
  h.type = get<int32_t>(p);
  h.modified = get<uint8_t>(p);
  h.cur_line = get<int32_t>(p);
  h.goal_column = get<int32_t>(p);
  h.offset = get<int32_t>(p);
  h.mode_ref = get<uint64_t>(p);
  h.n = get<int32_t>(p);
  return h;
}

void encode_u64(uint64_t v, unsigned char out[8]) {
  memcpy(out, &v, 8);
}

uint64_t decode_u64(const unsigned char in[8]) {
  uint64_t v;
  memcpy(&v, in, 8);
  return v;
}

// With attrs null the text is copied unchanged. Only a newline whose attribute is SOFT_BREAK
// becomes a space; any other byte, and a hard newline, is kept.
void soft_breaks_as_spaces(const unsigned char* text, const unsigned char* attrs, size_t n,
                           unsigned char* out) {
  for (size_t i = 0; i < n; i++) {
    unsigned char c = text[i];
    if (attrs && c == '\n' && attrs[i] == StyleAttr::SOFT_BREAK) c = ' ';
    out[i] = c;
  }
}

// Layout example: n = 5 gives 29 + 5 + 8 = 42 bytes, with the trailer holding start so that
// record_before can step back from the record's end.
std::string encode_record(const RecordHeader& h, const unsigned char* text,
                          const unsigned char* attrs, uint64_t start) {
  size_t n = h.n > 0 && text ? size_t(h.n) : 0;
  std::string out(HEADER_SIZE + n + TRAILER_SIZE, '\0');
  unsigned char* p = reinterpret_cast<unsigned char*>(&out[0]);
  RecordHeader hh = h;
  // A null text with positive n is logged as n = 0, so the header never claims bytes that were not
  // written.
  if (!text && hh.n > 0) hh.n = 0;
  encode_header(hh, p);
  if (n) soft_breaks_as_spaces(text, attrs, n, p + HEADER_SIZE);
  encode_u64(start, p + HEADER_SIZE + n);
  return out;
}

// pos > n_ is tested first so that n_ - pos cannot wrap. For example, n_ = 10, pos = 8, n = 3
// fails because 3 > 2.
bool MemorySource::read_at(uint64_t pos, void* buf, size_t n) {
  if (pos > n_ || n > n_ - pos) return false;
  if (n) memcpy(buf, data_ + pos, n);
  return true;
}

// Flushes first so that buffered writes count in fstat's size. On any failure size_ stays 0, and
// every later read of one or more bytes fails.
FileSource::FileSource(FILE* fp) : fp_(fp) {
  struct stat st;
  if (fp_ && fflush(fp_) == 0 && fstat(fileno(fp_), &st) == 0 && st.st_size > 0)
    size_ = uint64_t(st.st_size);
}

bool FileSource::read_at(uint64_t pos, void* buf, size_t n) {
  if (!fp_ || pos > size_ || n > size_ - pos) return false;
  if (pos > uint64_t(INT64_MAX)) return false;
  if (fseeko(fp_, off_t(pos), SEEK_SET) != 0) return false;
  return n == 0 || fread(buf, 1, n, fp_) == n;
}

// Checks run in order: fit within limit (clamped to the source size), then the header's type and
// length, then the trailer echoing start, and only then the text.
bool read_record(Source& src, uint64_t start, uint64_t limit, Record& rec, bool want_text) {
  uint64_t avail = src.size();
  if (limit > avail) limit = avail;
  if (start > limit || limit - start < RECORD_OVERHEAD) return false;
  unsigned char head[HEADER_SIZE];
  if (!src.read_at(start, head, HEADER_SIZE)) return false;
  RecordHeader h = decode_header(head);
  // The writer never logs a negative length: one read back is damage.
  if (!is_known_type(h.type) || h.n < 0 || h.n > MAX_TEXT) return false;
  uint64_t n = h.n > 0 ? uint64_t(h.n) : 0;
  // Written as a subtraction so that start + n cannot overflow.
  if (n > limit - start - RECORD_OVERHEAD) return false;
  unsigned char tail[TRAILER_SIZE];
  if (!src.read_at(start + HEADER_SIZE + n, tail, TRAILER_SIZE)) return false;
  // A trailer that does not hold start means start is not a record boundary.
  if (decode_u64(tail) != start) return false;
  rec.h = h;
  rec.start = start;
  rec.text.clear();
  if (want_text && n) {
    rec.text.resize(size_t(n));
    if (!src.read_at(start + HEADER_SIZE, &rec.text[0], size_t(n))) {
      // rec.h and rec.start are already overwritten when this fails.
      rec.text.clear();
      return false;
    }
  }
  return true;
}

// Example: pos = 100, and the trailer at 92 holds 50. 50 <= 63 passes, so the record at 50 must
// have n = 13 to end exactly at 100.
bool record_before(Source& src, uint64_t pos, Record& rec, bool want_text) {
  if (pos < RECORD_OVERHEAD || pos > src.size()) return false;
  unsigned char tail[TRAILER_SIZE];
  if (!src.read_at(pos - TRAILER_SIZE, tail, TRAILER_SIZE)) return false;
  uint64_t start = decode_u64(tail);
  // The back-pointer must leave room for a whole record before pos.
  if (start > pos - RECORD_OVERHEAD) return false;
  if (!read_record(src, start, pos, rec, want_text)) return false;
  // A valid record that ends short of pos is refused; the back-pointer did not lead to pos.
  return rec.end() == pos;
}

std::string history(Source& src, uint64_t undo_point, uint64_t end) {
  std::string out;
  uint64_t pos = end;
  Record rec;
  // Walks newest to oldest without loading texts, and stops at offset 0 or at the first record
  // that fails its checks.
  while (pos > 0 && record_before(src, pos, rec, false)) {
    if (rec.start == undo_point) out += "->";
    if (rec.h.type == COMMAND) {
      out += "*";
    } else if (rec.h.n > 0) {
      // Like "%.127s": at most 127 bytes, up to the first NUL.
      size_t want = rec.h.n < 127 ? size_t(rec.h.n) : 127;
      std::string text(want, '\0');
      // A failed read ends the walk, but the final newline is still appended.
      if (!src.read_at(rec.start + HEADER_SIZE, &text[0], want)) break;
      size_t nul = text.find('\0');
      if (nul != std::string::npos) text.resize(nul);
      out += type_name(rec.h.type);
      out += " (" + std::to_string(rec.h.n) + ") \"" + text + "\"\n";
    }
    pos = rec.start;
  }
  out += "\n";
  return out;
}

// tail[0] stays 0 as the NUL after the name, which is why the name itself must hold no NUL. The
// flags are stored in host byte order in bytes 1 to 4.
std::string encode_filename_text(const unsigned char* name, size_t n, const FileForm& form) {
  std::string out;
  out.reserve(n + FILE_FORM_BYTES);
  if (name && n > 0) out.append(reinterpret_cast<const char*>(name), n);
  unsigned char tail[FILE_FORM_BYTES] = {0};
  memcpy(tail + 1, &form.flags, 4);
  tail[5] = form.crlf;
  tail[6] = form.utf8_mode;
  tail[7] = form.raw_display;
  out.append(reinterpret_cast<const char*>(tail), sizeof tail);
  return out;
}

bool decode_filename_text(const std::string& text, std::string& name, bool& has_form,
                          FileForm& form) {
  size_t nul = text.find('\0');
  has_form = nul != std::string::npos;
  name = text.substr(0, nul);
  if (!has_form) return true;
  // From the NUL to the end must be exactly FILE_FORM_BYTES.
  if (text.size() - nul != FILE_FORM_BYTES) return false;
  const unsigned char* tail = reinterpret_cast<const unsigned char*>(text.data()) + nul;
  memcpy(&form.flags, tail + 1, 4);
  form.crlf = tail[5];
  form.utf8_mode = tail[6];
  form.raw_display = tail[7];
  return (form.flags & ~FILE_FLAGS_MASK) == 0 && form.crlf <= 1 && form.utf8_mode <= 1 &&
         form.raw_display <= 1;
}

// Starting from count_ = 3, the sequence Filename, Insert, Filename counts down 2, 1, 0, and
// changed() then holds. Other types neither count nor alter last_.
void FileChangeCounter::see(int32_t type) {
  if (type == INSERT) {
    if (last_ == FILENAME) count_--;
    last_ = INSERT;
  } else if (type == FILENAME) {
    if (last_ == -1 || last_ == INSERT) count_--;
    last_ = FILENAME;
  }
}

}  // namespace undo_log

namespace kill_log {

// n = 5 gives 4 + 5 + 8 = 17 bytes. A null text or n < 1 logs a length of 0.
std::string encode_record(const unsigned char* text, const unsigned char* attrs, int32_t n,
                          uint64_t start) {
  size_t len = n > 0 && text ? size_t(n) : 0;
  std::string out(RECORD_OVERHEAD + len, '\0');
  unsigned char* p = reinterpret_cast<unsigned char*>(&out[0]);
  int32_t nn = int32_t(len);
  memcpy(p, &nn, 4);
  if (len) undo_log::soft_breaks_as_spaces(text, attrs, len, p + 4);
  undo_log::encode_u64(start, p + 4 + len);
  return out;
}

bool record_below(undo_log::Source& src, uint64_t top, uint64_t& start, int32_t& n) {
  if (top < RECORD_OVERHEAD || top > src.size()) return false;
  unsigned char tail[8];
  if (!src.read_at(top - 8, tail, 8)) return false;
  uint64_t s = undo_log::decode_u64(tail);
  if (s > top - RECORD_OVERHEAD) return false;
  int32_t len;
  if (!src.read_at(s, &len, 4)) return false;
  // The length must fill the span exactly. For example, top = 117 and s = 100 require len = 5. A
  // zero length is refused.
  if (len < 1 || uint64_t(len) != top - RECORD_OVERHEAD - s) return false;
  start = s;
  n = len;
  return true;
}

}  // namespace kill_log
