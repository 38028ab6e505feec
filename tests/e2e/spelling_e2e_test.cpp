// Spelling on a new user's first start, with the real program: the daemon says nothing of
// dictionaries when it starts, and the first text opened makes the dictionaries of the
// built-in configuration from the system's word lists (without the lists, nothing is written).
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace {

using e2e::E2eTest;
using e2e::eventually;

const char* const DICTIONARIES[] = {".fr_dict.gz", ".en_dict.gz", ".de_dict.gz"};

class FreshHomeSpelling : public E2eTest {
 protected:
  std::vector<std::string> made() const {
    std::vector<std::string> found;
    for (const char* name : DICTIONARIES)
      if (access((home + "/" + name).c_str(), F_OK) == 0) found.push_back(name);
    return found;
  }
  bool lists_installed() const {
    for (const char* name : {"french", "american-english", "ngerman"})
      if (access(("/usr/share/dict/" + std::string(name)).c_str(), R_OK) != 0) return false;
    return true;
  }
  bool window_named(const std::string& part) {
    return eventually(20000, [&] {
      for (const e2e::XWin& w : windows_of(daemon.pid))
        if (w.name.find(part) != std::string::npos) return true;
      return false;
    });
  }
};

TEST_F(FreshHomeSpelling, StartsQuietlyAndTheFirstTextMakesTheDictionaries) {
  start_daemon();
  ASSERT_TRUE(eventually(5000, [&] { return access((home + "/.quelmrc").c_str(), F_OK) == 0; }));
  EXPECT_EQ(made(), std::vector<std::string>{});

  const std::string path = data + "/notes.txt";
  write_file(path, "We will recieve the documentation tomorrow.\n");
  EXPECT_EQ(run({path}), 0) << log();
  ASSERT_TRUE(window_named("notes.txt")) << log("daemon.log");
  if (lists_installed())
    EXPECT_EQ(made(), (std::vector<std::string>{".fr_dict.gz", ".en_dict.gz", ".de_dict.gz"}));
  else
    EXPECT_EQ(made(), std::vector<std::string>{}) << "no word list: nothing is written";
  std::vector<std::string> bytes;
  for (const std::string& name : made()) bytes.push_back(read_file(home + "/" + name));

  // A later start reads them, and still says nothing.
  EXPECT_EQ(run({"-q"}), 0);
  ASSERT_TRUE(wait_exit(daemon, 10000));
  start_daemon();
  EXPECT_EQ(run({path}), 0) << log();
  ASSERT_TRUE(window_named("notes.txt")) << log("daemon.log");
  std::vector<std::string> again;
  for (const std::string& name : made()) again.push_back(read_file(home + "/" + name));
  EXPECT_EQ(again, bytes);
  std::string said = log("daemon.log") + log();
  EXPECT_EQ(said.find("ictionary"), std::string::npos) << said;
}

}  // namespace
