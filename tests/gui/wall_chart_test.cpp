// The wall chart window: its header and table text, read-only and unmodified, the WallChart
// mode when the configuration defines one, and the mode button's right click that opens it.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>

#include <string>

#include "modes/ModeInfo.h"
#include "modes/QuelmMode.h"
#include "modes/dictionary.h"
#include "modes/lexer.h"
#include "modes/mode_registry.h"
#include "modes/statements.h"
#include "shell/QuelmEdit.h"
#include "support/built_in_prefs.h"
#include "support/window_fixture.h"
#include "widget/QuelmWidget.h"

namespace {

class WallChart : public quelm_test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    prefs_.load();
  }
  void TearDown() override {
    QuelmEdit::destroy_all_for_tests();
    QuelmEdit::reset_modes_for_tests();
    prefs_.restore();
    WindowFixture::TearDown();
  }
  static std::string text_of(QuelmWidget* w) {
    return std::string(reinterpret_cast<const char*>(w->buf_start),
                       size_t(w->buf_end - w->buf_start));
  }
  static int count_windows() {
    int n = 0;
    for (QuelmEdit* e = QuelmEdit::the_windows; e; e = e->next) n++;
    return n;
  }

  quelm_test::BuiltInPrefs prefs_;
};

// Header, table, window flags and the WallChart mode of the built-in configuration, for
// several modes: each chart is of its own mode's table.
TEST_F(WallChart, ShowsTheModesTableReadOnlyAndUnmodifiedInTheWallChartMode) {
  QuelmMode* wall = QuelmEdit::name2mode("WallChart");
  ASSERT_NE(wall, nullptr) << "the built-in configuration defines WallChart";
  for (const char* name : {"Fundamental", "C", "Text"}) {
    SCOPED_TRACE(name);
    QuelmMode* m = QuelmEdit::name2mode(name);
    ASSERT_NE(m, nullptr);
    QuelmEdit* e = QuelmEdit::make_wall_chart(m);
    ASSERT_NE(e, nullptr);
    settle();
    QuelmWidget* w = e->widget;
    std::string header = std::string(18, ' ') + name + " mode wall chart\n\n";
    std::string text = text_of(w);
    ASSERT_EQ(text.compare(0, header.size(), header), 0) << text.substr(0, 80);
    const QuelmMap* table = m->keymap ? m->keymap : QuelmWidget::default_trans_table;
    EXPECT_EQ(text.substr(header.size()), QuelmWidget::keymap_to_string(table));
    EXPECT_EQ(e->window->w(), 670);
    EXPECT_EQ(e->window->h(), 800);
    EXPECT_TRUE(e->no_tab_moves);
    EXPECT_TRUE(w->read_only);
    EXPECT_FALSE(w->modified);
    EXPECT_EQ(w->point, w->buf_start);
    EXPECT_EQ(w->main_mode, wall);
    // Read-only for commands: typing changes nothing and leaves the flag clear.
    std::string before = text_of(w);
    w->self_insert(1, const_cast<char*>("x"));
    w->delete_char_cmd(1, nullptr);
    EXPECT_EQ(text_of(w), before);
    EXPECT_FALSE(w->modified);
  }
}

// A table line looks as the chart prints it: key name in 17 columns, command name.
TEST_F(WallChart, ListsBindingsAndPrefixSequences) {
  QuelmEdit* e = QuelmEdit::make_wall_chart(QuelmWidget::fundamental_mode);
  ASSERT_NE(e, nullptr);
  std::string text = text_of(e->widget);
  EXPECT_NE(text.find("\n^A                beginning-of-line\n"), std::string::npos);
  EXPECT_NE(text.find("beginning-of-buffer\n"), std::string::npos);
  EXPECT_NE(text.find("close-window\n"), std::string::npos);  // ^X^C, under its prefix
}

// Without a WallChart mode the chart keeps the new window's own mode, and a null mode makes
// no window at all.
TEST_F(WallChart, WithoutAWallChartModeTheWindowKeepsItsMode) {
  QuelmEdit::reset_modes_for_tests();
  ASSERT_EQ(QuelmEdit::name2mode("WallChart"), nullptr);
  QuelmEdit* e = QuelmEdit::make_wall_chart(QuelmWidget::fundamental_mode);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->widget->main_mode, QuelmWidget::fundamental_mode);
  EXPECT_TRUE(e->widget->read_only);
  int before = count_windows();
  EXPECT_EQ(QuelmEdit::make_wall_chart(nullptr), nullptr);
  EXPECT_EQ(count_windows(), before);
}

// The mode button: a right click opens the chart of the buffer's main mode.
TEST_F(WallChart, RightClickOnTheModeButtonOpensTheChartOfTheMainMode) {
  QuelmEdit* e = make_window();
  QuelmMode* c = QuelmEdit::name2mode("C");
  ASSERT_NE(c, nullptr);
  e->widget->set_mode(c, true);
  int before = count_windows();
  Fl::e_keysym = FL_Button + FL_RIGHT_MOUSE;
  e->mode_button->do_callback();
  settle();
  ASSERT_EQ(count_windows(), before + 1);
  QuelmEdit* chart = QuelmEdit::the_windows;  // newest first
  ASSERT_NE(chart, e);
  std::string head = std::string(18, ' ') + "C mode wall chart\n";
  EXPECT_EQ(text_of(chart->widget).compare(0, head.size(), head), 0);
}

}  // namespace
