// The lock on the view command's fixed file name (see view_lock.h).
#include "support/view_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "support/lock_wait.h"

namespace quelm_test {

namespace {

// Opens the lock file at path for reading, making it with mode when it is not there; -1 with
// why when it cannot be opened or is not a plain file.
int open_lock_file(const std::string& path, mode_t mode, std::string& why) {
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < 3; tries++) {
    fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
      fd = open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
      // The mode whatever the umask: a shared lock is read by every user.
      if (fd >= 0 && fchmod(fd, mode) != 0) {
        close(fd);
        fd = -1;
        break;
      }
    }
    if (fd < 0 && errno != ENOENT && errno != EEXIST) break;
  }
  if (fd < 0) {
    why = "cannot open the lock " + path + ": " + strerror(errno);
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = "the lock " + path + " is not a plain file";
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::string shared_view_lock_path(const std::string& dir) {
  return dir + "/quelm-view-pdf.lock";
}

std::string own_view_lock_path(unsigned long uid, const std::string& dir) {
  return dir + "/quelm-view-pdf-" + std::to_string(uid) + ".lock";
}

int take_view_lock(bool wait, std::string& why, const std::string& dir) {
  const unsigned long uid = geteuid();
  std::string path = shared_view_lock_path(dir), shared_why;
  int fd = open_lock_file(path, 0644, shared_why);
  if (fd < 0) {
    path = own_view_lock_path(uid, dir);
    fd = open_lock_file(path, 0600, why);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || (uid != 0 && st.st_uid != uid)) {
      why = "the lock " + path + " is not a file of this user (uid " + std::to_string(uid) +
            "): remove it";
      close(fd);
      return -1;
    }
    fprintf(stderr, "%s; %s taken instead: the runs of other users are not kept off.\n",
            shared_why.c_str(), path.c_str());
  }
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
  if (errno != EWOULDBLOCK) {
    why = "cannot take the lock " + path + ": " + strerror(errno);
    close(fd);
    return -1;
  }
  if (!wait) {
    why = "held by another run";
    close(fd);
    return -1;
  }
  return wait_for_lock(fd, path, "another run uses the view command's file", why);
}

}  // namespace quelm_test
