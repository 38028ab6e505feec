// The pop-up menu's rows, placement, highlight and first item shown.
#include "shell/logic/menu_layout.h"

#include <algorithm>

namespace menu_layout {

Fit fit(int n_items, int y, const Owner& o) {
  const int L = o.line_height > 0 ? o.line_height : 1;
  n_items = std::max(0, std::min(n_items, MAX_ITEMS));
  Fit f;
  // Two lines are kept free of the menu; a widget too small for that still shows one row.
  f.rows = std::min(o.visible_lines - 2, n_items);
  if (f.rows < 1) f.rows = n_items > 0 ? 1 : 0;
  f.h = f.rows * L + 4;
  f.y = y;
  // Measured against the widget itself (it need not start at the window's top): a menu
  // without a free line below it goes up to the widget's bottom. One asked at the first line
  // stays there, at its word.
  const int room_below = o.y + o.h - f.h - y;
  if (room_below < L) f.y = o.y + o.h - f.h - L - 2;
  if (f.y < o.y) f.y = o.y;
  return f;
}

int scroll_first(int current, int first, int rows) {
  if (rows < 1) rows = 1;
  if (current >= first + rows) first = current - rows + 1;
  if (current < first) first = current;
  return first < 0 ? 0 : first;
}

int step(int current, int n_items, int delta) {
  if (n_items <= 0) return 0;
  int next = current + (delta < 0 ? -1 : 1);
  if (next >= n_items) return 0;
  if (next < 0) return n_items - 1;
  return next;
}

}  // namespace menu_layout
