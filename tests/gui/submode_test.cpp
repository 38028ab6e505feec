// Sub-modes as point moves: the style at point makes its sub-mode the active mode, in the
// dispatcher and when the cursor is drawn; the mode button's label and the sub-mode callback
// follow, and the cursor leans on an italic style. Checked in a C buffer of the built-in
// configuration.
#include <gtest/gtest.h>

#include <FL/fl_draw.H>

#include <algorithm>
#include <string>
#include <vector>

#include "base/logic/process_state.h"
#include "modes/logic/ModeInfo.h"
#include "modes/logic/QuelmMode.h"
#include "modes/logic/dictionary.h"
#include "modes/logic/lexer.h"
#include "modes/mode_registry.h"
#include "modes/logic/statements.h"
#include "shell/QuelmEdit.h"
#include "support/built_in_prefs.h"
#include "support/offscreen.h"
#include "support/widget_fixture.h"
#include "widget/QuelmWidget.h"

namespace {

std::string label;
std::vector<int> callback_styles;

class SubModes : public quelm_test::WidgetFixture {
 protected:
  void SetUp() override {
    WidgetFixture::SetUp();
    prefs_.load();
    label.clear();
    callback_styles.clear();
    QuelmWidget::window_services.banner.mode_label = [](QuelmWidget*, const char* l) { label = l; };
    w->submode_callback = [](QuelmWidget*, int style) { callback_styles.push_back(style); };
  }
  void TearDown() override {
    QuelmWidget::window_services.banner.mode_label = WindowServices().banner.mode_label;
    w->submode_callback = nullptr;
    w->set_mode(QuelmWidget::fundamental_mode, false);
    process_state::reset_for_tests(process_state::MODES);
    w->set_mode(QuelmWidget::fundamental_mode, false);
    prefs_.restore();
    WidgetFixture::TearDown();
  }

  // A C buffer of the built-in configuration holding text, coloured whole.
  void c_buffer(const std::string& text) {
    QuelmMode* c = QuelmEdit::name2mode("C");
    ASSERT_NE(c, nullptr);
    w->set_mode(c, false);
    set_text(text);
    c->colorise_buffer(w->buf_start, w->attr_start, w->buf_end, 0, true);
    w->move_point(w->buf_start);
  }
  void ctrl(char c) { key(c, FL_CTRL); }

  quelm_test::BuiltInPrefs prefs_;
};

// Keys move point into a comment and out again: each key runs in the mode of the text at point.
TEST_F(SubModes, ACommentSwitchesToItsSubModeAndCodeSwitchesBack) {
  c_buffer("int x; /* a note */ y;\n");
  QuelmMode* c = QuelmEdit::name2mode("C");
  QuelmMode* text = QuelmEdit::name2mode("Text");
  ASSERT_NE(text, nullptr);
  const int comment = QuelmMode::string2style("BlockCommentStyle");
  ASSERT_EQ(w->attr_start[10] & 0x1F, comment);
  ASSERT_EQ(c->submode[comment], text);

  for (int i = 0; i < 11; i++) ctrl('f');  // into "a note"
  ctrl('f');                               // the next key sees the comment's style at point
  EXPECT_EQ(w->mode, text);
  EXPECT_EQ(w->main_mode, c);
  EXPECT_EQ(label, "(Text) C");
  ASSERT_FALSE(callback_styles.empty());
  EXPECT_EQ(callback_styles.back(), comment);

  ctrl('e');  // end of line, after the code
  ctrl('a');
  EXPECT_EQ(w->mode, c);
  EXPECT_EQ(label, "C");
  EXPECT_EQ(callback_styles.back(), 0);
}

// Drawing the cursor also follows point, and leans the cell 2 pixels on an italic style (the
// built-in block comments are mono-italic).
TEST_F(SubModes, TheCursorFollowsPointAndLeansInAnItalicStyle) {
  c_buffer("int x; /* a note */ y;\n");
  const int comment = QuelmMode::string2style("BlockCommentStyle");
  ASSERT_TRUE(w->font_attrs[w->style_font_slot(comment)] & FL_ITALIC);
  ASSERT_FALSE(w->font_attrs[w->style_font_slot(0)] & FL_ITALIC);
  w->has_focus = 1;
  auto cursor_top_left = [this](int offset) {
    w->move_point(w->buf_start + offset);
    w->full_redraw = 1;
    const quelm_test::Picture img = quelm_test::draw_offscreen(w);
    // The cell's colour on its top and bottom rows: the leftmost pixel of each.
    unsigned cell = w->colours[w->style_colour_entry(w->attr_start[offset])];
    // Searched around the cell only: the text before it has the same colour.
    int xc = w->x() + w->gutter_width + 14 + w->point_column - w->hscroll;
    auto first_x = [&](int y) {
      for (int x = std::max(0, xc - 4); x < std::min(img.w, xc + 6); x++)
        if (img.at(x, y) == cell) return x;
      return -1;
    };
    int top = w->cursor_y, bottom = w->cursor_y + w->line_height - 2;
    return std::pair<int, int>{first_x(top), first_x(bottom)};
  };
  // In the comment: the top edge starts right of the cell, the bottom edge left of it.
  auto in = cursor_top_left(12);
  EXPECT_EQ(w->mode, QuelmEdit::name2mode("Text"));
  EXPECT_EQ(label, "(Text) C");
  ASSERT_GE(in.first, 0);
  ASSERT_GE(in.second, 0);
  EXPECT_GE(in.first - in.second, 2);
  // In code: upright.
  auto out = cursor_top_left(6);
  EXPECT_EQ(w->mode, QuelmEdit::name2mode("C"));
  EXPECT_EQ(label, "C");
  EXPECT_EQ(out.first, out.second);
}

}  // namespace
