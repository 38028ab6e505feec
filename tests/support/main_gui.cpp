// Entry point of the GUI tests: they need an X display and fail without one.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/test_env.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  bool listing = false;
  for (int i = 1; i < argc; i++)
    if (strncmp(argv[i], "--gtest_list_tests", 18) == 0) listing = true;
  if (!listing) {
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
