// The undo log of a real widget: steps, random edits undone and redone, saves,
// reopening a closed buffer's log, damaged logs and a full disk.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/stored_forms.h"
#include "support/test_env.h"
#include "support/widget_fixture.h"
#include "base/logic/safe_file.h"
#include "text/logic/file_forms.h"
#include "widget/logic/undo_log.h"

namespace {

using quelm_test::crypt_magic;
using quelm_test::stored_form;

// Checks the undo log of a real editing widget: a fixture writes a Command record at point,
// inserts text, moves point and steps undo and redo, then compares text, point, the modified flag
// and log offsets. UndoSave adds saves wrapped in their log records, and UndoLoad adds loads of
// enciphered, compressed and CRLF files whose storage form must come back with undo and redo.
// Notice prompts go into a shared vector so the full-disk message can be read back. Some tests
// swap the widget's log FILE for a damaged copy or /dev/full and put the widget's own back before
// they end.
const unsigned char* bytes(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// Every text the notice prompt shows, in order, so notices[0] is the first; cleared in each SetUp.
std::vector<std::string> notices;
void record_notice(const char* text) {
  notices.push_back(text);
}

// Fixture whose helpers write log records by hand, the way editing commands do, so each test
// controls exactly where one undo step begins.
class UndoLog : public quelm_test::WidgetFixture {
 protected:
  // The notice prompt is routed to record_notice and last_message is cleared, so each test sees
  // only the messages its own calls produce.
  void SetUp() override {
    WidgetFixture::SetUp();
    notices.clear();
    QuelmWidget::window_services.prompts.notice = record_notice;
    QuelmWidget::last_message.clear();
  }

  // What every editing command does first: a Command record at point.
  void command() {
    // The record carries point's byte offset from buf_start and no data; undo stops at these
    // records, and redo leaves point at the offset stored in the next one.
    w->undo_write_block(COMMAND, int(w->point - w->buf_start), nullptr, 0, nullptr);
  }
  // The length is passed explicitly, so every byte of s is inserted, including any NUL.
  void insert(const std::string& s) { w->insert_string(bytes(s), int(s.size())); }
  // Point and attr_point move together so the attribute array stays parallel to the text, and
  // set_cur_line recomputes the current line for the new point.
  void go(size_t offset) {
    w->point = w->buf_start + offset;
    w->attr_point = w->attr_start + offset;
    w->set_cur_line();
  }
  // The out-flag, which these tests see set only when a step crosses Filename records, is dropped
  // here.
  bool undo() {
    bool fc = false;
    return w->undo_block(fc);
  }
  bool redo() {
    bool fc = false;
    return w->redo_block(fc);
  }
};

TEST_F(UndoLog, TypedTextUndoneAndRedone) {
  ASSERT_EQ(w->modified, 0);
  command();
  insert("abc");
  EXPECT_EQ(w->modified, 1);
  uint64_t end = w->undo_end;
  // 37 bytes for the data-less Command record plus 40 for the Insert, which is 3 bytes more than a
  // record with no data.
  EXPECT_EQ(end, 37u + 40u);  // a Command record and a 3-byte Insert record
  bool fc = true;
  ASSERT_TRUE(w->undo_block(fc));
  EXPECT_FALSE(fc);
  EXPECT_EQ(text(true), "|");
  // Undoing back to the log's start returns the buffer to its unmodified state.
  EXPECT_EQ(w->modified, 0);
  EXPECT_EQ(w->undo_point(), 0u);
  // Nothing left: refused, with the out-flag false.
  fc = true;
  EXPECT_FALSE(w->undo_block(fc));
  EXPECT_FALSE(fc);

  ASSERT_TRUE(w->redo_block(fc));
  EXPECT_FALSE(fc);
  // The log ends: point goes to the last Command record read.
  EXPECT_EQ(text(true), "|abc");
  EXPECT_EQ(w->modified, 1);
  // Redo leaves the read position at the log's end, where the last write left it.
  EXPECT_EQ(w->undo_point(), end);
  EXPECT_FALSE(w->redo_block(fc));

  // A change after an undo gives up what could have been redone.
  ASSERT_TRUE(undo());
  command();
  insert("x");
  EXPECT_FALSE(redo());
  EXPECT_EQ(text(), "x");
  EXPECT_TRUE(quelm_test::buffer_invariants(w));
}

TEST_F(UndoLog, RedoEndsWherTheNextCommandBegan) {
  command();
  insert("abc");
  go(1);
  command();
  insert("XY");
  ASSERT_TRUE(undo());
  EXPECT_EQ(text(true), "a|bc");
  ASSERT_TRUE(undo());
  EXPECT_EQ(text(true), "|");
  ASSERT_TRUE(redo());
  // The second Command record stored offset 1, so redo stops there before replaying the XY insert.
  EXPECT_EQ(text(true), "a|bc");  // where the second command began
  ASSERT_TRUE(redo());
  EXPECT_EQ(text(true), "a|XYbc");
}

TEST_F(UndoLog, CommandsReportTheEndsOfTheLog) {
  command();
  insert("one ");
  command();
  insert("two");
  // Five steps are asked for but only two exist: the call still succeeds and reports the bottom
  // instead.
  EXPECT_TRUE(w->undo(5, nullptr));
  EXPECT_EQ(QuelmWidget::last_message, "Bottom of Undo Stack");
  EXPECT_EQ(text(), "");
  QuelmWidget::last_message.clear();
  EXPECT_TRUE(w->redo(1, nullptr));
  EXPECT_EQ(QuelmWidget::last_message, "");
  EXPECT_EQ(text(), "one ");
  // Three steps asked, one left: it is redone and the top is reported; a further redo then fails.
  EXPECT_TRUE(w->redo(3, nullptr));
  EXPECT_EQ(QuelmWidget::last_message, "Top of Undo Stack");
  EXPECT_EQ(text(), "one two");
  EXPECT_FALSE(w->redo(1, nullptr));
  // A read-only buffer refuses undo and keeps its text.
  w->read_only = 1;
  EXPECT_FALSE(w->undo(1, nullptr));
  EXPECT_EQ(text(), "one two");
}

TEST_F(UndoLog, HistoryListsTheLog) {
  command();
  insert("abc");
  command();
  go(1);
  w->delete_char(1);
  ASSERT_TRUE(undo());
  // The listing goes to stderr, so it is captured for comparison.
  testing::internal::CaptureStderr();
  EXPECT_TRUE(w->undo_hist(1, nullptr));
  std::string out = testing::internal::GetCapturedStderr();
  // Two '*' entries, one per Command record written, with '->' marking the log position after the
  // Delete was undone.
  EXPECT_EQ(out, "\tDelete (1) \"b\"\n->*\tInsert (3) \"abc\"\n*\n");
}

// Random commands against snapshots of the text: undoing back to any step gives
// that step's text and point, byte for byte, and redoing gives the later ones.
TEST_F(UndoLog, RandomEditsUndoneAndRedoneStepByStep) {
  // Fixed seeds make every run replay the same random commands.
  for (unsigned seed : {1u, 2u, 3u, 77u}) {
    std::mt19937 rng(seed);
    // pick(0) returns 0 instead of taking a remainder by zero.
    auto pick = [&rng](size_t n) { return n ? size_t(rng() % n) : 0; };
    set_text("start\ntext|\n", true);
    // The log starts fresh at the starting text, so texts[0] is the state a full undo must reach.
    w->reset_undo_log();
    const char alphabet[] = "ab \ncd\teé";
    std::vector<std::string> texts{text()};
    std::vector<size_t> points{point_offset()};
    std::vector<std::string> ops{""};
    for (int step = 0; step < 150; step++) {
      size_t len = size_t(w->buf_end - w->buf_start);
      // Kept in case this command changes nothing and its Command record must not count as a step.
      size_t began = points.back();
      go(pick(len + 1));
      // Undo puts point where the Command record was written, not where the previous command left
      // it, so the snapshot's point is replaced.
      points.back() = point_offset();  // where the next command begins
      command();
      // The log's end just after the Command record: unchanged after the operation means the
      // operation logged nothing.
      uint64_t opened = w->undo_end;
      int op = int(rng() % 6);
      ops.emplace_back();
      switch (op) {
        case 0:
        case 1: {
          std::string s;
          // sizeof alphabet - 1 leaves out the terminating NUL, so only listed bytes are inserted,
          // newline and tab among them.
          for (size_t i = 0, n = 1 + pick(12); i < n; i++) s += alphabet[pick(sizeof alphabet - 1)];
          insert(s);
          break;
        }
        case 2:
          // Deletes forward 0 to 6 bytes, never past the end; a count of 0 leaves the log
          // untouched and is caught below.
          w->delete_char(int(pick(std::min<size_t>(len - point_offset(), 6) + 1)));
          break;
        case 3:
          // A negative count deletes before point.
          w->delete_char(-int(pick(std::min<size_t>(len - point_offset(), 9) + 1)));
          break;
        case 4: {
          std::string s(1 + pick(4), 'R');
          w->replace_string(bytes(s), int(s.size()));
          break;
        }
        case 5:
          // Kill-line with a count of -1, 0 or 1.
          w->kill_line(int(pick(3)) - 1);
          break;
      }
      if (w->undo_end == opened) {
        // A command that changed nothing is no step of its own: undo passes its
        // Command record and takes back the command before it.
        points.back() = began;
        ops.pop_back();
        continue;
      }
      // Kept only to name the failing operation in assertion messages.
      ops.back() = std::to_string(op) + " at " + std::to_string(points.back());
      texts.push_back(text());
      points.push_back(point_offset());
    }
    size_t steps = texts.size() - 1;
    // Every step wrote a Command record, so undo goes back exactly one text each time.
    for (size_t i = steps; i-- > 0;) {
      ASSERT_TRUE(undo()) << "seed " << seed << " step " << i;
      ASSERT_EQ(text(), texts[i]) << "seed " << seed << " step " << i << " undoing " << ops[i + 1];
      ASSERT_EQ(point_offset(), points[i]) << "seed " << seed << " step " << i;
      ASSERT_TRUE(quelm_test::buffer_invariants(w));
    }
    EXPECT_FALSE(undo());
    EXPECT_EQ(text(), texts[0]);
    // Back at the first snapshot the buffer counts as unmodified again.
    EXPECT_EQ(w->modified, 0);
    for (size_t i = 1; i <= steps; i++) {
      ASSERT_TRUE(redo()) << "seed " << seed << " step " << i;
      ASSERT_EQ(text(), texts[i]) << "seed " << seed << " step " << i;
      ASSERT_TRUE(quelm_test::buffer_invariants(w));
    }
    EXPECT_FALSE(redo());
    EXPECT_EQ(text(), texts.back());
    // cur_line counts from 0 and num_line from 1, so after the last redo they must differ by
    // exactly one.
    EXPECT_EQ(w->cur_line, w->num_line(w->point) - 1);
  }
}

TEST_F(UndoLog, SecondViewSharesTheLog) {
  // The last argument makes the new view share w's buffer and undo log, so an undo in either view
  // changes both.
  QuelmWidget* second = new QuelmWidget(0, 0, 400, 300, false, w);
  win->add(second);
  command();
  insert("abc");
  EXPECT_EQ(second->undo_end, w->undo_end);
  bool fc;
  ASSERT_TRUE(second->undo_block(fc));
  EXPECT_EQ(text(), "");
  EXPECT_EQ(w->modified, 0);
  ASSERT_TRUE(w->redo_block(fc));
  EXPECT_EQ(text(), "abc");
  EXPECT_TRUE(quelm_test::buffer_invariants(second));
  delete second;
}

TEST_F(UndoLog, LogsArePrivate) {
  struct stat st;
  ASSERT_EQ(stat(QuelmWidget::undo_dir.c_str(), &st), 0);
  // The log directory is readable only by its owner, and each log file likewise, without execute
  // bits.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(fstat(fileno(w->undo_fp), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The records the file commands write around a save: Command, old name, snapshot, new name.
class UndoSave : public UndoLog {
 protected:
  // A fresh temporary directory per test, holding the files the tests save.
  std::string dir;
  void SetUp() override {
    UndoLog::SetUp();
    dir = quelm_test::make_temp_dir("undo-save");
  }
  // The file's current state is captured before the save overwrites it; logging it after a Command
  // record makes that save one undo step, and modify_buffer(false) clears the modified flag as a
  // real save does.
  void save_as(const std::string& path) {
    std::vector<unsigned char> block;
    ASSERT_TRUE(file_forms::preserve_file(path.c_str(), block));
    command();
    w->log_saved_file(block);
    ASSERT_TRUE(w->save_file(path.c_str()));
    w->modify_buffer(false);
  }
};

TEST_F(UndoSave, UndoPutsTheOldFileBackWithItsTimes) {
  std::string path = dir + "/kept.txt";
  ASSERT_TRUE(quelm_test::write_file(path, std::string("old\0bytes\n", 10)));
  // utimbuf takes the access time first, then the modification time.
  struct utimbuf old_times = {1000000000, 1100000000};
  ASSERT_EQ(utime(path.c_str(), &old_times), 0);
  chmod(path.c_str(), 0640);
  set_text("new text");
  save_as(path);
  ASSERT_EQ(quelm_test::read_file(path), "new text");

  ASSERT_TRUE(undo());
  EXPECT_EQ(QuelmWidget::last_message, "Retrieving: kept.txt");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);  // before reading, which may touch the access time
  EXPECT_EQ(quelm_test::read_file(path), std::string("old\0bytes\n", 10));
  EXPECT_EQ(st.st_mtime, 1100000000);
  EXPECT_EQ(st.st_atime, 1000000000);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // The widget's recorded modification time follows the restored file.
  EXPECT_EQ(w->file_mtime, 1100000000);
  EXPECT_EQ(text(), "new text");  // a save changes no text
  EXPECT_EQ(w->modified, 0);

  ASSERT_TRUE(redo());
  EXPECT_EQ(QuelmWidget::last_message, "Buffer saved in: kept.txt");
  EXPECT_EQ(quelm_test::read_file(path), "new text");
  EXPECT_EQ(w->modified, 0);
}

TEST_F(UndoSave, UndoRemovesAFileTheSaveCreated) {
  std::string path = dir + "/fresh.txt";
  set_text("hello");
  save_as(path);
  ASSERT_EQ(access(path.c_str(), F_OK), 0);
  ASSERT_TRUE(undo());
  EXPECT_EQ(QuelmWidget::last_message, "Deleting: fresh.txt");
  EXPECT_NE(access(path.c_str(), F_OK), 0);
  // With the file removed there is no modification time to record, so it reads 0.
  EXPECT_EQ(w->file_mtime, 0);
  ASSERT_TRUE(redo());
  EXPECT_EQ(quelm_test::read_file(path), "hello");
}

TEST_F(UndoSave, AFileThatCannotBeRestoredIsReported) {
  std::string sub = dir + "/gone";
  ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
  std::string path = sub + "/f.txt";
  ASSERT_TRUE(quelm_test::write_file(path, "old"));
  set_text("new");
  save_as(path);
  // The directory disappears: the old contents have nowhere to go.
  ASSERT_EQ(unlink(path.c_str()), 0);
  ASSERT_EQ(rmdir(sub.c_str()), 0);
  ASSERT_TRUE(undo());
  EXPECT_EQ(QuelmWidget::last_message, "Cannot restore f.txt");
}

TEST_F(UndoLog, FileNameRecordsRestoreTheNameAndFlagAFileLoad) {
  // What loading a file writes: old name, the old text going, the file's text, new name.
  set_text("old");
  w->reset_undo_log();
  command();
  // An empty old name is logged with length 0; undoing to it leaves the widget with no file name.
  std::string old_name = "";
  w->undo_write_block(FILENAME, 0, bytes(old_name), 0, nullptr);
  w->clear_buffer();
  insert("file text");
  std::string name = "/tmp/loaded.txt";
  w->file_name = strdup(name.c_str());
  w->file_name_len = int(name.size());
  w->undo_write_block(FILENAME, 0, bytes(name), int(name.size()), nullptr);
  // Closes the load's records, as the load command does.
  w->undo_write_block(MOVECUR, 0, nullptr, 0, nullptr);
  bool fc = false;
  ASSERT_TRUE(w->undo_block(fc));
  // Crossing Filename records sets the out-flag in both directions.
  EXPECT_TRUE(fc);
  EXPECT_EQ(text(), "old");
  EXPECT_EQ(w->file_name, nullptr);
  ASSERT_TRUE(w->redo_block(fc));
  EXPECT_TRUE(fc);
  EXPECT_EQ(text(), "file text");
  ASSERT_NE(w->file_name, nullptr);
  EXPECT_STREQ(w->file_name, name.c_str());
}

TEST_F(UndoLog, AClosedBufferComesBackFromItsLog) {
  // A separate widget with its own log; deleting it leaves the log behind and records its file
  // name under its id.
  QuelmWidget* old = new QuelmWidget(0, 0, 400, 300);
  unsigned int id = old->quelm_id;
  std::string t = "line one\nline two\n";
  old->insert_string(bytes(t), int(t.size()));
  std::string name = "/tmp/closed.txt";
  old->file_name = strdup(name.c_str());
  old->file_name_len = int(name.size());
  old->point = old->buf_start + 5;
  old->attr_point = old->attr_start + 5;
  delete old;
  ASSERT_GT(QuelmWidget::last_filename.size(), id);
  EXPECT_EQ(QuelmWidget::last_filename[id], name);

  unsigned int own = w->quelm_id;
  // Logs are named U-<id> in undo_dir; reopening another id removes this widget's own log and
  // takes over that id.
  std::string own_log = QuelmWidget::undo_dir + "/U-" + std::to_string(own);
  ASSERT_EQ(access(own_log.c_str(), F_OK), 0);
  ASSERT_EQ(w->reopen_undo_log(id), 0);
  EXPECT_NE(access(own_log.c_str(), F_OK), 0);
  EXPECT_EQ(w->quelm_id, id);
  EXPECT_TRUE(w->undo(1, nullptr));
  // The first undo restores the state at closing, with point at offset 5 as it was left.
  EXPECT_EQ(text(true), "line |one\nline two\n");
  ASSERT_NE(w->file_name, nullptr);
  EXPECT_STREQ(w->file_name, name.c_str());
  EXPECT_EQ(w->cur_line, 0);
  // The closing records are not for redoing.
  w->undo_end = w->undo_point();
  EXPECT_FALSE(redo());
  // Further undo goes on through the closed buffer's own history.
  EXPECT_TRUE(w->undo(1, nullptr));
  EXPECT_EQ(text(), "");
  // An id with no log gives -1.
  EXPECT_EQ(w->reopen_undo_log(100000), -1);
}

// Every prefix of a real log, and logs with bytes changed, are walked to their
// ends in both directions: no crash, and the buffer stays whole.
TEST_F(UndoLog, DamagedLogsNeverHurtTheBuffer) {
  // Six commands append a line each; odd ones also delete three bytes at offset 2, so the log
  // holds both Insert and Delete records.
  for (int i = 0; i < 6; i++) {
    command();
    go(size_t(w->buf_end - w->buf_start));
    insert("text " + std::to_string(i) + "\n");
    if (i % 2) {
      go(2);
      w->delete_char(3);
    }
  }
  // Flushed so the file on disk holds every record before it is read back.
  fflush(w->undo_fp);
  std::string log =
      quelm_test::read_file(QuelmWidget::undo_dir + "/U-" + std::to_string(w->quelm_id));
  ASSERT_EQ(log.size(), w->undo_end);
  std::string path = quelm_test::make_temp_dir("damaged") + "/log";
  FILE* own = w->undo_fp;
  std::mt19937 rng(5);
  auto run = [&](const std::string& bytes_on_disk, uint64_t end) {
    ASSERT_TRUE(quelm_test::write_file(path, bytes_on_disk));
    FILE* fp = fopen(path.c_str(), "r+");
    ASSERT_NE(fp, nullptr);
    // The write position is set to the claimed end, as in a live log.
    fseeko(fp, off_t(end), SEEK_SET);
    w->undo_fp = fp;
    w->undo_end = end;
    set_text("some text\nin the buffer|\n", true);
    for (int k = 0; k < 20 && undo(); k++) ASSERT_TRUE(quelm_test::buffer_invariants(w));
    for (int k = 0; k < 20 && redo(); k++) ASSERT_TRUE(quelm_test::buffer_invariants(w));
    testing::internal::CaptureStderr();
    w->undo_history();
    testing::internal::GetCapturedStderr();
    fclose(fp);
  };
  // Every third prefix, each claiming the full length, so the records it cuts are read past the
  // file's end.
  for (size_t cut = 0; cut <= log.size(); cut += 3) run(log.substr(0, cut), log.size());
  for (int k = 0; k < 200; k++) {
    std::string bad = log;
    // Three random bytes changed per copy; the fixed seed keeps the damaged logs the same on every
    // run.
    for (int j = 0; j < 3; j++) bad[rng() % bad.size()] = char(rng());
    run(bad, bad.size());
  }
  // The widget's own log is restored and treated as empty, so later writes start at its beginning.
  w->undo_fp = own;
  w->undo_end = 0;
  fseeko(own, 0, SEEK_SET);
}

TEST_F(UndoLog, AFullDiskResetsTheLogAndEditingGoesOn) {
  command();
  insert("kept");
  FILE* own = w->undo_fp;
  // Every write to /dev/full fails for lack of space, so the next log write fails.
  FILE* full = fopen("/dev/full", "r+");
  ASSERT_NE(full, nullptr);
  w->undo_fp = full;
  command();
  insert(" more");
  EXPECT_EQ(text(), "kept more");
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices[0], "Undo buffer overflow.\nThe undo system has been reset.");
  EXPECT_EQ(w->undo_end, 0u);
  EXPECT_EQ(w->undo_point(), 0u);
  EXPECT_FALSE(undo());
  EXPECT_EQ(text(), "kept more");
  // The widget's own log goes back before the failing file is closed.
  w->undo_fp = own;
  fclose(full);
  // With room again, a new history starts.
  w->reset_undo_log();
  command();
  insert("!");
  EXPECT_TRUE(undo());
  EXPECT_EQ(text(), "kept more");
}

TEST_F(UndoLog, OneLineWidgetsAndUndoOffWriteNothing) {
  // The last argument makes a one-line widget, which gets no log file, so undo and redo both
  // refuse.
  QuelmWidget line(0, 0, 200, 20, true);
  EXPECT_EQ(line.undo_fp, nullptr);
  bool fc;
  EXPECT_FALSE(line.undo_block(fc));
  EXPECT_FALSE(line.redo_block(fc));
  w->undo_off = 1;
  command();
  insert("abc");
  w->undo_off = 0;
  // With undo off nothing is written, so the end stays at the fresh log's 0.
  EXPECT_EQ(w->undo_end, 0u);
}

// ---- The file's storage form comes back with its text ----

std::string lf_to_crlf(const std::string& s) {
  // Each newline gets a carriage return before it, so "a\nb" becomes "a\r\nb"; a carriage return
  // already there is left as it is.
  std::string out;
  for (char c : s) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

class UndoLoad : public UndoSave {
 protected:
  // The key stored_form enciphers with and the widget is given in SetUp.
  const char* key = "undo key";
  void SetUp() override {
    UndoSave::SetUp();
    // Any key left from an earlier test is forgotten and the key prompt reset to the default, then
    // the widget is given this test key.
    QuelmWidget::forget_crypt_key();
    QuelmWidget::window_services.prompts.key_prompt = WindowServices().prompts.key_prompt;
    QuelmWidget::hash(key);
  }
  void TearDown() override {
    QuelmWidget::forget_crypt_key();
    UndoSave::TearDown();
  }
  void name(QuelmWidget* v, const std::string& path) {
    // The old name is freed first; an empty path leaves no name, with length 0.
    free(v->file_name);
    v->file_name = path.empty() ? nullptr : strdup(path.c_str());
    v->file_name_len = int(path.size());
  }
  // What load-file does: a Command record, a Filename record of the old name,
  // the new name, then the load (which logs the text and the new name).
  bool load_as_command(const std::string& path) {
    command();
    // No current name is logged as an empty one.
    std::string old = w->file_name ? w->file_name : "";
    w->undo_write_block(FILENAME, 0, bytes(old), int(old.size()), nullptr);
    name(w, path);
    FILE* fp = fopen(path.c_str(), "rb");
    // If the file cannot be opened, the Command and Filename records are already in the log.
    if (!fp) return false;
    bool ok = w->load_file(fp, path.c_str(), false);
    fclose(fp);
    return ok;
  }
  // Saves the buffer over path and checks that the file is exactly stored.
  void expect_saved_as(const std::string& path, const std::string& stored, int form) {
    std::string why;
    ASSERT_TRUE(w->save_file(path.c_str(), &why)) << why;
    const std::string now = quelm_test::read_file(path);
    // The leading magic check reports a file saved in plain before the whole comparison runs.
    if (form & FF_CIPHER) {
      EXPECT_EQ(now.substr(0, 4), crypt_magic()) << "saved in plain";
    }
    EXPECT_EQ(now, stored);
  }
};

TEST_F(UndoLoad, UndoAndRedoAcrossALoadBringTheFormBack) {
  struct Case {
    const char* name;
    std::string a;  // plain bytes of the first file
    int a_form;
    std::string b;  // and of the file loaded over it
    int b_form;
  };
  // Each pair differs in form, so restoring the wrong one shows in the flags and in the saved
  // bytes.
  const Case cases[] = {
      {"enciphered Latin-1, then plain UTF-8 CRLF", "caf\xE9 secret\n", FF_CIPHER,
       "caf\xC3\xA9\r\nplain\r\n", 0},
      {"enciphered gzip UTF-8 CRLF, then plain text", lf_to_crlf("caf\xC3\xA9 secret\n"),
       FF_GZIP | FF_CIPHER, "plain text\n", 0},
      {"plain text, then enciphered gzip", "plain text\n", 0, "caf\xE9 secret\n",
       FF_GZIP | FF_CIPHER},
      {"enciphered binary, then gzip UTF-8", std::string("\x01\xFF\x02\xFE\r\n\x00", 7), FF_CIPHER,
       "caf\xC3\xA9\n", FF_GZIP},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_text("");
    name(w, "");
    w->reset_undo_log();
    // n gives each case its own pair of files.
    const std::string a = dir + "/a" + std::to_string(n), b = dir + "/b" + std::to_string(n++);
    const std::string a_stored = stored_form(c.a, c.a_form, key);
    const std::string b_stored = stored_form(c.b, c.b_form, key);
    ASSERT_TRUE(quelm_test::write_file(a, a_stored));
    ASSERT_TRUE(quelm_test::write_file(b, b_stored));
    ASSERT_TRUE(load_as_command(a));
    const int a_flags = w->file_flags;
    const unsigned char a_crlf = w->crlf, a_utf8 = w->utf8_mode, a_raw = w->raw_display;
    ASSERT_TRUE(load_as_command(b));
    const int b_flags = w->file_flags;
    ASSERT_NE(a_flags, b_flags);

    // One undo crosses the second load back to the first file: its name, flags, line ends, UTF-8
    // and raw display all come back, and saving must give its exact stored bytes.
    ASSERT_TRUE(w->undo(1, nullptr));
    ASSERT_STREQ(w->file_name, a.c_str());
    EXPECT_EQ(w->file_flags, a_flags);
    EXPECT_EQ(w->crlf, a_crlf);
    EXPECT_EQ(w->utf8_mode, a_utf8);
    EXPECT_EQ(w->raw_display, a_raw);
    expect_saved_as(a, a_stored, c.a_form);

    ASSERT_TRUE(w->redo(1, nullptr));
    ASSERT_STREQ(w->file_name, b.c_str());
    EXPECT_EQ(w->file_flags, b_flags);
    expect_saved_as(b, b_stored, c.b_form);
  }
}

TEST_F(UndoLoad, AClosedEncipheredBufferComesBackEnciphered) {
  const std::string path = dir + "/closed.txt";
  const std::string stored = stored_form("caf\xE9 secret\r\n", FF_GZIP | FF_CIPHER, key);
  ASSERT_TRUE(quelm_test::write_file(path, stored));
  QuelmWidget* old = new QuelmWidget(0, 0, 400, 300);
  unsigned int id = old->quelm_id;
  name(old, path);
  FILE* fp = fopen(path.c_str(), "rb");
  ASSERT_NE(fp, nullptr);
  ASSERT_TRUE(old->load_file(fp, path.c_str(), false));
  fclose(fp);
  const int flags = old->file_flags;
  delete old;
  // The reopened log replays the closed buffer's load, enciphered form included.
  ASSERT_EQ(w->reopen_undo_log(id), 0);
  ASSERT_TRUE(w->undo(1, nullptr));
  EXPECT_EQ(w->file_flags, flags);
  // The loaded text had CRLF line ends, so the restored buffer keeps them.
  EXPECT_EQ(w->crlf, 1);
  expect_saved_as(path, stored, FF_CIPHER);
}

TEST_F(UndoLog, FileNameRecordsOfOlderLogsStillRead) {
  // A log written before Filename records carried the form: the name alone.
  set_text("old");
  w->reset_undo_log();
  w->file_flags = FT_ISO8859 | FF_CIPHER;
  w->crlf = 1;
  command();
  std::string name = "/tmp/older.txt";
  undo_log::RecordHeader h;
  h.type = FILENAME;
  h.n = int32_t(name.size());
  uint64_t start = w->undo_point();
  // A Filename record holding only the name, written by hand at the undo point with the log's own
  // encoding.
  std::string rec = undo_log::encode_record(h, bytes(name), nullptr, start);
  uint64_t at = start;
  // at advances to the record's end, which becomes the log's end and write position for the next
  // record.
  ASSERT_TRUE(safe_file::pwrite_all(fileno(w->undo_fp), rec.data(), rec.size(), at));
  ASSERT_EQ(fseeko(w->undo_fp, off_t(at), SEEK_SET), 0);
  w->undo_end = at;
  // No Command record precedes this insert, so it joins the same step as the Filename record.
  w->insert_string(bytes("x"), 1);
  ASSERT_TRUE(undo());
  EXPECT_EQ(text(), "old");
  ASSERT_NE(w->file_name, nullptr);
  EXPECT_STREQ(w->file_name, name.c_str());
  EXPECT_EQ(w->file_flags, FT_ISO8859 | FF_CIPHER) << "a record without a form leaves it alone";
  EXPECT_EQ(w->crlf, 1);
  ASSERT_TRUE(redo());
  EXPECT_EQ(text(), "xold");
  EXPECT_STREQ(w->file_name, name.c_str());
  EXPECT_EQ(w->file_flags, FT_ISO8859 | FF_CIPHER);
  // A form that does not read back (damage) stops the walk, as any bad record does.
  std::string bad = name + std::string("\0\xFF\xFF\xFF\xFF\x02\x00\x00", 8);
  std::string n2;
  bool has_form = false;
  undo_log::FileForm form;
  EXPECT_FALSE(undo_log::decode_filename_text(bad, n2, has_form, form));
  // A name followed only by two NULs is rejected as well.
  EXPECT_FALSE(undo_log::decode_filename_text(name + std::string("\0\0", 2), n2, has_form, form));
  // Encodes flags, line ends, UTF-8 mode and a fourth field, then checks that each comes back
  // after decoding.
  std::string good =
      undo_log::encode_filename_text(bytes(name), name.size(), {FF_GZIP | 2, 1, 1, 0});
  ASSERT_TRUE(undo_log::decode_filename_text(good, n2, has_form, form));
  EXPECT_TRUE(has_form);
  EXPECT_EQ(n2, name);
  EXPECT_EQ(form.flags, FF_GZIP | 2);
  EXPECT_EQ(form.crlf, 1);
  EXPECT_EQ(form.utf8_mode, 1);
}

}  // namespace
