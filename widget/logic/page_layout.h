// The arithmetic of page drawing, without the toolkit: scroll rules, the lift,
// the prompt-line compensation, the miniature, the symbol-font letters and the
// byte units a line is drawn in. The widget's drawing code calls these.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace page_layout {

// The top line after the vertical scroll rule: nothing moves while cur_line is
// on the page; otherwise point's line goes to the middle row (or, with
// full_screen, to the top row when moving down and the bottom row moving up).
int scroll_vshift(int cur_line, int vshift, int visible_lines, bool full_screen);

// Steps hscroll down by tab stops until it is not right of point_column (at least 0).
int step_hscroll_left(int point_column, int hscroll, int tab_width_px);

// The horizontal rule of an editor pane; text_width is the pane's width right of the
// text origin, less the lift when it is always shown.
int scroll_hscroll(int point_column, int hscroll, int tab_width_px, int text_width);

// The horizontal rule of a one-line field of width w.
int scroll_hscroll_mono(int point_column, int hscroll, int w, int tab_width_px);

// The largest line number on the page, which sets the gutter's width. Without wrapping
// it is the number of the last row's line; with wrapping, number_of(i) gives the logical
// number of display line i, and the largest is the number of the first line below the
// page less one, or the last line's number when the buffer ends on the page.
int largest_line_number(int vshift, int rows, int n_lines, bool wrapped,
                        const std::function<int(int)>& number_of);

// Rows that fit in a pane of height h.
int rows_in(int h, int line_height);

// A prompt line (with its list) holds the pane's top lower and leaves it `rows` rows of the
// `rest_rows` it shows without one, the page starting at line `top`: the rows to scroll so
// that the cursor's line stays in view. None unless that line was in view and would fall
// below the pane's new bottom: the text moves down with the pane, its first lines in view.
int prompt_scroll(int cur_line, int top, int rest_rows, int rows);

// The lift's thumb on a track of the given length.
struct Thumb {
  int top;
  int length;
};
Thumb lift_thumb(int n_lines, int vshift, int visible_lines, int track);

// A colour (0xRRGGBB00) faded in over the background: visible 0 gives the background,
// 150 the colour.
unsigned int fade_colour(unsigned int background, unsigned int colour, int visible);

// The miniature of the buffer drawn after wheel scrolling.
struct Miniature {
  int columns;     // characters across: the miniature's width in pixels
  int page_top;    // offset of the page box below the text top
  int box_width;   // width of the page box
  int box_height;  // height of the page box
  int first_line;  // first line drawn
  int first_y;     // offset of that line's pixel row below the text top
};
Miniature miniature(int w, int text_width, int visible_lines, int line_height, int tab_equiv,
                    int tab_width_px, int vshift);

// The advance of a guillemet beyond its glyph: tab_width_px / (4 tab_equiv).
int guillemet_gap(int tab_width_px, int tab_equiv);

// The length of the complete UTF-8 sequence that starts at p (2 to 4), or 0 when the
// byte at p does not start one that ends before end.
int utf8_sequence_length(const unsigned char* p, const unsigned char* end);

// The symbol font slot shows Latin letters as Greek ones: each letter (and '@', '`')
// becomes its Greek code point in UTF-8; other bytes are copied unchanged.
void greek_to_utf8(const char* text, size_t n, std::string& out);

// The Greek code point of a byte of the symbol slot, or 0 when the byte stays.
unsigned int greek_code_point(unsigned char c);

}  // namespace page_layout
