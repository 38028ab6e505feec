// The commands that read the text a character at a time take a character kept as its UTF-8 bytes
// whole, in every buffer that draws it so: none of its bytes is the Latin-1 sign of the same
// value (the flag of France F0 9F 87 AB F0 9F 87 B7 holds «, л D0 BB holds », the Hebrew ש D7 A9
// begins with ×, ш D1 88 with the letter Ñ).
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "modes/logic/QuelmMode.h"
#include "support/widget_fixture.h"

namespace {

#define FLAG "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"
#define L "\xD0\xBB"          // л
#define A "\xD0\xB0"          // а
#define SH "\xD1\x88"         // ш
#define SHIN "\xD7\xA9"       // ש
#define LAMED "\xD7\x9C"      // ל
#define CJK "\xE9\x80\x80"    // 退, whose lead byte is é
#define QUOTE "\xE2\x80\x9C"  // “, whose lead byte is the letter a circumflex

// One command on a text whose point is "|", in a UTF-8 buffer and in an ISO one (which draws a
// kept character whole all the same): the text and point after it.
struct Case {
  const char* name;
  const char* before;
  bool (*run)(QuelmWidget*);
  const char* after;
};

class KeptUtf8 : public quelm_test::WidgetFixture {
 protected:
  // Word delimiters that a French or Spanish user may add: « » · × ¡ ¿ °.
  QuelmMode mode_{"Kept"};
  void SetUp() override {
    WidgetFixture::SetUp();
    mode_.word_delimiters = const_cast<char*>(" \t\n\xAB\xBB\xB7\xD7\xA1\xBF\xB0");
    w->mode = w->main_mode = &mode_;
  }
  void TearDown() override {
    w->mode = w->main_mode = QuelmWidget::fundamental_mode;
    w->utf8_mode = 0;
    WidgetFixture::TearDown();
  }
  // Runs each case in a buffer of the kind utf8 (1 UTF-8, 0 ISO).
  template <std::size_t N>
  void run_cases(const Case (&cases)[N], int utf8) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (utf8 ? " (UTF-8)" : " (ISO)"));
      set_text(c.before, true);
      w->utf8_mode = static_cast<unsigned char>(utf8);
      EXPECT_TRUE(c.run(w));
      EXPECT_EQ(text(true), c.after);
      EXPECT_TRUE(quelm_test::buffer_invariants(w));
    }
  }
};

TEST_F(KeptUtf8, WordCommandsTakeAKeptCharacterWhole) {
  const Case cases[] = {
      {"forward-word", "|x" FLAG "y z", [](QuelmWidget* v) { return v->forward_word(1); },
       "x" FLAG "y |z"},
      {"end-word", "|" SHIN LAMED " z", [](QuelmWidget* v) { return v->end_word(1); },
       SHIN LAMED "| z"},
      {"backward-word", "x" L "y|", [](QuelmWidget* v) { return v->backward_word(1); }, "|x" L "y"},
      {"delete-word", "|" L A " x", [](QuelmWidget* v) { return v->delete_word(1); }, "| x"},
      {"rubout-word", "x " L A "|", [](QuelmWidget* v) { return v->rubout_word(1); }, "x |"},
      // clang-format off
      {"delete-word after a flag", "|" FLAG "\xAB" "b", [](QuelmWidget* v) { return v->delete_word(1); },
       "|\xAB" "b"},
      // clang-format on
      {"capitalise-word", "|" SH A, [](QuelmWidget* v) { return !v->capitalise_word(1, nullptr); },
       "|" SH A},
      {"upper-case-word", "|" FLAG "abc" CJK,
       [](QuelmWidget* v) { return v->upper_case_word(1, nullptr); }, FLAG "ABC" CJK "|"},
      {"lower-case-word", "|" SH "ABC",
       [](QuelmWidget* v) { return v->lower_case_word(1, nullptr); }, SH "abc|"},
  };
  for (int utf8 = 1; utf8 >= 0; utf8--) run_cases(cases, utf8);
}

// The character commands too (motion, deletion, twiddle, overwriting): a part of a kept character
// would leave other signs on the screen (the lead byte of 退 alone is é, its other bytes an emoji
// picture and a sign). A Latin-1 letter stays one byte; a buffer shown raw goes byte by byte.
TEST_F(KeptUtf8, CharacterCommandsTakeAKeptCharacterWhole) {
  static const char kSelection[] = "selection";
  void* const sel = const_cast<char*>(kSelection);
  const Case cases[] = {
      {"forward-char", "|" CJK "x", [](QuelmWidget* v) { return v->forward_char(1, nullptr); },
       CJK "|x"},
      {"forward-char 2", "|" FLAG "x", [](QuelmWidget* v) { return v->forward_char(2, nullptr); },
       FLAG "|x"},
      {"backward-char", "x" L "|", [](QuelmWidget* v) { return v->backward_char(1, nullptr); },
       "x|" L},
      {"delete-char", "|" CJK "x", [](QuelmWidget* v) { return v->delete_char_cmd(1, nullptr); },
       "|x"},
      {"delete-char 2", "|" SH A "x", [](QuelmWidget* v) { return v->delete_char_cmd(2, nullptr); },
       "|x"},
      {"rubout-char", "x" CJK "|", [](QuelmWidget* v) { return v->rubout_char(1, nullptr); }, "x|"},
      {"rubout-char a Latin-1 letter", "x\xE9|",
       [](QuelmWidget* v) { return v->rubout_char(1, nullptr); }, "x|"},
      {"twiddle-chars", "a" QUOTE "|", [](QuelmWidget* v) { return v->twiddle_chars(1, nullptr); },
       QUOTE "a|"},
      {"typing in replace mode", "|" CJK "x",
       [](QuelmWidget* v) {
         v->replace_mode = 1;
         bool ok = v->self_insert(1, CommandArg::from_key('a'));
         v->replace_mode = 0;
         return ok;
       },
       "a|x"},
      {"self-replace", "|" FLAG "x",
       [](QuelmWidget* v) { return v->self_replace(2, CommandArg::from_key('b')); }, "bb|x"},
  };
  for (int utf8 = 1; utf8 >= 0; utf8--) {
    run_cases(cases, utf8);
    // Shift and an arrow select the whole character.
    set_text("|" CJK "x", true);
    w->utf8_mode = static_cast<unsigned char>(utf8);
    EXPECT_TRUE(w->forward_char(1, sel));
    EXPECT_EQ(w->sel_end - w->sel_start, 3);
  }
  w->utf8_mode = 0;
  w->raw_display = 1;
  set_text("x" CJK "|", true);
  EXPECT_TRUE(w->rubout_char(1, nullptr));
  EXPECT_EQ(text(true), "x\xE9\x80|");
  w->raw_display = 0;
}

// A double click selects a word with its kept characters, wherever in them it lands.
TEST_F(KeptUtf8, SelectingAWordTakesItsKeptCharacters) {
  w->utf8_mode = 1;
  // clang-format off
  set_text("a \xAB" "b" L "c" SHIN "\xBB d");
  // clang-format on
  for (int at = 3; at < 9; at++) {
    SCOPED_TRACE(at);
    ASSERT_TRUE(w->select_word(w->buf_start + at));
    EXPECT_EQ(w->sel_start - w->buf_start, 3);
    EXPECT_EQ(w->sel_end - w->buf_start, 9);
  }
  EXPECT_TRUE(w->word_delimiter_at(w->buf_start + 2));
  EXPECT_TRUE(w->word_delimiter_at(w->buf_start + 9));
}

// A plain search without case, and a search of an expression, never stop inside a kept
// character, even where its bytes fold to the letters searched for or are the signs searched.
TEST_F(KeptUtf8, SearchesNeverStopInsideAKeptCharacter) {
  const char* folding[] = {"|" CJK " e", "|" QUOTE " a"};
  for (const char* t : folding) {
    SCOPED_TRACE(t);
    set_text(t, true);
    w->utf8_mode = 0;  // an ISO buffer draws the character whole all the same
    QuelmWidget::case_sensitive = false;
    EXPECT_TRUE(w->forward_search_cmd(1, const_cast<char*>(t + 1 + 3 + 1)));
    QuelmWidget::case_sensitive = true;
    EXPECT_EQ(w->point - w->buf_start, 5);
  }
  const struct {
    const char* pattern;
    const char* text;
    long start, end;  // of the match; -1 when none
  } expressions[] = {
      {"[\xAB\xBB]", "|" FLAG L " \xBB", 11, 12},
      {"\xAB", "|" FLAG, -1, -1},
      {"x.y", "|x" L "y", 0, 4},
      {"\xAB[^\xBB]*\xBB", "|\xAB" L "x\xBB", 0, 5},
      {L L "*", "|a" L L L "b", 1, 7},
  };
  for (const auto& e : expressions) {
    SCOPED_TRACE(e.pattern);
    set_text(e.text, true);
    w->utf8_mode = 1;
    unsigned char* start = nullptr;
    const char* err = w->forward_re_search(e.pattern, start);
    if (e.start < 0) {
      EXPECT_NE(err, nullptr);
      EXPECT_EQ(w->point, w->buf_start);
      continue;
    }
    ASSERT_EQ(err, nullptr);
    EXPECT_EQ(start - w->buf_start, e.start);
    EXPECT_EQ(w->point - w->buf_start, e.end);
  }
}

// Brackets are ASCII: a kept character between them is passed over whole.
TEST_F(KeptUtf8, BracketsPassOverKeptCharacters) {
  w->utf8_mode = 1;
  set_text("|(" FLAG L "(" CJK ")" QUOTE ") x", true);
  EXPECT_TRUE(w->find_close('(', ')', true));
  EXPECT_EQ(text(true), "(" FLAG L "(" CJK ")" QUOTE ")| x");
  EXPECT_TRUE(w->find_open('(', ')', true));
  EXPECT_EQ(w->point, w->buf_start);
}

}  // namespace
