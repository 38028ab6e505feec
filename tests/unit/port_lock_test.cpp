// The lock on the daemon's port serves every user: each has a lock of their own, root keeps
// its old one, and a lock that cannot be taken says why.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/other_user.h"
#include "support/port_lock.h"

namespace {

using quelm_test::as_other;
using quelm_test::OTHER;
using quelm_test::port_lock_path;
using quelm_test::take_port_lock;

TEST(PortLock, RootKeepsItsNameAndEveryOtherUserHasOne) {
  EXPECT_EQ(port_lock_path(0), "/tmp/quelm-daemon-port.lock");
  EXPECT_EQ(port_lock_path(1000), "/tmp/quelm-daemon-port-1000.lock");
  EXPECT_NE(port_lock_path(1000), port_lock_path(1001));
}

// Root's lock is not taken here: the suites of other checkouts wait on it (the end-to-end
// test of another user's run takes it).
TEST(PortLock, AnotherUserMakesAndTakesItsOwn) {
  if (geteuid() != 0) GTEST_SKIP() << "another user needs root";
  unlink(port_lock_path(OTHER).c_str());
  EXPECT_EQ(as_other([] {
              std::string w;
              int fd = take_port_lock(w);
              if (fd < 0) fprintf(stderr, "%s\n", w.c_str());
              return fd >= 0;
            }),
            0);
  struct stat st;
  ASSERT_EQ(lstat(port_lock_path(OTHER).c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, OTHER);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  unlink(port_lock_path(OTHER).c_str());
}

TEST(PortLock, ALockFileOfAnotherUserIsRefusedWithTheReason) {
  if (geteuid() != 0) GTEST_SKIP() << "another user needs root";
  const std::string path = port_lock_path(OTHER);
  unlink(path.c_str());
  // Planted by root (another user for OTHER), readable by all.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(fd, 0);
  close(fd);
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  EXPECT_EQ(as_other([&] {
              std::string w;
              int got = take_port_lock(w);
              return got < 0 && w.find(path) != std::string::npos &&
                     w.find("not a plain file of this user") != std::string::npos;
            }),
            0);
  unlink(path.c_str());
  // A symbolic link in its place is not followed.
  ASSERT_EQ(symlink("/etc/passwd", path.c_str()), 0);
  EXPECT_EQ(as_other([&] {
              std::string w;
              return take_port_lock(w) < 0 && w.find(path) != std::string::npos;
            }),
            0);
  unlink(path.c_str());
}

}  // namespace
