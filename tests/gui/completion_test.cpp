// Word completion in a widget through the keys: the cycle through aliases, buffer words and the
// dictionaries, alias escapes, a capitalised prefix, the key typed when nothing completes, use
// counts written and read back, undo and macros.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/logic/process_state.h"
#include "modes/logic/QuelmMode.h"
#include "modes/logic/dictionary.h"
#include "support/key_names.h"
#include "support/test_env.h"
#include "support/widget_fixture.h"
#include "support/word_list_model.h"
#include "text/logic/file_forms.h"

namespace {

using W = QuelmWidget;

class Completion : public quelm_test::WidgetFixture {
 protected:
  void SetUp() override {
    WidgetFixture::SetUp();
    process_state::reset_for_tests(process_state::DICTIONARIES);
    dir_ = quelm_test::make_temp_dir("complete");
    ASSERT_TRUE(
        quelm_test::write_file(dir_ + "/main", "the\nthem\ntheory\nthorough\nuncranked\nyawing\n"));
    ASSERT_TRUE(quelm_test::write_file(dir_ + "/mine", "thistle\n"));
    m_ = new QuelmMode("Words", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr, -1, -1, -1, nullptr, nullptr,
                       -1, -1, -1);
    m_->delim_flags[0] = CK_SP;
    m_->load_dictionary((dir_ + "/main").c_str(), DictKind::MAIN);
    m_->load_dictionary((dir_ + "/mine").c_str(), DictKind::USER);
    set_freq("them", 5);
    set_freq("theory", 2);
    aliases("tho thorough-alias\nif if (|*) {|+}\n^de*f def main():\n");
    w->set_mode(m_, false);
    w->set_tab_equiv(4);
  }
  void TearDown() override {
    WidgetFixture::TearDown();
    delete m_;
    process_state::reset_for_tests(process_state::DICTIONARIES);
  }
  void aliases(const char* text) {
    AliasTableOptions o;
    table_ = build_alias_table(text, o);
    m_->aliases = table_.count ? table_.rows.get() : nullptr;
    m_->n_aliases = table_.count;
  }
  uint16_t* freq_of(const char* word) {
    for (int i = 0; i < m_->n_main_dict; i++)
      if (!strcmp(m_->main_dict[i].key, word)) return &m_->main_freq[i];
    return nullptr;
  }
  void set_freq(const char* word, uint16_t n) {
    if (uint16_t* f = freq_of(word)) *f = n;
  }
  void tab() { key(FL_Tab, 0, "\t"); }
  std::string dir_;
  QuelmMode* m_ = nullptr;
  AliasTable table_;
};

}  // namespace

TEST_F(Completion, EachPressTakesTheNextCandidateThenTheTypedWordAgain) {
  set_text("thumb those th|", true);
  struct {
    const char* text;
    const char* message;
  } steps[] = {
      {"thumb those thorough-alias|", "=> Alias table"},
      {"thumb those those|", "=> Current buffer"},  // the nearest first
      {"thumb those thumb|", ""},
      {"thumb those thistle|", "=> Personal dictionary"},
      {"thumb those them|", "=> Main dictionary"},  // the most used first
      {"thumb those theory|", ""},
      {"thumb those the|", ""},
      {"thumb those thorough|", ""},
      {"thumb those th|", ""},  // back to the typed word
      {"thumb those thorough-alias|", "=> Alias table"},
  };
  for (const auto& s : steps) {
    tab();
    EXPECT_EQ(text(true), s.text);
    EXPECT_EQ(W::last_message, s.message) << s.text;
    EXPECT_TRUE(quelm_test::buffer_invariants(w));
  }
  // Another command ends the completion.
  type(" ");
  EXPECT_EQ(text(true), "thumb those thorough-alias |");
  EXPECT_EQ(w->completion_state.key, -1);
  // One undo takes the blank, the next the completion.
  w->undo(1, nullptr);
  w->undo(1, nullptr);
  EXPECT_EQ(text(), "thumb those th");
}

// The buffer words offered by Tab, press after press, are those of the full list made again
// after every edit: after random edits, and after a load with point moved but no edit (the list
// made by the load then stands).
TEST_F(Completion, BufferWordsAfterRandomEditsEqualAFullRebuild) {
  aliases("");
  std::mt19937 rng(3);
  const char* const pieces[] = {"abc",  "abd", "ab\xe9", "Abc", "ab_1", "$ab",
                                "abcd", "xyz", "ab",     " ",   " ",    "\n"};
  const char* const prefixes[] = {"a", "ab", "abc", "$", "x"};
  std::string t;
  for (int i = 0; i < 60; i++) t += pieces[rng() % 12];
  set_text(t);
  auto edit = [&] {
    std::string add;
    for (unsigned k = 0, m = 1 + rng() % 8; k < m; k++) add += pieces[rng() % 12];
    const size_t len = size_t(w->buf_end - w->buf_start);
    w->move_point(w->buf_start + rng() % (len + 1));
    if (rng() % 3 && len > 10)
      w->delete_char(int(std::min<size_t>(1 + rng() % 6, size_t(w->buf_end - w->point))));
    else
      w->insert_string(reinterpret_cast<const unsigned char*>(add.data()), int(add.size()));
  };
  size_t offered = 0;
  for (int round = 0; round < 40; round++) {
    SCOPED_TRACE(round);
    edit();
    const bool after_load = round % 4 == 3;
    size_t list_point = 0;
    if (after_load) {
      // The list is made where point is, then point moves to a word's end with no edit.
      list_point = size_t(rng() % size_t(w->buf_end - w->buf_start + 1));
      w->move_point(w->buf_start + list_point);
      w->buffer2dict(true);
      unsigned char* p = w->buf_start + rng() % size_t(w->buf_end - w->buf_start + 1);
      while (p < w->buf_end && *p != ' ' && *p != '\n') p++;
      w->move_point(p);
    } else {
      std::string typed = std::string(" ") + prefixes[rng() % 5];
      w->insert_string(reinterpret_cast<const unsigned char*>(typed.data()), int(typed.size()));
      list_point = size_t(w->point - w->buf_start);
    }
    unsigned char* p = w->point;
    while (p > w->buf_start && p[-1] != ' ' && p[-1] != '\n') p--;
    const std::string prefix(reinterpret_cast<const char*>(p), size_t(w->point - p));
    if (prefix.empty()) continue;
    const std::string before = text();
    std::vector<std::string> want = quelm_test::model_completion_words(before, list_point, prefix);
    // The first press skips the words no longer than the typed one; later ones take every word.
    while (!want.empty() && want.front().size() <= prefix.size()) want.erase(want.begin());
    std::vector<std::string> got;
    for (int press = 0; press < 200; press++) {
      tab();
      if (!w->completion_state.active) break;
      ASSERT_EQ(w->completion_state.stage, 1);
      got.push_back(w->completion_state.inserted);
    }
    EXPECT_EQ(got, want) << "prefix '" << prefix << "'";
    offered += got.size();
    type(" ");  // ends the completion
    EXPECT_EQ(w->completion_state.key, -1);
  }
  EXPECT_GT(offered, 100u);  // the rounds did offer words
}

TEST_F(Completion, AliasPrefixOptionAndLineAnchors) {
  aliases("include #include <|*>\nin in\n^de*f def main():\n");
  struct {
    bool alias_prefix;
    const char* before;
    const char* after;
  } cases[] = {
      {true, "inc|", "#include <|>"},
      {false, "inc|", "inc\t|"},  // the key is no whole key: nothing completes, a tab
      {true, "def|", "def main():|"},
      {true, "x def|", "x def\t|"},  // a key that begins with ^ is not offered mid-line
      {true, "x\ndef|", "x\ndef main():|"},
  };
  for (const auto& c : cases) {
    W::alias_prefix = c.alias_prefix;
    set_text(c.before, true);
    tab();
    EXPECT_EQ(text(true), c.after) << c.before;
    type(" ");  // ends the completion
  }
}

TEST_F(Completion, EscapesPlaceTheCursorAndIndent) {
  set_text("    if|", true);
  tab();
  // The mode indents with tabs: two of 4 columns.
  EXPECT_EQ(text(true), "    if (|) {\n\t\t}");
  type("x");
  EXPECT_EQ(text(true), "    if (x|) {\n\t\t}");
  w->undo(1, nullptr);
  w->undo(1, nullptr);
  EXPECT_EQ(text(), "    if");
}

TEST_F(Completion, CapitalisedPrefixAndNothingToComplete) {
  aliases("");
  set_text("Th|", true);
  tab();
  // The personal dictionary compares case ("thistle" is not offered); the language
  // dictionary is searched in lower case and the capital is kept.
  EXPECT_EQ(text(true), "Them|");
  EXPECT_EQ(W::last_message, "=> Main dictionary");
  tab();
  EXPECT_EQ(text(true), "Theory|");
  // No word before point: the key itself.
  set_text("x |", true);
  tab();
  EXPECT_EQ(text(true), "x \t|");
  EXPECT_TRUE(w->completion_state.fell_through);
  // A word that completes to nothing anywhere: the key too, at once.
  set_text("qqq|", true);
  tab();
  EXPECT_EQ(text(true), "qqq\t|");
  // With a count, as typing would.
  set_text("x |", true);
  w->expand_alias(3, CommandArg::from_key(quelm_test::TAB));
  EXPECT_EQ(text(true), "x \t\t\t|");
}

TEST_F(Completion, UseCountsAreRaisedSavedAndReadBack) {
  aliases("");
  set_text("theo|", true);
  tab();
  ASSERT_EQ(text(true), "theory|");
  // rubout-char refuses the word: its count stays.
  key(FL_BackSpace, 0, "\b");
  EXPECT_EQ(*freq_of("theory"), 2);
  set_text("theo|", true);
  tab();
  type(" ");
  EXPECT_EQ(*freq_of("theory"), 3);
  // The words typed in an enciphered buffer are not counted: the counts go to a file.
  w->file_flags |= FF_CIPHER;
  set_text("theo|", true);
  tab();
  type(" ");
  EXPECT_EQ(text(), "theory ");
  EXPECT_EQ(*freq_of("theory"), 3);
  w->file_flags &= ~FF_CIPHER;
  QuelmMode::save_frequencies();
  std::string packed = quelm_test::read_file(dir_ + "/main-fq.gz");
  std::string plain;
  ASSERT_EQ(file_forms::gunzip(reinterpret_cast<const unsigned char*>(packed.data()), packed.size(),
                               1 << 20, plain),
            file_forms::Gunzip::OK);
  EXPECT_EQ(plain, "5\tthem\n3\ttheory\n");
  // Read back by a new load.
  w->set_mode(QuelmWidget::fundamental_mode, false);
  delete m_;
  process_state::reset_for_tests(process_state::DICTIONARIES);
  m_ = new QuelmMode("Again");
  m_->load_dictionary((dir_ + "/main").c_str(), DictKind::MAIN);
  EXPECT_EQ(*freq_of("theory"), 3);
  EXPECT_EQ(*freq_of("them"), 5);
  EXPECT_EQ(*freq_of("the"), 0);
}

TEST_F(Completion, MacrosReplayTheCompletion) {
  aliases("");
  set_text("|", true);
  w->start_macro_learn(1, nullptr);
  type("the");
  tab();
  ASSERT_EQ(text(), "them");
  type(" ");
  key(FL_Tab, 0, "\t");  // nothing before point: a tab, recorded as typing
  w->stop_macro_learn(1, nullptr);
  EXPECT_EQ(text(), "them \t");
  set_text("|", true);
  w->exec_macro(1, nullptr);
  EXPECT_EQ(text(), "them \t");
}
