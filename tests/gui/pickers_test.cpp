// The emoji and symbol pickers: picks go in at once, the picker stays open, and what was
// picked in one opening is replayed as one step by repeat-command and keyboard macros.
#include <gtest/gtest.h>

#include <FL/Fl_Image.H>

#include <string>
#include <vector>

#include "base/logic/process_state.h"
#include "shell/FileList.h"
#include "support/window_fixture.h"
#include "widget/logic/charcode.h"
#include "widget/logic/pick_collection.h"
#include "widget/window_services.h"

namespace {

using quelm_test::WindowFixture;

constexpr int CTRL_BIT = 0x40000, SHIFT_BIT = 0x20000;

class Pickers : public WindowFixture {
 protected:
  QuelmEdit* e = nullptr;
  QuelmWidget* w = nullptr;
  int old_emoji = 0, old_symbol = 0;
  // What the tests saw of the running picker.
  std::string label;
  int type = -1, entries = 0, list_font_size = 0;

  void SetUp() override {
    WindowFixture::SetUp();
    process_state::reset_for_tests(process_state::DISPATCH);
    old_emoji = QuelmWidget::pop_emoji;
    old_symbol = QuelmWidget::pop_symbol;
    QuelmWidget::pop_emoji = CTRL_BIT | FL_Alt_R;
    QuelmWidget::pop_symbol = SHIFT_BIT | FL_Alt_R;
    e = make_window();
    w = e->widget;
    Fl::focus(w);
  }
  void TearDown() override {
    QuelmWidget::pop_emoji = old_emoji;
    QuelmWidget::pop_symbol = old_symbol;
    WindowFixture::TearDown();
    process_state::reset_for_tests(process_state::DISPATCH);
  }

  std::string text() const {
    return std::string(reinterpret_cast<const char*>(w->buf_start),
                       size_t(w->buf_end - w->buf_start));
  }
  // The picker key as the pane receives it: Ctrl+Alt_R opens the emoji, Shift+Alt_R the
  // symbols. Returns once the picker has closed.
  void press_picker_key(bool emoji) {
    Fl::e_keysym = FL_Alt_R;
    Fl::e_state = emoji ? FL_CTRL : FL_SHIFT;
    Fl::e_text = const_cast<char*>("");
    Fl::e_length = 0;
    w->handle(FL_KEYDOWN);
    Fl::e_state = 0;
  }
  // A click with button 1 on item i of the open list, through the list's own events.
  static void click_item(Query* q, int i) {
    FileList* list = q->file_list;
    int r = i % q->rows_per_column, c = i / q->rows_per_column;
    Fl::e_x = list->list_left() + 4 + c * q->cell_w + 2;
    Fl::e_y = list->y() + r * q->cell_h + 5 + 2;
    Fl::e_keysym = FL_Button + 1;
    list->handle(FL_PUSH);
    list->handle(FL_RELEASE);
  }
  // Releasing the picker key closes the picker.
  static void release_picker_key(Query* q) {
    Fl::e_keysym = FL_Alt_R;
    q->file_list->handle(FL_KEYUP);
  }
  // Notes what the running picker shows.
  std::function<void()> look() {
    return [this] {
      Query* q = e->prompt;
      ASSERT_TRUE(q->running);
      label = q->label_box->label() ? q->label_box->label() : "";
      type = q->type;
      entries = q->n_entries;
      list_font_size = q->list_font.size;
      EXPECT_TRUE(q->file_list->visible());
    };
  }
  std::function<void()> click(int i) {
    return [this, i] { click_item(e->prompt, i); };
  }
  std::function<void()> release() {
    return [this] { release_picker_key(e->prompt); };
  }
};

TEST_F(Pickers, FirstPictureInsertsItsCodeAndTheStepInsertsOneByte) {
  set_text(w, "");
  answer_later({look(), click(0),
                [this] {
                  // In at once, while the grid stays open.
                  EXPECT_EQ(text(), "\x80");
                  EXPECT_TRUE(e->prompt->running);
                },
                release()});
  press_picker_key(true);
  EXPECT_EQ(label, "\t\t\t\t\t\t\tChoose an Emoji from the list");
  EXPECT_EQ(type, IMAGE_GRID);
  EXPECT_EQ(entries, 32);
  EXPECT_FALSE(e->prompt->running);
  EXPECT_EQ(e->prompt->passthrough, nullptr);
  EXPECT_EQ(text(), "\x80");
  const OwnedStep& step = w->key_state.current_step;
  EXPECT_EQ(step.function, &QuelmWidget::insert_chars);
  EXPECT_EQ(step.numarg, 1);
  ASSERT_TRUE(step.has_string());
  EXPECT_STREQ(static_cast<const char*>(step.arg()), "\x80");
  // Each picture is the emoji of its code, at the text size.
  for (int i = 0; i < 32; i++) {
    ASSERT_NE(QuelmWidget::emojis[i], nullptr) << i;
    EXPECT_EQ(QuelmWidget::emojis[i]->w(), QuelmWidget::default_font_size);
  }
  EXPECT_TRUE(w->repeat_command(1, nullptr));
  EXPECT_EQ(text(), "\x80\x80");
}

TEST_F(Pickers, ThreeSymbolsMakeOneStepThatRepeatInsertsAgain) {
  set_text(w, "x");
  w->move_point(w->buf_end);
  const int base = Query::list_font_size;
  answer_later({look(), click(0), click(7), click(31), release()});
  press_picker_key(false);
  EXPECT_EQ(label, "\t\t\t\t\t\t\t\tChoose a symbol from the list");
  EXPECT_EQ(type, CHOICE);
  EXPECT_EQ(entries, charcode::n_symbols);
  EXPECT_EQ(list_font_size, base + 6);
  std::string picked = {char(charcode::utf8_symbols[0].code), char(charcode::utf8_symbols[7].code),
                        char(charcode::utf8_symbols[31].code)};
  EXPECT_EQ(text(), "x" + picked);
  const OwnedStep& step = w->key_state.current_step;
  EXPECT_EQ(step.function, &QuelmWidget::insert_chars);
  EXPECT_EQ(step.numarg, 3);
  ASSERT_TRUE(step.has_string());
  EXPECT_EQ(std::string(static_cast<const char*>(step.arg())), picked);
  EXPECT_TRUE(w->repeat_command(1, nullptr));
  EXPECT_EQ(text(), "x" + picked + picked);
  // The next dialog has the list's own font size again.
  answer_later({look(), release()});
  press_picker_key(true);
  EXPECT_EQ(list_font_size, base);
}

TEST_F(Pickers, ReadOnlyBufferOpensNoPicker) {
  set_text(w, "abc");
  w->set_current_step(&QuelmWidget::insert_line_number, 2, nullptr);
  w->read_only = 1;
  for (bool emoji : {true, false}) {
    // Had a picker opened, nothing would close it and the fixture would fail the test.
    answer_later({[this] { EXPECT_FALSE(e->prompt->running); }});
    press_picker_key(emoji);
    EXPECT_FALSE(e->prompt->running);
    EXPECT_EQ(text(), "abc");
    EXPECT_EQ(w->key_state.current_step.function, &QuelmWidget::insert_line_number);
  }
  // A click reaching a read-only buffer another way inserts nothing.
  QuelmWidget::emoji_fun(w, 3);
  QuelmWidget::symbol_fun(w, 3);
  EXPECT_EQ(text(), "abc");
}

TEST_F(Pickers, FirstPickReplacesTheSelection) {
  set_text(w, "abcdef");
  w->move_point(w->buf_start + 4);
  w->sel_start = w->buf_start + 1;
  w->sel_end = w->buf_start + 4;
  w->sel_kind = 1;
  answer_later({look(), click(2), click(3), release()});
  press_picker_key(true);
  EXPECT_EQ(text(),
            "a\x82\x83"
            "ef");
  EXPECT_EQ(w->point - w->buf_start, 3);
  // Each pick is an undo step of its own; undoing both brings the selected text back.
  EXPECT_TRUE(w->undo(2, nullptr));
  EXPECT_EQ(text(), "abcdef");
}

TEST_F(Pickers, AMacroBeingRecordedGetsThePicksAsOneStep) {
  set_text(w, "");
  w->start_macro_learn(1, nullptr);
  answer_later({look(), click(5), click(6), release()});
  press_picker_key(true);
  w->stop_macro_learn(1, nullptr);
  ASSERT_EQ(QuelmWidget::macro().size(), 1);
  const OwnedStep& step = QuelmWidget::macro().at(0);
  EXPECT_EQ(step.function, &QuelmWidget::insert_chars);
  EXPECT_EQ(step.numarg, 2);
  EXPECT_STREQ(static_cast<const char*>(step.arg()), "\x85\x86");
  EXPECT_TRUE(w->exec_macro(2, nullptr));
  EXPECT_EQ(text(), "\x85\x86\x85\x86\x85\x86");
}

TEST_F(Pickers, ClosingWithoutAPickKeepsTheStepThereWas) {
  set_text(w, "abc");
  w->set_current_step(&QuelmWidget::insert_line_number, 2, nullptr);
  // ^G closes it as well as the key's release.
  answer_later({look(), [this] {
                  Fl::e_keysym = 'g';
                  Fl::e_state = FL_CTRL;
                  Fl::e_text = const_cast<char*>("\x07");
                  Fl::e_length = 1;
                  e->prompt->file_list->handle(FL_KEYDOWN);
                  Fl::e_state = 0;
                }});
  press_picker_key(false);
  EXPECT_FALSE(e->prompt->running);
  EXPECT_EQ(text(), "abc");
  EXPECT_EQ(w->key_state.current_step.function, &QuelmWidget::insert_line_number);
}

TEST_F(Pickers, PicksPastTheCollectionsRoomAreInsertedButNotCollected) {
  set_text(w, "");
  PickCollection picks;
  w->open_picks = &picks;
  const int n = int(PickCollection::MAX_PICKS) + 5;
  for (int i = 0; i < n; i++) QuelmWidget::emoji_fun(w, i % 32);
  w->open_picks = nullptr;
  EXPECT_EQ(w->buf_end - w->buf_start, n);
  EXPECT_EQ(picks.length, PickCollection::MAX_PICKS);
  EXPECT_EQ(picks.bytes[PickCollection::MAX_PICKS], 0);
  EXPECT_EQ(std::string(picks.text()),
            std::string(reinterpret_cast<const char*>(w->buf_start), PickCollection::MAX_PICKS));
  // Items that are not in the lists insert nothing.
  for (int bad : {-1, 32, 1000}) {
    QuelmWidget::emoji_fun(w, bad);
    QuelmWidget::symbol_fun(w, bad);
  }
  EXPECT_EQ(w->buf_end - w->buf_start, n);
}

}  // namespace
