// The window-free parts of key dispatch: the macro recorder and the word counts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/key_names.h"
#include "widget/logic/macro_recorder.h"
#include "widget/logic/word_count.h"

namespace {

int prose(const std::string& s) {
  auto p = reinterpret_cast<const unsigned char*>(s.data());
  return word_count::prose_words(p, p + s.size(), '\n', '\n');
}
int blanks(const std::string& s, unsigned char before = '\n') {
  auto p = reinterpret_cast<const unsigned char*>(s.data());
  return word_count::blank_words(p, p + s.size(), before);
}

TEST(DispatchLogic, ProseWords) {
  struct Case {
    const char* text;
    int words;
  } cases[] = {
      {"", 0},
      {"one", 1},
      {"one two", 2},
      {"one, two; three?", 3},
      {"(a) \"b\" 'c'", 3},
      {"x2", 0},
      {"a-b", 0},
      {"under_score", 1},
      {"\xe9t\xe9", 1},
      {"  \t\n ", 0},
      {"end!", 1},
      {"a:b", 0},
      // Characters kept as UTF-8: Cyrillic words count, a flag is a sign.
      {"\xD0\xBF\xD1\x80\xD0\xB8 \xD0\xBC\xD0\xB8\xD1\x80.", 2},
      {"caf\xe9\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7 x", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(prose(c.text), c.words) << c.text;
}

TEST(DispatchLogic, BlankWords) {
  EXPECT_EQ(blanks("one two three "), 3);
  EXPECT_EQ(blanks("one two three"), 2);  // the last word needs the blank after it
  EXPECT_EQ(blanks("one two ", 'x'), 1);  // the first run begins inside a word
  EXPECT_EQ(blanks("a\x01 b\n"), 1);      // a control byte ends a run without counting it
  EXPECT_EQ(blanks("\xe9t\xe9 x\t"), 2);
}

TEST(DispatchLogic, HardLines) {
  std::string t = "a\nb\nc";
  unsigned char attrs[5] = {0, 1, 0, 0, 0};
  auto p = reinterpret_cast<const unsigned char*>(t.data());
  EXPECT_EQ(word_count::hard_lines(p, p + t.size(), attrs, 1), 2);
  EXPECT_EQ(word_count::hard_lines(p, p, attrs, 1), 1);
}

TEST(DispatchLogic, RecorderChecksItsRoomAndOwnsItsStrings) {
  MacroRecorder r;
  char text[] = "abc";
  EXPECT_TRUE(r.append(nullptr, 3, text));
  text[0] = 'X';  // the recorder holds its own copy
  EXPECT_STREQ(static_cast<const char*>(r.at(0).arg()), "abc");
  EXPECT_TRUE(r.at(0).has_string());
  EXPECT_TRUE(r.append(nullptr, 1, CommandArg::from_key('A')));
  EXPECT_EQ(CommandArg::key(r.at(1).arg()), 'A');
  while (r.has_room()) r.append(nullptr, 1, CommandArg::from_key(quelm_test::ctrl_key('a')));
  EXPECT_EQ(r.size(), MacroRecorder::MAX_STEPS);
  EXPECT_FALSE(r.append(nullptr, 1, CommandArg::from_key(quelm_test::ctrl_key('a'))));
  EXPECT_EQ(r.size(), MacroRecorder::MAX_STEPS);
  r.clear();
  EXPECT_EQ(r.size(), 0);
}

TEST(DispatchLogic, OwnedStepCopiesAndSelfAssigns) {
  OwnedStep a;
  a.set(nullptr, 2, "text");
  OwnedStep b = a;
  a.set(nullptr, 2, a.arg());  // from its own string
  EXPECT_STREQ(static_cast<const char*>(a.arg()), "text");
  EXPECT_STREQ(static_cast<const char*>(b.arg()), "text");
  EXPECT_NE(a.arg(), b.arg());
  a.clear();
  EXPECT_EQ(CommandArg::key(a.arg()), 0);
  EXPECT_FALSE(a.has_string());
}

}  // namespace
