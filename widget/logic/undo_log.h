// Record formats of the undo log and the kill stack, and walkers that trust nothing they read.
//
// No toolkit header here: the widget keeps the files and applies the records,
// these functions only encode, decode and validate bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace undo_log {

// ---- Undo log record ----
// Fields in order, host byte order: i32 type, u8 modified, i32 cur_line, i32 goal_column,
// i32 offset, u64 mode reference, i32 n, n bytes of text (none when n < 1), u64 start.
constexpr size_t HEADER_SIZE = 29;
constexpr size_t TRAILER_SIZE = 8;
constexpr size_t RECORD_OVERHEAD = HEADER_SIZE + TRAILER_SIZE;  // 37
// The largest text a record may carry (the largest buffer, plus a saved file's header).
constexpr int32_t MAX_TEXT = 0x7FFF0000;

struct RecordHeader {
  int32_t type = 0;
  uint8_t modified = 0;
  int32_t cur_line = 0;
  int32_t goal_column = 0;
  int32_t offset = 0;
  uint64_t mode_ref = 0;
  int32_t n = 0;
};

struct Record {
  RecordHeader h;
  uint64_t start = 0;  // file position of the record's first byte
  std::string text;    // the record's text (empty when n < 1 or when not asked for)
  uint64_t end() const { return start + RECORD_OVERHEAD + text_length(); }
  uint64_t text_length() const { return h.n > 0 ? uint64_t(h.n) : 0; }
};

bool is_known_type(int32_t type);
// The name of a type in the history listing ("Command", "\tInsert", ...); null when unknown.
const char* type_name(int32_t type);

void encode_header(const RecordHeader& h, unsigned char out[HEADER_SIZE]);
RecordHeader decode_header(const unsigned char in[HEADER_SIZE]);
void encode_u64(uint64_t v, unsigned char out[8]);
uint64_t decode_u64(const unsigned char in[8]);
// A whole record: header, text (a newline whose attribute is 1 goes as a space), start.
std::string encode_record(const RecordHeader& h, const unsigned char* text,
                          const unsigned char* attrs, uint64_t start);
// Copies text into out, soft breaks (newline with attribute 1) as spaces.
void soft_breaks_as_spaces(const unsigned char* text, const unsigned char* attrs, size_t n,
                           unsigned char* out);

// Random access to the bytes of a log: a file or memory.
class Source {
 public:
  virtual ~Source() = default;
  // Reads exactly n bytes at pos; false when they are not all there.
  virtual bool read_at(uint64_t pos, void* buf, size_t n) = 0;
  // The number of bytes that can be read.
  virtual uint64_t size() = 0;
};

class MemorySource : public Source {
 public:
  MemorySource(const void* data, size_t n)
      : data_(static_cast<const unsigned char*>(data)), n_(n) {}
  bool read_at(uint64_t pos, void* buf, size_t n) override;
  uint64_t size() override { return n_; }

 private:
  const unsigned char* data_;
  size_t n_;
};

// Reads through a stdio stream; leaves its position wherever the last read left it.
class FileSource : public Source {
 public:
  explicit FileSource(FILE* fp);
  bool read_at(uint64_t pos, void* buf, size_t n) override;
  uint64_t size() override { return size_; }

 private:
  FILE* fp_;
  uint64_t size_ = 0;
};

// Reads the record that starts at start and ends at or before limit. Refused (false):
// a record that does not fit before limit or in the source, an unknown type, a text
// length out of range, a trailer that does not hold start. The text is read when want_text.
bool read_record(Source& src, uint64_t start, uint64_t limit, Record& rec, bool want_text = true);
// The record that ends exactly at pos: its start is the u64 just before pos, which must
// point backwards far enough for a whole record ending at pos.
bool record_before(Source& src, uint64_t pos, Record& rec, bool want_text = true);
// The record that starts at pos and ends at or before limit.
inline bool record_after(Source& src, uint64_t pos, uint64_t limit, Record& rec,
                         bool want_text = true) {
  return read_record(src, pos, limit, rec, want_text);
}

// The history listing: records from end back to the start of the log, "->" before the
// one that starts at the undo point, "*" for a Command record, the type name, length and
// up to 127 bytes of the text for others with text; a newline at the end. The walk stops
// at the first record that does not check out.
std::string history(Source& src, uint64_t undo_point, uint64_t end);

// Counts the file loads a walk goes through: a walk that meets the Filename records
// around the Insert of a loaded text has replayed a file load.
class FileChangeCounter {
 public:
  void see(int32_t type);
  bool changed() const { return count_ == 0; }

 private:
  int count_ = 3;
  int32_t last_ = -1;  // none, or the type of the last Insert or Filename met
};

// A name read back from a log must fit a path buffer.
constexpr size_t MAX_PATH_BYTES = 4096;

// ---- Filename record text ----
// The text of a Filename record is the buffer's name; after it, a NUL and the
// buffer's storage form at the time of the record (so that undoing or redoing a
// file load brings the form back with the text):
//   u8 0, i32 file_flags, u8 crlf, u8 utf8_mode, u8 raw_display
// A record of an older log holds the name alone: it leaves the form as it is.
constexpr size_t FILE_FORM_BYTES = 8;
constexpr int32_t FILE_FLAGS_MASK = 0x7F;

struct FileForm {
  int32_t flags = 0;
  uint8_t crlf = 0;
  uint8_t utf8_mode = 0;
  uint8_t raw_display = 0;
};

// The name (n bytes, no NUL among them) followed by the form.
std::string encode_filename_text(const unsigned char* name, size_t n, const FileForm& form);
// Splits a Filename record's text. False for a text that is neither a name alone
// nor a name with a well-formed form (damage); has_form tells which it was.
bool decode_filename_text(const std::string& text, std::string& name, bool& has_form,
                          FileForm& form);

}  // namespace undo_log

namespace kill_log {

// ---- Kill stack record: i32 n, n bytes of text, u64 start ----
constexpr size_t RECORD_OVERHEAD = 12;

std::string encode_record(const unsigned char* text, const unsigned char* attrs, int32_t n,
                          uint64_t start);

// The record that ends at top (the file position just past it): start and text length.
// Refused: a back-pointer that does not point backwards, a length that does not fill the
// span exactly, a top beyond the source.
bool record_below(undo_log::Source& src, uint64_t top, uint64_t& start, int32_t& n);

}  // namespace kill_log
