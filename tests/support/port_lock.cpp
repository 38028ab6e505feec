// The per-user lock on the daemon's port (see port_lock.h).
#include "support/port_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/lock_wait.h"

namespace quelm_test {

std::string port_lock_path(unsigned long uid) {
  if (uid == 0) return "/tmp/quelm-daemon-port.lock";
  return "/tmp/quelm-daemon-port-" + std::to_string(uid) + ".lock";
}

int take_port_lock(std::string& why) {
  const unsigned long uid = geteuid();
  const std::string path = port_lock_path(uid);
  // Read access is all flock needs. A file that is there is opened without O_CREAT, which a
  // sticky /tmp refuses (protected_regular) for a file of another user, root's own included.
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < 3; tries++) {
    fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT)
      fd = open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != ENOENT && errno != EEXIST) break;
  }
  if (fd < 0) {
    why = "cannot open the lock " + path + ": " + strerror(errno) + " (remove it)";
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (uid != 0 && st.st_uid != uid)) {
    why = "the lock " + path + " is not a plain file of this user (uid " + std::to_string(uid) +
          "): remove it";
    close(fd);
    return -1;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
  return wait_for_lock(fd, path, "another run holds the daemon's port", why);
}

}  // namespace quelm_test
