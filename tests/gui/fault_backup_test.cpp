// What the fault handler saves: a backup of each modified buffer in its stored form, and the
// state naming them, written by calls that are safe in a signal handler.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "base/logic/read_file.h"
#include "shell/logic/backup_store.h"
#include "shell/fault_backup.h"
#include "shell/logic/state_file.h"
#include "support/test_env.h"
#include "support/window_fixture.h"
#include "widget/logic/cipher.h"
#include "text/logic/file_forms.h"
#include "text/logic/types.h"

namespace {

class FaultBackup : public quelm_test::WindowFixture {
 protected:
  std::string dir;
  void SetUp() override {
    WindowFixture::SetUp();
    dir = quelm_test::make_temp_dir("fault");
    fault_backup::prepare(dir + "/state");
  }
  void TearDown() override {
    backup_store::held().clear();
    WindowFixture::TearDown();
    quelm_test::remove_tree(dir);
  }
  static std::string read(const std::string& path) {
    read_file::Result r = read_file::whole(path, 1 << 20);
    return r.ok() ? r.data : "<missing>";
  }
  static bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
  }
};

TEST_F(FaultBackup, ModifiedBuffersAreCopiedAndTheStateNamesTheCopies) {
  QuelmEdit* e = make_window();
  // A modified named buffer kept as gzip, an unmodified one, a modified untitled one.
  QuelmWidget* a = e->widget;
  set_text(a, "caf\xE9\n");
  a->take_file_name((dir + "/a.txt.gz").c_str());
  a->file_flags |= FF_GZIP;
  a->utf8_mode = 1;
  a->modified = 1;
  QuelmWidget* b = QuelmEdit::add_tab(e->plus_button, e, nullptr);
  set_text(b, "same\n");
  b->take_file_name((dir + "/b.txt").c_str());
  b->modified = 0;
  QuelmWidget* c = QuelmEdit::add_tab(e->plus_button, e, nullptr);
  set_text(c, "new text");
  snprintf(c->cur_dir, sizeof c->cur_dir, "%s", dir.c_str());
  c->modified = 1;
  // A user's own file that has the backup's name is never written over.
  QuelmWidget* d = QuelmEdit::add_tab(e->plus_button, e, nullptr);
  set_text(d, "edited");
  d->take_file_name((dir + "/d.txt").c_str());
  d->modified = 1;
  FILE* mine = fopen((dir + "/._#d.txt").c_str(), "w");
  ASSERT_NE(mine, nullptr);
  fputs("my own", mine);
  fclose(mine);

  EXPECT_FALSE(fault_backup::save());  // d's copy could not be made

  std::string gz = read(dir + "/._#a.txt.gz"), plain;
  ASSERT_TRUE(
      file_forms::looks_like_gzip(reinterpret_cast<const unsigned char*>(gz.data()), gz.size()));
  ASSERT_EQ(
      file_forms::gunzip(reinterpret_cast<const unsigned char*>(gz.data()), gz.size(), 1024, plain),
      file_forms::Gunzip::OK);
  EXPECT_EQ(plain, "caf\xC3\xA9\n");
  EXPECT_FALSE(exists(dir + "/._#b.txt"));
  EXPECT_EQ(read(dir + "/._#1"), "new text");
  EXPECT_EQ(read(dir + "/._#d.txt"), "my own");
  struct stat st;
  ASSERT_EQ(stat((dir + "/._#1").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  state_file::State s = state_file::parse(read(dir + "/state"));
  ASSERT_EQ(s.windows.size(), 1u);
  const auto& tabs = s.windows[0].tabs;
  ASSERT_EQ(tabs.size(), 4u);
  EXPECT_EQ(tabs[0].filename, dir + "/._#a.txt.gz");
  EXPECT_TRUE(tabs[0].backup);
  EXPECT_EQ(tabs[1].filename, dir + "/b.txt");
  EXPECT_FALSE(tabs[1].backup);
  EXPECT_EQ(tabs[2].filename, dir + "/._#1");
  EXPECT_TRUE(tabs[2].backup);
  EXPECT_EQ(tabs[3].filename, dir + "/d.txt");  // comes back from the file as it is
  EXPECT_FALSE(tabs[3].backup);
  EXPECT_EQ(tabs[3].position, 6);
  EXPECT_TRUE(tabs[3].current);
  EXPECT_FALSE(exists(dir + "/state.fault"));
}

TEST_F(FaultBackup, AnEncipheredBufferWithoutItsKeyIsNeverWrittenPlain) {
  QuelmWidget::forget_crypt_key();
  QuelmEdit* e = make_window();
  QuelmWidget* a = e->widget;
  set_text(a, "secret");
  a->take_file_name((dir + "/s.txt").c_str());
  a->file_flags |= FF_CIPHER;
  a->modified = 1;
  EXPECT_FALSE(fault_backup::save());
  EXPECT_FALSE(exists(dir + "/._#s.txt"));
  state_file::State s = state_file::parse(read(dir + "/state"));
  ASSERT_EQ(s.windows.size(), 1u);
  EXPECT_EQ(s.windows[0].tabs[0].filename, dir + "/s.txt");
  // With its key set up, the copy is enciphered.
  QuelmWidget::hash("k");
  ASSERT_TRUE(QuelmWidget::crypt_setup());
  EXPECT_TRUE(fault_backup::save());
  std::string copy = read(dir + "/._#s.txt");
  EXPECT_TRUE(cipher::has_magic(reinterpret_cast<const unsigned char*>(copy.data()), copy.size()));
  EXPECT_EQ(copy.find("secret"), std::string::npos);
  QuelmWidget::forget_crypt_key();
}

// The backups held without a buffer are named by the state the handler writes: the kept ones
// after the form line, those waiting for their key as windows of their own after the others.
TEST_F(FaultBackup, TheStateNamesTheBackupsHeldWithoutABuffer) {
  QuelmEdit* e = make_window();
  set_text(e->widget, "edited");
  e->widget->take_file_name((dir + "/a.txt").c_str());
  e->widget->modified = 1;
  state_file::Window waiting{5, 6, 300, 200, {}};
  state_file::Tab t{dir + "/._#s.txt", 0, 0, 0, true, true, dir + "/s.txt", 40, 1700000000};
  waiting.tabs.push_back(t);
  fault_backup::set_held(state_file::format_kept({dir + "/._#k.txt"}),
                         state_file::format_windows({waiting}));
  EXPECT_TRUE(fault_backup::save());
  fault_backup::set_held(std::string(), std::string());
  state_file::State s = state_file::parse(read(dir + "/state"));
  EXPECT_TRUE(s.whole);
  EXPECT_EQ(s.kept, std::vector<std::string>{dir + "/._#k.txt"});
  ASSERT_EQ(s.windows.size(), 2u);
  EXPECT_EQ(s.windows[0].tabs[0].filename, dir + "/._#a.txt");
  ASSERT_EQ(s.windows[1].tabs.size(), 1u);
  EXPECT_EQ(s.windows[1].x, 5);
  EXPECT_EQ(s.windows[1].tabs[0].filename, dir + "/._#s.txt");
  EXPECT_EQ(s.windows[1].tabs[0].original, dir + "/s.txt");
  EXPECT_EQ(s.windows[1].tabs[0].backup_size, 40);
}

// Where the name beside the file is taken, the copy goes to the private directory; a backup
// the buffer was restored from is written over; one that no buffer needs any more goes.
TEST_F(FaultBackup, TakenNamesGoToThePrivateDirectoryAndHeldBackupsAreRewrittenOrRemoved) {
  fault_backup::prepare(dir + "/state", dir + "/private");
  QuelmEdit* e = make_window();
  QuelmWidget* d = e->widget;
  set_text(d, "edited");
  d->take_file_name((dir + "/d.txt").c_str());
  d->modified = 1;
  ASSERT_TRUE(quelm_test::write_file(dir + "/._#d.txt", "my own"));
  QuelmWidget* h = QuelmEdit::add_tab(e->plus_button, e, nullptr);
  set_text(h, "newer");
  h->take_file_name((dir + "/h.txt").c_str());
  h->modified = 1;
  ASSERT_TRUE(quelm_test::write_file(dir + "/._#h.txt", "older"));
  backup_store::hold(h->quelm_id, dir + "/._#h.txt", dir + "/h.txt", 5, 1);
  ASSERT_TRUE(quelm_test::write_file(dir + "/._#gone.txt", "closed"));
  backup_store::hold(h->quelm_id + 1000, dir + "/._#gone.txt", dir + "/gone.txt", 6, 1);

  EXPECT_TRUE(fault_backup::save());

  const std::string moved = dir + "/private/1-d.txt";
  EXPECT_EQ(read(moved), "edited");
  EXPECT_EQ(read(dir + "/._#d.txt"), "my own");
  EXPECT_EQ(read(dir + "/._#h.txt"), "newer");
  EXPECT_FALSE(exists(dir + "/._#gone.txt"));
  struct stat st;
  ASSERT_EQ(stat((dir + "/private").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(moved.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  state_file::State s = state_file::parse(read(dir + "/state"));
  ASSERT_EQ(s.windows.size(), 1u);
  const auto& tabs = s.windows[0].tabs;
  ASSERT_EQ(tabs.size(), 2u);
  EXPECT_EQ(tabs[0].filename, moved);
  EXPECT_EQ(tabs[0].original, dir + "/d.txt");
  EXPECT_EQ(tabs[0].backup_size, 6);
  EXPECT_EQ(tabs[0].backup_time, int64_t(st.st_mtime));
  EXPECT_EQ(tabs[1].filename, dir + "/._#h.txt");
  EXPECT_EQ(tabs[1].backup_size, 5);
  // Nothing else was left in the directory (no temporary file of the rewrite).
  std::string cmd =
      "test $(ls -A '" + dir + "' | wc -l) -eq 4";  // state, ._#d.txt, ._#h.txt, private
  EXPECT_EQ(system(cmd.c_str()), 0);
}

}  // namespace
