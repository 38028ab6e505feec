// The outline of a configuration text: the option each line sets and the branch it is in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modes/logic/config_outline.h"

namespace {

TEST(ConfigOutline, OptionsAndTheirBranches) {
  const std::vector<std::string> text = {
      "fontsize = 14  # { not a block",                // 0
      "if (SCREEN_WIDTH>2000 &&  OS == \"a ) {\") {",  // 1
      "  fontsize: 16",                                // 2
      "} else if (ROOT) {",                            // 3
      "  fontsize = 12",                               // 4
      "} else fontsize = 11",                          // 5: not at a line start
      "defmode C : Fundamental {",                     // 6
      "  keytable = \\",                               // 7
      "  ^A { \\",                                     // 8: continued value
      "# a comment line inside the value",             // 9
      "  tabsize: 4",                                  // 10: still the value
      "  if (OS == Linux) tabsize: 8",                 // 11: not at a line start
      "  if (OS == Linux)",                            // 12
      "    suffix: *.c",                               // 13
      "}",                                             // 14
      "defcmd go() { insert-string(\"}\"); }",         // 15
      "set words = a { b",                             // 16
      "include ~/more {",                              // 17
      "pdf_viewer_cmd = xdg-open",                     // 18
      "a == b",                                        // 19: no statement
      "defmode Text {",                                // 20
      "  tabsize: 2",                                  // 21
      "}",                                             // 22
  };
  // Whitespace outside quotes is dropped but the quoted text is kept whole. So the ") {" inside "a
  // ) {" neither closes the condition nor opens a block.
  const std::string wide = "if(SCREEN_WIDTH>2000&&OS==\"a ) {\")";
  // The spaces around the colon are dropped too, giving "defmode C:Fundamental".
  const std::string c_mode = "defmode C:Fundamental";
  struct {
    size_t line;
    const char* option;
    std::string branch;
  } cases[] = {
      {0, "fontsize", ""},
      {1, "", ""},
      {2, "fontsize", wide + " then"},
      {4, "fontsize", wide + " else\nif(ROOT) then"},
      {5, "", ""},
      {7, "keytable", c_mode},
      {8, "", ""},
      {10, "", ""},
      {11, "", ""},
      {13, "suffix", c_mode + "\nif(OS==Linux) then"},
      {15, "", ""},
      {16, "", ""},
      {17, "", ""},
      {18, "pdf_viewer_cmd", ""},
      {19, "", ""},
      {21, "tabsize", "defmode Text"},
  };
  std::vector<config_outline::Line> out = config_outline::outline(text);
  // Every input line gets an entry, even those with no statement, so the indexes in cases line up
  // with the text.
  ASSERT_EQ(text.size(), out.size());
  for (const auto& c : cases) {
    EXPECT_EQ(c.option, out[c.line].option) << c.line;
    EXPECT_EQ(c.branch, out[c.line].branch) << c.line;
  }
  EXPECT_TRUE(config_outline::in_mode_block(out[13].branch, "C"));
  EXPECT_FALSE(config_outline::in_mode_block(out[13].branch, "Text"));
  EXPECT_TRUE(config_outline::in_any_mode_block(out[21].branch));
  EXPECT_FALSE(config_outline::in_any_mode_block(out[4].branch));
}

// assigned_option takes the name before '=' or ':', after any leading blanks. It gives an empty
// name for a comparison, a comment, a bare word or an empty line. An empty value after '=' still
// names the option.
TEST(ConfigOutline, AssignedOption) {
  struct {
    const char* line;
    const char* option;
  } cases[] = {
      {"fontsize = 14", "fontsize"},
      {"\t tabsize: 4", "tabsize"},
      {"a==b", ""},
      {"# fontsize = 1", ""},
      {"fontsize", ""},
      {"", ""},
      {"user_font_1 =", "user_font_1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.option, config_outline::assigned_option(c.line)) << c.line;
}

// Text the scanner cannot read never stops it, and every line gets its entry.
TEST(ConfigOutline, BrokenTextIsReadToItsEnd) {
  // The texts include unclosed parentheses, stray closing braces, unterminated strings, a
  // continuation on the last line and 200 nested opening braces.
  std::vector<std::vector<std::string>> texts = {
      {"if (", "fontsize = 1"},         {"defmode", "{", "{", "a = 1"}, {"}", "}", "a = 1"},
      {"\"open string", "a = 1"},       {"defcmd x() { \"", "a = 1"},   {"a = 1 \\"},
      {std::string(200, '{'), "a = 1"},
  };
  std::string chain;
  // One line of 700000 bytes with 100000 chained conditions; the test requires only that the
  // outline finish with one entry per line.
  for (int i = 0; i < 100000; i++) chain += "if (x) ";
  texts.push_back({chain + "a = 1", "b = 2"});
  for (const auto& t : texts) {
    std::vector<config_outline::Line> out = config_outline::outline(t);
    EXPECT_EQ(t.size(), out.size());
  }
}

}  // namespace
