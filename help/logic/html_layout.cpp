// Layout, plain-text image, search and scrolling of the help viewer's page, without the toolkit.
#include "help/logic/html_layout.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Clamps a 64-bit intermediate into int range. Positions summed in long long, such as baselines
// and pen advances, are clamped rather than wrapped when stored back in an int field.
int saturate(long long v) {
  return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

// Hit offsets are stored in a byte: an offset into a word past 255 is kept as 255, and a negative
// one as 0.
uint8_t byte_offset(int v) {
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The state of the line being filled.
struct Line {
  // The tallest ascent and deepest descent on the line so far. They start at the base font's
  // values and only grow, so an empty line still takes the base font's height.
  int ascent, descent;
  // The elements placed on this line. Their y moves down when a taller element raises the line's
  // ascent, and their x shifts when the line is centred.
  std::vector<Block*> elements;
};

}  // namespace

// ---- Layout

void HtmlPage::layout(const HtmlMeasurer& m, int width) {
  layout_width = width;
  // Italic (face bit 2) is measured one size larger, as measure_inline in the parser does: size 14
  // italic uses 15.
  int bsize = base_size + ((base_face & 2) ? 1 : 0);
  const int base_descent = m.font_descent(base_face, bsize);
  const int base_ascent = m.font_height(base_face, bsize) - base_descent;
  // The right edge for inline elements keeps the lift's column and a 6-pixel gap free. With width
  // 300 and lift_width 12, words fit while pen + w <= 282.
  const int right = width - lift_width - 6;
  int margin = 6, pen = 6;
  // The baseline is kept in long long and saturated only when stored, so a very long document
  // clamps instead of overflowing.
  long long base = base_ascent;  // baseline of the line being filled
  int centre = 0, list = 0;
  std::vector<int> quotes;  // indents of the open block quotes
  Line line{base_ascent, base_descent, {}};
  long long bottom = 0;

  // Elements never reached by place or by a case that positions them keep 0, not a position from
  // an earlier layout at another width.
  for (auto& p : doc.elements) p->x = p->y = 0;

  // Puts b at the pen on the current baseline. When b is taller than the line so far, the baseline
  // drops by the difference and the elements already on the line move down with it. With line
  // ascent 11, a 20-pixel picture sets the ascent to 20, so base and the earlier words go 9 pixels
  // down.
  auto place = [&](Block& b) {
    b.x = pen;
    b.y = saturate(base);
    if (b.descent > line.descent) line.descent = b.descent;
    if (b.ascent > line.ascent) {
      int up = b.ascent - line.ascent;
      base += up;
      for (Block* e : line.elements) e->y = saturate(e->y + static_cast<long long>(up));
      line.ascent = b.ascent;
      b.y = saturate(base);
    }
    line.elements.push_back(&b);
    pen = saturate(static_cast<long long>(pen) + b.w);
  };
  // Closes the current line. Centring shares out the free room, bottom grows to the lowest
  // element, and the baseline advances by the line's full height, which then resets to the base
  // font's.
  auto end_line = [&] {
    if (centre > 0) {
      int free = right - pen;
      // Each element moves by half the room left between pen and right; a single pixel of room
      // causes no shift.
      if (free >= 2)
        for (Block* e : line.elements) e->x += free / 2;
    }
    // Items are skipped here because their descent holds the list depth, not a height.
    for (Block* e : line.elements)
      if (e->kind != KIND_ITEM)
        bottom = std::max(bottom, static_cast<long long>(e->y) + e->descent);
    base += static_cast<long long>(line.ascent) + line.descent;
    line.ascent = base_ascent;
    line.descent = base_descent;
    line.elements.clear();
  };

  for (auto& p : doc.elements) {
    Block& b = *p;
    // A blank never starts a line: after a line break it would indent the text.
    if (b.kind == KIND_BLANK && pen == margin) continue;
    // An inline element that still fits goes on the current line. Anything else (a word too wide,
    // a marker, a preformat) ends the line first.
    if (b.inline_kind() && static_cast<long long>(pen) + b.w <= right) {
      place(b);
      continue;
    }
    end_line();
    pen = margin;
    switch (b.kind) {
      case KIND_WORD:
      case KIND_IMG:
        // A word or picture that did not fit starts the new line at the margin, even when it is
        // wider than the whole line.
        place(b);
        continue;
      case KIND_BLANK:
        break;  // not at the start of a line
      case KIND_BREAKER:
        // A breaker adds its ascent as extra space: 0 for br, and the font size for p.
        base += b.ascent;
        break;
      case KIND_CENTER:
        centre += b.end_marker() ? -1 : 1;
        if (centre < 0) centre = 0;
        break;
      case KIND_LIST:
        // Each open list indents by 40 pixels. A close without an open list is ignored, so the
        // margin never drops below its start.
        if (!b.end_marker()) {
          list++;
          margin += 40;
        } else if (list > 0) {
          list--;
          margin -= 40;
        }
        // Lists here, and items below, pull the baseline up by 4 and 6 pixels.
        base -= 4;
        break;
      case KIND_ITEM:
        base -= 6;
        if (!b.end_marker()) {
          // The bullet sits 16 pixels left of the item's text, on the baseline. Its descent is
          // reused to carry the list depth, which is why end_line leaves items out of bottom.
          b.x = margin - 16;
          b.y = saturate(base);
          b.descent = list;
          line.elements.push_back(&b);  // the bullet moves down with a taller first word
        }
        break;
      case KIND_BLOCKQ:
        if (!b.end_marker()) {
          // A quote indents by its own width, taken from its offset, and the stack remembers that
          // width, so the matching close removes the same amount even when nested quotes differ.
          margin += b.w;
          quotes.push_back(b.w);
        } else if (!quotes.empty()) {
          margin -= quotes.back();
          quotes.pop_back();
        }
        break;
      case KIND_PREFORMAT:
        // A preformat is a block of its own. Its descent covers every line below the first
        // baseline, so base moves past the whole block.
        b.x = margin;
        b.y = saturate(base);
        bottom = std::max(bottom, base + b.descent);
        base += static_cast<long long>(b.ascent) + b.descent;
        break;
      default:
        break;
    }
    // After any element that is not placed inline, the pen returns to the margin, which may just
    // have changed.
    pen = margin;
  }
  // The last line is closed too, so its elements count toward bottom.
  end_line();
  doc_height = saturate(std::max(0LL, bottom));
  convert();
}

// Each element appends its to_string. An element whose y is greater than the previous element's
// starts a new line in the image. Markers that were never placed keep y 0, which resets prev. Word
// indices go into words_ in document order for search_forward's lookup.
void HtmlPage::convert() {
  plain_text.clear();
  words_.clear();
  int prev = 0;
  bool after_blank = false;  // the image ends with the blank of a Blank element
  for (size_t i = 0; i < doc.size(); i++) {
    Block* b = doc[i];
    if (b->y > prev) {
      // A blank element just before the new line becomes its newline (never a blank inside a
      // word, such as a no-break space: the word's text stays whole in the image).
      if (after_blank)
        plain_text.back() = '\n';
      else
        plain_text += '\n';
      after_blank = false;
    }
    prev = b->y;
    size_t before = plain_text.size();
    b->to_string(plain_text);
    // Only an element that wrote something decides whether the image now ends in a blank.
    if (plain_text.size() != before) after_blank = b->kind == KIND_BLANK;
    if (b->kind == KIND_WORD) words_.push_back(static_cast<int>(i));
  }
}

// ---- Scrolling

int HtmlPage::max_topline(int visible) const {
  // With doc_height 1000 and visible 300, the result is 700.
  return std::max(0, doc_height - visible);
}

int HtmlPage::clamp_topline(int t, int visible) const {
  return std::max(0, std::min(t, max_topline(visible)));
}

bool HtmlPage::scroll_to(int t, int visible) {
  int n = clamp_topline(t, visible);
  if (n == topline) return false;
  topline = n;
  return true;
}

// Compares in long long, so a baseline near INT_MAX plus its descent cannot overflow.
bool HtmlPage::box_inside(int index, int visible) const {
  const Block* b = doc[index];
  return b->y - b->ascent >= topline &&
         static_cast<long long>(b->y) + b->descent <= static_cast<long long>(topline) + visible;
}

int HtmlPage::first_visible_at(int t, int visible) const {
  for (size_t i = 0; i < doc.size(); i++) {
    const Block* b = doc[i];
    // Only kinds up to KIND_IMG are considered. The scan stops at the first of them whose top lies
    // below the view's bottom.
    if (b->kind > KIND_IMG) continue;
    if (static_cast<long long>(b->y) + b->descent >= t &&
        b->y - b->ascent <= static_cast<long long>(t) + visible)
      return static_cast<int>(i);
    if (b->y - b->ascent > static_cast<long long>(t) + visible) break;
  }
  return -1;
}

// Walks both ways from index over inline elements. Each walk stops at the first one on another
// baseline, and the highest top found is returned. An out-of-range index gives 0.
int HtmlPage::line_top(int index) const {
  const int n = static_cast<int>(doc.size());
  if (index < 0 || index >= n) return 0;
  const int y = doc[index]->y;
  int top = y - doc[index]->ascent;
  // The elements of one line share its baseline; those between that are not placed (list and
  // centring marks) carry no position of their own.
  for (int step : {-1, 1})
    for (int i = index + step; i >= 0 && i < n; i += step) {
      const Block* b = doc[i];
      if (!b->inline_kind()) continue;
      if (b->y != y) break;
      top = std::min(top, b->y - b->ascent);
    }
  return top;
}

int HtmlPage::anchor_topline(int index) const {
  if (index < 0 || index >= static_cast<int>(doc.size())) return topline;
  // A word at y 200 with line top 180 gives 180; with a line top of 190 it gives 186.
  return std::min(doc[index]->y - 14, line_top(index));
}

void HtmlPage::bring_into_view(int index, int visible, bool whole_box) {
  if (index < 0 || index >= static_cast<int>(doc.size())) return;
  const Block* b = doc[index];
  bool shown = whole_box ? box_inside(index, visible)
                         : b->y >= topline && b->y <= static_cast<long long>(topline) + visible;
  // A baseline of 500 with line top 485 gives topline 460, then clamped to the scroll range.
  if (!shown) topline = clamp_topline(std::min(b->y - 40, line_top(index)), visible);
}

// ---- Search

std::string HtmlPage::clean_pattern(const char* pattern) {
  std::string p;
  if (!pattern) return p;
  while (*pattern == ' ' || *pattern == '\t') pattern++;
  for (; *pattern; pattern++) p += *pattern == '\t' ? ' ' : *pattern;
  while (!p.empty() && p.back() == ' ') p.pop_back();
  return p;
}

void HtmlPage::clear_hits() {
  for (auto& p : doc.elements) {
    p->hit_start = p->hit_end = 0;
    p->current_hit = 0;
  }
  hits.clear();
  current_hit = -1;
}

void HtmlPage::mark_current(bool on) {
  if (current_hit < 0 || current_hit >= static_cast<int>(hits.size())) return;
  // Sets every element from the hit's first to its last, including blanks and markers between its
  // words.
  for (int i = hits[current_hit].first; i <= hits[current_hit].last; i++) doc[i]->current_hit = on;
}

int HtmlPage::search_forward(const char* raw, int visible) {
  std::string pattern = clean_pattern(raw);
  // An empty pattern returns before clear_hits, leaving the previous hits and their highlights in
  // place.
  if (pattern.empty()) return 0;
  clear_hits();
  const size_t m = pattern.size();
  // A pattern over 256 bytes finds nothing, and its old hits are already cleared.
  if (m > 256) return 0;

  // Skip table: only the bytes of the previous pattern need resetting.
  if (!skip_ready_) {
    for (unsigned& s : skip_) s = 0;
    skip_ready_ = true;
  }
  // Zeroing only the previous pattern's bytes restores an all-zero table without touching all 256
  // entries.
  for (unsigned char c : last_pattern_) skip_[c] = 0;
  // Each byte before the last gets its distance from its last such position to the pattern's end.
  // For "abca" (m 4): a gives 3, b gives 2 and c gives 1.
  for (size_t i = 0; i + 1 < m; i++) skip_[static_cast<unsigned char>(pattern[i])] = m - 1 - i;
  last_pattern_ = pattern;
  // A zero entry means the byte does not occur before the pattern's last byte, so the window moves
  // by the full length.
  auto shift = [&](unsigned char c) -> size_t { return skip_[c] ? skip_[c] : m; };

  const std::string& text = plain_text;
  size_t pos = 0;
  while (pos + m <= text.size()) {
    if (memcmp(text.data() + pos, pattern.data(), m) != 0) {
      pos += shift(static_cast<unsigned char>(text[pos + m - 1]));
      continue;
    }
    // The words the occurrence covers: from the last word starting at or before it.
    const size_t end = pos + m;
    // upper_bound by text_pos finds the first word starting after pos; stepping back one gives the
    // word in which the occurrence starts, if there is one.
    auto it = std::upper_bound(words_.begin(), words_.end(), pos, [&](size_t p, int e) {
      return p < static_cast<size_t>(static_cast<Word*>(doc[e])->text_pos);
    });
    if (it != words_.begin()) --it;
    int first = -1, last = -1;
    for (; it != words_.end(); ++it) {
      Word* w = static_cast<Word*>(doc[*it]);
      size_t ws = w->text_pos, we = ws + w->text.size();
      if (ws >= end) break;
      if (we <= pos) continue;
      // For an occurrence at 12..17, a word at 10..14 gets 2..4, and a following word at 15..20
      // gets 0..2.
      w->hit_start = byte_offset(static_cast<int>(std::max(ws, pos) - ws));
      w->hit_end = byte_offset(static_cast<int>(std::min(we, end) - ws));
      // When both offsets clamp to 255 in a long word, the start becomes 254 so the hit still
      // covers one byte.
      if (w->hit_start == w->hit_end && w->hit_start == 255) w->hit_start = 254;
      if (first < 0) first = *it;
      last = *it;
    }
    if (first >= 0) {
      // Blanks between the first and last covered words are highlighted whole, bytes 0 to 1.
      for (int i = first + 1; i < last; i++)
        if (doc[i]->kind == KIND_BLANK) {
          doc[i]->hit_start = 0;
          doc[i]->hit_end = 1;
        }
      hits.push_back({first, last});
    }
    // Search resumes after the occurrence, so hits never overlap: "aa" is found once in "aaa".
    pos = end;
  }
  if (hits.empty()) return 0;
  current_hit = 0;
  // The current hit is the first one starting at or after first_visible, or hit 0 when there is
  // none.
  for (size_t i = 0; i < hits.size(); i++)
    if (first_visible >= 0 && hits[i].first >= first_visible) {
      current_hit = static_cast<int>(i);
      break;
    }
  if (first_visible >= 0 && hits[current_hit].first < first_visible) current_hit = 0;
  mark_current(true);
  // The whole word: a hit whose baseline shows while its top is cut off the view is not found
  // for the reader.
  bring_into_view(hits[current_hit].first, visible, true);
  return static_cast<int>(hits.size());
}

void HtmlPage::navigate(bool forward, int visible) {
  if (hits.empty()) return;
  mark_current(false);
  int n = static_cast<int>(hits.size());
  // With 5 hits, going backward from 0 gives (0 + 4) % 5 = 4.
  current_hit = current_hit < 0 ? 0 : (current_hit + (forward ? 1 : n - 1)) % n;
  mark_current(true);
  bring_into_view(hits[current_hit].first, visible, true);
}

// ---- The lift

LiftBox HtmlPage::lift_box(int visible) const {
  // Length and start are scaled by visible / doc_height and topline / doc_height. With visible
  // 300, doc_height 1200 and topline 600: track 292, length 73, start 146.
  int track = visible - 8;
  if (doc_height <= 0 || track <= 0) return {0, std::max(track, 0)};
  double length = static_cast<double>(visible) / doc_height * track;
  double start = static_cast<double>(topline) / doc_height * track;
  // Length is cut to the room on the track below start.
  if (length > track - start) length = track - start;
  // A lift shorter than 4 pixels is given a length of 6.
  if (length < 4) length = 6;
  return {static_cast<int>(start), static_cast<int>(length)};
}

bool HtmlPage::lift_press(int y, int visible, int& grab_offset) {
  // A press within 30 pixels of the lift's ends counts as grabbing it.
  auto near = [&](const LiftBox& l) { return y >= l.start - 30 && y <= l.start + l.length + 30; };
  LiftBox l = lift_box(visible);
  if (!near(l)) {
    // A press farther away pages one view height toward it, then grabs only if the lift has come
    // near.
    scroll_to(y < l.start ? topline - visible : topline + visible, visible);
    l = lift_box(visible);
    if (!near(l)) return false;
  }
  grab_offset = y - l.start - 1;
  return true;
}

bool HtmlPage::lift_drag(int y, int grab_offset, int visible) {
  int track = visible - 8;
  if (track <= 0) return false;
  // The inverse of lift_box's start, computed in long long: with y - grab_offset 146, doc_height
  // 1200 and track 292, the result is 600.
  long long t = static_cast<long long>(y - grab_offset) * doc_height / track;
  return scroll_to(saturate(t), visible);
}

uint32_t mix_colour(uint32_t colour, uint32_t background, int reveal) {
  // Reveal 150 gives the colour and 0 gives the background. A channel of 0xFF over 0x00 at 75
  // gives 0x7F.
  reveal = std::max(0, std::min(reveal, 150));
  uint32_t out = 0;
  // Only the channels at shifts 8, 16 and 24 are mixed, so the result's low byte is always 0.
  for (int shift = 8; shift < 32; shift += 8) {
    uint32_t c = (colour >> shift) & 0xFF, b = (background >> shift) & 0xFF;
    out |= ((c * reveal + b * (150 - reveal)) / 150) << shift;
  }
  return out;
}
