// Cursor motion, soft folding and the motion and mark commands, on a shown
// widget with a fixed monospaced font so that widths are predictable.
#include <gtest/gtest.h>

#include <FL/fl_draw.H>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "base/logic/process_state.h"
#include "modes/logic/QuelmMode.h"
#include "support/test_env.h"
#include "support/widget_fixture.h"

using quelm_test::buffer_invariants;
using quelm_test::WidgetFixture;

namespace {

void* key_arg(int code) {
  return reinterpret_cast<void*>(static_cast<uintptr_t>(code));
}
void* str_arg(const char* s) {
  return const_cast<char*>(s);
}

std::string clipboard_text;
void capture_clipboard(QuelmWidget*, const char* text, int n) {
  clipboard_text.assign(text, size_t(n));
}

class Motion : public WidgetFixture {
 protected:
  float cw = 0;  // the width of one character of the fixed font
  QuelmMode c_mode{"C"};

  void SetUp() override {
    WidgetFixture::SetUp();
    for (int& f : w->fonts) f = FL_COURIER;
    w->font_size = 14;
    w->set_tab_equiv(8);
    QuelmWidget::clear_width_cache();
    fl_font(FL_COURIER, 14);
    cw = float(fl_width("x", 1));
    QuelmWidget::last_message.clear();
    clipboard_text.clear();
  }
  void TearDown() override {
    w->mode = w->main_mode = QuelmWidget::fundamental_mode;
    WidgetFixture::TearDown();
    process_state::reset_for_tests(process_state::MODE_DEFINITIONS);  // the comment styles
  }
  // Puts the text in place; "|" marks point and cur_line follows it.
  void put(const std::string& t) { set_text(t, true); }
  std::string now() const { return text(true); }
  // The text with every soft break shown as "~".
  std::string shown() const {
    std::string t = text(false);
    for (size_t i = 0; i < t.size(); i++)
      if (t[i] == '\n' && w->attr_start[i] == StyleAttr::SOFT_BREAK) t[i] = '~';
    return t;
  }
  // Turns the spaces at these offsets into soft breaks, as folding would.
  void soft_break_at(std::initializer_list<size_t> offsets) {
    for (size_t i : offsets) {
      ASSERT_EQ(' ', w->buf_start[i]);
      w->buf_start[i] = '\n';
      w->attr_start[i] = StyleAttr::SOFT_BREAK;
    }
    w->lines_dirty = 1;
    w->set_cur_line();
  }
  int line_of_point() {
    int n = 0;
    for (unsigned char* p = w->buf_start; p < w->point; p++) n += *p == '\n';
    return n;
  }
  void point_at(size_t off) {
    w->point = w->buf_start + off;
    w->attr_point = w->attr_start + off;
    w->set_cur_line();
  }
};

TEST_F(Motion, CharactersStopAtTheBufferEnds) {
  put("a|b\nc");
  EXPECT_TRUE(w->forward_char(3, key_arg(6)));
  EXPECT_EQ("ab\nc|", now());
  EXPECT_EQ(1, w->cur_line);
  EXPECT_FALSE(w->forward_char(1, key_arg(6)));
  EXPECT_EQ("End of Buffer", QuelmWidget::last_message);
  EXPECT_FALSE(w->backward_char(5, key_arg(2)));
  EXPECT_EQ("Beginning of Buffer", QuelmWidget::last_message);
  EXPECT_EQ("ab\nc|", now());
  EXPECT_TRUE(w->backward_char(4, key_arg(2)));
  EXPECT_EQ("|ab\nc", now());
  EXPECT_EQ(0, w->cur_line);
  // A negative count goes the other way; the extreme counts neither overflow nor move.
  EXPECT_TRUE(w->backward_char(-2, key_arg(2)));
  EXPECT_EQ("ab|\nc", now());
  EXPECT_FALSE(w->forward_char(INT_MIN, key_arg(6)));
  EXPECT_FALSE(w->forward_char(INT_MAX, key_arg(6)));
  EXPECT_FALSE(w->backward_char(INT_MIN, key_arg(2)));
  EXPECT_EQ("ab|\nc", now());
  EXPECT_TRUE(buffer_invariants(w));
}

TEST_F(Motion, Utf8CharactersMoveAsWholeSequences) {
  const std::string han = "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97";  // three 3-byte characters
  const std::string e_acute = "\xC3\xA9", smile = "\xF0\x9F\x98\x80";
  w->utf8_mode = 1;
  put("x|" + han + "y");
  EXPECT_TRUE(w->forward_char(3, key_arg(6)));
  EXPECT_EQ(10u, point_offset());
  EXPECT_TRUE(w->backward_char(3, key_arg(2)));
  EXPECT_EQ(1u, point_offset());
  put("|" + e_acute + smile + "z");
  EXPECT_TRUE(w->forward_char(2, key_arg(6)));
  EXPECT_EQ(6u, point_offset());
  EXPECT_TRUE(w->backward_char(1, key_arg(2)));
  EXPECT_EQ(2u, point_offset());
  EXPECT_FALSE(w->forward_char(4, key_arg(6)));  // only two characters remain
  EXPECT_EQ(2u, point_offset());
  // Broken sequences move byte by byte: a cut lead at the end, a lone continuation at the start.
  put("a|\xE4\xB8");
  EXPECT_TRUE(w->forward_char(1, key_arg(6)));
  EXPECT_EQ(2u, point_offset());
  put("\xA9\xA9|x");
  EXPECT_TRUE(w->backward_char(1, key_arg(2)));
  EXPECT_EQ(1u, point_offset());
  EXPECT_TRUE(w->backward_char(1, key_arg(2)));
  EXPECT_EQ(0u, point_offset());
  // An ISO buffer draws them as characters all the same, and takes them whole too; only a
  // buffer shown raw, byte by byte, moves by bytes.
  w->utf8_mode = 0;
  put("|" + han + "y");
  EXPECT_TRUE(w->forward_char(3, key_arg(6)));
  EXPECT_EQ(9u, point_offset());
  w->raw_display = 1;
  put("|" + han);
  EXPECT_TRUE(w->forward_char(3, key_arg(6)));
  EXPECT_EQ(3u, point_offset());
  w->raw_display = 0;
}

TEST_F(Motion, SelectionArgumentExtendsOneCharacterOrLineAndCopies) {
  QuelmWidget::test_seams.clipboard_sink = capture_clipboard;
  put("|abcdef\nghijkl\nmnopqr");
  // The key code arrives as the numeric argument: still one character per step.
  EXPECT_TRUE(w->forward_char(129, str_arg("selection")));
  EXPECT_TRUE(w->forward_char(129, str_arg(" \"selection\"")));
  EXPECT_EQ(w->buf_start, w->sel_start);
  EXPECT_EQ(w->buf_start + 2, w->sel_end);
  EXPECT_EQ(w->point, w->sel_end);
  EXPECT_EQ(1, w->sel_kind);
  EXPECT_EQ("ab", clipboard_text);
  EXPECT_TRUE(w->backward_char(128, str_arg("selection")));
  EXPECT_EQ("a", clipboard_text);
  w->goal_column = 0;
  EXPECT_TRUE(w->next_line(131, str_arg("selection")));
  EXPECT_EQ(1, w->cur_line);
  EXPECT_EQ("abcdef\n", clipboard_text);
  EXPECT_TRUE(w->prev_line(130, str_arg("selection")));
  EXPECT_EQ(0, w->cur_line);
  // Another string argument is no selection.
  w->sel_start = w->sel_end = nullptr;
  EXPECT_TRUE(w->forward_char(1, str_arg("clipboard")));
  EXPECT_EQ(nullptr, w->sel_start);
}

using Command = bool (*)(QuelmWidget*, int n);
bool fw(QuelmWidget* w, int n) {
  return w->forward_word(n, key_arg(0));
}
bool ew(QuelmWidget* w, int n) {
  return w->end_word(n, key_arg(0));
}
bool bw(QuelmWidget* w, int n) {
  return w->backward_word(n, key_arg(0));
}

struct MoveCase {
  const char* before;
  Command command;
  int n;
  const char* after;
  bool result;
};

TEST_F(Motion, WordMotionTable) {
  const MoveCase cases[] = {
      {"|foo bar baz", fw, 1, "foo |bar baz", true}, {"|foo bar baz", fw, 2, "foo bar |baz", true},
      {"|foo bar baz", fw, 9, "foo bar baz|", true}, {"f|oo, (bar)", fw, 1, "foo, (|bar)", true},
      {"foo bar|", fw, 1, "foo bar|", false},        {"|foo bar", ew, 1, "foo| bar", true},
      {"foo| bar", ew, 1, "foo bar|", true},         {"foo bar|", ew, 1, "foo bar|", false},
      {"foo bar|", bw, 1, "foo |bar", true},         {"foo (bar)|", bw, 1, "foo (|bar)", true},
      {"foo bar ba|z", bw, 2, "foo |bar baz", true}, {"|foo", bw, 1, "|foo", false},
      {"foo bar|", fw, -1, "foo |bar", true},        {"a\nb|", bw, INT_MAX, "|a\nb", true},
  };
  for (const auto& c : cases) {
    put(c.before);
    EXPECT_EQ(c.result, c.command(w, c.n)) << c.before;
    EXPECT_EQ(c.after, now()) << c.before;
    EXPECT_EQ(line_of_point(), w->cur_line) << c.before;
  }
  put("foo|");
  w->forward_word(1, key_arg(0));
  EXPECT_EQ("End of Buffer", QuelmWidget::last_message);
  put("|foo");
  w->backward_word(1, key_arg(0));
  EXPECT_EQ("Beginning of Buffer", QuelmWidget::last_message);
}

TEST_F(Motion, DisplayAndLogicalLineEnds) {
  put("aaa bbb ccc\nddd");
  soft_break_at({3, 7});  // "aaa~bbb~ccc\nddd"
  point_at(5);
  w->end_of_line(1, key_arg(0));
  EXPECT_EQ(7u, point_offset());
  w->beginning_of_line(1, key_arg(0));
  EXPECT_EQ(4u, point_offset());
  EXPECT_EQ(1, w->cur_line);
  w->end_of_folded_line(1, key_arg(0));
  EXPECT_EQ(11u, point_offset());
  EXPECT_EQ(2, w->cur_line);
  EXPECT_TRUE(w->end_of_folded_line(1, key_arg(0)));  // already there: no move
  EXPECT_EQ(11u, point_offset());
  w->beginning_of_folded_line(1, key_arg(0));
  EXPECT_EQ(0u, point_offset());
  EXPECT_EQ(0, w->cur_line);
  point_at(13);
  w->end_of_line(1, key_arg(0));
  EXPECT_EQ(15u, point_offset());  // the last line ends at the buffer end
  w->end_of_buffer(1, key_arg(0));
  EXPECT_EQ(3, w->cur_line);
  w->beginning_of_buffer(1, key_arg(0));
  EXPECT_EQ(0u, point_offset());
  EXPECT_EQ(0, w->cur_line);
}

TEST_F(Motion, NextAndPrevLineKeepTheGoalColumn) {
  put("abcdef\nab\nabcdef|");
  w->goal_column = int(3.5f * cw);  // between columns 3 and 4
  EXPECT_FALSE(w->next_line(1, key_arg(14)));
  EXPECT_EQ("Bottom of Buffer", QuelmWidget::last_message);
  EXPECT_TRUE(w->prev_line(1, key_arg(16)));
  EXPECT_EQ("abcdef\nab|\nabcdef", now());
  EXPECT_TRUE(w->prev_line(1, key_arg(16)));
  EXPECT_EQ("abcd|ef\nab\nabcdef", now());
  EXPECT_FALSE(w->prev_line(1, key_arg(16)));
  EXPECT_EQ("Top of Buffer", QuelmWidget::last_message);
  EXPECT_EQ("abcd|ef\nab\nabcdef", now());
  EXPECT_TRUE(w->next_line(2, key_arg(14)));
  EXPECT_EQ("abcdef\nab\nabcd|ef", now());
  EXPECT_EQ(2, w->cur_line);
  // Counts beyond the text fail without moving; negative counts go the other way.
  EXPECT_FALSE(w->prev_line(INT_MAX, key_arg(16)));
  EXPECT_FALSE(w->next_line(INT_MIN, key_arg(14)));
  EXPECT_EQ("abcdef\nab\nabcd|ef", now());
  EXPECT_TRUE(w->next_line(-1, key_arg(14)));
  EXPECT_EQ(1, w->cur_line);
  // Soft breaks are display lines.
  put("|aaa bbb");
  soft_break_at({3});
  w->goal_column = 0;
  EXPECT_TRUE(w->next_line(1, key_arg(14)));
  EXPECT_EQ(4u, point_offset());
  EXPECT_EQ(1, w->cur_line);
}

TEST_F(Motion, GotoLineFoldedAndUnfolded) {
  put("l1\nl2\nl3|");
  w->numarg_given = 0;
  EXPECT_FALSE(w->goto_line(1, key_arg(0)));  // the default argument does nothing
  EXPECT_EQ(8u, point_offset());
  w->numarg_given = 1;
  EXPECT_TRUE(w->goto_line(1, key_arg(0)));
  EXPECT_EQ(0u, point_offset());
  EXPECT_TRUE(w->goto_line(3, key_arg(0)));
  EXPECT_EQ(6u, point_offset());
  EXPECT_EQ(2, w->cur_line);
  for (int n : {0, -1, 4, INT_MAX, INT_MIN}) {
    EXPECT_FALSE(w->goto_line(n, key_arg(0))) << n;
    EXPECT_EQ(6u, point_offset()) << n;
  }
  // Folded: line numbers count hard line feeds only.
  put("aa bb cc\ndd|");
  soft_break_at({2, 5});
  w->auto_wrap = 1;
  EXPECT_TRUE(w->goto_line(2, key_arg(0)));
  EXPECT_EQ(9u, point_offset());
  EXPECT_EQ(3, w->cur_line);
  EXPECT_TRUE(w->goto_line(1, key_arg(0)));
  EXPECT_EQ(0u, point_offset());
  EXPECT_FALSE(w->goto_line(3, key_arg(0)));
  EXPECT_FALSE(w->goto_line(INT_MAX, key_arg(0)));
  w->auto_wrap = 0;
  w->numarg_given = 0;
}

TEST_F(Motion, EmptyLines) {
  put("|a\n\nb\n\nc");
  const size_t forward[] = {2, 5, 7, 7};
  for (size_t expect : forward) {
    EXPECT_TRUE(w->next_empty_line(1, key_arg(0)));
    EXPECT_EQ(expect, point_offset());
  }
  const size_t backward[] = {5, 2, 0, 0};
  for (size_t expect : backward) {
    EXPECT_TRUE(w->prev_empty_line(1, key_arg(0)));
    EXPECT_EQ(expect, point_offset());
    EXPECT_EQ(line_of_point(), w->cur_line);
  }
  // Soft breaks count as line feeds here.
  put("|a \nc");
  soft_break_at({1});
  EXPECT_TRUE(w->next_empty_line(1, key_arg(0)));
  EXPECT_EQ(2u, point_offset());
  put("|");
  EXPECT_TRUE(w->next_empty_line(1, key_arg(0)));
  EXPECT_TRUE(w->prev_empty_line(1, key_arg(0)));
  EXPECT_EQ(0u, point_offset());
}

class MotionPages : public Motion {
 protected:
  void SetUp() override {
    Motion::SetUp();
    std::string t;
    for (int i = 0; i < 100; i++) t += "line " + std::to_string(i) + (i < 99 ? "\n" : "");
    put("|" + t);
    w->visible_lines = 10;
    w->vshift = 0;
    w->goal_column = 0;
  }
};

TEST_F(MotionPages, PagesStopAtTheFirstAndLastScreen) {
  EXPECT_FALSE(w->prev_page(1, key_arg(0)));
  EXPECT_EQ("First Page", QuelmWidget::last_message);
  EXPECT_TRUE(w->next_page(1, key_arg(0)));
  EXPECT_EQ(9, w->vshift);
  EXPECT_EQ(9, w->cur_line);
  EXPECT_TRUE(w->next_page(3, key_arg(0)));
  EXPECT_EQ(36, w->vshift);
  EXPECT_TRUE(w->prev_page(2, key_arg(0)));
  EXPECT_EQ(18, w->vshift);
  EXPECT_EQ(18, w->cur_line);
  // The last screen shown: nothing moves.
  w->vshift = 90;
  EXPECT_FALSE(w->next_page(1, key_arg(0)));
  EXPECT_EQ("Last Page", QuelmWidget::last_message);
  EXPECT_EQ(90, w->vshift);
  EXPECT_EQ(18, w->cur_line);
  // Huge counts neither overflow nor move past the ends.
  EXPECT_FALSE(w->next_page(INT_MAX, key_arg(0)));
  EXPECT_TRUE(w->prev_page(INT_MAX, key_arg(0)));
  EXPECT_EQ(0, w->vshift);
  EXPECT_EQ(0, w->cur_line);
  EXPECT_FALSE(w->prev_page(INT_MIN, key_arg(0)));
  // A view without its size yet pages by one line.
  w->visible_lines = 0;
  EXPECT_TRUE(w->next_page(1, key_arg(0)));
  EXPECT_EQ(1, w->vshift);
  EXPECT_TRUE(buffer_invariants(w));
}

TEST_F(MotionPages, Scrolling) {
  w->numarg_given = 1;
  w->goto_line(6, key_arg(0));
  w->numarg_given = 0;
  w->vshift = 2;
  EXPECT_TRUE(w->scroll_down(5, key_arg(0)));
  EXPECT_EQ(0, w->vshift);
  EXPECT_EQ(3, w->cur_line);
  EXPECT_FALSE(w->scroll_down(1, key_arg(0)));
  EXPECT_TRUE(w->scroll_up(4, key_arg(0)));
  EXPECT_EQ(4, w->vshift);
  EXPECT_EQ(7, w->cur_line);
  EXPECT_FALSE(w->scroll_up(INT_MAX, key_arg(0)));
  EXPECT_EQ(4, w->vshift);
  w->word_replace_mode = 1;
  EXPECT_TRUE(w->scroll_up(1, key_arg(0)));
  EXPECT_EQ(0, w->word_replace_mode);
  EXPECT_EQ("Leaving word replace submode", QuelmWidget::last_message);
}

TEST_F(Motion, MarkRing) {
  put("0123456789abcdef");
  // Eight distinct marks: the eighth takes the place of #1.
  for (int i = 0; i < 8; i++) {
    point_at(size_t(i));
    EXPECT_TRUE(w->set_a_mark(1, key_arg(0)));
    EXPECT_EQ("Mark #" + std::to_string(i % 7 + 1) + " Set", QuelmWidget::last_message);
  }
  EXPECT_EQ(7, w->n_ring_marks);
  EXPECT_EQ(w->buf_start + 7, w->mark_ring(1));
  EXPECT_EQ(w->buf_start + 1, w->mark_ring(2));
  point_at(3);
  EXPECT_FALSE(w->set_a_mark(1, key_arg(0)));
  EXPECT_EQ("Already marked (#4)", QuelmWidget::last_message);
  point_at(10);
  EXPECT_TRUE(w->set_a_mark(1, key_arg(0)));
  EXPECT_EQ("Mark #2 Set", QuelmWidget::last_message);
}

TEST_F(Motion, MarkVisitingOrder) {
  put("|0123456789");
  // An empty ring: the visit goes to mark #0.
  w->the_mark = w->buf_start + 9;
  EXPECT_TRUE(w->go_next_mark(1, key_arg(0)));
  EXPECT_EQ("Mark #0", QuelmWidget::last_message);
  EXPECT_EQ(9u, point_offset());
  point_at(2);
  w->set_a_mark(1, key_arg(0));
  point_at(5);
  w->set_a_mark(1, key_arg(0));
  w->visited_mark = 1;
  const int order[] = {2, 0, 1, 2, 0};
  const size_t where[] = {5, 9, 2, 5, 9};
  for (int i = 0; i < 5; i++) {
    EXPECT_TRUE(w->go_next_mark(1, key_arg(0)));
    EXPECT_EQ("Mark #" + std::to_string(order[i]), QuelmWidget::last_message);
    EXPECT_EQ(where[i], point_offset());
  }
  // Marks follow edits made before them.
  point_at(0);
  w->insert_string(reinterpret_cast<const unsigned char*>("xx"), 2);
  EXPECT_EQ(w->buf_start + 4, w->mark_ring(1));
}

TEST_F(Motion, TheMarkAndSwap) {
  put("abc|def");
  w->set_the_mark(1, key_arg(0));
  EXPECT_EQ("Mark Set", QuelmWidget::last_message);
  EXPECT_FALSE(w->swap_point_mark(1, key_arg(0)));  // point is the mark
  point_at(6);
  EXPECT_TRUE(w->swap_point_mark(1, key_arg(0)));
  EXPECT_EQ(3u, point_offset());
  EXPECT_EQ(w->buf_start + 6, w->the_mark);
}

TEST_F(Motion, BracketCommandsSkipQuotesInQuotedModes) {
  put("|f(a, \")\", b) x");
  EXPECT_TRUE(w->find_closing_parenthesis(1, key_arg(0)));
  EXPECT_EQ(7u, point_offset());  // the mode knows no quotes
  c_mode.has_quote_style = true;
  w->mode = w->main_mode = &c_mode;
  point_at(0);
  EXPECT_TRUE(w->find_closing_parenthesis(1, key_arg(0)));
  EXPECT_EQ(12u, point_offset());
  EXPECT_TRUE(w->find_opening_parenthesis(1, key_arg(0)));
  EXPECT_EQ(1u, point_offset());
  put("{ [a] /* } */\n  { x }\n}|");
  EXPECT_TRUE(w->find_opening_brace(1, key_arg(0)));
  EXPECT_EQ(0u, point_offset());
  EXPECT_TRUE(w->find_closing_brace(1, key_arg(0)));
  EXPECT_EQ(23u, point_offset());
  EXPECT_EQ(2, w->cur_line);
  EXPECT_TRUE(w->find_opening_bracket(1, key_arg(0)));
  EXPECT_EQ(2u, point_offset());
  EXPECT_TRUE(w->find_closing_bracket(1, key_arg(0)));
  EXPECT_EQ(5u, point_offset());
  EXPECT_FALSE(w->find_closing_bracket(1, key_arg(0)));
  EXPECT_EQ(5u, point_offset());
  // A backslash as the last byte of the buffer ends the scan.
  put("|(a \\");
  EXPECT_FALSE(w->find_closing_parenthesis(1, key_arg(0)));
  EXPECT_EQ(0u, point_offset());
  put("{\n  if (x)\n|");
  EXPECT_EQ(2, w->block_level(nullptr));
}

TEST_F(Motion, UnderlinedWords) {
  put("|one two three four");
  auto mark = [this](size_t from, size_t to, unsigned char kind) {
    for (size_t i = from; i < to; i++) w->attr_start[i] = static_cast<unsigned char>(kind << 5);
  };
  mark(4, 7, UL_MISSPELLED);
  mark(14, 18, UL_HIGHLIGHT);
  w->hscroll = 40;
  EXPECT_TRUE(w->next_underlined_word(1, key_arg(0)));
  EXPECT_EQ(7u, point_offset());
  EXPECT_EQ(0, w->hscroll);
  EXPECT_FALSE(w->next_underlined_word(1, key_arg(0)));  // "four" is a search hit
  EXPECT_EQ("Navigation Fails", QuelmWidget::last_message);
  w->found_state = 0;  // right after a search: the hits are visited
  EXPECT_TRUE(w->next_underlined_word(1, key_arg(0)));
  EXPECT_EQ(18u, point_offset());
  EXPECT_FALSE(w->prev_underlined_word(1, key_arg(0)));
  w->found_state = -1;
  EXPECT_TRUE(w->prev_underlined_word(1, key_arg(0)));
  EXPECT_EQ(7u, point_offset());
  EXPECT_FALSE(w->prev_underlined_word(1, key_arg(0)));
  // The mode's kinds decide.
  c_mode.jump_type = 1 << UL_OTHER_LANGUAGE;
  w->main_mode = &c_mode;
  point_at(0);
  EXPECT_FALSE(w->next_underlined_word(1, key_arg(0)));
}

// ---- Folding ----

std::string words_line(std::mt19937& rng, size_t length, bool long_words = false) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyz";
  std::string s;
  while (s.size() < length) {
    int wl = 1 + int(rng() % (long_words && rng() % 5 == 0 ? 40 : 8));
    for (int i = 0; i < wl; i++) s += letters[rng() % 26];
    int spaces = rng() % 6 == 0 ? 2 + int(rng() % 3) : 1;
    if (rng() % 17 == 0) s += '\t';
    s.append(size_t(spaces), ' ');
  }
  s.resize(length);
  return s;
}

TEST_F(Motion, FoldingBreaksAtSpacesAndUnfoldsToTheSameBytes) {
  std::mt19937 rng(7);
  std::string line;
  while (line.size() < 100) {
    line += std::string(1 + rng() % 7, char('a' + rng() % 26));
    line += ' ';
  }
  line.resize(100);
  if (line.back() == ' ') line.back() = 'z';
  put("|" + line + "\nnext");
  int width = int(30 * cw);
  int lines = w->fold_line(width);
  EXPECT_GE(lines, 4);
  EXPECT_EQ(100u, point_offset());  // at the line's hard newline
  std::string folded = text(false);
  int breaks = 0;
  for (size_t i = 0; i < 100; i++) {
    if (folded[i] == '\n') {
      EXPECT_EQ(' ', line[i]) << i;
      EXPECT_EQ(StyleAttr::SOFT_BREAK, w->attr_start[i]);
      breaks++;
    } else {
      EXPECT_EQ(line[i], folded[i]) << i;
    }
  }
  EXPECT_EQ(lines - 1, breaks);
  // A row that ends in a break is narrower than the width; the last one passes
  // it by less than a character.
  size_t row = 0;
  for (size_t i = 0; i <= 100; i++)
    if (i == 100 || folded[i] == '\n') {
      float limit = float(width) + (i == 100 ? cw : 0.0f);
      EXPECT_LT(float(i - row) * cw, limit) << folded.substr(row, i - row);
      row = i + 1;
    }
  w->make_lines();
  EXPECT_EQ(lines + 1, w->n_lines);
  EXPECT_EQ(lines - 1, w->cur_line);
  // Folding again at the same width changes nothing; unfolding gives the line back.
  EXPECT_EQ(lines, w->fold_line(width));
  EXPECT_EQ(folded, text(false));
  w->unfold_buffer();
  EXPECT_EQ(line + "\nnext", text(false));
  for (size_t i = 0; i < 100; i++) EXPECT_NE(StyleAttr::SOFT_BREAK, w->attr_start[i]);
  w->make_lines();
  EXPECT_EQ(2, w->n_lines);
  EXPECT_TRUE(buffer_invariants(w));
}

TEST_F(Motion, FoldingEdgeCases) {
  // A line without spaces never breaks.
  put("|" + std::string(100, 'x'));
  EXPECT_EQ(1, w->fold_line(int(30 * cw)));
  EXPECT_EQ(std::string(100, 'x'), text(false));
  // An empty logical line is one display line.
  put("a\n|\nb");
  EXPECT_EQ(1, w->fold_line(int(30 * cw)));
  // Narrower rows, then a wider window that takes the breaks back.
  put("|aaaa bbbb cccc");
  EXPECT_EQ(2, w->fold_line(int(12 * cw)));
  EXPECT_EQ("aaaa bbbb~cccc", shown());
  EXPECT_EQ(3, w->fold_line(int(6 * cw)));
  EXPECT_EQ("aaaa~bbbb~cccc", shown());
  EXPECT_EQ(1, w->fold_line(int(40 * cw)));
  EXPECT_EQ("aaaa bbbb cccc", shown());
  // A run of spaces keeps its first as the break.
  put("|aaaa   bbbb");
  EXPECT_EQ(2, w->fold_line(int(8 * cw)));
  EXPECT_EQ("aaaa~  bbbb", shown());
}

TEST_F(Motion, FoldingNeverBreaksJustBeforeALineComment) {
  // The main mode's line comment opens with "//".
  QuelmMode::line_comment_idx = FIRST_STYLE_CODE;
  c_mode.op_regex[FIRST_STYLE_CODE] = "//";
  w->mode = w->main_mode = &c_mode;
  put("|aaaa bbbb // cc");
  EXPECT_EQ(2, w->fold_line(int(10.5f * cw)));
  EXPECT_EQ("aaaa~bbbb // cc", shown());
  // A mode without a line comment breaks at the last blank.
  c_mode.op_regex[FIRST_STYLE_CODE] = nullptr;
  put("|aaaa bbbb // cc");
  EXPECT_EQ(2, w->fold_line(int(10.5f * cw)));
  EXPECT_EQ("aaaa bbbb~// cc", shown());
}

TEST_F(Motion, FoldThenUnfoldKeepsTheBytesAndTheSavedFile) {
  std::string dir = quelm_test::make_temp_dir("motion");
  std::mt19937 rng(2024);
  for (int round = 0; round < 20; round++) {
    std::string t;
    int n_lines = 1 + int(rng() % 8);
    for (int i = 0; i < n_lines; i++) {
      t += words_line(rng, rng() % 400, true);
      if (i + 1 < n_lines) t += '\n';
    }
    put("|" + t);
    std::string plain = dir + "/plain.txt", folded = dir + "/folded.txt";
    ASSERT_TRUE(w->save_file(plain.c_str()));
    int width = int(cw * float(5 + rng() % 60));
    for (unsigned char* p = w->buf_start; p <= w->buf_end;) {
      w->point = p;
      w->attr_point = w->attr_start + (p - w->buf_start);
      w->fold_line(width);
      p = w->point + 1;
    }
    w->set_cur_line();
    ASSERT_TRUE(buffer_invariants(w));
    std::string shown_text = text(false);
    for (size_t i = 0; i < shown_text.size(); i++)
      if (w->attr_start[i] == StyleAttr::SOFT_BREAK) shown_text[i] = ' ';
    ASSERT_EQ(t, shown_text) << "round " << round;
    ASSERT_TRUE(w->save_file(folded.c_str()));
    EXPECT_EQ(quelm_test::read_file(plain), quelm_test::read_file(folded)) << "round " << round;
    w->unfold_buffer();
    ASSERT_EQ(t, text(false)) << "round " << round;
  }
}

TEST_F(Motion, FoldPageFoldsTheLinesOnThePage) {
  std::mt19937 rng(5);
  std::vector<std::string> lines;
  std::string t;
  for (int i = 0; i < 40; i++) {
    lines.push_back(words_line(rng, 300));
    t += lines.back() + "\n";
  }
  put("|" + t);
  point_at(5);
  w->visible_lines = 6;
  w->vshift = 0;
  w->fold_page();
  EXPECT_EQ(5u, point_offset());  // point comes back
  w->make_lines();
  // The page's lines are folded, those far below are not.
  EXPECT_GE(w->n_lines, 41 + 5);
  std::string s = shown();
  EXPECT_NE(std::string::npos, s.substr(0, 300).find('~'));
  size_t last = s.rfind('\n', s.size() - 2);
  EXPECT_EQ(std::string::npos, s.substr(last).find('~'));
  // From a page that starts inside a folded line, folding starts at its logical line.
  w->vshift = 2;
  w->fold_page();
  EXPECT_EQ(s, shown());
}

TEST_F(Motion, FoldingUpdatesTheOtherView) {
  put("aaaa bbbb cccc dddd\nend|");
  QuelmWidget* other = new QuelmWidget(0, 0, 400, 300, false, w);
  win->add(other);
  other->point = other->buf_end;
  other->attr_point = other->attr_end;
  other->set_cur_line();
  EXPECT_EQ(1, other->cur_line);
  point_at(0);
  EXPECT_EQ(4, w->fold_line(int(5 * cw)));
  EXPECT_EQ(4, other->cur_line);
  EXPECT_EQ(5, other->n_lines);
  w->unfold_buffer();
  EXPECT_EQ(1, other->cur_line);
  EXPECT_EQ(0, w->cur_line);  // point stayed at the first line's end
  win->remove(other);
  delete other;
}

}  // namespace
