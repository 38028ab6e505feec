// Option editing: the values the manual shows, the editors with scripted answers, and the
// configuration file's write-back with undo and redo.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "modes/QuelmMode.h"
#include "modes/option_editing.h"

namespace {

// Looks up the option's row by name and fails the test for an unknown name; converting the
// returned text to std::string copies it before buf goes out of scope.
std::string mode_value(QuelmMode& m, const char* option) {
  int row = QuelmMode::get_mode_option_index(option);
  EXPECT_GE(row, 0) << option;
  char buf[1024];
  return m.get_mode_option_value(row, buf);
}

// Going by the cases, the top three bytes are the colour, bits 4–7 the line width and the low four
// bits the style: 0x0000ff00 | 15<<4 | 4 shows as "#0000ff [dashdotdot 15]", and with width and
// style both zero no bracket is shown.
TEST(OptionValuesShown, ColourTexts) {
  struct {
    unsigned c;
    bool two;
    unsigned c2;
    const char* text;
  } cases[] = {
      {0xff000000u, false, 0, "#ff0000"},
      {0x12345600u, true, 0xabcdef00u, "#123456 #abcdef"},
      {0x00ff0000u | 2u << 4 | 1u, false, 0, "#00ff00 [dash 2]"},
      {0x0000ff00u | 15u << 4 | 4u, false, 0, "#0000ff [dashdotdot 15]"},
      {0x00000000u | 1u << 4, false, 0, "#000000 [solid 1]"},
      // A style number no name has is shown as the plain line.
      {0xffffff00u | 3u << 4 | 9u, false, 0, "#ffffff [solid 3]"},
  };
  for (const auto& c : cases) {
    char buf[32];
    // The second colour is passed by pointer, so it gets a local copy; nullptr asks for one colour
    // only.
    unsigned c2 = c.c2;
    EXPECT_STREQ(c.text, QuelmMode::rgb_option2string(buf, c.c, c.two ? &c2 : nullptr)) << c.text;
  }
}

TEST(OptionValuesShown, ModeOptionValues) {
  QuelmMode m("Test");
  m.suffix = "*.c";
  m.utf8 = true;
  m.priority = 3;
  m.tab_size = 40;
  m.line_spacing_offset = -2;
  m.jump_type = MISSPELL | ACCENTED;
  m.auto_wrap = true;
  m.indent_with_tabs = false;
  // Only ",;" is expected back: the leading blank, tab and newline are not shown.
  m.word_delimiters = " \t\n,;";
  m.colour_delimiters = " \t";  // shorter than the three blanks: nothing shown
  // Index 2 appears as option user_font_offset_3, so option names count from 1.
  m.user_font_offset[2] = 5;
  m.style_font[0] = 5;                 // sans-italic
  m.style_font[3] = (3 << 8) | 10;     // serif-bold, colour entry in the high byte
  struct {
    const char* option;
    const char* value;
  } cases[] = {
      {"suffix", "*.c"},           {"magic", ""},
      {"charset", "utf8"},         {"priority", "3"},
      {"tabsize", "40"},           {"line_spacing_offset", "-2"},
      {"jump_type", "misspell, accented"},
      {"auto_wrap", "true"},       {"indent_with_tabs", "false"},
      {"word_delimiters", ",;"},   {"colour_delimiters", ""},
      {"user_font_offset_3", "5"}, {"text_font", "sans-italic"},
      {"main_dictionary", ""},     {"keywords", "noedit"},
      {"alias", "noedit"},         {"paragraph_delimiters", "noedit"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value, mode_value(m, c.option)) << c.option;
  m.utf8 = false;
  m.jump_type = 0;
  // Without utf8 the charset reads "iso-8859".
  EXPECT_EQ("iso-8859", mode_value(m, "charset"));
  // A jump_type of zero shows as an empty string, not a name.
  EXPECT_EQ("", mode_value(m, "jump_type"));
  char buf[1024];
  // Rows out of range at either end give "noedit", the same text as the options that cannot be
  // edited.
  EXPECT_STREQ("noedit", m.get_mode_option_value(-1, buf));
  EXPECT_STREQ("noedit", m.get_mode_option_value(QuelmMode::n_options, buf));
}

}  // namespace
