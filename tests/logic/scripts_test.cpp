// The scripts a user types first: scripts/run builds the program alone before it starts it
// (scripts/test builds the rest). cmake is stood in for by a script that notes its arguments
// and makes a stand-in program, so that nothing is built.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "support/test_env.h"

namespace {

// A folder with a stand-in cmake that notes its arguments in dir/log: "cmake --build DIR ..."
// leaves a program in DIR that says how it was started.
void make_fake_cmake(const std::string& dir) {
  const std::string bin = dir + "/bin", log = dir + "/log";
  ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
  ASSERT_TRUE(quelm_test::write_file(bin + "/cmake",
                                     "#!/bin/sh\n"
                                     "echo \"cmake $*\" >> '" +
                                         log +
                                         "'\n"
                                         "if [ \"$1\" = --build ]; then\n"
                                         "  mkdir -p \"$2\"\n"
                                         "  printf '#!/bin/sh\\necho \"quelm $*\" >> \"%s\"\\n' '" +
                                         log +
                                         "' > \"$2/quelm\"\n"
                                         "  chmod +x \"$2/quelm\"\n"
                                         "fi\n"));
  ASSERT_EQ(chmod((bin + "/cmake").c_str(), 0700), 0);
}

TEST(Scripts, RunBuildsOnlyTheProgramThenStartsItWithTheArguments) {
  const std::string dir = quelm_test::make_temp_dir("scripts");
  const std::string bin = dir + "/bin", build = dir + "/build", log = dir + "/log";
  make_fake_cmake(dir);
  const std::string command = "PATH='" + bin + "':\"$PATH\" QUELM_BUILD_DIR='" + build +
                              "' QUELM_JOBS=2 '" + QUELM_SOURCE_DIR +
                              "/scripts/run' notes.txt >/dev/null 2>&1";
  ASSERT_EQ(system(command.c_str()), 0) << quelm_test::read_file(log);
  const std::string seen = quelm_test::read_file(log);
  EXPECT_NE(seen.find("cmake --build " + build + " -j 2 --target quelm\n"), std::string::npos)
      << seen;
  EXPECT_NE(seen.find("\nquelm notes.txt\n"), std::string::npos) << seen;
  EXPECT_TRUE(quelm_test::remove_tree(dir));
}

// The README tells how to choose the number of build jobs, and its command does that: run from
// the top of the checkout, as the README shows it, its build gets that many jobs.
TEST(Scripts, TheReadmesBuildJobsCommandSetsTheNumberOfJobs) {
  const std::string readme = quelm_test::read_file(std::string(QUELM_SOURCE_DIR) + "/README.md");
  const std::string prefix = "    QUELM_JOBS=";
  const std::size_t at = readme.find("\n" + prefix);
  ASSERT_NE(at, std::string::npos) << "the README shows no command with QUELM_JOBS";
  std::string line = readme.substr(at + 1, readme.find('\n', at + 1) - at - 1);
  line = line.substr(0, line.find('#'));
  const std::size_t digits = prefix.size();
  const std::string jobs = line.substr(digits, line.find(' ', digits) - digits);
  ASSERT_FALSE(jobs.empty());
  const std::string dir = quelm_test::make_temp_dir("scripts");
  const std::string bin = dir + "/bin", build = dir + "/build", log = dir + "/log";
  make_fake_cmake(dir);
  const std::string command = "cd '" + std::string(QUELM_SOURCE_DIR) + "' && PATH='" + bin +
                              "':\"$PATH\" QUELM_BUILD_DIR='" + build + "' " + line +
                              " >/dev/null 2>&1";
  ASSERT_EQ(system(command.c_str()), 0) << command << "\n" << quelm_test::read_file(log);
  const std::string seen = quelm_test::read_file(log);
  EXPECT_NE(seen.find("cmake --build " + build + " -j " + jobs + "\n"), std::string::npos) << seen;
  EXPECT_TRUE(quelm_test::remove_tree(dir));
}

}  // namespace
