// The client's command-line scan: role switches, records, geometry per file, refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/logic/client.h"

namespace {

using Action = client::ClientArgs::Action;

client::ClientArgs scan(std::vector<std::string> words, const std::string& cwd = "/tmp") {
  words.insert(words.begin(), "quelm");
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  argv.push_back(nullptr);
  return client::scan_client_args(int(words.size()), argv.data(), cwd, 4321);
}

}  // namespace

TEST(TcpClientArgs, RoleSwitches) {
  struct Case {
    std::vector<std::string> words;
    Action action;
    bool debug, quit;
  } cases[] = {
      {{}, Action::SEND, false, false},
      {{"-I"}, Action::LIST_OLDEST, false, false},
      {{"-i"}, Action::LIST_NEWEST, false, false},
      {{"-q"}, Action::SEND, false, true},
      {{"-quit"}, Action::SEND, false, true},
      {{"-b"}, Action::SEND, true, false},
      // Switches match as prefixes of their long forms; anything else is no switch.
      {{"-bx"}, Action::USAGE, false, false},
      {{"-design.txt"}, Action::USAGE, false, false},
      {{"-leading.txt"}, Action::USAGE, false, false},
      {{"-deb"}, Action::SEND, true, false},
      {{"-qu"}, Action::SEND, false, true},
      {{"-quiet"}, Action::USAGE, false, false},
      // "--" ends the switches: what follows is a file, whatever it looks like.
      {{"--", "-design.txt", "-i", "-q"}, Action::SEND, false, false},
      {{"-b", "--", "-x"}, Action::SEND, true, false},
      {{"-de"}, Action::SEND, true, false},
      {{"-debug", "-b"}, Action::SEND, true, false},
      {{"-d"}, Action::SEND, false, false},
      {{"-alt", "-no-splash", "-r", "-s", "-l", "-v", "-f", "-w", "/a"},
       Action::SEND,
       false,
       false},
      {{"-"}, Action::USAGE, false, false},
      {{"-H"}, Action::USAGE, false, false},
      {{"-x"}, Action::USAGE, false, false},
      {{"-c"}, Action::USAGE, false, false},
      {{"-e"}, Action::USAGE, false, false},
      {{"-0"}, Action::USAGE, false, false},
      // The value of -g is not a switch, even when it begins with '-'.
      {{"-g", "-0-0", "/a"}, Action::SEND, false, false},
      {{"-g", "-i"}, Action::ERROR, false, false},
      // A bad switch anywhere wins over everything else.
      {{"/a", "-x"}, Action::USAGE, false, false},
      {{"-q", "-i"}, Action::LIST_NEWEST, false, true},
  };
  for (const Case& c : cases) {
    client::ClientArgs a = scan(c.words);
    std::string what = c.words.empty() ? "(none)" : c.words[0];
    EXPECT_EQ(a.action, c.action) << what;
    if (a.action == Action::SEND) {
      EXPECT_EQ(a.debug, c.debug) << what;
      EXPECT_EQ(a.request.quit, c.quit) << what;
    }
  }
}

TEST(TcpClientArgs, RecordsAndGeometry) {
  client::ClientArgs a = scan({"-w", "-g", "+0-0", "a.c", "~/b", "/abs/c", "-w"});
  EXPECT_EQ(a.action, Action::ERROR);
  EXPECT_EQ(a.error, "quelm: no option after file names.\n");

  a = scan({"-w", "-w", "-f", "-g", "+0-0", "a.c", "~/b", "/abs/c"});
  ASSERT_EQ(a.action, Action::SEND);
  EXPECT_EQ(a.request.wait_pid, 4321);
  EXPECT_TRUE(a.request.fundamental);
  ASSERT_EQ(a.request.files.size(), 3u);
  EXPECT_STREQ(a.request.files[0].path, "/tmp/a.c");
  EXPECT_EQ(a.request.files[0].x, 1);
  EXPECT_EQ(a.request.files[0].y, -1);
  EXPECT_EQ(a.request.files[0].w, -1);
  EXPECT_STREQ(a.request.files[1].path, "/tmp/~/b") << "a tilde name is relative";
  EXPECT_EQ(a.request.files[1].x, 0) << "-g applies to the next file only";
  EXPECT_STREQ(a.request.files[2].path, "/abs/c");

  // A geometry that no file takes gives one record with an empty path.
  a = scan({"-g", "80x24"});
  ASSERT_EQ(a.request.files.size(), 1u);
  EXPECT_STREQ(a.request.files[0].path, "");
  EXPECT_EQ(a.request.files[0].w, 80);
  EXPECT_EQ(a.request.files[0].h, 24);

  // An option between -g and the file does not lose the geometry, and a
  // second -g replaces the first.
  a = scan({"-g", "80x24", "-f", "-g", "90x30", "a"});
  ASSERT_EQ(a.request.files.size(), 1u);
  EXPECT_STREQ(a.request.files[0].path, "/tmp/a");
  EXPECT_EQ(a.request.files[0].w, 90);

  a = scan({"a"}, "/");
  EXPECT_STREQ(a.request.files[0].path, "/a");

  // After "--" names that begin with '-' are files, and an option-like name after a file is
  // no option.
  a = scan({"-w", "--", "-leading.txt", "-w", "--"});
  ASSERT_EQ(a.action, Action::SEND) << a.error;
  EXPECT_EQ(a.request.wait_pid, 4321);
  ASSERT_EQ(a.request.files.size(), 3u);
  EXPECT_STREQ(a.request.files[0].path, "/tmp/-leading.txt");
  EXPECT_STREQ(a.request.files[1].path, "/tmp/-w");
  EXPECT_STREQ(a.request.files[2].path, "/tmp/--");

  a = scan({});
  EXPECT_TRUE(a.request.files.empty());
  EXPECT_EQ(a.request.wait_pid, -1);
}

// The server's switches, in any of their forms, are kept in the order given (each once) for a
// daemon the client starts, with the size of -fontsize; the request is as without them.
TEST(TcpClientArgs, ServerSwitchesArePassedOnToAStartedDaemon) {
  client::ClientArgs a = scan(
      {"-r", "-no-s", "-l", "-alt", "-fo", "14", "-no-qu", "-no-reopen", "-g", "80x24", "a.txt"});
  ASSERT_EQ(a.action, Action::SEND) << a.error;
  ASSERT_EQ(a.request.files.size(), 1u);
  EXPECT_STREQ(a.request.files[0].path, "/tmp/a.txt");
  EXPECT_EQ(a.request.files[0].w, 80);
  std::vector<std::string> typed;
  for (const auto& s : a.server_switches) typed.push_back(s.typed);
  EXPECT_EQ(typed, (std::vector<std::string>{"-r", "-no-s", "-l", "-alt", "-fo 14", "-no-qu"}));
  EXPECT_EQ(client::daemon_command("/bin/quelm", false, a.server_switches),
            (std::vector<std::string>{"/bin/quelm", "-daemon", "-no-reopen", "-no-splash",
                                      "-no-launch-icon", "-alt-display", "-fontsize", "14",
                                      "-no-quelmrc"}));
  EXPECT_EQ(client::daemon_command("/bin/quelm", true, {}),
            (std::vector<std::string>{"/bin/quelm", "-debug", "-daemon"}));
  // A server that runs already did not take them: the client names them as given.
  EXPECT_EQ(client::switches_not_taken("quelm", a.server_switches),
            "quelm: the server already runs; -r, -no-s, -l, -alt, -fo 14, -no-qu not taken\n");
  EXPECT_EQ(client::switches_not_taken("quelm", scan({"-f", "-w", "a"}).server_switches), "");
  // -fontsize needs its size, which a daemon would refuse to start without.
  a = scan({"-fontsize"});
  EXPECT_EQ(a.action, Action::ERROR);
  EXPECT_EQ(a.error, "usage: quelm -f(ontsize) number\n");
}

TEST(TcpClientArgs, Refusals) {
  std::string long_name = "/" + std::string(255, 'n');  // 256 bytes: no room for the NUL
  struct Case {
    std::vector<std::string> words;
    std::string cwd;
    std::string error;
  } cases[] = {
      {{"-g", "0x0+1+1", "a"}, "/tmp", "invalid geometry: '-g 0x0+1+1' (-g [WxH][+-X+-Y])\n"},
      {{"-g"}, "/tmp", "invalid geometry: '-g ' (-g [WxH][+-X+-Y])\n"},
      {{long_name}, "/tmp", "quelm: file name too long: '" + long_name + "'\n"},
      {{std::string(251, 'r')},
       "/tmp",
       "quelm: file name too long: '/tmp/" + std::string(251, 'r') + "'\n"},
      {{"rel"}, "", "quelm: cannot find the current directory.\n"},
  };
  for (const Case& c : cases) {
    client::ClientArgs a = scan(c.words, c.cwd);
    EXPECT_EQ(a.action, Action::ERROR) << c.error;
    EXPECT_EQ(a.error, c.error);
  }
  // 255 bytes fit.
  client::ClientArgs ok = scan({"/" + std::string(254, 'n')});
  EXPECT_EQ(ok.action, Action::SEND);
  ok = scan({std::string(250, 'r')});
  EXPECT_EQ(ok.action, Action::SEND);

  std::vector<std::string> many(64, "/f");
  EXPECT_EQ(scan(many).action, Action::SEND);
  many.push_back("/g");
  client::ClientArgs a = scan(many);
  EXPECT_EQ(a.action, Action::ERROR);
  EXPECT_EQ(a.error, "quelm: too many files (at most 64).\n");
}

// A quit order still has its whole line checked, and a bad line sends nothing.
TEST(TcpClientArgs, QuitChecksTheRestOfTheLine) {
  client::ClientArgs a = scan({"-q", "a.c", "-w"});
  EXPECT_EQ(a.action, Action::ERROR);
  EXPECT_EQ(a.error, "quelm: no option after file names.\n");
  a = scan({"-q", "-g", "0x0"});
  EXPECT_EQ(a.action, Action::ERROR);
  EXPECT_EQ(a.error, "invalid geometry: '-g 0x0' (-g [WxH][+-X+-Y])\n");

  // -w -q sends the client's pid with the quit order, and nothing else.
  a = scan({"-w", "-q"});
  ASSERT_EQ(a.action, Action::SEND);
  EXPECT_TRUE(a.request.quit);
  EXPECT_EQ(a.request.wait_pid, 4321);
  a = scan({"-q", "a.c"});
  ASSERT_EQ(a.action, Action::SEND);
  EXPECT_TRUE(a.request.quit);
  EXPECT_EQ(a.request.wait_pid, -1);
  EXPECT_TRUE(a.request.files.empty());
}
