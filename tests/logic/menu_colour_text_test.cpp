// The pop-up menu's arithmetic (rows, place, scrolling, wrapping) and the texts the colour
// chooser hands back.
#include <gtest/gtest.h>

#include "shell/logic/colour_text.h"
#include "shell/logic/menu_layout.h"

namespace {

using menu_layout::Owner;

TEST(MenuLayout, RowsAndPlaceInTheWidget) {
  const int L = 16;
  struct {
    int n, y;
    Owner o;
    int rows, h, y_after;
  } cases[] = {
      {20, 50, {0, 400, L, 10}, 8, 8 * L + 4, 50},            // 10 lines shown: 8 rows
      {3, 50, {0, 400, L, 10}, 3, 3 * L + 4, 50},             // fewer items than rows
      {20, 300, {0, 400, L, 10}, 8, 132, 400 - 132 - L - 2},  // falls off: to the bottom
      {20, 5, {0, 400, L, 10}, 8, 132, 5},                    // at the first line: stays
      {20, -3, {0, 400, L, 10}, 8, 132, 0},                   // above it: at the widget's top
      // A widget below the window's top (banner, prompt): measured against the widget.
      {4, 310, {300, 200, L, 12}, 4, 68, 310},
      {4, 450, {300, 200, L, 12}, 4, 68, 300 + 200 - 68 - L - 2},
      {4, 330, {300, 200, L, 12}, 4, 68, 330},
      {5, 40, {0, 40, L, 2}, 1, L + 4, 2},  // too small for two free lines: still one row
  };
  for (const auto& c : cases) {
    menu_layout::Fit f = menu_layout::fit(c.n, c.y, c.o);
    EXPECT_EQ(f.rows, c.rows) << c.n << " at " << c.y;
    EXPECT_EQ(f.h, c.h) << c.n << " at " << c.y;
    EXPECT_EQ(f.y, c.y_after) << c.n << " at " << c.y;
    // Never above the widget.
    EXPECT_GE(f.y, c.o.y);
  }
  // More items than the arrays hold count as the most.
  EXPECT_EQ(menu_layout::fit(500, 50, {0, 10000, L, 1000}).rows, menu_layout::MAX_ITEMS);
}

TEST(MenuLayout, ScrollingFollowsTheHighlightAndMovesWrap) {
  // 20 items, 8 rows: down past the eighth scrolls by one; up from the first shows the last.
  EXPECT_EQ(menu_layout::scroll_first(7, 0, 8), 0);
  EXPECT_EQ(menu_layout::scroll_first(8, 0, 8), 1);
  EXPECT_EQ(menu_layout::scroll_first(19, 0, 8), 12);
  EXPECT_EQ(menu_layout::scroll_first(0, 12, 8), 0);
  EXPECT_EQ(menu_layout::scroll_first(13, 12, 8), 12);
  EXPECT_EQ(menu_layout::step(0, 20, -1), 19);
  EXPECT_EQ(menu_layout::step(19, 20, 1), 0);
  EXPECT_EQ(menu_layout::step(4, 20, 1), 5);
  EXPECT_EQ(menu_layout::step(4, 20, -1), 3);
  EXPECT_EQ(menu_layout::step(0, 1, 1), 0);
  EXPECT_EQ(menu_layout::step(3, 0, 1), 0);
}

TEST(ColourText, Formats) {
  EXPECT_EQ(colour_text::one(0x12abef00), "#12abef");
  EXPECT_EQ(colour_text::one(0xff000022), "#ff0000 [dot 2]");
  EXPECT_EQ(colour_text::one(0x000000f4), "#000000 [dashdotdot 15]");
  EXPECT_EQ(colour_text::one(0x01020310), "#010203 [solid 1]");
  EXPECT_EQ(colour_text::one(0x0102030f), "#010203 [solid 0]");  // unknown style number
  EXPECT_EQ(colour_text::pair(0xffffff00, 0x000000ff), "#ffffff #000000");
}

TEST(ColourText, ChoiceAppliesOnlyOnOkAndChange) {
  using colour_text::Rgb;
  struct {
    bool ok, two;
    Rgb a, b;
    unsigned c1, c2;
    const char* text;
    unsigned c1_after, c2_after;
  } cases[] = {
      {false, false, {1, 2, 3}, {0, 0, 0}, 0x80808022, 0, "", 0x80808022, 0},          // cancelled
      {true, false, {0x80, 0x80, 0x80}, {0, 0, 0}, 0x80808022, 0, "", 0x80808022, 0},  // same
      {true, false, {1, 2, 3}, {0, 0, 0}, 0x80808022, 0, "#010203 [dot 2]", 0x01020322, 0},
      {true, false, {1, 2, 3}, {0, 0, 0}, 0x80808000, 0, "#010203", 0x01020300, 0},
      {false, true, {1, 2, 3}, {4, 5, 6}, 0x10203000, 0x40506000, "", 0x10203000, 0x40506000},
      {true,
       true,
       {0x10, 0x20, 0x30},
       {0x40, 0x50, 0x60},
       0x10203011,
       0x40506011,
       "",
       0x10203011,
       0x40506011},
      // One of the pair changed: both take the chosen colours, low bytes cleared.
      {true,
       true,
       {0x10, 0x20, 0x30},
       {0, 0, 0},
       0x10203011,
       0x40506011,
       "#102030 #000000",
       0x10203000,
       0x00000000},
  };
  for (const auto& c : cases) {
    unsigned c1 = c.c1, c2 = c.c2;
    std::string t = colour_text::apply_choice(c.ok, c.a, c.b, &c1, c.two ? &c2 : nullptr);
    EXPECT_EQ(t, c.text);
    EXPECT_EQ(c1, c.c1_after) << c.text;
    EXPECT_EQ(c2, c.c2_after) << c.text;
  }
  unsigned none = 0;
  EXPECT_EQ(colour_text::apply_choice(true, {1, 1, 1}, {0, 0, 0}, nullptr, &none), "");
}

}  // namespace
