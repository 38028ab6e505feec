// Backups under harder conditions, with real processes: a file changed by another program
// since its backup, nowhere usual to put a backup, a file name holding a newline, a kill
// between two backups, a restart after a kill, and a damaged state file.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace {

using e2e::argv0_of;
using e2e::E2eTest;
using e2e::exists;

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) out.push_back(e->d_name);
    closedir(d);
  }
  return out;
}

class Backups : public E2eTest {
 protected:
  unsigned long window_named(const std::string& part) {
    for (const e2e::XWin& w : windows_of(daemon.pid))
      if (w.name.find(part) != std::string::npos) return w.id;
    return 0;
  }

  std::string daemon_log() { return log("daemon.log"); }
  bool said(const std::string& text) {
    return e2e::eventually(5000, [&] { return daemon_log().find(text) != std::string::npos; });
  }

  // Opens file in a window of its own and types text at its start.
  void open_and_type(const std::string& file, const std::string& part, const std::string& text) {
    ASSERT_EQ(run({file}), 0);
    ASSERT_TRUE(e2e::eventually(15000, [&] { return window_named(part) != 0; })) << daemon_log();
    if (!text.empty()) type_text(window_named(part), text);
    usleep(300000);
  }

  void sigterm() {
    kill(daemon.pid, SIGTERM);
    ASSERT_TRUE(wait_exit(daemon, 20000));
  }

  // Ends the daemon with sig; after SIGTERM the test starts the next one, after a fatal
  // signal the program starts itself again, its windows from before gone.
  void end_and_start_again(int sig) {
    if (sig == SIGTERM) {
      ASSERT_NO_FATAL_FAILURE(sigterm());
      start_daemon();
    } else {
      const std::vector<unsigned long> old = watch_windows(daemon.pid);
      kill(daemon.pid, sig);
      ASSERT_TRUE(e2e::eventually(10000, [&] { return argv0_of(daemon.pid) == "quelm"; }))
          << daemon_log();
      ASSERT_TRUE(wait_gone(old, 10000));
    }
  }

  // Saves the buffer of the window named part and waits for file to hold text.
  void save_and_expect(const std::string& part, const std::string& file, const std::string& text) {
    ASSERT_TRUE(e2e::eventually(15000, [&] { return window_named(part) != 0; })) << daemon_log();
    keys(window_named(part), "ctrl+x ctrl+s");
    EXPECT_TRUE(e2e::eventually(10000, [&] { return read_file(file) == text; }))
        << read_file(file) << daemon_log();
  }
};

// Another program rewrites the file between the backup and the next start: the start says so,
// and the first save asks before it writes over the newer file.
TEST_F(Backups, AFileChangedSinceItsBackupIsReportedAndTheSaveAsks) {
  start_daemon();
  const std::string a = data + "/a.txt";
  write_file(a, "base\n");
  ASSERT_NO_FATAL_FAILURE(open_and_type(a, "a.txt", "kept "));
  ASSERT_NO_FATAL_FAILURE(sigterm());
  write_file(a, "pulled\n");  // the same second, and a size of its own
  start_daemon();
  EXPECT_TRUE(said(a + " was modified by another app since the backup")) << daemon_log();
  ASSERT_TRUE(e2e::eventually(15000, [&] { return window_named("a.txt") != 0; }));
  unsigned long w = window_named("a.txt");
  keys(w, "ctrl+x ctrl+s");
  usleep(800000);
  EXPECT_EQ(read_file(a), "pulled\n") << "written over without a question";
  keys(w, "ctrl+g");  // no
  usleep(300000);
  EXPECT_EQ(read_file(a), "pulled\n");
  keys(w, "ctrl+x ctrl+s");
  usleep(500000);
  keys(w, "Return");  // the answer "Yes" stands filled in
  EXPECT_TRUE(e2e::eventually(10000, [&] { return read_file(a) == "kept base\n"; }))
      << read_file(a);
  // A file left as it was comes back without a word, and saves without a question.
  type_text(w, "more ");
  ASSERT_NO_FATAL_FAILURE(sigterm());
  start_daemon();
  ASSERT_NO_FATAL_FAILURE(save_and_expect("a.txt", a, "kept more base\n"));
  EXPECT_EQ(daemon_log().find(a + " was modified by another app since the backup"),
            daemon_log().rfind(a + " was modified by another app since the backup"));
}

// The name beside the file is taken and the private folder cannot be used: the backup goes to
// a fresh private folder, standard error says where, and the next start brings it back.
class NowhereToGo : public Backups,
                    public ::testing::WithParamInterface<std::pair<const char*, int>> {};

TEST_P(NowhereToGo, TheBackupGoesSomewherePrivateAndComesBack) {
  const std::string kind = GetParam().first;
  if (kind == "another user's folder" && geteuid() != 0) GTEST_SKIP() << "needs root";
  const std::string a = data + "/a.txt", taken = data + "/._#a.txt";
  const std::string priv = home + "/.quelm-backups", elsewhere = data + "/elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  write_file(taken, "mine\n");
  if (kind == "a symbolic link") {
    ASSERT_EQ(symlink(elsewhere.c_str(), priv.c_str()), 0);
  } else if (kind == "a regular file") {
    write_file(priv, "a file\n");
  } else {
    ASSERT_EQ(mkdir(priv.c_str(), 0700), 0);
    ASSERT_EQ(chown(priv.c_str(), 65534, 65534), 0);
  }
  write_file(a, "base\n");
  start_daemon();
  ASSERT_NO_FATAL_FAILURE(open_and_type(a, "a.txt", "kept "));
  ASSERT_NO_FATAL_FAILURE(end_and_start_again(GetParam().second));
  EXPECT_TRUE(said("Backup of " + a + " written to ")) << daemon_log();
  ASSERT_NO_FATAL_FAILURE(save_and_expect("a.txt", a, "kept base\n"));
  EXPECT_EQ(read_file(taken), "mine\n");
  EXPECT_TRUE(entries(elsewhere).empty());
  if (kind == "a regular file") {
    EXPECT_EQ(read_file(priv), "a file\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Private, NowhereToGo,
                         ::testing::Values(std::make_pair("a symbolic link", SIGTERM),
                                           std::make_pair("a regular file", SIGTERM),
                                           std::make_pair("another user's folder", SIGTERM),
                                           std::make_pair("a symbolic link", SIGSEGV)),
                         [](const ::testing::TestParamInfo<std::pair<const char*, int>>& i) {
                           std::string n =
                               std::string(i.param.first) + "_" + sigabbrev_np(i.param.second);
                           for (char& c : n)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

// A file whose name holds a newline keeps its edit through SIGTERM and a fatal signal.
class NewlineName : public Backups, public ::testing::WithParamInterface<int> {};

TEST_P(NewlineName, KeepsItsEdit) {
  const std::string a = data + "/two\nlines.txt";
  write_file(a, "base\n");
  start_daemon();
  ASSERT_NO_FATAL_FAILURE(open_and_type(a, "lines.txt", "kept "));
  ASSERT_NO_FATAL_FAILURE(end_and_start_again(GetParam()));
  ASSERT_NO_FATAL_FAILURE(save_and_expect("lines.txt", a, "kept base\n"));
  for (const std::string& e : entries(home + "/.quelm-backups"))
    EXPECT_EQ(e.find('\n'), std::string::npos) << e;
}

INSTANTIATE_TEST_SUITE_P(Signals, NewlineName, ::testing::Values(SIGTERM, SIGSEGV),
                         [](const ::testing::TestParamInfo<int>& i) {
                           return std::string(sigabbrev_np(i.param));
                         });

// kill -9 while SIGTERM writes the third backup: the two written whole come back, and the
// half-written temporary goes.
TEST_F(Backups, AKillBetweenBackupsKeepsTheOnesWrittenWhole) {
  start_daemon();
  const std::string b1 = data + "/b1.txt", b2 = data + "/b2.txt", b3 = data + "/b3.txt";
  write_file(b1, "one\n");
  write_file(b2, "two\n");
  std::string big(64 << 20, 'x');
  for (size_t i = 79; i < big.size(); i += 80) big[i] = '\n';
  write_file(b3, big);
  // Windows are backed up newest first: the big file's last.
  ASSERT_NO_FATAL_FAILURE(open_and_type(b3, "b3.txt", "3"));
  ASSERT_NO_FATAL_FAILURE(open_and_type(b2, "b2.txt", "2"));
  ASSERT_NO_FATAL_FAILURE(open_and_type(b1, "b1.txt", "1"));
  auto temp_of_b3 = [&] {
    for (const std::string& e : entries(data))
      if (e.rfind(".._#b3.txt.tmp", 0) == 0) return true;
    return false;
  };
  kill(daemon.pid, SIGTERM);
  for (int i = 0; i < 20000 && !temp_of_b3(); i++) usleep(500);
  ASSERT_TRUE(temp_of_b3()) << "the third backup was never begun";
  kill(daemon.pid, SIGKILL);
  ASSERT_TRUE(wait_exit(daemon, 10000));
  start_daemon();
  // b3's edit is lost: its backup was never whole.
  ASSERT_TRUE(e2e::eventually(30000, [&] { return window_named("b3.txt") != 0; }));
  ASSERT_TRUE(e2e::eventually(10000, [&] { return !temp_of_b3(); })) << "the temporary stays";
  ASSERT_NO_FATAL_FAILURE(save_and_expect("b2.txt", b2, "2two\n"));
  ASSERT_NO_FATAL_FAILURE(save_and_expect("b1.txt", b1, "1one\n"));
}

// A buffer restored from its backup, after a kill -9, backs up to that same backup at the next
// restart; a restart that cannot back a buffer up names it.
TEST_F(Backups, ARestoredBackupDoesNotBlockTheNextRestart) {
  start_daemon();
  const std::string a = data + "/a.txt";
  write_file(a, "base\n");
  ASSERT_NO_FATAL_FAILURE(open_and_type(a, "a.txt", "kept "));
  ASSERT_NO_FATAL_FAILURE(sigterm());
  start_daemon();
  ASSERT_TRUE(e2e::eventually(15000, [&] { return window_named("a.txt") != 0; }));
  kill(daemon.pid, SIGKILL);
  ASSERT_TRUE(wait_exit(daemon, 10000));
  start_daemon();
  ASSERT_TRUE(e2e::eventually(15000, [&] { return window_named("a.txt") != 0; }));
  type_text(window_named("a.txt"), "more ");
  usleep(300000);
  pid_t before = daemon.pid;
  const std::vector<unsigned long> old = watch_windows(daemon.pid);
  keys(window_named("a.txt"), "Escape a");
  EXPECT_TRUE(e2e::eventually(10000, [&] { return argv0_of(daemon.pid) == "quelm"; }))
      << daemon_log();
  EXPECT_EQ(daemon.pid, before);
  // The window found next is the restarted program's, not one on its way out.
  ASSERT_TRUE(wait_gone(old, 10000));
  ASSERT_NO_FATAL_FAILURE(save_and_expect("a.txt", a, "kept more base\n"));

  // A name taken by a file of the user's: the restart does not happen, and says which file.
  const std::string g = data + "/g.txt";
  write_file(g, "g\n");
  write_file(data + "/._#g.txt", "mine\n");
  ASSERT_NO_FATAL_FAILURE(open_and_type(g, "g.txt", "kept "));
  unsigned long gw = window_named("g.txt");
  keys(gw, "Escape a");
  EXPECT_TRUE(said("Backups not written: restart cancelled (" + g)) << daemon_log();
  usleep(500000);
  EXPECT_EQ(window_named("g.txt"), gw) << "restarted without the backup";
  EXPECT_EQ(read_file(data + "/._#g.txt"), "mine\n");
}

// A damaged state file is reported, set aside, and what can still be read of it comes back;
// the backups it named are brought back or named.
class DamagedState : public Backups, public ::testing::WithParamInterface<const char*> {};

TEST_P(DamagedState, IsReportedKeptAsideAndItsBackupsAreNotHidden) {
  const std::string kind = GetParam();
  const std::string a = data + "/a.txt", b = data + "/b.txt", state = home + "/.quelmstate";
  write_file(a, "base\n");
  write_file(b, "other\n");
  start_daemon();
  ASSERT_NO_FATAL_FAILURE(open_and_type(b, "b.txt", ""));
  ASSERT_NO_FATAL_FAILURE(open_and_type(a, "a.txt", "kept "));
  ASSERT_NO_FATAL_FAILURE(sigterm());
  const std::string good = read_file(state);
  ASSERT_NE(good.find("._#a.txt"), std::string::npos) << good;
  std::string damaged;
  if (kind == std::string("random bytes")) {
    for (size_t i = 0; i < 4000; i++) damaged += char((i * 2654435761u) >> 13);
    write_file(state, damaged);
  } else if (kind == std::string("empty")) {
    write_file(state, "");
  } else if (kind == std::string("3 GB")) {
    ASSERT_EQ(truncate(state.c_str(), off_t(3) << 30), 0);
  } else {
    write_file(state, good.substr(0, good.size() / 2));
  }
  struct stat before;
  ASSERT_EQ(stat(state.c_str(), &before), 0);
  start_daemon();
  EXPECT_TRUE(said("The saved state " + state + " could not be read")) << daemon_log();
  EXPECT_TRUE(e2e::eventually(15000, [&] {
    return window_named("a.txt") != 0 || daemon_log().find("._#a.txt") != std::string::npos;
  })) << daemon_log();
  ASSERT_NO_FATAL_FAILURE(sigterm());
  // The damaged file is kept aside whole; the new state is another file.
  bool kept = false;
  for (const std::string& e : entries(home)) {
    struct stat st;
    if (e.rfind(".quelmstate.damaged", 0) == 0 && stat((home + "/" + e).c_str(), &st) == 0)
      kept = kept || st.st_size == before.st_size;
  }
  EXPECT_TRUE(kept);
  EXPECT_TRUE(exists(data + "/._#a.txt"));
  start_daemon();
  EXPECT_EQ(daemon_log().find("could not be read"), daemon_log().rfind("could not be read"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedState,
                         ::testing::Values("random bytes", "empty", "3 GB", "cut in half"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           std::string n = i.param;
                           for (char& c : n)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

// kill -9 while the handler of a fatal signal writes a later backup: the one already whole in
// the private folder (its name beside the file is the user's) is named, and comes back.
TEST_F(Backups, AKillDuringTheFaultHandlerKeepsThePrivateBackupWrittenWhole) {
  const std::string b = data + "/b.txt", big = data + "/big.txt", taken = data + "/._#b.txt";
  write_file(b, "one\n");
  write_file(taken, "mine\n");
  std::string text(64 << 20, 'x');
  for (size_t i = 79; i < text.size(); i += 80) text[i] = '\n';
  write_file(big, text);
  start_daemon();
  // Windows are backed up newest first: the big file's last.
  ASSERT_NO_FATAL_FAILURE(open_and_type(big, "big.txt", "3"));
  ASSERT_NO_FATAL_FAILURE(open_and_type(b, "b.txt", "1"));
  auto big_begun = [&] {
    for (const std::string& e : entries(data))
      if (e.find("._#big.txt") != std::string::npos) return true;
    return false;
  };
  kill(daemon.pid, SIGSEGV);
  for (int i = 0; i < 20000 && !big_begun(); i++) usleep(500);
  ASSERT_TRUE(big_begun()) << "the second backup was never begun";
  kill(daemon.pid, SIGKILL);
  ASSERT_TRUE(wait_exit(daemon, 10000));
  EXPECT_EQ(read_file(home + "/.quelm-backups/1-b.txt"), "1one\n");
  // Only a whole backup ever lies under a backup's name.
  EXPECT_FALSE(exists(data + "/._#big.txt"));
  start_daemon();
  ASSERT_NO_FATAL_FAILURE(save_and_expect("b.txt", b, "1one\n"));
  EXPECT_EQ(read_file(taken), "mine\n");
  EXPECT_TRUE(e2e::eventually(10000, [&] { return !big_begun(); })) << "the temporary stays";
}

// A backup in a private folder that no state names (a kill before the state named it, a state
// lost) is named at the start, on standard error, and at every later start; it stays.
class UnnamedPrivateBackup : public Backups, public ::testing::WithParamInterface<const char*> {};

TEST_P(UnnamedPrivateBackup, IsNamedAtEveryStart) {
  const std::string kind = GetParam();
  const std::string b = data + "/b.txt", state = home + "/.quelmstate";
  write_file(b, "one\n");
  write_file(data + "/._#b.txt", "mine\n");
  if (kind == std::string("a fresh private folder")) {
    ASSERT_EQ(mkdir((data + "/elsewhere").c_str(), 0700), 0);
    ASSERT_EQ(symlink((data + "/elsewhere").c_str(), (home + "/.quelm-backups").c_str()), 0);
  }
  start_daemon();
  ASSERT_NO_FATAL_FAILURE(open_and_type(b, "b.txt", "kept "));
  ASSERT_TRUE(e2e::eventually(5000, [&] { return read_file(state).find(b) != std::string::npos; }));
  const std::string before = read_file(state);
  ASSERT_NO_FATAL_FAILURE(sigterm());
  // Where it went, as standard error said.
  const std::string log = daemon_log(), head = "Backup of " + b + " written to ";
  size_t at = log.find(head);
  ASSERT_NE(at, std::string::npos) << log;
  at += head.size();
  const std::string backup = log.substr(at, log.find('\n', at) - at);
  ASSERT_EQ(read_file(backup), "kept one\n");
  // The state as it was before it named the backup.
  if (kind == std::string("no state"))
    unlink(state.c_str());
  else
    write_file(state, before);
  start_daemon();
  EXPECT_TRUE(said("Backup " + backup +
                   " is named by no saved state: kept, not reopened (the text of a file named "
                   "b.txt)"))
      << daemon_log();
  ASSERT_NO_FATAL_FAILURE(sigterm());
  start_daemon();
  EXPECT_TRUE(said("Backup " + backup + " kept, not reopened")) << daemon_log();
  EXPECT_EQ(read_file(backup), "kept one\n");
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnnamedPrivateBackup,
                         ::testing::Values("the state before the backup", "no state",
                                           "a fresh private folder"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           std::string n = i.param;
                           for (char& c : n)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

// A backup the program holds without a buffer (enciphered, its key declined or not yet asked
// for; left alone as not the file the program wrote; kept by a start that reopened nothing) is
// still named by the state a fatal signal writes: the start after it offers, restores or names
// it again.
class HeldWithoutABuffer : public Backups, public ::testing::WithParamInterface<const char*> {
 protected:
  size_t count(const std::string& text) {
    size_t n = 0;
    const std::string log = daemon_log();
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) n++;
    return n;
  }
};

TEST_P(HeldWithoutABuffer, IsNamedAfterAFatalSignal) {
  const std::string kind = GetParam();
  const bool enciphered = kind.find("key") != std::string::npos;
  const std::string a = data + "/a.txt", backup = data + "/._#a.txt";
  write_file(a, enciphered ? e2e::cipher_magic() + e2e::cipher_bytes("base\n", "k3y") : "base\n");
  start_daemon();
  ASSERT_EQ(run({a}), 0);
  ASSERT_TRUE(e2e::eventually(15000, [&] { return !windows_of(daemon.pid).empty(); }));
  unsigned long w = windows_of(daemon.pid)[0].id;
  if (enciphered) {
    usleep(500000);
    type_text(w, "k3y");
    keys(w, "Return");
  }
  ASSERT_TRUE(e2e::eventually(15000, [&] { return window_named("a.txt") != 0; }));
  type_text(window_named("a.txt"), "kept ");
  usleep(300000);
  ASSERT_NO_FATAL_FAILURE(sigterm());
  const std::string written = read_file(backup);
  ASSERT_FALSE(written.empty());
  if (kind == std::string("left alone")) {
    ASSERT_EQ(chmod(backup.c_str(), 0644), 0);
  }
  start_daemon(kind == std::string("not reopened") ? std::vector<std::string>{"-no-reopen"}
                                                   : std::vector<std::string>{});
  const std::string told = kind == std::string("left alone")     ? " left alone: its mode changed"
                           : kind == std::string("not reopened") ? " kept, not reopened"
                                                                 : " is enciphered: kept";
  EXPECT_TRUE(said("Backup " + backup + told)) << daemon_log();
  if (enciphered) {
    // The window that asks for the key.
    ASSERT_TRUE(e2e::eventually(15000, [&] { return window_named("a.txt") != 0; }));
    usleep(500000);
    if (kind == std::string("key declined")) {
      unsigned long offer = window_named("a.txt");
      keys(offer, "ctrl+g");
      ASSERT_TRUE(e2e::eventually(10000, [&] { return window_named("a.txt") == 0; }));
      ASSERT_TRUE(said("Backup " + backup + " kept: no key was given"));
    }
  }
  if (kind == std::string("left alone")) {
    ASSERT_TRUE(e2e::eventually(15000, [&] { return window_named("a.txt") != 0; }));
  }
  usleep(300000);
  const size_t before = count("Backup " + backup);
  const std::vector<unsigned long> old = watch_windows(daemon.pid);
  kill(daemon.pid, SIGSEGV);
  ASSERT_TRUE(e2e::eventually(10000, [&] { return argv0_of(daemon.pid) == "quelm"; }))
      << daemon_log();
  ASSERT_TRUE(wait_gone(old, 10000));
  EXPECT_EQ(read_file(backup), written);
  if (kind == std::string("not reopened")) {
    // Kept for a later start: this one brings it back.
    ASSERT_NO_FATAL_FAILURE(save_and_expect("a.txt", a, "kept base\n"));
    return;
  }
  EXPECT_TRUE(e2e::eventually(10000, [&] { return count("Backup " + backup) > before; }))
      << daemon_log();
  if (enciphered) {
    // Offered again: the key brings the text back, and the save writes it.
    ASSERT_TRUE(e2e::eventually(15000, [&] { return window_named("a.txt") != 0; })) << daemon_log();
    unsigned long offer = window_named("a.txt");
    usleep(500000);
    type_text(offer, "k3y");
    keys(offer, "Return");
    EXPECT_TRUE(said("Backup " + backup + " brought back"));
    keys(offer, "ctrl+x ctrl+s");
    EXPECT_TRUE(e2e::eventually(10000, [&] {
      std::string f = read_file(a);
      return f.size() > 4 && e2e::cipher_bytes(f.substr(4), "k3y") == "kept base\n";
    }));
  } else {
    EXPECT_TRUE(said("Backup " + backup + " kept, not reopened (the text of " + a + ")"));
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, HeldWithoutABuffer,
                         ::testing::Values("key declined", "key not yet given", "left alone",
                                           "not reopened"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           std::string n = i.param;
                           for (char& c : n)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

}  // namespace
