// The lock on the view command's fixed file name serves every user of the machine: they take
// one lock in turn, whoever made its file, and one who cannot read it still gets a lock.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/other_user.h"
#include "support/test_env.h"
#include "support/view_lock.h"

namespace {

using quelm_test::as_other;
using quelm_test::OTHER;
using quelm_test::own_view_lock_path;
using quelm_test::shared_view_lock_path;
using quelm_test::take_view_lock;

class ViewLock : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "another user needs root";
    // A sticky folder every user may write, as /tmp is.
    dir_ = quelm_test::make_shared_temp_dir("view-lock", 01777);
    ASSERT_FALSE(dir_.empty());
  }
  std::string dir_;
};

// Made by one user (with the umask of a private user), the lock keeps another user's run off
// while it is held, and that user takes it once it is free.
TEST_F(ViewLock, EveryUserTakesTheSameLock) {
  const mode_t saved = umask(077);
  std::string why;
  int fd = take_view_lock(true, why, dir_);
  umask(saved);
  ASSERT_GE(fd, 0) << why;
  struct stat st;
  ASSERT_EQ(stat(shared_view_lock_path(dir_).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(as_other([&] {
              std::string w;
              return take_view_lock(false, w, dir_) < 0 && w == "held by another run";
            }),
            0);
  close(fd);
  EXPECT_EQ(as_other([&] {
              std::string w;
              int got = take_view_lock(false, w, dir_);
              if (got < 0) fprintf(stderr, "%s\n", w.c_str());
              return got >= 0;
            }),
            0);
  EXPECT_NE(access(own_view_lock_path(OTHER, dir_).c_str(), F_OK), 0)
      << "the other user took a lock of its own";
}

// A shared lock that another user keeps unreadable, or a link in its place: the user's own
// lock is taken, and it keeps that user's other runs off.
TEST_F(ViewLock, OneThatCannotBeReadGivesTheUsersOwn) {
  const std::string shared = shared_view_lock_path(dir_);
  for (bool link : {false, true}) {
    SCOPED_TRACE(link ? "a link" : "an unreadable file");
    unlink(shared.c_str());
    if (link) {
      ASSERT_EQ(symlink("/etc/passwd", shared.c_str()), 0);
    } else {
      int made = open(shared.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
      ASSERT_GE(made, 0);
      close(made);
    }
    EXPECT_EQ(as_other([&] {
                std::string w;
                int got = take_view_lock(false, w, dir_);
                if (got < 0) {
                  fprintf(stderr, "%s\n", w.c_str());
                  return false;
                }
                // A second run of the same user finds it held.
                std::string again;
                return take_view_lock(false, again, dir_) < 0 && again == "held by another run";
              }),
              0);
    struct stat st;
    ASSERT_EQ(lstat(own_view_lock_path(OTHER, dir_).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, OTHER);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
}

}  // namespace
