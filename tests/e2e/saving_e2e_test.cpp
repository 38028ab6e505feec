// What the program leaves on disk around its stops and saves, with real processes: the undo
// folder's clean-up, a file history too large to read, the guard copy of a save killed half
// way, and auto-save copies after a crash.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "resources/resources.h"

namespace {

using e2e::argv0_of;
using e2e::E2eTest;
using e2e::exists;

class Saving : public E2eTest {
 protected:
  unsigned long window_named(const std::string& part) {
    for (const e2e::XWin& w : windows_of(daemon.pid))
      if (w.name.find(part) != std::string::npos) return w.id;
    return 0;
  }
  static int64_t size_of(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 ? int64_t(st.st_size) : int64_t(-1);
  }
  // The guard copies beside data/big.txt.
  std::vector<std::string> guard_copies() const {
    std::vector<std::string> out;
    if (DIR* d = opendir(data.c_str())) {
      while (dirent* e = readdir(d))
        if (std::string(e->d_name).rfind(".big.txt.bak", 0) == 0) out.push_back(e->d_name);
      closedir(d);
    }
    return out;
  }
  static size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
  }
  // A 64 MB file f that also has the name alias, which makes its saves go in place: its text,
  // or nothing when it could not be made.
  std::string big_file_with_a_second_name(const std::string& f, const std::string& alias) {
    std::string text;
    const std::string line = "a line of the big file, 0123456789 abcdefghijklmnopqrstuvwxyz\n";
    while (text.size() < (size_t(64) << 20)) text += line;
    write_file(f, text);
    if (link(f.c_str(), alias.c_str()) != 0) return "";
    return text;
  }

  // f holds old and has a second name, so that a save is in place: opened, typed into and
  // saved, the daemon is killed (kill -9) as soon as the save has cut the file. False when no
  // attempt caught the save between its cut and its end.
  bool cut_by_a_killed_save(const std::string& f, const std::string& old) {
    bool cut = false;
    for (int attempt = 0; attempt < 3 && !cut; attempt++) {
      unlink((home + "/.quelmstate").c_str());  // the one window is the one opened here
      start_daemon();
      EXPECT_EQ(run({f}), 0);
      if (!wait_windows(daemon.pid, 1, "big.txt", 30000)) {
        ADD_FAILURE() << log("daemon.log");
        return false;
      }
      EXPECT_TRUE(e2e::eventually(
          15000, [&] { return read_file(home + "/.quelmstate").find(f) != std::string::npos; }));
      unsigned long win = window_named("big.txt");
      type_text(win, "X");
      usleep(300000);
      keys(win, "ctrl+x ctrl+s");
      for (auto end = time(nullptr) + 30; time(nullptr) < end && !cut;)
        cut = size_of(f) < int64_t(old.size());
      kill(daemon.pid, SIGKILL);
      EXPECT_TRUE(wait_exit(daemon, 10000));
      cut = cut && size_of(f) < int64_t(old.size());
      if (!cut) {  // the kill came after the save: the file back as it was, and again
        write_file(f, old);
        for (const std::string& g : guard_copies()) unlink((data + "/" + g).c_str());
      }
    }
    return cut;
  }
};

// ~/.quelm-undo is a link to a folder of the user's files (or to another user's open
// folder): no way of stopping the program removes any of them.
class UndoFolderLink : public Saving, public ::testing::WithParamInterface<const char*> {};

TEST_P(UndoFolderLink, NoStopRemovesTheFilesItLeadsTo) {
  const std::string stop = GetParam();
  const bool root = geteuid() == 0;
  const char* names[] = {"Ubuntu-notes.txt", "Urgent-todo.txt", "other.txt", "U-0"};
  const std::string f = data + "/a.txt";
  write_file(f, "text\n");
  for (bool theirs : {false, true}) {
    if (theirs && !root) continue;
    SCOPED_TRACE(theirs ? "another user's open folder" : "the user's folder");
    const std::string folder = data + (theirs ? "/theirs" : "/mine");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    for (const char* n : names) write_file(folder + "/" + n, n);
    if (theirs) {
      ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
      ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    }
    const std::string link = home + "/.quelm-undo";
    unlink(link.c_str());
    ASSERT_EQ(symlink(folder.c_str(), link.c_str()), 0);
    unlink((home + "/.quelmstate").c_str());  // each round opens its one window itself

    start_daemon();
    ASSERT_EQ(run({f}), 0);
    ASSERT_TRUE(wait_windows(daemon.pid, 1, "a.txt", 15000)) << log("daemon.log");
    unsigned long win = window_named("a.txt");
    if (stop == "SIGTERM") {
      kill(daemon.pid, SIGTERM);
      ASSERT_TRUE(wait_exit(daemon, 10000));
    } else if (stop == "restart") {
      keys(win, "Escape a");
      ASSERT_TRUE(e2e::eventually(10000, [&] { return argv0_of(daemon.pid) == "quelm"; }));
      ASSERT_TRUE(e2e::eventually(15000, [&] { return port_open(); }));
    } else {
      keys(win, "ctrl+x ctrl+z");
      ASSERT_TRUE(wait_exit(daemon, 10000)) << log("daemon.log");
    }
    for (const char* n : names) EXPECT_EQ(read_file(folder + "/" + n), n) << n;
    struct stat st;
    EXPECT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    if (!daemon.reaped) {
      kill(daemon.pid, SIGKILL);
      ASSERT_TRUE(wait_exit(daemon, 10000));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Stops, UndoFolderLink, ::testing::Values("SIGTERM", "restart", "quit"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           return std::string(i.param);
                         });

// A history file over the size the program reads is reported once, set aside, and a new
// history starts: files closed later are listed again.
TEST_F(Saving, AHistoryTooLargeIsSetAsideAndANewOneStarts) {
  const std::string history = home + "/._quelm_file_info";
  auto oversize = [&] {
    write_file(history, "");
    ASSERT_EQ(truncate(history.c_str(), off_t(3) << 30), 0);
  };
  const std::string f = data + "/seen.txt";
  write_file(f, "text\n");
  start_daemon();
  oversize();
  // Met by the running daemon when a window closes.
  ASSERT_EQ(run({f}), 0);
  ASSERT_TRUE(wait_windows(daemon.pid, 1, "seen.txt", 15000)) << log("daemon.log");
  close_window(window_named("seen.txt"));
  ASSERT_TRUE(e2e::eventually(10000, [&] { return exists(history + ".too-large"); }))
      << log("daemon.log");
  EXPECT_NE(log("daemon.log").find(history + " is too large"), std::string::npos)
      << log("daemon.log");
  ASSERT_TRUE(e2e::eventually(5000, [&] {
    return run({"-i"}, 20000, "list.log") == 0 && log("list.log").find(f) != std::string::npos;
  })) << log("list.log");
  // Met by the listing: said there, once.
  oversize();
  ASSERT_EQ(run({"-i"}, 20000, "list2.log"), 0);
  EXPECT_NE(log("list2.log").find(history + " is too large"), std::string::npos)
      << log("list2.log");
  EXPECT_TRUE(exists(history + ".too-large-2"));
  ASSERT_EQ(run({"-i"}, 20000, "list3.log"), 0);
  EXPECT_EQ(log("list3.log"), "");
  unlink((history + ".too-large").c_str());
  unlink((history + ".too-large-2").c_str());
}

// A file with a second name is saved in place. kill -9 as soon as the save has cut it: the
// next start names the guard copy and its size on standard error, brings its text back
// modified, and a save asks first: Return (its answer offered is no) leaves the file as it is;
// yes puts it back whole and takes the copy away.
TEST_F(Saving, AKillDuringASaveInPlaceLosesNothing) {
  const std::string f = data + "/big.txt", alias = data + "/alias.txt";
  const std::string old = big_file_with_a_second_name(f, alias);
  ASSERT_FALSE(old.empty());
  ASSERT_TRUE(cut_by_a_killed_save(f, old))
      << "the save was never caught between its cut and its end";
  std::vector<std::string> copies = guard_copies();
  ASSERT_EQ(copies.size(), 1u);
  const std::string guard = data + "/" + copies[0];
  ASSERT_EQ(size_of(guard), int64_t(old.size()));
  const int64_t cut_size = size_of(f);

  start_daemon();
  ASSERT_TRUE(wait_windows(daemon.pid, 1, "big.txt", 30000)) << log("daemon.log");
  EXPECT_TRUE(e2e::eventually(10000, [&] {
    return log("daemon.log").find(guard + " (" + std::to_string(old.size()) + " bytes)") !=
           std::string::npos;
  })) << log("daemon.log");
  unsigned long win = window_named("big.txt");
  keys(win, "ctrl+x ctrl+s");
  usleep(1000000);
  keys(win, "Return");
  usleep(1500000);
  EXPECT_EQ(size_of(f), cut_size) << "saved without a yes";
  EXPECT_EQ(guard_copies().size(), 1u);
  keys(win, "ctrl+x ctrl+s");
  usleep(1000000);
  keys(win, "y Return");
  EXPECT_TRUE(e2e::eventually(30000, [&] {
    return size_of(f) == int64_t(old.size()) && guard_copies().empty();
  })) << log("daemon.log");
  EXPECT_TRUE(read_file(alias) == old);
  struct stat st;
  ASSERT_EQ(stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 2u);
}

// After a save in place killed half way, a guard copy is evidence of that one save only. The
// user takes it back, cuts the text down on purpose and saves: the copy is out of date, named
// once, and the next open shows the text saved. Another program writes the file after another
// such kill: the copy is named at the next start, and never loaded.
TEST_F(Saving, AnOutOfDateGuardCopyIsNamedOnceAndNeverLoaded) {
  const std::string f = data + "/big.txt", alias = data + "/alias.txt";
  const std::string old = big_file_with_a_second_name(f, alias);
  ASSERT_FALSE(old.empty());
  const std::string taken = "is loaded into the buffer of " + f, dated = "is out of date";

  // Taken back, cut down by its first line, saved.
  ASSERT_TRUE(cut_by_a_killed_save(f, old))
      << "the save was never caught between its cut and its end";
  ASSERT_EQ(guard_copies().size(), 1u);
  const std::string guard = data + "/" + guard_copies()[0];
  start_daemon();
  ASSERT_TRUE(wait_windows(daemon.pid, 1, "big.txt", 30000)) << log("daemon.log");
  ASSERT_TRUE(e2e::eventually(10000, [&] { return count(log("daemon.log"), taken) == 1; }))
      << log("daemon.log");
  unsigned long win = window_named("big.txt");
  keys(win, "ctrl+a ctrl+k ctrl+k ctrl+x ctrl+s");
  usleep(1000000);
  keys(win, "y Return");
  const std::string shortened = old.substr(old.find('\n') + 1);
  ASSERT_TRUE(e2e::eventually(30000, [&] { return size_of(f) == int64_t(shortened.size()); }))
      << log("daemon.log");
  EXPECT_TRUE(read_file(f) == shortened);
  EXPECT_EQ(guard_copies().size(), 1u) << "the copy holds a text the file lacks: it stays";
  EXPECT_TRUE(e2e::eventually(5000, [&] { return count(log("daemon.log"), dated) == 1; }))
      << log("daemon.log");
  EXPECT_NE(log("daemon.log").find(guard + " (" + std::to_string(old.size()) + " bytes)"),
            std::string::npos);
  // Opened again: the text saved, unmodified (quitting asks nothing), the copy not named again.
  close_window(win);
  ASSERT_TRUE(e2e::eventually(10000, [&] { return windows_of(daemon.pid).empty(); }));
  ASSERT_EQ(run({f}), 0);
  ASSERT_TRUE(wait_windows(daemon.pid, 1, "big.txt", 30000)) << log("daemon.log");
  usleep(1000000);
  keys(window_named("big.txt"), "ctrl+x ctrl+z");
  EXPECT_TRUE(wait_exit(daemon, 10000)) << "the old text came back into the buffer";
  EXPECT_TRUE(read_file(f) == shortened);
  EXPECT_EQ(count(log("daemon.log"), taken), 1u) << log("daemon.log");
  EXPECT_EQ(count(log("daemon.log"), dated), 1u) << log("daemon.log");

  // Another kill, then another program writes the file.
  write_file(f, old);
  for (const std::string& g : guard_copies()) unlink((data + "/" + g).c_str());
  unlink((home + "/daemon.log").c_str());
  ASSERT_TRUE(cut_by_a_killed_save(f, old))
      << "the save was never caught between its cut and its end";
  ASSERT_EQ(guard_copies().size(), 1u);
  write_file(f, "written by another program\n");
  unlink((home + "/daemon.log").c_str());
  start_daemon();
  ASSERT_TRUE(wait_windows(daemon.pid, 1, "big.txt", 30000)) << log("daemon.log");
  ASSERT_TRUE(e2e::eventually(10000, [&] { return count(log("daemon.log"), dated) == 1; }))
      << log("daemon.log");
  usleep(500000);
  keys(window_named("big.txt"), "ctrl+x ctrl+z");
  EXPECT_TRUE(wait_exit(daemon, 10000)) << "the old text came back into the buffer";
  EXPECT_EQ(count(log("daemon.log"), taken), 0u) << log("daemon.log");
  EXPECT_EQ(read_file(f), "written by another program\n");
  EXPECT_EQ(guard_copies().size(), 1u);
}

// Under a file size limit (ulimit -f), the undo log of a large file runs into the limit: that
// write fails, the daemon lives on, and SIGTERM still keeps the edits.
TEST_F(Saving, AFileSizeLimitFailsAWriteAndEndsNothing) {
  const std::string a = data + "/a.txt", big = data + "/big.txt";
  write_file(a, "base\n");
  std::string text;
  while (text.size() < (size_t(512) << 10)) text += "a line of a file larger than the limit\n";
  write_file(big, text);
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit low = old;
  low.rlim_cur = 256 << 10;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
  start_daemon();
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
  ASSERT_EQ(run({a}), 0);
  ASSERT_TRUE(wait_windows(daemon.pid, 1, "a.txt", 15000)) << log("daemon.log");
  type_text(window_named("a.txt"), "kept ");
  ASSERT_EQ(run({big}), 0);
  EXPECT_FALSE(wait_exit(daemon, 2000)) << "ended by signal " << WTERMSIG(daemon.status);
  ASSERT_FALSE(daemon.reaped);
  kill(daemon.pid, SIGTERM);
  ASSERT_TRUE(wait_exit(daemon, 10000));
  EXPECT_EQ(read_file(a), "base\n");
  EXPECT_EQ(read_file(data + "/._#a.txt"), "kept base\n") << log("daemon.log");
}

// With auto-save on, kill -9 after an auto-save: the next start brings the file back from
// disk, or from an older backup, without the newest typing. The auto-save copy that holds it
// is named on standard error and is not written over by the next auto-saves.
TEST_F(Saving, ANewerAutoSaveCopyIsNamedAfterACrashAndNotWrittenOver) {
  const Resource* builtin = find_resource("quelmrc");
  ASSERT_TRUE(builtin);
  write_file(home + "/.quelmrc",
             std::string(reinterpret_cast<const char*>(builtin->data), builtin->size) +
                 "checkpoint_interval = 5\n");
  const std::string f = data + "/n.txt", copy = f + "#", backup = data + "/._#n.txt";
  write_file(f, "base\n");
  auto named = [&] {
    return e2e::eventually(10000, [&] {
      return log("daemon.log").find("auto-save copy " + copy) != std::string::npos;
    });
  };
  // Types ten keys (two auto-saves) and waits for the copy to hold them.
  auto type_ten = [&](const std::string& keys10) {
    unsigned long win = window_named("n.txt");
    ASSERT_NE(win, 0u);
    type_text(win, keys10);
    ASSERT_TRUE(e2e::eventually(10000, [&] {
      return read_file(copy).find(keys10) != std::string::npos;
    })) << read_file(copy);
  };
  auto crash_and_start = [&] {
    kill(daemon.pid, SIGKILL);
    ASSERT_TRUE(wait_exit(daemon, 10000));
    unlink((home + "/daemon.log").c_str());
    start_daemon();
    ASSERT_TRUE(wait_windows(daemon.pid, 1, "n.txt", 15000)) << log("daemon.log");
  };

  // From disk.
  start_daemon();
  ASSERT_EQ(run({f}), 0);
  ASSERT_TRUE(wait_windows(daemon.pid, 1, "n.txt", 15000)) << log("daemon.log");
  ASSERT_TRUE(e2e::eventually(
      15000, [&] { return read_file(home + "/.quelmstate").find(f) != std::string::npos; }));
  ASSERT_NO_FATAL_FAILURE(type_ten("0123456789"));
  const std::string typed = read_file(copy);
  ASSERT_NO_FATAL_FAILURE(crash_and_start());
  EXPECT_TRUE(named()) << log("daemon.log");
  type_text(window_named("n.txt"), "abcdefghij");
  usleep(1000000);
  EXPECT_EQ(read_file(copy), typed);
  // From an older backup: SIGTERM keeps the buffer, typing and an auto-save follow, then the
  // crash.
  kill(daemon.pid, SIGTERM);
  ASSERT_TRUE(wait_exit(daemon, 10000));
  ASSERT_TRUE(exists(backup));
  unlink((home + "/daemon.log").c_str());
  start_daemon();
  ASSERT_TRUE(wait_windows(daemon.pid, 1, "n.txt", 15000)) << log("daemon.log");
  EXPECT_EQ(log("daemon.log").find("auto-save copy"), std::string::npos) << "the backup is newer";
  ASSERT_NO_FATAL_FAILURE(type_ten("ABCDEFGHIJ"));
  const std::string newest = read_file(copy);
  ASSERT_NO_FATAL_FAILURE(crash_and_start());
  EXPECT_TRUE(named()) << log("daemon.log");
  type_text(window_named("n.txt"), "klmnopqrst");
  usleep(1000000);
  EXPECT_EQ(read_file(copy), newest);
}

// What is killed in an enciphered buffer, and the pattern searched for in it, never reach the
// disk: no file the daemon holds open (the kill stack's has no name) has the line killed there,
// though it has the one killed in a plain buffer; a yank still brings it back, in another
// buffer too; the saved state keeps the pattern searched for before.
TEST_F(Saving, AnEncipheredBuffersKillsAndSearchesStayOffTheDisk) {
  const std::string p = data + "/p.txt", s = data + "/s.txt", q = data + "/q.txt";
  write_file(p, "plain line\nsecond\n");
  write_file(s, e2e::cipher_magic() + e2e::cipher_bytes("secret line\nsecond\n", "k3y"));
  write_file(q, "another\n");
  const std::string state = home + "/.quelmstate";
  // What the daemon's open files other than its memory ones hold, and its kill stack's file
  // alone (a temporary file without a name: "/tmp/#..." for the system).
  auto open_files = [&](bool kill_file_only) {
    std::string all;
    const std::string fds = "/proc/" + std::to_string(daemon.pid) + "/fd";
    if (DIR* d = opendir(fds.c_str())) {
      while (dirent* e = readdir(d)) {
        char link[4096];
        std::string fd = fds + "/" + e->d_name;
        ssize_t n = readlink(fd.c_str(), link, sizeof link - 1);
        if (n <= 0 || link[0] != '/') continue;
        const std::string target(link, size_t(n));
        if (target.rfind("/memfd:", 0) == 0 || target.rfind("/dev/", 0) == 0) continue;
        if (!kill_file_only || target.rfind("/tmp/#", 0) == 0) all += read_file(fd);
      }
      closedir(d);
    }
    return all;
  };
  start_daemon();
  ASSERT_EQ(run({p}), 0);
  ASSERT_TRUE(wait_windows(daemon.pid, 1, "p.txt", 15000)) << log("daemon.log");
  unsigned long plain = window_named("p.txt");
  keys(plain, "ctrl+a ctrl+k ctrl+k ctrl+s");
  type_text(plain, "second");
  keys(plain, "Return");
  ASSERT_TRUE(e2e::eventually(10000, [&] {
    return read_file(state).find("search_pattern = 'second'") != std::string::npos;
  })) << read_file(state);

  ASSERT_EQ(run({s}), 0);
  ASSERT_TRUE(wait_windows(daemon.pid, 2, "", 15000));
  unsigned long secret = 0;
  for (const e2e::XWin& w : windows_of(daemon.pid))
    if (w.id != plain) secret = w.id;
  usleep(700000);
  type_text(secret, "k3y");
  keys(secret, "Return");
  ASSERT_TRUE(wait_windows(daemon.pid, 1, "s.txt", 10000)) << log("daemon.log");
  keys(secret, "ctrl+a ctrl+k ctrl+k ctrl+s");
  type_text(secret, "cret");
  keys(secret, "Return");
  // A file opened after the search: the state written since names it.
  ASSERT_EQ(run({q}), 0);
  ASSERT_TRUE(e2e::eventually(10000, [&] { return read_file(state).find(q) != std::string::npos; }))
      << read_file(state);
  EXPECT_NE(read_file(state).find("search_pattern = 'second'"), std::string::npos)
      << read_file(state);
  EXPECT_EQ(read_file(state).find("cret"), std::string::npos) << read_file(state);
  EXPECT_NE(open_files(true).find("plain line"), std::string::npos) << "no kill stack's file";
  EXPECT_EQ(open_files(false).find("secret line"), std::string::npos);

  // Yanked in another buffer and saved there, the user's own doing.
  ASSERT_TRUE(wait_windows(daemon.pid, 1, "q.txt", 10000));
  keys(window_named("q.txt"), "ctrl+y ctrl+x ctrl+s");
  EXPECT_TRUE(e2e::eventually(10000, [&] { return read_file(q) == "secret line\nanother\n"; }))
      << read_file(q);
}

}  // namespace
