// The window's services: the save prompt's overwrite question, the look-up of a file already
// open, the notice of a closing window, and the hooks the widget calls.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "support/test_env.h"
#include "support/window_fixture.h"

namespace {

using quelm_test::WindowFixture;

class WindowServices : public WindowFixture {
 protected:
  std::string dir;
  void SetUp() override {
    WindowFixture::SetUp();
    dir = quelm_test::make_temp_dir("win");
  }
  void TearDown() override {
    WindowFixture::TearDown();
    std::string cmd = "rm -rf '" + dir + "'";
    if (system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir;
  }
  static void name_buffer(QuelmWidget* w, const std::string& path) {
    free(w->file_name);
    w->file_name = strdup(path.c_str());
    w->file_name_len = int(path.size());
  }
};

TEST_F(WindowServices, SaveFilePromptAsksBeforeReplacingAFile) {
  QuelmEdit* e = make_window();
  std::string existing = dir + "/old.txt";
  ASSERT_TRUE(quelm_test::write_file(existing, "x"));
  std::string question;
  answer_later({[&] { type_in_prompt(e, existing); },
                [&] {
                  question = e->prompt->label_box->label();
                  type_in_prompt(e, "n");
                }});
  EXPECT_EQ(e->pop_save_fs("Write file:", nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(question, "File exists, overwrite it? [Y/n]");

  answer_later({[&] { type_in_prompt(e, existing); }, [&] { type_in_prompt(e, "Yes"); }});
  const char* r = e->pop_save_fs("Write file:", nullptr, nullptr, nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(std::string(r), existing);

  // A new name comes back at once; a cancel gives nothing.
  std::string fresh = dir + "/new.txt";
  answer_later({[&] { type_in_prompt(e, fresh); }});
  r = e->pop_save_fs("Write file:", nullptr, nullptr, nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(std::string(r), fresh);
  answer_later({[&] { e->prompt->cancel(); }});
  EXPECT_EQ(e->pop_save_fs("Write file:", nullptr, nullptr, nullptr), nullptr);

  // Under a file, as under a missing folder, nothing can exist: no question, and the writer
  // then says why it cannot write there.
  std::string under_file = existing + "/x.pdf";
  answer_later({[&] { type_in_prompt(e, under_file); }});
  r = e->pop_save_fs("Write file:", nullptr, nullptr, nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(std::string(r), under_file);
}

TEST_F(WindowServices, AlreadyLoadedComparesDeviceAndInode) {
  QuelmEdit* e = make_window();
  QuelmWidget* second = QuelmEdit::add_tab(e->plus_button, e, nullptr);
  std::string a = dir + "/a.txt", link = dir + "/link.txt", other = dir + "/b.txt";
  ASSERT_TRUE(quelm_test::write_file(a, "a"));
  ASSERT_TRUE(quelm_test::write_file(other, "b"));
  ASSERT_EQ(::link(a.c_str(), link.c_str()), 0);
  name_buffer(second, a);
  struct stat st;
  ASSERT_EQ(stat(link.c_str(), &st), 0);
  EXPECT_EQ(QuelmWidget::already_loaded(link.c_str(), int(st.st_ino)), second);
  EXPECT_EQ(QuelmWidget::already_loaded(other.c_str(), 0), nullptr);
  EXPECT_EQ(QuelmWidget::already_loaded((dir + "/missing").c_str(), 0), nullptr);
  // The same inode number on another device is another file.
  EXPECT_EQ(QuelmWidget::already_loaded_file(uint64_t(st.st_dev) + 1, uint64_t(st.st_ino)),
            nullptr);
}

QuelmEdit* closing_seen = nullptr;
void note_closing(QuelmEdit* e) {
  closing_seen = e;
}

TEST_F(WindowServices, ClosingWindowIsAnnouncedBeforeItGoes) {
  QuelmEdit* e = make_window();
  QuelmEdit::add_closing_listener(note_closing);
  closing_seen = nullptr;
  e->widget->close_window(0, nullptr);
  EXPECT_EQ(closing_seen, e);
  EXPECT_FALSE(QuelmEdit::is_live(e));
  EXPECT_TRUE(QuelmEdit::win_closed);
  settle();
}

TEST_F(WindowServices, WidgetHooksReachItsOwnWindowOnly) {
  QuelmEdit* e = make_window();
  QuelmEdit* other = make_window(300, 300);
  QuelmWidget* w = e->widget;
  // Forced Fundamental follows the window's flag.
  EXPECT_FALSE(QuelmWidget::window_services.banner.forces_fundamental(w));
  e->fundamental = true;
  EXPECT_TRUE(QuelmWidget::window_services.banner.forces_fundamental(w));
  EXPECT_FALSE(QuelmWidget::window_services.banner.forces_fundamental(other->widget));
  // unmodify-buffer clears the flag and the banner follows.
  w->modify_buffer(true);
  EXPECT_EQ(e->modified_button->image(), QuelmEdit::icons_pix[QuelmEdit::ICON_PT_ROUGE]);
  w->unmodify_buffer(1, nullptr);
  EXPECT_EQ(w->modified, 0);
  EXPECT_EQ(e->modified_button->image(), QuelmEdit::icons_pix[QuelmEdit::ICON_PT_VERT]);
  // A mode installed with the window's buttons refreshes them.
  w->auto_wrap = 1;
  QuelmWidget::window_services.banner.mode_installed(w);
  EXPECT_EQ(e->wrap_button->image(), QuelmEdit::icons_pix[QuelmEdit::ICON_AWM]);
  EXPECT_EQ(other->wrap_button->image(), QuelmEdit::icons_pix[QuelmEdit::ICON_LLM]);
  // A widget whose window has gone reaches nothing.
  QuelmWidget orphan(0, 0, 10, 10);
  orphan.message("nowhere");
  EXPECT_EQ(status(e), "Quelm V.2404.07");
}

// The questions the program adds offer the answer that loses nothing: Return at saving a text
// read under a key that may be wrong, or the text taken back from a guard copy, keeps the file
// as it is; yes saves.
TEST_F(WindowServices, TheProgramsOwnQuestionsOfferNo) {
  QuelmEdit* e = make_window();
  QuelmWidget* w = e->widget;
  struct Case {
    const char* file;
    std::string question;
    void (*set_up)(QuelmWidget*);
  } cases[] = {
      {"doubt.txt", "Read with a key that may be wrong: save anyway? [y/N]",
       [](QuelmWidget* b) {
         QuelmWidget::hash("k");
         b->keep_doubtful_key();
         b->file_flags |= FF_CIPHER;
       }},
      {"guard.txt", "Put the text taken back from the guard copy over guard.txt? [y/N]",
       [](QuelmWidget* b) { b->taken_from_guard_copy = 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = dir + "/" + c.file;
    ASSERT_TRUE(quelm_test::write_file(path, "on disk\n"));
    ASSERT_TRUE(w->load_file_cmd(1, const_cast<char*>(path.c_str())));
    c.set_up(w);
    set_text(w, "in the buffer\n");
    w->modify_buffer(true);
    std::string asked, offered;
    answer_later({[&] {
      asked = e->prompt->label_box->label() ? e->prompt->label_box->label() : "";
      offered = e->prompt->line_text();
      e->prompt->confirm();  // Return
    }});
    w->save_same_file(1, nullptr);
    EXPECT_EQ(asked, c.question);
    EXPECT_EQ(offered, "No");
    EXPECT_EQ(quelm_test::read_file(path), "on disk\n");
    EXPECT_EQ(w->modified, 1);
    answer_later({[&] { type_in_prompt(e, "y"); }});
    w->save_same_file(1, nullptr);
    EXPECT_NE(quelm_test::read_file(path), "on disk\n");
    EXPECT_EQ(w->modified, 0);
    QuelmWidget::forget_crypt_key();
  }
}

}  // namespace
