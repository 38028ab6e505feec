// Plain search: the skip tables in both directions, folding of case and accents,
// the tables' reset between searches, and reads kept inside the given range.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "widget/logic/plain_search.h"

namespace {

using plain_search::iso2ascii;

class PlainSearch : public ::testing::Test {
 protected:
  void SetUp() override { plain_search::reset_tables(); }
};

// The text in a buffer of exactly its size: a read past either end shows under ASan.
struct Text {
  std::unique_ptr<unsigned char[]> bytes;
  size_t n;
  explicit Text(const std::string& s)
      : bytes(new unsigned char[s.size() ? s.size() : 1]), n(s.size()) {
    memcpy(bytes.get(), s.data(), n);
  }
  const unsigned char* at(size_t i) const { return bytes.get() + i; }
  const unsigned char* end() const { return bytes.get() + n; }
  long offset(const unsigned char* p) const { return p ? long(p - bytes.get()) : -1; }
};

const unsigned char* pat(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// Forward: offset of the match end; backward: offset of the match start; -1 none.
long fwd(const std::string& text, const std::string& p, size_t from, bool exact = true) {
  Text t(text);
  return t.offset(plain_search::forward(pat(p), p.size(), t.at(from), t.end(), exact));
}
long bwd(const std::string& text, const std::string& p, size_t from, bool exact = true) {
  Text t(text);
  return t.offset(plain_search::backward(pat(p), p.size(), t.at(from), t.at(0), t.end(), exact));
}

TEST_F(PlainSearch, FoldingTable) {
  EXPECT_EQ(iso2ascii['A'], 'a');
  EXPECT_EQ(iso2ascii['Z'], 'z');
  EXPECT_EQ(iso2ascii['a'], 'a');
  EXPECT_EQ(iso2ascii[0x0B], 0x0D);
  EXPECT_EQ(iso2ascii[0xA2], 0xA3);
  const char* letters = "aaaaaaaceeeeiiiidnoooooxouuuuybb";
  for (int i = 0; i < 32; i++) {
    EXPECT_EQ(iso2ascii[0xC0 + i], letters[i]) << i;
    EXPECT_EQ(iso2ascii[0xE0 + i], letters[i]) << i;
  }
  // Emoji, symbols and everything else stay themselves.
  for (int c : {0x00, 0x0A, 0x40, 0x5B, 0x7F, 0x80, 0x9F, 0xA0, 0xA3, 0xA4, 0xAA, 0xB4, 0xBA, 0xBF})
    EXPECT_EQ(iso2ascii[c], c) << c;
}

TEST_F(PlainSearch, Forward) {
  const struct {
    const char* text;
    const char* pattern;
    size_t from;
    long end;
  } cases[] = {
      {"xxab", "ab", 0, 4},
      {"abxxab", "ab", 1, 6},
      {"abxxab", "ab", 0, 2},
      {"aaaa", "b", 0, -1},  // an absent byte: whole-length steps, then nothing
      {"abcabd", "abd", 0, 6},
      {"ab", "abc", 0, -1},
      {"abc", "", 1, 1},  // an empty pattern matches at from
      {"", "a", 0, -1},
      {"a\nb", "a\nb", 0, 3},
      {"xababac", "abac", 0, 7},  // the skip after a partial match
      {"ba", "a", 0, 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fwd(c.text, c.pattern, c.from), c.end) << c.pattern << " in " << c.text;
  // The limit: a match must end at or before it.
  Text t("xxabab");
  EXPECT_EQ(plain_search::forward(pat("ab"), 2, t.at(0), t.at(3), true), nullptr);
  EXPECT_EQ(t.offset(plain_search::forward(pat("ab"), 2, t.at(0), t.at(4), true)), 4);
}

TEST_F(PlainSearch, Backward) {
  const struct {
    const char* text;
    const char* pattern;
    size_t from;
    long start;
  } cases[] = {
      // An occurrence starting exactly at from is skipped.
      {"ab ab ab", "ab", 6, 3},
      {"ab ab ab", "ab", 3, 0},
      {"ab ab ab", "ab", 0, -1},
      // From inside an occurrence, that occurrence.
      {"abc", "bc", 2, 1},
      {"xabc", "bc", 3, 2},
      // A one-byte pattern may sit on from unless it starts exactly there.
      {"a", "a", 0, -1},
      {"ba", "a", 1, -1},
      {"ab", "a", 1, 0},
      // From the end of the text: the last occurrence.
      {"abab", "ab", 4, 2},
      {"abcabd", "abc", 6, 0},
      {"", "a", 0, -1},
      {"abc", "", 1, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(bwd(c.text, c.pattern, c.from), c.start)
        << c.pattern << " in " << c.text << " from " << c.from;
  // The limit: a match must start at or after it.
  Text t("abxab");
  EXPECT_EQ(plain_search::backward(pat("ab"), 2, t.at(5), t.at(1), t.end(), true), t.at(3));
  EXPECT_EQ(plain_search::backward(pat("ab"), 2, t.at(3), t.at(1), t.end(), true), nullptr);
}

TEST_F(PlainSearch, FoldingIgnoresCaseAndAccents) {
  const std::string strasse = std::string("stra\xDF") + "e";
  EXPECT_EQ(fwd(strasse, "strasse", 0, false), -1);  // the sharp s folds to b
  EXPECT_EQ(fwd(strasse, "strabe", 0, false), 6);
  EXPECT_EQ(fwd("the elan", "\xC9lan", 0, false), 8);
  EXPECT_EQ(fwd("\xC9LAN", "elan", 0, false), 4);
  EXPECT_EQ(fwd("\xC9LAN", "elan", 0, true), -1);
  EXPECT_EQ(fwd("caf\xE9", "CAFE", 0, false), 4);
  // Emoji are never folded together.
  EXPECT_EQ(fwd("\x81\x80", "\x80", 0, false), 2);
  EXPECT_EQ(fwd("\x81", "\x80", 0, false), -1);
  EXPECT_EQ(bwd("Elan \xE9lan", "ELAN", 9, false), 5);
}

TEST_F(PlainSearch, FoldedBackwardSearchMovesOn) {
  // An occurrence at from that differs only in case is the one at point: a
  // repeated backward search must not find it again.
  EXPECT_EQ(bwd("aA", "a", 1, false), 0);
  EXPECT_EQ(bwd("xAB ab AB", "ab", 7, false), 4);
  EXPECT_EQ(bwd("xAB ab AB", "ab", 4, false), 1);
}

TEST_F(PlainSearch, TablesAreResetBetweenSearches) {
  // A folding search leaves z (folded from Z) at distance 9; an exact search for
  // a pattern without it must not skip by that stale distance.
  EXPECT_EQ(fwd("Zxxxxxxxxx", "Zxxxxxxxxx", 0, false), 10);
  EXPECT_EQ(fwd("xzab", "ab", 0, true), 4);
  EXPECT_EQ(bwd("xxxxxxxxxZ", "xxxxxxxxxZ", 10, false), 0);
  EXPECT_EQ(bwd("abzx", "ab", 4, true), 0);
}

TEST_F(PlainSearch, PatternLengthLimit) {
  std::string p256(256, 'q'), p257(257, 'q');
  std::string text = "x" + p257;
  EXPECT_EQ(fwd(text, p256, 0), 257);
  EXPECT_EQ(fwd(text, p257, 0), -1);
  EXPECT_EQ(bwd(text, p256, text.size()), 2);
  EXPECT_EQ(bwd(text, p257, text.size()), -1);
}

// The nearest match by brute force, with the same rules.
bool eq(unsigned char a, unsigned char b, bool exact) {
  return exact ? a == b : iso2ascii[a] == iso2ascii[b];
}
bool match_at(const std::string& t, size_t i, const std::string& p, bool exact) {
  if (i + p.size() > t.size()) return false;
  for (size_t k = 0; k < p.size(); k++)
    if (!eq(t[i + k], p[k], exact)) return false;
  return true;
}

TEST_F(PlainSearch, AgreesWithBruteForce) {
  std::mt19937 rng(7);
  const char alphabet[] = "aAb\xE1\xC1\x80z";
  for (int iter = 0; iter < 30000; iter++) {
    std::string t, p;
    for (int n = int(rng() % 24); n > 0; n--) t += alphabet[rng() % 7];
    for (int n = 1 + int(rng() % 4); n > 0; n--) p += alphabet[rng() % 7];
    bool exact = rng() % 2;
    size_t from = rng() % (t.size() + 1);
    long want = -1;
    for (size_t i = from; i + p.size() <= t.size(); i++)
      if (match_at(t, i, p, exact)) {
        want = long(i + p.size());
        break;
      }
    ASSERT_EQ(fwd(t, p, from, exact), want) << p << " in " << t << " from " << from;
    bool at_point = match_at(t, from, p, exact);
    long b = long(from) - long(at_point ? p.size() : p.size() - 1);
    b = std::min(b, long(t.size()) - long(p.size()));
    want = -1;
    for (; b >= 0; b--)
      if (match_at(t, size_t(b), p, exact)) {
        want = b;
        break;
      }
    ASSERT_EQ(bwd(t, p, from, exact), want) << p << " in " << t << " from " << from;
  }
}

TEST(PlainSearchFindExact, AgreesWithTheLibraryOnEveryPath) {
  // Needles with a rare byte take the memchr scan, common ones the library's
  // search; a text full of the "rare" byte makes the scan give up half-way.
  std::mt19937 rng(9);
  const std::string alphabets[] = {"ab=", "e4e4x", "etaoin ", "Z\n z"};
  for (int iter = 0; iter < 20000; iter++) {
    const std::string& a = alphabets[iter % 4];
    std::string t, p;
    for (int n = int(rng() % 3000); n > 0; n--) t += a[rng() % a.size()];
    for (int n = 1 + int(rng() % 5); n > 0; n--) p += a[rng() % a.size()];
    auto* h = reinterpret_cast<const unsigned char*>(t.data());
    const void* want = memmem(t.data(), t.size(), p.data(), p.size());
    const unsigned char* got = plain_search::find_exact(
        h, t.size(), reinterpret_cast<const unsigned char*>(p.data()), p.size());
    ASSERT_EQ(static_cast<const void*>(got), want) << p;
  }
  // Every match of a run of candidates that fail: the scan hands over to the library.
  std::string t = std::string(100000, '=') + "a=b";
  const unsigned char* h = reinterpret_cast<const unsigned char*>(t.data());
  EXPECT_EQ(plain_search::find_exact(h, t.size(), reinterpret_cast<const unsigned char*>("a=b"), 3),
            h + 100000);
}

}  // namespace
