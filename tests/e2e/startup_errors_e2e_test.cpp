// A daemon that stops at start on an error in its configuration: the user who ran the command
// hears the real cause (the file, its line, the error) and how to start without the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace {

using e2e::E2eTest;

class StartupErrors : public E2eTest {};

TEST_F(StartupErrors, AConfigurationErrorIsToldToTheClientWithTheWayToStartAnyway) {
  const std::string inc = home + "/more.rc";
  write_file(inc, "fontsize = 12\n\nwarp_pointr = true\n");
  struct Case {
    std::string rc, where;
  } cases[] = {
      {"fontsize = 12\nfontsiz = 12\n",
       home + "/.quelmrc, line 2: unknown global option: 'fontsiz'"},
      {"include " + inc + "\n", inc + ", line 3: unknown global option: 'warp_pointr'"},
  };
  const std::string file = data + "/a.txt";
  write_file(file, "text\n");
  for (const Case& c : cases) {
    write_file(home + "/.quelmrc", c.rc);
    // With files to open, and with none (the command then only starts the server).
    for (std::vector<std::string> args : {std::vector<std::string>{file}, {}}) {
      write_file(home + "/client.log", "");
      EXPECT_EQ(run(args), 1);
      std::string said = log();
      EXPECT_NE(said.find("the server did not start: " + c.where + "\n"), std::string::npos)
          << said;
      EXPECT_NE(said.find("start without it: quelm -no-quelmrc\n"), std::string::npos) << said;
      EXPECT_EQ(said.find("No connection after timeout"), std::string::npos) << said;
      // The daemon ends after telling the client; its port goes with the process, which may
      // take a moment more (the sanitizers' leak check runs at exit).
      EXPECT_TRUE(e2e::eventually(5000, [&] { return !port_open(); }));
    }
  }
  // And the way given works: the server starts on the built-in configuration.
  EXPECT_EQ(run({"-no-quelmrc", file}), 0) << log();
  EXPECT_TRUE(e2e::eventually(15000, [&] {
    pid_t p = e2e::listener_pid(port());
    return p > 0 && !windows_of(p).empty() &&
           windows_of(p)[0].name.find("a.txt") != std::string::npos;
  })) << log();
}

}  // namespace
