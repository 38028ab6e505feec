// The pop-up menu over the text: its keys through the widget, scrolling and wrapping, its
// place, fix-spelling's choices replacing the word, and a picture of it over a buffer.
#include <gtest/gtest.h>

#include <FL/Fl.H>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/logic/process_state.h"
#include "modes/logic/QuelmMode.h"
#include "modes/logic/dictionary.h"
#include "shell/MenuQuelm.h"
#include "support/offscreen.h"
#include "support/test_env.h"
#include "support/widget_fixture.h"
#include "widget/window_services.h"

namespace {

using W = QuelmWidget;

class PopupMenu : public quelm_test::WidgetFixture {
 protected:
  void SetUp() override {
    WidgetFixture::SetUp();
    install_menu_services();
  }
  void TearDown() override {
    delete w->popup_menu;
    w->popup_menu = nullptr;
    WidgetFixture::TearDown();
    delete mode_;  // after the widget that used it
    if (mode_) process_state::reset_for_tests(process_state::DICTIONARIES);
  }
  static void remember(W*, size_t at, const std::string& word, const std::string& item) {
    chosen = word + "@" + std::to_string(at) + "->" + item;
  }
  // A menu of n items "item0".. at (x, y), through the window's service.
  MenuQuelm* open(int n, int x, int y) {
    std::vector<std::string> items;
    for (int i = 0; i < n; i++) items.push_back("item" + std::to_string(i));
    EXPECT_TRUE(W::window_services.popups.popup_choices(w, items, x, y, 3, "wrd", remember));
    return w->popup_menu;
  }
  QuelmMode* mode_ = nullptr;
  static std::string chosen;
};
std::string PopupMenu::chosen;

TEST_F(PopupMenu, KeysMoveWrapScrollAndClose) {
  // A widget showing 10 lines.
  w->size(w->w(), 10 * w->line_height + 8);
  settle();
  w->redraw();
  settle();
  const int shown = w->visible_lines;
  ASSERT_GE(shown, 3);
  MenuQuelm* m = open(20, 40, w->y() + 2 * w->line_height);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->rows, std::min(shown - 2, 20));
  EXPECT_EQ(m->h, m->rows * w->line_height + 4);
  // Down past the last visible row scrolls by one.
  for (int i = 0; i < m->rows; i++) key(FL_Down);
  settle();
  EXPECT_EQ(m->current, m->rows);
  EXPECT_EQ(m->first, 1);
  // Back to the first, then up wraps to the last and the view follows.
  for (int i = 0; i < m->rows; i++) key('p', FL_CTRL);
  key(FL_Up);
  settle();
  EXPECT_EQ(m->current, 19);
  EXPECT_EQ(m->first, 20 - m->rows);
  // Tab forward wraps to the first; Shift-Tab goes back; ^N forward.
  key(FL_Tab);
  EXPECT_EQ(m->current, 0);
  key(FL_Tab, FL_SHIFT);
  EXPECT_EQ(m->current, 19);
  key('n', FL_CTRL);
  EXPECT_EQ(m->current, 0);
  // Text keys are ignored while it is up, and reach neither the buffer nor the menu.
  set_text("");
  key('x');
  EXPECT_EQ(text(), "");
  EXPECT_EQ(w->popup_menu, m);
  // Return runs the choice and closes the menu.
  key(FL_Down);
  chosen.clear();
  key(FL_Enter);
  EXPECT_EQ(w->popup_menu, nullptr);
  EXPECT_EQ(chosen, "wrd@3->item1");
  // Escape and ^G close without a choice.
  for (int how = 0; how < 2; how++) {
    open(5, 40, w->y() + 2 * w->line_height);
    chosen.clear();
    if (how == 0)
      key(FL_Escape);
    else
      key('g', FL_CTRL);
    EXPECT_EQ(w->popup_menu, nullptr);
    EXPECT_EQ(chosen, "");
  }
}

TEST_F(PopupMenu, MenuFallingOffTheBottomIsDrawnAtIt) {
  MenuQuelm* m = open(6, 40, w->y() + w->h() - 20);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->y + m->h + w->line_height + 2, w->y() + w->h());
  // The menu is as wide as its widest item and a little more.
  EXPECT_GT(m->w, 6);
}

const char* const WORDS = "cote\nc\xf4te\ncot\xe9\nmot\nle\nla\nun\nune\nest\nchat\net\nde\n";

TEST_F(PopupMenu, FixSpellingOffersItsCandidatesInTheMenu) {
  process_state::reset_for_tests(process_state::DICTIONARIES);
  std::string dir = quelm_test::make_temp_dir("menu");
  ASSERT_TRUE(quelm_test::write_file(dir + "/fr", WORDS));
  QuelmMode* mode = mode_ =
      new QuelmMode("Fr", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "*.txt", nullptr,
                    nullptr, nullptr, nullptr, nullptr, -1, -1, -1, nullptr, nullptr, -1, -1, -1);
  mode->delim_flags[0] = CK_SP;
  ::testing::internal::CaptureStderr();  // no marker words: no language
  mode->load_dictionary((dir + "/fr").c_str(), DictKind::MAIN);
  ::testing::internal::GetCapturedStderr();
  w->set_mode(mode, false);
  W::accented_variants_only = true;
  set_text("un chat est la\nle cot\xea| de la maison\nune ligne\n", true);
  w->redraw();
  settle();
  EXPECT_TRUE(w->alternate_spelling(1, nullptr));
  MenuQuelm* m = w->popup_menu;
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->items, (std::vector<std::string>{"cote", "cot\xe9", "c\xf4te"}));
  EXPECT_EQ(text(), "un chat est la\nle cot\xea de la maison\nune ligne\n");  // not yet
  // Over the word: from its column, at the cursor's line.
  EXPECT_GT(m->x, w->x() + 12);
  EXPECT_EQ(m->y, w->cursor_y - 2);
  key(FL_Down);
  settle();

  // The picture: the menu over the text, its outline drawn in the fold-mark colour.
  const quelm_test::Picture shot = quelm_test::draw_offscreen(win);
  ASSERT_GT(shot.w, 0);
  EXPECT_EQ(shot.at(m->x + m->w / 2, m->y), w->colours[1] & 0xFFFFFF00);
  EXPECT_EQ(shot.at(m->x + m->w - 1, m->y + m->h - 1), w->background & 0xFFFFFF00);
  std::string path = std::string(QUELM_BINARY_DIR) + "/popup_menu.png";
  EXPECT_TRUE(quelm_test::write_png(path, shot));

  // The second candidate replaces the word, in one undo step.
  key(FL_Enter);
  EXPECT_EQ(w->popup_menu, nullptr);
  EXPECT_EQ(text(), "un chat est la\nle cot\xe9 de la maison\nune ligne\n");
  w->undo(1, nullptr);
  EXPECT_EQ(text(), "un chat est la\nle cot\xea de la maison\nune ligne\n");
  // A word changed under an open menu is left alone.
  set_text("le cot\xea|\n", true);
  EXPECT_TRUE(w->alternate_spelling(1, nullptr));
  ASSERT_NE(w->popup_menu, nullptr);
  w->popup_menu->word_at = 1;  // as though the text had moved
  key(FL_Enter);
  EXPECT_EQ(text(), "le cot\xea\n");

  quelm_test::remove_tree(dir);
}

// The menu opens at its word every time: on the first line too (not at the widget's bottom),
// and when the point moved to another line since the last drawing.
TEST_F(PopupMenu, FixSpellingOpensTheMenuAtTheWordEveryTime) {
  process_state::reset_for_tests(process_state::DICTIONARIES);
  std::string dir = quelm_test::make_temp_dir("menu_place");
  ASSERT_TRUE(quelm_test::write_file(dir + "/fr", WORDS));
  QuelmMode* mode = mode_ =
      new QuelmMode("Fr", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "*.txt", nullptr,
                    nullptr, nullptr, nullptr, nullptr, -1, -1, -1, nullptr, nullptr, -1, -1, -1);
  mode->delim_flags[0] = CK_SP;
  ::testing::internal::CaptureStderr();
  mode->load_dictionary((dir + "/fr").c_str(), DictKind::MAIN);
  ::testing::internal::GetCapturedStderr();
  w->set_mode(mode, false);
  W::accented_variants_only = true;
  set_text("le cot\xea| de la maison\nun chat est la\nune ligne\nla cot\xea\nfin\n", true);
  w->redraw();
  settle();
  const int lh = w->line_height;
  auto row_top = [&](int row) { return w->y() + 4 + row * lh; };
  auto at_word = [&](int row, const char* what) {
    MenuQuelm* m = w->popup_menu;
    ASSERT_NE(m, nullptr) << what;
    // The menu's top is at the word's row, the word's column at its left.
    EXPECT_LE(std::abs(m->y - row_top(row)), 3)
        << what << ": menu at " << m->y << ", word at " << row_top(row);
    EXPECT_GT(m->x, w->x() + 12 + w->gutter_width) << what;
    EXPECT_LT(m->x, w->x() + w->w() / 2) << what;
  };
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    w->move_point(w->line_starts[0] + 6);
    w->redraw();
    settle();
    ASSERT_TRUE(w->alternate_spelling(1, nullptr));
    at_word(0, "the first line");
    key(FL_Escape);
    ASSERT_EQ(w->popup_menu, nullptr);
    // To the fourth line, and at once the command: no drawing between.
    w->move_point(w->line_starts[3] + 6);
    ASSERT_TRUE(w->alternate_spelling(1, nullptr));
    at_word(3, "a line moved to");
    key(FL_Escape);
  }
  quelm_test::remove_tree(dir);
}

TEST_F(PopupMenu, APaneFreedWhileItsMenuIsUpFreesTheMenu) {
  static std::vector<MenuQuelm*> freed;
  freed.clear();
  static void (*real_free)(MenuQuelm*) = nullptr;
  real_free = W::window_services.popups.free_popup_menu;
  W::window_services.popups.free_popup_menu = [](MenuQuelm* m) {
    freed.push_back(m);
    real_free(m);  // the sanitizer run checks that nothing is left behind
  };
  Fl_Group::current(nullptr);
  for (bool second_view : {false, true}) {
    W* pane = second_view ? new W(0, 0, 300, 200, false, w) : new W(0, 0, 300, 200);
    std::vector<std::string> items = {"one", "two"};
    ASSERT_TRUE(W::window_services.popups.popup_choices(pane, items, 5, 5, 0, "on", remember));
    MenuQuelm* m = pane->popup_menu;
    ASSERT_NE(m, nullptr);
    delete pane;
    EXPECT_EQ(freed, std::vector<MenuQuelm*>{m}) << "second view: " << second_view;
    freed.clear();
  }
  // A pane without a menu frees none.
  delete new W(0, 0, 300, 200);
  EXPECT_TRUE(freed.empty());
}

}  // namespace
