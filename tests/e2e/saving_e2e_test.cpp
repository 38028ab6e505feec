// What the program leaves on disk around its stops and saves, with real processes: the undo
// folder's clean-up, a file history too large to read, the guard copy of a save killed half
// way, and auto-save copies after a crash.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace {

using e2e::E2eTest;

std::string argv0_of(pid_t pid) {
  FILE* f = fopen(("/proc/" + std::to_string(pid) + "/cmdline").c_str(), "rb");
  if (!f) return "";
  std::string s;
  int c;
  while ((c = fgetc(f)) != EOF && c != '\0') s += char(c);
  fclose(f);
  return s;
}

bool exists(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

class Saving : public E2eTest {
 protected:
  unsigned long window_named(const std::string& part) {
    for (const e2e::XWin& w : windows_of(daemon.pid))
      if (w.name.find(part) != std::string::npos) return w.id;
    return 0;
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

INSTANTIATE_TEST_SUITE_P(Stops, UndoFolderLink,
                         ::testing::Values("SIGTERM", "restart", "quit"),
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

}  // namespace
