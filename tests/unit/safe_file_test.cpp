// The safe file writer: modes, links, failures that leave the old file whole.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/safe_file.h"
#include "support/test_env.h"

namespace {

// Keeps the setuid, setgid and sticky bits too, so an unexpected extra bit fails the comparison; a
// failed stat gives -1, which matches no expected mode.
int mode_of(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Names in a directory other than . and ..: no temporary file may stay behind.
int entries(const std::string& dir) {
  int n = 0;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) n++;
    closedir(d);
  }
  return n;
}

TEST(SafeFile, NewAndExistingFilesModes) {
  std::string dir = quelm_test::make_temp_dir("safe");
  // The expected 0640 shows that the umask is applied to a new file when no create mode is given.
  mode_t old = umask(027);
  std::string a = dir + "/a";
  EXPECT_TRUE(safe_file::write(a, "one"));
  EXPECT_EQ(quelm_test::read_file(a), "one");
  EXPECT_EQ(mode_of(a), 0640);
  // The umask is restored before the next writes, so their modes come only from the options.
  umask(old);
  // An existing file keeps its mode, whatever the umask or the caller's default.
  ASSERT_EQ(chmod(a.c_str(), 0604), 0);
  safe_file::Options opt;
  opt.create_mode = 0600;
  // create_mode 0600 is given, yet the existing file keeps 0604: create_mode alone applies only to
  // new files.
  EXPECT_TRUE(safe_file::write(a, "two", opt));
  EXPECT_EQ(quelm_test::read_file(a), "two");
  EXPECT_EQ(mode_of(a), 0604);
  // Private data: a given mode for a new file, or forced on an existing one.
  EXPECT_TRUE(safe_file::write(dir + "/p", "secret", opt));
  EXPECT_EQ(mode_of(dir + "/p"), 0600);
  // With force_mode, create_mode replaces an existing file's mode as well, turning 0604 into 0640.
  opt.force_mode = true;
  opt.create_mode = 0640;
  EXPECT_TRUE(safe_file::write(a, "three", opt));
  EXPECT_EQ(mode_of(a), 0640);
  // Only a and p remain, so no temporary file is left behind.
  EXPECT_EQ(entries(dir), 2);
}

TEST(SafeFile, LinksStayLinks) {
  std::string dir = quelm_test::make_temp_dir("safe");
  ASSERT_EQ(mkdir((dir + "/real").c_str(), 0700), 0);
  std::string target = dir + "/real/t.txt";
  ASSERT_TRUE(quelm_test::write_file(target, "old"));
  ASSERT_EQ(symlink("real/t.txt", (dir + "/rel").c_str()), 0);            // relative link
  ASSERT_EQ(symlink((dir + "/rel").c_str(), (dir + "/abs").c_str()), 0);  // link to a link
  // The write passes through two links, abs to rel to real/t.txt; both links must still be links
  // afterwards, not regular files.
  EXPECT_TRUE(safe_file::write(dir + "/abs", "new"));
  EXPECT_EQ(quelm_test::read_file(target), "new");
  struct stat st;
  ASSERT_EQ(lstat((dir + "/abs").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(lstat((dir + "/rel").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(safe_file::resolve_target(dir + "/abs"), dir + "/real/t.txt");
  // A dangling link: its target is created.
  ASSERT_EQ(symlink("real/made.txt", (dir + "/dangling").c_str()), 0);
  EXPECT_TRUE(safe_file::write(dir + "/dangling", "made"));
  EXPECT_EQ(quelm_test::read_file(dir + "/real/made.txt"), "made");
  // A loop of links is refused.
  ASSERT_EQ(symlink("loop2", (dir + "/loop1").c_str()), 0);
  ASSERT_EQ(symlink("loop1", (dir + "/loop2").c_str()), 0);
  std::string why;
  EXPECT_FALSE(safe_file::write(dir + "/loop1", "x", {}, &why));
  EXPECT_FALSE(why.empty());
}

TEST(SafeFile, RefusalsSayWhy) {
  std::string dir = quelm_test::make_temp_dir("safe");
  std::string why;
  // A directory, a path under a missing directory and a device are each refused, and the reason
  // carries the system's error text.
  EXPECT_FALSE(safe_file::write(dir, "x", {}, &why));
  EXPECT_NE(why.find("Not a regular file"), std::string::npos) << why;
  EXPECT_FALSE(safe_file::write(dir + "/missing/f", "x", {}, &why));
  EXPECT_NE(why.find("No such file or directory"), std::string::npos) << why;
  EXPECT_FALSE(safe_file::write("", "x", {}, &why));
  EXPECT_FALSE(safe_file::write("/dev/null", "x", {}, &why));
  EXPECT_NE(why.find("Not a regular file"), std::string::npos) << why;
}

TEST(SafeFile, ReadOnlyFilesAreNotReplaced) {
  // Another user's view: root may write anything, so the check runs as nobody.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to another user";
  char tmpl[] = "/tmp/quelm-safe-ro-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  // The directory is opened to all so that nobody can create files in it; the refusal must then
  // come from the file's own 0444 mode.
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  std::string ro = dir + "/ro", rw = dir + "/rw";
  ASSERT_TRUE(quelm_test::write_file(ro, "keep"));
  ASSERT_TRUE(quelm_test::write_file(rw, "old"));
  ASSERT_EQ(chmod(ro.c_str(), 0444), 0);
  ASSERT_EQ(chmod(rw.c_str(), 0666), 0);
  // Forking keeps the test process root after the child drops to another user.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The group is set first, since after setuid the child may no longer change it; exit codes 10,
    // 1, 2 and 3 tell which step failed.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
    std::string why;
    if (safe_file::write(ro, "lost", {}, &why)) _exit(1);
    if (why.find("Permission denied") == std::string::npos) _exit(2);
    if (!safe_file::write(rw, "new", {}, &why)) _exit(3);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The read-only file must still hold its old text after the refused write.
  EXPECT_EQ(quelm_test::read_file(ro), "keep");
  EXPECT_EQ(quelm_test::read_file(rw), "new");
  unlink(ro.c_str());
  unlink(rw.c_str());
  rmdir(dir.c_str());
}

TEST(SafeFile, FullFileSystemLeavesTheOldFileWhole) {
  std::string dir = quelm_test::make_temp_dir("full");
  // Mounting needs privileges, so without them the test is skipped.
  if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs: " << strerror(errno);
  // Unmounts when the test body ends, so the 64k tmpfs does not stay mounted over the temporary
  // directory.
  struct Unmount {
    std::string d;
    ~Unmount() { umount(d.c_str()); }
  } guard{dir};
  std::string path = dir + "/f.txt";
  std::string old(20000, 'o');
  EXPECT_TRUE(safe_file::write(path, old));
  // 200000 bytes cannot fit in a 64k mount, so the write fails partway.
  std::string big(200000, 'n');
  std::string why;
  EXPECT_FALSE(safe_file::write(path, big, {}, &why));
  EXPECT_NE(why.find("No space left on device"), std::string::npos) << why;
  EXPECT_EQ(quelm_test::read_file(path), old);
  // Only f.txt is left: the partial temporary file was removed after the failure.
  EXPECT_EQ(entries(dir), 1);  // the temporary file is gone
  // With room again the write goes through.
  EXPECT_TRUE(safe_file::write(path, std::string(30000, 'm'), {}, &why)) << why;
}

TEST(SafeFile, PrivateDirectories) {
  std::string base = quelm_test::make_temp_dir("priv");
  std::string d = base + "/p";
  EXPECT_TRUE(safe_file::make_private_dir(d));
  EXPECT_EQ(mode_of(d), 0700);
  // An existing directory with wider permissions is brought back to 0700.
  ASSERT_EQ(chmod(d.c_str(), 0755), 0);
  EXPECT_TRUE(safe_file::make_private_dir(d));
  EXPECT_EQ(mode_of(d), 0700);
  ASSERT_TRUE(quelm_test::write_file(base + "/f", "x"));
  std::string why;
  // A regular file at the path is refused and not replaced.
  EXPECT_FALSE(safe_file::make_private_dir(base + "/f", &why));
  EXPECT_NE(why.find("Not a directory"), std::string::npos);
}

}  // namespace
