// The base helpers: path normalising, "~" expansion and resolving, the whole-file reader,
// contrast, and the characters kept as UTF-8.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "base/logic/contrast.h"
#include "base/logic/paths.h"
#include "base/logic/read_file.h"
#include "base/logic/utf8_chars.h"
#include "support/test_env.h"

TEST(Paths, NormaliseTable) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"/a/./b/../c//", "/a/c"},
      {"/..", "/"},
      {"/../a", "/a"},
      {"//a//b/", "/a/b"},
      {"/", "/"},
      {"///", "/"},
      {"/a/..", "/"},
      {"a/../..", ""},
      {"a/b/./", "a/b"},
      {"../x", "x"},
      {".", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(paths::normalise(c.in), c.out) << c.in;
}

TEST(Paths, TildeExpansion) {
  const char* old = getenv("HOME");
  std::string saved = old ? old : "";
  setenv("HOME", "/home/me", 1);
  std::string n = "~";
  EXPECT_TRUE(paths::expand_tilde(n));
  EXPECT_EQ(n, "/home/me");
  n = "~/a/b";
  EXPECT_TRUE(paths::expand_tilde(n));
  EXPECT_EQ(n, "/home/me/a/b");
  n = "~root/x";
  EXPECT_TRUE(paths::expand_tilde(n));
  EXPECT_EQ(n, "/root/x");
  n = "~no-such-user-q/x";  // an unknown user leaves a name
  EXPECT_FALSE(paths::expand_tilde(n));
  EXPECT_EQ(n, "~no-such-user-q/x");
  EXPECT_EQ(paths::absolute("~/d/./x/../f", "/elsewhere"), "/home/me/d/f");
  EXPECT_EQ(paths::absolute("f", "/dir/"), "/dir/f");
  // Without HOME, the password database gives the home directory.
  unsetenv("HOME");
  EXPECT_FALSE(paths::home_dir().empty());
  if (old) setenv("HOME", saved.c_str(), 1);
}

TEST(Paths, HomeExpansionWithAGivenHome) {
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"~", "/h"},
      {"~/a/b", "/h/a/b"},
      {"~root/x", "~root/x"},  // "~user" stays a name
      {"a/~/b", "a/~/b"},
      {"", ""},
      {"~~", "~~"},
  };
  for (const Case& c : cases) EXPECT_EQ(paths::expand_home(c.in, "/h"), c.out) << c.in;
}

TEST(Paths, HomeShortenedForShowing) {
  struct Case {
    const char *path, *home, *out;
  } cases[] = {
      {"/h/a/b", "/h", "~/a/b"}, {"/h", "/h/", "~"},    {"/hx/a", "/h", "/hx/a"},
      {"/h/a", "", "/h/a"},      {"/h/a", "/", "/h/a"}, {"a/h", "/h", "a/h"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(paths::shorten_home(c.path, c.home), c.out) << c.path << " " << c.home;
}

// Every name the program opens or records goes through here: from the start directory, from a
// directory given (relative ones under the start), "~" expanded, never cut.
TEST(Paths, ResolvedFromAStartDirectory) {
  const char* old = getenv("HOME");
  std::string saved = old ? old : "";
  setenv("HOME", "/home/me", 1);
  struct Case {
    const char *start, *dir, *name, *out;
  } cases[] = {
      {"/s", nullptr, "a/./b/../c/", "/s/a/c"},  // a relative name: from the start
      {"/s/t", nullptr, "../u", "/s/u"},
      {"/s", nullptr, "/v/../../w", "/w"},  // an absolute one: the start plays no part
      {"/s", "/d/", "e", "/d/e"},           // a directory given
      {"/s", "sub", "f", "/s/sub/f"},       // a relative directory lies under the start
      {"/s", "sub/..", nullptr, "/s"},      // no name: the directory itself
      {"/s", nullptr, nullptr, "/s"},
      {"/s", "/d", "[x]", "[x]"},  // taken whole, as an absolute name
      {"/s", nullptr, "~/a", "/home/me/a"},
      {"/s", "/d", "~root", "/root"},
      {"/s", nullptr, "~no-such-user-q", "/s/~no-such-user-q"},  // an unknown user: a name
  };
  for (const Case& c : cases)
    EXPECT_EQ(paths::resolve(c.start, c.dir, c.name).value_or("(none)"), c.out)
        << c.start << " " << (c.dir ? c.dir : "null") << " " << (c.name ? c.name : "null");
  // No start directory: the current one.
  EXPECT_EQ(paths::resolve("", nullptr, "f"), paths::normalise(paths::current_dir() + "/f"));
  // Longer than a path: refused, not cut.
  EXPECT_FALSE(paths::resolve("/s", nullptr, std::string(5000, 'd').c_str()));
  if (old)
    setenv("HOME", saved.c_str(), 1);
  else
    unsetenv("HOME");
}

TEST(ReadFile, StatusesAndLimits) {
  std::string dir = quelm_test::make_temp_dir("read");
  std::string file = dir + "/f";
  ASSERT_TRUE(quelm_test::write_file(file, "0123456789"));
  read_file::Result r = read_file::whole(file, 10);
  EXPECT_EQ(r.status, read_file::Status::OK);
  EXPECT_EQ(r.data, "0123456789");
  r = read_file::whole(file, 9);
  EXPECT_EQ(r.status, read_file::Status::TOO_LARGE);
  EXPECT_TRUE(r.data.empty());
  read_file::Options cut;
  cut.cut_at_limit = true;
  r = read_file::whole(file, 4, cut);
  EXPECT_EQ(r.status, read_file::Status::OK);
  EXPECT_EQ(r.data, "0123");
  EXPECT_EQ(read_file::whole(dir + "/none", 10).status, read_file::Status::MISSING);
  EXPECT_EQ(read_file::whole(file + "/under", 10).status, read_file::Status::MISSING);
  EXPECT_EQ(read_file::whole(dir, 10).status, read_file::Status::NOT_REGULAR);
  std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(read_file::whole(fifo, 10).status, read_file::Status::NOT_REGULAR);  // no hang
}

TEST(Contrast, RatiosAndABackgroundThatReads) {
  EXPECT_NEAR(contrast::ratio(0x00000000, 0xFFFFFF00), 21.0, 1e-9);
  EXPECT_NEAR(contrast::ratio(0xCAB78D00, 0xCAB78D00), 1.0, 1e-9);
  EXPECT_NEAR(contrast::ratio(0xFFFF0000, 0xCAB78D00), 1.83, 0.01);  // yellow on the banner's tan
  struct Case {
    unsigned text, background;
    bool kept, darker;
  } cases[] = {
      {0xFFFF0000, 0xCAB78D00, false, true},   // light text on a light background: darker
      {0xFFFF0000, 0xBAD2EA00, false, true},   // and on the super-user's blue
      {0xFFFF0000, 0x20202000, true, false},   // already reads
      {0x20202000, 0x40404000, false, false},  // dark text on a dark background: lighter
      {0x80808000, 0x80808000, false, true},   // mid grey: the darker side reads first
  };
  for (const Case& c : cases) {
    unsigned b = contrast::readable_background(c.text, c.background, 4.5);
    SCOPED_TRACE(std::to_string(c.text) + " on " + std::to_string(c.background));
    EXPECT_GE(contrast::ratio(c.text, b), 4.5);
    EXPECT_EQ(b == c.background, c.kept);
    if (!c.kept) {
      EXPECT_EQ(contrast::luminance(b) < contrast::luminance(c.background), c.darker);
    }
  }
}

// Characters kept as UTF-8: a sequence is whole only with all its continuation bytes before the
// end, a continuation byte is inside one only when its lead stands at or after lo, and letters
// of other scripts are told from signs, punctuation and emoji.
TEST(Utf8Chars, SequencesTheirBytesAndLetters) {
  const std::string text =
      "a\xD0\xBB\xF0\x9F\x87\xAB\xE9"
      "b\xC3";
  auto at = [&](size_t i) { return reinterpret_cast<const unsigned char*>(text.data()) + i; };
  const unsigned char* lo = at(0);
  const unsigned char* end = at(text.size());
  const int lengths[] = {1, 2, 1, 4, 1, 1, 1, 1, 1, 1};  // char_length at each byte
  const bool inside[] = {false, false, true, false, true, true, true, false, false, false};
  for (size_t i = 0; i < text.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(utf8_chars::char_length(at(i), end), lengths[i]);
    EXPECT_EQ(utf8_chars::inside(lo, at(i), end), inside[i]);
    EXPECT_EQ(utf8_chars::char_start(lo, at(i), end), at(i == 2 ? 1 : i >= 4 && i <= 6 ? 3 : i));
  }
  EXPECT_FALSE(utf8_chars::inside(at(2), at(2), end));      // its lead lies before lo
  EXPECT_FALSE(utf8_chars::inside(lo, at(2), at(2)));       // at the end
  EXPECT_EQ(utf8_chars::sequence_length(at(1), at(2)), 0);  // cut by the end
  EXPECT_EQ(utf8_chars::char_length_before(lo, at(3)), 2);
  EXPECT_EQ(utf8_chars::char_length_before(lo, at(7)), 4);
  EXPECT_EQ(utf8_chars::char_length_before(at(4), at(7)), 1);  // its lead lies before lo
  EXPECT_EQ(utf8_chars::char_length_before(lo, at(8)), 1);
  const struct {
    const char* seq;
    bool letter;
  } letters[] = {
      {"\xD0\xBB", true},           // Cyrillic л
      {"\xCE\xB1", true},           // Greek alpha
      {"\xD7\xA9", true},           // Hebrew shin
      {"\xE4\xB8\xAD", true},       // an ideograph
      {"\xE3\x81\x82", true},       // hiragana a
      {"\xCC\x81", true},           // a combining acute accent
      {"\xF0\xA0\x80\x80", true},   // an ideograph of the supplementary plane
      {"\xC2\xAB", false},          // « written in UTF-8
      {"\xC3\x97", false},          // ×
      {"\xE2\x80\x9C", false},      // a quotation mark
      {"\xE3\x80\x82", false},      // the ideographic full stop
      {"\xF0\x9F\x87\xAB", false},  // a regional indicator (half a flag)
      {"\xF0\x9F\x98\x80", false},  // an emoji
      {"\xD0", false},              // not a whole sequence
  };
  for (const auto& l : letters) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(l.seq);
    EXPECT_EQ(utf8_chars::letter(p, int(strlen(l.seq))), l.letter) << l.seq;
  }
}
