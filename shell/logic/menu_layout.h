// The arithmetic of the pop-up menu drawn over the text: how many rows it shows, where it
// sits, which item is highlighted and which is the first one shown. No toolkit here.
#pragma once

namespace menu_layout {

// The most items a menu holds; callers offer no more.
constexpr int MAX_ITEMS = 128;

// What the menu needs of the editor widget it is drawn in (window coordinates).
struct Owner {
  int y, h;  // the widget's top and height
  int line_height;
  int visible_lines;  // text lines the widget shows
};

struct Fit {
  int rows;  // visible rows (at least 1 when there are items)
  int h;     // height in pixels
  int y;     // top, moved to the widget's bottom when it would not fit below
};

// Rows, height and top of a menu of n items whose top was asked at y.
Fit fit(int n_items, int y, const Owner& owner);

// The first item shown once current is highlighted, scrolling as little as possible.
int scroll_first(int current, int first, int rows);

// The item after (delta 1) or before (delta -1) current, wrapping round n items.
int step(int current, int n_items, int delta);

}  // namespace menu_layout
