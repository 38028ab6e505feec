// The scripts a user types first: scripts/run builds the program alone before it starts it
// (scripts/test builds the rest). cmake is stood in for by a script that notes its arguments
// and makes a stand-in program, so that nothing is built.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "support/test_env.h"

namespace {

TEST(Scripts, RunBuildsOnlyTheProgramThenStartsItWithTheArguments) {
  const std::string dir = quelm_test::make_temp_dir("scripts");
  const std::string bin = dir + "/bin", build = dir + "/build", log = dir + "/log";
  ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
  // "cmake --build DIR ..." leaves a program in DIR that says how it was started.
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

}  // namespace
