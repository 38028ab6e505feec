// The buffer and its primitives, in one view and in two views of one buffer.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <vector>
#include <string>

#include "modes/logic/QuelmMode.h"
#include "support/test_env.h"
#include "support/widget_fixture.h"
#include "widget/logic/undo_log.h"

using quelm_test::buffer_invariants;
using quelm_test::WidgetFixture;

namespace {

const unsigned char* u(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

class Buffer : public WidgetFixture {
 protected:
  void ins(const std::string& s) { ASSERT_TRUE(w->insert_string(u(s), int(s.size()))); }
  size_t off(const unsigned char* p) const { return size_t(p - w->buf_start); }
};

TEST_F(Buffer, FreshWidgetHasOneEmptyLine) {
  EXPECT_EQ(4095, w->capacity);
  w->make_lines();
  EXPECT_EQ(1, w->n_lines);
  EXPECT_EQ(w->buf_start, w->line_starts[0]);
  EXPECT_EQ(w->buf_start + 1, w->line_starts[1]);
  EXPECT_TRUE(buffer_invariants(w));
  // The first buffer of the process gets id 0 and its undo log is named after it.
  struct stat st;
  std::string log = QuelmWidget::undo_dir + "/U-" + std::to_string(w->quelm_id);
  ASSERT_EQ(0, stat(log.c_str(), &st)) << log;
  EXPECT_EQ(0600u, st.st_mode & 0777);
  ASSERT_EQ(0, stat(QuelmWidget::undo_dir.c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 0777);
  // Style descriptors: font slot in the low byte, colour entry in the high byte.
  EXPECT_EQ(0x0000, w->styles[0]);
  EXPECT_EQ(0x0100, w->styles[1]);
  EXPECT_EQ(0, w->style_font_slot(1));
  EXPECT_EQ(1, w->style_colour_entry(1));
}

TEST_F(Buffer, GrowthThresholds) {
  std::string a(4094, 'a');
  ins(a);
  EXPECT_EQ(4095, w->capacity) << "4094 bytes fit without growing";
  w->clear_buffer();
  std::string b(4095, 'b');
  ins(b);
  EXPECT_EQ(9828 - 1, w->capacity) << "4095 bytes grow the buffer to (4095+4095)*6/5";
  EXPECT_TRUE(buffer_invariants(w));
  EXPECT_EQ(b, text());
}

TEST_F(Buffer, LineTableGrowsAtTheFiveHundredFirstNewline) {
  ins(std::string(500, '\n'));
  w->make_lines();
  EXPECT_EQ(4095, w->capacity);
  EXPECT_EQ(501, w->n_lines);
  ins("\n");
  w->make_lines();
  EXPECT_EQ(6142 - 1, w->capacity);
  EXPECT_EQ(502, w->n_lines);
  EXPECT_EQ(w->buf_end + 1, w->line_starts[502]);
}

TEST_F(Buffer, LinesAndSoftBreaks) {
  set_text("ab\ncd\n");
  w->make_lines();
  EXPECT_EQ(3, w->n_lines) << "a text ending with a newline has an empty last line";
  // A soft break counts for the line table but not for logical line numbers.
  set_text("one two\nthree");
  w->attr_start[3] = StyleAttr::SOFT_BREAK;
  w->buf_start[3] = '\n';
  w->lines_dirty = 1;
  w->point = w->buf_start + 9;
  w->attr_point = w->attr_start + 9;
  EXPECT_EQ(2, w->set_cur_line());
  EXPECT_EQ(2, w->num_line(w->point));
  EXPECT_EQ(1, w->num_line(w->buf_start));
}

TEST_F(Buffer, InsertMovesMarkAtPointAndTwinRules) {
  set_text("abcdef");
  w->point = w->buf_start + 3;
  w->attr_point = w->attr_start + 3;
  w->the_mark = w->buf_start + 3;
  QuelmWidget* v = new QuelmWidget(0, 0, 400, 300, false, w);
  win->add(v);
  EXPECT_EQ(2, w->share_count);
  EXPECT_EQ(2, v->share_count);
  v->point = v->buf_start + 3;
  v->attr_point = v->attr_start + 3;
  v->the_mark = v->buf_start + 3;
  ins("XY");
  EXPECT_EQ("abcXYdef", text());
  EXPECT_EQ(5u, off(w->the_mark)) << "a mark at the insert point moves";
  EXPECT_EQ(3u, off(v->point)) << "the twin's point at the insert point stays";
  EXPECT_EQ(5u, off(v->the_mark)) << "the twin's mark at the insert point moves";
  EXPECT_TRUE(buffer_invariants(v));
  win->remove(v);
  delete v;
  EXPECT_EQ(1, w->share_count);
  EXPECT_EQ(nullptr, w->twin);
  EXPECT_EQ("abcXYdef", text());
}

TEST_F(Buffer, DeleteSpanHoldingTheMark) {
  set_text("abcdef");
  w->point = w->buf_start + 1;
  w->attr_point = w->attr_start + 1;
  w->the_mark = w->buf_start + 3;
  w->saved_positions[2] = w->buf_start + 6;
  EXPECT_TRUE(w->delete_char(3));
  EXPECT_EQ("aef", text());
  EXPECT_EQ(w->point, w->the_mark) << "a mark inside the deleted span lands on point";
  EXPECT_EQ(3u, off(w->saved_positions[2]));
  EXPECT_FALSE(w->delete_char(-3)) << "two bytes left";
  EXPECT_EQ("aef", text());
}

TEST_F(Buffer, ZeroLengthChangesNothing) {
  set_text("abc");
  long before = ftell(w->undo_fp);
  EXPECT_TRUE(w->insert_string(u(""), 0));
  EXPECT_TRUE(w->delete_char(0));
  EXPECT_EQ(0, w->modified);
  EXPECT_EQ(before, ftell(w->undo_fp));
}

TEST_F(Buffer, OverwriteBeforeANewlineInserts) {
  set_text("ab\ncd", true);
  w->replace_string(u("XYZ"), 3);
  EXPECT_EQ("XYZab\ncd", text());
  set_text("abcd\n");
  w->replace_string(u("XY"), 2);
  EXPECT_EQ("XYcd\n", text());
  EXPECT_EQ(2u, point_offset());
}

TEST_F(Buffer, KillLineForms) {
  struct Case {
    const char* before;
    int n;
    const char* after;
  } cases[] = {
      {"a\n|\nb", 0, "a\n|b"},     // on an empty line the newline goes
      {"|abc\nd", -1, "|d"},       // the rest and its newline
      {"|abc\nd", 0, "|\nd"},      // the rest of the line only
      {"x\n|abc", 2, "x\n|abc"},   // the text ends before the second line end
      {"x\na|bc", 1, "x\n|"},      // the end of the text counts as a line end
      {"a|b\nc\nd\n", 2, "|d\n"},  // two whole lines from the line start
  };
  for (const Case& c : cases) {
    set_text(c.before, true);
    w->kill_line(c.n);
    EXPECT_EQ(c.after, text(true)) << c.before << " with " << c.n;
    EXPECT_TRUE(buffer_invariants(w));
  }
}

TEST_F(Buffer, OneLineWidgetStoresNewlinesAs0xA0) {
  QuelmWidget* one = new QuelmWidget(0, 0, 300, 20, true);
  win->add(one);
  one->insert_string(u("a\nb"), 3);
  EXPECT_EQ(0xA0, one->buf_start[1]);
  EXPECT_EQ(nullptr, one->undo_fp);
  char out[8];
  ASSERT_TRUE(one->value(out, sizeof out));
  EXPECT_STREQ("a\nb", out);
  EXPECT_FALSE(one->value(out, 3)) << "too small an output";
  EXPECT_EQ(0x0001, one->styles[0]);  // the bold mono font, colour entry 0
  win->remove(one);
  delete one;
}

TEST_F(Buffer, EditCountCountsSmallChangesOnly) {
  for (int i = 0; i < 10; i++) ins("x");
  EXPECT_EQ(10, w->edit_count);
  ins("0123456789");
  EXPECT_EQ(10, w->edit_count);
}

TEST_F(Buffer, GetIndent) {
  set_text("    if (x)\n");
  bool tabs = false;
  EXPECT_EQ(4 + w->tab_equiv, w->get_indent(true, &tabs, w->buf_start + 10));
  set_text("  do {\n");
  EXPECT_EQ(2 + w->tab_equiv, w->get_indent(true, &tabs, w->buf_start + 6))
      << "the brace gives the level, not the keyword as well";
  set_text("\tx\n");
  EXPECT_EQ(w->tab_equiv, w->get_indent(false, &tabs, w->buf_start + 2));
}

TEST_F(Buffer, HardNewlineNeverTakesTheSoftBreakMark) {
  unsigned char attrs[3] = {0, StyleAttr::SOFT_BREAK, 0};
  w->insert_string(u("a\nb"), 3, attrs);
  EXPECT_EQ(0, w->attr_start[1]);
}

TEST_F(Buffer, ClosingRecordsAndLastFilename) {
  QuelmWidget* v = new QuelmWidget(0, 0, 300, 200);
  win->add(v);
  unsigned id = v->quelm_id;
  v->insert_string(u("hello"), 5);
  std::string log = QuelmWidget::undo_dir + "/U-" + std::to_string(id);
  win->remove(v);
  delete v;
  ASSERT_GT(QuelmWidget::last_filename.size(), id);
  EXPECT_EQ("Untitled-" + std::to_string(id), QuelmWidget::last_filename[id]);
  std::string bytes = quelm_test::read_file(log);
  // Insert(5) + Command + Delete(5) + Filename(name, then the buffer's storage form).
  size_t name_len = ("Untitled-" + std::to_string(id)).size();
  EXPECT_EQ(37u + 5 + 37 + 37 + 5 + 37 + name_len + undo_log::FILE_FORM_BYTES, bytes.size());
}

TEST_F(Buffer, AThirdViewIsRefused) {
  QuelmWidget* v = new QuelmWidget(0, 0, 400, 300, false, w);
  win->add(v);
  EXPECT_EQ(w, v->twin);
  EXPECT_EQ(v, w->twin);
  EXPECT_EQ(1, v->is_second_view);
  QuelmWidget::last_message.clear();
  // A third view through the constructor gets a buffer of its own instead.
  QuelmWidget* third = new QuelmWidget(0, 0, 400, 300, false, w);
  win->add(third);
  EXPECT_NE(w->buf_start, third->buf_start);
  EXPECT_EQ(nullptr, third->twin);
  EXPECT_EQ(1, third->share_count);
  EXPECT_EQ(0, third->is_second_view);
  EXPECT_EQ(v, w->twin) << "the buffer's two views are left alone";
  EXPECT_EQ(2, w->share_count);
  EXPECT_FALSE(QuelmWidget::last_message.empty());
  // And through set_buf_attr, either way round.
  EXPECT_FALSE(third->set_buf_attr(v));
  EXPECT_FALSE(w->set_buf_attr(third));
  EXPECT_EQ(2, v->share_count);
  EXPECT_EQ(1, third->share_count);
  win->remove(third);
  delete third;
  win->remove(v);
  delete v;
  EXPECT_EQ(1, w->share_count);
  EXPECT_EQ(nullptr, w->twin);
}

TEST_F(Buffer, SetBufAttrLinksBothViewsAndReleasesTheOldBuffer) {
  set_text("shared text");
  QuelmWidget* v = new QuelmWidget(0, 0, 400, 300);
  win->add(v);
  unsigned old_id = v->quelm_id;
  v->insert_string(u("own"), 3);
  ASSERT_TRUE(v->set_buf_attr(w));
  EXPECT_EQ(w, v->twin);
  EXPECT_EQ(v, w->twin) << "both views rebase each other when the buffer moves";
  EXPECT_EQ(w->buf_start, v->buf_start);
  EXPECT_EQ(w->quelm_id, v->quelm_id);
  EXPECT_EQ(2, w->share_count);
  // The buffer v had alone was closed: its name is kept for reopening.
  ASSERT_GT(QuelmWidget::last_filename.size(), old_id);
  EXPECT_EQ("Untitled-" + std::to_string(old_id), QuelmWidget::last_filename[old_id]);
  // Growth from either view leaves both on the new arrays.
  std::string big(20000, 'x');
  v->point = v->buf_end;
  v->attr_point = v->attr_end;
  ASSERT_TRUE(v->insert_string(u(big), int(big.size())));
  EXPECT_EQ(w->buf_start, v->buf_start);
  EXPECT_TRUE("shared text" + big == text());
  EXPECT_TRUE(buffer_invariants(w));
  EXPECT_TRUE(buffer_invariants(v));
  // The first view may go first: the second keeps the buffer.
  win->remove(v);
  delete v;
  EXPECT_EQ(nullptr, w->twin);
  EXPECT_EQ(1, w->share_count);
  EXPECT_TRUE(buffer_invariants(w));
}

TEST_F(Buffer, TheFirstViewClosingLeavesTheBufferToTheSecond) {
  set_text("abc");
  QuelmWidget* v = new QuelmWidget(0, 0, 400, 300, false, w);
  win->add(v);
  win->remove(w);
  delete w;
  w = v;  // the fixture's helpers and teardown now use the second view
  EXPECT_EQ(nullptr, v->twin);
  EXPECT_EQ(1, v->share_count);
  EXPECT_EQ("abc", text());
  v->point = v->buf_end;
  v->attr_point = v->attr_end;
  ins("d");
  EXPECT_EQ("abcd", text());
}

// Growth moves every position into the text of both views: points, marks, saved
// positions, the selection and the search match.
TEST_F(Buffer, GrowthRebasesEveryPositionOfBothViews) {
  QuelmWidget* v = new QuelmWidget(0, 300, 800, 300, false, w);
  win->add(v);
  ins(std::string(600, '\n'));  // more lines than a first buffer's table holds
  unsigned char* old_start = w->buf_start;
  for (QuelmWidget* x : {w, v}) {
    x->point = x->buf_start + 10;
    x->attr_point = x->attr_start + 10;
    x->the_mark = x->buf_start + 20;
    x->saved_positions[3] = x->buf_start + 30;
    x->sel_start = x->buf_start + 40;
    x->sel_end = x->buf_start + 50;
    x->found_start = x->buf_start + 60;
    x->found_end = x->buf_start + 70;
  }
  v->make_lines();  // grows the buffer for its line table
  ASSERT_NE(old_start, w->buf_start);
  EXPECT_EQ(6142 - 1, w->capacity);
  for (QuelmWidget* x : {w, v}) {
    EXPECT_EQ(w->buf_start, x->buf_start);
    EXPECT_EQ(10u, off(x->point));
    EXPECT_EQ(20u, off(x->the_mark));
    EXPECT_EQ(30u, off(x->saved_positions[3]));
    EXPECT_EQ(40u, off(x->sel_start));
    EXPECT_EQ(50u, off(x->sel_end));
    EXPECT_EQ(60u, off(x->found_start));
    EXPECT_EQ(70u, off(x->found_end));
    EXPECT_TRUE(buffer_invariants(x));
  }
  EXPECT_EQ(601, w->n_lines);
  EXPECT_EQ(601, v->n_lines);
  win->remove(v);
  delete v;
}

// At the size limit the line table grows alone instead of the buffer.
TEST_F(Buffer, LineTableGrowsAloneWhenTheBufferCannot) {
  ins(std::string(600, '\n'));
  w->grow_line_table();
  EXPECT_EQ(603, w->line_table_size);
  w->lines_dirty = 1;
  w->make_lines();
  EXPECT_EQ(4095, w->capacity) << "the text stayed where it was";
  EXPECT_EQ(601, w->n_lines);
  EXPECT_EQ(w->buf_end + 1, w->line_starts[601]);
  ins(std::string(5000, '\n'));  // the buffer grows, and the table with it
  EXPECT_EQ(0, w->line_table_size);
  w->make_lines();
  EXPECT_EQ(5601, w->n_lines);
}

TEST_F(Buffer, AnInsertPastTheLimitIsRefusedAndChangesNothing) {
  set_text("abc|def", true);
  long before = ftell(w->undo_fp);
  QuelmWidget::last_message.clear();
  // The length alone decides: the text is never read.
  const unsigned char* one_byte = u("x");
  EXPECT_FALSE(w->insert_string(one_byte, INT32_MAX - 100));
  EXPECT_EQ("abc|def", text(true));
  EXPECT_EQ(4095, w->capacity);
  EXPECT_EQ(0, w->modified);
  EXPECT_EQ(before, ftell(w->undo_fp));
  EXPECT_FALSE(QuelmWidget::last_message.empty());
  EXPECT_TRUE(buffer_invariants(w));
}

TEST_F(Buffer, InsertOfTextTakenFromTheBufferItself) {
  std::string s(4000, 'a');
  s += "XYZ";
  set_text(s);
  // Copying the buffer's own end to its start grows the buffer on the way.
  w->point = w->buf_start;
  w->attr_point = w->attr_start;
  ASSERT_TRUE(w->insert_string(w->buf_start + 1000, 3003, w->attr_start + 1000));
  EXPECT_GT(w->capacity, 4095);
  EXPECT_TRUE(s.substr(1000) + s == text());
  EXPECT_TRUE(buffer_invariants(w));
  // And overwriting with the buffer's own bytes.
  set_text("abcdef\n");
  w->replace_string(w->buf_start + 2, 3);
  EXPECT_EQ("cdedef\n", text());
}

TEST_F(Buffer, OverwriteRules) {
  set_text("ab|cd", true);
  w->replace_string(u("XY"), 2);
  EXPECT_EQ("abXY|", text(true)) << "exactly the bytes left: overwritten";
  set_text("ab|cd", true);
  w->replace_string(u("XYZ"), 3);
  EXPECT_EQ("abXYZ|cd", text(true)) << "past the end: inserted";
  // A newline in the new text: the line table, cur_line and the twin's line follow.
  QuelmWidget* v = new QuelmWidget(0, 300, 800, 300, false, w);
  win->add(v);
  set_text("abcdef\nxyz");
  w->attr_start[1] = 1;  // style 1 under the byte that becomes a newline
  v->point = v->buf_start + 8;
  v->attr_point = v->attr_start + 8;
  v->set_cur_line();
  ASSERT_EQ(1, v->cur_line);
  w->replace_string(u("A\nC"), 3);
  EXPECT_EQ("A\nCdef\nxyz", text());
  EXPECT_EQ(1, w->cur_line);
  EXPECT_EQ(2, v->cur_line);
  EXPECT_EQ(0, w->attr_start[1]) << "a hard newline never reads as a soft break";
  EXPECT_EQ(2, w->num_line(w->buf_start + 2));
  w->make_lines();
  ASSERT_EQ(3, w->n_lines);
  EXPECT_EQ(2u, off(w->line_starts[1]));
  EXPECT_EQ(7u, off(w->line_starts[2]));
  EXPECT_EQ(2, v->set_cur_line());
  win->remove(v);
  delete v;
}

TEST_F(Buffer, SoftBreakAttributesGoToTheLogAsHardNewlines) {
  unsigned char attrs[3] = {0, StyleAttr::SOFT_BREAK, 0};
  long before = ftell(w->undo_fp);
  w->insert_string(u("a\nb"), 3, attrs);
  std::string log =
      quelm_test::read_file(QuelmWidget::undo_dir + "/U-" + std::to_string(w->quelm_id));
  ASSERT_GT(log.size(), size_t(before));
  EXPECT_NE(std::string::npos, log.find("a\nb", size_t(before))) << "not logged as \"a b\"";
}

TEST_F(Buffer, EveryChangeClearsBothSelections) {
  QuelmWidget* v = new QuelmWidget(0, 300, 800, 300, false, w);
  win->add(v);
  set_text("abc def\n");
  auto select_both = [&] {
    for (QuelmWidget* x : {w, v}) {
      x->sel_start = x->buf_start + 1;
      x->sel_end = x->buf_start + 3;
      x->sel_kind = 1;
    }
  };
  struct Change {
    const char* what;
    std::function<void()> run;
  } changes[] = {
      {"insert", [&] { w->insert_string(u("x"), 1); }},
      {"insert while loading",
       [&] {
         w->loading = 1;
         w->insert_string(u("x"), 1);
         w->loading = 0;
       }},
      {"delete", [&] { w->delete_char(1); }},
      {"overwrite", [&] { w->replace_string(u("y"), 1); }},
      {"kill", [&] { w->kill_line(0); }},
      {"clear", [&] { w->clear_buffer(); }},
  };
  for (const Change& c : changes) {
    set_text("abc def\n");
    select_both();
    c.run();
    EXPECT_EQ(nullptr, v->sel_start) << c.what;
    EXPECT_EQ(0, v->sel_kind) << c.what;
    EXPECT_EQ(nullptr, w->sel_start) << c.what;
  }
  win->remove(v);
  delete v;
}

// Lines added or removed above the twin's view keep that view on the same text,
// and its line index is counted once.
TEST_F(Buffer, ChangesAboveTheTwinsViewShiftIt) {
  QuelmWidget* v = new QuelmWidget(0, 300, 800, 300, false, w);
  win->add(v);
  std::string s;
  for (int i = 0; i < 40; i++) s += "line " + std::to_string(i) + "\n";
  set_text(s);
  v->vshift = 20;
  v->visible_lines = 5;
  v->point = v->buf_start + s.find("line 22");
  v->attr_point = v->attr_start + (v->point - v->buf_start);
  v->set_cur_line();
  ASSERT_EQ(22, v->cur_line);
  ins("a\nb\nc\n");  // at the start, far above the view
  EXPECT_EQ(23, v->vshift);
  EXPECT_EQ(25, v->cur_line);
  v->make_lines();
  EXPECT_EQ(0, memcmp(v->line_starts[v->vshift], "line 20", 7)) << "the same text on top";
  w->point = w->buf_start;
  w->attr_point = w->attr_start;
  w->cur_line = 0;
  EXPECT_TRUE(w->delete_char(6));
  EXPECT_EQ(20, v->vshift);
  EXPECT_EQ(22, v->cur_line);
  EXPECT_EQ(22, v->set_cur_line());
  win->remove(v);
  delete v;
}

TEST_F(Buffer, KillLinesCountTheEndOfTheText) {
  set_text("|a\n", true);
  EXPECT_EQ(2, w->kill_line(2)) << "the line and the empty last line";
  EXPECT_EQ("|", text(true));
  set_text("|a\nb", true);
  EXPECT_EQ(0, w->kill_line(3)) << "the text ends before the third line end";
  EXPECT_EQ("|a\nb", text(true));
}

TEST_F(Buffer, WordKillsUseTheModesDelimiters) {
  struct Case {
    const char* before;
    bool forward;
    int n;
    const char* after;
  } cases[] = {
      {"|foo, bar baz", true, 1, "|, bar baz"}, {"|foo, bar baz", true, 2, "| baz"},
      {"foo, bar|", false, 1, "foo, |"},        {"foo(bar)|", false, 1, "foo(|"},
      {"foo\n  bar|", false, 2, "|"},           {"|   ", true, 1, "|"},
  };
  for (const Case& c : cases) {
    set_text(c.before, true);
    if (c.forward)
      w->delete_word(c.n);
    else
      w->rubout_word(c.n);
    EXPECT_EQ(c.after, text(true)) << c.before;
    EXPECT_EQ(std::count(c.after, c.after + strcspn(c.after, "|"), '\n'), w->cur_line) << c.before;
    EXPECT_TRUE(buffer_invariants(w));
  }
}

TEST_F(Buffer, ValueConvertsACopy) {
  QuelmWidget* one = new QuelmWidget(0, 0, 300, 20, true);
  win->add(one);
  char given[] = "a\nb";
  one->value(reinterpret_cast<const unsigned char*>(given));
  EXPECT_STREQ("a\nb", given) << "the caller's string is never written";
  EXPECT_EQ(0xA0, one->buf_start[1]);
  win->remove(one);
  delete one;
}

TEST_F(Buffer, LastFilenameGrowsPastAThousandBuffers) {
  QuelmWidget::quelm_current_id = 1500;
  QuelmWidget* v = new QuelmWidget(0, 0, 300, 200);
  win->add(v);
  ASSERT_EQ(1500u, v->quelm_id);
  win->remove(v);
  delete v;
  ASSERT_GT(QuelmWidget::last_filename.size(), 1500u);
  EXPECT_EQ("Untitled-1500", QuelmWidget::last_filename[1500]);
}

// Undo logs hold the user's text: they never go into a directory that is a link
// or belongs to someone else.
TEST_F(Buffer, UndoLogsStayOutOfALinkedUndoDirectory) {
  std::string home = quelm_test::make_temp_dir("home");
  std::string elsewhere = quelm_test::make_temp_dir("elsewhere");
  ASSERT_EQ(0, symlink(elsewhere.c_str(), (home + "/.quelm-undo").c_str()));
  QuelmWidget::home_dir = home;
  QuelmWidget::undo_dir.clear();  // the next editing widget sets it up again
  QuelmWidget* v = new QuelmWidget(0, 0, 300, 200);
  win->add(v);
  ASSERT_NE(nullptr, v->undo_fp) << "an anonymous log serves instead";
  v->insert_string(u("secret"), 6);
  struct stat st;
  EXPECT_NE(0, stat((elsewhere + "/U-" + std::to_string(v->quelm_id)).c_str(), &st));
  win->remove(v);
  delete v;
  QuelmWidget::undo_dir.clear();
}

TEST_F(Buffer, ColumnsAndTheSymbolSlot) {
  set_text("abc\tdef");
  w->set_fl_font(0);
  float a = w->string_width("a", 1);
  ASSERT_GT(a, 0);
  EXPECT_EQ(0, w->to_curcol(0, w->buf_start, w->attr_start, false));
  // Without the stop flag the byte that reaches x counts, with it not.
  EXPECT_EQ(2, w->to_curcol(int(a * 1.5), w->buf_start, w->attr_start, false));
  EXPECT_EQ(1, w->to_curcol(int(a * 1.5), w->buf_start, w->attr_start, true));
  // A tab goes to the next multiple of the tab width.
  EXPECT_EQ(3, w->to_curcol(w->tab_width_px, w->buf_start, w->attr_start, true));
  EXPECT_EQ(4, w->to_curcol(w->tab_width_px + 1, w->buf_start, w->attr_start, true));
  EXPECT_EQ(7, w->to_curcol(100000, w->buf_start, w->attr_start, true));
  // A UTF-8 sequence is one step, never counted when it would reach x.
  set_text("\xC3\xA9z");
  EXPECT_EQ(0, w->to_curcol(1, w->buf_start, w->attr_start, false));
  EXPECT_EQ(3, w->to_curcol(100000, w->buf_start, w->attr_start, false));
  float seq = float(w->string_width("\xC3\xA9", 2));
  EXPECT_EQ(0, w->to_curcol(int(seq), w->buf_start, w->attr_start, false));
  EXPECT_EQ(2, w->to_curcol(int(seq) + 1, w->buf_start, w->attr_start, true));
  // Font slot 12 measures through the Greek pair.
  w->styles[2] = StyleDescriptor::make(12, 0);
  w->set_fl_font(2);
  EXPECT_EQ(&QuelmWidget::fl_width_greek, QuelmWidget::string_width);
  w->set_fl_font(0);
  EXPECT_EQ(&QuelmWidget::fl_width_std, QuelmWidget::string_width);
}

TEST_F(Buffer, CharDisplayForms) {
  unsigned char out[8];
  struct Case {
    unsigned char c;
    bool raw;
    std::string form;
  } cases[] = {
      {'a', false, "a"},
      {0x01, false, "^A"},
      {0xA4, false, "\xE2\x82\xAC"},
      {0xAA, false, "\xC5\x92"},
      {0xBA, false, "\xC5\x93"},
      {0xB4, false, "\xE2\x80\x99"},
      {0xE9, false, "\xC3\xA9"},
      {'a', true, "a "},
      {0x0A, true, "012 "},
      {0xFF, true, "377 "},
      // The codes 0x80-0x9F of an ISO-8859 buffer: the Windows-1252 characters, and the code of
      // the five that stand for none.
      {0x85, false, "\xE2\x80\xA6"},
      {0x93, false, "\xE2\x80\x9C"},
      {0x80, false, "\xE2\x82\xAC"},
      {0x8A, false, "\xC5\xA0"},
      {0x81, false, "\\201"},
      {0x9D, false, "\\235"},
      {0x93, true, "223 "},
  };
  ASSERT_EQ(0, w->utf8_mode);
  for (const Case& c : cases) {
    w->raw_display = c.raw;
    unsigned char ch = c.c;
    int n = w->char_disp(ch, out);
    EXPECT_EQ(c.form, std::string(reinterpret_cast<char*>(out), size_t(n))) << int(c.c);
  }
  w->raw_display = 0;
  unsigned char quote = 0x93;
  EXPECT_EQ(float(QuelmWidget::string_width("\xE2\x80\x9C", 3)), w->char_width(quote, out));
  // In a UTF-8 buffer they are emoji pictures, as wide as the text size.
  w->utf8_mode = 1;
  unsigned char emoji = 0x85;
  EXPECT_EQ(float(QuelmWidget::default_font_size), w->char_width(emoji, out));
}

TEST_F(Buffer, ClearBufferResetsBothViews) {
  QuelmWidget* v = new QuelmWidget(0, 300, 800, 300, false, w);
  win->add(v);
  set_text("abc\ndef|", true);
  v->point = v->buf_end;
  v->attr_point = v->attr_end;
  v->vshift = 1;
  w->found_start = w->buf_start;
  w->found_end = w->buf_start + 2;
  static int told;
  told = 0;
  w->modified_callback = [](QuelmWidget*, bool m) { told += m ? 1 : 100; };
  EXPECT_TRUE(w->clear_buffer());
  EXPECT_EQ(1, told) << "the modified callback, once";
  EXPECT_EQ(1, w->modified);
  EXPECT_EQ(1, v->modified);
  for (QuelmWidget* x : {w, v}) {
    EXPECT_EQ(x->buf_start, x->point);
    EXPECT_EQ(x->buf_start, x->buf_end);
    EXPECT_EQ(0, x->vshift);
    EXPECT_EQ(nullptr, x->found_start);
    EXPECT_TRUE(buffer_invariants(x));
  }
  EXPECT_FALSE(w->clear_buffer()) << "an empty text";
  w->modified_callback = nullptr;
  win->remove(v);
  delete v;
}

// Random edits in two views against a std::string model: inserts (some large
// enough to grow the buffer in the middle of the run), deletes, overwrites, line
// kills, word kills, region kills and selection deletes, with the points and marks
// of both views and their line indexes checked after every step.
class BufferStress : public Buffer, public ::testing::WithParamInterface<unsigned> {};

TEST_P(BufferStress, RandomEditsInTwoViewsFollowAModel) {
  QuelmWidget* v = new QuelmWidget(0, 300, 800, 300, false, w);
  win->add(v);
  ASSERT_EQ(w, v->twin);
  std::mt19937 rng(GetParam());
  std::string model;
  const std::string delims = w->mode->word_delimiters;
  auto is_delim = [&](char c) { return delims.find(c) != std::string::npos; };
  auto rnd = [&](size_t n) { return n ? size_t(rng() % n) : 0; };
  auto off = [&](const unsigned char* p) { return size_t(p - w->buf_start); };
  auto lines_before = [&](size_t p) {
    return int(std::count(model.begin(), model.begin() + p, '\n'));
  };
  // Points and marks of both views, as offsets.
  size_t pos[2][2] = {{0, 0}, {0, 0}};  // [view][0 point, 1 mark]
  QuelmWidget* views[2] = {w, v};
  auto follow_delete = [&](size_t p, size_t k) {
    for (auto& view : pos)
      for (size_t& q : view) q = q > p + k ? q - k : q > p ? p : q;
  };
  for (int step = 0; step < 6000; step++) {
    int xi = int(rng() & 1);
    QuelmWidget* x = views[xi];
    QuelmWidget* o = views[1 - xi];
    size_t len = model.size();
    size_t p = rnd(len + 1);
    x->point = x->buf_start + p;
    x->attr_point = x->attr_start + p;
    x->set_cur_line();
    pos[xi][0] = p;
    if (rng() % 4 == 0) {
      size_t m = rnd(len + 1);
      x->the_mark = x->buf_start + m;
      pos[xi][1] = m;
    }
    // The other view looks at some part of the text: changes above it shift it.
    bool shown = rng() % 8 == 0;
    if (shown) {
      o->make_lines();
      o->vshift = int(rnd(size_t(o->n_lines)));
      o->visible_lines = 3;
    }
    int op = int(rng() % 10);
    size_t before = len;
    if (op <= 2) {
      std::string s;
      size_t n = 1 + rnd(op == 0 ? 12 : op == 1 ? 3000 : 200);
      if (op == 2 && rng() % 16 == 0) n = 5000 + rnd(20000);  // grows the buffer
      for (size_t i = 0; i < n; i++) s += "ab \n\tz,"[rnd(7)];
      ASSERT_TRUE(x->insert_string(u(s), int(s.size())));
      model.insert(p, s);
      for (int vi = 0; vi < 2; vi++) {
        if (pos[vi][1] >= p) pos[vi][1] += s.size();
        if (vi != xi && pos[vi][0] > p) pos[vi][0] += s.size();
      }
      pos[xi][0] = p + s.size();
    } else if (op == 3) {
      size_t n = rnd(len - p + 2);
      bool ok = x->delete_char(rng() & 1 ? int(n) : -int(n));
      if (n <= len - p) {
        ASSERT_TRUE(ok);
        model.erase(p, n);
        follow_delete(p, n);
      } else {
        ASSERT_FALSE(ok);
      }
    } else if (op == 4) {
      std::string s = "OV\n"[rnd(3)] == '\n' && rng() % 4 == 0 ? "O\nR" : "OVR";
      bool crosses = p + 3 > len || model.find('\n', p) < p + 3;
      x->replace_string(u(s), 3);
      if (crosses) {
        model.insert(p, s);
        for (int vi = 0; vi < 2; vi++) {
          if (pos[vi][1] >= p) pos[vi][1] += 3;
          if (vi != xi && pos[vi][0] > p) pos[vi][0] += 3;
        }
      } else {
        model.replace(p, 3, s);
      }
      pos[xi][0] = p + 3;
    } else {
      // The kills: each deletes a span that starts where the point ends up.
      size_t lo = p, hi = p;
      if (op == 5) {
        x->kill_line(int(rng() % 4) - 1);
      } else if (op == 6) {
        int n = 1 + int(rnd(3));
        for (int i = 0; i < n && hi < len; i++) {
          while (hi < len && is_delim(model[hi])) hi++;
          while (hi < len && !is_delim(model[hi])) hi++;
        }
        x->delete_word(n);
      } else if (op == 7) {
        int n = 1 + int(rnd(3));
        for (int i = 0; i < n && lo > 0; i++) {
          while (lo > 0 && is_delim(model[lo - 1])) lo--;
          while (lo > 0 && !is_delim(model[lo - 1])) lo--;
        }
        x->rubout_word(n);
      } else if (op == 8) {
        lo = std::min(p, pos[xi][1]);
        hi = std::max(p, pos[xi][1]);
        EXPECT_EQ(int(hi - lo), x->wipe_point_mark());
      } else {
        size_t a = rnd(len + 1), b = rnd(len + 1);
        x->sel_start = x->buf_start + a;
        x->sel_end = x->buf_start + b;
        lo = a == b ? p : std::min(a, b);  // an empty selection deletes nothing
        hi = a == b ? p : std::max(a, b);
        EXPECT_EQ(int(hi - lo), x->delete_selection());
      }
      size_t start = off(x->point);
      size_t killed = before - size_t(x->buf_end - x->buf_start);
      if (op >= 6) {
        ASSERT_EQ(lo, start) << "step " << step << " op " << op;
        ASSERT_EQ(hi - lo, killed) << "step " << step << " op " << op;
      }
      model.erase(start, killed);
      pos[xi][0] = start;
      follow_delete(start, killed);
    }
    ASSERT_EQ(model, text()) << "step " << step << " op " << op;
    for (int vi = 0; vi < 2; vi++) {
      QuelmWidget* y = views[vi];
      ASSERT_TRUE(buffer_invariants(y)) << "step " << step << " view " << vi;
      ASSERT_EQ(pos[vi][0], off(y->point)) << "step " << step << " op " << op << " view " << vi;
      ASSERT_EQ(pos[vi][1], off(y->the_mark)) << "step " << step << " op " << op << " view " << vi;
      ASSERT_EQ(lines_before(pos[vi][0]), y->cur_line)
          << "step " << step << " op " << op << " view " << vi;
      if (model.size() != before || op == 4) {
        ASSERT_EQ(nullptr, y->sel_start) << "every change clears both selections";
      }
    }
    ASSERT_EQ(w->buf_end, v->buf_end);
    ASSERT_EQ(w->buf_start, v->buf_start);
    ASSERT_EQ(w->line_starts, v->line_starts);
    ASSERT_EQ(w->capacity, v->capacity);
    if (shown) {
      o->make_lines();
      ASSERT_LT(o->vshift, o->n_lines) << "the other view's first line stays in the text";
    }
    if (step % 7 == 0) {
      // The line table, kept in place or rebuilt, matches the text.
      QuelmWidget* y = views[rng() & 1];
      y->make_lines();
      std::vector<size_t> starts{0};
      for (size_t i = 0; i < model.size(); i++)
        if (model[i] == '\n') starts.push_back(i + 1);
      ASSERT_EQ(int(starts.size()), w->n_lines) << "step " << step;
      ASSERT_EQ(int(starts.size()), v->n_lines) << "step " << step;
      for (size_t i = 0; i < starts.size(); i++)
        ASSERT_EQ(starts[i], size_t(w->line_starts[i] - w->buf_start)) << "step " << step;
      ASSERT_EQ(w->buf_end + 1, w->line_starts[starts.size()]);
      ASSERT_EQ(lines_before(pos[0][0]), w->line_bsearch(w->point, 0, w->n_lines));
    }
  }
  EXPECT_GT(w->capacity, 40000) << "the run grew the buffer";
  win->remove(v);
  delete v;
}

INSTANTIATE_TEST_SUITE_P(Seeds, BufferStress, ::testing::Values(20261212u, 1u, 4242u));

// move_point keeps the line index of point whether it counts the newlines passed over (short
// moves, a stale table) or asks the line table (long moves).
TEST_F(Buffer, MovePointKeepsTheLineIndexNearAndFar) {
  std::string text;
  for (int i = 0; i < 3000; i++) text += std::string(size_t(i % 37), 'a') + "\n";
  set_text(text);
  std::mt19937 rng(5);
  for (int step = 0; step < 400; step++) {
    if (step % 50 == 0) w->lines_dirty = 1;  // now and then the table is not to be trusted
    size_t len = size_t(w->buf_end - w->buf_start);
    size_t to = step % 3 ? rng() % (len + 1) : std::min(len, size_t(w->point - w->buf_start) + 3);
    w->move_point(w->buf_start + to);
    ASSERT_EQ(w->buf_start + to, w->point);
    ASSERT_EQ(w->attr_start + to, w->attr_point);
    ASSERT_EQ(int(std::count(text.begin(), text.begin() + long(to), '\n')), w->cur_line)
        << "step " << step;
    if (step % 50 == 10) w->make_lines();
  }
}

// Newlines inserted and deleted keep the line table up to date in place: after every edit it
// must equal the table rebuilt from the text, with and without the twin view.
TEST_F(Buffer, LineTableAfterRandomNewlineEditsEqualsARebuiltOne) {
  for (int with_twin = 0; with_twin < 2; with_twin++) {
    SCOPED_TRACE(with_twin ? "two views" : "one view");
    std::mt19937 rng(with_twin ? 77u : 20261212u);
    set_text(std::string(300, 'x'));
    QuelmWidget* other = nullptr;
    if (with_twin) {
      other = new QuelmWidget(0, 0, 400, 300, false, w);
      win->add(other);
      ASSERT_EQ(w, other->twin);
    }
    const char* pieces[] = {"\n", "a\nb", "\n\n\n", "xyz", "\nq", "q\n"};
    for (int step = 0; step < 3000; step++) {
      w->make_lines();
      ASSERT_EQ(0, w->lines_dirty);
      size_t len = size_t(w->buf_end - w->buf_start);
      w->point = w->buf_start + rng() % (len + 1);
      w->attr_point = w->attr_start + (w->point - w->buf_start);
      if (len == 0 || rng() % 2) {
        std::string s = pieces[rng() % (sizeof pieces / sizeof *pieces)];
        ASSERT_TRUE(w->insert_string(u(s), int(s.size())));
      } else {
        int n = int(std::min<size_t>(1 + rng() % 6, size_t(w->buf_end - w->point)));
        ASSERT_TRUE(w->delete_char(n));
      }
      if (w->lines_dirty) continue;  // the table had to grow: rebuilt anyway
      std::vector<unsigned char*> kept;
      for (int i = 0; i <= w->n_lines; i++) kept.push_back(w->line_starts[i]);
      int n_kept = w->n_lines;
      w->lines_dirty = 1;
      w->make_lines();
      ASSERT_EQ(w->n_lines, n_kept) << "step " << step;
      for (int i = 0; i <= w->n_lines; i++)
        ASSERT_EQ(kept[size_t(i)], w->line_starts[i]) << "step " << step;
      if (other) {
        ASSERT_EQ(w->n_lines, other->n_lines);
      }
    }
    if (other) {
      win->remove(other);
      delete other;
    }
  }
}

}  // namespace
