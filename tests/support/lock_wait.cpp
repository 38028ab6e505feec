// The wait for a lock file that another run holds (see lock_wait.h).
#include "support/lock_wait.h"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quelm_test {

int wait_for_lock(int fd, const std::string& path, const char* held_by, std::string& why) {
  // Shown with the test's output when the wait ends in a time-out.
  fprintf(stderr, "Waiting for %s: %s.\n", path.c_str(), held_by);
  int r;
  while ((r = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
  }
  if (r == 0) return fd;
  why = "cannot take the lock " + path + ": " + strerror(errno);
  close(fd);
  return -1;
}

}  // namespace quelm_test
