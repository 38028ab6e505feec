// The emoji picker under real X events: the picker key held down opens the grid, a click on
// the first picture inserts it, releasing the key closes the grid.
#include <gtest/gtest.h>

#include <FL/x.H>

#include <cstdlib>
#include <string>

#include "shell/FileList.h"
#include "support/window_fixture.h"

namespace {

class PickersX : public quelm_test::WindowFixture {
 protected:
  int old_emoji = 0;
  void SetUp() override {
    WindowFixture::SetUp();
    old_emoji = QuelmWidget::pop_emoji;
    QuelmWidget::pop_emoji = 0x40000 | FL_Alt_R;  // Ctrl+Alt_R
  }
  void TearDown() override {
    // Never leave a key held for the tests that follow.
    if (system("xdotool keyup Alt_R keyup ctrl >/dev/null 2>&1") != 0) {
    }
    QuelmWidget::pop_emoji = old_emoji;
    WindowFixture::TearDown();
  }
  static QuelmEdit* shown;
  static bool clicked, released;
  // While the grid is up: one click on the first picture, then the key's release.
  static void drive(void*) {
    Query* q = shown->prompt;
    if (!q->running || q->type != IMAGE_GRID || !q->file_list->visible()) {
      Fl::repeat_timeout(0.05, drive);
      return;
    }
    if (!clicked) {
      FileList* list = q->file_list;
      int x = shown->window->x() + list->list_left() + 4 + 3;
      int y = shown->window->y() + list->y() + 5 + 3;
      std::string cmd =
          "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1";
      clicked = system(cmd.c_str()) == 0;
      Fl::repeat_timeout(0.3, drive);
      return;
    }
    if (!released) released = system("xdotool keyup Alt_R keyup ctrl") == 0;
  }
};
QuelmEdit* PickersX::shown = nullptr;
bool PickersX::clicked = false;
bool PickersX::released = false;

TEST_F(PickersX, HeldKeyOpensTheGridAndAClickInsertsThePicture) {
  if (system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool missing";
  shown = make_window(200, 200, 700, 400);
  clicked = released = false;
  QuelmWidget* w = shown->widget;
  set_text(w, "");
  settle();
  std::string focus = "xdotool windowfocus --sync " +
                      std::to_string(static_cast<unsigned long>(fl_xid(shown->window)));
  ASSERT_EQ(system(focus.c_str()), 0);
  settle();
  Fl::add_timeout(0.05, drive);
  ASSERT_EQ(system("xdotool keydown ctrl+Alt_R"), 0);
  // The pane runs the picker inside these waits; it ends when the key is released.
  for (int i = 0; i < 300 && !(released && !shown->prompt->running); i++) Fl::wait(0.02);
  Fl::remove_timeout(drive);
  settle();
  EXPECT_TRUE(clicked);
  EXPECT_TRUE(released);
  EXPECT_FALSE(shown->prompt->running);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(w->buf_start), size_t(w->buf_end - w->buf_start)),
            "\x80");
  EXPECT_EQ(w->key_state.current_step.function, &QuelmWidget::insert_chars);
}

}  // namespace
