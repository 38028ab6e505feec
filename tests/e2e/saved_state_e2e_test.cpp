// The saved state and the backups with real processes: SIGTERM, restart-the-editor, kill -9
// and the fatal signals keep every modified buffer, in its own form, and bring it back; a
// backup name taken or a backup swapped by another user costs no edit and leaks no file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace {

using e2e::argv0_of;
using e2e::E2eTest;
using e2e::exists;
using e2e::gunzip_bytes;
using e2e::gzip_bytes;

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

  std::string state() { return read_file(home + "/.quelmstate"); }

  // Ends the daemon with sig and waits for the next one to listen: after SIGTERM the test
  // starts it, after a fatal signal the program starts itself again. Then waits for n
  // windows, once those of the old process are gone, one of them showing the file named part.
  void end_and_start_again(int sig, size_t n, const std::string& part) {
    const std::vector<unsigned long> old = watch_windows(daemon.pid);
    kill(daemon.pid, sig);
    if (sig == SIGTERM) {
      ASSERT_TRUE(wait_exit(daemon, 10000));
      start_daemon();
    } else {
      ASSERT_TRUE(e2e::eventually(10000, [&] { return argv0_of(daemon.pid) == "quelm"; }))
          << log("daemon.log");
    }
    ASSERT_TRUE(wait_gone(old, 10000)) << log("daemon.log");
    ASSERT_TRUE(e2e::eventually(15000, [&] {
      return windows_of(daemon.pid).size() == n && window_named(part, true) != 0;
    })) << log("daemon.log");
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

  // Both buffers are back, modified, under their own names (among n windows). Each backup
  // stays until its buffer is saved, or given up when quitting.
  void expect_restored(size_t n = 2) {
    ASSERT_TRUE(wait_windows(daemon.pid, n, "", 15000)) << log("daemon.log");
    for (const e2e::XWin& w : windows_of(daemon.pid))
      EXPECT_EQ(w.name.find("._#"), std::string::npos) << w.name;
    EXPECT_TRUE(exists(gz_backup));
    EXPECT_TRUE(exists(untitled_backup));
    unsigned long g = window_named("g.txt.gz", true);
    ASSERT_NE(g, 0u);
    // Saving writes the recovered text to the file itself, still gzip; its backup goes.
    keys(g, "ctrl+x ctrl+s");
    EXPECT_TRUE(e2e::eventually(10000, [&] { return gunzip_bytes(read_file(gz)) == "XYhello\n"; }))
        << log("daemon.log");
    EXPECT_EQ(read_file(gz).substr(0, 2), "\x1f\x8b");
    EXPECT_TRUE(e2e::eventually(5000, [&] { return !exists(gz_backup); }));
    EXPECT_TRUE(exists(untitled_backup));
    // The untitled buffer is still modified: quitting asks, and gives it up.
    unsigned long u = window_named(data, false);  // the one window of no file
    ASSERT_NE(u, 0u);
    keys(u, "ctrl+x ctrl+z");
    EXPECT_FALSE(wait_exit(daemon, 1500)) << "the untitled buffer came back unmodified";
    keys(u, "Return");
    EXPECT_TRUE(wait_exit(daemon, 10000));
    EXPECT_FALSE(exists(untitled_backup));
  }
};

TEST_F(SavedState, SigtermKeepsModifiedBuffersAsBackupsAndTheNextStartRestoresThem) {
  ASSERT_NO_FATAL_FAILURE(open_and_modify());
  kill(daemon.pid, SIGTERM);
  ASSERT_TRUE(wait_exit(daemon, 10000));
  ASSERT_NO_FATAL_FAILURE(expect_backups());
  EXPECT_NE(state().find("filename = '" + gz_backup + "'"), std::string::npos) << state();
  // A start that reopens nothing says that the backups are kept for a later one.
  start_daemon({"-no-reopen"});
  EXPECT_TRUE(e2e::eventually(5000, [&] {
    return log("daemon.log").find("Backup " + gz_backup + " kept, not reopened") !=
           std::string::npos;
  })) << log("daemon.log");
  kill(daemon.pid, SIGKILL);
  ASSERT_TRUE(wait_exit(daemon, 10000));
  start_daemon();
  expect_restored();
}

TEST_F(SavedState, RestartTheEditorKeepsItsProcessAndRestoresTheWindows) {
  ASSERT_NO_FATAL_FAILURE(open_and_modify());
  pid_t before = daemon.pid;
  const std::vector<unsigned long> old = watch_windows(daemon.pid);
  keys(window_named("g.txt.gz", true), "Escape a");
  EXPECT_TRUE(e2e::eventually(10000, [&] { return argv0_of(daemon.pid) == "quelm"; }));
  EXPECT_EQ(daemon.pid, before);
  ASSERT_TRUE(wait_gone(old, 10000)) << log("daemon.log");
  EXPECT_FALSE(wait_exit(daemon, 100));
  expect_restored();
}

// The backups a start restored are still what the state names when the daemon is killed
// before anything is saved, even after the state was written again.
TEST_F(SavedState, AKillRightAfterTheRestartLosesNothing) {
  ASSERT_NO_FATAL_FAILURE(open_and_modify());
  kill(daemon.pid, SIGTERM);
  ASSERT_TRUE(wait_exit(daemon, 10000));
  start_daemon();
  ASSERT_TRUE(wait_windows(daemon.pid, 2, "", 15000)) << log("daemon.log");
  const std::string other = data + "/other.txt";
  write_file(other, "other\n");
  ASSERT_EQ(run({other}), 0);
  ASSERT_TRUE(e2e::eventually(15000, [&] { return state().find(other) != std::string::npos; }));
  kill(daemon.pid, SIGKILL);
  ASSERT_TRUE(wait_exit(daemon, 10000));
  ASSERT_NO_FATAL_FAILURE(expect_backups());
  start_daemon();
  expect_restored(3);
}

// Every fatal signal saves the modified text and starts the program again.
class FatalSignal : public SavedState, public ::testing::WithParamInterface<int> {};

TEST_P(FatalSignal, KeepsTheModifiedTextForTheNextStart) {
  start_daemon();
  const std::string f = data + "/crash.txt";
  write_file(f, "base\n");
  ASSERT_EQ(run({f}), 0);
  ASSERT_TRUE(wait_windows(daemon.pid, 1, "crash.txt", 15000));
  type_text(window_named("crash.txt", true), "kept ");
  usleep(300000);
  ASSERT_NO_FATAL_FAILURE(end_and_start_again(GetParam(), 1, "crash.txt"));
  EXPECT_EQ(read_file(f), "base\n");
  EXPECT_EQ(read_file(data + "/._#crash.txt"), "kept base\n");
  keys(window_named("crash.txt", true), "ctrl+x ctrl+s");
  EXPECT_TRUE(e2e::eventually(10000, [&] { return read_file(f) == "kept base\n"; }))
      << read_file(f) << log("daemon.log");
  EXPECT_TRUE(e2e::eventually(5000, [&] { return !exists(data + "/._#crash.txt"); }));
}

INSTANTIATE_TEST_SUITE_P(Signals, FatalSignal,
                         ::testing::Values(SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE),
                         [](const ::testing::TestParamInfo<int>& i) {
                           return std::string(sigabbrev_np(i.param));
                         });

// A backup's name taken by another user in a shared sticky directory, or by a stale untitled
// backup, sends the backup elsewhere: the state names where it went.
class TakenBackupName : public SavedState, public ::testing::WithParamInterface<int> {};

TEST_P(TakenBackupName, NeverDropsAnEdit) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's file needs root";
  ASSERT_EQ(chmod(data.c_str(), 0755), 0);
  const std::string shared = data + "/shared";
  ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  const std::string plan = shared + "/plan.txt";
  write_file(plan, "base\n");
  ASSERT_EQ(e2e::as_other_user("echo planted > " + shared + "/._#plan.txt"), 0);
  write_file(home + "/._#1", "stale\n");
  start_daemon();
  ASSERT_EQ(run({plan}), 0);
  ASSERT_TRUE(wait_windows(daemon.pid, 1, "plan.txt", 15000)) << log("daemon.log");
  type_text(window_named("plan.txt", true), "new ");
  ASSERT_EQ(run({}), 0);
  ASSERT_TRUE(wait_windows(daemon.pid, 2, "", 15000));
  type_text(window_named(data, false), "fresh");
  usleep(300000);

  ASSERT_NO_FATAL_FAILURE(end_and_start_again(GetParam(), 2, "plan.txt"));
  EXPECT_EQ(read_file(shared + "/._#plan.txt"), "planted\n");
  EXPECT_EQ(read_file(home + "/._#1"), "stale\n");
  EXPECT_EQ(read_file(home + "/._#2"), "fresh");
  EXPECT_EQ(read_file(home + "/.quelm-backups/1-plan.txt"), "new base\n");
  keys(window_named("plan.txt", true), "ctrl+x ctrl+s");
  EXPECT_TRUE(e2e::eventually(10000, [&] { return read_file(plan) == "new base\n"; }))
      << read_file(plan) << log("daemon.log");
  EXPECT_EQ(read_file(shared + "/._#plan.txt"), "planted\n");
}

INSTANTIATE_TEST_SUITE_P(Signals, TakenBackupName, ::testing::Values(SIGTERM, SIGSEGV),
                         [](const ::testing::TestParamInfo<int>& i) {
                           return std::string(sigabbrev_np(i.param));
                         });

// In a directory that a group shares, another member swaps the backup between two runs: the
// start reads no file but the one the program wrote, leaves the rest where it is, and says so.
TEST_F(SavedState, ASwappedBackupIsLeftAloneAndReported) {
  if (geteuid() != 0) GTEST_SKIP() << "another user needs root";
  ASSERT_EQ(chmod(data.c_str(), 0755), 0);
  const std::string team = data + "/team";
  ASSERT_EQ(mkdir(team.c_str(), 0700), 0);
  ASSERT_EQ(chmod(team.c_str(), 0777), 0);
  const std::string plan = team + "/plan.txt", backup = team + "/._#plan.txt";
  const std::string key = data + "/private.key", secret = team + "/secret.txt";
  struct Case {
    const char* name;
    std::string swap;  // run as the other user
  } cases[] = {
      {"a link to the user's key", "rm -f " + backup + " && ln -s " + key + " " + backup},
      {"another user's file", "rm -f " + backup + " && printf 'stolen!!\\n' > " + backup},
      {"a file of the user's of the same size", "mv -f " + secret + " " + backup},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The key and the secret have the backup's size (9 bytes), and are older than it.
    for (const std::string& f : {key, secret}) {
      write_file(f, "SECRET!!\n");
      ASSERT_EQ(chmod(f.c_str(), 0600), 0);
      struct utimbuf old = {1000000000, 1000000000};
      ASSERT_EQ(utime(f.c_str(), &old), 0);
    }
    write_file(plan, "base\n");
    // Each case from the start: no window to reopen, no place remembered in the file.
    unlink((home + "/.quelmstate").c_str());
    unlink((home + "/._quelm_file_info").c_str());
    start_daemon();
    ASSERT_EQ(run({plan}), 0);
    ASSERT_TRUE(wait_windows(daemon.pid, 1, "plan.txt", 15000)) << log("daemon.log");
    type_text(window_named("plan.txt", true), "new ");
    usleep(300000);
    kill(daemon.pid, SIGTERM);
    ASSERT_TRUE(wait_exit(daemon, 10000));
    ASSERT_EQ(read_file(backup), "new base\n");
    ASSERT_EQ(e2e::as_other_user(c.swap), 0);

    start_daemon();
    ASSERT_TRUE(wait_windows(daemon.pid, 1, "plan.txt", 15000)) << log("daemon.log");
    // The buffer holds the file as it is on disk: what is typed and saved goes to it alone.
    type_text(window_named("plan.txt", true), "Z");
    keys(window_named("plan.txt", true), "ctrl+x ctrl+s");
    EXPECT_TRUE(
        e2e::eventually(10000, [&] { return read_file(plan).find('Z') != std::string::npos; }));
    std::string saved = read_file(plan);
    saved.erase(saved.find('Z'), 1);
    EXPECT_EQ(saved, "base\n");
    EXPECT_TRUE(exists(backup));
    EXPECT_NE(log("daemon.log").find("Backup " + backup + " left alone"), std::string::npos)
        << log("daemon.log");
    kill(daemon.pid, SIGTERM);
    ASSERT_TRUE(wait_exit(daemon, 10000));
    unlink(backup.c_str());
  }
}

// An enciphered buffer's backup cannot come back without its key during start-up: it is
// reported, kept, and offered once start-up is over; ^G keeps it for a later start, and the
// next backup of that file goes elsewhere.
TEST_F(SavedState, AnEncipheredBackupIsKeptReportedAndBlocksNoLaterOne) {
  const std::string s = data + "/s.txt", first = data + "/._#s.txt";
  const std::string second = home + "/.quelm-backups/1-s.txt";
  write_file(s, e2e::cipher_magic() + e2e::cipher_bytes("secret\n", "k3y"));
  auto enciphered = [&](const std::string& path, const std::string& text) {
    std::string b = read_file(path);
    return b.size() > 4 && b.substr(0, 4) == e2e::cipher_magic() &&
           e2e::cipher_bytes(b.substr(4), "k3y") == text;
  };
  start_daemon();
  const std::pair<const char*, std::string> rounds[] = {{"more ", first}, {"again ", second}};
  size_t offers = 0;
  for (const auto& round : rounds) {
    unlink((home + "/._quelm_file_info").c_str());  // typing starts at the top of the file
    ASSERT_EQ(run({s}), 0);
    ASSERT_TRUE(wait_windows(daemon.pid, 1, "", 15000));
    unsigned long win = windows_of(daemon.pid)[0].id;
    usleep(500000);
    type_text(win, "k3y");
    keys(win, "Return");
    type_text(win, round.first);
    usleep(300000);
    kill(daemon.pid, SIGTERM);
    ASSERT_TRUE(wait_exit(daemon, 10000));
    start_daemon();
    EXPECT_TRUE(e2e::eventually(5000, [&] {
      return log("daemon.log").find("Backup " + round.second + " is enciphered: kept") !=
             std::string::npos;
    })) << log("daemon.log");
    // Every backup kept so far is offered in a window of its own, one after another.
    for (size_t k = 0, n = ++offers; k < n; k++) {
      ASSERT_TRUE(wait_windows(daemon.pid, 1, "s.txt", 15000)) << log("daemon.log");
      unsigned long offer = windows_of(daemon.pid)[0].id;
      usleep(500000);
      keys(offer, "ctrl+g");
      ASSERT_TRUE(e2e::eventually(10000, [&] {
        for (const e2e::XWin& w : windows_of(daemon.pid))
          if (w.id == offer) return false;
        return true;
      }));
    }
  }
  EXPECT_TRUE(enciphered(first, "more secret\n"));
  EXPECT_TRUE(enciphered(second, "again secret\n"));
  EXPECT_TRUE(enciphered(s, "secret\n"));
}

// Once start-up is over, the key typed in the window that offers an enciphered backup brings
// its buffer back modified, under its file's name; the save writes it, enciphered, and the
// backup goes.
TEST_F(SavedState, AnEncipheredBackupComesBackWithItsKey) {
  const std::string s = data + "/s.txt", backup = data + "/._#s.txt";
  write_file(s, e2e::cipher_magic() + e2e::cipher_bytes("secret\n", "k3y"));
  start_daemon();
  ASSERT_EQ(run({s}), 0);
  ASSERT_TRUE(wait_windows(daemon.pid, 1, "", 15000));
  unsigned long win = windows_of(daemon.pid)[0].id;
  usleep(500000);
  type_text(win, "k3y");
  keys(win, "Return");
  keys(win, "ctrl+e");
  type_text(win, " kept");
  usleep(300000);
  kill(daemon.pid, SIGTERM);
  ASSERT_TRUE(wait_exit(daemon, 10000));
  ASSERT_TRUE(exists(backup));
  EXPECT_EQ(read_file(backup).find("kept"), std::string::npos);  // enciphered

  start_daemon();
  ASSERT_TRUE(wait_windows(daemon.pid, 1, "s.txt", 15000)) << log("daemon.log");
  win = windows_of(daemon.pid)[0].id;
  usleep(500000);
  type_text(win, "k3y");
  keys(win, "Return");
  EXPECT_TRUE(e2e::eventually(5000, [&] {
    return log("daemon.log").find("Backup " + backup + " brought back") != std::string::npos;
  })) << log("daemon.log");
  EXPECT_TRUE(exists(backup));  // until the buffer no longer needs it
  keys(win, "ctrl+x ctrl+s");
  EXPECT_TRUE(e2e::eventually(10000,
                              [&] {
                                std::string b = read_file(s);
                                return b.size() > 4 && b.substr(0, 4) == e2e::cipher_magic() &&
                                       e2e::cipher_bytes(b.substr(4), "k3y") == "secret kept\n";
                              }))
      << "on disk: '" << read_file(s) << "'";
  EXPECT_TRUE(e2e::eventually(10000, [&] { return !exists(backup); }));
  kill(daemon.pid, SIGTERM);
  ASSERT_TRUE(wait_exit(daemon, 10000));
}

// Another program rewrote the file after its enciphered backup: when the key brings the backup
// back, the user is told, and the first save asks before it writes over the newer file.
TEST_F(SavedState, AnEncipheredBackupOfAFileChangedSinceSaysSoWhenItComesBack) {
  const std::string s = data + "/s.txt", backup = data + "/._#s.txt";
  write_file(s, e2e::cipher_magic() + e2e::cipher_bytes("secret\n", "k3y"));
  start_daemon();
  ASSERT_EQ(run({s}), 0);
  ASSERT_TRUE(wait_windows(daemon.pid, 1, "", 15000));
  unsigned long win = windows_of(daemon.pid)[0].id;
  usleep(500000);
  type_text(win, "k3y");
  keys(win, "Return");
  ASSERT_TRUE(wait_windows(daemon.pid, 1, "s.txt", 5000));
  keys(win, "ctrl+e");
  type_text(win, " kept");
  usleep(300000);
  kill(daemon.pid, SIGTERM);
  ASSERT_TRUE(wait_exit(daemon, 10000));
  ASSERT_TRUE(exists(backup));
  const std::string pulled = e2e::cipher_magic() + e2e::cipher_bytes("pulled in\n", "k3y");
  write_file(s, pulled);

  start_daemon();
  ASSERT_TRUE(wait_windows(daemon.pid, 1, "s.txt", 15000)) << log("daemon.log");
  win = windows_of(daemon.pid)[0].id;
  usleep(500000);
  type_text(win, "k3y");
  keys(win, "Return");
  EXPECT_TRUE(e2e::eventually(5000, [&] {
    return log("daemon.log").find(s + " was modified by another app since the backup") !=
           std::string::npos;
  })) << log("daemon.log");
  keys(win, "ctrl+x ctrl+s");
  usleep(800000);
  EXPECT_EQ(read_file(s), pulled) << "written over without a question";
}

// An enciphered buffer is backed up whatever became of the key it was read with: changed
// with set-crypt-key (the backup takes the new key, as a save would), or forgotten after
// another file's key was typed again and cancelled (the backup takes the buffer's own key).
// No prompt holds up the end, and a fatal signal loses nothing.
struct KeyCase {
  const char* name;
  int sig;
  bool change;  // set-crypt-key; else another file's key typed again and cancelled
};
void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.name;
}

class EncipheredKeyGone : public SavedState, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(EncipheredKeyGone, TheEditIsBackedUpUnderAKeyTheUserTyped) {
  const KeyCase& c = GetParam();
  const std::string s = data + "/s.txt", other = data + "/other.txt", backup = data + "/._#s.txt";
  write_file(s, e2e::cipher_magic() + e2e::cipher_bytes("secret\n", "k1"));
  write_file(other, e2e::cipher_magic() + e2e::cipher_bytes("other\n", "k2"));
  start_daemon();
  ASSERT_EQ(run({s}), 0);
  ASSERT_TRUE(wait_windows(daemon.pid, 1, "", 15000));
  unsigned long win = windows_of(daemon.pid)[0].id;
  usleep(500000);
  type_text(win, "k1");
  keys(win, "Return");
  ASSERT_TRUE(wait_windows(daemon.pid, 1, "s.txt", 5000));
  keys(win, "ctrl+e");
  type_text(win, " kept");
  const char* key = "k1";
  if (c.change) {
    keys(win, "ctrl+shift+k");
    usleep(300000);
    type_text(win, "k2");
    keys(win, "Return");
    key = "k2";
  } else {
    // k1 turns the other file into binary data: typed again, then cancelled.
    ASSERT_EQ(run({other}), 0);
    ASSERT_TRUE(wait_windows(daemon.pid, 2, "", 15000));
    unsigned long asking = window_named("s.txt", false);
    usleep(700000);
    keys(asking, "Return");
    usleep(500000);
    keys(asking, "ctrl+g");
    ASSERT_TRUE(e2e::eventually(5000, [&] { return windows_of(daemon.pid).size() == 1; }));
  }
  usleep(300000);
  kill(daemon.pid, c.sig);
  if (c.sig == SIGTERM)
    ASSERT_TRUE(wait_exit(daemon, 10000)) << "the end waits for a key";
  else
    ASSERT_TRUE(e2e::eventually(10000, [&] { return argv0_of(daemon.pid) == "quelm"; }));
  ASSERT_TRUE(e2e::eventually(5000, [&] { return exists(backup); })) << log("daemon.log");
  const std::string b = read_file(backup);
  ASSERT_GT(b.size(), 4u);
  EXPECT_EQ(b.substr(0, 4), e2e::cipher_magic());
  EXPECT_EQ(e2e::cipher_bytes(b.substr(4), key), "secret kept\n");
  EXPECT_NE(state().find("filename = '" + backup + "'"), std::string::npos) << state();
}

INSTANTIATE_TEST_SUITE_P(Keys, EncipheredKeyGone,
                         ::testing::Values(KeyCase{"ChangedThenSEGV", SIGSEGV, true},
                                           KeyCase{"ForgottenThenTERM", SIGTERM, false},
                                           KeyCase{"ForgottenThenSEGV", SIGSEGV, false}),
                         [](const ::testing::TestParamInfo<KeyCase>& i) {
                           return std::string(i.param.name);
                         });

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
