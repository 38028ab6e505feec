// The server's own switches given to the command: the server it starts takes them, its
// restart keeps them, and a server that runs already is said not to have taken them.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace {

using e2e::E2eTest;
using e2e::eventually;

class ServerSwitches : public E2eTest {
 protected:
  // The words of a process's command line.
  static std::vector<std::string> command_line(pid_t pid) {
    std::vector<std::string> words;
    FILE* f = fopen(("/proc/" + std::to_string(pid) + "/cmdline").c_str(), "rb");
    if (!f) return words;
    std::string w;
    for (int c; (c = fgetc(f)) != EOF;) {
      if (c != '\0') {
        w += char(c);
      } else {
        words.push_back(w);
        w.clear();
      }
    }
    fclose(f);
    return words;
  }
  static bool has(const std::vector<std::string>& words, const std::vector<std::string>& part) {
    for (size_t i = 0; i + part.size() <= words.size(); i++)
      if (std::vector<std::string>(words.begin() + long(i),
                                   words.begin() + long(i + part.size())) == part)
        return true;
    return false;
  }
  // The window of the server whose title holds part, waited for; 0 when none came.
  unsigned long window_of(const std::string& part) {
    unsigned long id = 0;
    eventually(20000, [&] {
      pid_t pid = e2e::listener_pid(port());
      for (const e2e::XWin& w : windows_of(pid > 0 ? pid : -1))
        if (w.name.find(part) != std::string::npos) id = w.id;
      return id != 0;
    });
    return id;
  }
  int width_of(unsigned long id) {
    int x = 0, y = 0, w = 0, h = 0;
    geometry_of(id, x, y, w, h);
    return w;
  }
  // The colour (0xRRGGBB) at the middle of a window, below its first lines of text.
  unsigned long middle_colour(unsigned long id) {
    int x = 0, y = 0, w = 0, h = 0;
    if (!geometry_of(id, x, y, w, h)) return 0x123456;
    Display* d = static_cast<Display*>(display);
    XImage* img =
        XGetImage(d, DefaultRootWindow(d), x + w / 2, y + h / 2, 1, 1, AllPlanes, ZPixmap);
    if (!img) return 0x123456;
    unsigned long p = XGetPixel(img, 0, 0) & 0xFFFFFF;
    XDestroyImage(img);
    return p;
  }
};

// quelm -no-reopen ... FILE with no server running starts one that takes every server switch
// of the usage: the window of the last run stays closed, no splash nor launch icon shows, the
// light colours and the font size are in force. Its restart keeps them (and brings back its
// own windows); a server that runs already says which switches it did not take.
TEST_F(ServerSwitches, TheServerStartedTakesThemItsRestartKeepsThemARunningOneNamesThem) {
  const std::string a = data + "/a.txt", b = data + "/b.txt", c = data + "/c.txt";
  const std::string d = data + "/d.txt";
  for (const std::string& f : {a, b, c, d}) write_file(f, "text\n");
  // A last run that leaves a window in the state.
  ASSERT_EQ(run({a}), 0) << log();
  unsigned long first = window_of("a.txt");
  ASSERT_NE(first, 0u) << log();
  const int plain_width = width_of(first);
  ASSERT_EQ(run({"-q"}), 0);
  ASSERT_TRUE(eventually(10000, [&] { return !port_open(); }));
  ASSERT_NE(read_file(home + "/.quelmstate").find(a), std::string::npos);

  const std::vector<std::vector<std::string>> kept = {
      {"-no-splash"}, {"-no-launch-icon"}, {"-alt-display"}, {"-fontsize", "20"}};
  ASSERT_EQ(
      run({"-no-reopen", "-no-splash", "-no-launch-icon", "-alt-display", "-fontsize", "20", b}), 0)
      << log();
  unsigned long bw = window_of("b.txt");
  ASSERT_NE(bw, 0u) << log();
  pid_t pid = e2e::listener_pid(port());
  std::vector<std::string> words = command_line(pid);
  for (const auto& w : kept) EXPECT_TRUE(has(words, w)) << w[0];
  EXPECT_TRUE(has(words, {"-no-reopen"}));
  // The window of the last run was not reopened (that happens before any request is served).
  EXPECT_EQ(windows_of(pid).size(), 1u);
  // No splash, no launch icon: the server's only windows are editor windows.
  EXPECT_EQ(windows_of(pid, true).size(), windows_of(pid).size());
  EXPECT_TRUE(eventually(5000, [&] { return middle_colour(bw) == 0xFFFFFF; }))
      << std::hex << middle_colour(bw);
  const int big_width = width_of(bw);
  EXPECT_GT(big_width, plain_width);

  // Esc a: the same process goes on with the switches, its window back.
  const std::vector<unsigned long> old = watch_windows(pid);
  keys(bw, "Escape a");
  ASSERT_TRUE(eventually(10000, [&] { return e2e::argv0_of(pid) == "quelm"; })) << log();
  ASSERT_TRUE(eventually(15000, [&] { return port_open(); }));
  ASSERT_TRUE(wait_gone(old, 10000)) << log();
  words = command_line(pid);
  for (const auto& w : kept) EXPECT_TRUE(has(words, w)) << w[0];
  EXPECT_NE(window_of("b.txt"), 0u);
  ASSERT_EQ(run({c}), 0) << log();
  unsigned long cw = window_of("c.txt");
  ASSERT_NE(cw, 0u);
  EXPECT_EQ(width_of(cw), big_width);
  EXPECT_TRUE(eventually(5000, [&] { return middle_colour(cw) == 0xFFFFFF; }))
      << std::hex << middle_colour(cw);
  EXPECT_EQ(windows_of(pid, true).size(), windows_of(pid).size());

  // A server that runs already: the file opens, and the switches are named as not taken.
  write_file(home + "/client.log", "");
  ASSERT_EQ(run({"-no-s", "-fontsize", "12", d}), 0) << log();
  unsigned long dw = window_of("d.txt");
  ASSERT_NE(dw, 0u);
  EXPECT_EQ(width_of(dw), big_width);
  EXPECT_NE(log().find(": the server already runs; -no-s, -fontsize 12 not taken\n"),
            std::string::npos)
      << log();
}

}  // namespace
