// The arithmetic of page drawing: scroll rules, lift, prompt compensation,
// miniature, Greek letters, UTF-8 units and the emoji pictures.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "resources/resources.h"
#include "widget/logic/page_layout.h"
#include "widget/logic/picture.h"

using namespace page_layout;

TEST(DrawingLayout, VerticalScrollPutsPointInTheMiddleRow) {
  struct Case {
    int rows;
    bool full_screen;
    int delta;  // point's line relative to the page: -1 just above, rows just below
    int row;    // the row point's line lands on
  };
  const Case cases[] = {
      {41, false, 41, 20}, {41, false, -1, 20}, {40, false, 40, 20}, {40, false, -1, 19},
      {41, true, 41, 0},   {41, true, -1, 40},  {40, true, 40, 0},   {40, true, -1, 39},
      {1, false, 1, 0},    {1, false, -1, 0},   {2, false, 2, 1},    {2, false, -1, 0},
  };
  for (const Case& c : cases) {
    int vshift = 1000;
    int cur = vshift + c.delta;
    int v = scroll_vshift(cur, vshift, c.rows, c.full_screen);
    EXPECT_EQ(c.row, cur - v) << c.rows << " rows, full " << c.full_screen << ", delta " << c.delta;
  }
}

TEST(DrawingLayout, VerticalScrollLeavesAVisibleLineAndClampsAtTheTop) {
  for (int cur = 10; cur < 51; cur++) EXPECT_EQ(10, scroll_vshift(cur, 10, 41, false));
  EXPECT_EQ(0, scroll_vshift(3, 10, 41, false));  // would go negative
  EXPECT_EQ(7, scroll_vshift(7, 0, 0, false));    // no rows: point's line on top, no loop
}

TEST(DrawingLayout, HorizontalScroll) {
  // Point left of the view: whole tab stops back, never below 0.
  EXPECT_EQ(64, step_hscroll_left(70, 128, 64));
  EXPECT_EQ(0, step_hscroll_left(10, 128, 64));
  EXPECT_EQ(128, step_hscroll_left(200, 128, 64));
  // A tab width of 0 neither loops nor divides by zero.
  EXPECT_EQ(69, step_hscroll_left(69, 128, 0));
  EXPECT_EQ(0, step_hscroll_left(-5, 128, 0));
  // Right edge: point within 12 pixels of it moves the view one tab stop past it.
  EXPECT_EQ(0, scroll_hscroll(487, 0, 64, 500));
  EXPECT_EQ(488 - 488 + 64, scroll_hscroll(488, 0, 64, 500));
  EXPECT_EQ(1000 - 488 + 64, scroll_hscroll(1000, 0, 64, 500));
  EXPECT_EQ(1000 - 488, scroll_hscroll(1000, 0, 0, 500));
  // One-line field.
  EXPECT_EQ(0, scroll_hscroll_mono(100, 0, 300, 64));
  EXPECT_EQ(300 - 300 + 64 + 12, scroll_hscroll_mono(300, 0, 300, 64));
  EXPECT_EQ(0, scroll_hscroll_mono(5, 100, 300, 64));
}

TEST(DrawingLayout, LargestLineNumberSetsTheGutter) {
  // Display lines 0..9 of a wrapped buffer and the logical line each belongs to.
  const int logical[10] = {1, 1, 1, 2, 3, 3, 4, 5, 6, 7};
  auto number_of = [&](int i) { return logical[i]; };
  struct Case {
    int vshift, rows, n_lines;
    bool wrapped;
    int largest;
  };
  const Case cases[] = {
      {0, 35, 300, false, 35}, {290, 35, 300, false, 300}, {0, 35, 1, false, 1},
      {8, 1, 10, false, 9},    {0, 3, 10, true, 1},        {0, 5, 10, true, 2},
      {2, 4, 10, true, 3},     {5, 10, 10, true, 7},       {9, 1, 10, true, 7},
      {0, 0, 10, true, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.largest, largest_line_number(c.vshift, c.rows, c.n_lines, c.wrapped, number_of))
        << c.vshift << " " << c.rows << " " << c.wrapped;
}

TEST(DrawingLayout, RowsNeverDivideByZero) {
  EXPECT_EQ(0, rows_in(600, 0));
  EXPECT_EQ(0, rows_in(600, -3));
  EXPECT_EQ(0, rows_in(2, 17));
  EXPECT_EQ(35, rows_in(600, 17));
}

TEST(DrawingLayout, APromptScrollsOnlyToKeepTheCursorsLineInView) {
  struct Case {
    int cur_line, top, rest_rows, rows, scroll;
  };
  const Case cases[] = {
      {0, 0, 30, 28, 0},    // on the first line: nothing scrolls, the text moves down
      {2, 0, 3, 1, 2},      // a 3-line page left one row: the cursor's line is that row
      {27, 0, 30, 28, 0},   // on the last row left
      {28, 0, 30, 28, 1},   // one below it: one row
      {29, 10, 30, 8, 12},  // a list took most of the pane
      {45, 10, 30, 8, 0},   // the cursor was not in view: nothing to keep
      {5, 10, 30, 8, 0},    // above the page
      {3, 0, 30, 0, 3},     // no whole row left: the cursor's line on top
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.scroll, prompt_scroll(c.cur_line, c.top, c.rest_rows, c.rows))
        << c.cur_line << " " << c.top << " " << c.rest_rows << " " << c.rows;
}

TEST(DrawingLayout, LiftThumb) {
  struct Case {
    int n_lines, vshift, rows, track, top, length;
  };
  const Case cases[] = {
      {1, 0, 30, 592, 0, 592},           // one line: the whole track
      {0, 0, 30, 592, 0, 592},           // (never less than one line, but no division)
      {101, 0, 30, 500, 0, 150},         // 30/100 of the track
      {101, 50, 30, 500, 250, 150},      // half way
      {101, 90, 30, 500, 450, 50},       // limited to the rest of the track
      {100001, 0, 30, 500, 0, 4},        // at least 4
      {100001, 99999, 30, 500, 499, 0},  // at least 4 only when it fits
      {101, 0, 30, -8, 0, 0},            // a widget shorter than the margins
  };
  for (const Case& c : cases) {
    Thumb t = lift_thumb(c.n_lines, c.vshift, c.rows, c.track);
    EXPECT_EQ(c.top, t.top) << c.n_lines << " " << c.vshift;
    EXPECT_EQ(c.length, t.length) << c.n_lines << " " << c.vshift;
  }
}

TEST(DrawingLayout, LiftFadesInOverTheBackground) {
  EXPECT_EQ(0x10203000u, fade_colour(0x10203000, 0xF0E0D000, 0));
  EXPECT_EQ(0xF0E0D000u, fade_colour(0x10203000, 0xF0E0D000, 150));
  EXPECT_EQ(0x7F7F7F00u, fade_colour(0x00000000, 0xFFFFFF00, 75));
  EXPECT_EQ(0xF0E0D000u, fade_colour(0x10203000, 0xF0E0D000, 400));  // clamped
}

TEST(DrawingLayout, Miniature) {
  // 40 rows of 15 pixels, tab stop 64 pixels for 8 columns: 100 columns in 800 pixels.
  Miniature m = miniature(800, 780, 40, 15, 8, 64, 1000);
  EXPECT_EQ(100, m.columns);
  EXPECT_EQ(((40 - 80 / 15) / 2) * 15, m.page_top);
  EXPECT_EQ(97, m.box_width);
  EXPECT_EQ(80, m.box_height);
  EXPECT_EQ(1000 - m.page_top / 2, m.first_line);
  EXPECT_EQ(0, m.first_y);
  // Near the top the first line is 0, drawn lower so that vshift stays at the box.
  Miniature top = miniature(800, 780, 40, 15, 8, 64, 10);
  EXPECT_EQ(0, top.first_line);
  EXPECT_EQ(top.page_top - 20, top.first_y);
  // Zero widths divide by nothing.
  Miniature z = miniature(800, 780, 40, 0, 0, 0, 10);
  EXPECT_EQ(0, z.columns);
}

TEST(DrawingLayout, GuillemetGap) {
  EXPECT_EQ(2, guillemet_gap(64, 8));
  EXPECT_EQ(16, guillemet_gap(64, 0));
  EXPECT_EQ(0, guillemet_gap(0, 0));
}

TEST(DrawingLayout, Utf8SequenceStopsAtTheEnd) {
  const unsigned char s[] = {0xE4, 0xB8, 0xAD, 0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80, 0xC3, 'x', 0xE9};
  EXPECT_EQ(3, utf8_sequence_length(s, s + sizeof s));
  EXPECT_EQ(0, utf8_sequence_length(s, s + 2));  // cut by the end
  EXPECT_EQ(2, utf8_sequence_length(s + 3, s + sizeof s));
  EXPECT_EQ(4, utf8_sequence_length(s + 5, s + sizeof s));
  EXPECT_EQ(0, utf8_sequence_length(s + 9, s + sizeof s));   // lead byte then ASCII
  EXPECT_EQ(0, utf8_sequence_length(s + 11, s + sizeof s));  // Latin-1 e acute
  EXPECT_EQ(0, utf8_sequence_length(s + 1, s + sizeof s));   // a continuation byte
}

TEST(DrawingLayout, GreekLetters) {
  std::string out;
  greek_to_utf8("abg[", 4, out);
  EXPECT_EQ("\xCE\xB1\xCE\xB2\xCE\xB3[", out);
  std::string unchanged = "@AZ`z{|}~\x7F\\]^_ 1";
  greek_to_utf8(unchanged.data(), unchanged.size(), out);
  EXPECT_EQ("\xCE\x90\xCE\x91\xCE\x96\xCE\xB0\xCE\xB6{|}~\x7F\\]^_ 1", out);
  EXPECT_EQ(0x3D1u, greek_code_point('J'));
  EXPECT_EQ(0x3D5u, greek_code_point('j'));
  EXPECT_EQ(0x3C2u, greek_code_point('V'));
  EXPECT_EQ(0x3D6u, greek_code_point('v'));
  // Bytes above 0x7F pass unchanged: UTF-8 text stays whole.
  greek_to_utf8("\xC3\xA9q\xE2\x82\xAC", 6, out);
  EXPECT_EQ("\xC3\xA9\xCE\xB8\xE2\x82\xAC", out);
  // Any length, no fixed buffer.
  std::string big(5000, 'a');
  greek_to_utf8(big.data(), big.size(), out);
  ASSERT_EQ(10000u, out.size());
  EXPECT_EQ("\xCE\xB1", out.substr(9998));
}

TEST(DrawingPictures, EveryEmojiIsAPictureThatScales) {
  for (int code = 0x80; code <= 0x9F; code++) {
    char name[32];
    snprintf(name, sizeof name, "emoji/%02x.png", code);
    const Resource* r = find_resource(name);
    ASSERT_NE(nullptr, r) << name;
    RgbaPicture pic;
    ASSERT_TRUE(decode_png(r->data, r->size, pic)) << name;
    EXPECT_EQ(64, pic.w);
    EXPECT_EQ(64, pic.h);
    RgbaPicture small = scale_picture(pic, 14, 14);
    ASSERT_EQ(14u * 14u * 4u, small.pixels.size());
    // Something is drawn in the middle, and the corners are clear.
    int opaque = 0;
    for (size_t i = 3; i < small.pixels.size(); i += 4) opaque += small.pixels[i] > 128;
    EXPECT_GT(opaque, 14 * 14 / 5) << name;
    EXPECT_LT(small.pixels[3], 64) << name;
  }
}

TEST(DrawingPictures, BadBytesAreRefused) {
  RgbaPicture pic;
  const unsigned char junk[] = "\x89PNG\r\n\x1a\n not really";
  EXPECT_FALSE(decode_png(junk, sizeof junk, pic));
  EXPECT_FALSE(decode_png(nullptr, 0, pic));
  EXPECT_EQ(0, pic.w);
  RgbaPicture scaled = scale_picture(pic, 0, -3);  // an empty picture scales to a clear pixel
  EXPECT_EQ(1, scaled.w);
  EXPECT_EQ(4u, scaled.pixels.size());
}
