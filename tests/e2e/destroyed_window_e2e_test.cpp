// Windows of the daemon destroyed by another X client (a desktop tool, a window manager gone
// wrong, `xdotool windowclose`): the daemon goes on, serves its clients, ends cleanly, and no
// unsaved text is lost.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace {

using e2e::E2eTest;
using e2e::eventually;
using e2e::exists;

class DestroyedWindow : public E2eTest {
 protected:
  unsigned long window_named(const std::string& part) {
    for (const e2e::XWin& w : windows_of(daemon.pid, true))
      if (w.name.find(part) != std::string::npos) return w.id;
    return 0;
  }
  // The daemon's visible windows of size w x h (the splash and the launch icon have no title).
  unsigned long window_sized(int w, int h) {
    // They carry no process number.
    for (const e2e::XWin& win : windows_of(0, true)) {
      int x, y, ww, hh;
      if (geometry_of(win.id, x, y, ww, hh) && ww == w && hh == h) return win.id;
    }
    return 0;
  }
  std::string daemon_log() { return log("daemon.log"); }
  bool said(const std::string& text) {
    return eventually(5000, [&] { return daemon_log().find(text) != std::string::npos; });
  }

  // Destroys a window of the daemon as another X client does.
  void destroy(unsigned long id) {
    ASSERT_NE(id, 0u);
    ASSERT_EQ(system(("xdotool windowclose " + std::to_string(id)).c_str()), 0);
  }

  // Opens file in a window of its own (the first file current, the others as tabs) and types
  // text into the current one.
  unsigned long open_and_type(const std::vector<std::string>& files, const std::string& part,
                              const std::string& text) {
    EXPECT_EQ(run(files), 0);
    EXPECT_TRUE(eventually(15000, [&] { return window_named(part) != 0; })) << daemon_log();
    unsigned long id = window_named(part);
    if (id && !text.empty()) type_text(id, text);
    usleep(300000);
    return id;
  }

  // The daemon lives on and serves a new client: its file opens in a window.
  void serves_a_client() {
    EXPECT_TRUE(!wait_exit(daemon, 300)) << "the daemon ended:\n" << daemon_log();
    const std::string c = data + "/c.txt";
    write_file(c, "gamma\n");
    EXPECT_EQ(run({c}), 0);
    EXPECT_TRUE(eventually(15000, [&] { return window_named("c.txt") != 0; })) << daemon_log();
  }

  // SIGTERM ends it as usual: status 0, every unsaved buffer kept as a backup.
  void ends_cleanly() {
    kill(daemon.pid, SIGTERM);
    ASSERT_TRUE(wait_exit(daemon, 20000)) << daemon_log();
    EXPECT_EQ(daemon.status, 0) << daemon_log();
    EXPECT_EQ(daemon_log().find("X Error of failed request"), std::string::npos) << daemon_log();
    // One line per kind of X error, however many came.
    std::istringstream lines(daemon_log());
    std::set<std::string> seen;
    for (std::string line; std::getline(lines, line);)
      if (line.find("X error") != std::string::npos) {
        EXPECT_TRUE(seen.insert(line).second) << "told twice: " << line;
      }
  }
};

// ---- Editor windows

struct EditorCase {
  const char* name;
  bool modified;      // text typed into b.txt, the current tab
  const char* setup;  // keys typed before the window is destroyed, or ""
  bool whole;         // the window comes back with its two tabs (a dialog was running)
};

void PrintTo(const EditorCase& c, std::ostream* os) {
  *os << c.name;
}

class DestroyedEditor : public DestroyedWindow, public ::testing::WithParamInterface<EditorCase> {};

// The buffers with unsaved changes come back in a new window, and the user is told; the
// others are closed as at a close. The daemon goes on, and SIGTERM keeps the kept buffers.
TEST_P(DestroyedEditor, UnsavedBuffersStayAndTheDaemonGoesOn) {
  const EditorCase& c = GetParam();
  start_daemon();
  const std::string a = data + "/a.txt", b = data + "/b.txt";
  write_file(a, "alpha\n");
  write_file(b, "beta\n");
  unsigned long first = open_and_type({a, b}, "b.txt", c.modified ? "kept " : "");
  ASSERT_NE(first, 0u);
  if (*c.setup) {
    keys(first, c.setup);
    usleep(500000);
  }
  ASSERT_NO_FATAL_FAILURE(destroy(first));
  if (c.modified || c.whole) {
    ASSERT_TRUE(eventually(10000, [&] {
      unsigned long again = window_named("b.txt");
      return again != 0 && again != first;
    })) << daemon_log();
    if (c.modified && !c.whole) {
      EXPECT_TRUE(said("destroyed by another program")) << daemon_log();
      EXPECT_TRUE(said(b)) << daemon_log();
    }
    if (c.whole) {
      keys(window_named("b.txt"), "ctrl+g");  // the dialog went on: it is ended
    } else {
      // Destroyed again, it comes back again.
      unsigned long second = window_named("b.txt");
      ASSERT_NO_FATAL_FAILURE(destroy(second));
      EXPECT_TRUE(eventually(10000, [&] {
        unsigned long again = window_named("b.txt");
        return again != 0 && again != second;
      })) << daemon_log();
    }
  } else {
    EXPECT_TRUE(said("held no unsaved change")) << daemon_log();
    EXPECT_TRUE(wait_windows(daemon.pid, 0, "b.txt", 10000));
  }
  ASSERT_NO_FATAL_FAILURE(serves_a_client());
  ASSERT_NO_FATAL_FAILURE(ends_cleanly());
  const std::string state = read_file(home + "/.quelmstate");
  if (c.modified) {
    EXPECT_EQ(read_file(data + "/._#b.txt"), "kept beta\n");
  } else {
    EXPECT_FALSE(exists(data + "/._#b.txt"));
  }
  EXPECT_FALSE(exists(data + "/._#a.txt"));
  // The tab of the file without changes was closed with the window, unless a dialog kept it.
  EXPECT_EQ(state.find(a) != std::string::npos, c.whole) << state;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DestroyedEditor,
    ::testing::Values(EditorCase{"TwoTabsOneModified", true, "", false},
                      EditorCase{"NothingModified", false, "", false},
                      EditorCase{"SplitPanes", true, "ctrl+x ctrl+space", false},
                      EditorCase{"PromptListShown", true, "ctrl+x ctrl+f", true}),
    [](const ::testing::TestParamInfo<EditorCase>& i) { return std::string(i.param.name); });

// A waiting client gets its "go" once its buffer is really closed: at once when nothing in the
// window was unsaved, and only when the window given back is closed otherwise.
TEST_F(DestroyedWindow, AWaitingClientGoesOnWhenItsBufferIsReallyClosed) {
  start_daemon();
  const std::string a = data + "/a.txt", b = data + "/b.txt";
  write_file(a, "alpha\n");
  write_file(b, "beta\n");

  e2e::Proc plain = start({"-w", a});
  ASSERT_TRUE(eventually(15000, [&] { return window_named("a.txt") != 0; })) << daemon_log();
  ASSERT_NO_FATAL_FAILURE(destroy(window_named("a.txt")));
  EXPECT_TRUE(wait_exit(plain, 10000)) << "no go for a window closed unmodified";
  EXPECT_EQ(plain.status, 0);

  e2e::Proc waiting = start({"-w", b});
  ASSERT_TRUE(eventually(15000, [&] { return window_named("b.txt") != 0; })) << daemon_log();
  unsigned long first = window_named("b.txt");
  type_text(first, "kept ");
  usleep(300000);
  ASSERT_NO_FATAL_FAILURE(destroy(first));
  ASSERT_TRUE(eventually(10000, [&] {
    unsigned long again = window_named("b.txt");
    return again != 0 && again != first;
  })) << daemon_log();
  EXPECT_FALSE(wait_exit(waiting, 1000)) << "go while the text is unsaved in a window";
  // Saved and closed by the user: now the client goes on.
  unsigned long back = window_named("b.txt");
  keys(back, "ctrl+x ctrl+s");
  ASSERT_TRUE(eventually(10000, [&] { return read_file(b) == "kept beta\n"; })) << read_file(b);
  keys(back, "ctrl+x ctrl+c");
  EXPECT_TRUE(wait_exit(waiting, 10000)) << daemon_log();
  EXPECT_EQ(waiting.status, 0);
  ASSERT_NO_FATAL_FAILURE(serves_a_client());
  ASSERT_NO_FATAL_FAILURE(ends_cleanly());
}

// ---- The daemon's other windows

struct OtherCase {
  const char* name;
  std::vector<std::string> daemon_args;  // after a first run that wrote the configuration
  bool first_run;                        // the daemon started on a fresh HOME
  const char* keys;                      // typed into the editor window to show the window
  const char* title;                     // the window's title, or "" for one found by its size
  int w, h;
  bool early;  // destroyed before the editor window opens (the splash shows three seconds)
  bool back;   // the window comes back (its close box does nothing)
};

void PrintTo(const OtherCase& c, std::ostream* os) {
  *os << c.name;
}

class DestroyedOther : public DestroyedWindow, public ::testing::WithParamInterface<OtherCase> {};

// The About window, the splash, the launch icon, the manual, the colour chooser: destroyed by
// another program, none takes the daemon or the unsaved text of an editor window with it.
TEST_P(DestroyedOther, TheDaemonAndTheUnsavedTextLiveOn) {
  const OtherCase& c = GetParam();
  if (!c.first_run) {
    // The first run writes the configuration; a key is added for the colour chooser.
    start_daemon();
    ASSERT_TRUE(eventually(15000, [&] { return window_named("About Quelm") != 0; }));
    kill(daemon.pid, SIGTERM);
    ASSERT_TRUE(wait_exit(daemon, 20000));
    std::string rc = read_file(home + "/.quelmrc");
    const std::string at = "^9 insert-numarg\\\n";
    size_t p = rc.find(at);
    ASSERT_NE(p, std::string::npos);
    rc.insert(p + at.size(), "@K insert-colour\\\n");
    write_file(home + "/.quelmrc", rc);
    std::vector<std::string> args{"-daemon"};
    args.insert(args.end(), c.daemon_args.begin(), c.daemon_args.end());
    daemon = start(args, "daemon.log");
    ASSERT_TRUE(eventually(15000, [this] { return port_open(); })) << daemon_log();
  } else {
    start_daemon();
  }
  auto target = [&]() -> unsigned long {
    return *c.title ? window_named(c.title) : window_sized(c.w, c.h);
  };
  if (!*c.keys) {
    ASSERT_TRUE(eventually(10000, [&] { return target() != 0; })) << daemon_log();
  }
  unsigned long gone = 0;
  if (c.early) {
    gone = target();
    ASSERT_NO_FATAL_FAILURE(destroy(gone));
  }
  const std::string a = data + "/a.txt";
  write_file(a, "alpha\n");
  unsigned long editor = open_and_type({a}, "a.txt", "kept ");
  ASSERT_NE(editor, 0u);
  if (*c.keys) {
    keys(editor, c.keys);
    ASSERT_TRUE(eventually(10000, [&] { return target() != 0; })) << daemon_log();
  }
  if (!c.early) {
    gone = target();
    ASSERT_NO_FATAL_FAILURE(destroy(gone));
  }
  if (c.back) {
    EXPECT_TRUE(eventually(10000, [&] { return target() != 0 && target() != gone; }))
        << daemon_log();
  } else {
    EXPECT_TRUE(eventually(10000, [&] { return target() == 0; })) << daemon_log();
  }
  // A dialog given a new window is ended as the user would.
  if (std::string(c.name) == "ColourChooser") {
    keys(target(), "ctrl+g");
    EXPECT_TRUE(eventually(10000, [&] { return target() == 0; }));
  }
  EXPECT_EQ(window_named("a.txt"), editor) << "the editor window is untouched";
  ASSERT_NO_FATAL_FAILURE(serves_a_client());
  ASSERT_NO_FATAL_FAILURE(ends_cleanly());
  EXPECT_EQ(read_file(data + "/._#a.txt"), "kept alpha\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DestroyedOther,
    ::testing::Values(OtherCase{"About", {}, true, "", "About Quelm", 0, 0, false, false},
                      // Shown again by the toolkit, it hides at its time.
                      OtherCase{
                          "Splash", {"-no-launch-icon"}, false, "", "", 300, 234, true, false},
                      OtherCase{"LaunchIcon", {"-no-splash"}, false, "", "", 48, 48, false, true},
                      OtherCase{"Manual",
                                {"-no-splash", "-no-launch-icon"},
                                false,
                                "Escape Escape",
                                "Quelm Documentation",
                                0,
                                0,
                                false,
                                false},
                      OtherCase{"ColourChooser",
                                {"-no-splash", "-no-launch-icon"},
                                false,
                                "alt+k",
                                "Choose colour",
                                0,
                                0,
                                false,
                                true}),
    [](const ::testing::TestParamInfo<OtherCase>& i) { return std::string(i.param.name); });

}  // namespace
