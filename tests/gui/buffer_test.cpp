// The buffer and its primitives, in one view and in two views of one buffer.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <random>
#include <vector>
#include <string>

#include "support/test_env.h"
#include "support/widget_fixture.h"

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
      {"a\n|\nb", 0, "a\n|b"},       // on an empty line the newline goes
      {"|abc\nd", -1, "|d"},         // the rest and its newline
      {"|abc\nd", 0, "|\nd"},        // the rest of the line only
      {"x\n|abc", 2, "x\n|abc"},     // the text ends before the second line end
      {"x\na|bc", 1, "x\n|"},        // the end of the text counts as a line end
      {"a|b\nc\nd\n", 2, "|d\n"},    // two whole lines from the line start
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
  // Insert(5) + Command + Delete(5) + Filename(name).
  size_t name_len = ("Untitled-" + std::to_string(id)).size();
  EXPECT_EQ(37u + 5 + 37 + 37 + 5 + 37 + name_len, bytes.size());
}

// Random edits in two views against a std::string model.
TEST_F(Buffer, RandomEditsInTwoViewsFollowAModel) {
  QuelmWidget* v = new QuelmWidget(0, 300, 800, 300, false, w);
  win->add(v);
  std::mt19937 rng(20261212);
  std::string model;
  auto rnd = [&](size_t n) { return n ? size_t(rng() % n) : 0; };
  for (int step = 0; step < 4000; step++) {
    QuelmWidget* x = (rng() & 1) ? w : v;
    size_t len = model.size();
    size_t p = rnd(len + 1);
    x->point = x->buf_start + p;
    x->attr_point = x->attr_start + p;
    size_t other_point = size_t((x == w ? v : w)->point - w->buf_start);
    int op = int(rng() % 5);
    if (op <= 1) {
      std::string s;
      size_t n = 1 + rnd(op ? 3000 : 12);
      for (size_t i = 0; i < n; i++) s += "ab \n\tz"[rnd(6)];
      ASSERT_TRUE(x->insert_string(u(s), int(s.size())));
      model.insert(p, s);
      ASSERT_EQ(p + s.size(), size_t(x->point - x->buf_start));
      QuelmWidget* o = x == w ? v : w;
      size_t op_now = size_t(o->point - o->buf_start);
      ASSERT_EQ(other_point > p ? other_point + s.size() : other_point, op_now);
    } else if (op == 2) {
      size_t n = rnd(len - p + 2);
      bool ok = x->delete_char(rng() & 1 ? int(n) : -int(n));
      if (n <= len - p) {
        ASSERT_TRUE(ok);
        model.erase(p, n);
      } else {
        ASSERT_FALSE(ok);
      }
    } else if (op == 3) {
      std::string s = "OVR";
      bool crosses = p + 3 >= len || model.find('\n', p) < p + 3;
      x->replace_string(u(s), 3);
      if (crosses)
        model.insert(p, s);
      else
        model.replace(p, 3, s);
    } else {
      int before = int(model.size());
      x->kill_line(int(rng() % 3) - 1);
      int killed = before - int(x->buf_end - x->buf_start);
      size_t start = size_t(x->point - x->buf_start);
      model.erase(start, size_t(killed));
    }
    ASSERT_EQ(model, text()) << "step " << step;
    ASSERT_TRUE(buffer_invariants(w)) << "step " << step;
    ASSERT_TRUE(buffer_invariants(v)) << "step " << step;
    ASSERT_EQ(w->buf_end, v->buf_end);
    ASSERT_EQ(w->line_starts, v->line_starts);
    if (step % 7 == 0) {
      // The line table, kept in place or rebuilt, matches the text.
      w->make_lines();
      std::vector<size_t> starts{0};
      for (size_t i = 0; i < model.size(); i++)
        if (model[i] == '\n') starts.push_back(i + 1);
      ASSERT_EQ(int(starts.size()), v->n_lines) << "step " << step;
      for (size_t i = 0; i < starts.size(); i++)
        ASSERT_EQ(starts[i], size_t(w->line_starts[i] - w->buf_start)) << "step " << step;
      ASSERT_EQ(w->buf_end + 1, w->line_starts[starts.size()]);
      ASSERT_GE(w->set_cur_line(), 0);
    }
  }
  win->remove(v);
  delete v;
}

}  // namespace
