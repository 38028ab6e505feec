// File-name glob matching: the cases users meet, a naive reference, and patterns
// that would take exponential time in a backtracking matcher.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "base/logic/filename_match.h"

namespace {

// The plain recursive reading of the rules, for small inputs only.
bool reference(const char* p, const char* n) {
  for (;;) {
    char c = *p;
    if (c == '*') {
      if (!p[1]) return true;
      for (; *n; n++)
        if (reference(p + 1, n)) return true;
      return false;
    }
    if (!c) return !*n;
    if (c == '?') {
      if (!*n) return false;
      p++, n++;
      continue;
    }
    if (c == '[' && strchr(p + 1, ']')) {
      const char* q = p + 1;
      bool hit = false;
      while (*q != ']') {
        if (q[1] == '-' && q[2] && q[2] != ']') {
          if (*n && (signed char)*n >= (signed char)q[0] && (signed char)*n <= (signed char)q[2])
            hit = true;
          q += 3;
        } else {
          if (*n && *n == *q) hit = true;
          q++;
        }
      }
      if (!hit || !*n) return false;
      p = q + 1, n++;
      continue;
    }
    if (*n != c) return false;
    p++, n++;
  }
}

}  // namespace

TEST(FilenameMatch, Cases) {
  struct Case {
    const char* pattern;
    const char* name;
    bool expected;
  } cases[] = {
      {"*.[ch]", "main.c", true},
      {"*.[ch]", "main.h", true},
      {"*.[ch]", "main.o", false},
      {"*.[ch]", "main.cc", false},
      {"[a-c]?x", "bzx", true},
      {"[a-c]?x", "dzx", false},
      {"[abc", "[abc", true},  // no closing bracket: an ordinary byte
      {"[abc", "a", false},
      {"a*b", "ab", true},
      {"a*b", "axxb", true},
      {"a*b", "axxbc", false},
      {"**", "", false},  // a '*' followed by more needs a byte of name
      {"*", "", true},
      {"a*", "a", true},
      {"a**", "a", false},
      {"", "", true},
      {"", "a", false},
      {"?", "", false},
      {"[]abc]", "a", false},  // a class opening with ']' is empty
      {"[]", "]", false},
      {"Makefile", "makefile", false},  // case-exact
      {"*.gz", ".gz", true},
      {"[a-]x", "-x", true},  // '-' before ']' is a member
      {"[*]", "*", true},
      {"[\x80-\xff]", "\xe9", true},  // signed range: -128 to -1
      {"[a-\xe9]", "b", false},       // 'a' to -23 holds nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.name);
    EXPECT_EQ(filename_match::match(c.pattern, c.name), c.expected);
    EXPECT_EQ(reference(c.pattern, c.name), c.expected);
  }
}

TEST(FilenameMatch, SuffixLists) {
  EXPECT_TRUE(filename_match::match_suffixes("*.c *.h", "a.h"));
  EXPECT_TRUE(filename_match::match_suffixes("*.c\t*.h", "a.h"));
  EXPECT_FALSE(filename_match::match_suffixes("*.c *.h", "a.o"));
  EXPECT_FALSE(filename_match::match_suffixes("*.c  *.h", "a.o"));
  EXPECT_TRUE(filename_match::match_suffixes("*.c  *.h", ""));  // the empty pattern
  EXPECT_FALSE(filename_match::match_suffixes("*.c *.h", ""));
  EXPECT_TRUE(filename_match::match_suffixes("Makefile* *.mk", "Makefile.am"));
  // A pattern far longer than any copy buffer is matched whole.
  std::string long_pattern(5000, 'a');
  EXPECT_TRUE(filename_match::match_suffixes("x " + long_pattern + "*", long_pattern + ".c"));
}

TEST(FilenameMatch, AgreesWithTheReferenceOnRandomInputs) {
  std::mt19937 rng(1234);
  const char alphabet[] = "ab*?[]-c";
  for (int round = 0; round < 20000; round++) {
    std::string p, n;
    int pl = int(rng() % 8), nl = int(rng() % 8);
    for (int i = 0; i < pl; i++) p += alphabet[rng() % (sizeof alphabet - 1)];
    for (int i = 0; i < nl; i++) n += "abc-]"[rng() % 5];
    ASSERT_EQ(filename_match::match(p, n), reference(p.c_str(), n.c_str())) << p << " / " << n;
  }
}

TEST(FilenameMatch, PathologicalPatternsFinish) {
  // Backtracking would try about C(4000, 30) ways here.
  std::string pattern;
  for (int i = 0; i < 30; i++) pattern += "*a";
  pattern += "*b";
  std::string name(4000, 'a');
  EXPECT_FALSE(filename_match::match(pattern, name));
  EXPECT_TRUE(filename_match::match(pattern, name + "b"));
}
