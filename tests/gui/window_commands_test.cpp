// The window and tab commands on a widget whose window is stood in for by the test: what they
// do alone (no window: they refuse and change nothing), how adjust-window-size measures the
// text and places the window, and the file history record a closing buffer writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/logic/file_history.h"
#include "base/logic/process_state.h"
#include "modes/logic/editor_settings.h"
#include "support/test_env.h"
#include "support/widget_fixture.h"
#include "widget/window_services.h"

namespace {

// The window the test stands in for: its geometry, and where the commands put it.
struct FakeWindow {
  WindowGeometry geometry;
  int tabs = 1;
  int placed = 0;  // place_window calls
  int x = 0, y = 0, w = 0, h = 0;
};
FakeWindow* fake = nullptr;

std::string choice_answer;  // the item the choice prompt picks ("": cancelled)
int answer_choice(QuelmWidget*, const char*, const std::vector<std::string>& items) {
  for (size_t i = 0; i < items.size(); i++)
    if (items[i] == choice_answer) return int(i);
  return -1;
}

class WindowCommands : public quelm_test::WidgetFixture {
 protected:
  FakeWindow window;

  void SetUp() override {
    WidgetFixture::SetUp();
    process_state::reset_for_tests(process_state::SERVICES);
    QuelmWidget::window_services.prompts.choice_prompt = answer_choice;
    choice_answer.clear();
    EditorSettings::scr_w = 1920;
    EditorSettings::scr_h = 1080;
    EditorSettings::def_ncol = 80;
    EditorSettings::def_nlin = 40;
    EditorSettings::always_show_tab = false;
    QuelmWidget::last_message.clear();
    fake = &window;
  }
  void TearDown() override {
    fake = nullptr;
    WidgetFixture::TearDown();
    process_state::reset_for_tests(process_state::WIDGET | process_state::DISPATCH |
                                   process_state::SCREEN);
  }

  // The widget gets the stand-in window: its geometry, its tab count, its placing.
  void install_fake_window() {
    WindowServices& s = QuelmWidget::window_services;
    s.layout.window_geometry = [](QuelmWidget*, WindowGeometry& g) {
      g = fake->geometry;
      return true;
    };
    s.files.tab_count = [](QuelmWidget*) { return fake->tabs; };
    s.files.place_window = [](QuelmWidget*, int x, int y, int w, int h) {
      fake->placed++;
      fake->x = x;
      fake->y = y;
      fake->w = w;
      fake->h = h;
    };
  }
  int columns_px(int n) const { return (w->tab_width_px * n) / w->tab_equiv; }
};

TEST_F(WindowCommands, WithoutAWindowTheyRefuseAndChangeNothing) {
  set_text("some text\n|more", true);
  const size_t id = 7;
  QuelmWidget::last_filename.assign(id + 1, "");
  QuelmWidget::last_filename[id] = "closed.txt";
  choice_answer = "closed.txt";

  struct Case {
    const char* name;
    bool (*run)(QuelmWidget* w);
    const char* says;  // the message, or "" for none
  } cases[] = {
      {"close-window", [](QuelmWidget* w) { return w->close_window(1, nullptr); }, ""},
      {"new-window", [](QuelmWidget* w) { return w->new_window(1, nullptr); }, ""},
      {"new-tab", [](QuelmWidget* w) { return w->new_tab(1, nullptr); }, ""},
      {"tab-to-window", [](QuelmWidget* w) { return w->tab_to_window(1, nullptr); }, ""},
      {"window-to-tab", [](QuelmWidget* w) { return w->window_to_tab(1, nullptr); },
       "No window can be put in a new tab"},
      {"split-window", [](QuelmWidget* w) { return w->split_window(1, nullptr); }, ""},
      {"adjust-window-size", [](QuelmWidget* w) { return w->adjust_window_size(1, nullptr); }, ""},
      // Picked from the list, but with no window to reopen it in it stays listed.
      {"unclose-window", [](QuelmWidget* w) { return w->unclose_window(1, nullptr); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QuelmWidget::last_message.clear();
    EXPECT_FALSE(c.run(w));
    EXPECT_EQ(QuelmWidget::last_message, c.says);
    EXPECT_EQ(text(true), "some text\n|more");
    EXPECT_EQ(w->twin, nullptr);
    EXPECT_EQ(QuelmWidget::last_filename[id], "closed.txt");
    EXPECT_FALSE(QuelmWidget::do_save_state);
  }
  // Nothing closed at all: unclose says so.
  QuelmWidget::last_filename.clear();
  EXPECT_FALSE(w->unclose_window(1, nullptr));
  EXPECT_EQ(QuelmWidget::last_message, "No window to restore");
}

TEST_F(WindowCommands, AdjustWindowSizeMeasuresTheTextAndKeepsTheWindowOnTheScreen) {
  install_fake_window();
  // One line of 60 characters, then ten short ones.
  std::string body = std::string(60, 'x');
  for (int i = 0; i < 10; i++) body += "\nline " + std::to_string(i);
  set_text(body);
  w->display_line_number = 0;
  w->vshift = 0;
  w->make_lines();
  const int xoff = 30;
  window.geometry = {100, 50, 700, 500, 24, xoff, 420};
  const int longest = w->get_column(w->line_starts[0], w->end_of_line(w->line_starts[0]));
  const int fitted =
      longest - 10 + columns_px(EditorSettings::adjust_offset + 4) + xoff;  // no gutter

  struct Case {
    int n;
    int tabs;
    int x, width;  // where the window goes, and how wide
    int height;    // -1: unchanged
    std::string said;
  } cases[] = {
      // A given number of columns.
      {20, 1, 100, columns_px(20) + xoff, -1, "Resized to 20 columns x "},
      // 4: the default columns; 16: the default window, its tab bar counted with two tabs.
      {4, 1, 100, columns_px(80) + xoff, -1, "Resized to 80 columns x "},
      {16, 1, 100, columns_px(80) + xoff, 420, "Resized to 80 columns x 40 lines."},
      {16, 2, 100, columns_px(80) + xoff, 420 + 24, "Resized to 80 columns x 40 lines."},
      // Wider than the screen: capped, and moved left to stay on it.
      {100000, 1, 10, 1920 - 20, -1, "Resized to 100000 columns x "},
      // Fitted to the longest line shown.
      {1, 1, 100, fitted, -1, "Resized to "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    window.tabs = c.tabs;
    window.placed = 0;
    EXPECT_FALSE(w->adjust_window_size(c.n, nullptr));
    ASSERT_EQ(window.placed, 1);
    EXPECT_EQ(window.x, c.x);
    EXPECT_EQ(window.y, 50);
    EXPECT_EQ(window.w, c.width);
    EXPECT_EQ(window.h, c.height >= 0 ? c.height : 500);
    EXPECT_EQ(QuelmWidget::last_message.rfind(c.said, 0), 0u) << QuelmWidget::last_message;
  }
}

TEST_F(WindowCommands, StoreInfoRecordsWhereTheFileWasLeft) {
  const std::string home = quelm_test::make_temp_dir("history");
  QuelmWidget::home_dir = home;
  const std::string file = home + "/notes.txt";
  const std::string history = file_history::history_file(home);
  set_text("one\ntwo\nthree|", true);
  w->store_info(true);  // no name yet: nothing recorded
  EXPECT_TRUE(file_history::read(history).empty());
  w->take_file_name(file.c_str());
  w->the_mark = w->buf_start + 4;

  // Without a window the place is left at zero; with one, the tab bar can be left out.
  struct Case {
    bool window;
    bool without_tab_bar;
    int x, y, width, height;
  } cases[] = {
      {false, true, 0, 0, 0, 0},
      {true, false, 10, 20, 600, 400},
      {true, true, 10, 20, 600, 400 - 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.window << c.without_tab_bar);
    if (c.window) {
      install_fake_window();
      window.geometry = {10, 20, 600, 400, 24, 30, 420};
    }
    w->store_info(c.without_tab_bar);
    std::vector<file_history::FileInfo> records = file_history::read(history);
    ASSERT_EQ(records.size(), 1u);  // one record per file, updated
    const file_history::FileInfo& r = records[0];
    EXPECT_EQ(r.path, file);
    EXPECT_EQ(r.x, c.x);
    EXPECT_EQ(r.y, c.y);
    EXPECT_EQ(r.w, c.width);
    EXPECT_EQ(r.h, c.height);
    EXPECT_EQ(r.position, int64_t(point_offset()));
    EXPECT_EQ(r.the_mark, 4);
  }
  EXPECT_TRUE(quelm_test::remove_tree(home));
}

}  // namespace
