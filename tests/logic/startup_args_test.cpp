// The start-up scans of the command line, the language, the stack limit, the
// restart line and the removal of the undo directory.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "shell/logic/client.h"
#include "shell/logic/startup.h"

namespace {

using startup::RoleScan;

std::vector<const char*> argv_of(const std::vector<std::string>& args) {
  std::vector<const char*> v{"quelm"};
  for (const std::string& a : args) v.push_back(a.c_str());
  v.push_back(nullptr);
  return v;
}

RoleScan role(const std::vector<std::string>& args) {
  std::vector<const char*> v = argv_of(args);
  return startup::scan_role(int(v.size()) - 1, v.data());
}

startup::DaemonOptions daemon_opts(const std::vector<std::string>& args, bool wait = false) {
  std::vector<const char*> v = argv_of(args);
  return startup::scan_daemon(int(v.size()) - 1, v.data(), wait);
}

enum Outcome { CLIENT, DAEMON, VIEW, RUN_CLIENT_NOW, EXIT0, UNKNOWN1, WAIT_USAGE1 };

TEST(StartupScan, RoleByTable) {
  struct Case {
    std::vector<std::string> args;
    Outcome want;
  } cases[] = {
      {{}, CLIENT},
      {{"a.c"}, CLIENT},
      {{"-daemon", "-q"}, EXIT0},           // a daemon asked to quit itself: nothing to do
      {{"-q", "-daemon"}, RUN_CLIENT_NOW},  // the client asks the running daemon to quit
      {{"-d"}, DAEMON},                     // a lone -d is a prefix of -daemon
      {{"-da"}, DAEMON},
      {{"-daemonx"}, UNKNOWN1},  // longer than -daemon: no switch at all
      {{"-de"}, CLIENT},         // -de is the debug switch
      {{"-debug", "a"}, CLIENT},
      {{"-v"}, VIEW},
      {{"-d", "-v"}, VIEW},  // -v works while a daemon runs: no socket
      {{"-i"}, RUN_CLIENT_NOW},
      {{"-I"}, RUN_CLIENT_NOW},
      {{"-"}, UNKNOWN1},
      {{"-x"}, UNKNOWN1},
      {{"-A"}, UNKNOWN1},
      {{"-c"}, UNKNOWN1},
      {{"-h"}, UNKNOWN1},
      // A name that looks like a switch is none: it is refused, not taken for another.
      {{"-leading.txt"}, UNKNOWN1},
      {{"-design.txt"}, UNKNOWN1},
      {{"-quiet"}, UNKNOWN1},
      {{"-debugging"}, UNKNOWN1},
      {{"-deb", "a"}, CLIENT},
      // After "--" every argument is a file.
      {{"--", "-leading.txt"}, CLIENT},
      {{"--", "-daemon", "-q", "-i", "-x"}, CLIENT},
      {{"-d", "--", "-v"}, DAEMON},
      {{"-w", "--", "-a"}, CLIENT},
      {{"-g", "-0-0", "a"}, CLIENT},  // the value of -g is no switch
      {{"-f", "12", "x"}, CLIENT},
      {{"-g", "80x24"}, CLIENT},
      {{"-no"}, CLIENT},
      {{"-w"}, WAIT_USAGE1},  // -w needs a file after it
      {{"-w", "-d"}, WAIT_USAGE1},
      {{"-w", "a"}, CLIENT},
      {{"-d", "-w", "a"}, DAEMON},
      {{"-w", "-q"}, WAIT_USAGE1},  // the first scan checks -w before it meets -q
  };
  for (const Case& c : cases) {
    std::string what;
    for (const std::string& a : c.args) what += a + " ";
    RoleScan r = role(c.args);
    switch (c.want) {
      case CLIENT:
      case DAEMON:
      case VIEW:
        ASSERT_EQ(r.next, RoleScan::Next::GO_ON) << what;
        EXPECT_EQ(r.daemon, c.want == DAEMON || (c.want == VIEW && c.args[0] == "-d")) << what;
        EXPECT_EQ(r.view, c.want == VIEW) << what;
        break;
      case RUN_CLIENT_NOW:
        EXPECT_EQ(r.next, RoleScan::Next::RUN_CLIENT) << what;
        break;
      case EXIT0:
        EXPECT_EQ(r.next, RoleScan::Next::EXIT) << what;
        EXPECT_EQ(r.status, 0) << what;
        EXPECT_EQ(r.message, "") << what;
        break;
      case UNKNOWN1:
        EXPECT_EQ(r.next, RoleScan::Next::EXIT) << what;
        EXPECT_EQ(r.status, 1) << what;
        EXPECT_EQ(r.message, "quelm: unknown switch: '" + c.args[0] + "'\n" + client::USAGE_TEXT)
            << what;
        break;
      case WAIT_USAGE1:
        EXPECT_EQ(r.next, RoleScan::Next::EXIT) << what;
        EXPECT_EQ(r.status, 1) << what;
        EXPECT_EQ(r.message, "usage: quelm [options] -w file_1 ... file_N\n") << what;
        break;
    }
  }
  EXPECT_TRUE(role({"-a"}).alt_display);
  EXPECT_TRUE(role({"-alt-display"}).alt_display);
  EXPECT_FALSE(role({"-alt-displayx"}).alt_display);
  EXPECT_TRUE(role({"-w", "a"}).wait);
}

TEST(StartupScan, GlobalSwitches) {
  struct Case {
    std::vector<std::string> args;
    bool debug, no_quelmrc;
  } cases[] = {
      {{}, false, false},
      {{"-b"}, true, false},
      {{"-bx"}, false, false},
      {{"-de"}, true, false},
      {{"-debugging"}, false, false},
      {{"-design.txt"}, false, false},
      {{"--", "-debug", "-no-quelmrc"}, false, false},
      {{"-g", "-b"}, false, false},
      {{"-d"}, false, false},
      {{"-no-qu"}, false, true},
      {{"-no-quelmrc"}, false, true},
      {{"-no-q"}, false, false},
      {{"a", "-b", "-no-quelmrc"}, true, true},
      {{"-no-quelmrcX"}, false, false},
  };
  for (const Case& c : cases) {
    std::vector<const char*> v = argv_of(c.args);
    startup::GlobalSwitches g = startup::scan_global(int(v.size()) - 1, v.data());
    EXPECT_EQ(g.debug, c.debug) << (c.args.empty() ? "" : c.args[0]);
    EXPECT_EQ(g.no_quelmrc, c.no_quelmrc) << (c.args.empty() ? "" : c.args[0]);
  }
}

TEST(StartupScan, DaemonOptionsAndFiles) {
  {
    // -f then a number: the font size, and the file after it is opened.
    auto o = daemon_opts({"-d", "-f", "12", "x"});
    ASSERT_TRUE(o.ok) << o.message;
    EXPECT_TRUE(o.font_size_given);
    EXPECT_EQ(o.font_size, 12);
    EXPECT_FALSE(o.fundamental);
    ASSERT_EQ(o.files.size(), 1u);
    EXPECT_STREQ(o.files[0].path, "x");
    EXPECT_EQ(o.files[0].x, 0);
    EXPECT_EQ(o.files[0].y, 0);
    EXPECT_EQ(o.files[0].w, -1);
    EXPECT_EQ(o.files[0].h, -1);
  }
  {
    // -f then a name: the Fundamental mode, and the name is a file.
    auto o = daemon_opts({"-d", "-f", "x"});
    ASSERT_TRUE(o.ok);
    EXPECT_TRUE(o.fundamental);
    EXPECT_FALSE(o.font_size_given);
    ASSERT_EQ(o.files.size(), 1u);
  }
  {
    auto o = daemon_opts({"-fontsize", "0x10", "-fu", "a", "b"});
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.font_size, 16);  // base 0: hexadecimal accepted
    EXPECT_TRUE(o.fundamental);
    EXPECT_EQ(o.files.size(), 2u);
  }
  {
    // After "--" every argument is a file.
    auto o = daemon_opts({"-d", "--", "-leading.txt", "-x"});
    ASSERT_TRUE(o.ok) << o.message;
    ASSERT_EQ(o.files.size(), 2u);
    EXPECT_STREQ(o.files[0].path, "-leading.txt");
    EXPECT_STREQ(o.files[1].path, "-x");
  }
  {
    // -w before a file: no command-line file is opened.
    auto o = daemon_opts({"-d", "-w", "a"}, true);
    ASSERT_TRUE(o.ok);
    EXPECT_TRUE(o.files.empty());
  }
  struct Flags {
    std::vector<std::string> args;
    bool no_splash, no_reopen, no_launch_icon;
  } flags[] = {
      {{"-no"}, false, false, false},  // a prefix of -no-fork
      {{"-n"}, false, false, false},
      {{"-no-s"}, true, false, false},
      {{"-s"}, true, false, false},
      {{"-no-splash"}, true, false, false},
      {{"-no-r"}, false, true, false},
      {{"-r"}, false, true, false},
      {{"-no-l"}, false, false, true},
      {{"-l"}, false, false, true},

      {{"-no-quelmrc", "-b", "-debug", "-daemon", "-alt"}, false, false, false},
      {{"-g", "80x24+1-1"}, false, false, false},
      {{"-g", "-0-0"}, false, false, false},
  };
  for (const Flags& f : flags) {
    auto o = daemon_opts(f.args);
    ASSERT_TRUE(o.ok) << f.args[0] << ": " << o.message;
    EXPECT_EQ(o.no_splash, f.no_splash) << f.args[0];
    EXPECT_EQ(o.no_reopen, f.no_reopen) << f.args[0];
    EXPECT_EQ(o.no_launch_icon, f.no_launch_icon) << f.args[0];
    EXPECT_TRUE(o.files.empty()) << f.args[0];
  }
}

TEST(StartupScan, DaemonRefusals) {
  const std::string usage = client::USAGE_TEXT;
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"-d", "-x"}, "quelm: unknown switch: '-x'\n" + usage},
      {{"-c"}, "quelm: unknown switch: '-c'\n" + usage},
      {{"-0"}, "quelm: unknown switch: '-0'\n" + usage},
      {{"-dx"}, "quelm: unknown switch: '-dx'\n" + usage},
      {{"-ax"}, "quelm: unknown switch: '-ax'\n" + usage},
      {{"-nox"}, "quelm: unknown switch: '-nox'\n" + usage},
      {{"-no-x"}, "quelm: unknown switch: '-no-x'\n" + usage},
      {{"-fx"}, "quelm: unknown switch: '-fx'\n" + usage},
      {{"-lx"}, "quelm: unknown switch: '-lx'\n" + usage},
      {{"-leading.txt"}, "quelm: unknown switch: '-leading.txt'\n" + usage},
      {{"-sx"}, "quelm: unknown switch: '-sx'\n" + usage},
      {{"-f"}, "usage: quelm -f(ontsize) number\n   or: quelm -f(undamental) file_1 ... file_N\n"},
      {{"-fo"}, "usage: quelm -f(ontsize) number\n"},
      {{"-g"}, "Bad geometry spec: '' (+-X+-Y)\n"},
      {{"-g", "0x0+1+1"}, "Bad geometry spec: '0x0+1+1' (+-X+-Y)\n"},
      {{"-g", "junk"}, "Bad geometry spec: 'junk' (+-X+-Y)\n"},
      {{std::string(300, 'a')}, "quelm: file name too long: '" + std::string(300, 'a') + "'\n"},
  };
  for (const Case& c : cases) {
    auto o = daemon_opts(c.args);
    EXPECT_FALSE(o.ok) << c.args[0];
    EXPECT_EQ(o.message, c.message) << c.args[0];
    EXPECT_TRUE(o.files.empty());
  }
  std::vector<std::string> many(65, "f");
  EXPECT_FALSE(daemon_opts(many).ok);
  many.pop_back();
  EXPECT_EQ(daemon_opts(many).files.size(), 64u);
}

TEST(StartupEnvironment, LanguageAndCharset) {
  struct Case {
    const char* lang;
    const char* want_lang;
    const char* want_charset;
  } cases[] = {
      {nullptr, "en", "ISO-8859-1"},
      {"C", "en", "ISO-8859-1"},
      {"C.UTF-8", "en", "UTF-8"},
      {"POSIX", "en", "ISO-8859-1"},
      {"fr_FR.UTF-8", "fr", "UTF-8"},
      {"de_DE", "de", "ISO-8859-1"},
      {"fr_FR.ISO-8859-15", "fr", "ISO-8859-15"},
      {"", "en", "ISO-8859-1"},
      {"x", "en", "ISO-8859-1"},
  };
  for (const Case& c : cases) {
    startup::LangInfo li = startup::parse_lang(c.lang);
    EXPECT_EQ(li.lang, c.want_lang) << (c.lang ? c.lang : "(unset)");
    EXPECT_EQ(li.charset, c.want_charset) << (c.lang ? c.lang : "(unset)");
  }
}

TEST(StartupEnvironment, StackLimitRaisedButCapped) {
  const rlim_t MiB = rlim_t(1) << 20;
  EXPECT_EQ(startup::raised_stack_limit(8 * MiB, RLIM_INFINITY), 64 * MiB);
  EXPECT_EQ(startup::raised_stack_limit(8 * MiB, 16 * MiB), 16 * MiB);
  EXPECT_EQ(startup::raised_stack_limit(8 * MiB, 1024 * MiB), 64 * MiB);
  EXPECT_EQ(startup::raised_stack_limit(128 * MiB, RLIM_INFINITY), 128 * MiB);  // never lowered
  EXPECT_EQ(startup::raised_stack_limit(RLIM_INFINITY, RLIM_INFINITY), RLIM_INFINITY);
}

TEST(StartupRestart, CommandLine) {
  startup::RestartFlags f;
  EXPECT_EQ(startup::restart_args(f), (std::vector<std::string>{"quelm", "-daemon", "-no-splash"}));
  f.alt_display = f.debug = true;
  f.show_launch_icon = false;
  f.geometry = "+10-10";
  EXPECT_EQ(startup::restart_args(f),
            (std::vector<std::string>{"quelm", "-daemon", "-no-splash", "-alt-display", "-debug",
                                      "-no-launch-icon", "-g", "+10-10"}));
  // A daemon started without the rc file (which may not parse) restarts without it.
  f = startup::RestartFlags();
  f.no_quelmrc = true;
  EXPECT_EQ(startup::restart_args(f),
            (std::vector<std::string>{"quelm", "-daemon", "-no-splash", "-no-quelmrc"}));
  // So is one started with a font size: the new process keeps it.
  f = startup::RestartFlags();
  f.font_size = "18";
  EXPECT_EQ(startup::restart_args(f),
            (std::vector<std::string>{"quelm", "-daemon", "-no-splash", "-fontsize", "18"}));
}

TEST(StartupRestart, CleanDirRemovesOnlyUndoLogs) {
  char tmpl[] = "/tmp/quelm-test-cleandir-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  auto touch = [&](const std::string& name) { std::ofstream(dir + "/" + name) << "x"; };
  touch("U-1");
  touch("U-22");
  startup::clean_dir(dir.c_str());
  struct stat st;
  EXPECT_NE(stat(dir.c_str(), &st), 0);  // only logs: the directory is gone

  char tmpl2[] = "/tmp/quelm-test-cleandir-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl2), nullptr);
  dir = tmpl2;
  // Only the program's own log names go: the user's files that begin with U stay.
  const char* kept[] = {"keep", "Ubuntu-notes.txt", "Urgent-todo.txt", "U-", "U-12a", "U1"};
  touch("U-1");
  for (const char* k : kept) touch(k);
  startup::clean_dir(dir.c_str());
  EXPECT_NE(stat((dir + "/U-1").c_str(), &st), 0);
  for (const char* k : kept) EXPECT_EQ(stat((dir + "/" + k).c_str(), &st), 0) << k;
  for (const char* k : kept) unlink((dir + "/" + k).c_str());
  rmdir(dir.c_str());
  startup::clean_dir("/nonexistent/quelm-test-dir");  // nothing happens
}

// The undo directory's name may lead elsewhere (a link), or the directory may be open to
// others: nothing in it is removed.
TEST(StartupRestart, CleanDirTouchesNoFolderButAPrivateOne) {
  char tmpl[] = "/tmp/quelm-test-cleandir-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string top = tmpl, folder = top + "/folder", link = top + "/undo";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(symlink(folder.c_str(), link.c_str()), 0);
  std::ofstream(folder + "/U-3") << "x";
  struct stat st;
  for (int mode : {0700, 0777, 0750}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(chmod(folder.c_str(), mode_t(mode)), 0);
    startup::clean_dir(link.c_str());  // through the link: never
    EXPECT_EQ(stat((folder + "/U-3").c_str(), &st), 0);
    EXPECT_EQ(lstat(link.c_str(), &st), 0);
    if (mode != 0700) {
      startup::clean_dir(folder.c_str());  // open to others: not the program's own folder
      EXPECT_EQ(stat((folder + "/U-3").c_str(), &st), 0);
    }
  }
  if (geteuid() == 0) {
    ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    startup::clean_dir(folder.c_str());  // another user's
    EXPECT_EQ(stat((folder + "/U-3").c_str(), &st), 0);
  }
  unlink((folder + "/U-3").c_str());
  rmdir(folder.c_str());
  unlink(link.c_str());
  rmdir(top.c_str());
}

}  // namespace
