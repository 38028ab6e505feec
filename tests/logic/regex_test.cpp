// The regular-expression engine: a table of patterns and subjects with their
// matches and groups, compile errors, substitution, the memoised search against
// the plain one, pathological patterns, and reads kept inside the range.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/logic/utf8_chars.h"
#include "text/logic/regex.h"

namespace {

class Regex : public ::testing::Test {
 protected:
  void SetUp() override { regex::reset(); }
  void TearDown() override { regex::reset(); }
};

// The subject copied into a buffer of exactly its size, so that a read past
// either end shows under the sanitizers.
struct Exact {
  std::unique_ptr<unsigned char[]> bytes;
  size_t n;
  explicit Exact(const std::string& s)
      : bytes(new unsigned char[s.size() ? s.size() : 1]), n(s.size()) {
    memcpy(bytes.get(), s.data(), n);
  }
  const unsigned char* begin() const { return bytes.get(); }
  const unsigned char* end() const { return bytes.get() + n; }
};

// "[start,end)" of the match with the groups that recorded text, or "none".
std::string describe(const Exact& t, const unsigned char* start, const unsigned char* end) {
  if (!end) return "none";
  std::string s =
      "[" + std::to_string(start - t.begin()) + "," + std::to_string(end - t.begin()) + ")";
  for (int g = 0; g < regex::numbra(); g++) {
    const unsigned char* a = regex::group_start(g);
    const unsigned char* b = regex::group_end(g);
    s += " ";
    s += a && b && a <= b ? std::string(reinterpret_cast<const char*>(a), size_t(b - a)) : "-";
  }
  return s;
}

std::string run(const char* pattern, const std::string& subject) {
  if (const char* err = regex::my_re_comp(pattern)) return std::string("error: ") + err;
  Exact t(subject);
  const unsigned char* start = nullptr;
  const unsigned char* end = regex::re_exec(t.begin(), t.end(), start);
  return describe(t, start, end);
}

struct Case {
  const char* pattern;
  const char* subject;
  const char* expected;  // "[start,end)" then each group's text, or "none"
};

TEST_F(Regex, MatchesEveryConstruct) {
  const Case cases[] = {
      // Literals, the first-byte skip and the leftmost match.
      {"abc", "xxabcabc", "[2,5)"},
      {"b.*", "abc", "[1,3)"},
      {"a.c", "abbc abc", "[5,8)"},
      {"abc", "ab", "none"},
      {".", "", "none"},
      // Star: greedy first, longest run then shorter ones.
      {"a*ab", "aaab", "[0,4)"},
      {"x*", "abc", "[0,0)"},
      {"a**", "aaab", "[0,3)"},
      {"*a", "x*a", "[1,3)"},
      {"**", "a**", "[0,0)"},
      {"^*", "*a", "[0,1)"},
      {"\\(*\\)", "a*", "[1,2) *"},
      {"\\(a\\)*", "a*", "[0,2) a"},
      {".*", "abc", "[0,3)"},
      {"a.*b", "xaxbxb", "[1,6)"},
      // Anchors: ^ only first, $ only last.
      {"^ab", "cab", "none"},
      {"^ab", "abc", "[0,2)"},
      {"^", "abc", "[0,0)"},
      {"$", "abc", "[3,3)"},
      {"c$", "cbc", "[2,3)"},
      {"a$b", "xa$b", "[1,4)"},
      {"x^y", "x^y", "[0,3)"},
      {"^a*$", "aaa", "[0,3)"},
      {"^a*$", "aab", "none"},
      // Classes.
      {"[]x]", "a]", "[1,2)"},
      {"[]x]", "ax", "[1,2)"},
      {"[a-]", "x-", "[1,2)"},
      {"[a-]", "xa", "[1,2)"},
      {"[-a]", "x-", "[1,2)"},
      {"[z-a]", "bcz", "[2,3)"},
      {"[z-a]", "bca", "[2,3)"},
      {"[z-a]", "xyb", "none"},
      {"[a-c-e]", "xxd", "[2,3)"},
      {"[^a-c]", "abcd", "[3,4)"},
      {"[^]]", "]]x", "[2,3)"},
      {"[^-]", "-a", "[1,2)"},
      {"[a-z]*", "abc1", "[0,3)"},
      {"[0-9][0-9]*", "ab 42x", "[3,5)"},
      // Bytes above 0x7F: a range on one side of 0x7F expands, one across it
      // adds only its upper end.
      {"[\xE0-\xFF]", "a\xE9", "[1,2)"},
      {"[a-\xE9]", "b", "none"},
      {"[a-\xE9]", "b\xE9", "[1,2)"},
      {"[a-\xE9]", "ba", "[1,2)"},
      {"\xE9t\xE9", "l'\xE9t\xE9", "[2,5)"},
      // A class of more than 126 members works as written.
      {"[!-~!-~]", " ~", "[1,2)"},
      {"[^!-~!-~]", "ab c", "[2,3)"},
      // Escapes.
      {"\\.", "a.b", "[1,2)"},
      {"a\\*", "aa*", "[1,3)"},
      {"\\[", "a[", "[1,2)"},
      {"a\\$", "a$", "[0,2)"},
      {"\\\\", "a\\b", "[1,2)"},
      {"\\n", "\\n n", "[1,2)"},
      {"a\\", "ba\\", "[1,3)"},  // a lone backslash at the end stands for itself
      // Groups and back-references.
      {"\\(ab\\)\\1", "xabab", "[1,5) ab"},
      {"\\(ab\\)\\1", "abac", "none"},
      {"\\(a\\)\\2", "aa", "none"},
      {"\\(a\\1\\)", "aa", "none"},
      {"\\(a*\\)\\(a*\\)", "aaa", "[0,3) aaa "},
      {"\\(a*\\)b\\1", "aaba", "[1,4) a"},
      {"\\(.\\)\\1*", "xaaab", "[0,1) x"},
      {"a\\(b\\)\\1*c", "abbbc", "[0,5) b"},
      {"\\(\\(a\\)b\\)\\2", "aba", "[0,3) ab a"},
      {"\\([a-z]*\\)=\\([0-9]*\\)", "x a=1 b=22", "[2,5) a 1"},
      // A group that recorded nothing: its reference matches the empty text.
      {"\\(x*\\)\\1y", "y", "[0,1) "},
      {"\\(x*\\)\\1*y", "zy", "[1,2) "},
      {"\\(x*\\)\\1*", "zy", "[0,0) "},
      {"\\(x*\\)\\1*y$", "zy", "[1,2) "},
      // Nine groups are allowed.
      {"\\(a\\)\\(b\\)\\(c\\)\\(d\\)\\(e\\)\\(f\\)\\(g\\)\\(h\\)\\(i\\)\\9", "abcdefghii",
       "[0,10) a b c d e f g h i"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(run(c.pattern, c.subject), c.expected)
        << "pattern " << c.pattern << " on " << c.subject;
}

TEST_F(Regex, CompileErrors) {
  const struct {
    const char* pattern;
    const char* error;
  } cases[] = {
      {"[abc", "missing ]"},
      {"[", "missing ]"},
      {"[]", "missing ]"},
      {"[^", "missing ]"},
      {"x[a-", "missing ]"},
      {"\\(a", "unmatched \\("},
      {"\\(a\\)\\(", "unmatched \\("},
      {"a\\)", "unmatched \\)"},
      {"\\(\\(\\(\\(\\(\\(\\(\\(\\(\\(a\\)\\)\\)\\)\\)\\)\\)\\)\\)\\)", "too many \\(\\) pairs"},
  };
  for (const auto& c : cases) {
    const char* err = regex::my_re_comp(c.pattern);
    ASSERT_NE(err, nullptr) << c.pattern;
    EXPECT_STREQ(err, c.error) << c.pattern;
    EXPECT_FALSE(regex::has_program());
    EXPECT_EQ(regex::numbra(), 0);
  }
}

TEST_F(Regex, ProgramSizeLimit) {
  // 255 literal bytes take 510 bytes, and the end two more: exactly the limit.
  std::string fits(255, 'a');
  EXPECT_EQ(regex::my_re_comp(fits.c_str()), nullptr);
  std::string too_long(256, 'a');
  EXPECT_STREQ(regex::my_re_comp(too_long.c_str()), "Regular expression too long");
  // Class members count, range expansions and their duplicate ends included.
  // Class members count: 508 of them make 510 bytes with the opcode and count.
  std::string full_class = "[" + std::string(508, 'x') + "]";
  EXPECT_EQ(regex::my_re_comp(full_class.c_str()), nullptr);
  std::string big_class = "[" + std::string(509, 'x') + "]";
  EXPECT_STREQ(regex::my_re_comp(big_class.c_str()), "Regular expression too long");
  std::string ranges = "[";
  for (int i = 0; i < 6; i++) ranges += "!-~";
  EXPECT_STREQ(regex::my_re_comp((ranges + "]").c_str()), "Regular expression too long");
  // The size is tested before the class is known to be unclosed.
  EXPECT_STREQ(regex::my_re_comp(ranges.c_str()), "Regular expression too long");
}

TEST_F(Regex, EmptyPatternReusesTheProgram) {
  EXPECT_STREQ(regex::my_re_comp(""), "No previous regular expression");
  EXPECT_STREQ(regex::my_re_comp(nullptr), "No previous regular expression");
  ASSERT_EQ(regex::my_re_comp("\\(b\\)c"), nullptr);
  EXPECT_EQ(regex::numbra(), 1);
  EXPECT_EQ(regex::my_re_comp(""), nullptr);
  EXPECT_EQ(regex::numbra(), 0);
  char text[] = "abcd";
  char* start = nullptr;
  char* end = regex::my_re_exec(text, start);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(start, text + 1);
  EXPECT_EQ(end, text + 3);
  // With the group count at 0, \1 in a template is the digit.
  ASSERT_EQ(regex::set_template("<\\1>"), nullptr);
  EXPECT_STREQ(regex::_dosub(start, end), "<1>");
  // A failed compile forgets the program.
  EXPECT_STREQ(regex::my_re_comp("[x"), "missing ]");
  EXPECT_STREQ(regex::my_re_comp(""), "No previous regular expression");
}

TEST_F(Regex, ExecOnNulTerminatedText) {
  ASSERT_EQ(regex::my_re_comp("b*$"), nullptr);
  const char* text = "abb";
  const char* start = nullptr;
  const char* end = regex::my_re_exec(text, start);
  EXPECT_EQ(start, text + 1);
  EXPECT_EQ(end, text + 3);
  // No match leaves match_start alone.
  ASSERT_EQ(regex::my_re_comp("z"), nullptr);
  start = text;
  EXPECT_EQ(regex::my_re_exec(text, start), nullptr);
  EXPECT_EQ(start, text);
  EXPECT_EQ(regex::last_status(), regex::ExecStatus::NO_MATCH);
}

TEST_F(Regex, RangeTextTreatsNulAsAByte) {
  // In the buffer a NUL is text like any other byte: what follows it is found.
  ASSERT_EQ(regex::my_re_comp("b.c$"), nullptr);
  std::string s("a\0b\0c", 5);
  Exact t(s);
  const unsigned char* start = nullptr;
  EXPECT_EQ(regex::re_exec(t.begin(), t.end(), start), t.end());
  EXPECT_EQ(start, t.begin() + 2);
}

struct SubCase {
  const char* pattern;
  const char* tmpl;
  const char* subject;
  const char* expected;
};

TEST_F(Regex, Substitution) {
  const SubCase cases[] = {
      {"ab", "<&>", "xaby", "<ab>"},
      {"ab", "\\&", "xaby", "ab"},
      {"ab", "&&", "ab", "abab"},
      {"\\(a\\)\\(b\\)", "\\2\\1", "ab", "ba"},
      {"\\(a\\)\\(b\\)", "\\3", "ab", "3"},
      {"\\(a\\)\\(b\\)", "2\\n1", "ab", "2n1"},
      {"\\(a\\)\\(b\\)", "", "ab", ""},
      {"\\(x*\\)b", "[\\1]", "b", "[]"},  // an empty group gives nothing
      {"\\([a-z]*\\)=\\([0-9]*\\)", "\\2=\\1", "x a=1 b=22", "1=a"},
      {"a", "x\\", "a", "x\\"},  // a lone backslash at the end stands for itself
  };
  for (const SubCase& c : cases) {
    ASSERT_EQ(regex::_compsub(c.pattern, c.tmpl), nullptr) << c.pattern;
    const char* start = nullptr;
    const char* end = regex::my_re_exec(c.subject, start);
    ASSERT_NE(end, nullptr) << c.pattern;
    EXPECT_STREQ(regex::_dosub(start, end), c.expected) << c.pattern << " / " << c.tmpl;
  }
}

TEST_F(Regex, TemplateLimitsAndLongResults) {
  std::string tmpl(255, 'x');
  EXPECT_EQ(regex::_compsub("a", tmpl.c_str()), nullptr);
  // Backslashes do not count.
  std::string escaped;
  for (int i = 0; i < 255; i++) escaped += "\\x";
  EXPECT_EQ(regex::_compsub("a", escaped.c_str()), nullptr);
  EXPECT_STREQ(regex::_compsub("a", (tmpl + "x").c_str()), "re too long.");
  EXPECT_TRUE(regex::has_program());  // the expression stays
  EXPECT_STREQ(regex::_compsub("[a", "x"), "missing ]");
  // A result longer than 255 bytes comes out whole.
  std::string subject(200, 'q');
  ASSERT_EQ(regex::_compsub("q*", "&-&"), nullptr);
  const char* start = nullptr;
  const char* end = regex::my_re_exec(subject.c_str(), start);
  size_t n = 0;
  const char* out = regex::_dosub(start, end, &n);
  EXPECT_EQ(n, 401u);
  EXPECT_EQ(std::string(out, n), subject + "-" + subject);
}

// ---------------------------------------------------------------- memo and bounds

struct Outcome {
  bool matched;
  long start, end;
  std::vector<long> groups;
  bool operator==(const Outcome& o) const {
    return matched == o.matched && start == o.start && end == o.end && groups == o.groups;
  }
};

Outcome exec_outcome(const Exact& t) {
  const unsigned char* start = nullptr;
  const unsigned char* end = regex::re_exec(t.begin(), t.end(), start);
  Outcome o{end != nullptr, -1, -1, {}};
  if (end) {
    o.start = start - t.begin();
    o.end = end - t.begin();
    for (int g = 0; g < regex::numbra(); g++) {
      o.groups.push_back(regex::group_start(g) ? regex::group_start(g) - t.begin() : -1);
      o.groups.push_back(regex::group_end(g) ? regex::group_end(g) - t.begin() : -1);
    }
  }
  return o;
}

std::string random_pattern(std::mt19937& rng) {
  static const char* const atoms[] = {"a", "b", ".", "[ab]", "[^a]", "a", "b", "c", "\\1", "\\2"};
  std::string p;
  if (rng() % 5 == 0) p += '^';
  int open = 0, groups = 0;
  int n = 1 + int(rng() % 8);
  for (int i = 0; i < n; i++) {
    unsigned r = rng() % 10;
    if (r == 0 && groups < 9) {
      p += "\\(";
      open++;
      groups++;
    } else if (r == 1 && open > 0) {
      p += "\\)";
      open--;
    } else {
      p += atoms[rng() % 10];
      if (rng() % 2) p += '*';
    }
  }
  while (open-- > 0) p += "\\)";
  if (rng() % 5 == 0) p += '$';
  return p;
}

TEST_F(Regex, MemoisedSearchFindsWhatThePlainOneFinds) {
  std::mt19937 rng(12345);
  int compared = 0;
  for (int iter = 0; iter < 20000; iter++) {
    std::string p = random_pattern(rng);
    std::string s;
    for (int n = int(rng() % 12); n > 0; n--) s += "abc"[rng() % 3];
    if (regex::my_re_comp(p.c_str())) continue;
    Exact t(s);
    regex::force_memo_for_tests(false);
    Outcome plain = exec_outcome(t);
    ASSERT_NE(regex::last_status(), regex::ExecStatus::TOO_COMPLEX);
    regex::force_memo_for_tests(true);
    Outcome memo = exec_outcome(t);
    regex::force_memo_for_tests(false);
    ASSERT_NE(regex::last_status(), regex::ExecStatus::TOO_COMPLEX) << p << " on " << s;
    ASSERT_TRUE(plain == memo) << "pattern " << p << " on " << s;
    compared++;
  }
  EXPECT_GT(compared, 15000);
}

// The same with characters kept as UTF-8 in the subjects and the patterns, and bytes of them
// alone: both searches take the characters whole, and agree.
TEST_F(Regex, MemoisedSearchAgreesOverKeptCharacters) {
  std::mt19937 rng(20261213);
  static const char* const atoms[] = {"a", ".", "[a\xBB]", "[^a]", "\xD0\xBB", "\xBB", "\\1"};
  static const char* const pieces[] = {"a", "\xD0\xBB", "\xBB", "\xD0", "\xF0\x9F\x87\xAB"};
  int compared = 0;
  for (int iter = 0; iter < 20000; iter++) {
    std::string p, s;
    int open = 0;
    for (int n = 1 + int(rng() % 6); n > 0; n--) {
      if (rng() % 8 == 0 && open == 0) {
        p += "\\(";
        open++;
      }
      p += atoms[rng() % 7];
      if (rng() % 2) p += '*';
      if (open && rng() % 3 == 0) {
        p += "\\)";
        open--;
      }
    }
    if (open) p += "\\)";
    for (int n = int(rng() % 8); n > 0; n--) s += pieces[rng() % 5];
    if (regex::my_re_comp(p.c_str())) continue;
    Exact t(s);
    regex::force_memo_for_tests(false);
    Outcome plain = exec_outcome(t);
    regex::force_memo_for_tests(true);
    Outcome memo = exec_outcome(t);
    regex::force_memo_for_tests(false);
    ASSERT_TRUE(plain == memo) << "pattern " << p << " on " << s;
    if (plain.matched) {
      // Neither end lies inside a kept character.
      for (long at : {plain.start, plain.end})
        EXPECT_FALSE(utf8_chars::inside(t.begin(), t.begin() + at, t.end()))
            << p << " on " << s << " at " << at;
    }
    compared++;
  }
  EXPECT_GT(compared, 15000);
}

// A character kept as UTF-8 (л is D0 BB, the flag of France F0 9F 87 AB F0 9F 87 B7) is one
// character: `.` and negated classes take it whole, the same character in the pattern matches
// it, and no byte or class of Latin-1 signs matches one of its bytes.
TEST_F(Regex, ACharacterKeptAsUtf8IsOneCharacter) {
  const Case cases[] = {
      {"[\xAB\xBB]", "\xF0\x9F\x87\xAB\xD0\xBB \xBB", "[7,8)"},
      {"\xAB", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", "none"},
      {"x.y", "x\xD0\xBBy", "[0,4)"},
      {"x..y", "x\xD0\xBBy", "none"},
      {"\xAB[^\xBB]*\xBB", "\xAB\xD0\xBBx\xBB", "[0,5)"},
      {"\xD0\xBB\xD0\xBB*",
       "a\xD0\xBB\xD0\xBB\xD0\xBB"
       "b",
       "[1,7)"},
      {"\xD0", "\xD0\xBB \xD0", "[3,4)"},
      {"\\(.\\)\\1", "\xD0\xBB\xD0\xBB", "[0,4) \xD0\xBB"},
      {"^.$", "\xE4\xB8\xAD", "[0,3)"},
      {"\xE9", "\xE9\x80\x80 \xE9", "[4,5)"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.pattern, c.subject), c.expected) << c.pattern;
}

TEST_F(Regex, PathologicalPatternsTakeLinearSteps) {
  struct Patho {
    const char* pattern;
    std::string subject;
    bool matches;
  };
  const std::string as(20000, 'a');
  const Patho cases[] = {
      {"a*a*a*a*a*a*a*a*a*a*b", as, false},
      {"a*a*a*a*a*a*a*a*a*a*$", as, true},
      {".*.*.*.*.*x", as, false},
      {".*x", as, false},
      {"\\(a*\\)*b", as, false},
      {"[a-z]*[a-z]*[a-z]*[a-z]*[0-9]", as + "b", false},
      {"\\(a\\)a*a*a*a*a*a*b\\1", as, false},
      {"\\(a*\\)a*a*a*a*a*a*b", as, false},
  };
  for (const Patho& c : cases) {
    ASSERT_EQ(regex::my_re_comp(c.pattern), nullptr) << c.pattern;
    Exact t(c.subject);
    const unsigned char* start = nullptr;
    const unsigned char* end = regex::re_exec(t.begin(), t.end(), start);
    EXPECT_EQ(end != nullptr, c.matches) << c.pattern;
    EXPECT_NE(regex::last_status(), regex::ExecStatus::TOO_COMPLEX) << c.pattern;
    // The plain search's budget, then the memoised search, both linear in the
    // text; plain backtracking alone would take hundreds of millions of steps.
    EXPECT_LT(regex::last_exec_steps(), 640u * (t.n + 2)) << c.pattern;
  }
}

// A buffer search runs the expression once per line: once the plain search has run out of
// budget on a line, the later lines go to the memo at once, with the same answers, so that
// a search over many short lines is not a million steps a line.
TEST_F(Regex, APlainSearchThatGaveUpIsNotRetriedOnEveryLine) {
  ASSERT_EQ(regex::my_re_comp(".*.*.*.*.*.*.*.*.*.*.*.*Q"), nullptr);
  Exact line("line 1: the quick brown fox jumps over the lazy dog 17611");
  Exact hit("line 2: the quick brown fox jumps over the lazy dog Q");
  const unsigned char* start = nullptr;
  EXPECT_EQ(regex::re_exec(line.begin(), line.end(), start), nullptr);
  EXPECT_EQ(regex::last_status(), regex::ExecStatus::NO_MATCH);
  EXPECT_GT(regex::last_exec_steps(), 1000000u);  // the plain search's budget, spent once
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(regex::re_exec(line.begin(), line.end(), start), nullptr);
    EXPECT_EQ(regex::last_status(), regex::ExecStatus::NO_MATCH);
    EXPECT_LT(regex::last_exec_steps(), 100000u);
  }
  const unsigned char* end = regex::re_exec(hit.begin(), hit.end(), start);
  EXPECT_EQ(end, hit.end());
  EXPECT_EQ(start, hit.begin());
  EXPECT_LT(regex::last_exec_steps(), 100000u);
  // Another expression starts plainly again.
  ASSERT_EQ(regex::my_re_comp("fox"), nullptr);
  EXPECT_NE(regex::re_exec(line.begin(), line.end(), start), nullptr);
}

TEST_F(Regex, BackReferencesThatStillExplodeGiveUpDistinctly) {
  ASSERT_EQ(regex::my_re_comp("\\(a*\\)\\(a*\\)\\(a*\\)\\(a*\\)\\1\\2\\3\\4b"), nullptr);
  Exact t(std::string(2000, 'a'));
  const unsigned char* start = nullptr;
  EXPECT_EQ(regex::re_exec(t.begin(), t.end(), start), nullptr);
  EXPECT_EQ(regex::last_status(), regex::ExecStatus::TOO_COMPLEX);
  EXPECT_LT(regex::last_exec_steps(), 200u * 64 * (t.n + 2));
  // The same expression on an ordinary subject answers exactly.
  Exact u("aaaab");
  const unsigned char* end = regex::re_exec(u.begin(), u.end(), start);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(regex::last_status(), regex::ExecStatus::MATCH);
  EXPECT_EQ(start, u.begin());
  EXPECT_EQ(end, u.end());  // \1 takes "aa", the other groups nothing
}

TEST_F(Regex, BackReferencesThatNeedLittleWorkAnswerExactly) {
  // A backtracker settles these in a few tens of thousands of steps (comparing
  // the group's text is a memcmp); the budget must not give up on them.
  struct Case {
    const char* pattern;
    std::string subject;
    size_t start, end;
  } cases[] = {
      {"\\(a*\\)\\1\\1b", std::string(30000, 'a') + "b", 0, 30001},
      {"\\(aa*\\)\\1\\1", std::string(10000, 'a') + "b", 0, 9999},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(regex::my_re_comp(c.pattern), nullptr) << c.pattern;
    Exact t(c.subject);
    const unsigned char* start = nullptr;
    const unsigned char* end = regex::re_exec(t.begin(), t.end(), start);
    ASSERT_NE(end, nullptr) << c.pattern;
    EXPECT_EQ(regex::last_status(), regex::ExecStatus::MATCH);
    EXPECT_EQ(size_t(start - t.begin()), c.start) << c.pattern;
    EXPECT_EQ(size_t(end - t.begin()), c.end) << c.pattern;
  }
  // Here every start and every group length must be tried against every number
  // of copies: giving up, and saying so, is the right answer.
  ASSERT_EQ(regex::my_re_comp("\\(a*\\)\\1*c"), nullptr);
  Exact t(std::string(30000, 'a'));
  const unsigned char* start = nullptr;
  EXPECT_EQ(regex::re_exec(t.begin(), t.end(), start), nullptr);
  EXPECT_EQ(regex::last_status(), regex::ExecStatus::TOO_COMPLEX);
}

TEST_F(Regex, AGuardKeepsTheProgramAcrossAnotherUsersCompile) {
  ASSERT_EQ(regex::_compsub("\\(b\\)c", "<\\1>"), nullptr);
  {
    regex::ProgramGuard keep;
    ASSERT_EQ(regex::my_re_comp("^#!.*perl"), nullptr);
    EXPECT_EQ(run("", "#!/usr/bin/perl"), "[0,15)");
  }
  EXPECT_EQ(regex::group_start(0), nullptr);  // records of the guarded run are gone
  // An empty pattern reuses the expression compiled before the guard, not the
  // one compiled under it; the template came back too.
  EXPECT_EQ(run("", "#!/usr/bin/perl abc"), "[17,19)");
  ASSERT_EQ(regex::my_re_comp("\\(b\\)c"), nullptr);
  Exact t("abc");
  const unsigned char* start = nullptr;
  const unsigned char* end = regex::re_exec(t.begin(), t.end(), start);
  ASSERT_NE(end, nullptr);
  EXPECT_STREQ(regex::_dosub(start, end), "<b>");
  // With nothing compiled before, the guard leaves nothing behind.
  regex::reset();
  {
    regex::ProgramGuard keep;
    ASSERT_EQ(regex::my_re_comp("x"), nullptr);
  }
  EXPECT_STREQ(regex::my_re_comp(""), regex::NO_PREVIOUS);
}

TEST_F(Regex, ScansStayInsideTheRange) {
  // Exact-size subjects, every suffix: a read past the end shows under ASan.
  const char* patterns[] = {"a*$", ".*", "[^x]*", "\\(ab*\\)\\1*", "b\\1", "x*", "^.*a$", "a\\"};
  std::string s = "abbabab";
  for (const char* p : patterns) {
    ASSERT_EQ(regex::my_re_comp(p), nullptr) << p;
    for (size_t from = 0; from <= s.size(); from++) {
      Exact t(s.substr(from));
      const unsigned char* start = nullptr;
      const unsigned char* end = regex::re_exec(t.begin(), t.end(), start);
      if (end) {
        EXPECT_GE(start, t.begin());
        EXPECT_LE(end, t.end());
        EXPECT_LE(start, end);
      }
    }
  }
  // An empty range still lets an empty match happen.
  ASSERT_EQ(regex::my_re_comp("x*"), nullptr);
  Exact empty("");
  const unsigned char* start = nullptr;
  EXPECT_EQ(regex::re_exec(empty.begin(), empty.begin(), start), empty.begin());
}

}  // namespace
