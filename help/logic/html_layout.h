// The help viewer's page without the toolkit: line layout of the elements over a measurer,
// the plain-text image and its search with highlighted hits, scrolling limits and the lift.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "help/logic/html_parser.h"

// One search hit: the elements from its first covered word to its last.
struct HtmlHit {
  int first, last;
};

// Where the lift sits on its track, in pixels from the track's top.
struct LiftBox {
  int start, length;
};

// A laid-out document with its scroll offset and search state. Heights are in document
// pixels (y grows downwards from 0); "visible" is the height of the view that shows it.
class HtmlPage {
 public:
  HtmlDocument doc;
  int base_face = 8;   // serif
  int base_size = 14;  // points
  int lift_width = 12;
  int layout_width = 0;  // width used by the last layout
  int doc_height = 0;
  int topline = 0;         // scroll offset
  int first_visible = -1;  // first word or picture at the top of the view, -1 when none
  std::string plain_text;
  std::vector<HtmlHit> hits;
  int current_hit = -1;

  // Places every element for a view of the given width and rebuilds the plain-text image.
  void layout(const HtmlMeasurer& m, int width);
  // Rebuilds the plain-text image from the elements (every to_string, newlines between lines).
  void convert();

  // Highest scroll offset: the document's end at the view's bottom (0 when it fits).
  int max_topline(int visible) const;
  int clamp_topline(int t, int visible) const;
  // Scrolls to t (clamped); true when the offset changed.
  bool scroll_to(int t, int visible);

  // The element's box [y - ascent, y + descent] lies wholly inside the view.
  bool box_inside(int index, int visible) const;
  // The first element of kind word or picture whose box meets the view at top t, -1 if none.
  int first_visible_at(int t, int visible) const;
  // The top of the line the element stands on: its tallest element (a heading's large words,
  // a picture) reaches highest.
  int line_top(int index) const;
  // Where an anchor link scrolls to: the target's baseline 14 pixels below the top, or higher
  // when its line is taller, so that the whole line shows.
  int anchor_topline(int index) const;
  // Scrolls so that the element's baseline is 40 pixels below the top (its line's top at the
  // top, when the line is taller), unless its baseline is already in view (or its whole box,
  // when whole_box).
  void bring_into_view(int index, int visible, bool whole_box);

  // Finds every occurrence of pattern (blanks cleaned as a search field gives them) in the
  // plain-text image, highlights their words and makes the first hit at or after the top of
  // the view current. Returns the number of hits; 0 for an empty pattern (hits kept).
  int search_forward(const char* pattern, int visible);
  // The next (or previous) hit, cyclically, becomes current and is brought into view.
  void navigate(bool forward, int visible);
  // The pattern as searched: leading blanks and tabs dropped, tabs as blanks, trailing
  // blanks cut.
  static std::string clean_pattern(const char* pattern);

  // The lift on a track of track pixels (visible - 8 for the view).
  LiftBox lift_box(int visible) const;
  // A press at y (from the view's top) on the lift column: pages towards the pointer when it
  // is more than 30 pixels away from the lift. True when the lift is grabbed, with the offset
  // of the pointer in it.
  bool lift_press(int y, int visible, int& grab_offset);
  // The scroll offset for a drag of the grabbed lift to y; true when it changed.
  bool lift_drag(int y, int grab_offset, int visible);

 private:
  void clear_hits();
  void mark_current(bool on);
  std::vector<int> words_;  // elements of kind word, in plain-text order
  unsigned skip_[256];      // skip table of the last pattern
  std::string last_pattern_;
  bool skip_ready_ = false;
};

// Channels of colour (0xRRGGBB00) and background mixed in the ratio reveal : 150 - reveal.
uint32_t mix_colour(uint32_t colour, uint32_t background, int reveal);
