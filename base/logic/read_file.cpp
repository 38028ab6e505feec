// The one whole-file reader: a regular file's bytes, bounded, with one result type.
#include "base/logic/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace read_file {

Result whole_fd(int fd, size_t limit, const Options& opt) {
  Result res;
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    res.error = fd < 0 ? EBADF : errno;
    return res;
  }
  if (!S_ISREG(st.st_mode)) {
    res.status = Status::NOT_REGULAR;
    return res;
  }
  if (st.st_size < 0 || (uint64_t(st.st_size) > limit && !opt.cut_at_limit)) {
    res.status = Status::TOO_LARGE;
    return res;
  }
  std::string& data = res.data;
  data.resize(std::min(size_t(st.st_size), limit));
  size_t got = 0;
  for (;;) {
    if (got == data.size()) {
      if (opt.cut_at_limit && got >= limit) break;
      // The file may have grown since fstat: look for more, one byte past the
      // limit at most, so that a file over it is seen.
      if (got > limit) break;
      size_t cap = opt.cut_at_limit ? limit : limit + 1;
      data.resize(std::min(cap, got + got / 2 + 65536));
    }
    ssize_t r = pread(fd, &data[got], data.size() - got, off_t(got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      res.error = errno;
      data.clear();
      return res;
    }
    if (r == 0) break;
    got += size_t(r);
  }
  if (got > limit) {
    data.clear();
    res.status = Status::TOO_LARGE;
    return res;
  }
  data.resize(got);
  res.status = Status::OK;
  return res;
}

Result whole(const std::string& path, size_t limit, const Options& opt) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    Result res;
    res.error = errno;
    if (errno == ENOENT || errno == ENOTDIR) res.status = Status::MISSING;
    return res;
  }
  Result res = whole_fd(fd, limit, opt);
  close(fd);
  return res;
}

}  // namespace read_file
