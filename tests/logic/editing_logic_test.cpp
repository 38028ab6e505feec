// The editing commands' text rules, without a window.
#include <gtest/gtest.h>

#include <string>

#include "widget/logic/editing_logic.h"

namespace {

// Views the string's bytes as unsigned without copying, so the pointer holds only while s lives
// unchanged.
const unsigned char* u(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// A byte that does not start or end a complete sequence inside the range counts as a character of
// one byte. So a truncated sequence, a lone continuation byte or a lead above 0xF7 each measures
// 1.
TEST(EditingLogic, Utf8CharacterLengths) {
  struct Case {
    std::string text;
    size_t at, before;  // length of the character at 0, and of the one ending at the end
  } cases[] = {
      {"a", 1, 1},
      {"\xC3\xA9", 2, 2},          // a two-byte sequence
      {"\xE2\x82\xAC", 3, 3},      // three bytes
      {"\xF0\x9F\x98\x80", 4, 4},  // four bytes
      {"\xE9t", 1, 1},             // Latin-1 e-acute then t: no sequence
      {"\xE2\x82", 1, 1},          // cut short at the end of the range
      {"\x82\xAC", 1, 1},          // continuation bytes without a lead
      {"\xF8\x80\x80\x80", 1, 1},  // no lead byte above 0xF7
  };
  for (const auto& c : cases) {
    const unsigned char* p = u(c.text);
    EXPECT_EQ(editing::utf8_length_at(p, p + c.text.size()), c.at) << c.text;
    EXPECT_EQ(editing::utf8_length_before(p, p + c.text.size()), c.before) << c.text;
  }
}

// s is 'a', the three-byte euro sign and 'b': 5 bytes, 3 characters. Forward, 2 characters span
// 1+3 = 4 bytes and 3 span 5, while 4 run past the end and give -1. With utf8 false each byte is a
// character, so 2 give 2. Backward from the end, 'b' plus the euro sign gives 4 bytes. Asking for
// 6 bytes of a 5-byte text gives -1.
TEST(EditingLogic, ByteCountsOfCharacters) {
  std::string s =
      "a\xE2\x82\xAC"
      "b";
  const unsigned char* p = u(s);
  const unsigned char* end = p + s.size();
  EXPECT_EQ(editing::bytes_forward(p, end, 2, true), 4);
  EXPECT_EQ(editing::bytes_forward(p, end, 3, true), 5);
  EXPECT_EQ(editing::bytes_forward(p, end, 4, true), -1);
  EXPECT_EQ(editing::bytes_forward(p, end, 2, false), 2);
  EXPECT_EQ(editing::bytes_backward(p, end, 2, true), 4);
  EXPECT_EQ(editing::bytes_backward(p, end, 3, true), 5);
  EXPECT_EQ(editing::bytes_backward(p, end, 4, true), -1);
  EXPECT_EQ(editing::bytes_backward(p, end, 6, false), -1);
}

// In Latin-1, 0xD7 and 0xF7 are the multiply and divide signs, which sit 0x20 apart where letter
// pairs would be. A plain add-or-subtract of 0x20 would swap them, so every case function must
// leave them alone. 0xDF and 0xFF have no partner in the range.
TEST(EditingLogic, CaseNeverSwapsMultiplyAndDivide) {
  EXPECT_EQ(editing::to_upper(0xF7), 0xF7);
  EXPECT_EQ(editing::to_lower(0xD7), 0xD7);
  EXPECT_EQ(editing::switch_case(0xD7), 0xD7);
  EXPECT_EQ(editing::switch_case(0xF7), 0xF7);
  EXPECT_FALSE(editing::is_cased_letter(0xD7));
  EXPECT_FALSE(editing::is_cased_letter(0xF7));
  EXPECT_FALSE(editing::is_cased_letter(0xDF));  // sharp s has no capital here
  EXPECT_FALSE(editing::is_cased_letter(0xFF));
  EXPECT_EQ(editing::to_upper(0xE9), 0xC9);
  EXPECT_EQ(editing::to_lower(0xC9), 0xE9);
  EXPECT_EQ(editing::switch_case('h'), 'H');
}

// convert_case works in place and reports whether any byte changed. Case 2 gives false because the
// text is already upper case.
TEST(EditingLogic, ConvertCase) {
  struct Case {
    std::string in;
    bool upper, utf8;
    std::string out;
    bool changed;
  } cases[] = {
      {"\xE9t\xE9", true, false, "\xC9T\xC9", true},  // ete with accents
      {"ABC", true, false, "ABC", false},
      {"a\xD7"
       "b\xF7",
       true, false,
       "A\xD7"
       "B\xF7",
       true},
      {"A\xD7"
       "B\xF7",
       false, false,
       "a\xD7"
       "b\xF7",
       true},
      // In UTF-8 mode a raw sequence keeps its bytes: 0xC3 0xA9 would otherwise become 0xE3 0xA9.
      {"x\xC3\xA9y", false, true, "x\xC3\xA9y", false},
      {"x\xC3\xA9y", true, true, "X\xC3\xA9Y", true},
      {"x\xC3\xA9y", false, false, "x\xE3\xA9y", true},  // not UTF-8: bytes are letters
  };
  for (const auto& c : cases) {
    std::string s = c.in;
    // &s[0] gives the copy's writable bytes. c.in stays intact for the failure messages.
    bool changed =
        editing::convert_case(reinterpret_cast<unsigned char*>(&s[0]), s.size(), c.upper, c.utf8);
    EXPECT_EQ(s, c.out) << c.in;
    EXPECT_EQ(changed, c.changed) << c.in;
  }
}

// indent_text(width, tabs, tabsize): 10 columns with tabs of 4 is two tabs (8) plus two spaces.
// Zero or negative widths give an empty string. 4000 columns with tabs of 8 are exactly 500 tabs.
TEST(EditingLogic, IndentText) {
  EXPECT_EQ(editing::indent_text(0, true, 8), "");
  EXPECT_EQ(editing::indent_text(-4, false, 4), "");
  EXPECT_EQ(editing::indent_text(10, true, 4), "\t\t  ");
  EXPECT_EQ(editing::indent_text(10, false, 4), std::string(10, ' '));
  // Deep indentation is built whole, whatever its size.
  EXPECT_EQ(editing::indent_text(4000, true, 8), std::string(500, '\t'));
  EXPECT_EQ(editing::indent_text(1000, false, 8).size(), 1000u);
}

TEST(EditingLogic, CommentContinuation) {
  struct Case {
    std::string prev, out;
  } cases[] = {
      {" * text", "* "}, {"\t*", "*"}, {"  /* start", " *"}, {"/*", " *"},
      {"code", ""},      {"", ""},     {"   ", ""},          {"**x", "**"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(editing::comment_continuation(u(c.prev), u(c.prev) + c.prev.size()), c.out) << c.prev;
}

// Up to six hex digits are read after '#', so "#12345678" yields 0x123456 with length 7, and
// "#abc" yields 0xabc. A second colour may follow directly or after blanks, and length then runs
// to its end. A '#' with no digits after it is neither a first nor a second colour.
TEST(EditingLogic, LineColours) {
  struct Case {
    std::string text;  // from the '#'
    bool found, two;
    unsigned first, second;
    size_t length;
  } cases[] = {
      {"#ff8000", true, false, 0xff8000, 0, 7},
      {"#ff8000 #000010 rest", true, true, 0xff8000, 0x10, 15},
      {"#ff8000#00ff00", true, true, 0xff8000, 0xff00, 14},
      {"#abc", true, false, 0xabc, 0, 4},  // only the digits read are replaced
      {"#", false, false, 0, 0, 0},        // no digits: no colour
      {"# comment", false, false, 0, 0, 0},
      {"#12345678", true, false, 0x123456, 0, 7},
      {"#ff8000 # x", true, false, 0xff8000, 0, 7},
  };
  for (const auto& c : cases) {
    editing::LineColour lc = editing::parse_line_colour(u(c.text), u(c.text) + c.text.size());
    EXPECT_EQ(lc.found, c.found) << c.text;
    EXPECT_EQ(lc.two, c.two) << c.text;
    EXPECT_EQ(lc.first, c.first) << c.text;
    EXPECT_EQ(lc.second, c.second) << c.text;
    EXPECT_EQ(lc.length, c.length) << c.text;
  }
  // The title is the word before the colour, leading blanks skipped. A colour with nothing before
  // it gets the fallback title.
  std::string line = "  keyword_colour #102030";
  EXPECT_EQ(editing::colour_title(u(line), u(line) + line.size()), "keyword_colour");
  std::string bare = "#102030";
  EXPECT_EQ(editing::colour_title(u(bare), u(bare) + bare.size()), "Choose colour");
}

TEST(EditingLogic, ReplaceCharPairs) {
  // The bytes e, 0xE9, 0xE9, e form the pairs (e, 0xE9) and (0xE9, e). replace_char_target finds
  // the byte in the first slot of a pair and returns its partner, or -1.
  std::string pairs =
      "e\xE9\xE9"
      "e";
  EXPECT_EQ(editing::replace_char_target(u(pairs), pairs.size(), 'e'), 0xE9);
  EXPECT_EQ(editing::replace_char_target(u(pairs), pairs.size(), 0xE9), 'e');
  EXPECT_EQ(editing::replace_char_target(u(pairs), pairs.size(), 'a'), -1);
  // An odd-length list: the last byte has no partner and never matches.
  std::string odd = "abc";
  EXPECT_EQ(editing::replace_char_target(u(odd), odd.size(), 'a'), 'b');
  EXPECT_EQ(editing::replace_char_target(u(odd), odd.size(), 'c'), -1);
}

// Quoted strings, with a backslash escaping the quote, are taken two at a time. An unterminated
// string makes the parse fail.
TEST(EditingLogic, StringPairs) {
  std::vector<std::pair<std::string, std::string>> p;
  ASSERT_TRUE(editing::parse_string_pairs("\"->\" \"\xBB\" \"a\\\"b\" \"q\"", p));
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].first, "->");
  EXPECT_EQ(p[0].second, "\xBB");
  EXPECT_EQ(p[1].first, "a\"b");
  EXPECT_EQ(p[1].second, "q");
  EXPECT_FALSE(editing::parse_string_pairs("\"a\" \"b", p));
  // Three strings form one pair, and the unpaired third is dropped. p had 2 entries before, so a
  // successful parse replaces its contents rather than appending.
  ASSERT_TRUE(editing::parse_string_pairs("\"a\" \"b\" \"c\"", p));
  EXPECT_EQ(p.size(), 1u);
}

}  // namespace
