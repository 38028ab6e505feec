// grep-file in a real window: the matching files of the buffer's directory open
// in tabs at their first matching line, a file already open is reused, the
// count is reported, and a FIFO in the directory does not hang the command.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/logic/process_state.h"
#include "modes/logic/mode_services.h"
#include "modes/logic/QuelmMode.h"
#include "shell/QuelmEdit.h"
#include "shell/tabs.h"
#include "support/built_in_prefs.h"
#include "support/test_env.h"
#include "widget/QuelmWidget.h"
#include "widget/mode_services.h"

namespace {

using W = QuelmWidget;

void* arg(const std::string& s) {
  return const_cast<char*>(s.c_str());
}

class GrepFile : public ::testing::Test {
 protected:
  std::string dir;
  std::vector<std::string> made;
  QuelmMode* fundamental = nullptr;

  void SetUp() override {
    dir = quelm_test::make_temp_dir("grepwin");
    fundamental = quelm_test::register_built_in_fundamental();
    install_window_services();
    W::last_message.clear();
    process_state::reset_for_tests(process_state::SEARCH);
  }
  void TearDown() override {
    QuelmEdit::destroy_all_for_tests();
    W::do_save_state = false;
    QuelmEdit::win_closed = false;
    process_state::reset_for_tests(process_state::MODES | process_state::SEARCH);
    for (auto it = made.rbegin(); it != made.rend(); ++it) remove(it->c_str());
    rmdir(dir.c_str());
  }
  std::string path(const std::string& name) const { return dir + "/" + name; }
  void put(const std::string& name, const std::string& data) {
    ASSERT_TRUE(quelm_test::write_file(path(name), data));
    made.push_back(path(name));
  }
  static void settle() {
    for (int i = 0; i < 5; i++) Fl::check();
  }
  static std::string name_of(const W* w) { return w && w->file_name ? w->file_name : ""; }
  // The 1-based line of point.
  static int line_of(W* w) {
    w->make_lines();
    return w->num_line(w->point);
  }
};

TEST_F(GrepFile, OpensEachMatchingFileAtItsFirstMatchingLine) {
  put("one.txt", "alpha\nbeta\nfind me\nfind again\n");
  put("two.txt", "find here\n");
  put("zero.txt", "nothing to see\n");
  ASSERT_EQ(mkfifo(path("pipe.txt").c_str(), 0600), 0);  // never opened: no writer comes
  made.push_back(path("pipe.txt"));
  QuelmEdit* e = new QuelmEdit(640, 400, -1, 10, 10, nullptr);
  W* first = e->widget;
  ASSERT_TRUE(first->read_file(1, arg(path("zero.txt"))));
  ASSERT_EQ(name_of(first), path("zero.txt"));

  EXPECT_TRUE(first->grep_file(1, arg(std::string("find"))));
  settle();
  EXPECT_EQ(W::pregex, "find");
  ASSERT_EQ(e->n_tabs(), 3);
  std::vector<std::string> opened;
  for (int i = 1; i < e->n_tabs(); i++) {
    W* w = e->tab_at(i)->widget;
    opened.push_back(name_of(w).substr(dir.size() + 1) + ":" + std::to_string(line_of(w)));
  }
  std::sort(opened.begin(), opened.end());
  EXPECT_EQ(opened, (std::vector<std::string>{"one.txt:3", "two.txt:1"}));
  // The message is the last one: the loads said theirs before.
  EXPECT_EQ(e->message_text, "2 matches found.");

  // Again: the open buffers are reused, no tab is added, point goes back to the line.
  W* one = W::already_loaded(path("one.txt").c_str(), 0);
  ASSERT_NE(one, nullptr);
  one->end_of_buffer();
  EXPECT_TRUE(first->grep_file(1, arg(std::string("find a"))));
  settle();
  EXPECT_EQ(e->n_tabs(), 3);
  EXPECT_EQ(line_of(one), 4);
  EXPECT_EQ(e->message_text, "1 match found.");

  EXPECT_FALSE(first->grep_file(1, arg(std::string("absent"))));
  EXPECT_EQ(e->message_text, "No match found.");
  EXPECT_FALSE(first->grep_file(1, arg(std::string("\\(x"))));
  EXPECT_EQ(e->message_text, "Error: unmatched \\(");
}

}  // namespace
