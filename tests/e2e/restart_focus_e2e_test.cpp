// After a restart (restart-the-editor, SIGTERM and a new start, a fatal signal) the keyboard
// goes back to the window and tab that had it: the next line typed lands where it was going.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace {

using e2e::argv0_of;
using e2e::E2eTest;
using e2e::eventually;

// How the program ends and comes back.
enum class Restart { RESTART_COMMAND, SIGTERM_AND_START, FAULT };

class RestartFocus : public E2eTest, public ::testing::WithParamInterface<Restart> {
 protected:
  unsigned long window_named(const std::string& part) {
    for (const e2e::XWin& w : windows_of(daemon.pid))
      if (w.name.find(part) != std::string::npos) return w.id;
    return 0;
  }
};

TEST_P(RestartFocus, TheWindowAndTabThatHadTheKeyboardGetItBack) {
  start_daemon();  // the first run writes the configuration: the next ones restore
  const std::string a = data + "/a.txt", b = data + "/b.txt", c = data + "/c.txt";
  write_file(a, "alpha\n");
  write_file(b, "beta\n");
  write_file(c, "gamma\n");
  // The older window holds a and b, with a, its first tab, current; the newer one c.
  ASSERT_EQ(run({a, b}), 0);
  ASSERT_TRUE(wait_windows(daemon.pid, 1, "b.txt", 15000)) << log("daemon.log");
  int x, y, w, h;
  ASSERT_TRUE(geometry_of(window_named("b.txt"), x, y, w, h));
  std::string click = "xdotool mousemove " + std::to_string(x + 15) + " " + std::to_string(y + 7) +
                      " click 1";  // the first tab's label
  ASSERT_EQ(system(click.c_str()), 0);
  ASSERT_TRUE(wait_windows(daemon.pid, 1, "a.txt", 5000));
  ASSERT_EQ(run({c}), 0);
  ASSERT_TRUE(wait_windows(daemon.pid, 1, "c.txt", 15000)) << log("daemon.log");
  // A new window takes the keyboard once the program is idle: it is c's before the user's.
  ASSERT_TRUE(eventually(10000, [&] { return focus_window() == window_named("c.txt"); }));
  // The user types into a: the keyboard is there when the program ends.
  unsigned long before = window_named("a.txt");
  type_text(before, "typed ");
  usleep(300000);

  const std::vector<unsigned long> old = watch_windows(daemon.pid);
  switch (GetParam()) {
    case Restart::RESTART_COMMAND:
      keys(before, "Escape a");
      break;
    case Restart::SIGTERM_AND_START:
      kill(daemon.pid, SIGTERM);
      ASSERT_TRUE(wait_exit(daemon, 10000));
      start_daemon();
      break;
    case Restart::FAULT:
      kill(daemon.pid, SIGSEGV);
      break;
  }
  // A restarted program runs as "quelm" (in the same process); the windows found once those
  // from before are gone are its own (one may even have the id of an old one).
  if (GetParam() != Restart::SIGTERM_AND_START) {
    ASSERT_TRUE(eventually(10000, [&] { return argv0_of(daemon.pid) == "quelm"; }));
  }
  ASSERT_TRUE(wait_gone(old, 10000));
  ASSERT_TRUE(eventually(15000, [&] {
    return window_named("a.txt") != 0 && window_named("c.txt") != 0;
  })) << log("daemon.log");
  unsigned long after = window_named("a.txt");
  EXPECT_TRUE(eventually(10000, [&] { return focus_window() == after; }))
      << "the keyboard is in window " << focus_window() << ", not in a.txt's " << after;

  // Typed with no window chosen: the keys go where the keyboard is.
  ASSERT_EQ(system("xdotool type --delay 60 'more '"), 0);
  ASSERT_EQ(system("xdotool key --delay 60 ctrl+x ctrl+s"), 0);
  EXPECT_TRUE(eventually(10000, [&] { return read_file(a) == "typed more alpha\n"; }))
      << "a.txt: '" << read_file(a) << "'\n"
      << log("daemon.log");
  EXPECT_EQ(read_file(b), "beta\n");
  EXPECT_EQ(read_file(c), "gamma\n");
}

INSTANTIATE_TEST_SUITE_P(Ways, RestartFocus,
                         ::testing::Values(Restart::RESTART_COMMAND, Restart::SIGTERM_AND_START,
                                           Restart::FAULT),
                         [](const ::testing::TestParamInfo<Restart>& i) {
                           switch (i.param) {
                             case Restart::RESTART_COMMAND:
                               return std::string("RestartCommand");
                             case Restart::SIGTERM_AND_START:
                               return std::string("SigtermAndStart");
                             default:
                               return std::string("Sigsegv");
                           }
                         });

}  // namespace
