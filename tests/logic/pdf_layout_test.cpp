// Page arithmetic, proposed names and font text of the PDF export.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pdf/logic/pdf_layout.h"

namespace {

using namespace pdf_layout;

// 15 mm is 15 / 25.4 × 72 ≈ 42.52 points, and each of the four sides loses that amount.
TEST(PdfLayout, MarginsOfFifteenMillimetresLeaveA4LessAboutFortyTwoPointsEachSide) {
  TextArea a = text_area(A4_WIDTH, A4_HEIGHT, 15, 15);
  EXPECT_NEAR(a.x, 42.52, 0.01);
  EXPECT_NEAR(a.y, 42.52, 0.01);
  EXPECT_NEAR(a.width, A4_WIDTH - 2 * 42.52, 0.02);
  EXPECT_NEAR(a.height, A4_HEIGHT - 2 * 42.52, 0.02);
}

// Whatever the margins, the area stays at least about one inch (72 points, with 1% slack) in each
// direction and never starts left of the page. Font sizes are clamped to the range 1 to 200.
TEST(PdfLayout, OptionsOutOfRangeAreBoundedSoThatTextAreaAndFontStayUsable) {
  struct Case {
    int h, v;
  } cases[] = {{-5, -5}, {1000, 1000}, {INT32_MIN, INT32_MAX}};
  for (const Case& c : cases) {
    TextArea a = text_area(A4_WIDTH, A4_HEIGHT, c.h, c.v);
    EXPECT_GE(a.x, 0) << c.h;
    EXPECT_GE(a.width, 72 * 0.99) << c.h;
    EXPECT_GE(a.height, 72 * 0.99) << c.v;
  }
  EXPECT_EQ(clamp_font_size(11), 11);
  EXPECT_EQ(clamp_font_size(0), 1);
  EXPECT_EQ(clamp_font_size(INT32_MIN), 1);
  EXPECT_EQ(clamp_font_size(100000), 200);
}

// Only the last component's suffix is replaced, starting at its first dot after the first
// character. So "archive.tar.gz" loses ".tar.gz", ".config.old" keeps ".config", and a name
// without a suffix just gains ".pdf".
TEST(PdfLayout, ProposedNameReplacesTheSuffixOfTheLastComponent) {
  struct Case {
    const char* path;
    const char* expected;
  } cases[] = {
      {"notes.txt", "notes.pdf"},
      {"Makefile", "Makefile.pdf"},
      {"/home/u/src/main.c", "/home/u/src/main.pdf"},
      {"archive.tar.gz", "archive.pdf"},
      // A dot in a directory name is not a suffix: the PDF stays beside the file.
      {"/home/u/proj.v2/notes.txt", "/home/u/proj.v2/notes.pdf"},
      {"/home/u/proj.v2/Makefile", "/home/u/proj.v2/Makefile.pdf"},
      {"./notes.txt", "./notes.pdf"},
      // A hidden file keeps its leading dot.
      {".bashrc", ".bashrc.pdf"},
      {"/home/u/.config.old", "/home/u/.config.pdf"},
      {"x.", "x.pdf"},
      {"", ".pdf"},
  };
  for (const Case& c : cases) EXPECT_EQ(proposed_name(c.path), c.expected) << c.path;
}

// The result is the next multiple of tab past x0 that lies strictly after x. For x = 151.5 it is
// 100 + 52 = 152, and for x = 152, already on a stop, it is 204.
TEST(PdfLayout, TabStopsAreWholeMultiplesFromTheLeftMargin) {
  struct Case {
    float x, x0;
    int tab;
    float expected;
  } cases[] = {
      {100, 100, 52, 152},
      {151.5f, 100, 52, 152},
      {152, 100, 52, 204},
      {100, 100, 0, 101},  // a width below one point still advances
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(next_tab_stop(c.x, c.x0, c.tab), c.expected) << c.x << " " << c.tab;
}

// The baseline lies size × ascent / (ascent − descent) below the line's top: 11 × 629 / 786 ≈
// 8.80.
TEST(PdfLayout, ANewPageBeginsWhenTheLineWouldReachTheBottomMargin) {
  // Courier-like metrics: ascent 629, descent -157; 11 points; margin 70.87.
  const float b = baseline_offset(11, 629, -157);
  EXPECT_NEAR(b, 11 * 629.0f / 786.0f, 1e-4);
  const float limit = A4_HEIGHT - (b + 11 + 70.87f);
  // A line whose bottom lands exactly on the bottom margin still fits, and only going past it
  // starts a new page.
  EXPECT_FALSE(needs_new_page(limit, A4_HEIGHT, 11, 629, -157, 70.87f));
  EXPECT_TRUE(needs_new_page(limit + 0.01f, A4_HEIGHT, 11, 629, -157, 70.87f));
  // A font without metrics still has a baseline inside the line.
  EXPECT_FLOAT_EQ(baseline_offset(10, 0, 0), 8);
}

// The euro and e acute keep their byte. The OE ligatures move to their ISO-8859-15 places. Signs
// without a place there become plain text or "?".
TEST(PdfLayout, InternalCodeBytesBecomeTheirIso885915FormOrNearestText) {
  struct Case {
    unsigned char c;
    const char* text;
  } cases[] = {
      {'a', "a"},     {0xE9, "\xE9"},  // e acute: same place
      {0xA4, "\xA4"},                  // euro: same place
      {0xAA, "\xBC"}, {0xBA, "\xBD"},  // OE ligatures move
      {0xB4, "'"},                     // right quote
      {0xBC, "1/4"},  {0xBD, "1/2"},  {0xBE, "3/4"}, {0x85, "?"}, {0, "?"},
  };
  for (const Case& c : cases) EXPECT_EQ(font_text(c.c), c.text) << int(c.c);
  // A run is the concatenation of the single-byte results, so the unmapped 0x9C becomes "?" in the
  // middle of the word.
  const unsigned char run[] = {'C', 0x9C, 'u', 'r', 0xAA};
  EXPECT_EQ(font_text(run, 5), "C?ur\xBC");
}

// Code points whose Latin-1 place ISO-8859-15 gives to another sign cannot keep that byte, so they
// become "?" or nearby text.
TEST(PdfLayout, Utf8CharactersBecomeTheirIso885915ByteOrAQuestionMark) {
  struct Case {
    const char* utf8;
    const char* text;
  } cases[] = {
      {"\xC3\xA9", "\xE9"},       // e acute
      {"\xE2\x82\xAC", "\xA4"},   // euro
      {"\xC5\x93", "\xBD"},       // oe ligature
      {"\xC5\xA0", "\xA6"},       // S caron
      {"\xE2\x80\x99", "'"},      // right quote
      {"\xC2\xA4", "?"},          // currency sign: its place is the euro's
      {"\xC2\xBD", "1/2"},        // one half: its place is the oe's
      {"\xC2\xAA", "\xAA"},       // feminine ordinal keeps its place
      {"\xCE\xB1", "?"},          // alpha
      {"\xF0\x9F\x98\x80", "?"},  // an emoji outside the internal code
  };
  for (const Case& c : cases) {
    const auto* p = reinterpret_cast<const unsigned char*>(c.utf8);
    EXPECT_EQ(utf8_font_text(p, int(strlen(c.utf8))), c.text) << c.utf8;
  }
}

// Undefined Windows-1252 bytes become a backslash and three octal digits, the PDF string escape:
// 0x81 = 129 = octal 201.
TEST(PdfLayout, Windows1252BytesBecomeTheNearestTextAndTheUndefinedTheirCode) {
  struct Case {
    unsigned char c;
    const char* text;
  } cases[] = {
      {0x80, "\xA4"},  {0x82, ","},     {0x83, "f"},     {0x84, ",,"},    {0x85, "..."},
      {0x86, "+"},     {0x87, "+"},     {0x88, "^"},     {0x89, "%o"},    {0x8A, "\xA6"},
      {0x8B, "<"},     {0x8C, "\xBC"},  {0x8E, "\xB4"},  {0x91, "'"},     {0x92, "'"},
      {0x93, "\""},    {0x94, "\""},    {0x95, "\xB7"},  {0x96, "-"},     {0x97, "-"},
      {0x98, "~"},     {0x99, "TM"},    {0x9A, "\xA8"},  {0x9B, ">"},     {0x9C, "\xBD"},
      {0x9E, "\xB8"},  {0x9F, "\xBE"},  {0x81, "\\201"}, {0x8D, "\\215"}, {0x8F, "\\217"},
      {0x90, "\\220"}, {0x9D, "\\235"}, {'a', "a"},      {0xE9, "\xE9"},
  };
  for (const Case& c : cases) EXPECT_EQ(cp1252_font_text(c.c), c.text) << int(c.c);
}

// In raw mode, control bytes and bytes from 0x80 to 0x9F stay in the run, and only the tab still
// ends it.
TEST(PdfLayout, RunsEndAtTabsControlsSinglesAndEmojiUnlessRaw) {
  for (unsigned char c :
       {'\t', '\x01', '\xA0', '\xA4', '\xAB', '\xBB', '\xBC', '\xBD', '\x80', '\x9F'})
    EXPECT_TRUE(ends_run(c, false)) << int(c);
  for (unsigned char c : {'a', ' ', '\xE9', '\xA9'}) EXPECT_FALSE(ends_run(c, false)) << int(c);
  EXPECT_FALSE(ends_run('\x01', true));
  EXPECT_FALSE(ends_run('\x85', true));
  EXPECT_TRUE(ends_run('\t', true));
}

// Font numbers outside 0 to 12 fall back to 4.
TEST(PdfLayout, StandardFontsKeepTheirNumberAndOthersBecomeCourier) {
  for (int f = 0; f <= 12; f++) EXPECT_EQ(standard_font(f), f);
  for (int f : {-1, 13, 15, 16, 255}) EXPECT_EQ(standard_font(f), 4) << f;
}

// The path is wrapped in single quotes. Each quote inside it becomes '\'' (close, escaped quote,
// reopen), so blanks and ';' remain part of one word.
TEST(PdfLayout, ViewerLineQuotesThePathAsOneShellWord) {
  EXPECT_EQ(viewer_line("xdg-open", "/tmp/_quelm.pdf"), "xdg-open '/tmp/_quelm.pdf'");
  EXPECT_EQ(viewer_line("evince --", "/tmp/a b'c;rm x.pdf"), "evince -- '/tmp/a b'\\''c;rm x.pdf'");
}

}  // namespace
