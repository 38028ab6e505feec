// The one whole-file reader: a regular file's bytes, bounded, with one result type.
#pragma once

#include <cstddef>
#include <string>

namespace read_file {

enum class Status {
  OK,
  MISSING,      // no such file (or a path component is not a directory)
  NOT_REGULAR,  // a directory, a pipe, a device...
  TOO_LARGE,    // more than the limit (never with Options::cut_at_limit)
  FAILED,       // cannot be opened or read; error holds errno
};

struct Result {
  Status status = Status::FAILED;
  int error = 0;     // errno of a failed open or read, else 0
  std::string data;  // the bytes read; empty unless status is OK
  bool ok() const { return status == Status::OK; }
};

struct Options {
  // Take the first limit bytes of a larger file instead of refusing it.
  bool cut_at_limit = false;
};

// Reads the whole regular file at path, at most limit bytes. The file is opened
// without blocking, so a name that points at a FIFO or a device does not hang.
// A file that grows while it is read is read to its end, within the limit.
Result whole(const std::string& path, size_t limit, const Options& opt = {});
// The same for a file already open on fd, read from its start (fd is left open).
Result whole_fd(int fd, size_t limit, const Options& opt = {});

}  // namespace read_file
