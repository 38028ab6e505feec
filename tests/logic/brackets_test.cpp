// Brace depth and bracket matching over C-like text, with exact-size buffers so
// that any read outside the text shows under the sanitizers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "widget/logic/brackets.h"
#include "text/logic/types.h"

namespace {

// Text with "|" marking a position and "^" an expected one, copied into a buffer
// of exactly its size.
struct Sample {
  std::unique_ptr<unsigned char[]> bytes;
  std::unique_ptr<unsigned char[]> attrs;
  size_t len = 0;
  size_t at = 0;
  long expected = -1;
  brackets::Text text() const { return {bytes.get(), bytes.get() + len, attrs.get()}; }
  const unsigned char* pos() const { return bytes.get() + at; }
  long offset(const unsigned char* p) const { return p ? long(p - bytes.get()) : -1; }
};

// soft: offsets (in the text without markers) of newlines that are soft breaks.
Sample sample(const std::string& marked, std::initializer_list<size_t> soft = {}) {
  Sample s;
  std::string t;
  s.at = std::string::npos;
  for (char c : marked) {
    if (c == '|')
      s.at = t.size();
    else if (c == '^')
      s.expected = long(t.size());
    else
      t += c;
  }
  if (s.at == std::string::npos) s.at = t.size();
  s.len = t.size();
  s.bytes.reset(new unsigned char[s.len ? s.len : 1]);
  memcpy(s.bytes.get(), t.data(), s.len);
  if (soft.size()) {
    s.attrs.reset(new unsigned char[s.len ? s.len : 1]());
    for (size_t i : soft) s.attrs[i] = StyleAttr::SOFT_BREAK;
  }
  return s;
}

struct DepthCase {
  const char* text;
  int depth;
};

TEST(Brackets, BlockLevelCountsBracesInCodeOnly) {
  const DepthCase cases[] = {
      {"|", 0},           {"{ {|", 2},          {"{}|", 0},
      {"{ \"{\" |", 1},   {"{ \"\\\"{\" |", 1},  // escaped quote inside a string
      {"{ '{' |", 1},     {"{ '\\'' { |", 2},    // a quote character, then a real brace
      {"{ /* { */ |", 1}, {"{ /*/ { */ |", 1},   // "/*/" does not close the comment
      {"{ // {\n|", 1},   {"{ // \\\n{ |", 1},   // a backslash carries the line comment on
      {"{\n  }\n|", 0},   {"{ \\|", 1},          // a backslash at the end stops there
      {"\\|", 0},
  };
  for (const auto& c : cases) {
    Sample s = sample(c.text);
    EXPECT_EQ(brackets::block_level(s.text(), s.pos(), nullptr), c.depth) << c.text;
  }
}

TEST(Brackets, BlockLevelKeywordOnTheLineBefore) {
  const DepthCase cases[] = {
      {"if (x)\n|", 1},
      {"  while (a)\n|", 1},
      {"\tfor(;;)\n|", 1},
      {"do\n|", 1},
      {"if (x) {\n|", 1},  // the brace already counts
      {"{\nif (a)\n|", 2},
      {"double d;\n|", 0},  // a word that only begins like a keyword
      {"format(x);\n|", 0},
      {"iffy\n|", 0},
      {"if|", 0},  // the first line has no line before
                   // it
      {"x = 1;\n|", 0},
  };
  for (const auto& c : cases) {
    Sample s = sample(c.text);
    EXPECT_EQ(brackets::block_level(s.text(), s.pos(), nullptr), c.depth) << c.text;
  }
}

TEST(Brackets, BlockLevelFirstOpenAndSoftBreaks) {
  Sample s = sample("{ } {  {|");
  const unsigned char* first = nullptr;
  EXPECT_EQ(brackets::block_level(s.text(), s.pos(), &first), 2);
  EXPECT_EQ(s.offset(first), 4);

  // A soft break inside a line comment is a space: the comment goes on.
  const char* text = "{ // x\n{ |";
  Sample hard = sample(text);
  Sample soft = sample(text, {6});
  EXPECT_EQ(brackets::block_level(hard.text(), hard.pos(), nullptr), 2);
  EXPECT_EQ(brackets::block_level(soft.text(), soft.pos(), nullptr), 1);
}

struct MatchCase {
  const char* text;  // "|" the start, "^" the expected result (none: no match)
  bool c_style;
};

TEST(Brackets, FindCloseTable) {
  const MatchCase cases[] = {
      {"|(a)^", true},
      {"x|y", true},
      {"|(", true},
      {"|((a) b)^", true},
      {"|(a \")\" b)^", true},
      {"|(a \")^\" b)", false},
      {"|(a /* ) */ b)^", true},
      {"|(a // )\n b)^", true},
      {"|(a ')' b)^", true},
      {"|(a \\) b)^", false},
      {"|(a \\) b)^", true},
      {"|(a \\", true},  // a backslash as the last byte
      {"|(a \\", false},
      {"|(\"\\", true},  // inside a string, then a final backslash
      {"a |(b)^ (c)", true},
      {"|{ \"}\" { } }^", true},
  };
  for (const auto& c : cases) {
    Sample s = sample(c.text);
    unsigned char open = '(', close = ')';
    if (strchr(c.text, '{')) open = '{', close = '}';
    EXPECT_EQ(s.offset(brackets::find_close(s.text(), s.pos(), open, close, c.c_style)), s.expected)
        << c.text << (c.c_style ? " (C)" : "");
  }
}

TEST(Brackets, FindOpenTable) {
  const MatchCase cases[] = {
      {"^(a)|", true},
      {"abc|", true},
      {"^((a) (b))|", true},
      {"((a) ^(b)|)", true},
      {"^(a \"(\" b)|", true},
      {"(a \"^(\" b)|", false},
      {"^(a /* ( */ b)|", true},
      {"^(a // (\n b)|", true},
      {"f^(\"http://x\",\n a)|", true},  // "//" inside a string is no comment
      {"^('\\'')|", true},
      {"^(\"\\\\\")|", true},  // a string that ends with an escaped backslash
      {"\")|", true},          // a quote at the very start
      {"*/)|", true},
      {"/)|", true},
      {")|", true},
  };
  for (const auto& c : cases) {
    Sample s = sample(c.text);
    EXPECT_EQ(s.offset(brackets::find_open(s.text(), s.pos(), '(', ')', c.c_style)), s.expected)
        << c.text << (c.c_style ? " (C)" : "");
  }
}

TEST(Brackets, EmptyAndOutOfRangeArguments) {
  Sample s = sample("");
  EXPECT_EQ(brackets::block_level(s.text(), s.pos(), nullptr), 0);
  EXPECT_EQ(brackets::find_close(s.text(), s.pos(), '(', ')', true), nullptr);
  EXPECT_EQ(brackets::find_open(s.text(), s.pos(), '(', ')', true), nullptr);
  Sample t = sample("(a)");
  // A position past the end is taken as the end.
  EXPECT_EQ(t.offset(brackets::find_open(t.text(), t.pos() + 10, '(', ')', true)), 0);
  EXPECT_EQ(brackets::find_close(t.text(), t.pos() + 10, '(', ')', true), nullptr);
}

// Random C-like fragments with soft breaks, scanned from every position: the
// results stay inside the text and land on the brackets asked for.
TEST(Brackets, RandomTextStaysInRange) {
  static const char alphabet[] = "{}()[]\"'\\/*\n ab";
  std::mt19937 rng(11);
  for (int round = 0; round < 300; round++) {
    size_t len = rng() % 40;
    std::string t;
    for (size_t i = 0; i < len; i++) t += alphabet[rng() % (sizeof alphabet - 1)];
    Sample s = sample(t);
    s.attrs.reset(new unsigned char[len ? len : 1]());
    for (size_t i = 0; i < len; i++)
      if (t[i] == '\n' && rng() % 3 == 0) s.attrs[i] = StyleAttr::SOFT_BREAK;
    brackets::Text text = s.text();
    for (size_t at = 0; at <= len; at++) {
      const unsigned char* p = s.bytes.get() + at;
      for (bool c_style : {false, true}) {
        const unsigned char* first = nullptr;
        brackets::block_level(text, p, &first);
        if (first) {
          EXPECT_EQ('{', *first);
        }
        if (const unsigned char* q = brackets::find_close(text, p, '(', ')', c_style)) {
          ASSERT_GT(q, p);
          ASSERT_LE(q, text.end);
          EXPECT_EQ(')', q[-1]) << t;
        }
        if (const unsigned char* q = brackets::find_open(text, p, '{', '}', c_style)) {
          ASSERT_GE(q, text.start);
          ASSERT_LT(q, p);
          EXPECT_EQ('{', *q) << t;
        }
      }
    }
  }
}

}  // namespace
