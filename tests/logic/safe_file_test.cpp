// The safe file writer: modes, links, failures that leave the old file whole.
#include <gtest/gtest.h>

#include <dirent.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/logic/safe_file.h"
#include "support/test_env.h"

namespace {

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
  mode_t old = umask(027);
  std::string a = dir + "/a";
  EXPECT_TRUE(safe_file::write(a, "one"));
  EXPECT_EQ(quelm_test::read_file(a), "one");
  EXPECT_EQ(mode_of(a), 0640);
  umask(old);
  // An existing file keeps its mode, whatever the umask or the caller's default.
  ASSERT_EQ(chmod(a.c_str(), 0604), 0);
  safe_file::Options opt;
  opt.create_mode = 0600;
  EXPECT_TRUE(safe_file::write(a, "two", opt));
  EXPECT_EQ(quelm_test::read_file(a), "two");
  EXPECT_EQ(mode_of(a), 0604);
  // Private data: a given mode for a new file, or forced on an existing one.
  EXPECT_TRUE(safe_file::write(dir + "/p", "secret", opt));
  EXPECT_EQ(mode_of(dir + "/p"), 0600);
  opt.force_mode = true;
  opt.create_mode = 0640;
  EXPECT_TRUE(safe_file::write(a, "three", opt));
  EXPECT_EQ(mode_of(a), 0640);
  EXPECT_EQ(entries(dir), 2);
}

TEST(SafeFile, LinksStayLinks) {
  std::string dir = quelm_test::make_temp_dir("safe");
  ASSERT_EQ(mkdir((dir + "/real").c_str(), 0700), 0);
  std::string target = dir + "/real/t.txt";
  ASSERT_TRUE(quelm_test::write_file(target, "old"));
  ASSERT_EQ(symlink("real/t.txt", (dir + "/rel").c_str()), 0);            // relative link
  ASSERT_EQ(symlink((dir + "/rel").c_str(), (dir + "/abs").c_str()), 0);  // link to a link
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
  std::string dir = quelm_test::make_shared_temp_dir("ro", 0777);
  std::string ro = dir + "/ro", rw = dir + "/rw";
  ASSERT_TRUE(quelm_test::write_file(ro, "keep"));
  ASSERT_TRUE(quelm_test::write_file(rw, "old"));
  ASSERT_EQ(chmod(ro.c_str(), 0444), 0);
  ASSERT_EQ(chmod(rw.c_str(), 0666), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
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
  EXPECT_EQ(quelm_test::read_file(ro), "keep");
  EXPECT_EQ(quelm_test::read_file(rw), "new");
  unlink(ro.c_str());
  unlink(rw.c_str());
  rmdir(dir.c_str());
}

TEST(SafeFile, FullFileSystemLeavesTheOldFileWhole) {
  std::string dir = quelm_test::make_temp_dir("full");
  if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs: " << strerror(errno);
  struct Unmount {
    std::string d;
    ~Unmount() { umount(d.c_str()); }
  } guard{dir};
  std::string path = dir + "/f.txt";
  std::string old(20000, 'o');
  EXPECT_TRUE(safe_file::write(path, old));
  std::string big(200000, 'n');
  std::string why;
  EXPECT_FALSE(safe_file::write(path, big, {}, &why));
  EXPECT_NE(why.find("No space left on device"), std::string::npos) << why;
  EXPECT_EQ(quelm_test::read_file(path), old);
  EXPECT_EQ(entries(dir), 1);  // the temporary file is gone
  // With room again the write goes through.
  EXPECT_TRUE(safe_file::write(path, std::string(30000, 'm'), {}, &why)) << why;
}

TEST(SafeFile, PrivateDirectories) {
  std::string base = quelm_test::make_temp_dir("priv");
  std::string d = base + "/p";
  EXPECT_TRUE(safe_file::make_private_dir(d));
  EXPECT_EQ(mode_of(d), 0700);
  ASSERT_EQ(chmod(d.c_str(), 0755), 0);
  EXPECT_TRUE(safe_file::make_private_dir(d));
  EXPECT_EQ(mode_of(d), 0700);
  ASSERT_TRUE(quelm_test::write_file(base + "/f", "x"));
  std::string why;
  EXPECT_FALSE(safe_file::make_private_dir(base + "/f", &why));
  EXPECT_NE(why.find("Not a directory"), std::string::npos);
}

// ---- Saves by other users ----

struct User {
  uid_t uid;
  gid_t gid;
  std::vector<gid_t> groups;
};

// Runs fn in a child process as the user; its exit status, or -1 when it did not
// end normally (or could not become the user).
int run_as(const User& u, const std::function<int()>& fn) {
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    alarm(20);
    if (setgroups(u.groups.size(), u.groups.data()) != 0 || setresgid(u.gid, u.gid, u.gid) != 0 ||
        setresuid(u.uid, u.uid, u.uid) != 0)
      _exit(100);
    _exit(fn());
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status) == 100 ? -1 : WEXITSTATUS(status);
}

struct stat stat_of(const std::string& path) {
  struct stat st;
  memset(&st, 0, sizeof st);
  stat(path.c_str(), &st);
  return st;
}

TEST(SafeFile, SavesKeepTheOwnerTheGroupAndEveryLink) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the saves as other users";
  const uid_t owner = 40041, member = 40042;
  const gid_t group = 40100;
  struct Case {
    const char* name;
    User writer;
    gid_t file_group;
    bool linked;      // the file has a second name
    bool same_inode;  // rewritten in place (else replaced by rename)
  };
  const Case cases[] = {
      {"a group member saves a shared file", {member, member, {group}}, group, false, true},
      {"a group member saves a shared file with two names",
       {member, member, {group}},
       group,
       true,
       true},
      {"the owner saves a file of a group they left", {owner, owner, {}}, group, false, true},
      {"the owner saves a file of one of their groups",
       {owner, owner, {group}},
       group,
       false,
       false},
      {"the owner saves a file with two names", {owner, owner, {}}, owner, true, true},
      {"root saves a user's file", {0, 0, {}}, group, false, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = quelm_test::make_shared_temp_dir("owners", 0775);
    ASSERT_EQ(chown(dir.c_str(), owner, group), 0);
    const std::string path = dir + "/shared" + std::to_string(n++) + ".txt";
    ASSERT_TRUE(quelm_test::write_file(path, "old text\n"));
    ASSERT_EQ(chown(path.c_str(), owner, c.file_group), 0);
    ASSERT_EQ(chmod(path.c_str(), 0664), 0);
    const std::string other = path + ".other";
    if (c.linked) {
      ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
    }
    const struct stat before = stat_of(path);

    std::string why;
    int status =
        run_as(c.writer, [&]() { return safe_file::write(path, "new text\n", {}, &why) ? 0 : 1; });
    ASSERT_EQ(status, 0) << "the save failed";
    const struct stat after = stat_of(path);
    EXPECT_EQ(quelm_test::read_file(path), "new text\n");
    EXPECT_EQ(after.st_uid, owner);
    EXPECT_EQ(after.st_gid, c.file_group);
    EXPECT_EQ(after.st_mode & 07777, 0664u);
    EXPECT_EQ(after.st_nlink, before.st_nlink);
    EXPECT_EQ(after.st_ino == before.st_ino, c.same_inode);
    if (c.linked) {
      EXPECT_EQ(quelm_test::read_file(other), "new text\n");
    }
    EXPECT_EQ(entries(dir), c.linked ? 2 : 1) << "a temporary file or backup stayed";
  }
}

TEST(SafeFile, AFailedSaveInPlacePutsTheFileBack) {
  // A file with two names is rewritten in place; a write that fails half way
  // (here: past the process's file size limit) leaves it as it was.
  const std::string dir = quelm_test::make_temp_dir("inplace");
  const std::string path = dir + "/doc.txt", other = dir + "/alias.txt";
  const std::string old(3000, 'o');
  ASSERT_TRUE(quelm_test::write_file(path, old));
  ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
  const ino_t ino = stat_of(path).st_ino;
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    alarm(20);
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit rl = {8192, 8192};
    if (setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(10);
    std::string why;
    if (safe_file::write(path, std::string(20000, 'n'), {}, &why)) _exit(1);
    if (why.find("File too large") == std::string::npos) _exit(2);
    if (why.find("old contents are in") != std::string::npos) _exit(3);
    // Within the limit the same file takes the new text.
    if (!safe_file::write(other, std::string(5000, 'm'), {}, &why)) _exit(4);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 1) << "the failure was reported as success";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no reason, 3: not restored, 4: second save";
  EXPECT_EQ(stat_of(path).st_ino, ino);
  EXPECT_EQ(stat_of(path).st_nlink, 2u);
  EXPECT_EQ(quelm_test::read_file(path), std::string(5000, 'm'));
  EXPECT_EQ(entries(dir), 2) << "the backup copy stayed";
}

// A file the user may write in a folder they may not: saved in place, its guard copy kept in
// the user's private folder meanwhile and gone after; without such a folder, the refusal says
// that the folder is not writable.
TEST(SafeFile, AWritableFileInAFolderThatIsNotIsSavedInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the save as another user";
  const User user{40061, 40061, {}};
  const std::string dir = quelm_test::make_shared_temp_dir("closed", 0755);  // root's
  const std::string home = quelm_test::make_shared_temp_dir("home", 0755);
  ASSERT_EQ(chown(home.c_str(), user.uid, user.gid), 0);
  const std::string path = dir + "/open.txt";
  ASSERT_TRUE(quelm_test::write_file(path, "old text\n"));
  ASSERT_EQ(chown(path.c_str(), user.uid, user.gid), 0);
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  const ino_t ino = stat_of(path).st_ino;
  int status = run_as(user, [&]() {
    std::string why;
    if (safe_file::write(path, "refused\n", {}, &why)) return 1;
    if (why.find("its folder " + dir + " is not writable") == std::string::npos) return 2;
    safe_file::set_private_guard_dir(home + "/private");
    if (!safe_file::write(path, "new text, longer\n", {}, &why)) return 3;
    return safe_file::guard_copies(path).empty() ? 0 : 4;
  });
  EXPECT_EQ(status, 0) << "1: saved without a folder, 2: the wrong reason, 3: refused, 4: copy";
  EXPECT_EQ(quelm_test::read_file(path), "new text, longer\n");
  EXPECT_EQ(stat_of(path).st_ino, ino);
  EXPECT_EQ(stat_of(path).st_uid, user.uid);
  EXPECT_EQ(stat_of(path).st_mode & 07777, 0640u);
  EXPECT_EQ(stat_of(home + "/private").st_mode & 07777, 0700u);
  EXPECT_EQ(entries(home + "/private"), 0);
  EXPECT_EQ(entries(dir), 1);
  quelm_test::remove_tree(dir);
  quelm_test::remove_tree(home);
}

TEST(SafeFile, LinksPlantedByOtherUsersAreNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to plant links as another user";
  const User user{40051, 40051, {}};
  const uid_t stranger = 40052;
  const std::string sticky = quelm_test::make_shared_temp_dir("sticky", 01777);
  const std::string theirs = quelm_test::make_shared_temp_dir("theirs", 0755);
  ASSERT_EQ(chown(theirs.c_str(), stranger, stranger), 0);
  struct Case {
    const char* name;
    std::string dir;
    uid_t link_owner;
    bool invented;  // a name the program makes up (an auto-save copy)
    bool followed;
  };
  const Case cases[] = {
      {"another user's link in a sticky shared directory", sticky, stranger, false, false},
      {"the user's own link there", sticky, user.uid, false, true},
      {"root's link there", sticky, 0, false, true},
      {"another user's link in their own directory", theirs, stranger, false, true},
      {"another user's link at an auto-save name", sticky, stranger, true, false},
      {"the user's own link at an auto-save name", sticky, user.uid, true, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string mine = quelm_test::make_shared_temp_dir("mine", 0755);
    ASSERT_EQ(chown(mine.c_str(), user.uid, user.gid), 0);
    const std::string victim = mine + "/notes.txt";
    ASSERT_TRUE(quelm_test::write_file(victim, "precious\n"));
    ASSERT_EQ(chown(victim.c_str(), user.uid, user.gid), 0);
    ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
    const std::string name = c.dir + "/doc" + std::to_string(n++) + (c.invented ? ".txt#" : ".txt");
    ASSERT_EQ(symlink(victim.c_str(), name.c_str()), 0);
    ASSERT_EQ(lchown(name.c_str(), c.link_owner, c.link_owner), 0);

    std::string why;
    int status = run_as(user, [&]() {
      safe_file::Options opt;
      opt.invented = c.invented;
      bool ok = safe_file::write(name, "written\n", opt, &why);
      if (!c.followed && !c.invented && why.find("Not following a link") == std::string::npos)
        return 2;
      return ok ? 0 : 1;
    });
    ASSERT_GE(status, 0);
    EXPECT_NE(status, 2) << "refused for another reason";
    EXPECT_EQ(quelm_test::read_file(victim), c.followed ? "written\n" : "precious\n");
    EXPECT_EQ(stat_of(victim).st_mode & 07777, 0600u);
    struct stat st;
    ASSERT_EQ(lstat(name.c_str(), &st), 0);
    if (c.followed) {
      EXPECT_EQ(status, 0);
      EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    } else if (status == 0) {
      // Written, then in place of the link: a file of the user's own.
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(st.st_uid, user.uid);
      EXPECT_EQ(quelm_test::read_file(name), "written\n");
    }
  }
}

}  // namespace

namespace {

// A save of a file takes away the temporary files that killed saves of that same file left
// beside it, when they are the user's own regular files; nothing else goes.
TEST(SafeFile, ASaveRemovesTheLeftoversOfKilledSavesOfThatFile) {
  std::string dir = quelm_test::make_temp_dir("leftovers");
  const std::string f = dir + "/notes.txt";
  ASSERT_TRUE(safe_file::write(f, "old"));
  struct Case {
    std::string name;
    bool goes;
  } cases[] = {
      {".notes.txt.tmpA1b2C3", true},   {".notes.txt.tmpzzzzzz", true},
      {".notes.txt.tmpA1b2C", false},    // not six characters
      {".notes.txt.tmpA1b2C3x", false},  // seven
      {".notes.txt.tmpA1-2C3", false},   // not a letter or digit
      {".notes.txt.bakA1b2C3", false},   // a kept copy of a failed save in place, longer
      {".notes.txt.bakB1b2C3", true},    // one the file now holds as much as
      {".other.txt.tmpA1b2C3", false},   // another file's
      {"notes.txt.tmpA1b2C3", false},    // not hidden
  };
  for (const Case& c : cases)
    ASSERT_TRUE(quelm_test::write_file(
        dir + "/" + c.name, c.name.find(".bakA") != std::string::npos ? "a longer copy" : "x"));
  // Of the right form but not the user's regular file: a link, a directory, another user's.
  const std::string link = dir + "/.notes.txt.tmpLINK00", sub = dir + "/.notes.txt.tmpDIR000";
  const std::string theirs = dir + "/.notes.txt.tmpOTHER0";
  ASSERT_EQ(symlink(f.c_str(), link.c_str()), 0);
  ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
  ASSERT_TRUE(quelm_test::write_file(theirs, "x"));
  bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
  }

  EXPECT_TRUE(safe_file::write(f, "new"));
  EXPECT_EQ(quelm_test::read_file(f), "new");
  struct stat st;
  for (const Case& c : cases)
    EXPECT_EQ(lstat((dir + "/" + c.name).c_str(), &st) != 0, c.goes) << c.name;
  EXPECT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_EQ(lstat(sub.c_str(), &st), 0);
  EXPECT_EQ(lstat(theirs.c_str(), &st) == 0, root);
  // A long name is cut as the writer cuts it.
  EXPECT_TRUE(safe_file::is_temporary_of("." + std::string(200, 'n') + ".tmp123456",
                                         "/d/" + std::string(300, 'n')));
  quelm_test::remove_tree(dir);
}

// A save in place killed after it cut the file leaves its guard copy whole beside it: the
// copy is found for that file (the user's own, newest first), the file still as the cut left
// it, and stays through saves that leave the file shorter than it, out of date from the first
// one (even one that writes the start of the killed save's text); a save that makes the file as
// long takes it away.
TEST(SafeFile, AGuardCopyOfAKilledSaveInPlaceStaysWhileTheFileIsShorter) {
  const std::string dir = quelm_test::make_temp_dir("guard");
  const std::string path = dir + "/big.txt", other = dir + "/alias.txt";
  const std::string old(64 << 20, 'o');
  ASSERT_TRUE(quelm_test::write_file(path, old));
  ASSERT_EQ(link(path.c_str(), other.c_str()), 0);  // a second name: the save is in place
  std::vector<safe_file::GuardCopy> copies;
  for (int attempt = 0; attempt < 5 && copies.empty(); attempt++) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      safe_file::write(path, std::string(64 << 20, 'n'));
      _exit(0);
    }
    // Killed as soon as the file is cut.
    bool cut = false;
    for (int i = 0; i < 2000000 && !cut; i++) cut = stat_of(path).st_size < off_t(old.size());
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (cut && stat_of(path).st_size < off_t(old.size())) copies = safe_file::guard_copies(path);
    if (copies.empty()) {
      ASSERT_TRUE(safe_file::write(path, old));  // the kill came late: again
    }
  }
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].path.substr(0, dir.size() + 13), dir + "/.big.txt.bak");
  EXPECT_EQ(copies[0].size, int64_t(old.size()));
  EXPECT_TRUE(quelm_test::read_file(copies[0].path) == old);
  EXPECT_TRUE(copies[0].cut);
  EXPECT_TRUE(safe_file::guard_copies(other).empty());  // another name's copies are its own
  // Saves that leave the file shorter keep it, out of date; one as long takes it away.
  std::vector<safe_file::GuardCopy> kept;
  safe_file::Options opt;
  opt.kept_copies = &kept;
  ASSERT_TRUE(safe_file::write(path, "nnnn", opt));
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].path, copies[0].path);
  copies = safe_file::guard_copies(path);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_FALSE(copies[0].cut);
  ASSERT_TRUE(safe_file::write(path, "short"));
  EXPECT_EQ(safe_file::guard_copies(path).size(), 1u);
  EXPECT_EQ(quelm_test::read_file(other), "short");
  ASSERT_TRUE(safe_file::write(path, old));
  EXPECT_TRUE(safe_file::guard_copies(path).empty());
  EXPECT_EQ(entries(dir), 2);
  quelm_test::remove_tree(dir);
}

// Whether the file is still as a killed save in place left it, with the copy and the text
// that save was writing laid beside it by hand: only a proper prefix of that text, other than
// the copy's own bytes, is; nothing is without that text, or with a link in its place.
TEST(SafeFile, AFileIsStillAsTheCutLeftItOnlyWhileItBeginsTheTextBeingWritten) {
  const std::string dir = quelm_test::make_temp_dir("cut");
  const std::string path = dir + "/f.txt", copy = dir + "/.f.txt.bakAb12Cd",
                    intended = dir + "/.f.txt.newAb12Cd";
  const std::string old = "old\n", text = "old\nand the new lines\n";
  struct Case {
    const char* what;
    std::string on_disk;
    int beside;  // 0: the text, 1: nothing, 2: a link to the text elsewhere
    bool cut;
  } cases[] = {
      {"cut to nothing", "", 0, true},       {"cut half way", text.substr(0, 9), 0, true},
      {"written whole", text, 0, false},     {"another program's text", "other\n", 0, false},
      {"not cut yet", old, 0, false},        {"without the text", "", 1, false},
      {"a link for the text", "", 2, false},
  };
  const std::string elsewhere = dir + "/elsewhere";
  ASSERT_TRUE(quelm_test::write_file(elsewhere, text));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(quelm_test::write_file(path, c.on_disk));
    ASSERT_TRUE(quelm_test::write_file(copy, old));
    unlink(intended.c_str());
    if (c.beside == 0) {
      ASSERT_TRUE(quelm_test::write_file(intended, text));
    }
    if (c.beside == 2) {
      ASSERT_EQ(symlink(elsewhere.c_str(), intended.c_str()), 0);
    }
    std::vector<safe_file::GuardCopy> copies = safe_file::guard_copies(path);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].path, copy);
    EXPECT_EQ(copies[0].cut, c.cut);
  }
  // A save that ends takes the text away: the copy, longer, stays out of date.
  unlink(intended.c_str());
  ASSERT_TRUE(quelm_test::write_file(intended, text));
  ASSERT_TRUE(safe_file::write(path, ""));
  EXPECT_NE(access(intended.c_str(), F_OK), 0);
  ASSERT_EQ(safe_file::guard_copies(path).size(), 1u);
  EXPECT_FALSE(safe_file::guard_copies(path)[0].cut);
  quelm_test::remove_tree(dir);
}

}  // namespace
