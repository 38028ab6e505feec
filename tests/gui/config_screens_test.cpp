// The configuration's screen variables taken from FLTK when a display is open.
#include <gtest/gtest.h>

#include "modes/logic/config_env.h"
#include "modes/logic/lexer.h"
#include "shell/QuelmEdit.h"

TEST(ConfigScreens, RecordedFromTheOpenDisplay) {
  ASSERT_TRUE(record_screens(true));
  EXPECT_GE(QuelmEdit::n_screens, 1);
  // The test server: one 1920x1080 screen at 96 dpi.
  EXPECT_EQ(1920, QuelmEdit::scr_w);
  EXPECT_EQ(1080, QuelmEdit::scr_h);
  EXPECT_EQ(96, QuelmEdit::screen_res[QuelmEdit::screen_num]);
  EXPECT_EQ(1920, get_variable_value("SCREEN_WIDTH").num);
  EXPECT_EQ(20, get_variable_value("SCREEN_WIDTH_IN").num);
  EXPECT_EQ(QuelmEdit::n_screens, get_variable_value("SCREEN_COUNT").num);
}
