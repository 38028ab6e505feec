// The end-to-end tests serve every user of a machine, not only the first to run them: a user
// other than root runs one while root's run holds its own lock, wherever the checkout lies.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "e2e/e2e_support.h"
#include "support/test_env.h"

namespace {

using e2e::E2eTest;

// A uid no one on the machine uses, with a daemon port of its own.
const char OTHER_UID[] = "23456";

class OtherUser : public E2eTest {};

// A copy of the file from into dir, with mode; its path, or "" when it could not be made.
std::string copy_into(const std::string& from, const std::string& dir, const std::string& name,
                      mode_t mode) {
  const std::string to = dir + "/" + name;
  const std::string bytes = quelm_test::read_file(from);
  if (bytes.empty() || !quelm_test::write_file(to, bytes) || chmod(to.c_str(), mode) != 0)
    return "";
  return to;
}

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

TEST_F(OtherUser, RunsAnEndToEndTestBesideRootsRun) {
  if (geteuid() != 0) GTEST_SKIP() << "another user needs root";
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  // The checkout may lie where the other user cannot go (root's home, a folder of mode 700):
  // that user runs copies of this test program and of the program it tests, and reads a copy
  // of the font configuration, from a folder it can reach.
  const std::string shared = quelm_test::make_shared_temp_dir("other-user", 0755);
  const std::string tests = copy_into(self, shared, "quelm_e2e_tests", 0755);
  const std::string exe = copy_into(e2e::program(), shared, "quelm", 0755);
  ASSERT_FALSE(tests.empty() || exe.empty()) << "cannot copy the programs into " << shared;
  std::string env = "HOME=/tmp USER=quelm-other TMPDIR=/tmp QUELM_TEST_PROGRAM=" + quoted(exe);
  if (const char* fonts = getenv("FONTCONFIG_FILE")) {
    const std::string copy = copy_into(fonts, shared, "fonts.conf", 0644);
    ASSERT_FALSE(copy.empty()) << "cannot copy " << fonts;
    env += " FONTCONFIG_FILE=" + quoted(copy);
  }
  const std::string as_other = std::string("cd / && setpriv --reuid=") + OTHER_UID +
                               " --regid=" + OTHER_UID + " --clear-groups env " + env + " ";
  // The temporary folder itself may lie out of the other user's reach (TMPDIR in a private
  // folder): nothing can be run from there.
  if (system((as_other + "test -x " + quoted(tests) + " -a -x " + quoted(exe)).c_str()) != 0)
    GTEST_SKIP() << "user " << OTHER_UID << " cannot reach " << shared
                 << " (in TMPDIR): no copy of the tests to run as that user";
  // This run holds root's lock all along (the fixture took it): the other user's test must
  // not need it. Its output goes to a file of this test's home, opened here as root.
  const std::string out = home + "/other.log";
  int status =
      system((as_other + quoted(tests) + " --gtest_filter=UserFlow.NewFileTypedSavedAndClosed > " +
              quoted(out) + " 2>&1")
                 .c_str());
  std::string log = read_file(out);
  EXPECT_EQ(status, 0) << log;
  EXPECT_NE(log.find("[  PASSED  ] 1 test"), std::string::npos) << log;
}

}  // namespace
