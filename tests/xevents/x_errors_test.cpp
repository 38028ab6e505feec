// X protocol errors as the program's process meets them: an error is told once per kind and
// the process goes on.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xlib.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/platform.h"

namespace {

// No client has a window of this number.
constexpr Window NO_WINDOW = 0x7ffffff0;

std::vector<std::string> error_lines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (line.find("X error") != std::string::npos) lines.push_back(line);
  return lines;
}

TEST(XErrors, EachKindIsToldOnceAndTheProcessGoesOn) {
  ASSERT_TRUE(platform::open_display());
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 3; i++) XMapSubwindows(fl_display, NO_WINDOW);
  for (int i = 0; i < 2; i++) XUnmapSubwindows(fl_display, NO_WINDOW);
  XSync(fl_display, False);
  std::vector<std::string> lines = error_lines(::testing::internal::GetCapturedStderr());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("BadWindow"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("X_MapSubwindows"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("X_UnmapSubwindows"), std::string::npos) << lines[1];
  // The connection still serves.
  int screens = ScreenCount(fl_display);
  EXPECT_GE(screens, 1);
  XWindowAttributes at;
  EXPECT_TRUE(XGetWindowAttributes(fl_display, DefaultRootWindow(fl_display), &at));
}

}  // namespace
