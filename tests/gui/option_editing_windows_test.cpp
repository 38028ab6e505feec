// Option editing in real windows: a changed option reaching every tab, and the configuration
// window that shows the edited file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/logic/process_state.h"
#include "modes/logic/QuelmMode.h"
#include "modes/logic/config_file.h"
#include "modes/logic/option_editing.h"
#include "shell/daemon.h"
#include "shell/fault_backup.h"
#include "shell/logic/backup_store.h"
#include "shell/saved_state.h"
#include "shell/help_window.h"
#include "shell/option_editing_services.h"
#include "resources/resources.h"
#include "support/built_in_prefs.h"
#include "support/test_env.h"
#include "support/window_fixture.h"
#include "text/logic/widget_options.h"

namespace {

class OptionEditingWindows : public quelm_test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    ConfigFile::reset_for_tests();
    install_option_editing_services();
    QuelmMode::allow_edit_config = true;
    dir_ = quelm_test::make_temp_dir("config");
  }
  void TearDown() override {
    WindowFixture::TearDown();
    ConfigFile::reset_for_tests();
    process_state::reset_for_tests(process_state::OPTION_TABLES | process_state::OPTION_VALUES);
    QuelmMode::allow_edit_config = true;
    quelm_test::remove_tree(dir_);
  }
  static std::string text(QuelmWidget* w) {
    return std::string(reinterpret_cast<const char*>(w->buf_start),
                       size_t(w->buf_end - w->buf_start));
  }
  std::string dir_;
};

TEST_F(OptionEditingWindows, MarkColourReachesEveryTab) {
  QuelmEdit* e = make_window();
  QuelmWidget* second = QuelmEdit::add_tab(nullptr, e, nullptr);
  ASSERT_TRUE(second);
  QuelmEdit* other = make_window(100, 100);
  WidgetOptions::misspell_colour = 0x00ff0000u | (2u << 4) | 1u;  // green, dashed, width 2
  option_editing_services.show_global_changes_effect(&WidgetOptions::misspell_colour);
  int panes = 0;
  for (QuelmEdit* win : {e, other}) {
    win->each_pane([&](QuelmWidget* w) {
      panes++;
      EXPECT_EQ(0x00ff0000u, w->mark_colours[1]);
      EXPECT_EQ(0x21, w->mark_line_styles[1]);
    });
  }
  EXPECT_EQ(3, panes);
  WidgetOptions::default_selection_colour = 0x11223300u;
  WidgetOptions::default_selection_border_colour = 0x44556600u;
  option_editing_services.show_global_changes_effect(&WidgetOptions::default_selection_colour);
  EXPECT_EQ(0x11223300u, second->selection_colour);
  EXPECT_EQ(0x44556600u, second->selection_border_colour);
}

TEST_F(OptionEditingWindows, EditedFilesShowInOneReadOnlyWindow) {
  std::string a = dir_ + "/a.rc", b = dir_ + "/b.rc";
  ASSERT_TRUE(quelm_test::write_file(a, "fontsize = 14\nx = 1\n"));
  ASSERT_TRUE(quelm_test::write_file(b, "y = 2\n"));
  QuelmMode::show_config_file = true;
  ASSERT_TRUE(ConfigFile::replace_line(a.c_str(), 1, "fontsize = 16", nullptr, 0));
  settle();
  QuelmWidget* va = ConfigFile::cf_quelm[0];
  ASSERT_TRUE(va);
  // Shown means written: the view holds the file as it is now, read-only.
  EXPECT_EQ("fontsize = 16\nx = 1\n", quelm_test::read_file(a));
  EXPECT_EQ("fontsize = 16\nx = 1\n", text(va));
  EXPECT_TRUE(va->read_only);
  EXPECT_TRUE(va->is_config_file);
  EXPECT_FALSE(va->modified);
  ASSERT_TRUE(ConfigFile::replace_line(b.c_str(), 0, "z = 3", nullptr, 0));
  settle();
  QuelmWidget* vb = ConfigFile::cf_quelm[1];
  ASSERT_TRUE(vb);
  EXPECT_EQ(va->parent_edit, vb->parent_edit);  // a second tab of the same window
  EXPECT_EQ(2, va->parent_edit->n_tabs());
  EXPECT_EQ("y = 2\nz = 3\n", text(vb));
  // Making a view writable stops option editing.
  vb->toggle_read_only(1, nullptr);
  EXPECT_FALSE(QuelmMode::allow_edit_config);
}

// The view made writable and edited by hand, not saved: SIGTERM, a restart and a fatal signal
// keep its text in a backup that the state names, as for any buffer.
TEST_F(OptionEditingWindows, AHandEditOfAShownFileIsBackedUpAtTheEnd) {
  const std::string a = dir_ + "/a.rc", backup = dir_ + "/._#a.rc";
  ASSERT_TRUE(quelm_test::write_file(a, "fontsize = 14\n"));
  QuelmMode::show_config_file = true;
  ASSERT_TRUE(ConfigFile::replace_line(a.c_str(), 1, "fontsize = 16", nullptr, 0));
  settle();
  QuelmWidget* v = ConfigFile::cf_quelm[0];
  ASSERT_TRUE(v);
  v->toggle_read_only(1, nullptr);
  const std::string mine = "# my own words\n";
  v->insert_string(reinterpret_cast<const unsigned char*>(mine.data()), int(mine.size()));
  ASSERT_TRUE(v->modified);
  const std::string edited = text(v);
  ASSERT_EQ(edited, mine + "fontsize = 16\n");
  for (StateSave how : {StateSave::SHUTDOWN, StateSave::RESTART}) {
    ASSERT_TRUE(saved_state::save_state(how));
    EXPECT_EQ(quelm_test::read_file(backup), edited);
    EXPECT_NE(quelm_test::read_file(saved_state::file_path()).find("original = '" + a + "'"),
              std::string::npos);
    unlink(backup.c_str());
    backup_store::held().clear();
  }
  fault_backup::prepare(dir_ + "/state");
  EXPECT_TRUE(fault_backup::save());
  EXPECT_EQ(quelm_test::read_file(backup), edited);
  EXPECT_NE(quelm_test::read_file(dir_ + "/state").find("original = '" + a + "'"),
            std::string::npos);
  backup_store::held().clear();
}

TEST_F(OptionEditingWindows, WithoutShowConfigFileNothingOpensAndQuitWrites) {
  std::string a = dir_ + "/a.rc";
  ASSERT_TRUE(quelm_test::write_file(a, "fontsize = 14\n"));
  QuelmMode::show_config_file = false;
  QuelmEdit* before = QuelmEdit::the_windows;
  ASSERT_TRUE(ConfigFile::replace_line(a.c_str(), 1, "fontsize = 16", nullptr, 0));
  settle();
  EXPECT_EQ(before, QuelmEdit::the_windows);
  EXPECT_EQ(nullptr, ConfigFile::cf_quelm[0]);
  EXPECT_EQ("fontsize = 14\n", quelm_test::read_file(a));
  // What quit and SIGTERM run.
  ASSERT_TRUE(startup_seams.write_back_config);
  startup_seams.write_back_config();
  EXPECT_EQ("fontsize = 16\n", quelm_test::read_file(a));
}

TEST_F(OptionEditingWindows, GlobalOptionEditedThroughTheHelpPrompt) {
  std::string a = dir_ + "/quelmrc";
  ASSERT_TRUE(quelm_test::write_file(a, "  fontsize = 14 # small\n"));
  QuelmMode::show_config_file = false;
  QuelmMode::sort_global_options();
  int row = QuelmMode::get_global_option_index("fontsize");
  int file = QuelmMode::add_included_file(a.c_str());
  ASSERT_GE(file, 0);
  QuelmMode::g_options[row].where = make_where(file, 1);
  WidgetOptions::default_font_size = 14;
  show_manual_cb(0, nullptr);
  settle();
  Query* q = help_query();
  ASSERT_TRUE(q);
  std::string label;
  answer_later({[&] {
    label = q->label_box->label() ? q->label_box->label() : "";
    q->set_line("17");
    q->key_pressed('7');  // as typing keeps the answer
    q->confirm();
  }});
  std::string name = "fontsize";
  QuelmMode::edit_global_option(&name[0]);
  EXPECT_EQ("fontsize", label.substr(0, 8));
  EXPECT_EQ(17, WidgetOptions::default_font_size);
  ConfigFile::update();
  EXPECT_EQ("  fontsize = 17\n", quelm_test::read_file(a));
  EXPECT_EQ("  fontsize = 14 # small\n", quelm_test::read_file(a + ".bak"));
  // Undo from the help window's side puts the value and the line back.
  EXPECT_TRUE(ConfigFile::undo());
  EXPECT_EQ(14, WidgetOptions::default_font_size);
  ConfigFile::update();
  EXPECT_EQ("  fontsize = 14 # small\n", quelm_test::read_file(a));
  if (Fl_Window* top = q->top_window()) top->hide();
  settle();
}

// A user's ~/.quelmrc read at start-up, changed by hand during the run before and after an
// option is edited in the manual: hiding the manual writes the edit on the option's line and
// keeps both hand edits.
class HandEditedConfiguration : public OptionEditingWindows {
 protected:
  void TearDown() override {
    OptionEditingWindows::TearDown();
    prefs_.restore();
  }
  quelm_test::BuiltInPrefs prefs_;
};

TEST_F(HandEditedConfiguration, HidingTheManualMergesTheEditIntoTheFile) {
  const Resource* r = find_resource("quelmrc");
  ASSERT_TRUE(r);
  const std::string builtin(reinterpret_cast<const char*>(r->data), r->size);
  const std::string rc = dir_ + "/.quelmrc";
  ASSERT_TRUE(quelm_test::write_file(rc, builtin));
  ASSERT_EQ(0, chmod(rc.c_str(), 0600));
  prefs_.load(rc.c_str());
  QuelmMode::allow_edit_config = true;
  // The value in force comes from a line deep in the screen-size branches; the same text
  // stands in another branch just above it, and by hand at the top.
  const int row = QuelmMode::get_global_option_index("fontsize");
  ASSERT_GE(row, 0);
  const int line = int(QuelmMode::g_options[row].where & 0xFFFFF);
  std::vector<std::string> lines;
  for (size_t at = 0; at < builtin.size();) {
    size_t nl = builtin.find('\n', at);
    lines.push_back(builtin.substr(at, nl - at));
    at = nl + 1;
  }
  ASSERT_EQ("  fontsize = 15", lines.at(size_t(line - 1)));
  ASSERT_EQ(15, WidgetOptions::default_font_size);

  const std::string top = "# mine\n  fontsize = 15\n";
  ASSERT_TRUE(quelm_test::write_file(rc, top + builtin));
  show_manual_cb(0, nullptr);
  settle();
  Query* q = help_query();
  ASSERT_TRUE(q);
  answer_later({[&] {
    q->set_line("17");
    q->key_pressed('7');
    q->confirm();
  }});
  std::string name = "fontsize";
  QuelmMode::edit_global_option(&name[0]);
  ASSERT_EQ(17, WidgetOptions::default_font_size);
  ASSERT_TRUE(quelm_test::write_file(rc, quelm_test::read_file(rc) + "# later\n"));

  keystroke_cb(nullptr, 7);  // ^G in the manual's search field
  settle();
  lines[size_t(line - 1)] = "  fontsize = 17";
  std::string expect = top;
  for (const std::string& l : lines) expect += l + "\n";
  EXPECT_EQ(expect + "# later\n", quelm_test::read_file(rc));
  EXPECT_EQ(top + builtin, quelm_test::read_file(rc + ".bak"));
  struct stat st;
  ASSERT_EQ(0, stat((rc + ".bak").c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 07777);
}

}  // namespace
