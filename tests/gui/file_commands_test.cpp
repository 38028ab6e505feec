// The file commands on a widget of its own (no window): load-file, save-same-file,
// write-file, insert-file and process-buffer, with names given as text arguments or asked
// of faked window services; then in real windows.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/logic/file_history.h"
#include "base/logic/process_state.h"
#include "modes/logic/mode_services.h"
#include "modes/logic/QuelmMode.h"
#include "shell/QuelmEdit.h"
#include "shell/daemon.h"
#include "shell/launch_icon.h"
#include "shell/saved_state.h"
#include "shell/logic/state_file.h"
#include "shell/tabs.h"
#include "shell/logic/wire.h"
#include "shell/window_making.h"
#include "support/built_in_prefs.h"
#include "support/stored_forms.h"
#include "support/test_env.h"
#include "support/widget_fixture.h"
#include "widget/mode_services.h"

namespace {

using quelm_test::crypt_magic;
using quelm_test::encipher;
using quelm_test::gunzip_bytes;
using quelm_test::stored_form;

QuelmMode* make_mode(const char* name, const char* suffix) {
  return new QuelmMode(name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, suffix, nullptr,
                       nullptr, nullptr, nullptr, nullptr, -1, -1, -1, nullptr, nullptr, -1, -1,
                       -1);
}

// A text argument as the command table passes it.
void* arg(const std::string& s) {
  return const_cast<char*>(s.c_str());
}

std::string answer_given;
int questions_asked = 0;
bool answer_hook(QuelmWidget*, const char*, bool, std::string& answer) {
  questions_asked++;
  answer = answer_given;
  return true;
}

void set_mtime(const std::string& path, time_t t) {
  struct timeval tv[2] = {{t, 0}, {t, 0}};
  utimes(path.c_str(), tv);
}

time_t mtime_of(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

class FileCommands : public quelm_test::WidgetFixture {
 protected:
  std::string dir;
  QuelmMode* fundamental = nullptr;
  QuelmMode* utf8_mode = nullptr;
  QuelmMode* c_mode = nullptr;

  void SetUp() override {
    WidgetFixture::SetUp();
    dir = quelm_test::make_temp_dir("filecmds");
    QuelmWidget::window_services.prompts.text_prompt = answer_hook;
    answer_given = "n";
    questions_asked = 0;
    QuelmWidget::forget_crypt_key();
    QuelmWidget::last_message.clear();
    fundamental = quelm_test::register_built_in_fundamental();
    utf8_mode = make_mode("Notes", "*.md");
    utf8_mode->utf8 = true;
    c_mode = make_mode("C", "*.c");
    QuelmEdit::add_mode(utf8_mode);
    QuelmEdit::add_mode(c_mode);
    w->set_mode(fundamental, false);
  }
  void TearDown() override {
    QuelmWidget::forget_crypt_key();
    WidgetFixture::TearDown();
    process_state::reset_for_tests(process_state::MODES | process_state::DISPATCH);
  }
  std::string path(const std::string& name) const { return dir + "/" + name; }
  std::string file(const std::string& name) const { return quelm_test::read_file(path(name)); }
  void put(const std::string& name, const std::string& data) {
    ASSERT_TRUE(quelm_test::write_file(path(name), data));
  }
  bool load(int n, const std::string& name) { return w->load_file_cmd(n, arg(name)); }
  std::string name() const { return w->file_name ? w->file_name : "(untitled)"; }
};

TEST_F(FileCommands, LoadFileZeroOnAMissingNameRenamesTheBuffer) {
  set_text("kept text");
  EXPECT_FALSE(load(0, path("new.txt")));
  EXPECT_EQ(text(), "kept text");
  EXPECT_EQ(name(), path("new.txt"));
  EXPECT_EQ(w->file_mtime, 0);
  EXPECT_EQ(w->read_only, 0);
  // Nothing changed on disk since: the first save creates the file without a question.
  w->save_same_file(1, nullptr);
  EXPECT_EQ(questions_asked, 0);
  EXPECT_EQ(file("new.txt"), "kept text");
  EXPECT_EQ(w->modified, 0);
  EXPECT_EQ(w->file_mtime, mtime_of(path("new.txt")));
}

TEST_F(FileCommands, LoadFileRefusesWhatCannotBeLoaded) {
  set_text("kept");
  put("named.txt", "x");
  ASSERT_TRUE(load(1, path("named.txt")));
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(path("sub").c_str(), 0700), 0);
  struct Case {
    int n;
    std::string name, message;
  } cases[] = {
      {1, path("missing.txt"), "File not found: missing.txt"},
      {2, path("missing.txt"), "File not found: missing.txt"},
      // A FIFO or a directory never becomes a buffer, even as a new name, and never blocks.
      {1, path("fifo"), "Not a regular file: fifo"},
      {0, path("fifo"), "Not a regular file: fifo"},
      {0, path("sub"), "Not a regular file: sub"},
      {0, "/dev/null", "Not a regular file: null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " n=" + std::to_string(c.n));
    EXPECT_FALSE(load(c.n, c.name));
    EXPECT_EQ(QuelmWidget::last_message, c.message);
    EXPECT_EQ(name(), path("named.txt"));
    EXPECT_EQ(text(), "x");
  }
}

TEST_F(FileCommands, LoadShowsWhatTheFileIs) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"a.txt", "plain\n", "ASCII text"},
      {"b.txt", "plain\r\nends\r\n", "ASCII text with CR+LF line terminators"},
      {"c.txt", "caf\xC3\xA9\n", "UTF8 Unicode text"},
      {"d.txt", "caf\xE9\n", "ISO-8859 text"},
      {"e.txt", "\x81\x82\x83\x84\x85\x86\x87\x88 bin", "Binary Data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put(c.name, c.bytes);
    EXPECT_TRUE(load(1, path(c.name)));
    EXPECT_EQ(QuelmWidget::last_message, c.message);
    EXPECT_EQ(w->modified, 0);
    EXPECT_EQ(w->file_mtime, mtime_of(path(c.name)));
  }
}

TEST_F(FileCommands, WriteFileThenUndoRestoresTheOldFileAndName) {
  put("a.txt", "buffer text");
  ASSERT_TRUE(load(1, path("a.txt")));
  put("target.txt", "old target");
  set_mtime(path("target.txt"), 1000000000);
  w->insert_string(reinterpret_cast<const unsigned char*>("new "), 4);
  w->modify_buffer(true);

  EXPECT_FALSE(w->write_file(1, arg(path("target.txt"))));  // false even on success
  EXPECT_EQ(name(), path("target.txt"));
  EXPECT_EQ(file("target.txt"), "new buffer text");
  EXPECT_EQ(w->modified, 0);
  EXPECT_EQ(w->file_mtime, mtime_of(path("target.txt")));
  EXPECT_TRUE(QuelmWidget::do_save_state);

  // A name that did not exist: its undo removes the file again.
  EXPECT_FALSE(w->write_file(1, arg(path("fresh.txt"))));
  EXPECT_EQ(file("fresh.txt"), "new buffer text");

  EXPECT_TRUE(w->undo(1, nullptr));
  EXPECT_NE(access(path("fresh.txt").c_str(), F_OK), 0);
  EXPECT_EQ(name(), path("target.txt"));
  EXPECT_EQ(w->modified, 0);

  EXPECT_TRUE(w->undo(1, nullptr));
  EXPECT_EQ(name(), path("a.txt"));
  EXPECT_EQ(file("target.txt"), "old target");
  EXPECT_EQ(mtime_of(path("target.txt")), 1000000000);
  EXPECT_EQ(w->modified, 1);
  EXPECT_EQ(file("a.txt"), "buffer text");
}

// A guard copy that a save in place killed half way left beside a file is named when the
// file is opened. While the file is still as that save's cut left it (the start of the text
// the save kept beside the copy), the buffer takes the copy's text, modified, and the first
// save asks before it puts it back and takes the copy away. Any other copy is out of date (a
// later save ended, which took that text away, or another program wrote the file): named once,
// never loaded, and a save writes the buffer's own text.
TEST_F(FileCommands, AGuardCopyIsTakenBackOnlyWhileTheFileIsAsTheCutLeftIt) {
  const std::string whole = "the whole old text\n", saving = "the whole old text, and more\n";
  struct Case {
    const char* file;
    std::string on_disk, copy;
    bool text_beside;  // the text the killed save was writing
    bool taken;
  } cases[] = {
      {"cut.txt", "", whole, true, true},
      {"half.txt", saving.substr(0, 10), whole, true, true},
      {"shortened.txt", "the whole", whole, false, false},  // taken back, cut down, saved
      {"rewritten.txt", "short\n", whole, true, false},     // by another program
      {"longer.txt", "a longer text, saved whole\n", "old\n", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string copy = "." + std::string(c.file) + ".bakQ1w2E3";
    put(c.file, c.on_disk);
    put(copy, c.copy);
    if (c.text_beside) put("." + std::string(c.file) + ".newQ1w2E3", saving);
    QuelmWidget::last_message.clear();
    ASSERT_TRUE(load(1, path(c.file)));
    EXPECT_EQ(name(), path(c.file));
    EXPECT_NE(
        QuelmWidget::last_message.find(copy + " (" + std::to_string(c.copy.size()) + " bytes)"),
        std::string::npos)
        << QuelmWidget::last_message;
    EXPECT_EQ(text(), c.taken ? c.copy : c.on_disk);
    EXPECT_EQ(w->modified, c.taken ? 1 : 0);
    questions_asked = 0;
    if (!c.taken) {
      ASSERT_TRUE(load(1, path(c.file)));
      EXPECT_EQ(QuelmWidget::last_message.find(copy), std::string::npos)
          << "named again: " << QuelmWidget::last_message;
      EXPECT_EQ(text(), c.on_disk);
      w->modify_buffer(true);
      w->save_same_file(1, nullptr);
      EXPECT_EQ(questions_asked, 0);
      EXPECT_EQ(file(c.file), c.on_disk);
      continue;
    }
    answer_given = "n";
    w->save_same_file(1, nullptr);
    EXPECT_EQ(questions_asked, 1);
    EXPECT_EQ(QuelmWidget::last_message, "File not saved");
    EXPECT_EQ(file(c.file), c.on_disk);
    EXPECT_EQ(w->modified, 1);
    answer_given = "y";
    w->save_same_file(1, nullptr);
    EXPECT_EQ(questions_asked, 2);
    EXPECT_EQ(file(c.file), c.copy);
    EXPECT_EQ(w->modified, 0);
    EXPECT_NE(access(path(copy).c_str(), F_OK), 0) << "the copy stayed";
    w->modify_buffer(true);
    w->save_same_file(1, nullptr);
    EXPECT_EQ(questions_asked, 2) << "only the first save asks";
  }
}

// An auto-save copy newer than the file that holds other text (a crash came after it was
// written) is named when the file is opened, and auto-save does not write over it until the
// buffer is saved. An older copy, or one of the same text, is nothing to speak of.
TEST_F(FileCommands, ANewerAutoSaveCopyIsNamedAndKeptUntilTheBufferIsSaved) {
  put("n.txt", "base\n");
  set_mtime(path("n.txt"), 1000000000);
  put("n.txt#", "typed base\n");
  ASSERT_TRUE(load(1, path("n.txt")));
  EXPECT_EQ(QuelmWidget::last_message.rfind("Auto-save copy n.txt# (11 bytes) is newer", 0), 0u)
      << QuelmWidget::last_message;
  EXPECT_EQ(text(), "base\n");
  w->insert_string(reinterpret_cast<const unsigned char*>("z"), 1);
  w->modify_buffer(true);
  EXPECT_TRUE(w->auto_save_file());
  EXPECT_EQ(file("n.txt#"), "typed base\n");
  w->save_same_file(1, nullptr);
  EXPECT_EQ(file("n.txt"), "zbase\n");
  EXPECT_TRUE(w->auto_save_file());
  EXPECT_EQ(file("n.txt#"), "zbase\n");

  put("old.txt#", "older\n");
  set_mtime(path("old.txt#"), 1000000000);
  put("old.txt", "file\n");
  put("same.txt", "same\n");
  set_mtime(path("same.txt"), 1000000000);
  put("same.txt#", "same\n");
  for (const char* f : {"old.txt", "same.txt"}) {
    ASSERT_TRUE(load(1, path(f)));
    EXPECT_EQ(QuelmWidget::last_message, "ASCII text") << f;
    w->insert_string(reinterpret_cast<const unsigned char*>("z"), 1);
    EXPECT_TRUE(w->auto_save_file());
    EXPECT_EQ(file(std::string(f) + "#").substr(0, 1), "z") << f;
  }
}

TEST_F(FileCommands, SaveAsksWhenTheFileChangedOnDisk) {
  put("a.txt", "first");
  ASSERT_TRUE(load(1, path("a.txt")));
  w->insert_string(reinterpret_cast<const unsigned char*>("mine "), 5);
  w->modify_buffer(true);
  put("a.txt", "theirs");
  set_mtime(path("a.txt"), w->file_mtime + 10);

  answer_given = "n";
  EXPECT_FALSE(w->save_same_file(1, nullptr));
  EXPECT_EQ(questions_asked, 1);
  EXPECT_EQ(QuelmWidget::last_message, "File not overwritten");
  EXPECT_EQ(file("a.txt"), "theirs");
  EXPECT_EQ(w->modified, 1);

  answer_given = "yes";
  EXPECT_FALSE(w->save_same_file(1, nullptr));
  EXPECT_EQ(questions_asked, 2);
  EXPECT_EQ(file("a.txt"), "mine first");
  EXPECT_EQ(w->modified, 0);
  EXPECT_EQ(w->file_mtime, mtime_of(path("a.txt")));

  // Saved just now: the next save asks nothing. A file removed meanwhile is asked about.
  w->modify_buffer(true);
  w->save_same_file(1, nullptr);
  EXPECT_EQ(questions_asked, 2);
  unlink(path("a.txt").c_str());
  answer_given = "no";
  w->save_same_file(1, nullptr);
  EXPECT_EQ(questions_asked, 3);
  EXPECT_NE(access(path("a.txt").c_str(), F_OK), 0);
}

TEST_F(FileCommands, SavingOntoAFullFileSystemKeepsTheBufferModified) {
  std::string mnt = quelm_test::make_temp_dir("fullfs");
  if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here: " << strerror(errno);
  struct Unmount {
    std::string d;
    ~Unmount() { umount(d.c_str()); }
  } guard{mnt};
  std::string doc = mnt + "/doc.txt";
  std::string old(30000, 'o');
  ASSERT_TRUE(quelm_test::write_file(doc, old));
  ASSERT_TRUE(load(1, doc));
  const time_t loaded_mtime = w->file_mtime;
  std::string big(100000, 'n');
  w->insert_string(reinterpret_cast<const unsigned char*>(big.data()), int(big.size()));
  w->modify_buffer(true);

  EXPECT_FALSE(w->save_same_file(1, nullptr));
  EXPECT_EQ(QuelmWidget::last_message.rfind("Cannot create the file (", 0), 0u)
      << QuelmWidget::last_message;
  EXPECT_EQ(quelm_test::read_file(doc), old);
  EXPECT_EQ(w->modified, 1);
  EXPECT_EQ(w->file_mtime, loaded_mtime);

  // write-file onto the full disk keeps the buffer's name too.
  EXPECT_FALSE(w->write_file(1, arg(mnt + "/other.txt")));
  EXPECT_EQ(name(), doc);
  EXPECT_EQ(w->modified, 1);
  EXPECT_NE(access((mnt + "/other.txt").c_str(), F_OK), 0);
}

TEST_F(FileCommands, AGzipAndEncipheredFileInAUtf8ModeKeepsItsForm) {
  const char* key = "secret";
  QuelmWidget::hash(key);
  // ISO-8859 text on disk: the UTF-8 mode reads and writes it in UTF-8 from now on.
  std::string plain = "caf\xE9 au lait\r\n";
  put("notes.md", stored_form(plain, FF_GZIP | FF_CIPHER, key));
  ASSERT_TRUE(load(1, path("notes.md")));
  EXPECT_EQ(w->main_mode, utf8_mode);
  EXPECT_EQ(w->file_flags & (FF_GZIP | FF_CIPHER | FT_CRLF | FT_UTF8),
            FF_GZIP | FF_CIPHER | FT_CRLF | FT_UTF8);
  EXPECT_EQ(w->utf8_mode, 1);
  EXPECT_EQ(QuelmWidget::last_message, "UTF8 Unicode text with CR+LF line terminators");
  w->modify_buffer(true);
  w->save_same_file(1, nullptr);
  EXPECT_EQ(w->modified, 0);
  std::string stored = file("notes.md");
  ASSERT_EQ(stored.substr(0, 4), crypt_magic());
  EXPECT_EQ(gunzip_bytes(encipher(stored.substr(4), key)), "caf\xC3\xA9 au lait\r\n");

  // A binary file in the same mode keeps its bytes: no charset forcing.
  std::string bin("\x01\x02\xE9\x00\xFF\n", 6);
  put("data.md", bin);
  ASSERT_TRUE(load(1, path("data.md")));
  EXPECT_TRUE(w->file_flags & FT_BINARY);
  w->modify_buffer(true);
  w->save_same_file(1, nullptr);
  EXPECT_EQ(file("data.md"), bin);
}

// An enciphered file whose key is not given is not opened: the buffer keeps its text under its
// own name, so nothing it holds can reach the enciphered file.
TEST_F(FileCommands, AnEncipheredFileWithoutItsKeyIsNotOpened) {
  put("mine.txt", "previous");
  ASSERT_TRUE(load(1, path("mine.txt")));
  put("locked.txt", stored_form("hidden text\n", FF_CIPHER, "k"));
  EXPECT_FALSE(load(1, path("locked.txt")));  // no key and no prompt to ask for one
  EXPECT_EQ(QuelmWidget::last_message, "Key needed: locked.txt not opened");
  EXPECT_EQ(name(), path("mine.txt"));
  EXPECT_EQ(text(), "previous");
  EXPECT_EQ(w->read_only, 0);
  w->modify_buffer(true);
  w->save_same_file(1, nullptr);
  EXPECT_EQ(file("locked.txt"), stored_form("hidden text\n", FF_CIPHER, "k"));
  EXPECT_EQ(file("mine.txt"), "previous");
}

// A key that deciphers a file to binary data may be wrong: typing it again is offered; a text
// taken as it came is saved only after a question, under the key it was read with, and the
// key typed for it is not tried on the next file.
TEST_F(FileCommands, AKeyThatGivesBinaryDataIsInDoubt) {
  const std::string diary = "dear diary, nothing happened today\n";
  const std::string stored = stored_form(diary, FF_CIPHER, "right");
  put("a.txt", stored);
  put("b.txt", stored_form("other page\n", FF_CIPHER, "right"));
  static std::vector<std::string> typed;
  static size_t asked;
  QuelmWidget::window_services.prompts.key_prompt = [](QuelmWidget*) -> const char* {
    return asked < typed.size() ? typed[asked++].c_str() : nullptr;
  };
  // Typed again: the right key opens the file.
  typed = {"wrong", "right"};
  asked = 0;
  answer_given = "Yes";
  ASSERT_TRUE(load(1, path("a.txt")));
  EXPECT_EQ(asked, 2u);
  EXPECT_EQ(questions_asked, 1);
  EXPECT_EQ(text(), diary);

  // Taken as it came.
  QuelmWidget::forget_crypt_key();
  typed = {"wrong"};
  asked = 0;
  answer_given = "no";
  questions_asked = 0;
  ASSERT_TRUE(load(1, path("a.txt")));
  EXPECT_EQ(questions_asked, 1);
  EXPECT_NE(text(), diary);
  EXPECT_TRUE(w->file_flags & FT_BINARY);
  EXPECT_EQ(QuelmWidget::last_message, "The key may be wrong: saving a.txt asks first");
  w->modify_buffer(true);
  w->save_same_file(1, nullptr);
  EXPECT_EQ(questions_asked, 2);
  EXPECT_EQ(QuelmWidget::last_message, "File not saved");
  EXPECT_EQ(file("a.txt"), stored);
  EXPECT_EQ(w->modified, 1);
  // A second view of the buffer asks as well.
  QuelmWidget* view = new QuelmWidget(0, 300, 800, 300, false, w);
  win->add(view);
  ASSERT_EQ(view->twin, w);
  view->save_same_file(1, nullptr);
  EXPECT_EQ(questions_asked, 3);
  EXPECT_EQ(file("a.txt"), stored);
  win->remove(view);
  delete view;

  // The next file asks for its key; the buffer in doubt keeps the one it was read with.
  typed = {"right"};
  asked = 0;
  win->begin();
  QuelmWidget other(0, 0, 200, 100);
  win->end();
  ASSERT_TRUE(other.load_file_cmd(1, arg(path("b.txt"))));
  EXPECT_EQ(asked, 1u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(other.buf_start),
                        size_t(other.buf_end - other.buf_start)),
            "other page\n");
  win->remove(other);
  answer_given = "Yes";
  w->save_same_file(1, nullptr);
  EXPECT_EQ(questions_asked, 4);
  EXPECT_EQ(w->modified, 0);
  // Enciphered again under the same key, the text untouched gives the file back as it was.
  EXPECT_EQ(file("a.txt"), stored);
}

TEST_F(FileCommands, InsertFileKeepsTheBufferFormAndIsOneStep) {
  const char* key = "k2";
  QuelmWidget::hash(key);
  put("host.txt", stored_form("host\n", FF_GZIP | FF_CIPHER, key));
  ASSERT_TRUE(load(1, path("host.txt")));
  const int flags = w->file_flags;
  ASSERT_EQ(flags & (FF_GZIP | FF_CIPHER), FF_GZIP | FF_CIPHER);
  w->end_of_buffer();
  put("part.txt", "caf\xC3\xA9\r\nline\r\n");
  EXPECT_TRUE(w->insert_file(1, arg(path("part.txt"))));
  EXPECT_EQ(text(), "host\ncaf\xE9\nline\n");
  EXPECT_EQ(w->file_flags, flags);
  EXPECT_EQ(w->crlf, 0);
  w->save_same_file(1, nullptr);
  std::string stored = file("host.txt");
  ASSERT_EQ(stored.substr(0, 4), crypt_magic());
  EXPECT_EQ(gunzip_bytes(encipher(stored.substr(4), key)), "host\ncaf\xE9\nline\n");
  // The save was a step of its own; one undo more takes the insertion back whole.
  EXPECT_TRUE(w->undo(1, nullptr));
  EXPECT_TRUE(w->undo(1, nullptr));
  EXPECT_EQ(text(), "host\n");

  w->read_only = 1;
  EXPECT_FALSE(w->insert_file(1, arg(path("part.txt"))));
  EXPECT_EQ(text(), "host\n");
}

TEST_F(FileCommands, InsertingAFileOnlyUtf8CanHoldMakesAnIsoBufferUtf8) {
  put("host.txt", "caf\xE9\n");  // ISO-8859-15
  ASSERT_TRUE(load(1, path("host.txt")));
  ASSERT_EQ(w->utf8_mode, 0);
  w->end_of_buffer();
  put("latin.txt", "na\xC3\xAFve \xE2\x82\xAC\n");  // UTF-8 the ISO buffer can hold
  EXPECT_TRUE(w->insert_file(1, arg(path("latin.txt"))));
  EXPECT_EQ(w->utf8_mode, 0);
  put("greek.txt", "\xCE\xA9\n");  // UTF-8 it cannot
  EXPECT_TRUE(w->insert_file(1, arg(path("greek.txt"))));
  EXPECT_EQ(w->utf8_mode, 1);
  EXPECT_EQ(QuelmWidget::last_message, "Buffer converted to UTF-8: the inserted text needs it");
  w->save_same_file(1, nullptr);
  EXPECT_EQ(file("host.txt"), "caf\xC3\xA9\nna\xC3\xAFve \xE2\x82\xAC\n\xCE\xA9\n");
}

TEST_F(FileCommands, ProcessBufferQuotesThePaths) {
  std::string folder = dir + "/odd dir;touch injected";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ASSERT_TRUE(quelm_test::write_file(folder + "/x.c", "int x;\n"));
  ASSERT_TRUE(load(1, folder + "/x.c"));
  ASSERT_EQ(w->main_mode, c_mode);
  c_mode->process_command = "touch %b";
  w->modify_buffer(true);
  EXPECT_FALSE(w->process_buffer(1, nullptr));
  EXPECT_EQ(QuelmWidget::last_message, "Processing buffer ... success");
  EXPECT_EQ(w->modified, 0);  // saved first
  EXPECT_EQ(access((folder + "/x").c_str(), F_OK), 0);
  EXPECT_NE(access((dir + "/injected").c_str(), F_OK), 0);
  EXPECT_NE(access("injected", F_OK), 0);

  c_mode->process_command = "false %f";
  w->process_buffer(1, nullptr);
  EXPECT_EQ(QuelmWidget::last_message, "Processing buffer ... error");
  c_mode->process_command = nullptr;
}

// ---- The window's part asked through its services, faked on a widget of its own ----

// What the faked services were asked.
struct Asked {
  int chooser_answer = -1;  // what choose_file_to_read and choose_file_to_write answer
  std::string chosen;
  std::vector<std::string> labels;  // of the choosers and the text prompt, in order
  QuelmWidget* other = nullptr;     // the buffer find_other_buffer finds
  bool other_in_same_window = false;
  std::vector<std::pair<QuelmWidget*, bool>> shown;  // show_buffer's calls
  std::vector<std::pair<QuelmWidget*, std::string>> messages;
  QuelmWidget* new_tab = nullptr;  // what add_tab gives
  std::vector<QuelmWidget*> removed, loaded;
};
Asked asked;

class FileCommandsAskingTheWindow : public FileCommands {
 protected:
  QuelmWidget* extra = nullptr;  // another buffer, in the same test window

  void SetUp() override {
    FileCommands::SetUp();
    QuelmWidget::multiple_edit = false;
    asked = Asked();
    win->begin();
    extra = new QuelmWidget(0, 0, 400, 300);
    win->end();
    extra->set_mode(fundamental, false);
    WindowServices& s = QuelmWidget::window_services;
    s.files.choose_file_to_read = [](QuelmWidget*, const char*, const char* label,
                                     std::string& name) {
      asked.labels.push_back(label);
      if (asked.chooser_answer > 0) name = asked.chosen;
      return asked.chooser_answer;
    };
    s.files.choose_file_to_write = [](QuelmWidget*, const char*, const char* label, const char*,
                                      const char*, std::string& name) {
      asked.labels.push_back(label);
      if (asked.chooser_answer > 0) name = asked.chosen;
      return asked.chooser_answer;
    };
    s.prompts.text_prompt = [](QuelmWidget*, const char* label, bool, std::string& answer) {
      asked.labels.push_back(std::string("text ") + label);
      answer = answer_given;
      return true;
    };
    s.files.find_other_buffer = [](QuelmWidget*, const char*, bool& same) {
      same = asked.other_in_same_window;
      return asked.other;
    };
    s.files.show_buffer = [](QuelmWidget* o, bool raise) { asked.shown.push_back({o, raise}); };
    s.prompts.show_message = [](QuelmWidget* o, const char* text) {
      asked.messages.push_back({o, text});
    };
    s.layout.add_tab = [](QuelmWidget*) { return asked.new_tab; };
    s.layout.remove_tab = [](QuelmWidget* o) { asked.removed.push_back(o); };
    s.files.file_loaded = [](QuelmWidget* o) { asked.loaded.push_back(o); };
  }
  void TearDown() override { FileCommands::TearDown(); }
  static std::string name_of(QuelmWidget* o) { return o->file_name ? o->file_name : ""; }
};

TEST_F(FileCommandsAskingTheWindow, AnAskedNameComesFromTheChooserElseTheTextPrompt) {
  put("chosen.txt", "from the chooser\n");
  put("typed.txt", "from the prompt\n");
  struct Case {
    int chooser;  // 1 a name, 0 cancelled, -1 no chooser
    std::vector<std::string> labels;
    bool loaded;
    const char* name;
  } cases[] = {
      {1, {"Open File:"}, true, "chosen.txt"},
      {0, {"Open File:"}, false, nullptr},  // a cancel asks nothing more
      {-1, {"Open File:", "text Open File:"}, true, "typed.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chooser);
    set_text("before");
    w->take_file_name(nullptr);
    QuelmWidget::do_save_state = false;
    asked.labels.clear();
    asked.chooser_answer = c.chooser;
    asked.chosen = path("chosen.txt");
    answer_given = path("typed.txt");
    EXPECT_EQ(w->load_file_cmd(1, nullptr), c.loaded);
    EXPECT_EQ(asked.labels, c.labels);
    EXPECT_EQ(name(), c.name ? path(c.name) : "(untitled)");
    // A name the user was asked for is remembered in the saved state.
    EXPECT_EQ(QuelmWidget::do_save_state, c.loaded);
  }

  // insert-file and write-file ask the same way, each with its own label.
  set_text("");
  asked.labels.clear();
  asked.chooser_answer = -1;
  answer_given = path("typed.txt");
  EXPECT_TRUE(w->insert_file(1, nullptr));
  EXPECT_EQ(text(), "from the prompt\n");
  asked.chooser_answer = 1;
  asked.chosen = path("written.txt");
  EXPECT_FALSE(w->write_file(1, nullptr));  // false on success too
  EXPECT_EQ(file("written.txt"), "from the prompt\n");
  asked.chooser_answer = 0;
  EXPECT_FALSE(w->write_file(1, nullptr));
  EXPECT_EQ(asked.labels, (std::vector<std::string>{
                              "Insert File:", "text Insert File:", "Write File:", "Write File:"}));
  EXPECT_EQ(name(), path("written.txt"));
}

TEST_F(FileCommandsAskingTheWindow, AFileHeldByAnotherBuffer) {
  put("a.txt", "shared\n");
  ASSERT_TRUE(extra->load_file_cmd(1, arg(path("a.txt"))));
  asked = Asked();
  asked.other = extra;
  struct Case {
    bool multiple_edit, same_window;
    bool loaded;
    bool raised;        // show_buffer's raise (when refused)
    QuelmWidget* told;  // the widget whose message tells
    const char* message;
  } cases[] = {
      // Refused: the other buffer is shown instead, its own window brought forward.
      {false, true, false, false, nullptr, nullptr},
      {false, false, false, true, extra, "File already being edited here!"},
      // Allowed: a read-only copy that says so.
      {true, false, true, false, w, "File 'a.txt' already being edited"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.multiple_edit) + std::to_string(c.same_window));
    set_text("mine");
    w->take_file_name(nullptr);
    w->read_only = 0;
    asked.shown.clear();
    asked.messages.clear();
    asked.loaded.clear();
    QuelmWidget::multiple_edit = c.multiple_edit;
    asked.other_in_same_window = c.same_window;
    EXPECT_EQ(load(1, path("a.txt")), c.loaded);
    if (c.loaded) {
      EXPECT_EQ(text(), "shared\n");
      EXPECT_EQ(w->read_only, 1);
      EXPECT_TRUE(asked.shown.empty());
      EXPECT_EQ(asked.loaded, std::vector<QuelmWidget*>{w});
    } else {
      EXPECT_EQ(text(), "mine");
      EXPECT_EQ(name(), "(untitled)");
      EXPECT_EQ(w->read_only, 0);
      ASSERT_EQ(asked.shown.size(), 1u);
      EXPECT_EQ(asked.shown[0].first, extra);
      EXPECT_EQ(asked.shown[0].second, c.raised);
      EXPECT_TRUE(asked.loaded.empty());
    }
    if (c.message) {
      ASSERT_FALSE(asked.messages.empty());
      EXPECT_EQ(asked.messages.back().first, c.told);
      EXPECT_EQ(asked.messages.back().second, c.message);
    }
    EXPECT_EQ(extra->read_only, 0);  // the first buffer stays the one that saves
  }
}

TEST_F(FileCommandsAskingTheWindow, ReadFileLoadsIntoANewTabWhenTheWindowGivesOne) {
  put("a.txt", "alpha\n");
  put("b.txt", "beta\n");
  set_text("kept");
  w->take_file_name(path("kept.txt").c_str());
  // No window to give a tab: the widget itself takes the file.
  EXPECT_TRUE(w->read_file(1, arg(path("a.txt"))));
  EXPECT_EQ(name(), path("a.txt"));

  // A new tab takes it; a refused load removes that tab again, a missing file makes none.
  asked.new_tab = extra;
  EXPECT_TRUE(w->read_file(1, arg(path("b.txt"))));
  EXPECT_EQ(name_of(extra), path("b.txt"));
  EXPECT_EQ(name(), path("a.txt"));
  EXPECT_TRUE(asked.removed.empty());

  asked.other = w;  // a.txt is held by w, in the same window: shown instead
  asked.other_in_same_window = true;
  extra->take_file_name(nullptr);
  EXPECT_FALSE(w->read_file(1, arg(path("a.txt"))));
  EXPECT_EQ(asked.removed, std::vector<QuelmWidget*>{extra});
  // With 0 the tab stays, whatever the load gave.
  EXPECT_TRUE(w->read_file(0, arg(path("a.txt"))));
  EXPECT_EQ(asked.removed.size(), 1u);

  asked.other = nullptr;
  asked.new_tab = nullptr;
  EXPECT_FALSE(w->read_file(1, arg(path("missing.txt"))));
  EXPECT_EQ(QuelmWidget::last_message, "File not found: missing.txt");
  EXPECT_EQ(asked.removed.size(), 1u);
  EXPECT_EQ(name(), path("a.txt"));
}

TEST_F(FileCommandsAskingTheWindow, SavingOverAChangedFileAsksYesOrNo) {
  put("a.txt", "first");
  ASSERT_TRUE(load(1, path("a.txt")));
  w->modify_buffer(true);
  set_mtime(path("a.txt"), w->file_mtime + 10);
  static std::vector<std::string> questions;
  static bool yes = false;
  questions.clear();
  QuelmWidget::window_services.prompts.yes_no_prompt = [](QuelmWidget*, const char* q, bool) {
    questions.push_back(q);
    return yes;
  };
  EXPECT_FALSE(w->save_same_file(1, nullptr));
  EXPECT_EQ(QuelmWidget::last_message, "File not overwritten");
  EXPECT_EQ(file("a.txt"), "first");
  yes = true;
  w->save_same_file(1, nullptr);
  EXPECT_EQ(w->modified, 0);
  EXPECT_EQ(questions, (std::vector<std::string>(2, "Modified by another app, overwrite? [Y/n]")));
  // The default asks through the text prompt: only an answer beginning with y or Y is yes.
  const WindowServices defaults;
  for (const char* a : {"y", "Yes", "n", "", "x"}) {
    answer_given = a;
    EXPECT_EQ(defaults.prompts.yes_no_prompt(w, "?", true), a[0] == 'y' || a[0] == 'Y') << a;
  }
}

TEST_F(FileCommandsAskingTheWindow, OpenFileGoesBackWhereTheHistoryLeftTheFile) {
  QuelmWidget::home_dir = dir;
  static int tabs = 1, choice = 0, prompts = 0;
  static std::vector<int> placed;
  static int shown = 0;
  tabs = 1;
  prompts = 0;
  WindowServices& s = QuelmWidget::window_services;
  s.files.tab_count = [](QuelmWidget*) { return tabs; };
  s.prompts.pick_prompt = [](QuelmWidget*, const char* label,
                             const std::vector<std::string>& items) {
    prompts++;
    EXPECT_STREQ(label, "History");
    EXPECT_EQ(items.size(), 2u);
    return choice;
  };
  s.files.place_window = [](QuelmWidget*, int x, int y, int width, int height) {
    placed = {x, y, width, height};
  };
  s.files.show_window = [](QuelmWidget*) { shown++; };

  // Refused before the history is read: several tabs, or no window at all.
  set_text("kept");
  tabs = 2;
  EXPECT_FALSE(w->open_file(1, nullptr));
  EXPECT_EQ(QuelmWidget::last_message, "more than one tab (2)");
  tabs = 1;
  EXPECT_FALSE(w->open_file(1, nullptr));
  EXPECT_EQ(QuelmWidget::last_message, "History empty");
  EXPECT_EQ(prompts, 0);

  put("a.txt", "one\ntwo\nthree\n");
  put("b.txt", "bee\n");
  file_history::FileInfo a;
  a.path = path("a.txt");
  a.x = 10, a.y = 20, a.w = 300, a.h = 200;
  a.position = 8, a.the_mark = 4, a.vshift = 1;
  file_history::FileInfo b;
  b.path = path("b.txt");
  b.position = 1000, b.the_mark = 1000;  // the file got shorter since
  const std::string history = file_history::history_file(dir);
  ASSERT_TRUE(file_history::store(history, a));
  ASSERT_TRUE(file_history::store(history, b));

  tabs = -1;
  EXPECT_FALSE(w->open_file(1, nullptr));
  EXPECT_EQ(prompts, 0);
  tabs = 1;
  choice = -1;  // cancelled
  EXPECT_FALSE(w->open_file(1, nullptr));
  EXPECT_EQ(text(), "kept");
  EXPECT_TRUE(placed.empty());

  choice = 0;
  EXPECT_TRUE(w->open_file(1, nullptr));
  EXPECT_EQ(name(), path("a.txt"));
  EXPECT_EQ(point_offset(), 8u);
  EXPECT_EQ(size_t(w->the_mark - w->buf_start), 4u);
  EXPECT_EQ(w->vshift, 1);
  EXPECT_EQ(placed, (std::vector<int>{10, 20, 300, 200}));
  EXPECT_EQ(shown, 1);

  // Offsets past the end stop at it; a record without a size leaves the window's alone.
  placed.clear();
  choice = 1;
  EXPECT_TRUE(w->open_file(1, nullptr));
  EXPECT_EQ(text(), "bee\n");
  EXPECT_EQ(point_offset(), 4u);
  EXPECT_EQ(size_t(w->the_mark - w->buf_start), 4u);
  EXPECT_TRUE(placed.empty());
  EXPECT_EQ(shown, 2);
}

}  // namespace

// ---- In real windows: tabs, and a file open in two places ----

namespace {

class WindowFileCommands : public ::testing::Test {
 protected:
  std::string dir;
  QuelmMode* fundamental = nullptr;

  void SetUp() override {
    dir = quelm_test::make_temp_dir("winfiles");
    fundamental = quelm_test::register_built_in_fundamental();
    install_window_services();
    QuelmWidget::multiple_edit = false;
    QuelmWidget::last_message.clear();
  }
  void TearDown() override {
    QuelmEdit::destroy_all_for_tests();
    QuelmEdit::win_closed = false;
    process_state::reset_for_tests(process_state::MODES | process_state::DISPATCH |
                                   process_state::OPTION_VALUES | process_state::SERVICES);
  }
  QuelmEdit* window() { return new QuelmEdit(640, 400, -1, 10, 10, nullptr); }
  std::string path(const std::string& name) const { return dir + "/" + name; }
  void put(const std::string& name, const std::string& data) {
    ASSERT_TRUE(quelm_test::write_file(path(name), data));
  }
  static void settle() {
    for (int i = 0; i < 5; i++) Fl::check();
  }
  static std::string name_of(QuelmWidget* w) { return w && w->file_name ? w->file_name : ""; }
};

TEST_F(WindowFileCommands, ReadFileOpensATabUnlessTheBufferIsEmptyAndUntitled) {
  put("a.txt", "alpha\n");
  put("b.txt", "beta\n");
  QuelmEdit* e = window();
  QuelmWidget* first = e->widget;
  // An empty untitled buffer takes the file itself.
  EXPECT_TRUE(first->read_file(1, arg(path("a.txt"))));
  EXPECT_EQ(e->n_tabs(), 1);
  EXPECT_EQ(name_of(first), path("a.txt"));
  EXPECT_EQ(e->title_text, path("a.txt"));

  EXPECT_TRUE(first->read_file(1, arg(path("b.txt"))));
  settle();
  ASSERT_EQ(e->n_tabs(), 2);
  EXPECT_NE(e->widget, first);
  EXPECT_EQ(name_of(e->widget), path("b.txt"));
  EXPECT_EQ(e->current_tab->widget, e->widget);

  // A missing file: the new tab goes again.
  EXPECT_FALSE(e->widget->read_file(1, arg(path("missing.txt"))));
  settle();
  EXPECT_EQ(e->n_tabs(), 2);
  EXPECT_EQ(QuelmWidget::last_message, "File not found: missing.txt");
  // With 0 a missing name is a new buffer of that name, in a tab of its own.
  EXPECT_TRUE(e->widget->read_file(0, arg(path("new.txt"))));
  settle();
  EXPECT_EQ(e->n_tabs(), 3);
  EXPECT_EQ(name_of(e->widget), path("new.txt"));

  // A file open in another tab of the window: that tab is shown, no tab is added.
  EXPECT_FALSE(e->widget->read_file(1, arg(path("a.txt"))));
  settle();
  EXPECT_EQ(e->n_tabs(), 3);
  EXPECT_EQ(e->widget, first);
}

TEST_F(WindowFileCommands, AFileOpenInAnotherWindow) {
  put("a.txt", "alpha\n");
  QuelmEdit* a = window();
  ASSERT_TRUE(a->widget->load_file_cmd(1, arg(path("a.txt"))));

  // Refused: the other window shows the file and says so; this window stays.
  QuelmEdit* b = window();
  QuelmEdit::win_closed = false;
  EXPECT_FALSE(b->widget->load_file_cmd(1, arg(path("a.txt"))));
  settle();
  EXPECT_TRUE(QuelmEdit::is_live(b));
  EXPECT_EQ(a->message_text, "File already being edited here!");
  EXPECT_EQ(name_of(b->widget), "");

  // With 0 the asking window closes (its widget is freed only after the command).
  QuelmWidget* bw = b->widget;
  Fl_Widget_Tracker alive(bw);
  EXPECT_FALSE(bw->load_file_cmd(0, arg(path("a.txt"))));
  EXPECT_TRUE(QuelmEdit::win_closed);
  EXPECT_FALSE(QuelmEdit::is_live(b));
  EXPECT_TRUE(alive.exists());
  settle();
  EXPECT_FALSE(alive.exists());
  EXPECT_TRUE(QuelmEdit::is_live(a));

  // With multiple_edit a second copy opens, read-only, under the same name (also a
  // different path to the same file).
  QuelmWidget::multiple_edit = true;
  QuelmEdit* c = window();
  ASSERT_EQ(mkdir(path("sub").c_str(), 0700), 0);
  EXPECT_TRUE(c->widget->load_file_cmd(1, arg(path("sub/../a.txt"))));
  EXPECT_EQ(c->widget->read_only, 1);
  EXPECT_EQ(c->message_text, "File 'a.txt' already being edited");
  EXPECT_EQ(a->widget->read_only, 0);
}

}  // namespace

namespace {

// However a file is opened as a buffer of its own (a client's request or the start-up files,
// a restored window, read-file, open-file from the history, a drop on the launch icon), its
// undo log holds no copy of it and undo stops at the loaded text.
TEST_F(WindowFileCommands, UndoInAFileJustOpenedStopsAtItsText) {
  std::vector<std::string> names;
  for (int i = 0; i < 8; i++) {
    names.push_back("f" + std::to_string(i) + ".txt");
    put(names.back(), "text of file " + std::to_string(i) + "\n");
  }
  wire::Filereq req[2];
  ASSERT_TRUE(wire::set_path(req[0], path(names[0])));
  ASSERT_TRUE(wire::set_path(req[1], path(names[1])));
  QuelmEdit* requested = quelmd::load_files(req, 2, false, -1);
  ASSERT_NE(requested, nullptr);

  state_file::State st;
  state_file::Window sw;
  sw.x = sw.y = 10, sw.w = 500, sw.h = 300;
  sw.tabs.push_back({path(names[2]), 0, 0, 0, true, false});
  sw.tabs.push_back({path(names[3]), 0, 0, 0, false, false});
  st.windows.push_back(sw);
  const std::string state = path("state");
  ASSERT_TRUE(quelm_test::write_file(state, state_file::format(st)));
  FILE* f = fopen(state.c_str(), "r");
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(saved_state::restore_state(f, true));
  fclose(f);

  // read-file: an empty untitled buffer with a history of its own, then a new tab.
  auto type = [](QuelmWidget* w, const std::string& s) {
    w->undo_write_block(COMMAND, int(w->point - w->buf_start), nullptr, 0, nullptr);
    w->insert_string(reinterpret_cast<const unsigned char*>(s.data()), int(s.size()));
  };
  QuelmEdit* reading = window();
  type(reading->widget, "typed");
  reading->widget->undo_write_block(COMMAND, 5, nullptr, 0, nullptr);
  reading->widget->point = reading->widget->buf_start;
  reading->widget->attr_point = reading->widget->attr_start;
  reading->widget->delete_char(5);
  EXPECT_TRUE(reading->widget->read_file(1, arg(path(names[4]))));
  EXPECT_TRUE(reading->widget->read_file(1, arg(path(names[5]))));

  // open-file, choosing from the history, into a buffer that has been edited.
  QuelmEdit* history = window();
  type(history->widget, "edited");
  file_history::FileInfo rec;
  rec.path = path(names[6]);
  ASSERT_TRUE(file_history::store(file_history::history_file(QuelmWidget::home_dir), rec));
  const WindowServices saved = QuelmWidget::window_services;
  QuelmWidget::window_services.prompts.pick_prompt =
      [](QuelmWidget*, const char*, const std::vector<std::string>&) { return 0; };
  EXPECT_TRUE(history->widget->open_file(1, nullptr));
  QuelmWidget::window_services = saved;

  std::string dropped = path(names[7]) + "\r\n";
  QuelmEdit* drop = open_dropped_files(dropped.c_str(), int(dropped.size()));
  ASSERT_NE(drop, nullptr);
  settle();

  int checked = 0;
  for (QuelmEdit* e = QuelmEdit::the_windows; e; e = e->next) {
    for (int t = 0; t < e->n_tabs(); t++) {
      QuelmWidget* w = e->tab_at(t)->widget;
      ASSERT_TRUE(w->file_name);
      std::string name = w->file_name;
      SCOPED_TRACE(name);
      const std::string want = quelm_test::read_file(name);
      EXPECT_EQ(w->undo_end, 0u);
      QuelmWidget::last_message.clear();
      EXPECT_FALSE(w->undo(1, nullptr));
      EXPECT_EQ(QuelmWidget::last_message, "Bottom of Undo Stack");
      EXPECT_EQ(
          std::string(reinterpret_cast<char*>(w->buf_start), size_t(w->buf_end - w->buf_start)),
          want);
      EXPECT_EQ(w->modified, 0);
      EXPECT_EQ(w->file_name ? std::string(w->file_name) : "", name);
      checked++;
    }
  }
  EXPECT_EQ(checked, 8);
}

}  // namespace
