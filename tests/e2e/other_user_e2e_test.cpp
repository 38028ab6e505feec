// The end-to-end tests serve every user of a machine, not only the first to run them: a user
// other than root runs one while root's run holds its own lock.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "e2e/e2e_support.h"

namespace {

using e2e::E2eTest;

// A uid no one on the machine uses, with a daemon port of its own.
const char OTHER_UID[] = "23456";

class OtherUser : public E2eTest {};

TEST_F(OtherUser, RunsAnEndToEndTestBesideRootsRun) {
  if (geteuid() != 0) GTEST_SKIP() << "another user needs root";
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  // This run holds root's lock all along (the fixture took it): the other user's test must
  // not need it. Its output goes to a file of this test's home, opened here as root.
  const std::string out = home + "/other.log";
  std::string line = std::string("setpriv --reuid=") + OTHER_UID + " --regid=" + OTHER_UID +
                     " --clear-groups env HOME=/tmp USER=quelm-other " + self +
                     " --gtest_filter=UserFlow.NewFileTypedSavedAndClosed > " + out + " 2>&1";
  int status = system(line.c_str());
  std::string log = read_file(out);
  EXPECT_EQ(status, 0) << log;
  EXPECT_NE(log.find("[  PASSED  ] 1 test"), std::string::npos) << log;
}

}  // namespace
