// Dictionaries: accent-insensitive order and search, row tables, loading plain and gzip files,
// sorted rewrites, use frequencies, the personal dictionary and sharing between modes.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/logic/process_state.h"
#include "modes/logic/ModeInfo.h"
#include "modes/logic/QuelmMode.h"
#include "modes/logic/dictionary.h"
#include "base/logic/safe_file.h"
#include "support/test_env.h"
#include "text/logic/file_forms.h"
#include "widget/mode_services.h"

using quelm_test::make_temp_dir;
using quelm_test::read_file;
using quelm_test::write_file;

namespace {

const unsigned char* U(const char* s) {
  return reinterpret_cast<const unsigned char*>(s);
}

std::string gz(const std::string& text) {
  std::string out;
  EXPECT_TRUE(file_forms::gzip(U(text.data()), text.size(), out));
  return out;
}
std::string gunz(const std::string& packed) {
  std::string out;
  EXPECT_EQ(file_forms::gunzip(U(packed.data()), packed.size(), size_t(1) << 30, out),
            file_forms::Gunzip::OK);
  return out;
}

std::vector<std::string> keys(const Alias* rows, int n) {
  std::vector<std::string> k;
  for (int i = 0; i < n; i++) k.push_back(rows[i].key);
  return k;
}

ino_t inode(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::vector<std::string> dir_entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<QuelmMode*> test_modes;
int test_n_modes() {
  return int(test_modes.size());
}
QuelmMode* test_mode_at(int i) {
  return test_modes[size_t(i)];
}

class Dictionaries : public ::testing::Test {
 protected:
  void SetUp() override {
    process_state::reset_for_tests(process_state::DICTIONARIES);
    saved_services_ = mode_services;
    dir_ = make_temp_dir("dict");
  }
  void TearDown() override {
    mode_services = saved_services_;
    test_modes.clear();
    process_state::reset_for_tests(process_state::DICTIONARIES);
  }
  std::string path(const char* name) const { return dir_ + "/" + name; }
  // Loads into a fresh mode and returns what went to stderr.
  std::string load(QuelmMode& m, const std::string& p, int kind) {
    ::testing::internal::CaptureStderr();
    m.load_dictionary(p.c_str(), kind);
    return ::testing::internal::GetCapturedStderr();
  }
  int n_records() const {
    int n = 0;
    for (Dictionary* d = QuelmMode::all_dicts; d; d = d->next) n++;
    return n;
  }
  std::string dir_;
  ModeServices saved_services_;
};

// English markers, so that the language message stays out of the way.
const char* const ENGLISH = "thorough\nuncranked\nyawing\n";

}  // namespace

TEST(DictionaryOrder, FoldingTableAndAccentInsensitiveOrder) {
  EXPECT_EQ(no_accents['\n'], ' ');
  EXPECT_EQ(no_accents[0x0B], 0x0D);
  EXPECT_EQ(no_accents[0xA2], 0xA3);
  EXPECT_EQ(no_accents[0xC5], 'A');
  EXPECT_EQ(no_accents[0xE9], 'e');
  EXPECT_EQ(no_accents[0xD7], 'X');
  EXPECT_EQ(no_accents[0xDF], 'B');
  EXPECT_EQ(no_accents[0xFF], 'b');  // not 'y'
  EXPECT_EQ(no_accents['a'], 'a');
  EXPECT_EQ(no_accents['A'], 'A');
  EXPECT_EQ(no_accents[0xA9], 0xA9);

  // cote, côte and coté are one word for the order; case stays distinct.
  EXPECT_EQ(word_compare(U("cote"), U("c\xf4te")), 0);
  EXPECT_EQ(word_compare(U("cot\xe9"), U("cote")), 0);
  EXPECT_NE(word_compare(U("Cote"), U("cote")), 0);
  EXPECT_LT(word_compare(U("cot"), U("cote")), 0);
  EXPECT_GT(word_compare(U("\xe9t\xe9"), U("ete")) == 0 ? 1 : 0, 0);
  EXPECT_LT(word_compare(U("abc"), U("abd")), 0);
  EXPECT_EQ(word_compare(U("coteXX"), 4, U("c\xf4te")), 0);
  EXPECT_LT(word_compare(U("cot"), 3, U("cote")), 0);
  EXPECT_GT(word_compare(U("cotes"), 5, U("cote")), 0);

  // Bytes above 0x7F that keep their value still give a consistent order (a signed byte
  // difference would put 0xA9 < 0x01 < 'P' < 0xA9).
  const char* a = "\x01";
  const char* b = "P";
  const char* c = "\xa9";
  EXPECT_LT(word_compare(U(a), U(b)), 0);
  EXPECT_LT(word_compare(U(b), U(c)), 0);
  EXPECT_LT(word_compare(U(a), U(c)), 0);

  Alias null_row{nullptr, nullptr, 0, 0};
  Alias row{const_cast<char*>("a"), const_cast<char*>("a"), 1, 0};
  EXPECT_LT(pcompare(&null_row, &row), 0);
  EXPECT_GT(pcompare(&row, &null_row), 0);
  EXPECT_EQ(pcompare(&null_row, &null_row), 0);
}

TEST(DictionaryOrder, BinarySearchHonoursLengthAndAccents) {
  AliasTableOptions opt;
  opt.sort = true;
  opt.check_order = true;
  AliasTable t = build_alias_table("zebra\nc\xf4te\napple\ncote\nbanana\n", opt);
  ASSERT_EQ(t.count, 5);
  Alias* rows = t.rows.get();
  EXPECT_EQ(keys(rows, 2), (std::vector<std::string>{"apple", "banana"}));
  EXPECT_EQ(rows[t.count].key, nullptr);

  EXPECT_NE(exbsearch("banana", 6, rows, t.count), nullptr);
  EXPECT_NE(exbsearch("bananas", 6, rows, t.count), nullptr);  // only len bytes count
  EXPECT_EQ(exbsearch("banan", 5, rows, t.count), nullptr);
  EXPECT_EQ(exbsearch("zebras", 6, rows, t.count), nullptr);
  EXPECT_EQ(exbsearch("a", 1, rows, t.count), nullptr);
  EXPECT_EQ(exbsearch("apple", 5, rows, 0), nullptr);
  Alias* hit = exbsearch("cot\xe9", 4, rows, t.count);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(word_compare(U(hit->key), U("cote")), 0);
  Alias* exact = exact_search("c\xf4te", 4, rows, t.count);
  ASSERT_NE(exact, nullptr);
  EXPECT_STREQ(exact->key, "c\xf4te");
  EXPECT_STREQ(exact_search("cote", 4, rows, t.count)->key, "cote");
  EXPECT_EQ(exact_search("cot\xe9", 4, rows, t.count), nullptr);
}

TEST(DictionaryTables, LinesKeysValuesAndPatterns) {
  ::testing::internal::CaptureStderr();
  AliasTable t = build_alias_table("  \n\n  first\nkey\t  the value  \n\tsecond \nmo*de sub\nlast",
                                   AliasTableOptions{});
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(t.count, 5);
  Alias* r = t.rows.get();
  EXPECT_STREQ(r[0].key, "first");
  EXPECT_EQ(r[0].value, r[0].key);
  EXPECT_STREQ(r[1].key, "key");
  EXPECT_STREQ(r[1].value, "the value  ");
  EXPECT_STREQ(r[2].key, "second");
  EXPECT_STREQ(r[2].value, "");  // ended by a blank: the rest of the line, empty
  EXPECT_EQ(r[2].flag, 0);
  EXPECT_STREQ(r[3].key, "mo*de");
  EXPECT_EQ(r[3].flag, 1);
  EXPECT_STREQ(r[4].key, "last");  // no newline at the end: kept
  EXPECT_EQ(r[4].length, 4);
  EXPECT_EQ(r[5].key, nullptr);
  EXPECT_EQ(err, "");

  // Escaped brackets and a leading star are not patterns; a bad pattern is reported.
  ::testing::internal::CaptureStderr();
  AliasTable p = build_alias_table("*ab x\na\\[b y\nab[c z\n", AliasTableOptions{});
  err = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(p.count, 3);
  EXPECT_EQ(p.rows[0].flag, 0);
  EXPECT_EQ(p.rows[1].flag, 0);
  EXPECT_EQ(p.rows[2].flag, 1);
  EXPECT_EQ(err, "missing ]\n");

  // Sort and dedupe: exact duplicates go even when accent variants lie between them.
  AliasTableOptions opt;
  opt.sort = opt.dedupe = true;
  AliasTable d = build_alias_table("cote\nc\xf4te\ncote\nb\nb\na\n", opt);
  std::vector<std::string> k = keys(d.rows.get(), d.count);
  ASSERT_EQ(d.count, 4);
  EXPECT_EQ(k[0], "a");
  EXPECT_EQ(k[1], "b");
  EXPECT_EQ(std::count(k.begin(), k.end(), "cote"), 1);

  // The spelled-out interface hands out the block.
  unsigned char text[] = "\n\n beta\nalpha\n";
  int count = 0;
  unsigned char* block = nullptr;
  bool sorted = false;
  Alias* rows = QuelmMode::make_alias_table(text, count, true, &block, false, &sorted);
  ASSERT_EQ(count, 2);
  EXPECT_TRUE(sorted);
  EXPECT_STREQ(rows[0].key, "alpha");
  EXPECT_GE(rows[0].key, reinterpret_cast<char*>(block));
  EXPECT_EQ(rows[2].key, nullptr);
  delete[] rows;
  delete[] block;
}

TEST(DictionaryTables, HugeLineAndNulBytes) {
  std::string huge(1 << 20, 'x');
  AliasTable t = build_alias_table("a\n" + huge + " value\nb", AliasTableOptions{});
  ASSERT_EQ(t.count, 3);
  EXPECT_EQ(strlen(t.rows[1].key), huge.size());
  EXPECT_EQ(t.rows[1].length, UINT16_MAX);
  EXPECT_STREQ(t.rows[1].value, "value");
  std::string nul("one\0two\nthree", 13);
  AliasTable n = build_alias_table(nul, AliasTableOptions{});
  EXPECT_TRUE(n.has_nul);
  EXPECT_EQ(keys(n.rows.get(), n.count), (std::vector<std::string>{"one", "two", "three"}));
}

TEST_F(Dictionaries, SortedFileIsLoadedAsItIs) {
  std::string p = path("words");
  ASSERT_TRUE(write_file(p, "apple\nbanana\nc\xf4te\ncote\nthorough\nuncranked\nyawing"));
  ino_t before = inode(p);
  QuelmMode m;
  EXPECT_EQ(load(m, p, DictKind::MAIN), "");
  EXPECT_EQ(m.n_main_dict, 7);
  EXPECT_STREQ(m.main_dict[6].key, "yawing");  // the last line had no newline
  EXPECT_EQ(m.main_lang, 1u);                  // English
  ASSERT_NE(m.main_freq, nullptr);
  EXPECT_EQ(m.main_freq[0], 0);
  EXPECT_EQ(inode(p), before);  // not rewritten
  ASSERT_EQ(n_records(), 1);
  EXPECT_EQ(QuelmMode::all_dicts->file_name, p);
  EXPECT_EQ(QuelmMode::all_dicts->is_gz, 0);
}

TEST_F(Dictionaries, UnsortedFileIsReplacedSortedAndSafely) {
  std::string p = path("words");
  ASSERT_TRUE(
      write_file(p, std::string("\n  zebra\nyawing\nthorough\nkey its value\nuncranked\napple\n")));
  chmod(p.c_str(), 0640);
  std::string link = path("link");
  ASSERT_EQ(symlink("words", link.c_str()), 0);
  ino_t before = inode(p);
  QuelmMode m;
  EXPECT_EQ(load(m, link, DictKind::MAIN), "");
  EXPECT_EQ(keys(m.main_dict, m.n_main_dict),
            (std::vector<std::string>{"apple", "key", "thorough", "uncranked", "yawing", "zebra"}));
  // The link stays a link; its target is a new file with the old mode; no temporary is left.
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_NE(inode(p), before);
  EXPECT_EQ(read_file(p), "apple\nkey its value\nthorough\nuncranked\nyawing\nzebra\n");
  EXPECT_EQ(dir_entries(dir_), (std::vector<std::string>{"link", "words"}));

  // Loading the sorted file again does not rewrite it.
  process_state::reset_for_tests(process_state::DICTIONARIES);
  before = inode(p);
  QuelmMode again;
  EXPECT_EQ(load(again, p, DictKind::MAIN), "");
  EXPECT_EQ(again.n_main_dict, 6);
  EXPECT_EQ(inode(p), before);
}

TEST_F(Dictionaries, UnsortedFileWithNulIsLeftAlone) {
  std::string p = path("words");
  std::string text("zebra\napple\0x\n", 14);
  ASSERT_TRUE(write_file(p, text + ENGLISH));
  QuelmMode m;
  EXPECT_EQ(load(m, p, DictKind::MAIN), "Cannot save the sorted dictionary to '" + p + "'\n");
  EXPECT_EQ(m.n_main_dict, 6);
  EXPECT_STREQ(m.main_dict[0].key, "apple");
  EXPECT_EQ(read_file(p), text + ENGLISH);
}

TEST_F(Dictionaries, GzipDictionaries) {
  std::string p = path("words.gz");
  ASSERT_TRUE(write_file(p, gz(std::string("zebra\napple\n") + ENGLISH)));
  QuelmMode m;
  EXPECT_EQ(load(m, p, DictKind::ALT), "");
  EXPECT_EQ(m.n_alt_dict, 5);
  EXPECT_STREQ(m.alt_dict[0].key, "apple");
  EXPECT_EQ(m.alt_lang, 1u);
  EXPECT_EQ(QuelmMode::all_dicts->is_gz, 1);
  // Rewritten sorted, and compressed again.
  std::string stored = read_file(p);
  ASSERT_TRUE(file_forms::looks_like_gzip(U(stored.data()), stored.size()));
  EXPECT_EQ(gunz(stored), "apple\nthorough\nuncranked\nyawing\nzebra\n");

  // A text that inflates to far more than eight times its size is read whole.
  std::string big;
  for (int i = 0; i < 20000; i++) big += "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n";
  std::string q = path("big.gz");
  ASSERT_TRUE(write_file(q, gz(big + "b\n" + ENGLISH)));
  QuelmMode b;
  EXPECT_EQ(load(b, q, DictKind::MAIN), "");
  EXPECT_EQ(b.n_main_dict, 20004);
}

TEST_F(Dictionaries, DamagedGzipDictionaryIsRefusedAndKept) {
  std::string p = path("words.gz");
  std::string packed = gz(std::string("zebra\napple\n") + ENGLISH);
  packed.resize(packed.size() - 12);  // cut short
  ASSERT_TRUE(write_file(p, packed));
  QuelmMode m;
  EXPECT_EQ(load(m, p, DictKind::MAIN), "Cannot read dictionary: '" + p + "'\n");
  EXPECT_EQ(m.main_dict, nullptr);
  EXPECT_EQ(m.n_main_dict, 0);
  EXPECT_EQ(read_file(p), packed);  // never rewritten from a part
}

TEST_F(Dictionaries, MissingFilesAndPaths) {
  std::string p = path("none");
  QuelmMode m;
  m.main_dict = reinterpret_cast<Alias*>(&m);  // stale copies are cleared
  m.n_main_dict = 3;
  // A missing language dictionary is said when a check needs it, not at every start: its
  // record waits for that, shared by every mode that names the file.
  EXPECT_EQ(load(m, p, DictKind::MAIN), "");
  EXPECT_EQ(m.main_dict, nullptr);
  EXPECT_EQ(m.n_main_dict, 0);
  EXPECT_EQ(m.main_lang, 127u);
  ASSERT_NE(m.main_record, nullptr);
  EXPECT_EQ(m.main_record->state, Dictionary::State::MISSING);
  QuelmMode other;
  EXPECT_EQ(load(other, p, DictKind::ALT), "");
  EXPECT_EQ(other.alt_record, m.main_record);
  EXPECT_EQ(n_records(), 1);
  // A missing personal dictionary is simply empty, and has its record.
  EXPECT_EQ(load(m, path("mine"), DictKind::USER), "");
  EXPECT_EQ(m.user_dict, nullptr);
  EXPECT_EQ(n_records(), 2);
  // A FIFO is refused at once instead of waiting for a writer, and said once.
  std::string fifo = path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(load(m, fifo, DictKind::ALT), "Cannot read dictionary: '" + fifo + "'\n");
  EXPECT_EQ(load(other, fifo, DictKind::ALT), "");
  EXPECT_EQ(m.alt_record->state, Dictionary::State::UNREADABLE);
  EXPECT_EQ(n_records(), 3);
  // No path: nothing but clearing.
  EXPECT_EQ(load(m, "", DictKind::USER), "");
  EXPECT_EQ(m.user_record, nullptr);
  EXPECT_EQ(n_records(), 3);

  const char* home = getenv("HOME");
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(expand_dictionary_path("~/d/./x/../words"), std::string(home) + "/d/words");
  EXPECT_EQ(expand_dictionary_path("/a//b/"), "/a/b");
  EXPECT_EQ(expand_dictionary_path(""), "");
}

TEST_F(Dictionaries, LanguageInference) {
  struct Case {
    const char* text;
    unsigned lang;
  } cases[] = {
      {"abasourdi\n\xe9"
       "cran\nplusieurs\nthorough\n",
       0},
      {"Adventssonntag\nDeklassieren\n", 2},
      {"Adventssonntag\nplusieurs\n", 127},  // lacks a German marker
      {"agujere\nchupeteada\nmajestuosidad\n", 3},
      {"arrivederci\ncaffeinato\nchiuso\nobrigado\ncrendeiro\nepopeia\n", 4},
  };
  int i = 0;
  for (const Case& c : cases) {
    std::string p = path(("lang" + std::to_string(i++)).c_str());
    ASSERT_TRUE(write_file(p, c.text));
    QuelmMode m;
    std::string err = load(m, p, DictKind::MAIN);
    EXPECT_EQ(m.main_lang, c.lang) << c.text;
    EXPECT_EQ(err,
              c.lang == 127 ? "Cannot infer the language of the dictionary: '" + p + "'\n" : "");
  }
  EXPECT_STREQ(QuelmMode::lang_code[0], "fre");
  EXPECT_STREQ(QuelmMode::lang_name[0],
               "Fran\xe7"
               "ais");
}

TEST_F(Dictionaries, FrequenciesRoundTrip) {
  EXPECT_EQ(frequencies_file_name("/d/words.gz"), "/d/words-fq.gz");
  EXPECT_EQ(frequencies_file_name("/d/words"), "/d/words-fq.gz");
  std::string p = path("words");
  ASSERT_TRUE(write_file(p, std::string("apple\nbanana\ncote\nc\xf4te\n") + ENGLISH));
  std::string fq = path("words-fq.gz");
  ASSERT_TRUE(write_file(fq, gz("3\tbanana\n70000\tapple\n9\tunknown\n0\tyawing\n"
                                "-4\tthorough\n7\tc\xf4te\nnonsense\n5\n")));
  QuelmMode m;
  EXPECT_EQ(load(m, p, DictKind::MAIN), "");
  auto count = [&](const char* w) {
    Alias* r = exact_search(w, int(strlen(w)), m.main_dict, m.n_main_dict);
    return r ? int(m.main_freq[r - m.main_dict]) : -1;
  };
  EXPECT_EQ(count("apple"), 65535);
  EXPECT_EQ(count("banana"), 3);
  EXPECT_EQ(count("thorough"), 0);
  EXPECT_EQ(count("c\xf4te"), 7);
  EXPECT_EQ(count("cote"), 0);  // the count belongs to its exact word

  m.main_freq[exact_search("yawing", 6, m.main_dict, m.n_main_dict) - m.main_dict] = 2;
  QuelmMode::save_frequencies();
  std::string saved = gunz(read_file(fq));
  EXPECT_EQ(saved, "65535\tapple\n3\tbanana\n7\tc\xf4te\n2\tyawing\n");

  // The same counts come back in a new run; the plain and the gzip name share the file.
  process_state::reset_for_tests(process_state::DICTIONARIES);
  ASSERT_EQ(rename(p.c_str(), path("words.gz").c_str()), 0);
  QuelmMode again;
  EXPECT_EQ(load(again, path("words.gz"), DictKind::MAIN), "");
  QuelmMode::save_frequencies();
  EXPECT_EQ(gunz(read_file(fq)), saved);

  // No count left: the file goes.
  std::fill(again.main_freq, again.main_freq + again.n_main_dict, 0);
  QuelmMode::save_frequencies();
  EXPECT_EQ(access(fq.c_str(), F_OK), -1);
}

TEST_F(Dictionaries, FrequenciesThatCannotBeWritten) {
  std::string sub = path("sub");
  ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
  std::string p = sub + "/words";
  ASSERT_TRUE(write_file(p, ENGLISH));
  QuelmMode m;
  EXPECT_EQ(load(m, p, DictKind::MAIN), "");
  m.main_freq[0] = 1;
  ASSERT_EQ(rename(sub.c_str(), path("gone").c_str()), 0);
  ::testing::internal::CaptureStderr();
  QuelmMode::save_frequencies();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "cannot create '" + sub + "/words-fq.gz'\n");
}

TEST_F(Dictionaries, DamagedAndOversizedFrequencyLines) {
  std::string p = path("words");
  ASSERT_TRUE(write_file(p, std::string("apple\nbanana\n") + ENGLISH));
  std::string fq = path("words-fq.gz");
  // A long line is refused whole: its tail does not pass for a line of its own.
  std::string lines = "4\tapple\n1\t" + std::string(300, 'z') + " 9\tbanana\n";
  std::string packed = gz(lines + "5\tthorough\n" + std::string(4000, 'q') + "\n6\tyawing\n");
  packed.resize(packed.size() - 20);  // damaged near its end
  ASSERT_TRUE(write_file(fq, packed));
  QuelmMode m;
  EXPECT_EQ(load(m, p, DictKind::MAIN), "Damaged frequencies file: '" + fq + "'\n");
  auto count = [&](const char* w) {
    return int(
        m.main_freq[exact_search(w, int(strlen(w)), m.main_dict, m.n_main_dict) - m.main_dict]);
  };
  EXPECT_EQ(count("apple"), 4);
  EXPECT_EQ(count("banana"), 0);
  EXPECT_EQ(count("thorough"), 5);

  // A plain-text frequencies file is read too.
  process_state::reset_for_tests(process_state::DICTIONARIES);
  ASSERT_TRUE(write_file(fq, "8\tbanana\n"));
  QuelmMode plain;
  EXPECT_EQ(load(plain, p, DictKind::MAIN), "");
  EXPECT_EQ(plain.main_freq[1], 8);
}

TEST_F(Dictionaries, ModesShareOneRecordPerFile) {
  std::string p = path("words");
  ASSERT_TRUE(write_file(p, ENGLISH));
  QuelmMode a, b;
  EXPECT_EQ(load(a, p, DictKind::MAIN), "");
  EXPECT_EQ(load(b, p, DictKind::ALT), "");
  EXPECT_EQ(n_records(), 1);
  EXPECT_EQ(a.main_dict, b.alt_dict);
  EXPECT_EQ(a.main_freq, b.alt_freq);
  EXPECT_EQ(b.alt_lang, 1u);
  // The same file as a personal dictionary has a record of its own, without use counts.
  EXPECT_EQ(load(b, p, DictKind::USER), "");
  EXPECT_EQ(n_records(), 2);
  EXPECT_NE(b.user_dict, a.main_dict);
  EXPECT_EQ(b.n_user_dict, 3);
}

TEST_F(Dictionaries, PersonalDictionaryGrows) {
  mode_services.n_modes = test_n_modes;
  mode_services.mode_at = test_mode_at;
  std::string p = path("mine");
  QuelmMode a, b, none;
  test_modes = {&a, &b, &none};
  EXPECT_EQ(load(a, p, DictKind::USER), "");
  EXPECT_EQ(load(b, p, DictKind::USER), "");
  EXPECT_EQ(none.add_to_dict(U("word"), 4), 1);

  // The first word creates the file; both modes see it.
  EXPECT_EQ(a.add_to_dict(U("zeta"), 4), 0);
  EXPECT_EQ(read_file(p), "zeta\n");
  ASSERT_EQ(b.n_user_dict, 1);
  EXPECT_STREQ(b.user_dict[0].key, "zeta");
  Alias* old = b.user_dict;
  EXPECT_EQ(b.add_to_dict(U("alpha and more"), 5), 0);
  EXPECT_EQ(read_file(p), "zeta\nalpha\n");
  EXPECT_EQ(keys(a.user_dict, a.n_user_dict), (std::vector<std::string>{"alpha", "zeta"}));
  EXPECT_EQ(a.user_dict, b.user_dict);
  EXPECT_STREQ(old[0].key, "zeta");  // an older table stays readable
  EXPECT_EQ(QuelmMode::all_dicts->freq, nullptr);
  EXPECT_EQ(QuelmMode::all_dicts->lang, 127);

  // A mode that inherited the dictionary from its base adds to the base's file.
  QuelmMode child;
  child.user_dict = a.user_dict;
  child.n_user_dict = a.n_user_dict;
  child.inherited_from.user_dictionary = &a;
  test_modes.push_back(&child);
  EXPECT_EQ(child.add_to_dict(U("mid"), 3), 0);
  EXPECT_EQ(read_file(p), "zeta\nalpha\nmid\n");
  EXPECT_EQ(keys(a.user_dict, a.n_user_dict), (std::vector<std::string>{"alpha", "mid", "zeta"}));
  EXPECT_EQ(child.user_dict, a.user_dict);

  EXPECT_EQ(a.add_to_dict(U("two\nlines"), 9), 2);
  EXPECT_EQ(read_file(p), "zeta\nalpha\nmid\n");
}

TEST_F(Dictionaries, PersonalDictionaryFileForms) {
  // The last word without a newline stays a word of its own.
  std::string p = path("mine");
  ASSERT_TRUE(write_file(p, "b\nb\na"));
  QuelmMode m;
  EXPECT_EQ(load(m, p, DictKind::USER), "");
  EXPECT_EQ(keys(m.user_dict, m.n_user_dict), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(m.add_to_dict(U("c"), 1), 0);
  EXPECT_EQ(read_file(p), "b\nb\na\nc\n");
  EXPECT_EQ(m.n_user_dict, 3);

  // A gzip personal dictionary stays gzip.
  std::string g = path("mine.gz");
  ASSERT_TRUE(write_file(g, gz("x\n")));
  QuelmMode z;
  EXPECT_EQ(load(z, g, DictKind::USER), "");
  EXPECT_EQ(z.add_to_dict(U("y"), 1), 0);
  EXPECT_EQ(gunz(read_file(g)), "x\ny\n");
  EXPECT_EQ(z.n_user_dict, 2);

  // A damaged one is never replaced by the new word alone.
  std::string bad = gz("x\n").substr(0, 12);
  ASSERT_TRUE(write_file(g, bad));
  EXPECT_EQ(z.add_to_dict(U("w"), 1), 2);
  EXPECT_EQ(read_file(g), bad);

  // A directory that does not exist cannot take the file.
  QuelmMode nodir;
  std::string lost = path("no/such/dir/mine");
  EXPECT_EQ(load(nodir, lost, DictKind::USER), "");
  EXPECT_EQ(nodir.add_to_dict(U("w"), 1), 2);
}

TEST_F(Dictionaries, ModeConstructorHooks) {
  install_mode_services();
  std::string home = getenv("HOME");
  ASSERT_TRUE(write_file(home + "/hooked-words", ENGLISH));
  QuelmMode m;
  mode_services.load_dictionary(&m, "~/hooked-words", DictKind::MAIN);
  EXPECT_EQ(m.n_main_dict, 3);
  EXPECT_EQ(QuelmMode::all_dicts->file_name, home + "/hooked-words");

  char alias[] = "zz second\naa first\n";
  mode_services.make_alias_table(&m, alias);
  ASSERT_EQ(m.n_aliases, 2);
  EXPECT_STREQ(m.aliases[0].key, "zz");  // the text's order
  EXPECT_STREQ(m.aliases[1].value, "first");

  // Short texts too stay where the rows point, however many tables are kept after them.
  char short_alias[] = "a b";
  QuelmMode s;
  mode_services.make_alias_table(&s, short_alias);
  for (int i = 0; i < 40; i++) {
    char other[] = "x y";
    QuelmMode o;
    mode_services.make_alias_table(&o, other);
  }
  ASSERT_EQ(s.n_aliases, 1);
  EXPECT_STREQ(s.aliases[0].key, "a");
  EXPECT_STREQ(s.aliases[0].value, "b");
  AliasTable t = build_alias_table("b\na", AliasTableOptions{});
  AliasTable moved = std::move(t);
  EXPECT_STREQ(moved.rows[1].key, "a");
}

TEST(WordLists, DictionaryTextFromAUtf8List) {
  struct {
    const char* list;
    int lang;
    const char* text;
  } cases[] = {
      // Latin-1 kept, the dictionary order, duplicates once, blanks and CR trimmed.
      {"\xc3\xa9t\xc3\xa9\nzoo\n  abc\r\n\nabc\nAbc\n", -1, "Abc\nabc\n\xe9t\xe9\nzoo\n"},
      // What Latin-1 cannot hold, and what no word holds, is left out.
      {"c\xc5\x93ur\ncoeur\nna\xc3\xafve\n\xe2\x82\xacuro\nice cream\nbad\xff\n", -1,
       "coeur\nna\xefve\n"},
      // The words a check looks up in a word with an apostrophe or a hyphen.
      {"isn't\nAaron's\narc-en-ciel\no'clock\n", -1,
       "Aaron\nAaron's\narc\narc-en-ciel\nciel\nclock\nen\nisn\nisn't\no'clock\n"},
      // The language's marker words are always there.
      {"Adventssonntag\ndeklassieren\n", 2, "Adventssonntag\nDeklassieren\ndeklassieren\n"},
      {"yawing\n", 1, "thorough\nuncranked\nyawing\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dictionary_from_word_list(c.list, c.lang), c.text) << c.list;

  struct {
    const char* path;
    int lang;
  } names[] = {{"/h/.fr_dict.gz", 0},   {"/h/.en_dict.gz", 1},      {"/h/de_dict", 2},
               {"/h/.es_dict.gz", -1},  {"/h/.fr_dict.gz.bak", -1}, {"/h/myfr_dict", -1},
               {"/h/fr_dict/words", -1}};
  for (const auto& n : names) EXPECT_EQ(dictionary_name_language(n.path), n.lang) << n.path;
}

namespace {
// Lists of our own in place of the system's: the French one in UTF-8 as Debian ships it.
class MadeDictionaries : public Dictionaries {
 protected:
  void SetUp() override {
    Dictionaries::SetUp();
    word_list_dir() = path("lists");
    ASSERT_EQ(mkdir(word_list_dir().c_str(), 0700), 0);
    mode_services.n_modes = test_n_modes;
    mode_services.mode_at = test_mode_at;
  }
  void install_lists() {
    ASSERT_TRUE(write_file(word_list_dir() + "/french", FRENCH_LIST));
    ASSERT_TRUE(write_file(word_list_dir() + "/american-english", "yawing\nthorough\nword\n"));
  }
  static constexpr const char* FRENCH_LIST =
      "abasourdi\n\xc3\xa9"
      "cran\nplusieurs\nc\xc5\x93ur\nmot\n";
};
}  // namespace

TEST_F(MadeDictionaries, MissingDictionaryIsMadeAtItsFirstNeed) {
  install_lists();
  QuelmMode text, html;
  test_modes = {&text, &html};
  std::string fr = path(".fr_dict.gz"), en = path(".en_dict.gz");
  EXPECT_EQ(load(text, fr, DictKind::MAIN), "");
  EXPECT_EQ(load(text, en, DictKind::ALT), "");
  EXPECT_EQ(load(html, en, DictKind::MAIN), "");
  // Nothing is made while the modes are built: only when a check needs it.
  EXPECT_EQ(dir_entries(dir_), std::vector<std::string>{"lists"});
  EXPECT_TRUE(provide_dictionaries(&text, false));
  EXPECT_EQ(dir_entries(dir_), (std::vector<std::string>{".en_dict.gz", ".fr_dict.gz", "lists"}));
  EXPECT_EQ(gunz(read_file(fr)),
            "abasourdi\n\xe9"
            "cran\nmot\nplusieurs\n");
  EXPECT_EQ(gunz(read_file(en)), "thorough\nuncranked\nword\nyawing\n");
  EXPECT_EQ(text.main_lang, 0u);
  EXPECT_EQ(text.alt_lang, 1u);
  EXPECT_EQ(text.n_main_dict, 4);
  // Every mode naming a made dictionary has it.
  EXPECT_EQ(html.main_dict, text.alt_dict);
  EXPECT_EQ(html.main_lang, 1u);
  // In order: the next run reads it as it is.
  ino_t made = inode(fr);
  process_state::reset_for_tests(process_state::DICTIONARIES);
  QuelmMode next;
  EXPECT_EQ(load(next, fr, DictKind::MAIN), "");
  EXPECT_EQ(next.main_lang, 0u);
  EXPECT_EQ(inode(fr), made);
}

TEST_F(MadeDictionaries, AFileOfTheUsersIsNeverReplaced) {
  install_lists();
  std::string fr = path(".fr_dict.gz"), en = path(".en_dict.gz");
  std::string mine = gz("mot\n");  // no marker word: its language stays unknown
  ASSERT_TRUE(write_file(fr, mine));
  QuelmMode m;
  test_modes = {&m};
  load(m, fr, DictKind::MAIN);
  EXPECT_EQ(load(m, en, DictKind::ALT), "");
  // One that appears after the start is read when it is needed, not made over.
  ASSERT_TRUE(write_file(en, "word\n"));
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(provide_dictionaries(&m, true));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Cannot infer the language of the dictionary: '" + en + "'\n");
  EXPECT_EQ(read_file(fr), mine);
  EXPECT_EQ(read_file(en), "word\n");
  EXPECT_EQ(m.n_alt_dict, 1);
  // The safe writer makes such a file only where nothing lies.
  safe_file::Options opt;
  opt.no_replace = true;
  std::string why;
  EXPECT_FALSE(safe_file::write(en, std::string("other\n"), opt, &why));
  EXPECT_EQ(why, "File exists: " + en);
  EXPECT_EQ(read_file(en), "word\n");
}

TEST_F(MadeDictionaries, WithoutWordListsNothingIsWrittenAndTheMessageSaysWhatToInstall) {
  QuelmMode m("Text");
  test_modes = {&m};
  std::string fr = path(".fr_dict.gz"), en = path(".en_dict.gz");
  load(m, fr, DictKind::MAIN);
  load(m, en, DictKind::ALT);
  EXPECT_FALSE(provide_dictionaries(&m, false));
  EXPECT_EQ(dir_entries(dir_), std::vector<std::string>{"lists"});
  EXPECT_EQ(dictionary_problem(&m, -1),
            "No dictionary for the Text mode: install wfrench or wamerican");
  EXPECT_EQ(dictionary_problem(&m, DictKind::ALT),
            "No alternate dictionary for the Text mode: install wamerican");
  // Once a list is installed, the next command makes the dictionary.
  install_lists();
  EXPECT_TRUE(provide_dictionaries(&m, true));
  EXPECT_EQ(dictionary_problem(&m, -1), "");
  // A name of no known language, and a place where nothing can be written.
  QuelmMode other("Other");
  load(other, path("words.gz"), DictKind::MAIN);
  load(other, path("no/such/dir/.fr_dict.gz"), DictKind::ALT);
  test_modes = {&other};
  EXPECT_FALSE(provide_dictionaries(&other, true));
  EXPECT_EQ(dictionary_problem(&other, DictKind::MAIN),
            "No dictionary for the Other mode: '" + path("words.gz") + "' is missing");
  std::string alt = dictionary_problem(&other, DictKind::ALT);
  EXPECT_EQ(alt.rfind("No alternate dictionary for the Other mode: cannot make '" +
                          path("no/such/dir/.fr_dict.gz") + "': ",
                      0),
            0u)
      << alt;
}
