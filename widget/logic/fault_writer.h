// Writing a buffer in its stored form and a small text, with no memory allocated: what the
// handler of a fatal signal may do to save the user's text before the program starts again.
#pragma once

#include <cstddef>

#include "widget/logic/cipher.h"

namespace fault_writer {

// Writes the n bytes of text (internal code, attributes or null) to fd as a file of the
// buffer is stored: soft breaks as spaces, UTF-8 when utf8, CR LF line ends when crlf, then
// gzip when gzip, then the cipher's header and enciphered bytes when tables is not null.
// Works in slices through static scratch areas (zlib gets a static arena), calls only
// write(2) on fd, and is not re-entrant. False when a write or the compression fails.
bool write_stored(int fd, const unsigned char* text, const unsigned char* attrs, size_t n,
                  bool utf8, bool crlf, bool gzip, const cipher::Tables* tables);

// Writes all of n bytes with write(2), again after EINTR; false on failure.
bool write_all(int fd, const void* data, size_t n);

// A text built in a fixed area given by the caller: what does not fit is dropped and ok
// becomes false, so that a cut text is never taken for a whole one.
class FixedText {
 public:
  FixedText(char* area, size_t capacity) : buf_(area), cap_(capacity) { terminate(); }
  FixedText& add(const char* s);
  FixedText& add(const char* s, size_t n);
  FixedText& add_int(long long v);
  const char* c_str() const { return buf_; }
  size_t size() const { return len_; }
  bool ok() const { return ok_; }
  // Drops what was added after the first n bytes.
  void cut_to(size_t n) {
    if (n < len_) len_ = n;
    terminate();
  }
  void clear() {
    len_ = 0;
    ok_ = true;
    terminate();
  }

 private:
  void terminate() {
    if (cap_ > 0) buf_[len_ < cap_ ? len_ : cap_ - 1] = 0;
  }
  char* buf_;
  size_t cap_;
  size_t len_ = 0;
  bool ok_ = true;
};

}  // namespace fault_writer
