// A new user's first steps, through the keyboard only: open a file with the
// command, type, save with ^X^S, close with ^X^C; gzip and enciphered files
// keep their form.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "e2e/e2e_support.h"
#include "base/logic/file_history.h"

namespace {

using e2e::E2eTest;
using e2e::eventually;

class UserFlow : public E2eTest {
 protected:
  // Waits for a window of the daemon whose title holds title_part (any window
  // for ""). Returns the window, 0 when none came; daemon_pid, when given, gets
  // the daemon's process.
  unsigned long daemon_window(const std::string& title_part, pid_t* daemon_pid = nullptr) {
    unsigned long id = 0;
    eventually(20000, [&] {
      pid_t pid = e2e::listener_pid(port());
      if (pid <= 0) return false;
      if (daemon_pid) *daemon_pid = pid;
      for (const e2e::XWin& w : windows_of(pid))
        if (w.name.find(title_part) != std::string::npos) id = w.id;
      return id != 0;
    });
    return id;
  }
  // Opens path with the plain command (which starts the daemon), and waits
  // for its window (see daemon_window).
  unsigned long open_file(const std::string& path, const std::string& title_part,
                          pid_t* daemon_pid = nullptr) {
    EXPECT_EQ(run({path}), 0) << log();
    return daemon_window(title_part, daemon_pid);
  }
  bool window_gone(unsigned long id) {
    return eventually(10000, [&] {
      for (const e2e::XWin& w : windows_of(0))
        if (w.id == id) return false;
      return true;
    });
  }
};

using e2e::cipher_bytes;
using e2e::gunzip_bytes;
using e2e::gzip_bytes;
const std::string MAGIC = e2e::cipher_magic();

TEST_F(UserFlow, NewFileTypedSavedAndClosed) {
  mkdir((data + "/x").c_str(), 0700);
  const std::string path = data + "/x/notes.txt";
  unsigned long win = open_file(path, "notes.txt");
  ASSERT_NE(win, 0u) << log();
  type_text(win, "Hello, Quelm");
  keys(win, "ctrl+x ctrl+s");
  EXPECT_TRUE(eventually(10000, [&] { return read_file(path) == "Hello, Quelm"; }))
      << "on disk: '" << read_file(path) << "'";
  keys(win, "ctrl+x ctrl+c");
  EXPECT_TRUE(window_gone(win));
}

TEST_F(UserFlow, GzipFileStaysGzip) {
  const std::string path = data + "/notes.gz";
  write_file(path, gzip_bytes("original\n"));
  unsigned long win = open_file(path, "notes.gz");
  ASSERT_NE(win, 0u) << log();
  type_text(win, "new ");
  keys(win, "ctrl+x ctrl+s");
  EXPECT_TRUE(eventually(10000, [&] { return gunzip_bytes(read_file(path)) == "new original\n"; }))
      << "on disk: '" << read_file(path) << "'";
  EXPECT_EQ(read_file(path).substr(0, 2), "\x1f\x8b");
  keys(win, "ctrl+x ctrl+c");
  EXPECT_TRUE(window_gone(win));
}

TEST_F(UserFlow, EncipheredFileStaysEnciphered) {
  const std::string path = data + "/secret.txt";
  write_file(path, MAGIC + cipher_bytes("original\n", "k3y"));
  // The key is asked in the new window's prompt.
  unsigned long win = open_file(path, "");
  ASSERT_NE(win, 0u) << log();
  usleep(500000);
  type_text(win, "k3y");
  keys(win, "Return");
  type_text(win, "new ");
  keys(win, "ctrl+x ctrl+s");
  EXPECT_TRUE(eventually(10000,
                         [&] {
                           std::string b = read_file(path);
                           return b.size() > 4 && b.substr(0, 4) == MAGIC &&
                                  cipher_bytes(b.substr(4), "k3y") == "new original\n";
                         }))
      << "on disk: '" << read_file(path) << "'";
  EXPECT_EQ(read_file(path).find("original"), std::string::npos);  // never in plain form
  keys(win, "ctrl+x ctrl+c");
  EXPECT_TRUE(window_gone(win));
}

// The undo log of an enciphered buffer keeps its text off the disk: after the daemon is
// killed, nothing in the undo directory shows the file's text.
TEST_F(UserFlow, AnEncipheredFilesTextIsNotLeftInTheUndoDirectory) {
  const std::string path = data + "/diary.txt";
  write_file(path, MAGIC + cipher_bytes("dear diary, the vault code is 4711\n", "k3y"));
  pid_t daemon_pid = -1;
  unsigned long win = open_file(path, "", &daemon_pid);
  ASSERT_NE(win, 0u) << log();
  usleep(500000);
  type_text(win, "k3y");
  keys(win, "Return");
  keys(win, "ctrl+e");
  type_text(win, "x");
  keys(win, "ctrl+x ctrl+s");  // a save logs the file as it was, too
  ASSERT_TRUE(eventually(10000, [&] {
    std::string b = read_file(path);
    return b.size() > 4 && cipher_bytes(b.substr(4), "k3y").find("4711x") != std::string::npos;
  }));
  kill(daemon_pid, SIGKILL);
  ASSERT_TRUE(eventually(5000, [&] { return !port_open(); }));
  std::string all;
  DIR* d = opendir((home + "/.quelm-undo").c_str());
  ASSERT_NE(d, nullptr);
  while (struct dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    all += read_file(home + "/.quelm-undo/" + e->d_name);
  }
  closedir(d);
  EXPECT_EQ(all.find("vault code"), std::string::npos);
  EXPECT_EQ(all.find("dear diary"), std::string::npos);
}

// The new window gets the pointer and the keyboard without any help: typing
// right after the command lands in it.
TEST_F(UserFlow, NewWindowGetsThePointerAndTheKeyboard) {
  const std::string path = data + "/focus.txt";
  write_file(path, "text\n");
  unsigned long win = open_file(path, "focus.txt");
  ASSERT_NE(win, 0u) << log();
  EXPECT_TRUE(eventually(10000, [&] { return focus_window() == win; }));
  int x, y, w, h, px, py;
  ASSERT_TRUE(geometry_of(win, x, y, w, h));
  ASSERT_TRUE(pointer(px, py));
  EXPECT_NEAR(px, x + w / 2, 2);
  EXPECT_NEAR(py, y + h / 2, 2);
  EXPECT_EQ(system("xdotool type --delay 60 'typed '"), 0);
  EXPECT_EQ(system("xdotool key --delay 60 ctrl+x ctrl+s"), 0);
  EXPECT_TRUE(eventually(10000, [&] { return read_file(path) == "typed text\n"; }))
      << "on disk: '" << read_file(path) << "'";
}

// A tab closed with ^X^C and brought back with ^X^Y saves without a question while nothing
// touched its file; when another program wrote the file in between, ^X^S asks first.
TEST_F(UserFlow, SavingABufferBroughtBackAsksOnlyWhenAnotherProgramWroteTheFile) {
  const std::string a = data + "/a.txt", b = data + "/b.txt";
  write_file(a, "a\n");
  write_file(b, "b\n");
  EXPECT_EQ(run({a, b}), 0) << log();
  unsigned long win = daemon_window("b.txt");
  ASSERT_NE(win, 0u) << log();

  // Closed and brought back, untouched on disk: the save goes through at once.
  keys(win, "ctrl+x ctrl+c ctrl+x ctrl+y Return");
  type_text(win, "X");
  keys(win, "ctrl+x ctrl+s");
  EXPECT_TRUE(eventually(5000, [&] { return read_file(b) == "Xb\n"; }))
      << "on disk: '" << read_file(b) << "'";
  keys(win, "ctrl+g");  // ends a question, if one was asked after all

  // Closed again; another program writes the file meanwhile (a second later, so that its
  // time differs): the save asks, and the file stays until the answer is yes.
  keys(win, "ctrl+x ctrl+c");
  sleep(1);
  write_file(b, "theirs\n");
  keys(win, "ctrl+x ctrl+y Return");
  type_text(win, "Y");
  keys(win, "ctrl+x ctrl+s");
  usleep(1000000);
  EXPECT_EQ(read_file(b), "theirs\n");
  keys(win, "Return");  // the answer "Yes" stands filled in; the cursor came back after the X
  EXPECT_TRUE(eventually(5000, [&] { return read_file(b) == "XYb\n"; }))
      << "on disk: '" << read_file(b) << "'";
}

// Another program writes the file within the second of the editor's own save, or puts
// another file of the same size and time in its place: the next save asks all the same.
class OtherWriteInTheSameSecond : public UserFlow, public ::testing::WithParamInterface<bool> {};

TEST_P(OtherWriteInTheSameSecond, IsNotSavedOverWithoutAsking) {
  const bool renamed = GetParam();
  const std::string path = data + "/w.txt", other = data + "/w.new";
  write_file(path, "ab\n");
  unsigned long win = open_file(path, "w.txt");
  ASSERT_NE(win, 0u) << log();
  type_text(win, "X");
  keys(win, "ctrl+x ctrl+s");
  ASSERT_TRUE(eventually(10000, [&] { return read_file(path) == "Xab\n"; }));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  struct timespec same[2] = {st.st_mtim, st.st_mtim};
  if (renamed) {
    write_file(other, "Yab\n");
    ASSERT_EQ(utimensat(AT_FDCWD, other.c_str(), same, 0), 0);
    ASSERT_EQ(rename(other.c_str(), path.c_str()), 0);
  } else {
    write_file(path, "Yab\n");  // in place, the same size
    same[1].tv_nsec = (same[1].tv_nsec + 1) % 1000000000;
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), same, 0), 0);
  }
  type_text(win, "Z");
  keys(win, "ctrl+x ctrl+s");
  usleep(1000000);
  EXPECT_EQ(read_file(path), "Yab\n");
  keys(win, "Return");  // "Yes": the user's own choice writes over it
  EXPECT_TRUE(eventually(5000, [&] { return read_file(path) == "XZab\n"; }))
      << "on disk: '" << read_file(path) << "'";
}

INSTANTIATE_TEST_SUITE_P(Kinds, OtherWriteInTheSameSecond, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return std::string(i.param ? "AnotherFileRenamedIn" : "WrittenInPlace");
                         });

// A file edited before opens where it was left: place, size, cursor.
TEST_F(UserFlow, FileOpensWhereItWasLeft) {
  const std::string path = data + "/again.txt";
  write_file(path, "hello world\n");
  file_history::FileInfo rec;
  rec.path = path;
  rec.x = 100;
  rec.y = 50;
  rec.w = 700;
  rec.h = 400;
  rec.position = 5;
  rec.the_mark = 0;
  rec.keep_days = 1;
  rec.edit_time = file_history::now_seconds();
  ASSERT_TRUE(file_history::store(file_history::history_file(home), rec));
  unsigned long win = open_file(path, "again.txt");
  ASSERT_NE(win, 0u) << log();
  int x, y, w, h;
  ASSERT_TRUE(geometry_of(win, x, y, w, h));
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 50);
  EXPECT_NEAR(w, 700, 1);
  EXPECT_NEAR(h, 400, 1);
  type_text(win, "X");
  keys(win, "ctrl+x ctrl+s");
  EXPECT_TRUE(eventually(10000, [&] { return read_file(path) == "helloX world\n"; }))
      << "on disk: '" << read_file(path) << "'";
}

}  // namespace

// ^G at the key prompt cancels the open: a window that was to load the file shows what it
// showed, under its own title, and saves to its own file; a window opened for the file goes.
TEST_F(UserFlow, CancellingTheKeyPromptCancelsTheOpen) {
  const std::string plain = data + "/plain.txt", secret = data + "/secret.txt";
  const std::string stored = MAGIC + cipher_bytes("secret words\n", "k3y");
  write_file(plain, "plain words\n");
  write_file(secret, stored);
  pid_t pid = -1;
  unsigned long win = open_file(plain, "plain.txt", &pid);
  ASSERT_NE(win, 0u) << log();
  keys(win, "ctrl+x ctrl+f");
  usleep(300000);
  type_text(win, secret);
  keys(win, "Return");
  usleep(500000);
  keys(win, "ctrl+g");
  auto title = [&](unsigned long id) {
    for (const e2e::XWin& w : windows_of(pid))
      if (w.id == id) return w.name;
    return std::string();
  };
  EXPECT_TRUE(eventually(5000, [&] { return title(win) == plain; })) << title(win);
  usleep(300000);
  type_text(win, "X");
  keys(win, "ctrl+x ctrl+s");
  EXPECT_TRUE(eventually(10000, [&] { return read_file(plain) == "Xplain words\n"; }))
      << "on disk: '" << read_file(plain) << "'";
  EXPECT_EQ(read_file(secret), stored);

  e2e::Proc client = start({"-w", secret});
  unsigned long asking = 0;
  ASSERT_TRUE(eventually(15000, [&] {
    for (const e2e::XWin& w : windows_of(pid))
      if (w.id != win) asking = w.id;
    return asking != 0;
  }));
  usleep(500000);
  keys(asking, "ctrl+g");
  EXPECT_TRUE(window_gone(asking));
  EXPECT_TRUE(wait_exit(client, 10000));  // the waiting client is let go
  EXPECT_EQ(read_file(secret), stored);
  EXPECT_EQ(title(win), plain);
}

// While a window asks the key of an enciphered file, the server has taken the requests that
// come meanwhile: their clients end at once, with success, and not after their time limit with
// a failure. Each file opens once the key is typed.
TEST_F(UserFlow, RequestsMadeWhileAKeyIsAskedAreTakenAtOnce) {
  const std::string secret = data + "/secret.txt", plain = data + "/plain.txt";
  const std::string other = data + "/other.txt";
  write_file(secret, MAGIC + cipher_bytes("secret words\n", "k3y"));
  write_file(plain, "plain words\n");
  write_file(other, MAGIC + cipher_bytes("other words\n", "k3y"));
  pid_t pid = -1;
  unsigned long asking = open_file(secret, "", &pid);
  ASSERT_NE(asking, 0u) << log();
  usleep(500000);
  for (const std::string& path : {plain, other}) {
    SCOPED_TRACE(path);
    e2e::Proc client = start({path});
    ASSERT_TRUE(wait_exit(client, 10000)) << "no answer while the key is asked";
    EXPECT_EQ(client.status, 0) << log();
  }
  // The key was not typed yet: the clients ended before it.
  EXPECT_EQ(windows_of(pid).size(), 1u);
  EXPECT_EQ(log().find("no answer"), std::string::npos) << log();
  type_text(asking, "k3y");
  keys(asking, "Return");
  // The key is asked once per server: the other enciphered file opens with it.
  for (const std::string& path : {secret, plain, other}) EXPECT_NE(daemon_window(path), 0u) << path;
}

// A key that deciphers a file to binary data may be mistyped: it is offered again, and a text
// taken as it came is never saved over its file without a question.
TEST_F(UserFlow, AMistypedKeyIsOfferedAgainAndNeverSavedSilently) {
  const std::string a = data + "/a.txt", b = data + "/b.txt";
  write_file(a, MAGIC + cipher_bytes("alpha\n", "k3y"));
  const std::string b_stored = MAGIC + cipher_bytes("bravo\n", "another key");
  write_file(b, b_stored);
  pid_t pid = -1;
  unsigned long win = open_file(a, "", &pid);
  ASSERT_NE(win, 0u) << log();
  usleep(500000);
  type_text(win, "k3z");
  keys(win, "Return");
  usleep(500000);
  keys(win, "Return");  // yes: type it again
  usleep(500000);
  type_text(win, "k3y");
  keys(win, "Return");
  usleep(300000);
  type_text(win, "new ");
  keys(win, "ctrl+x ctrl+s");
  EXPECT_TRUE(eventually(10000,
                         [&] {
                           std::string s = read_file(a);
                           return s.size() > 4 && s.substr(0, 4) == MAGIC &&
                                  cipher_bytes(s.substr(4), "k3y") == "new alpha\n";
                         }))
      << "on disk: '" << read_file(a) << "'";

  // b is under another key: taken as it came, its save asks, and "no" leaves it alone.
  keys(win, "ctrl+x ctrl+f");
  usleep(300000);
  type_text(win, b);
  keys(win, "Return");
  usleep(500000);
  type_text(win, "n");
  keys(win, "Return");
  usleep(500000);
  type_text(win, "Z");
  keys(win, "ctrl+x ctrl+s");
  usleep(500000);
  type_text(win, "n");
  keys(win, "Return");
  usleep(1000000);
  EXPECT_EQ(read_file(b), b_stored);
}
