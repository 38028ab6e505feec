// The process-wide kill stack: push, yank by index, yank-previous in place,
// merging, the clipboard, and damaged stack files.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/logic/process_state.h"
#include "support/widget_fixture.h"

namespace {

const unsigned char* bytes(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

std::vector<std::string> clipboard;
void record_clipboard(QuelmWidget*, const unsigned char* text, int n) {
  clipboard.emplace_back(reinterpret_cast<const char*>(text), size_t(n));
}

class KillStack : public quelm_test::WidgetFixture {
 protected:
  void SetUp() override {
    WidgetFixture::SetUp();
    QuelmWidget::cur_killed_blk = 0;  // an empty stack
    QuelmWidget::test_seams.kill_clipboard_sink = record_clipboard;
    QuelmWidget::also_clipboard = false;
    clipboard.clear();
  }
  void TearDown() override {
    WidgetFixture::TearDown();
    process_state::reset_for_tests(process_state::WIDGET);
  }
  void kill(const std::string& s) { w->write_killed_block(bytes(s), int(s.size()), nullptr); }
  std::string yanked(int k) {
    set_text("<|>", true);
    int n = w->yank(k);
    EXPECT_EQ(size_t(n), text().size() - 2);
    return text().substr(1, text().size() - 2);
  }
};

TEST_F(KillStack, YankByIndexNeverPops) {
  EXPECT_EQ(yanked(1), "");
  kill("A");
  EXPECT_EQ(yanked(2), "");
  kill("Bb\nb");
  uint64_t top = QuelmWidget::cur_killed_blk;
  EXPECT_EQ(top, 13u + 16u);
  EXPECT_EQ(yanked(1), "Bb\nb");
  EXPECT_EQ(yanked(2), "A");
  EXPECT_EQ(yanked(3), "");
  EXPECT_EQ(yanked(0), "");
  EXPECT_EQ(QuelmWidget::cur_killed_blk, top);
  EXPECT_EQ(yanked(1), "Bb\nb");
  // Yanking writes no kill and is an ordinary insertion for the undo log.
  EXPECT_EQ(QuelmWidget::cur_killed_blk, top);
}

TEST_F(KillStack, KillsFromThePrimitivesArePushed) {
  set_text("one two three\nnext");
  w->point = w->buf_start + 4;
  w->attr_point = w->attr_start + 4;
  w->delete_word(1);
  EXPECT_EQ(text(), "one  three\nnext");
  w->kill_line(-1);
  EXPECT_EQ(text(), "one next");
  EXPECT_EQ(yanked(1), " three\n");
  EXPECT_EQ(yanked(2), "two");
  // A plain deletion (positive count) is no kill.
  set_text("|xyz", true);
  w->delete_char(2);
  EXPECT_EQ(yanked(1), " three\n");
}

TEST_F(KillStack, YankPreviousCyclesInPlaceThenEnds) {
  kill("A");
  kill("BB");
  set_text("x|y", true);
  w->yank_previous_();
  EXPECT_EQ(text(true), "xBB|y");
  w->yank_previous_();
  EXPECT_EQ(text(true), "xA|y");
  w->yank_previous_();
  EXPECT_EQ(text(true), "x|y");
  EXPECT_EQ(w->last_yank_length, 0);
  EXPECT_EQ(w->last_yank_offset, 0u);
  // The swaps write nothing to the undo log and push nothing.
  EXPECT_EQ(w->undo_end, 0u);
  EXPECT_EQ(yanked(1), "BB");
  EXPECT_EQ(w->undo_off, 0);
  // A new sequence starts at the top again.
  set_text("|", true);
  w->yank_previous_();
  EXPECT_EQ(text(), "BB");
}

TEST_F(KillStack, YankPreviousLeavesChangedTextAlone) {
  kill("A");
  kill("BB");
  set_text("x|y", true);
  w->yank_previous_();
  EXPECT_EQ(text(true), "xBB|y");
  // Something else changed the yanked text: it is not taken away.
  w->point[-1] = 'Q';
  w->yank_previous_();
  EXPECT_EQ(text(true), "xBQ|y");
  EXPECT_EQ(w->last_yank_length, 0);
  // Point moved away from the yanked text: same.
  w->yank_previous_();
  EXPECT_EQ(text(true), "xBQBB|y");
  w->point = w->buf_start;
  w->attr_point = w->attr_start;
  w->yank_previous_();
  EXPECT_EQ(text(), "xBQBBy");
  EXPECT_EQ(w->last_yank_length, 0);
}

TEST_F(KillStack, YankPreviousOnAnEmptyStackDoesNothing) {
  set_text("a|b", true);
  w->yank_previous_();
  EXPECT_EQ(text(true), "a|b");
  EXPECT_EQ(w->last_yank_length, 0);
  EXPECT_EQ(w->undo_off, 0);
}

TEST_F(KillStack, MergedRecordsNeverComeBack) {
  kill("A");
  kill("B");
  kill("C");
  uint64_t top = QuelmWidget::cur_killed_blk;
  EXPECT_FALSE(w->up_kill_stack(4));
  EXPECT_EQ(QuelmWidget::cur_killed_blk, top);
  EXPECT_TRUE(w->up_kill_stack(0));
  EXPECT_TRUE(w->up_kill_stack(2));
  EXPECT_EQ(yanked(1), "A");
  // The run of kills merged into one item: B and C are gone for good.
  kill("BC");
  EXPECT_EQ(yanked(1), "BC");
  EXPECT_EQ(yanked(2), "A");
  EXPECT_EQ(yanked(3), "");
  set_text("|", true);
  w->yank_previous_();
  w->yank_previous_();
  EXPECT_EQ(text(), "A");
  w->yank_previous_();
  EXPECT_EQ(text(), "");
  EXPECT_TRUE(w->up_kill_stack(2));
  EXPECT_EQ(QuelmWidget::cur_killed_blk, 0u);
  EXPECT_EQ(yanked(1), "");
}

TEST_F(KillStack, ClipboardGetsKillsWhenAsked) {
  const unsigned char text_[] = {'a', '\n', 'b'};
  const unsigned char attrs[] = {0, StyleAttr::SOFT_BREAK, 0};
  w->write_killed_block(text_, 3, attrs);
  EXPECT_TRUE(clipboard.empty());
  EXPECT_EQ(yanked(1), "a b");  // a soft break is stored as a space
  EXPECT_EQ(text_[1], '\n');    // the caller's bytes are left as they were

  QuelmWidget::also_clipboard = true;
  w->write_killed_block(text_, 3, attrs);
  ASSERT_EQ(clipboard.size(), 1u);
  EXPECT_EQ(clipboard[0], "a\nb");  // the clipboard gets the newline
  QuelmWidget::also_clipboard = false;

  w->kill_to_clipboard = 1;
  kill("once");
  kill("not");
  ASSERT_EQ(clipboard.size(), 2u);
  EXPECT_EQ(clipboard[1], "once");
  EXPECT_EQ(w->kill_to_clipboard, 0);

  EXPECT_TRUE(w->top_ks_to_clipb());
  ASSERT_EQ(clipboard.size(), 3u);
  EXPECT_EQ(clipboard[2], "not");
  QuelmWidget::cur_killed_blk = 0;
  EXPECT_FALSE(w->top_ks_to_clipb());
  EXPECT_EQ(clipboard.size(), 3u);
}

TEST_F(KillStack, LargeRecordsRoundTrip) {
  std::string big(3 << 20, 'x');
  for (size_t i = 0; i < big.size(); i += 997) big[i] = char('a' + i % 26);
  kill(big);
  set_text("|", true);
  EXPECT_EQ(w->yank(1), int(big.size()));
  EXPECT_EQ(text(), big);
}

TEST_F(KillStack, RecordsLargerThanTheReadLimitStayOnTheStack) {
  QuelmWidget::max_stack_size = 8;
  kill("12345678");   // at the limit
  kill("123456789");  // one byte over it
  // yank, yank-previous and the clipboard copy all leave the large record where it is.
  set_text("<|>", true);
  EXPECT_EQ(w->yank(1), 0);
  EXPECT_EQ(text(), "<>");
  EXPECT_EQ(QuelmWidget::last_message, "Killed text too large (9 bytes)");
  EXPECT_FALSE(w->top_ks_to_clipb());
  EXPECT_TRUE(clipboard.empty());
  w->yank_previous_();
  EXPECT_EQ(text(), "<>");
  // The record below it, within the limit, is yanked; the stack is unchanged.
  EXPECT_EQ(yanked(2), "12345678");
  QuelmWidget::max_stack_size = 0;  // no limit
  EXPECT_EQ(yanked(1), "123456789");
}

TEST_F(KillStack, DamagedStackFileIsNeverTrusted) {
  kill("first");
  kill("second");
  int fd = fileno(QuelmWidget::kstack_fp);
  uint64_t top = QuelmWidget::cur_killed_blk;
  struct Case {
    const char* what;
    off_t at;
    std::string bytes;
  } cases[] = {
      {"length too long", off_t(17), std::string("\x40\0\0\0", 4)},
      {"length negative", off_t(17), std::string("\xff\xff\xff\xff", 4)},
      {"back-pointer forward", off_t(top - 8), std::string("\xff\0\0\0\0\0\0\0", 8)},
      {"back-pointer huge", off_t(top - 8), std::string("\xff\xff\xff\xff\xff\xff\xff\x7f", 8)},
  };
  for (const Case& c : cases) {
    QuelmWidget::cur_killed_blk = 0;
    kill("first");
    kill("second");
    ASSERT_EQ(QuelmWidget::cur_killed_blk, top);
    ASSERT_EQ(pwrite(fd, c.bytes.data(), c.bytes.size(), c.at), ssize_t(c.bytes.size()));
    EXPECT_EQ(yanked(1), "") << c.what;
    set_text("|", true);
    w->yank_previous_();
    EXPECT_EQ(text(), "") << c.what;
    EXPECT_FALSE(w->top_ks_to_clipb()) << c.what;
    EXPECT_FALSE(w->up_kill_stack(1)) << c.what;
    EXPECT_TRUE(quelm_test::buffer_invariants(w));
  }
  // A top beyond the end of the file (the file was cut short).
  QuelmWidget::cur_killed_blk = 0;
  kill("first");
  ASSERT_EQ(ftruncate(fd, 10), 0);
  EXPECT_EQ(yanked(1), "");
  QuelmWidget::cur_killed_blk = 0;
}

TEST_F(KillStack, TheStackFileIsPrivateAndItsLossIsReported) {
  kill("secret");
  struct stat st;
  ASSERT_EQ(fstat(fileno(QuelmWidget::kstack_fp), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_nlink, 0u);  // no name: nobody else can open it

  // No temporary file can be made (no descriptor left): a message, no crash.
  FILE* saved = QuelmWidget::kstack_fp;
  QuelmWidget::kstack_fp = nullptr;
  QuelmWidget::cur_killed_blk = 0;
  struct rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old_limit), 0);
  struct rlimit low = old_limit;
  low.rlim_cur = 3;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  QuelmWidget::last_message.clear();
  kill("lost");
  set_text("<|>", true);
  int n = w->yank(1);
  w->yank_previous_();
  bool copied = w->top_ks_to_clipb();
  setrlimit(RLIMIT_NOFILE, &old_limit);
  EXPECT_EQ(QuelmWidget::last_message.rfind("Cannot create the kill stack", 0), 0u)
      << QuelmWidget::last_message;
  EXPECT_EQ(n, 0);
  EXPECT_FALSE(copied);
  EXPECT_EQ(text(), "<>");
  EXPECT_EQ(QuelmWidget::kstack_fp, nullptr);
  EXPECT_EQ(w->undo_off, 0);
  QuelmWidget::kstack_fp = saved;
}

// What is killed in an enciphered buffer, or in a prompt line whose text is private, is held
// in memory: the stack's file holds none of its bytes, only the record's frame, while yanks
// (here and in a plain buffer), yank-previous and merging see one stack in the order of the
// kills. Such a record yanked into a prompt line makes the line's text private.
TEST_F(KillStack, TheKillsOfAnEncipheredBufferStayInMemory) {
  kill("plain A");
  w->file_flags |= FF_CIPHER;
  const unsigned char secret[] = {'s', 'e', 'c', 'r', 'e', 't', '\n', 'B'};
  const unsigned char attrs[] = {0, 0, 0, 0, 0, 0, StyleAttr::SOFT_BREAK, 0};
  w->write_killed_block(secret, 8, attrs);
  w->file_flags &= ~FF_CIPHER;
  kill("plain C");
  std::string f = kill_stack_file();
  EXPECT_EQ(f.size(), 3 * 12 + 7 + 8 + 7u);  // every frame, the hole included
  EXPECT_NE(f.find("plain A"), std::string::npos);
  EXPECT_NE(f.find("plain C"), std::string::npos);
  EXPECT_EQ(f.find("secret"), std::string::npos);
  EXPECT_EQ(yanked(1), "plain C");
  EXPECT_EQ(yanked(2), "secret B");  // its soft break as a space, as in the file
  EXPECT_EQ(yanked(3), "plain A");
  {
    // In another buffer, not enciphered.
    QuelmWidget other(0, 0, 200, 100);
    EXPECT_EQ(other.yank(2), 8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(other.buf_start), 8), "secret B");
  }
  set_text("|", true);
  w->yank_previous_();
  w->yank_previous_();
  EXPECT_EQ(text(true), "secret B|");
  w->yank_previous_();
  EXPECT_EQ(text(true), "plain A|");
  // Merged away, then written over by a plain kill: gone from memory too.
  EXPECT_TRUE(w->up_kill_stack(2));
  kill("plain D");
  EXPECT_EQ(yanked(1), "plain D");
  EXPECT_EQ(yanked(2), "plain A");
  EXPECT_EQ(yanked(3), "");

  // A prompt line: private while it asks for such a buffer, or once such text is yanked in.
  w->file_flags |= FF_CIPHER;
  kill("secret E");
  w->file_flags &= ~FF_CIPHER;
  QuelmWidget line(0, 0, 200, 20, true);
  QuelmWidget::prompt_text_private = 1;
  const std::string typed = "typed for it";
  line.write_killed_block(bytes(typed), int(typed.size()), nullptr);
  QuelmWidget::prompt_text_private = 0;
  EXPECT_EQ(kill_stack_file().find("typed"), std::string::npos);
  EXPECT_EQ(yanked(1), typed);
  EXPECT_EQ(line.yank(1), int(typed.size()));
  EXPECT_EQ(QuelmWidget::prompt_text_private, 1);
  QuelmWidget::prompt_text_private = 0;
  EXPECT_EQ(w->yank(1), int(typed.size()));
  EXPECT_EQ(QuelmWidget::prompt_text_private, 0) << "an editing buffer is no prompt line";
}

}  // namespace
