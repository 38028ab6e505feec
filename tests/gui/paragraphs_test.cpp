// adjust-paragraph and flatten-paragraph on a shown widget: a table of cases (text with | for
// point and ^ for the mark, command, mode settings, expected text), each undone in one step.
#include <gtest/gtest.h>

#include <FL/Enumerations.H>

#include <algorithm>
#include <string>
#include <vector>

#include "base/logic/process_state.h"
#include "modes/logic/QuelmMode.h"
#include "support/widget_fixture.h"
#include "widget/QuelmWidget.h"

namespace {

using quelm_test::buffer_invariants;

constexpr int kCommentStyle = 7;
constexpr int kBlockStyle = 8;

char dash_item[] = "^- ";
char rule_line[] = "^==*$";
char numbered[] = "^[0-9]+\\. ";

struct Case {
  const char* name;
  // One row of the table: the buffer before and after the command, with the mode settings that row
  // needs and the value the command must return.
  const char* before;  // | point, ^ mark
  CommandFn fn;
  int wrap_column;
  int delimiters;  // 0 none, 1 "- " items (indented), 2 rule lines (indented) and numbers
  bool line_comments;
  bool stop_on_comment;
  const char* after;  // | point, ^ mark
  bool result;
};

// Member pointers so that a row can name its command; call() invokes them with a count of 0 and no
// argument.
const CommandFn ADJ = &QuelmWidget::adjust_paragraph;
const CommandFn FLAT = &QuelmWidget::flatten_paragraph;

// Runs each case in a private mode put into the widget, so the mode's wrap column, delimiters and
// comment patterns can change per case without touching the fixture's own modes, which TearDown
// puts back.
class ParagraphsTest : public quelm_test::WidgetFixture {
 protected:
  QuelmMode mode{"ParagraphTest"};
  // Both lists end with a {nullptr, 0} entry; run() picks items for delimiters 1, rules for 2 and
  // none for 0. In the table, "- " items hang their later lines under the first letter after the
  // dash, text under a rule line is indented by the rule's indentation plus a tab, and a numbered
  // line starts a paragraph with no hanging indentation.
  ParagraphDelimiter items[2] = {{dash_item, PAR_IND}, {nullptr, 0}};
  ParagraphDelimiter rules[3] = {{rule_line, PAR_IND}, {numbered, PAR_NOIND}, {nullptr, 0}};
  QuelmMode* saved_main = nullptr;
  QuelmMode* saved_mode = nullptr;

  void SetUp() override {
    WidgetFixture::SetUp();
    // Equal cells for every byte, so that columns can be counted in the expected texts.
    for (int& f : w->fonts) f = FL_COURIER;
    // With 8 columns a tab, the "plus a tab" indentation under a rule line comes out as the eight
    // spaces the expected texts and long_paragraph count.
    w->set_tab_equiv(8);
    saved_main = w->main_mode;
    saved_mode = w->mode;
    w->main_mode = w->mode = &mode;
  }
  void TearDown() override {
    w->main_mode = saved_main;
    w->mode = saved_mode;
    WidgetFixture::TearDown();
    process_state::reset_for_tests(process_state::MODE_DEFINITIONS);  // the comment styles
  }

  // Strips each ^ and records its offset. The | stays in t while the offsets are counted, so a |
  // before the ^ adds one. Example: "a|b^c" gives mark 3; set_text then puts point at 1, and since
  // 3 > 1 the mark becomes 2, the offset of "c" in "abc". With no ^ the mark goes to the buffer
  // start. Clearing the undo log afterwards lets one undo in run() take back exactly the command.
  void load(const std::string& marked) {
    std::string t;
    long mark = -1;
    for (char c : marked) {
      if (c == '^')
        mark = long(t.size());
      else
        t += c;
    }
    set_text(t, true);
    if (mark >= 0) {
      size_t p = point_offset();
      if (size_t(mark) > p) mark--;  // the | before the ^ was counted
      w->the_mark = w->buf_start + mark;
    } else {
      w->the_mark = w->buf_start;
    }
    w->reset_undo_log();
  }

  // The text with | at point and ^ at the mark (when the mark is not at the start).
  std::string marked() const {
    // The inverse of load(). The loop goes one past the last byte so that markers at the end of
    // the text are written. A mark at offset 0 is left out because load() puts it there by
    // default, so a text loaded and read back unchanged compares equal. When point and mark share
    // an offset, ^ comes before |.
    std::string t = text(false), out;
    size_t p = point_offset(), m = size_t(w->the_mark - w->buf_start);
    for (size_t k = 0; k <= t.size(); k++) {
      if (k == m && m != 0) out += '^';
      if (k == p) out += '|';
      if (k < t.size()) out += t[k];
    }
    return out;
  }

  void long_paragraph(bool under_rule);

  bool call(CommandFn fn) {
    QuelmWidget* target = w;
    return (target->*fn)(0, nullptr);
  }

  // After the command, every case must leave the buffer invariants holding and leave auto_wrap,
  // no_close_record and stop_filtering cleared, and a single undo must give back the starting
  // text.
  void run(const Case& c) {
    SCOPED_TRACE(c.name);
    mode.wrap_column = c.wrap_column;
    mode.paragraph_delimiters = c.delimiters == 1 ? items : c.delimiters == 2 ? rules : nullptr;
    mode.stop_on_comment = c.stop_on_comment;
    mode.op_regex[kCommentStyle] = "//";
    mode.op_regex[kBlockStyle] = "/\\*";
    mode.cl_regex[kBlockStyle] = "\\*/";
    QuelmMode::block_comment_idx = kBlockStyle;
    // An index of 0 turns line comments off for the cases that do not ask for them; the "//"
    // pattern stays set in slot 7 either way.
    QuelmMode::line_comment_idx = c.line_comments ? kCommentStyle : 0;
    load(c.before);
    std::string start = text();
    EXPECT_EQ(call(c.fn), c.result);
    EXPECT_EQ(marked(), c.after);
    EXPECT_TRUE(buffer_invariants(w));
    EXPECT_EQ(w->auto_wrap, 0);
    EXPECT_EQ(w->no_close_record, 0);
    EXPECT_FALSE(QuelmMode::stop_filtering);
    w->undo(1, nullptr);
    EXPECT_EQ(text(), start) << "after undo";
    EXPECT_TRUE(buffer_invariants(w));
  }
};

TEST_F(ParagraphsTest, Table) {
  const Case cases[] = {
      {"refill wraps at the column and keeps point on its word", "aaa bbb ccc ddd eee f|ff ggg hhh",
       ADJ, 20, 0, false, false, "aaa bbb ccc ddd eee\nf|ff ggg hhh", true},
      {"short lines are joined up to the empty line", "aa bb\n  cc| dd\nee\n\nff gg\nhh", ADJ, 20,
       0, false, false, "aa bb cc| dd ee\n\nff gg\nhh", true},
      {"the first paragraph is refilled from the buffer start",
       "one two three four five\nsix seven eig|ht\n\nx", ADJ, 20, 0, false, false,
       "one two three four\nfive six seven\neig|ht\n\nx", true},
      {"a later paragraph starts after the empty line", "x\n\nalpha beta gamma delta eps|ilon", ADJ,
       20, 0, false, false, "x\n\nalpha beta gamma\ndelta eps|ilon", true},
      {"the mark comes back where it was", "aaa ^bbb ccc ddd eee fff| ggg", ADJ, 20, 0, false,
       false, "aaa ^bbb ccc ddd eee\nfff| ggg", true},
      {"point just after a word stays after it", "aaa bbb ccc ddd eee|\nfff ggg", ADJ, 20, 0, false,
       false, "aaa bbb ccc ddd eee|\nfff ggg", true},
      {"point inside blanks stays just before the next word", "aaa  |  bbb\nccc", ADJ, 20, 0, false,
       false, "aaa   | bbb ccc", true},
      {"flatten under a rule line indents like a refill", "==\n  aa\nb|b\n\ncc", FLAT, 0, 2, false,
       false, "==\n        aa b|b\n\ncc", true},
      {"point on an empty line: nothing", "aa bb\n|\ncc", ADJ, 20, 0, false, false, "aa bb\n|\ncc",
       false},
      {"flatten on an empty line: nothing", "aa bb\n|\ncc", FLAT, 20, 0, false, false,
       "aa bb\n|\ncc", false},
      {"list item folds under the first letter after the dash",
       "- aaa bbb ccc ddd eee f|ff ggg\n- hhh", ADJ, 20, 1, false, false,
       "- aaa bbb ccc ddd\n  eee f|ff ggg\n- hhh", true},
      {"the next item ends the paragraph", "- aa|a\nbbb\n- ccc ddd", ADJ, 20, 1, false, false,
       "- aa|a bbb\n- ccc ddd", true},
      {"a rule line alone: the text gets its indentation plus a tab",
       "==\naaa bbb c|cc ddd eee fff", ADJ, 20, 2, false, false,
       "==\n        aaa bbb c|cc\n        ddd eee fff", true},
      {"a numbered line starts a paragraph with no hanging indentation",
       "intro\n1. aaa bbb ccc ddd e|ee fff", ADJ, 20, 2, false, false,
       "intro\n1. aaa bbb ccc ddd\ne|ee fff", true},
      {"the fill stops before a line comment with stop_on_comment", "aa bb|\ncc dd // note\nee ff",
       ADJ, 20, 0, true, true, "aa bb| cc dd // note\nee ff", true},
      {"a comment line is kept on its own line and the fill goes on", "aa b|b\n// c\ncc dd\nee",
       ADJ, 20, 0, true, false, "aa b|b\n// c\ncc dd ee", true},
      {"with stop_on_comment a comment line ends the paragraph", "aa b|b\n// c\ncc dd\nee", ADJ, 20,
       0, true, true, "aa b|b\n// c\ncc dd\nee", true},
      {"a block comment is stepped over with its line breaks", "aa b|b\n/* c\n d */\ncc dd\nee",
       ADJ, 20, 0, false, false, "aa b|b\n/* c\n d */\ncc dd ee", true},
      {"flatten joins lines and drops the blanks", "aa bb\n  cc dd\nee|\n\nff\ngg", FLAT, 0, 0,
       false, false, "aa bb cc dd ee|\n\nff\ngg", true},
      {"flatten never joins a comment line with the next", "aa|\nbb // c\ncc", FLAT, 0, 0, true,
       false, "aa| bb // c\ncc", true},
      {"flatten with stop_on_comment keeps the comment line apart", "aa|\nbb // c\ncc\ndd", FLAT, 0,
       0, true, true, "aa|\nbb // c\ncc dd", true},
      {"flatten of a list item stops at the next item", "- aa\n  b|b\n- cc\n  dd", FLAT, 0, 1,
       false, false, "- aa b|b\n- cc\n  dd", true},
  };
  for (const Case& c : cases) run(c);
}

TEST_F(ParagraphsTest, ReadOnlyRefused) {
  mode.wrap_column = 20;
  load("aa bb\nc|c");
  w->read_only = 1;
  EXPECT_FALSE(w->adjust_paragraph(0, nullptr));
  EXPECT_FALSE(w->flatten_paragraph(0, nullptr));
  EXPECT_EQ(text(true), "aa bb\nc|c");
  w->read_only = 0;
  // In a sub-mode the main mode must say how its paragraphs look.
  QuelmMode sub{"Sub"};
  // The widget's mode becomes a bare sub-mode, and the main mode has no wrap column. Both commands
  // must then refuse and leave the text as it was.
  mode.wrap_column = 0;
  w->mode = &sub;
  EXPECT_FALSE(w->adjust_paragraph(0, nullptr));
  EXPECT_FALSE(w->flatten_paragraph(0, nullptr));
  EXPECT_EQ(text(true), "aa bb\nc|c");
  w->mode = &mode;
}

// A long paragraph: every line fits, no word is lost or split, one undo step.
TEST_F(ParagraphsTest, LongParagraphKeepsEveryWord) {
  for (bool under_rule : {false, true}) {
    SCOPED_TRACE(under_rule ? "indented under a rule line (the buffer grows)" : "plain");
    long_paragraph(under_rule);
  }
}

// Builds 3000 words of 1 to 9 copies of a letter, with a newline after every seventh word, and
// ends with "end". After the refill, each line must be at most 19 columns wide (for example "aaa
// bbb ccc ddd eee" at column 20). Under a rule line, each line after "==" must start with exactly
// 8 spaces. Joining the lines again with single spaces must give back the words in order.
void ParagraphsTest::long_paragraph(bool under_rule) {
  mode.wrap_column = 20;
  mode.paragraph_delimiters = under_rule ? rules : nullptr;
  std::string words, start = under_rule ? "==\n" : "";
  for (int k = 0; k < 3000; k++) {
    std::string word = std::string(size_t(1 + k % 9), char('a' + k % 26));
    words += (k ? " " : "") + word;
    start += word + (k % 7 == 6 ? "\n" : " ");
  }
  start += "end";
  words += " end";
  load(start);
  std::string before = text();
  ASSERT_TRUE(w->adjust_paragraph(0, nullptr));
  std::string out = text(), joined;
  size_t from = 0;
  // The bound is <= so that the last line, which has no newline, is checked too; an npos from
  // find() is read as the end of the text.
  while (from <= out.size()) {
    size_t nl = out.find('\n', from);
    if (nl == std::string::npos) nl = out.size();
    EXPECT_LT(nl - from, 20u) << out.substr(from, nl - from);
    std::string line = out.substr(from, nl - from);
    if (under_rule && from == 0) {
      EXPECT_EQ(line, "==");
      from = nl + 1;
      continue;
    }
    size_t lead = under_rule ? 8 : 0;
    EXPECT_EQ(line.find_first_not_of(' '), lead) << line;
    // min() keeps substr in range if a line is shorter than the expected indentation, so such a
    // line fails the word check instead of throwing.
    joined += (joined.empty() ? "" : " ") + line.substr(std::min(lead, line.size()));
    from = nl + 1;
  }
  EXPECT_EQ(joined, words);
  EXPECT_TRUE(buffer_invariants(w));
  w->undo(1, nullptr);
  EXPECT_EQ(text(), before);
}

TEST_F(ParagraphsTest, ParagraphStartsAndEnds) {
  // Offsets in "One.  Two\n\n  three": 6 is "Two" and follows a sentence end on the same line, yet
  // it does not start a paragraph; 9 is the newline before the empty line; 13 is "three", after
  // two spaces of indentation.
  load("One.  Two\n\n  three");
  unsigned char* s = w->buf_start;
  EXPECT_TRUE(w->at_beginning_of_paragraph(s + 13));  // "three" after an empty line
  EXPECT_FALSE(w->at_beginning_of_paragraph(s + 6));
  EXPECT_TRUE(w->at_end_of_paragraph(s + 9));
  EXPECT_TRUE(w->at_end_of_paragraph(w->buf_end));
}

}  // namespace
