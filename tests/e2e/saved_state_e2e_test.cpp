// The saved state and the backups with real processes: SIGTERM, restart-the-editor
// and a fault keep every modified buffer, in its own form, and bring it back.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "e2e/e2e_support.h"
#include "widget/files.h"

namespace {

using e2e::E2eTest;

std::string gzip_bytes(const std::string& s) {
  std::string out;
  file_forms::gzip(reinterpret_cast<const unsigned char*>(s.data()), s.size(), out);
  return out;
}

std::string gunzip_bytes(const std::string& s) {
  std::string out;
  file_forms::gunzip(reinterpret_cast<const unsigned char*>(s.data()), s.size(), 1 << 20, out);
  return out;
}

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
  return access(p.c_str(), F_OK) == 0;
}

class SavedState : public E2eTest {
 protected:
  std::string gz, gz_bytes, gz_backup, untitled_backup;

  void SetUp() override {
    E2eTest::SetUp();
    gz = data + "/g.txt.gz";
    gz_bytes = gzip_bytes("hello\n");
    gz_backup = data + "/._#g.txt.gz";
    untitled_backup = home + "/._#1";
  }

  unsigned long window_named(const std::string& part, bool with) {
    for (const e2e::XWin& w : windows_of(daemon.pid))
      if ((w.name.find(part) != std::string::npos) == with) return w.id;
    return 0;
  }

  // A gzip file and an empty window, both typed into.
  void open_and_modify() {
    start_daemon();  // the first run writes the configuration: the next ones restore
    write_file(gz, gz_bytes);
    ASSERT_EQ(run({gz}), 0);
    ASSERT_TRUE(wait_windows(daemon.pid, 1, "g.txt.gz", 15000)) << log("daemon.log");
    unsigned long g = window_named("g.txt.gz", true);
    type_text(g, "XY");
    ASSERT_EQ(run({}), 0);
    ASSERT_TRUE(wait_windows(daemon.pid, 2, "", 15000));
    unsigned long u = window_named("g.txt.gz", false);
    ASSERT_NE(u, 0u);
    type_text(u, "untitled text");
    usleep(300000);
  }

  // The backups hold the buffers' bytes in their own form; the file is untouched.
  void expect_backups() {
    EXPECT_EQ(read_file(gz), gz_bytes);
    std::string b = read_file(gz_backup);
    EXPECT_EQ(b.substr(0, 2), "\x1f\x8b");
    EXPECT_EQ(gunzip_bytes(b), "XYhello\n");
    EXPECT_EQ(read_file(untitled_backup), "untitled text");
  }

  // Both windows are back, modified, under their own names; the backups are gone.
  void expect_restored() {
    ASSERT_TRUE(wait_windows(daemon.pid, 2, "", 15000)) << log("daemon.log");
    EXPECT_TRUE(e2e::eventually(5000, [&] { return !exists(gz_backup) && !exists(untitled_backup); }));
    for (const e2e::XWin& w : windows_of(daemon.pid))
      EXPECT_EQ(w.name.find("._#"), std::string::npos) << w.name;
    unsigned long g = window_named("g.txt.gz", true);
    ASSERT_NE(g, 0u);
    // Saving writes the recovered text to the file itself, still gzip.
    keys(g, "ctrl+x ctrl+s");
    EXPECT_TRUE(e2e::eventually(10000, [&] { return gunzip_bytes(read_file(gz)) == "XYhello\n"; }))
        << log("daemon.log");
    EXPECT_EQ(read_file(gz).substr(0, 2), "\x1f\x8b");
    // The untitled buffer is still modified: quitting asks.
    unsigned long u = window_named("g.txt.gz", false);
    ASSERT_NE(u, 0u);
    keys(u, "ctrl+x ctrl+z");
    EXPECT_FALSE(wait_exit(daemon, 1500)) << "the untitled buffer came back unmodified";
    keys(u, "Return");
    EXPECT_TRUE(wait_exit(daemon, 10000));
  }
};

TEST_F(SavedState, SigtermKeepsModifiedBuffersAsBackupsAndTheNextStartRestoresThem) {
  ASSERT_NO_FATAL_FAILURE(open_and_modify());
  kill(daemon.pid, SIGTERM);
  ASSERT_TRUE(wait_exit(daemon, 10000));
  ASSERT_NO_FATAL_FAILURE(expect_backups());
  std::string state = read_file(home + "/.quelmstate");
  EXPECT_NE(state.find("filename = '" + gz_backup + "'"), std::string::npos) << state;
  start_daemon();
  expect_restored();
}

TEST_F(SavedState, RestartTheEditorKeepsItsProcessAndRestoresTheWindows) {
  ASSERT_NO_FATAL_FAILURE(open_and_modify());
  pid_t before = daemon.pid;
  keys(window_named("g.txt.gz", true), "Escape a");
  EXPECT_TRUE(e2e::eventually(10000, [&] { return argv0_of(daemon.pid) == "quelm"; }));
  EXPECT_EQ(daemon.pid, before);
  EXPECT_FALSE(wait_exit(daemon, 100));
  expect_restored();
}

TEST_F(SavedState, AFaultKeepsTheModifiedTextForTheNextStart) {
  start_daemon();
  const std::string f = data + "/crash.txt";
  write_file(f, "base\n");
  ASSERT_EQ(run({f}), 0);
  ASSERT_TRUE(wait_windows(daemon.pid, 1, "crash.txt", 15000));
  type_text(window_named("crash.txt", true), "kept ");
  usleep(300000);
  kill(daemon.pid, SIGSEGV);
  // The program executes itself again and reads the state it just wrote.
  EXPECT_TRUE(e2e::eventually(10000, [&] { return argv0_of(daemon.pid) == "quelm"; }));
  ASSERT_TRUE(e2e::eventually(15000, [&] { return window_named("crash.txt", true) != 0; }))
      << log("daemon.log");
  EXPECT_EQ(read_file(f), "base\n");
  EXPECT_TRUE(e2e::eventually(5000, [&] { return !exists(data + "/._#crash.txt"); }));
  keys(window_named("crash.txt", true), "ctrl+x ctrl+s");
  EXPECT_TRUE(e2e::eventually(10000, [&] { return read_file(f) == "kept base\n"; }))
      << read_file(f) << log("daemon.log");
}

// A file of the user's that happens to have a backup's name is neither written
// over by a backup nor deleted as one; a restart that cannot back a buffer up
// does not happen.
TEST_F(SavedState, UsersOwnBackupLikeNamesAreLeftAloneAndAFailedBackupCancelsARestart) {
  const std::string mine = data + "/._#mine";
  const std::string taken = data + "/._#g.txt.gz";
  write_file(mine, "my own file\n");
  write_file(taken, "also mine\n");
  start_daemon();
  write_file(gz, gz_bytes);
  ASSERT_EQ(run({mine}), 0);
  ASSERT_TRUE(wait_windows(daemon.pid, 1, "._#mine", 15000)) << log("daemon.log");
  ASSERT_EQ(run({gz}), 0);
  ASSERT_TRUE(wait_windows(daemon.pid, 1, "g.txt.gz", 15000));
  unsigned long g = window_named("g.txt.gz", true);
  type_text(g, "XY");
  usleep(300000);
  keys(g, "Escape a");
  usleep(1500000);
  EXPECT_EQ(argv0_of(daemon.pid), QUELM_EXE) << "restarted without the backup";
  EXPECT_EQ(read_file(taken), "also mine\n");
  EXPECT_EQ(read_file(gz), gz_bytes);
  EXPECT_EQ(windows_of(daemon.pid).size(), 2u);
  // Quit without backups: the user's file comes back under its own name, kept.
  keys(g, "ctrl+x ctrl+z");
  usleep(300000);
  keys(g, "Return");
  ASSERT_TRUE(wait_exit(daemon, 10000));
  start_daemon();
  EXPECT_TRUE(wait_windows(daemon.pid, 1, "._#mine", 15000)) << log("daemon.log");
  EXPECT_EQ(read_file(mine), "my own file\n");
  EXPECT_EQ(read_file(taken), "also mine\n");
}

}  // namespace
