// Syntax colouring through the widget: the editing primitives colour the line of point while
// typing, and the whole buffer when a newline comes or goes or the carried style changes.
#include <gtest/gtest.h>

#include <string>

#include "modes/QuelmMode.h"
#include "support/widget_fixture.h"

namespace {

class ColouringWidget : public quelm_test::WidgetFixture {
 protected:
  QuelmMode mode_{"Comments"};
  QuelmMode* saved_main_ = nullptr;
  QuelmMode* saved_mode_ = nullptr;
  int saved_codes_ = 0;

  void SetUp() override {
    WidgetFixture::SetUp();
    QuelmMode::reset_colouring_for_tests();
    saved_codes_ = QuelmMode::n_style_code;
    QuelmMode::n_style_code = 3;
    mode_.op_regex[2] = "/\\*";
    mode_.cl_regex[2] = "\\*/";
    mode_.delim_flags[2] = HL_OP | HL_CL;
    saved_main_ = w->main_mode;
    saved_mode_ = w->mode;
    w->main_mode = w->mode = &mode_;
  }
  void TearDown() override {
    w->main_mode = saved_main_;
    w->mode = saved_mode_;
    QuelmMode::n_style_code = saved_codes_;
    QuelmMode::reset_colouring_for_tests();
    WidgetFixture::TearDown();
  }
  // The style of each byte: '.' none, 'B' the comment.
  std::string styles() const {
    std::string s;
    for (unsigned char* a = w->attr_start; a < w->attr_start + (w->buf_end - w->buf_start); a++)
      s += (*a & 0x1F) == 2 ? 'B' : '.';
    return s;
  }
};

TEST_F(ColouringWidget, TypingAnOpeningColoursTheRestAndTypingTheCloseEndsIt) {
  set_text("|ab\ncd\n", true);
  w->main_mode->filter_buffer(w, w->buf_start, w->attr_start, w->buf_end);
  EXPECT_EQ(styles(), "......");
  type("/*");
  EXPECT_EQ(text(true), "/*|ab\ncd\n");
  EXPECT_EQ(styles(), "BBBBBBBB");
  type("*/");
  EXPECT_EQ(styles(), "BBBB......");
  // A newline typed inside the comment colours the whole buffer again.
  w->move_point(w->buf_start + 2);
  type("\n");
  EXPECT_EQ(text(), "/*\n*/ab\ncd\n");
  EXPECT_EQ(styles(), "BBBBB......");
  EXPECT_TRUE(quelm_test::buffer_invariants(w));
}

}  // namespace
