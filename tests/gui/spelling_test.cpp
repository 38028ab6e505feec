// Spelling in a widget: marks while typing, accent correction and its revert, the whole-buffer
// check, fix-spelling with its messages and choices, the personal dictionary shared by modes,
// the marks' switch, and mode choice by the spelling of a file.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/logic/process_state.h"
#include "modes/logic/mode_services.h"
#include "modes/logic/QuelmMode.h"
#include "modes/logic/dictionary.h"
#include "modes/mode_registry.h"
#include "modes/logic/editor_settings.h"
#include "support/test_env.h"
#include "support/widget_fixture.h"
#include "widget/mode_services.h"

namespace {

using W = QuelmWidget;

// Small Latin-1 dictionaries of our own, with each language's marker words.
const char* const FRENCH =
    "abasourdi\n\xe9"
    "cran\nplusieurs\n\xe9t\xe9\ncote\nc\xf4te\ncot\xe9\nmot\nmots\nle\nla\nun\nune\nest\nchat\n"
    "et\nde\nsur\nchien\nmaison\nfen\xeatre\nth\xe9\n";
const char* const ENGLISH =
    "thorough\nuncranked\nyawing\nthe\ncat\nword\nwords\nis\non\na\nof\nand\ndog\nhouse\n"
    "window\n";

QuelmMode* dict_mode(const char* name) {
  QuelmMode* m =
      new QuelmMode(name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "*.txt", nullptr,
                    nullptr, nullptr, nullptr, nullptr, -1, -1, -1, nullptr, nullptr, -1, -1, -1);
  m->delim_flags[0] = CK_SP;
  return m;
}

class Spelling : public quelm_test::WidgetFixture {
 protected:
  void SetUp() override {
    WidgetFixture::SetUp();
    process_state::reset_for_tests(process_state::DICTIONARIES);
    dir_ = quelm_test::make_temp_dir("spell");
    ASSERT_TRUE(quelm_test::write_file(dir_ + "/fr", FRENCH));
    ASSERT_TRUE(quelm_test::write_file(dir_ + "/en", ENGLISH));
    fr_ = dict_mode("Fr");
    fr_->load_dictionary((dir_ + "/fr").c_str(), DictKind::MAIN);
    fr_->load_dictionary((dir_ + "/en").c_str(), DictKind::ALT);
    fr_->load_dictionary((dir_ + "/mine").c_str(), DictKind::USER);
    use(fr_);
  }
  void TearDown() override {
    WidgetFixture::TearDown();
    for (QuelmMode* m : owned_) delete m;
    delete fr_;
    process_state::reset_for_tests(process_state::DICTIONARIES);
  }
  void use(QuelmMode* m) {
    w->set_mode(m, false);
    w->auto_spell_check = 1;
  }
  // The underline kind of the byte at offset i.
  int mark(size_t i) const { return w->attr_start[i] >> 5; }
  // The marks of the first byte of each word of the text, "." for none.
  std::string marks() const {
    std::string out;
    std::string t = text();
    for (size_t i = 0; i < t.size(); i++)
      if ((i == 0 || t[i - 1] == ' ') && t[i] != ' ') out += mark(i) ? char('0' + mark(i)) : '.';
    return out;
  }
  std::string dir_;
  QuelmMode* fr_ = nullptr;
  std::vector<QuelmMode*> owned_;
};

}  // namespace

TEST_F(Spelling, TypedAccentsAreCorrectedAndAnotherLetterRevertsThem) {
  struct {
    bool strict;
    const char* typed;
    const char* result;
  } cases[] = {
      {true, "ete ", "\xe9t\xe9 "},
      {true, "eter", "eter"},  // corrected at the third letter, reverted by the fourth
      {true, "Ete.", "\xc9t\xe9."},
      {true, "ete, ", "\xe9t\xe9, "},
      {false, "ete ", "\xe9t\xe9 "},     // without strict checks: corrected at the blank
      {false, "ete x", "ete x"},         // and reverted by the next letter
      {true, "ete. x", "\xe9t\xe9. x"},  // a full stop keeps it
      {true, "fenetre ", "fen\xeatre "},
      {true, "the ", "the "},  // an English word, though French has "th\xe9"
      {false, "the ", "the "},
  };
  for (const auto& c : cases) {
    W::strict_accent_check = c.strict;
    set_text("");
    type(c.typed);
    EXPECT_EQ(text(), c.result) << c.typed << " strict " << c.strict;
    EXPECT_TRUE(quelm_test::buffer_invariants(w));
  }
  // The correction belongs to the keystroke that made it: one undo takes back both.
  W::strict_accent_check = true;
  set_text("");
  type("ete");
  ASSERT_EQ(text(), "\xe9t\xe9");
  w->undo(1, nullptr);
  EXPECT_EQ(text(), "et");
}

TEST_F(Spelling, TypedWordsAreMarkedByKind) {
  set_text("");
  type("xyzzy word Xyzzy mot ");
  // misspelled, other language, unknown capital left alone, correct.
  EXPECT_EQ(marks(), "14..");
  EXPECT_EQ(mark(1), 1);  // the whole word
  EXPECT_EQ(mark(5), 0);  // not the blank
  // Several spellings, and without strict checks simply misspelled.
  set_text("cot\xea|", true);
  w->check_typo(0, false);
  EXPECT_EQ(marks(), "2");
  W::strict_accent_check = false;
  w->check_typo(0, false);
  EXPECT_EQ(marks(), "1");
  // A correct word typed over a marked one loses the mark.
  set_text("mo|", true);
  w->attr_start[0] |= 0x20;
  type("t");
  EXPECT_EQ(marks(), ".");
  // Marks off: nothing is checked.
  w->auto_spell_check = 0;
  set_text("");
  type("xyzzy ");
  EXPECT_EQ(marks(), ".");
}

TEST_F(Spelling, UndoAndRedoMarkTheWordsTheyChange) {
  // A letter typed into a correct word, a blank deleted between two, a misspelled word
  // deleted whole: each taken back and given again.
  struct {
    const char* text;  // | is point
    int key;           // a key before the typed text, or 0
    const char* typed;
    const char *marked, *undone;
  } cases[] = {
      {"le cha|t est", 0, "x", ".1.", "..."},
      {"le chat |est", FL_BackSpace, "", ".1", "..."},
      {"le |xyzzy chat", FL_Escape, "d", "..", ".1."},
  };
  for (const auto& c : cases) {
    set_text(c.text, true);
    if (c.key) key(c.key);
    type(c.typed);
    EXPECT_EQ(marks(), c.marked) << c.text;
    w->undo(1, nullptr);
    EXPECT_EQ(marks(), c.undone) << c.text << " undone";
    w->redo(1, nullptr);
    EXPECT_EQ(marks(), c.marked) << c.text << " redone";
  }
  // Undoing never corrects: a word that has one accented form stays as the log has it.
  set_text("le chat| ete", true);
  type("s");
  w->undo(1, nullptr);
  EXPECT_EQ(text(), "le chat ete");
}

TEST_F(Spelling, WholeBufferCheckMarksAndOnlyTheCommandCorrects) {
  set_text("ete xyzzy word mot cote ete", false);
  // An automatic check (on loading, toggling, the language re-check) only marks.
  EXPECT_TRUE(w->spell_check(1, false));
  EXPECT_EQ(text(), "ete xyzzy word mot cote ete");
  EXPECT_EQ(marks(), "314..3");
  EXPECT_EQ(w->n_words, 5);                // distinct words (the one at point aside)
  EXPECT_FALSE(w->spell_check(0, false));  // nothing changed since
  EXPECT_TRUE(w->spell_check(2, false));
  EXPECT_EQ(w->n_misspelled, 3);
  // The command corrects the word near point and marks the other.
  w->spell_flags[1] = 1;
  w->point = w->buf_start + 1;
  w->attr_point = w->attr_start + 1;
  EXPECT_TRUE(w->check_spelling(1, nullptr));
  EXPECT_EQ(text(), "\xe9t\xe9 xyzzy word mot cote ete");
  EXPECT_EQ(marks(), ".14..3");
  // An empty chosen dictionary disables the check.
  w->dict_choice = 1;
  QuelmMode empty;
  empty.delim_flags[0] = CK_SP;
  w->set_mode(&empty, false);
  EXPECT_FALSE(w->spell_check(1, false));
  w->set_mode(fr_, false);
}

TEST_F(Spelling, FixSpellingOffersCandidatesInOrderWithItsMessages) {
  static std::vector<std::string> offered;
  static int answer = 0;
  W::window_services.prompts.choice_prompt = [](W*, const char*,
                                                const std::vector<std::string>& items) {
    offered = items;
    return answer;
  };
  struct {
    const char* text;
    bool accented_only;
    bool ok;
    const char* message;
    const char* result;
    std::vector<std::string> items;
  } cases[] = {
      {"le mot|", true, true, "Correct spelling.", "le mot", {}},
      {"le qqqqq|", true, false, "No spelling found.", "le qqqqq", {}},
      {"le ete|", true, true, "", "le \xe9t\xe9", {}},  // one candidate: replaced at once
      {"le |cht", true, true, "", "le chat", {}},       // the word at point
      {"cot\xea  |", true, true, "", "cote  ", {"cote", "cot\xe9", "c\xf4te"}},
      {"mots|", true, true, "Correct spelling.", "mots", {}},
      {"Mto|", true, true, "", "Mot", {}},
      {"l|", true, false, "", "l", {}},  // shorter than 2
  };
  for (const auto& c : cases) {
    W::accented_variants_only = c.accented_only;
    offered.clear();
    W::last_message.clear();
    set_text(c.text, true);
    w->attr_start[0] |= 0x20;
    EXPECT_EQ(w->alternate_spelling(1, nullptr), c.ok) << c.text;
    EXPECT_EQ(W::last_message, c.message) << c.text;
    EXPECT_EQ(text(), c.result) << c.text;
    EXPECT_EQ(offered, c.items) << c.text;
  }
  // A correct word loses its mark.
  set_text("mot|", true);
  w->attr_start[0] |= 0x20;
  w->alternate_spelling(1, nullptr);
  EXPECT_EQ(mark(0), 0);
  // A cancelled choice changes nothing; a replacement is one undo step.
  answer = -1;
  set_text("cot\xea|", true);
  EXPECT_FALSE(w->alternate_spelling(1, nullptr));
  EXPECT_EQ(text(), "cot\xea");
  answer = 2;
  EXPECT_TRUE(w->alternate_spelling(1, nullptr));
  EXPECT_EQ(text(), "c\xf4te");
  w->undo(1, nullptr);
  EXPECT_EQ(text(), "cot\xea");
  // Too many candidates.
  std::string near;
  for (int i = 0; i < 5; i++)
    for (char ch = 'b'; ch <= 'z'; ch++) {
      std::string word(5, 'a');
      word[size_t(i)] = ch;
      near += word + "\n";
    }
  near += "aaaa\naaaaaa\nbaaaaa\n";
  ASSERT_TRUE(quelm_test::write_file(dir_ + "/near", near));
  QuelmMode* m = dict_mode("Near");
  owned_.push_back(m);
  ::testing::internal::CaptureStderr();  // no marker words: no language
  m->load_dictionary((dir_ + "/near").c_str(), DictKind::MAIN);
  ::testing::internal::GetCapturedStderr();
  use(m);
  set_text("aaaaa|", true);
  W::accented_variants_only = false;
  EXPECT_FALSE(w->alternate_spelling(1, nullptr));
  EXPECT_EQ(W::last_message, "More than 128 spellings");
}

TEST_F(Spelling, AddedWordReachesEveryModeSharingThePersonalDictionary) {
  process_state::reset_for_tests(process_state::MODES);
  install_mode_services();
  QuelmMode* b = dict_mode("B");
  b->load_dictionary((dir_ + "/fr").c_str(), DictKind::MAIN);
  b->load_dictionary((dir_ + "/mine").c_str(), DictKind::USER);
  // C inherits A's personal dictionary (still empty, so it holds no rows yet).
  QuelmMode* c = dict_mode("C");
  c->load_dictionary((dir_ + "/fr").c_str(), DictKind::MAIN);
  c->user_dict = fr_->user_dict;
  c->n_user_dict = fr_->n_user_dict;
  c->inherited_from.user_dictionary = fr_;
  QuelmMode* other = dict_mode("Other");
  other->load_dictionary((dir_ + "/fr").c_str(), DictKind::MAIN);
  other->load_dictionary((dir_ + "/theirs").c_str(), DictKind::USER);
  QuelmMode* a = fr_;
  for (QuelmMode* m : {a, b, c, other}) EditorSettings::add_mode(m);
  fr_ = nullptr;  // the registry keeps the modes

  auto marked_in = [&](QuelmMode* m) {
    use(m);
    set_text("mot xyzzy", false);  // the word at point is not checked
    w->spell_check(1, false);
    return mark(4) != 0;
  };
  for (QuelmMode* m : {a, b, c, other}) EXPECT_TRUE(marked_in(m)) << m->name;
  use(a);
  set_text("le xy|zzy", true);
  EXPECT_TRUE(w->add_to_dict(1, nullptr));
  EXPECT_EQ(W::last_message, "'xyzzy' added to the personal dictionary");
  EXPECT_EQ(quelm_test::read_file(dir_ + "/mine"), "xyzzy\n");
  EXPECT_EQ(mark(3), 0);  // the buffer was checked again
  for (QuelmMode* m : {a, b, c}) EXPECT_FALSE(marked_in(m)) << m->name;
  EXPECT_TRUE(marked_in(other));
  use(b);
  set_text("xyzzy", false);
  EXPECT_FALSE(w->add_to_dict(1, nullptr));
  EXPECT_EQ(W::last_message, "'xyzzy' is already in the B mode personal dictionary");
  QuelmMode* none = dict_mode("None");
  owned_.push_back(none);
  use(none);
  EXPECT_FALSE(w->add_to_dict(1, nullptr));
  EXPECT_EQ(W::last_message, "No personal dictionary in the None mode");
  w->set_mode(QuelmWidget::fundamental_mode, false);
  process_state::reset_for_tests(process_state::MODES);
}

TEST_F(Spelling, ToggleTurnsMarksOnAndOff) {
  w->auto_spell_check = 0;
  set_text("mot xyzzy", false);
  EXPECT_TRUE(w->toggle_check_spelling(1, nullptr));
  EXPECT_EQ(w->auto_spell_check, 1);
  EXPECT_EQ(w->language_switches, 2);
  EXPECT_EQ(mark(4), 1);
  EXPECT_TRUE(w->toggle_check_spelling(1, nullptr));
  EXPECT_EQ(w->auto_spell_check, 0);
  EXPECT_EQ(w->language_switches, 0);
  EXPECT_EQ(mark(4), 0);
  QuelmMode* none = dict_mode("Plain");
  owned_.push_back(none);
  w->set_mode(none, false);
  w->auto_spell_check = 0;
  EXPECT_FALSE(w->toggle_check_spelling(1, nullptr));
  EXPECT_EQ(W::last_message, "No dictionary in the Plain mode");
}

TEST_F(Spelling, LanguageRecheckChoosesTheDictionaryWithFewerMistakes) {
  fr_->language_recheck = true;
  w->main_mode = w->mode = fr_;
  set_text("the cat is on the house of the dog and the window", false);
  w->dict_choice = 0;
  w->spell_check(1, false);  // marked as French sees it
  ASSERT_NE(marks(), "............");
  w->language_recheck(true);
  EXPECT_EQ(w->dict_choice, 1);
  EXPECT_EQ(w->language_switches, 1);
  EXPECT_EQ(W::last_message, "Main language switched to English");
  EXPECT_EQ(marks(), "............");  // marked again: no word is wrong in English
  set_text("le chat est sur la maison de un chien", false);
  w->language_recheck(false);
  EXPECT_EQ(w->dict_choice, 0);
  EXPECT_EQ(w->language_switches, 2);
}

TEST_F(Spelling, ModeChoiceBySpellingPicksTheLanguageOfTheText) {
  process_state::reset_for_tests(process_state::MODES);
  install_mode_services();
  QuelmMode* en = dict_mode("English text");
  en->load_dictionary((dir_ + "/en").c_str(), DictKind::MAIN);
  QuelmMode* fr = dict_mode("French text");
  fr->load_dictionary((dir_ + "/fr").c_str(), DictKind::MAIN);
  en->priority = 4;  // the lower priority would win without the contest
  EditorSettings::add_mode(QuelmWidget::fundamental_mode);
  EditorSettings::add_mode(en);
  EditorSettings::add_mode(fr);
  struct {
    const char* name;
    const char* text;
    const char* mode;
  } cases[] = {
      {"a.txt", "the cat is on the house\nof the dog and the window\n", "English text"},
      {"b.txt", "le chat est sur la maison\nde un chien et une fen\xeatre\n", "French text"},
  };
  for (const auto& c : cases) {
    std::string path = dir_ + "/" + c.name;
    ASSERT_TRUE(quelm_test::write_file(path, c.text));
    FILE* fp = fopen(path.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    EXPECT_TRUE(w->set_mode(fp, path.c_str()));
    fclose(fp);
    EXPECT_STREQ(w->main_mode->name, c.mode) << c.name;
    EXPECT_EQ(text(), c.text);  // the contest never changes the text
  }
  w->set_mode(QuelmWidget::fundamental_mode, false);
  process_state::reset_for_tests(process_state::MODES);
}

TEST_F(Spelling, LoadingAFileMarksButNeverCorrects) {
  fr_->auto_spell_check = true;
  std::string path = dir_ + "/text.txt";
  ASSERT_TRUE(quelm_test::write_file(path, "mot ete xyzzy\n"));
  FILE* fp = fopen(path.c_str(), "rb");
  ASSERT_NE(fp, nullptr);
  ASSERT_TRUE(w->load_opened_file(path.c_str(), fp, 1, fr_));
  fclose(fp);
  EXPECT_EQ(text(), "mot ete xyzzy\n");
  EXPECT_EQ(w->modified, 0);
  EXPECT_EQ(mark(4), 3);  // an accent to correct, left to the user
  EXPECT_EQ(mark(8), 1);
  EXPECT_EQ(w->word_list.count(), 2);  // the completion words (the one at point aside)
  EXPECT_EQ(quelm_test::read_file(path), "mot ete xyzzy\n");
}
