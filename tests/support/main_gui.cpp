// Entry point of the GUI tests: they need an X display and fail without one.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "base/platform.h"
#include "support/test_env.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests (ctest -N, test discovery) needs no display.
  if (!::testing::GTEST_FLAG(list_tests)) {
    // The connection that checks the display is the one the toolkit keeps: a check that
    // closed its own would leave an X server that resets when its last client goes
    // (Xvfb without -noreset) refusing the toolkit's connection a moment later.
    // Such a server also refuses connections for a moment after another test process ended:
    // the first connection is tried again for a while before the tests give up.
    bool open = platform::open_display();
    for (int i = 0; !open && i < 40; i++) {
      usleep(50000);
      open = platform::open_display();
    }
    if (!open) {
      const char* d = getenv("DISPLAY");
      fprintf(stderr, "GUI tests need an X display (DISPLAY=%s): none could be opened.\n",
              d ? d : "");
      return 1;
    }
  }
  quelm_test::prepare_environment();
  int result = RUN_ALL_TESTS();
  quelm_test::remove_temp_root();
  return result;
}
