// A new user's first steps, through the keyboard only: open a file with the
// command, type, save with ^X^S, close with ^X^C; gzip and enciphered files
// keep their form.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "e2e/e2e_support.h"
#include "base/file_history.h"

namespace {

using e2e::E2eTest;
using e2e::eventually;

class UserFlow : public E2eTest {
 protected:
  // Opens path with the plain command (which starts the daemon), and waits
  // for its window. Returns the window, 0 when none came.
  unsigned long open_file(const std::string& path, const std::string& title_part) {
    EXPECT_EQ(run({path}), 0) << log();
    unsigned long id = 0;
    eventually(20000, [&] {
      pid_t daemon_pid = e2e::listener_pid(port());
      if (daemon_pid <= 0) return false;
      for (const e2e::XWin& w : windows_of(daemon_pid))
        if (w.name.find(title_part) != std::string::npos) id = w.id;
      return id != 0;
    });
    return id;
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
  EXPECT_EQ(run({path}), 0) << log();
  // The key is asked in the new window's prompt.
  unsigned long win = 0;
  ASSERT_TRUE(eventually(20000, [&] {
    pid_t daemon_pid = e2e::listener_pid(port());
    if (daemon_pid <= 0) return false;
    std::vector<e2e::XWin> w = windows_of(daemon_pid);
    if (!w.empty()) win = w[0].id;
    return win != 0;
  }));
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
