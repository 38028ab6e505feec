// A buffer closed with unsaved changes comes back with ^X^Y editable, also while its file is
// open again in another buffer: the words typed can still be saved.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "e2e/e2e_support.h"

namespace {

using e2e::E2eTest;
using e2e::eventually;

class Unclose : public E2eTest {
 protected:
  unsigned long window_named(const std::string& part) {
    for (const e2e::XWin& w : windows_of(daemon.pid))
      if (w.name.find(part) != std::string::npos) return w.id;
    return 0;
  }
};

TEST_F(Unclose, ABufferClosedWithUnsavedWordsComesBackEditableAndSavesThem) {
  start_daemon();
  const std::string a = data + "/a.txt", b = data + "/b.txt";
  write_file(a, "alpha\n");
  write_file(b, "beta\n");
  ASSERT_EQ(run({a, b}), 0);
  ASSERT_TRUE(wait_windows(daemon.pid, 1, "b.txt", 15000)) << log("daemon.log");
  unsigned long first = window_named("b.txt");
  ASSERT_TRUE(eventually(10000, [&] { return focus_window() == first; }));
  int x, y, w, h;
  ASSERT_TRUE(geometry_of(first, x, y, w, h));
  std::string click = "xdotool mousemove " + std::to_string(x + 15) + " " + std::to_string(y + 7) +
                      " click 1";  // a's tab
  ASSERT_EQ(system(click.c_str()), 0);
  ASSERT_TRUE(wait_windows(daemon.pid, 1, "a.txt", 5000));
  // Words typed into a, and its tab closed without saving them (the question answered yes).
  type_text(first, "words ");
  keys(first, "ctrl+x ctrl+c");
  usleep(300000);
  keys(first, "Return");
  ASSERT_TRUE(wait_windows(daemon.pid, 1, "b.txt", 5000));
  // The file opened again, as it is on disk, in a window of its own.
  ASSERT_EQ(run({a}), 0);
  ASSERT_TRUE(wait_windows(daemon.pid, 1, "a.txt", 15000));
  unsigned long second = window_named("a.txt");
  ASSERT_TRUE(eventually(10000, [&] { return focus_window() == second; }));
  // Back from the list, the words are there, and more can be typed and saved.
  keys(second, "ctrl+x ctrl+y");
  usleep(300000);
  keys(second, "Return");
  usleep(300000);
  type_text(second, "more ");
  keys(second, "ctrl+x ctrl+s");
  EXPECT_TRUE(eventually(10000, [&] { return read_file(a) == "words more alpha\n"; }))
      << "a.txt: '" << read_file(a) << "'\n"
      << log("daemon.log");
}

}  // namespace
