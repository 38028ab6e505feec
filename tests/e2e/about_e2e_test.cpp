// The daemon's start-up windows as a person sees them: the About window on a first run, the
// splash on later ones, and the launch icon with its click and right click.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace {

using e2e::E2eTest;

class StartupWindows : public E2eTest {
 protected:
  // The daemon's visible windows of size w x h (the splash and the icon have no title).
  std::vector<e2e::XWin> sized(int w, int h) {
    std::vector<e2e::XWin> out;
    for (const e2e::XWin& win : windows_of(0, true)) {
      int x, y, ww, hh;
      if (geometry_of(win.id, x, y, ww, hh) && ww == w && hh == h) out.push_back(win);
    }
    return out;
  }
  unsigned long about() {
    for (const e2e::XWin& w : windows_of(daemon.pid, true))
      if (w.name == "About Quelm") return w.id;
    return 0;
  }
  void stop_daemon() {
    kill(daemon.pid, SIGTERM);
    ASSERT_TRUE(wait_exit(daemon, 10000));
  }
  void start_plain(const std::vector<std::string>& extra) {
    std::vector<std::string> args{"-daemon"};
    args.insert(args.end(), extra.begin(), extra.end());
    daemon = start(args, "daemon.log");
    ASSERT_GT(daemon.pid, 0);
    ASSERT_TRUE(e2e::eventually(15000, [this] { return port_open(); })) << log("daemon.log");
  }
  void click(int x, int y, int button) {
    std::string cmd = "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) +
                      " click " + std::to_string(button);
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
};

// A first run (no configuration yet) shows the About window centred, and no splash; the next
// run shows the splash for three seconds instead, and no About window.
TEST_F(StartupWindows, FirstRunShowsAboutThenLaterRunsTheSplash) {
  start_plain({"-no-launch-icon"});
  ASSERT_TRUE(e2e::eventually(10000, [&] { return about() != 0; })) << log("daemon.log");
  int x, y, w, h;
  ASSERT_TRUE(geometry_of(about(), x, y, w, h));
  EXPECT_EQ(w, 360);
  EXPECT_EQ(h, 300);
  EXPECT_EQ(x, (1920 - 360) / 2);
  EXPECT_EQ(y, (1080 - 600) / 2);
  EXPECT_TRUE(sized(300, 234).empty()) << "no splash on a first run";
  // Ctrl-G hides it.
  keys(about(), "ctrl+g");
  EXPECT_TRUE(e2e::eventually(5000, [&] { return about() == 0; }));
  stop_daemon();

  start_plain({"-no-launch-icon"});
  ASSERT_TRUE(e2e::eventually(5000, [&] { return sized(300, 234).size() == 1; })) << "the splash";
  ASSERT_TRUE(geometry_of(sized(300, 234)[0].id, x, y, w, h));
  EXPECT_EQ(x, (1920 - 300) / 2);
  EXPECT_EQ(y, (1080 - 424) / 2);
  EXPECT_EQ(about(), 0u);
  EXPECT_TRUE(e2e::eventually(6000, [&] { return sized(300, 234).empty(); }))
      << "the splash hides after three seconds";
}

// The launch icon at the geometry of the configuration: a click opens an empty editor window,
// the right button shows the About window. -no-splash shows no splash.
TEST_F(StartupWindows, LaunchIconClickAndRightClick) {
  write_file(home + "/.quelmrc", "show_launch_icon = true\nlaunch_icon_geometry = 40x40+10-20\n");
  start_plain({"-no-splash"});
  ASSERT_TRUE(e2e::eventually(5000, [&] { return sized(40, 40).size() == 1; }))
      << log("daemon.log");
  EXPECT_TRUE(sized(300, 234).empty());
  int x, y, w, h;
  ASSERT_TRUE(geometry_of(sized(40, 40)[0].id, x, y, w, h));
  // "+10" reads as 11 and "-20" as -21 (so that +0 differs from no place at all).
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 1080 - 21 - 40 - 1);
  size_t before = windows_of(daemon.pid).size();
  click(x + 20, y + 20, 1);
  EXPECT_TRUE(wait_windows(daemon.pid, before + 1, "", 10000)) << log("daemon.log");
  EXPECT_EQ(about(), 0u);
  click(x + 20, y + 20, 3);
  EXPECT_TRUE(e2e::eventually(5000, [&] { return about() != 0; }));
  EXPECT_EQ(windows_of(daemon.pid).size(), before + 1);
}

}  // namespace
