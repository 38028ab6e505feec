// Spelling and completion rules without a widget: word verdicts, the one-pass check of a text,
// fix-spelling's candidates in their order, the candidate search of each completion source, the
// buffer's word list and the escapes of alias values.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "modes/logic/QuelmMode.h"
#include "modes/logic/completion.h"
#include "modes/logic/dictionary.h"
#include "support/word_list_model.h"
#include "text/logic/regex.h"
#include "modes/logic/spelling_logic.h"

namespace {

const unsigned char* U(const char* s) {
  return reinterpret_cast<const unsigned char*>(s);
}

// A sorted row table built from words (one a line), kept alive by the test.
struct Table {
  AliasTable t;
  explicit Table(const std::string& words) {
    AliasTableOptions o;
    o.sort = true;
    o.compile_patterns = false;
    t = build_alias_table(words, o);
  }
  Alias* rows() { return t.count ? t.rows.get() : nullptr; }
  int n() const { return t.count; }
};

// French words of our own, Latin-1: été, côte and coté share "cote".
const char* const FRENCH =
    "abasourdi\n\xe9"
    "cran\nplusieurs\n\xe9t\xe9\ncote\nc\xf4te\ncot\xe9\nmot\nmots\nmoi\n"
    "chat\nParis\nfen\xeatre\n";
const char* const ENGLISH = "thorough\nuncranked\nyawing\nthe\ncat\nword\nwords\nwind\n";

struct Check {
  const char* word;
  bool wrong;
  spelling::Verdict::Kind kind;
  bool case_flag;
  const char* corrected;  // for one variant
};

}  // namespace

TEST(SpellingWords, VerdictsAgainstThreeDictionaries) {
  Table fr(FRENCH), en(ENGLISH), user("monmot\nZorg\n");
  spelling::Dicts d{user.rows(), user.n(), fr.rows(), fr.n(), en.rows(), en.n()};
  using V = spelling::Verdict;
  const Check cases[] = {
      {"mot", false, V::MISSPELLED, false, ""},
      {"monmot", false, V::MISSPELLED, false, ""},  // personal dictionary
      {"Mot", false, V::MISSPELLED, false, ""},     // checked in lower case
      {"ete", true, V::ONE_VARIANT, false, "\xe9t\xe9"},
      {"Ete", true, V::ONE_VARIANT, true, "\xc9t\xe9"},  // keeps its capital
      {"cote", false, V::MISSPELLED, false, ""},         // one variant is the word itself
      {"cot\xea", true, V::SEVERAL, false, ""},          // three variants, none exact
      {"word", true, V::OTHER_LANGUAGE, false, ""},
      {"xyzzy", true, V::MISSPELLED, false, ""},
      {"Xyzzy", false, V::MISSPELLED, false, ""},  // unknown capitalised word: left alone
      {"fenetre", true, V::ONE_VARIANT, false, "fen\xeatre"},
  };
  for (const Check& c : cases) {
    V v;
    bool wrong = spelling::check_word(d, U(c.word), int(strlen(c.word)), v);
    EXPECT_EQ(wrong, c.wrong) << c.word;
    if (!wrong || !c.wrong) continue;
    EXPECT_EQ(v.kind, c.kind) << c.word;
    EXPECT_EQ(v.case_flag, c.case_flag) << c.word;
    if (c.kind == V::ONE_VARIANT) {
      EXPECT_EQ(spelling::corrected_text(v), c.corrected) << c.word;
    }
    if (c.kind == V::SEVERAL) {
      EXPECT_EQ(v.variants, 3) << c.word;
    }
  }
  // A word right as typed in the other language is that language's, whatever accented
  // words the chosen one has: never corrected.
  Table fr_the("th\xe9\nr\xf4le\n"), en_the("role\nthe\n");
  spelling::Dicts dt{nullptr, 0, fr_the.rows(), fr_the.n(), en_the.rows(), en_the.n()};
  for (const char* word : {"the", "The", "role"}) {
    V v;
    ASSERT_TRUE(spelling::check_word(dt, U(word), int(strlen(word)), v)) << word;
    EXPECT_EQ(v.kind, V::OTHER_LANGUAGE) << word;
  }
  EXPECT_EQ(spelling::mark_of(V{V::SEVERAL, false, 3, nullptr}, true), UL_SEVERAL);
  EXPECT_EQ(spelling::mark_of(V{V::SEVERAL, false, 3, nullptr}, false), UL_MISSPELLED);
  EXPECT_EQ(spelling::mark_of(V{V::ONE_VARIANT, false, 0, nullptr}, true), UL_ACCENT);
  EXPECT_EQ(spelling::mark_of(V{V::OTHER_LANGUAGE, false, 0, nullptr}, true), UL_OTHER_LANGUAGE);
  // 19 accent variants of one word (a count of 20 in the old encoding) stay a count.
  std::string many;
  int made = 0;
  for (int a = 0xE0; a <= 0xE6 && made < 19; a++)
    for (int e = 0xE8; e <= 0xEB && made < 19; e++, made++)
      many += std::string("x") + char(a) + char(e) + "\n";
  Table m(many);
  spelling::Dicts dm{nullptr, 0, m.rows(), m.n(), nullptr, 0};
  V v;
  ASSERT_TRUE(spelling::check_word(dm, U("xae"), 3, v));
  EXPECT_EQ(v.kind, V::SEVERAL);
  EXPECT_EQ(v.variants, 19);
  EXPECT_EQ(v.variant, nullptr);
  // Words of 255 bytes or more are never checked.
  std::string long_word(255, 'q');
  EXPECT_FALSE(spelling::check_word(d, U(long_word.c_str()), 255, v));
}

TEST(SpellingWords, WholeTextInOnePass) {
  Table fr(FRENCH), en(ENGLISH);
  spelling::Dicts d{nullptr, 0, fr.rows(), fr.n(), en.rows(), en.n()};
  // Style 3 is code: not checked. A capital after a full stop starts a sentence.
  std::string text = "mot ete word xyzzy Xyzzy. Ete xyzzy code mot\xe9";
  std::vector<unsigned char> attrs(text.size(), 0);
  size_t code = text.find("code");
  for (size_t i = code; i < code + 4; i++) attrs[i] = 3;
  bool ok[32] = {};
  ok[0] = true;
  spelling::TextCheck r =
      spelling::check_text(U(text.c_str()), text.size(), attrs.data(), ok, text.size(), d, true);
  // mot, ete, word, xyzzy, Ete; "Xyzzy" mid-sentence is skipped, "mot\xe9" holds point.
  EXPECT_EQ(r.n_words, 5);
  EXPECT_EQ(r.n_misspelled, 4);
  std::vector<std::string> found;
  for (const auto& f : r.found) found.push_back(text.substr(f.start, size_t(f.len)));
  EXPECT_EQ(found, (std::vector<std::string>{"ete", "word", "xyzzy", "Ete", "xyzzy"}));
  // A sentence starts after a full stop and only blanks, or after only blanks from the start.
  const unsigned char* sentences = U("One.  Two\n\n  three");
  EXPECT_TRUE(spelling::begins_sentence(sentences, 0));
  EXPECT_TRUE(spelling::begins_sentence(sentences, 6));  // "Two"
  EXPECT_FALSE(spelling::begins_sentence(sentences, 2));
  EXPECT_TRUE(spelling::begins_sentence(sentences, 5));  // only blanks back to the stop
  // The word at point is reported only when it is found elsewhere too.
  text = "xyzzy xyzzy";
  attrs.assign(text.size(), 0);
  r = spelling::check_text(U(text.c_str()), text.size(), attrs.data(), ok, 2, d, true);
  EXPECT_EQ(r.n_words, 1);
  ASSERT_EQ(r.found.size(), 2u);
  EXPECT_EQ(r.found[0].start, 0u);
  EXPECT_EQ(r.found[1].start, 6u);
  r = spelling::check_text(U("xyzzy"), 5, attrs.data(), ok, 5, d, true);
  EXPECT_EQ(r.n_words, 0);
  EXPECT_TRUE(r.found.empty());
  // A raw UTF-8 lead followed by 0x80 is no letter.
  EXPECT_FALSE(spelling::is_letter(U("\xc3\x80"), U("\xc3\x80") + 2));
  EXPECT_TRUE(spelling::is_letter(U("\xe9t"), U("\xe9t") + 2));
  // 226 is the letter a circumflex, unless it leads a raw dash or quote (E2 80 93...) or
  // symbol (E2 86 92...).
  EXPECT_TRUE(spelling::is_letter(U("\xe2x"), U("\xe2x") + 2));
  EXPECT_TRUE(spelling::is_letter(U("\xe2"), U("\xe2") + 1));
  EXPECT_FALSE(spelling::is_letter(U("\xe2\x80\x93"), U("\xe2\x80\x93") + 3));
  EXPECT_FALSE(spelling::is_letter(U("\xe2\x86\x92"), U("\xe2\x86\x92") + 3));
  text = "ch\xe2teau \xe2\x86\x92 x";
  attrs.assign(text.size(), 0);
  r = spelling::check_text(U(text.c_str()), text.size(), attrs.data(), ok, text.size(), d, true);
  EXPECT_EQ(r.n_words, 1);  // the whole word, and no word in the arrow
}

// Characters kept as UTF-8 are taken whole: a letter of another script is part of its word, which
// is then no word of the dictionaries (neither checked nor listed); any other kept character (a
// flag, a quotation mark) ends a word, none of its bytes a letter.
TEST(SpellingWords, KeptCharactersAreWholeInWords) {
  Table fr(FRENCH), en(ENGLISH);
  spelling::Dicts d{nullptr, 0, fr.rows(), fr.n(), en.rows(), en.n()};
  const std::string text =
      "wrod\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7 caf\xe9\xD0\xBB \xE2\x80\x9Cxyzzy\xE2\x80\x9D mot ";
  std::vector<unsigned char> attrs(text.size(), 0);
  bool ok[32] = {};
  ok[0] = true;
  spelling::TextCheck r =
      spelling::check_text(U(text.c_str()), text.size(), attrs.data(), ok, text.size(), d, true);
  std::vector<std::string> found;
  for (const auto& f : r.found) found.push_back(text.substr(f.start, size_t(f.len)));
  EXPECT_EQ(found, (std::vector<std::string>{"wrod", "xyzzy"}));
  EXPECT_EQ(r.n_words, 3);
  WordList l = build_word_list(U(text.c_str()), text.size(), attrs.data(), text.size(), false, ok);
  std::vector<std::string> keys;
  for (int i = 0; i < l.count(); i++) keys.push_back(l.rows[size_t(i)].key);
  EXPECT_EQ(keys, (std::vector<std::string>{"mot", "wrod", "xyzzy"}));
  // The word being typed, from any byte of it.
  const struct {
    size_t at;
    bool found;
    size_t s, e;
    bool kept;
  } typed[] = {
      {2, true, 0, 4, false},     // wrod, which the flag ends
      {4, false, 0, 0, false},    // the flag
      {7, false, 0, 0, false},    // inside the flag
      {14, true, 13, 19, true},   // café and its л: a word of no dictionary
      {18, true, 13, 19, true},   // the last byte of л
      {24, true, 23, 28, false},  // xyzzy, between its quotation marks
  };
  for (const auto& t : typed) {
    SCOPED_TRACE(t.at);
    size_t s = 0, e = 0;
    bool kept = false;
    ASSERT_EQ(spelling::typo_word(U(text.c_str()), text.size(), t.at, s, e, kept), t.found);
    if (!t.found) continue;
    EXPECT_EQ(s, t.s);
    EXPECT_EQ(e, t.e);
    EXPECT_EQ(kept, t.kept);
  }
}

TEST(SpellingWords, FixSpellingCandidatesInTheirOrder) {
  Table fr("chat\nchta\ncaht\nhcat\nchats\ncat\ncht\nchapt\n"), user("chut\n");
  spelling::Dicts d{user.rows(), user.n(), fr.rows(), fr.n(), nullptr, 0};
  auto texts = [](const spelling::Suggestions& s) {
    std::vector<std::string> t;
    for (const auto& c : s.candidates) t.push_back(spelling::candidate_text(c));
    return t;
  };
  // "chta" is a word itself and the only hit: correct.
  spelling::Suggestions s = spelling::suggest(d, U("chta"), 4, true);
  EXPECT_EQ(s.outcome, spelling::Suggestions::CORRECT);
  // Swaps (a), swaps two apart (b), replacements (c), deletions (d), insertions (e); the
  // personal dictionary before the chosen one for each generated word.
  Table order("bac\nacb\ncba\nxbc\nabz\nbc\nab\nzabc\nabcz\n"), mine("abd\n");
  spelling::Dicts dd{mine.rows(), mine.n(), order.rows(), order.n(), nullptr, 0};
  s = spelling::suggest(dd, U("abc"), 3, true);
  EXPECT_EQ(s.outcome, spelling::Suggestions::SOME);
  EXPECT_EQ(texts(s), (std::vector<std::string>{"bac", "acb", "cba", "xbc", "abd", "abz", "bc",
                                                "ab", "zabc", "abcz"}));
  s = spelling::suggest(d, U("qqqqqq"), 6, true);
  EXPECT_EQ(s.outcome, spelling::Suggestions::NOTHING);
  // A capitalised word finds lower-case rows and writes them back capitalised.
  s = spelling::suggest(d, U("Chta"), 4, true);
  EXPECT_EQ(s.outcome, spelling::Suggestions::CORRECT);
  s = spelling::suggest(d, U("Ctha"), 4, true);
  ASSERT_FALSE(s.candidates.empty());
  EXPECT_EQ(texts(s)[0], "Chta");
  // A capitalised row and its lower-case twin write one text, offered once.
  Table names("Dick\ndick\n");
  spelling::Dicts dn{nullptr, 0, names.rows(), names.n(), nullptr, 0};
  s = spelling::suggest(dn, U("dcik"), 4, false);
  EXPECT_EQ(texts(s), std::vector<std::string>{"dick"});
  s = spelling::suggest(dn, U("Dick"), 4, false);
  EXPECT_EQ(s.outcome, spelling::Suggestions::CORRECT);
  // Accent variants only, when some were found and the option asks for it.
  Table acc("c\xf4te\ncot\xe9\ncote\ncots\n");
  spelling::Dicts da{nullptr, 0, acc.rows(), acc.n(), nullptr, 0};
  s = spelling::suggest(da, U("cot\xea"), 4, true);
  EXPECT_EQ(s.candidates.size(), 3u);
  s = spelling::suggest(da, U("cot\xea"), 4, false);
  EXPECT_EQ(s.candidates.size(), 4u);  // cots by a replaced letter
  // 127 candidates are offered; a 128th stops the search at once.
  std::string near;
  for (int i = 0; i < 5; i++)
    for (char c = 'b'; c <= 'z'; c++) {
      std::string w(5, 'a');
      w[size_t(i)] = c;
      near += w + "\n";
    }
  near += "aaaa\naaaaaa\n";
  Table n127(near), n128(near + "baaaaa\n");
  spelling::Dicts d127{nullptr, 0, n127.rows(), n127.n(), nullptr, 0};
  s = spelling::suggest(d127, U("aaaaa"), 5, false);
  EXPECT_EQ(s.outcome, spelling::Suggestions::SOME);
  EXPECT_EQ(s.candidates.size(), 127u);
  spelling::Dicts d128{nullptr, 0, n128.rows(), n128.n(), nullptr, 0};
  s = spelling::suggest(d128, U("aaaaa"), 5, false);
  EXPECT_EQ(s.outcome, spelling::Suggestions::TOO_MANY);
  EXPECT_EQ(s.candidates.size(), 127u);
  spelling::Dicts db = d128;
  // Words of 255 bytes or more are refused.
  std::string long_word(255, 'x');
  EXPECT_EQ(spelling::suggest(db, U(long_word.c_str()), 255, false).outcome,
            spelling::Suggestions::NOTHING);
}

namespace {

class Candidates : public ::testing::Test {
 protected:
  void SetUp() override { regex::reset(); }
  void TearDown() override { regex::reset(); }
  // Every candidate of a stage, in order.
  std::vector<std::string> all(QuelmMode& m, const char* prefix, int stage, bool whole_key,
                               CompletionSource& src) {
    std::vector<std::string> out;
    int len = int(strlen(prefix));
    for (Alias* a = m.get_first(U(prefix), len, src, stage, whole_key); a;
         a = m.get_next(U(prefix), len, src, a, stage, whole_key))
      out.push_back(stage == 0 ? a->value : a->key);
    return out;
  }
};

}  // namespace

TEST_F(Candidates, AliasTableByPrefixOrWholeKey) {
  QuelmMode m;
  AliasTableOptions o;
  AliasTable t = build_alias_table(
      "if if (|*) {|+}\ninclude #include <|*>\nin\ni i-value\nwhile while (|*)\n"
      "^def def main():|+pass\nfoo$ FOO\n^.*x$ [&]\n$ never\n^ never\n",
      o);
  m.aliases = t.rows.get();
  m.n_aliases = t.count;
  CompletionSource src;
  src.alias_prefix = true;
  EXPECT_EQ(all(m, "i", 0, false, src),
            (std::vector<std::string>{"if (|*) {|+}", "#include <|*>", "in", "i-value"}));
  // Whole keys: a row with its own expansion only for its exact key; plain words by prefix.
  src.alias_prefix = false;
  EXPECT_EQ(all(m, "i", 0, false, src), (std::vector<std::string>{"in", "i-value"}));
  EXPECT_EQ(all(m, "if", 0, false, src), (std::vector<std::string>{"if (|*) {|+}"}));
  src.alias_prefix = true;
  EXPECT_EQ(all(m, "in", 0, true, src), (std::vector<std::string>{"in"}));
  // A key with '^' only at the start of a line; one with '$' only at its end.
  AliasTable r = build_alias_table("^de*f def\nfo*o$ FOO\n^[a-z]*x$ <&>\n", o);
  m.aliases = r.rows.get();
  m.n_aliases = r.count;
  src.starts_line = false;
  src.ends_line = true;
  EXPECT_EQ(all(m, "def", 0, false, src), (std::vector<std::string>{}));
  src.starts_line = true;
  EXPECT_EQ(all(m, "def", 0, false, src), (std::vector<std::string>{"def"}));
  EXPECT_EQ(src.match_start, 0);
  EXPECT_EQ(src.match_end, 3);
  src.ends_line = false;
  EXPECT_EQ(all(m, "foo", 0, false, src), (std::vector<std::string>{}));
  src.ends_line = true;
  EXPECT_EQ(all(m, "foo", 0, false, src), (std::vector<std::string>{"FOO"}));
  std::string out;
  ASSERT_TRUE(completion::alias_substitution(r.rows[2], U("abx"), 3, out));
  EXPECT_EQ(out, "<abx>");
  ASSERT_TRUE(completion::alias_substitution(r.rows[1], U("xfoo"), 4, out));
  EXPECT_EQ(out, "xFOO");
  // Keys that are only anchors match nothing, even with a program compiled before them.
  Alias anchors[2] = {{const_cast<char*>("$"), const_cast<char*>("never"), 1, 1},
                      {const_cast<char*>("^$"), const_cast<char*>("never"), 2, 1}};
  ASSERT_EQ(regex::my_re_comp("x"), nullptr);
  for (const char* word : {"x", "", "never"}) {
    CompletionSource s2;
    for (const Alias& a : anchors)
      EXPECT_FALSE(completion::alias_matches(a, U(word), int(strlen(word)), false, true, s2))
          << a.key << " " << word;
  }
}

TEST_F(Candidates, DictionariesByPrefixAndUseCount) {
  QuelmMode m;
  Table user("apple\napricot\nbanana\n");
  Table main_("abc\nabd\nabe\nabf\nb\xe9ta\nbeta\nzeta\nzz\n");
  m.user_dict = user.rows();
  m.n_user_dict = user.n();
  m.main_dict = main_.rows();
  m.n_main_dict = main_.n();
  std::vector<uint16_t> freq(size_t(main_.n()), 0);
  freq[2] = 9;  // abe
  freq[1] = 3;  // abd
  m.main_freq = freq.data();
  CompletionSource src;
  EXPECT_EQ(all(m, "ap", 2, false, src), (std::vector<std::string>{"apple", "apricot"}));
  EXPECT_EQ(all(m, "a", 2, false, src), (std::vector<std::string>{"apple", "apricot"}));
  EXPECT_EQ(all(m, "b", 2, false, src), (std::vector<std::string>{"banana"}));
  EXPECT_EQ(all(m, "c", 2, false, src), (std::vector<std::string>{}));
  // The most used first, then table order.
  EXPECT_EQ(all(m, "ab", 3, false, src), (std::vector<std::string>{"abe", "abd", "abc", "abf"}));
  // Accents are ignored; the first row and the last rows are reached.
  EXPECT_EQ(all(m, "bet", 3, false, src).size(), 2u);
  EXPECT_EQ(all(m, "abc", 3, false, src), (std::vector<std::string>{"abc"}));
  EXPECT_EQ(all(m, "z", 3, false, src), (std::vector<std::string>{"zeta", "zz"}));
  EXPECT_EQ(m.get_first(U("q"), 1, src, 3, false), nullptr);  // nothing, at once
  EXPECT_EQ(m.get_first(U("a"), 1, src, 4, false), nullptr);
  // The alternate dictionary when it is the chosen one.
  src.dict_choice = 1;
  EXPECT_EQ(m.get_first(U("a"), 1, src, 3, false), nullptr);
}

TEST(CompletionWords, BufferWordListsNearestFirst) {
  std::string text = "alpha beta alphabet $var_1 x9 ab alpha gamma 12345";
  std::vector<unsigned char> attrs(text.size(), 0);
  size_t point = text.find("gamma") + 2;  // inside gamma
  WordList l = build_word_list(U(text.c_str()), text.size(), attrs.data(), point, true, nullptr);
  std::vector<std::string> keys;
  for (int i = 0; i < l.count(); i++) keys.push_back(l.rows[size_t(i)].key);
  EXPECT_EQ(keys, (std::vector<std::string>{"12345", "alpha", "$var_1", "alphabet", "beta"}));
  EXPECT_EQ(l.rows[size_t(l.count())].key, nullptr);
  // Spelling words: letters in checked styles, capitalised ones only at a sentence start.
  text = "Un mot. Deux Mots mot\xe9 x";
  attrs.assign(text.size(), 0);
  bool ok[32] = {};
  ok[0] = true;
  l = build_word_list(U(text.c_str()), text.size(), attrs.data(), 0, false, ok);
  keys.clear();
  for (int i = 0; i < l.count(); i++) keys.push_back(l.rows[size_t(i)].key);
  EXPECT_EQ(keys, (std::vector<std::string>{"Deux", "mot", "mot\xe9"}));
  // Past its bound the list is not made.
  std::string big(3200000, 'a');
  l = build_word_list(U(big.c_str()), big.size(), nullptr, 0, true, nullptr);
  EXPECT_EQ(l.count(), 0);
}

// The list made for a prefix in one walk out from point equals the full list made by sorting,
// filtered by the prefix, in the same order: random texts edited at random (accented twins that
// sort together, words on both sides at the same distance, words past the list's bound).
// Completion words take the letters kept as UTF-8 whole, and never end inside a kept character:
// Cyrillic words complete, and a flag after a word is not part of it.
TEST(CompletionWords, KeptCharactersAreWhole) {
  const std::string text =
      "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBF\xD1\x80\xD0\xB8 "
      "caf\xe9\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7x ab\xF0\x9F\x98\x80"
      "cd ";
  WordList l = build_word_list(U(text.c_str()), text.size(), nullptr, text.size(), true, nullptr);
  std::vector<std::string> keys;
  for (int i = 0; i < l.count(); i++) keys.push_back(l.rows[size_t(i)].key);
  EXPECT_EQ(keys, (std::vector<std::string>{"caf\xe9", "\xD0\xBF\xD1\x80\xD0\xB8",
                                            "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"}));
  l = completion_word_list(U(text.c_str()), text.size(), text.size(), U("\xD0\xBF\xD1\x80"), 4);
  ASSERT_EQ(l.count(), 2);
  EXPECT_STREQ(l.rows[1].key, "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
}

TEST(CompletionWords, PrefixListEqualsTheSortedFullList) {
  std::mt19937 rng(5);
  const char* const pieces[] = {"abc", "abd", "ab\xe9", "ab\xc9", "Abc",   "abcd",
                                "a_1", "$ab", "zz9",    "ab",     "abc12", "xyzw",
                                " ",   " ",   "\n",     ".",      "(",     "\t"};
  const size_t n_pieces = sizeof pieces / sizeof *pieces;
  const char* const prefixes[] = {"", "a", "ab", "abc", "ab\xe9", "$", "z", "q"};
  std::string text;
  for (int round = 0; round < 200; round++) {
    // An edit: some pieces put in or a stretch taken out; now and then a text long enough for
    // the list's bound to cut it.
    if (round == 150) {
      text.clear();
      while (text.size() < 30000) text += std::string(pieces[rng() % 4]) + " ";
    } else if (text.empty() || rng() % 3) {
      std::string add;
      for (unsigned k = 0, m = 1 + rng() % 12; k < m; k++) add += pieces[rng() % n_pieces];
      text.insert(rng() % (text.size() + 1), add);
    } else {
      size_t at = rng() % text.size();
      text.erase(at, 1 + rng() % 10);
    }
    const size_t point = rng() % (text.size() + 1);
    for (const char* prefix : prefixes) {
      SCOPED_TRACE(testing::Message() << "round " << round << " prefix '" << prefix << "'");
      WordList l =
          completion_word_list(U(text.c_str()), text.size(), point, U(prefix), strlen(prefix));
      std::vector<std::string> got;
      for (int i = 0; i < l.count(); i++) {
        got.push_back(l.rows[size_t(i)].key);
        ASSERT_EQ(l.rows[size_t(i)].key, l.rows[size_t(i)].value);
        ASSERT_EQ(l.rows[size_t(i)].length, got.back().size());
      }
      ASSERT_EQ(l.rows.back().key, nullptr);
      ASSERT_EQ(got, quelm_test::model_completion_words(text, point, prefix));
    }
  }
}

TEST(CompletionWords, AliasValueEscapes) {
  struct {
    const char* value;
    int indent;
    bool tabs;
    const char* out;
    int cursor;
  } cases[] = {
      {"if (|*) {|+}", 4, false, "if () {\n            }", 4},
      {"a|nb", 0, false, "a\nb", -1},
      {"a|ib", 9, true, "a\n\t b", -1},
      {"a|-b", 9, true, "a\n b", -1},
      {"a|-b", 2, false, "a\nb", -1},
      {"x\\|ny", 0, false, "x|ny", -1},
      {"50|%", 0, false, "50|%", -1},
      {"end|", 0, false, "end|", -1},
  };
  for (const auto& c : cases) {
    int cursor = 0;
    EXPECT_EQ(completion::expand_value(c.value, c.indent, 8, c.tabs, cursor, 255), c.out)
        << c.value;
    EXPECT_EQ(cursor, c.cursor) << c.value;
  }
  int cursor;
  EXPECT_EQ(
      completion::expand_value(std::string(300, 'x').c_str(), 0, 8, false, cursor, 255).size(),
      255u);
}
