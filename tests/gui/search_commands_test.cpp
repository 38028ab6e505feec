// The search commands through the prompt line: incremental search with its
// edits, ^N and ^P, the key that starts it, cancel and failure, the string
// argument, backward and expression searches. Dialogs are driven by keys sent
// from a timer while the prompt's loop waits.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "shell/Query.h"
#include "support/key_names.h"
#include "support/prompt_script.h"
#include "widget/QuelmWidget.h"
#include "text/logic/regex.h"

namespace {

using W = QuelmWidget;
using quelm_test::PromptScript;

class SearchCommands : public PromptScript {
 protected:
  std::string found() const {
    if (!editor->found_start || !editor->found_end) return "none";
    return std::to_string(editor->found_start - editor->buf_start) + "," +
           std::to_string(editor->found_end - editor->buf_start);
  }
  void* str(const char* s) { return const_cast<char*>(s); }
};

TEST_F(SearchCommands, EditsSearchAgainFromTheStartPoint) {
  set_text("xa b ab |a ab");
  bool ok = false;
  script({dialog("Incremental Search:"), type("ab"),
          check([&] { EXPECT_EQ(text(true), "xa b ab a ab|"); }), backspace(),
          // "a" again from where the command started, not from the "ab" just found
          check([&] {
            EXPECT_EQ(text(true), "xa b ab a| ab");
            EXPECT_EQ(found(), "8,9");
          }),
          ctrl('n'), check([&] { EXPECT_EQ(text(true), "xa b ab a a|b"); }),
          // Later edits search from the start of the match ^N went to.
          type("b"), check([&] { EXPECT_EQ(text(true), "xa b ab a ab|"); }), ret()});
  ok = editor->forward_search_cmd(1, CommandArg::from_key(quelm_test::ctrl_key('s')));
  EXPECT_FALSE(timed_out);
  EXPECT_TRUE(ok);
  EXPECT_EQ(W::search_pattern, "ab");
  EXPECT_EQ(found(), "10,12");
  EXPECT_EQ(editor->found_state, 1);
  EXPECT_TRUE(W::do_save_state);
}

TEST_F(SearchCommands, NextAndPreviousVisitEachMatchOnce) {
  set_text("|x ab ab ab ab");
  std::vector<std::string> visited;
  auto note = [&] { return check([&] { visited.push_back(found()); }); };
  std::vector<Step> steps = {dialog("Incremental Search:"), type("ab"), note()};
  for (int k : std::initializer_list<int>{'n', 'n', 'p', 'p', 'n', FL_Down, FL_Up, 'p', 'p', 'n',
                                          'n', 'n', 'n', 'p', 'p'}) {
    steps.push_back(k == FL_Down || k == FL_Up ? key_step(k) : ctrl(char(k)));
    steps.push_back(note());
  }
  steps.push_back(ret());
  script(steps);
  EXPECT_TRUE(editor->forward_search_cmd(1, CommandArg::from_key(quelm_test::ctrl_key('s'))));
  EXPECT_EQ(visited, (std::vector<std::string>{"2,4", "5,7", "8,10", "5,7", "2,4", "5,7", "8,10",
                                               "5,7", "2,4", "2,4", "5,7", "8,10", "11,13", "11,13",
                                               "8,10", "5,7"}));
  // A ^P that found nothing before the first match and a ^N that found nothing
  // after the last left point and the direction as they were.
  EXPECT_EQ(point(), 5u);
  // A string argument is a step of its own, whatever the last step's direction.
  EXPECT_TRUE(editor->forward_search_cmd(1, str("a")));
  EXPECT_EQ(found(), "5,6");
}

TEST_F(SearchCommands, TheInvokingKeyBeginsThePattern) {
  set_text("|xx f yy f");
  std::string seen_line;
  script({dialog("Incremental Search:"), check([&] {
            seen_line = q->line_text();
            EXPECT_EQ(text(true), "xx f| yy f");
          }),
          ctrl('g')});
  EXPECT_FALSE(editor->default_forward_search_cmd(1, CommandArg::from_key('f')));
  EXPECT_EQ(seen_line, "f");
  EXPECT_EQ(W::last_message, "Search Aborted");
  EXPECT_EQ(text(true), "xx f| yy f");  // where the last step left it
  // Not found at once: "Search Fails", and the dialog still runs.
  set_text("|abc");
  std::string message_then;
  script(
      {dialog("Incremental Search:"), check([&] { message_then = W::last_message; }), ctrl('g')});
  EXPECT_FALSE(editor->forward_search_cmd(1, CommandArg::from_key('z')));
  EXPECT_EQ(message_then, "Search Fails");
}

TEST_F(SearchCommands, ConfirmingWithoutAnEditSearchesOnce) {
  const bool highlight = W::highlight_all_found;
  W::highlight_all_found = false;  // the box, not the marks
  W::search_pattern = "cd";
  set_text("|abcd cd");
  script({dialog("Incremental Search:"), check([&] { EXPECT_EQ(q->line_text(), "cd"); }), ret()});
  EXPECT_TRUE(editor->forward_search_cmd(1, CommandArg::from_key(quelm_test::ctrl_key('s'))));
  EXPECT_EQ(point(), 4u);
  EXPECT_EQ(editor->found_state, 1);
  EXPECT_EQ(found(), "2,4");
  // An empty pattern is refused.
  W::search_pattern.clear();
  script({dialog("Incremental Search:"), ret()});
  EXPECT_FALSE(editor->forward_search_cmd(1, CommandArg::from_key(quelm_test::ctrl_key('s'))));
  EXPECT_EQ(W::last_message, "Search Fails");
  EXPECT_EQ(point(), 4u);
  // With every hit marked.
  W::highlight_all_found = true;
  set_text("|cd x cd");
  script({dialog("Incremental Search:"), type("cd"), ret()});
  EXPECT_TRUE(editor->forward_search_cmd(1, CommandArg::from_key(quelm_test::ctrl_key('s'))));
  W::highlight_all_found = highlight;
  std::string marks;
  for (unsigned char* a = editor->attr_start; a < editor->attr_end; a++)
    marks += (*a >> StyleAttr::UNDERLINE_SHIFT) == UL_HIGHLIGHT ? '^' : ' ';
  EXPECT_EQ(marks, "^^   ^^");
}

TEST_F(SearchCommands, CaseFollowsTheOption) {
  set_text("|x ABC abc");
  W::case_sensitive = false;
  EXPECT_TRUE(editor->forward_search_cmd(1, str("abc")));
  EXPECT_EQ(found(), "2,5");
  W::case_sensitive = true;
  set_text("|x ABC abc");
  EXPECT_TRUE(editor->forward_search_cmd(1, str("abc")));
  EXPECT_EQ(found(), "6,9");
}

// Greek letters stay UTF-8 bytes in the text, and their lead byte 0xCE folds to "i": a
// search without case stops only at a real "i", never inside a letter, both ways, and only
// the real one is marked.
TEST_F(SearchCommands, AFoldingSearchNeverStopsInsideAUtf8Character) {
  editor->utf8_mode = 1;
  W::case_sensitive = false;
  set_text("|\xCE\xB1\xCE\xB2 i \xCE\xB3");
  EXPECT_TRUE(editor->forward_search_cmd(1, str("i")));
  EXPECT_EQ(found(), "5,6");
  EXPECT_FALSE(editor->forward_search_cmd(1, str("i")));
  EXPECT_EQ(editor->point - editor->buf_start, 6);
  editor->search_case_sensitive = false;
  editor->highlight_string(reinterpret_cast<unsigned char*>(str("i")));
  std::string marks;
  for (unsigned char* a = editor->attr_start; a < editor->attr_end; a++)
    marks += (*a >> StyleAttr::UNDERLINE_SHIFT) == UL_HIGHLIGHT ? '^' : ' ';
  EXPECT_EQ(marks, "     ^   ");
  set_text("\xCE\xB1 i \xCE\xB2\xCE\xB3|");
  EXPECT_TRUE(editor->backward_search_cmd(1, str("i")));
  EXPECT_EQ(found(), "3,4");
  EXPECT_FALSE(editor->backward_search_cmd(1, str("i")));
  W::case_sensitive = true;
  editor->utf8_mode = 0;
}

TEST_F(SearchCommands, BackwardSearch) {
  set_text("ab ab ab|");
  EXPECT_TRUE(editor->backward_search_cmd(1, str("ab")));
  EXPECT_EQ(found(), "6,8");
  EXPECT_TRUE(editor->backward_search_cmd(1, str("ab")));
  EXPECT_EQ(found(), "3,5");
  EXPECT_FALSE(W::do_save_state);  // only a prompted pattern is saved
  script({dialog("Backward Search:"), check([&] { EXPECT_EQ(q->line_text(), "ab"); }), ret()});
  EXPECT_TRUE(editor->backward_search_cmd(1, CommandArg::from_key(quelm_test::ctrl_key('s'))));
  EXPECT_EQ(found(), "0,2");
  EXPECT_TRUE(W::do_save_state);
  script({dialog("Backward Search:"), ret()});
  EXPECT_FALSE(editor->backward_search_cmd(1, CommandArg::from_key(quelm_test::ctrl_key('s'))));
  EXPECT_EQ(W::last_message, "Search Fails");
  // A cancelled prompt fails the same way.
  script({dialog("Backward Search:"), ctrl('g')});
  EXPECT_FALSE(editor->backward_search_cmd(1, CommandArg::from_key(quelm_test::ctrl_key('s'))));
  EXPECT_EQ(W::last_message, "Search Fails");
}

TEST_F(SearchCommands, ExpressionSearches) {
  set_text("|k=1 x\nab=22");
  EXPECT_TRUE(editor->forward_regexp_search(1, str("[a-z]*=[0-9]*")));
  EXPECT_EQ(found(), "0,3");
  EXPECT_TRUE(editor->forward_regexp_search(1, str("[a-z]*=[0-9]*")));
  EXPECT_EQ(found(), "6,11");
  EXPECT_FALSE(editor->forward_regexp_search(1, str("[a-z]*=[0-9]*")));
  EXPECT_EQ(W::last_message, "Regular expression not found");
  EXPECT_TRUE(editor->backward_regexp_search(1, str("=")));
  EXPECT_EQ(found(), "8,9");
  EXPECT_FALSE(editor->forward_regexp_search(1, str("\\(")));
  EXPECT_EQ(W::last_message, "unmatched \\(");
  // An empty match where point stands is found there; the same search again moves one byte
  // on, and the empty last position after the text is never searched.
  set_text("|ab");
  EXPECT_TRUE(editor->forward_regexp_search(1, str("x*")));
  EXPECT_EQ(point(), 0u);
  EXPECT_TRUE(editor->forward_regexp_search(1, str("x*")));
  EXPECT_EQ(point(), 1u);
  EXPECT_FALSE(editor->forward_regexp_search(1, str("x*")));
  EXPECT_EQ(point(), 1u);
  EXPECT_EQ(W::regexp_pattern, "x*");
  // Prompted, with the last expression offered; cancel says "Search Aborted".
  script({dialog("Backward Regexpr Search:"), check([&] { EXPECT_EQ(q->line_text(), "x*"); }),
          type("a"), ret()});
  EXPECT_TRUE(editor->backward_regexp_search(1, CommandArg::from_key(0)));
  EXPECT_EQ(found(), "0,1");
  EXPECT_EQ(W::regexp_pattern, "a");
  script({dialog("Forward Regexpr Search:"), ctrl('g')});
  EXPECT_FALSE(editor->forward_regexp_search(1, CommandArg::from_key(0)));
  EXPECT_EQ(W::last_message, "Search Aborted");
}

// Expression searches typed as a user does: Esc s (Esc r backwards), the expression, Return;
// ^C runs the search again. A first search of an expression that matches the empty text at
// point succeeds there without moving; only running it again steps past an empty match, so
// that repeated searches make progress.
TEST_F(SearchCommands, AnEmptyMatchAtPointIsFoundThereAndARepeatStepsPastIt) {
  struct Step {
    const char* pattern;  // typed after Esc s or Esc r; null: ^C repeats the last search
    bool forward;
    const char* hit;  // the hit "start,end" and where point stands, or "fails"
    size_t point;
  };
  struct Case {
    const char* text;
    std::vector<Step> steps;
  } cases[] = {
      {"ab|c\nd",
       {{"x*", true, "2,2", 2},
        {nullptr, true, "3,3", 3},
        {nullptr, true, "4,4", 4},
        {nullptr, true, "fails", 4}}},
      // After a hit that is not empty, an empty match where it ended is no progress either.
      {"ab|xxc\n", {{"x*", true, "2,4", 4}, {nullptr, true, "5,5", 5}}},
      // Another expression is a first search again.
      {"ab|c\nd", {{"x*", true, "2,2", 2}, {"[a-z]*", true, "2,3", 3}}},
      {"|k=1 x\nab=22", {{"[a-z]*=[0-9]*", true, "0,3", 3}, {nullptr, true, "6,11", 11}}},
      {"a\n|bc", {{"^", false, "2,2", 2}, {nullptr, false, "0,0", 0}}},
  };
  for (const Case& c : cases) {
    set_text(c.text);
    for (size_t i = 0; i < c.steps.size(); i++) {
      const Step& st = c.steps[i];
      SCOPED_TRACE(std::string(c.text) + " step " + std::to_string(i));
      W::last_message.clear();
      if (st.pattern) {
        script({dialog(st.forward ? "Forward Regexpr Search:" : "Backward Regexpr Search:"),
                type(st.pattern), ret()});
        send_key(FL_Escape, 0, "\x1b");
        send_key(st.forward ? 's' : 'r');
      } else {
        send_key('c', FL_CTRL);
      }
      EXPECT_FALSE(timed_out);
      EXPECT_EQ(point(), st.point);
      if (std::string(st.hit) == "fails") {
        EXPECT_NE(W::last_message, "");
      } else {
        EXPECT_EQ(found(), st.hit);
        EXPECT_EQ(W::last_message, "");
      }
    }
  }
}

TEST_F(SearchCommands, AnEmptyExpressionReusesTheUsersLastOneAfterModeChoice) {
  set_text("|#!/bin/sh\nfoo bar foo");
  EXPECT_TRUE(editor->forward_regexp_search(1, str("fo*")));
  {
    // What mode choice does with a magic pattern.
    regex::ProgramGuard keep;
    ASSERT_EQ(regex::my_re_comp("^#!.*sh"), nullptr);
  }
  EXPECT_TRUE(editor->forward_regexp_search(1, str("")));
  EXPECT_EQ(found(), "18,21");
  EXPECT_EQ(W::regexp_pattern, "fo*");  // still the one offered next time
}

// A pattern searched for in an enciphered buffer is its text: the saved state keeps the one
// each kind of search had before (plain, expression, query-replace's two), also when a plain
// buffer searches it again as its prompt offers it, or when text killed there is yanked into
// the prompt; a pattern typed anew for a plain buffer is kept again.
TEST_F(SearchCommands, PatternsOfAnEncipheredBufferStayOutOfTheSavedState) {
  auto keep = [](const std::string& pattern) { return W::pattern_to_keep(pattern); };
  void* search_key = CommandArg::from_key(quelm_test::ctrl_key('s'));
  set_text("|plain text, secret text");
  script({dialog("Incremental Search:"), type("plain"), ret()});
  ASSERT_TRUE(editor->forward_search_cmd(1, search_key));
  EXPECT_EQ(keep(W::search_pattern), "plain");

  editor->file_flags |= FF_CIPHER;
  set_text("|plain text, secret text");
  script({dialog("Incremental Search:"), type("secret"), ret()});
  ASSERT_TRUE(editor->forward_search_cmd(1, search_key));
  script({dialog("Forward Regexpr Search:"), type("t.xt"), ret()});
  EXPECT_TRUE(editor->forward_regexp_search(1, CommandArg::from_key(0)));
  set_text("|plain text, secret text");
  script({dialog("Search:"), type("text"), ret(), dialog("Replace by:"), type("hidden"), ret()});
  EXPECT_TRUE(editor->query_replace(1, CommandArg::from_key(KeyCodes::ESC)));
  editor->query_replace(7, nullptr);     // ^G ends the dialog
  EXPECT_EQ(W::search_pattern, "text");  // offered next time, in memory
  EXPECT_EQ(W::regexp_pattern, "t.xt");
  EXPECT_EQ(keep(W::search_pattern), "plain");
  EXPECT_EQ(keep(W::regexp_pattern), "");
  EXPECT_EQ(keep(W::find_pattern), "");
  EXPECT_EQ(keep(W::repl_pattern), "");
  const std::string killed = "cret";
  editor->write_killed_block(reinterpret_cast<const unsigned char*>(killed.data()), 4, nullptr);
  editor->file_flags &= ~FF_CIPHER;
  ASSERT_FALSE(editor->text_is_private());

  set_text("|plain text, secret text");
  script({dialog("Incremental Search:"), ret()});
  ASSERT_TRUE(editor->forward_search_cmd(1, search_key));
  EXPECT_EQ(W::search_pattern, "text");
  EXPECT_EQ(keep(W::search_pattern), "plain") << "searched again as offered";
  W::prompt_text_private = 0;  // the command is over
  script({dialog("Incremental Search:"), ctrl('y'), ret()});
  ASSERT_TRUE(editor->forward_search_cmd(1, search_key));
  EXPECT_EQ(W::search_pattern, "cret");
  EXPECT_EQ(keep(W::search_pattern), "plain") << "with a yank of a private kill";
  W::prompt_text_private = 0;
  script({dialog("Incremental Search:"), type("plain t"), ret()});
  ASSERT_TRUE(editor->forward_search_cmd(1, search_key));
  EXPECT_EQ(keep(W::search_pattern), "plain t");
}

}  // namespace
