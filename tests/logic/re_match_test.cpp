// The modes' anchored matcher: a table of patterns, its agreement with a plain backtracking
// search, its pattern sizes, and its time on pathological patterns.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "modes/logic/QuelmMode.h"
#include "modes/logic/re_match.h"

namespace {

struct Case {
  const char* pattern;
  const char* text;
  int expected;
  int group_offset;  // where the group (or the match) starts in text; -1: not checked
};

int run(const char* pattern, const std::string& text, int* group_offset = nullptr) {
  const unsigned char* t = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* g = nullptr;
  int r = mode_re::match(pattern, t, t + text.size(), &g);
  if (group_offset) *group_offset = g ? static_cast<int>(g - t) : -1;
  return r;
}

TEST(ModeReMatch, TableOfPatterns) {
  const Case cases[] = {
      // Repetition: a, b, star, c and a, b, plus, c.
      {"ab*c", "ac", 2, 0},
      {"ab*c", "abc", 3, 0},
      {"ab*c", "abbbcx", 5, 0},
      {"ab+c", "ac", 0, -1},
      {"ab+c", "abbc", 4, 0},
      // The group: its length, and its start.
      {"x\\(y*\\)z", "xyyz", 2, 1},
      {"#include \"\\(.*\\)\"", "#include \"a.h\" x", 3, 10},
      {"\\(ab", "abc", 2, 0},  // an open group alone: the length matched
      {"a\\)b", "ab", 2, 0},   // a close without an open counts for nothing
      // Laziness: the shortest repetition that lets the rest match.
      {"a.*b", "axbxb", 3, 0},
      {"/\\*.*\\*/", "/* a */ b */", 7, 0},
      {"\"", "\"abc\"", 1, 0},
      // Anchoring: the match starts at the text.
      {"bc", "abc", 0, -1},
      {"^ab", "ab", 2, 0},  // a leading ^ is ignored here
      // Elements.
      {".", "\n", 1, 0},
      {"$", "\nx", 1, 0},
      {"a$", "a", 0, -1},  // $ is a newline, not the end of the text
      {"[a-c]+", "abcd", 1, 0},
      {"[a-c]+d", "abcd", 4, 0},
      {"[^a-c]", "d", 1, 0},
      {"[^a-c]", "b", 0, -1},
      {"[$]", "\n", 1, 0},
      {"[]x]", "]", 1, 0},
      {"[\\]]", "]", 1, 0},
      {"[a\\-z]", "-", 1, 0},
      {"[-a]", "-", 1, 0},
      {"\\*", "*", 1, 0},
      {"\\$", "$", 1, 0},
      {"*a", "*a", 2, 0},  // a star with nothing before it is itself
      {"\\(*\\)", "*", 1, 0},
      {"a**", "aaa", 0, -1},  // the second star adds nothing; the lazy star takes none
      {"\\", "\\", 1, 0},
      {"\xe9+", "\xe9\xe9", 1, 0},
      // No match, an empty match, an ill-formed pattern.
      {"", "abc", 0, -1},
      {"a*", "aaa", 0, -1},
      {"\\(\\)a", "a", 0, -1},
      {"[abc", "a", 0, -1},
      {"[", "[", 0, -1},
  };
  for (const Case& c : cases) {
    int g = -2;
    EXPECT_EQ(run(c.pattern, c.text, &g), c.expected) << c.pattern << " on " << c.text;
    if (c.group_offset >= 0) {
      EXPECT_EQ(g, c.group_offset) << c.pattern << " on " << c.text;
    }
  }
}

// A character kept as UTF-8 (л is D0 BB, the flag of France F0 9F 87 AB F0 9F 87 B7) is one
// character outside Latin-1: `.` and negated classes take it whole, a byte or a class of Latin-1
// signs never takes one of its bytes, and the same character written in the pattern matches it.
TEST(ModeReMatch, ACharacterKeptAsUtf8IsOneCharacter) {
  const Case cases[] = {
      {"a.b",
       "a\xD0\xBB"
       "b",
       4, 0},
      {"a..b",
       "a\xD0\xBB"
       "b",
       0, -1},
      {"\xAB[^\xBB]*\xBB", "\xAB\xD0\xBB\xD0\xB0\xBB", 6, 0},
      {"\xAB.*\xBB", "\xAB\xD0\xBB\xBB", 4, 0},
      {"[\xAB\xBB]", "\xD0\xBB", 0, -1},
      {"\xD0", "\xD0\xBB", 0, -1},
      {"\xD0\xBB+!", "\xD0\xBB\xD0\xBB!", 5, 0},
      {"\xE3\x80\x8C.*\xE3\x80\x8D", "\xE3\x80\x8Cx\xE3\x80\x8D", 7, 0},
      {"x\\(.\\)", "x\xF0\x9F\x87\xAB", 4, 1},
      {"[^a-z]", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", 4, 0},
      // A sequence cut by the end of the range is bytes.
      {".", "\xD0", 1, 0},
  };
  for (const Case& c : cases) {
    int g = -2;
    EXPECT_EQ(run(c.pattern, c.text, &g), c.expected) << c.pattern << " on " << c.text;
    if (c.group_offset >= 0) {
      EXPECT_EQ(g, c.group_offset) << c.pattern << " on " << c.text;
    }
  }
}

TEST(ModeReMatch, StopsAtTheEndOfItsRange) {
  // The bytes after the range are never read: a match that would need them fails.
  std::string text = "abcabc";
  const unsigned char* t = reinterpret_cast<const unsigned char*>(text.data());
  EXPECT_EQ(mode_re::match("abc", t, t + 2), 0);
  EXPECT_EQ(mode_re::match("ab", t, t + 2), 2);
  EXPECT_EQ(mode_re::match("a.*c", t, t + 3), 3);
  EXPECT_EQ(mode_re::match("a.*x", t, t + 6), 0);
  EXPECT_EQ(mode_re::match("a", t, t), 0);
  // A heap block of exactly the range: the sanitizers catch any read past it.
  std::vector<unsigned char> exact(t, t + 3);
  EXPECT_EQ(mode_re::match("abc.*", exact.data(), exact.data() + exact.size()), 3);
  EXPECT_EQ(mode_re::match("a[^x]*d", exact.data(), exact.data() + exact.size()), 0);
  // A NUL inside the range is text.
  std::string with_nul("a\0b", 3);
  EXPECT_EQ(run("a.b", with_nul), 3);
}

// A plain recursive backtracking reading of the rules, for short patterns and texts.
struct Ref {
  struct El {
    int kind;  // 0 byte, 1 any, 2 class, 3 open, 4 close
    unsigned char byte;
    std::vector<bool> set;
    bool star;
  };
  std::vector<El> els;
  bool ok = true;
  const unsigned char *text, *end, *gs, *ge;
  bool opened, closed;

  explicit Ref(const char* p) {
    if (*p == '^') p++;
    bool have = false, repeated = false;
    while (*p) {
      El e{0, 0, {}, false};
      if (*p == '\\') {
        if (p[1] == '(' || p[1] == ')') {
          e.kind = p[1] == '(' ? 3 : 4;
          els.push_back(e);
          have = false;
          p += 2;
          continue;
        }
        e.byte = p[1] ? p[1] : '\\';
        p += p[1] ? 2 : 1;
      } else if ((*p == '*' || *p == '+') && have) {
        if (!repeated) {
          El last = els.back();
          last.star = true;
          if (*p == '+') {
            els.push_back(last);
          } else {
            els.back() = last;
          }
        }
        repeated = true;
        p++;
        continue;
      } else if (*p == '.') {
        e.kind = 1;
        p++;
      } else if (*p == '[') {
        e.kind = 2;
        e.set.assign(256, false);
        p++;
        bool neg = *p == '^';
        if (neg) p++;
        bool first = true;
        for (;;) {
          if (!*p) {
            ok = false;
            return;
          }
          if (*p == ']' && !first) {
            p++;
            break;
          }
          first = false;
          auto one = [&](unsigned char& c) {
            if (*p == '\\') {
              if (!p[1]) return false;
              c = p[1];
              p += 2;
              return true;
            }
            c = *p == '$' ? '\n' : *p;
            p++;
            return true;
          };
          unsigned char lo, hi;
          if (!one(lo)) {
            ok = false;
            return;
          }
          hi = lo;
          if (p[0] == '-' && p[1] && p[1] != ']') {
            p++;
            if (!one(hi)) {
              ok = false;
              return;
            }
          }
          for (int c = lo; c <= hi; c++) e.set[c] = true;
        }
        if (neg)
          for (int c = 0; c < 256; c++) e.set[c] = !e.set[c];
      } else {
        e.byte = *p == '$' ? '\n' : *p;
        p++;
      }
      els.push_back(e);
      have = true;
      repeated = false;
    }
  }
  bool accepts(const El& e, unsigned char c) const {
    return e.kind == 1 || (e.kind == 0 && e.byte == c) || (e.kind == 2 && e.set[c]);
  }
  // The end of the match of els[i..] at p, or null; gs/ge/opened/closed as on the found path.
  const unsigned char* go(size_t i, const unsigned char* p) {
    if (i == els.size()) return p;
    const El& e = els[i];
    if (e.kind == 3) {
      auto s = std::make_tuple(gs, opened, closed);
      gs = p;
      opened = true;
      closed = false;
      if (const unsigned char* r = go(i + 1, p)) return r;
      std::tie(gs, opened, closed) = s;
      return nullptr;
    }
    if (e.kind == 4) {
      auto s = std::make_tuple(ge, closed);
      if (opened) {
        ge = p;
        closed = true;
      }
      if (const unsigned char* r = go(i + 1, p)) return r;
      std::tie(ge, closed) = s;
      return nullptr;
    }
    if (e.star) {
      for (const unsigned char* q = p;; q++) {
        if (const unsigned char* r = go(i + 1, q)) return r;
        if (q >= end || !accepts(e, *q)) return nullptr;
      }
    }
    if (p < end && accepts(e, *p)) return go(i + 1, p + 1);
    return nullptr;
  }
  int match(const unsigned char* t, const unsigned char* e, const unsigned char** g) {
    text = t;
    end = e;
    gs = ge = nullptr;
    opened = closed = false;
    *g = t;
    if (!ok) return 0;
    const unsigned char* r = go(0, t);
    if (!r) return 0;
    if (closed) {
      *g = gs;
      return static_cast<int>(ge - gs);
    }
    return static_cast<int>(r - t);
  }
};

TEST(ModeReMatch, AgreesWithABacktrackingSearch) {
  std::mt19937 rng(20261212);
  const char atoms[] = {'a', 'b', '.', '*', '+', '$', '\n', '^'};
  const char* pieces[] = {"\\(", "\\)", "[ab]", "[^a]", "\\*", "[a-b$]"};
  for (int n = 0; n < 20000; n++) {
    std::string pat;
    int len = 1 + rng() % 7;
    for (int i = 0; i < len; i++) {
      if (rng() % 4 == 0) {
        pat += pieces[rng() % 6];
      } else {
        pat += atoms[rng() % 8];
      }
    }
    std::string text;
    int tl = rng() % 9;
    for (int i = 0; i < tl; i++) text += "ab\n*"[rng() % 4];
    const unsigned char* t = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* g1 = nullptr;
    const unsigned char* g2 = nullptr;
    Ref ref(pat.c_str());
    int want = ref.match(t, t + text.size(), &g2);
    int got = mode_re::match(pat.c_str(), t, t + text.size(), &g1);
    ASSERT_EQ(got, want) << "pattern '" << pat << "' text '" << text << "'";
    if (want > 0) {
      ASSERT_EQ(g1, g2) << "pattern '" << pat << "' text '" << text << "'";
    }
  }
}

TEST(ModeReMatch, PathologicalPatternsTakeLinearTime) {
  // Nested lazy repetitions that fail at the end: a backtracking search would take time
  // exponential in the number of stars.
  std::string text(20000, 'a');
  std::string pat;
  for (int i = 0; i < 12; i++) pat += "a*";
  pat += "b";
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(run(pat.c_str(), text), 0);
  unsigned long steps = mode_re::last_steps();
  EXPECT_LT(steps, 100ul * text.size());  // a bounded number of moves per byte and element
  text += "b";
  EXPECT_EQ(run(pat.c_str(), text), static_cast<int>(text.size()));
  EXPECT_EQ(run(".*.*.*.*.*x", std::string(50000, 'y')), 0);
  EXPECT_LT(mode_re::last_steps(), 40ul * 50000);
  auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
          .count();
  EXPECT_LT(ms, 5000);
}

TEST(ModeReMatch, LengthOfPatterns) {
  struct L {
    const char* pattern;
    int expected;
    bool fixed;
    const char* rewritten;
  } cases[] = {
      {"while", 5, true, "while"},
      {"\\*\\*", 2, true, "**"},
      {"a\\ b", 3, true, "a b"},
      {"$", 1, true, "$"},
      {"^", 1, true, "^"},
      {"^=", 2, true, "^="},
      {"#[a-z]", 2, false, "#[a-z]"},
      {"^#[a-z]", 2, false, "^#[a-z]"},
      {"a.c", 3, false, "a.c"},
      {"\\(ab\\)c", 3, false, "\\(ab\\)c"},
      {"ab*", -1, false, "ab*"},
      {"a+", -1, false, "a+"},
      {"*", 1, true, "*"},
      {"[ab", -2, false, "[ab"},
      {"x*[", -2, false, "x*["},
      {"", 0, true, ""},
  };
  for (const L& c : cases) {
    std::vector<char> p(c.pattern, c.pattern + strlen(c.pattern) + 1);
    bool fixed = !c.fixed;
    EXPECT_EQ(QuelmMode::re_length(p.data(), fixed), c.expected) << c.pattern;
    if (c.expected >= 0) {
      EXPECT_EQ(fixed, c.fixed) << c.pattern;
    }
    EXPECT_STREQ(p.data(), c.rewritten) << c.pattern;
  }
}

TEST(ModeReMatch, AlternativesAndTheModeEntryPoints) {
  std::string line = "source ~/x.rc\n";
  const unsigned char* t = reinterpret_cast<const unsigned char*>(line.data());
  const unsigned char* e = t + line.size();
  EXPECT_EQ(QuelmMode::xre_match("include \\(.*\\)$|source \\(.*\\)$", t, e), 6);
  EXPECT_EQ(QuelmMode::the_match, t + 7);
  EXPECT_EQ(QuelmMode::xre_match("a|b|", t, e), 0);
  // Alternatives after the 32nd are dropped.
  std::string many;
  for (int i = 0; i < 32; i++) many += "x|";
  EXPECT_EQ(QuelmMode::xre_match((many + "s").c_str(), t, e), 0);
  many.pop_back();
  EXPECT_EQ(QuelmMode::xre_match((many + "s").c_str(), t, e), 0);
  std::string fewer;
  for (int i = 0; i < 31; i++) fewer += "x|";
  EXPECT_EQ(QuelmMode::xre_match((fewer + "s").c_str(), t, e), 1);
  EXPECT_EQ(QuelmMode::re_match("so", "source"), 2);
  EXPECT_EQ(QuelmMode::re_match("so", nullptr), 0);
}

}  // namespace
