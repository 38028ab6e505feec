// Entry point of the GUI tests: they need an X display and fail without one.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <cstdio>
#include <cstdlib>

#include "support/test_env.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests (ctest -N, test discovery) needs no display.
  if (!::testing::GTEST_FLAG(list_tests)) {
    const char* d = getenv("DISPLAY");
    Display* dpy = d && *d ? XOpenDisplay(d) : nullptr;
    if (!dpy) {
      fprintf(stderr, "GUI tests need an X display (DISPLAY=%s): none could be opened.\n",
              d ? d : "");
      return 1;
    }
    XCloseDisplay(dpy);
  }
  quelm_test::prepare_environment();
  int result = RUN_ALL_TESTS();
  quelm_test::remove_temp_root();
  return result;
}
