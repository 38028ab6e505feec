// The test environment itself: a test process leaves no temporary files behind.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/test_env.h"

namespace {

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

// Runs this test program again with the given arguments and TMPDIR; its exit status.
int run_self(const std::string& tmpdir, const std::vector<std::string>& args) {
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    setenv("TMPDIR", tmpdir.c_str(), 1);
    std::vector<char*> argv;
    std::string self = "/proc/self/exe";
    argv.push_back(self.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (!freopen("/dev/null", "w", stdout)) _exit(126);
    execv("/proc/self/exe", argv.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(TestEnvironment, ATestProcessLeavesNoTemporaryFilesBehind) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"a test that makes files", {"--gtest_filter=SafeFile.LinksStayLinks"}},
      {"a test that makes read-only directories",
       {"--gtest_filter=SafeFile.ReadOnlyFilesAreNotReplaced"}},
      {"listing the tests", {"--gtest_list_tests"}},
      {"a failing filter that runs nothing", {"--gtest_filter=NoSuchTest.*"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reachable by other users: some of the tests run a child as another user.
    const std::string tmpdir = quelm_test::make_shared_temp_dir("tmpdir", 0711);
    EXPECT_EQ(run_self(tmpdir, c.args), 0);
    EXPECT_EQ(names_in(tmpdir), std::vector<std::string>());
  }
}

TEST(TestEnvironment, AForkedChildLeavesTheParentsFilesAlone) {
  const std::string dir = quelm_test::make_temp_dir("kept");
  ASSERT_TRUE(quelm_test::write_file(dir + "/f", "x"));
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) exit(0);  // runs the exit handlers of the child
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(quelm_test::read_file(dir + "/f"), "x");
}

}  // namespace
