// Cursor motion primitives, soft folding of long lines to the window's width, and
// the widget's side of bracket matching.
#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/logic/utf8_chars.h"
#include "base/platform.h"
#include "modes/logic/QuelmMode.h"
#include "widget/QuelmWidget.h"
#include "widget/logic/editing_logic.h"
#include "widget/logic/brackets.h"

namespace {

using editing::count_newlines;

bool is_soft(const QuelmWidget* w, const unsigned char* p) {
  return *p == '\n' && w->attr_start[p - w->buf_start] == StyleAttr::SOFT_BREAK;
}

unsigned char* attr_of(QuelmWidget* w, unsigned char* p) {
  return w->attr_start + (p - w->buf_start);
}

// The word-delimiter rule of the widget's mode (editing::is_delimiter) as a table, for the bytes
// of the widget's text: a byte of a character kept as UTF-8 is none (word_delimiter_at).
struct Delimiters {
  bool is[256] = {};
  const QuelmWidget* w;
  explicit Delimiters(const QuelmWidget* widget) : w(widget) {
    const char* d = w->mode ? w->mode->word_delimiters : nullptr;
    for (int c = 0; c < 256; c++) is[c] = editing::is_delimiter(d, static_cast<unsigned char>(c));
  }
  bool operator()(const unsigned char* p) const {
    return is[*p] &&
           (*p < 0x80 || w->raw_display || !utf8_chars::in_sequence(w->buf_start, p, w->buf_end));
  }
};

// A count from a numeric argument taken the other way; INT_MIN saturates.
int opposite(int n) {
  return n == INT_MIN ? INT_MAX : -n;
}

// ---- Widths for folding ----
// Folding measures every byte of the lines on the page at every redraw. The width
// of a byte depends only on the font, its size and a few display settings, so it
// is measured once per such context: exactly the value char_width gives.
struct WidthKey {
  int font, size, tab_px, tab_eq, emoji;
  bool raw, mono, cp1252;
  bool operator==(const WidthKey& o) const {
    return font == o.font && size == o.size && tab_px == o.tab_px && tab_eq == o.tab_eq &&
           emoji == o.emoji && raw == o.raw && mono == o.mono && cp1252 == o.cp1252;
  }
};

struct WidthTable {
  WidthKey key;
  float byte_width[256];
  bool known[256] = {};
  std::unordered_map<uint32_t, float> sequence_width;  // whole UTF-8 sequences
};

std::vector<std::unique_ptr<WidthTable>>& width_tables() {
  static std::vector<std::unique_ptr<WidthTable>> tables;
  return tables;
}

constexpr size_t MAX_WIDTH_TABLES = 64;

class FoldMeasure {
 public:
  explicit FoldMeasure(QuelmWidget* w) : w_(w) {}

  // Width of the character at p (c is its byte as measured: a soft break is a
  // space) at pixel x in a style; *step receives its length in bytes.
  float width(const unsigned char* p, const unsigned char* end, unsigned char c, int style, float x,
              int* step) {
    *step = 1;
    if (c == '\t' && !w_->raw_display) {
      int tw = w_->tab_width_px > 0 ? w_->tab_width_px : 1;
      return float(tw - (int(x) % tw));
    }
    if (style != style_) select(style);
    // A whole UTF-8 sequence is one character, whatever the buffer's charset: drawing
    // shows it so, and folding must measure what drawing shows.
    if (!w_->raw_display && c >= 0xC0 && c < 0xF8) {
      int need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      bool ok = end - p >= need;
      for (int k = 1; ok && k < need; k++) ok = (p[k] & 0xC0) == 0x80;
      if (ok) {
        *step = need;
        uint32_t code = 0;
        for (int k = 0; k < need; k++) code = (code << 8) | p[k];
        auto it = table_->sequence_width.find(code);
        if (it != table_->sequence_width.end()) return it->second;
        font();
        float wd = float(platform::text_width(reinterpret_cast<const char*>(p), need));
        table_->sequence_width.emplace(code, wd);
        return wd;
      }
    }
    if (table_->known[c]) return table_->byte_width[c];
    font();
    unsigned char cc = c, out[8];
    float wd = w_->char_width(cc, out);
    table_->byte_width[c] = wd;
    table_->known[c] = true;
    return wd;
  }

 private:
  void select(int style) {
    style_ = style;
    font_set_ = false;
    int slot = w_->style_font_slot(style);
    int size = w_->font_size + w_->font_size_offsets[slot];
    WidthKey key{w_->fonts[slot],
                 size > 1 ? size : 1,
                 w_->tab_width_px,
                 w_->tab_equiv,
                 QuelmWidget::default_font_size,
                 w_->raw_display != 0,
                 w_->monoline != 0,
                 w_->shows_cp1252()};
    // The symbol slot measures through its own pair: never share its widths.
    if (slot == 12) key.font = -1 - key.font;
    auto& tables = width_tables();
    for (auto& t : tables)
      if (t->key == key) {
        table_ = t.get();
        return;
      }
    if (tables.size() >= MAX_WIDTH_TABLES) tables.clear();
    tables.push_back(std::make_unique<WidthTable>());
    table_ = tables.back().get();
    table_->key = key;
  }
  // The font is selected only when something must be measured.
  void font() {
    if (!font_set_) {
      w_->set_fl_font(style_);
      font_set_ = true;
    }
  }

  QuelmWidget* w_;
  int style_ = -1;
  bool font_set_ = false;
  WidthTable* table_ = nullptr;
};

// Chooses the soft breaks of the logical line [s, e) (e its hard newline or
// buf_end) for a pixel width and writes them; the display lines it then takes.
// *changed is set when a byte or attribute changed.
int fold_span(QuelmWidget* w, unsigned char* s, unsigned char* e, int width, bool* changed) {
  w->colours_needed(e);
  static std::vector<unsigned char*> breaks;
  breaks.clear();
  FoldMeasure m(w);
  float x = 0;
  unsigned char* cand = nullptr;
  int lines = 1;
  int prev_style = 0;
  unsigned char* p = s;
  while (p < e) {
    if (cand && x >= float(width)) {
      // Break at the candidate and measure again from the byte after it.
      breaks.push_back(cand);
      lines++;
      p = cand + 1;
      x = 0;
      cand = nullptr;
      prev_style = 0;
      continue;
    }
    unsigned char c = *p;
    bool soft = c == '\n';  // inside the logical line every newline is a soft break
    if (soft) c = ' ';
    int style = soft ? prev_style : (*attr_of(w, p) & StyleAttr::STYLE_MASK);
    // A break at the line's first byte would only leave an empty row.
    if (c == ' ' && p > s) {
      bool in_run = cand && (p[-1] == ' ' || p[-1] == '\n');  // a run keeps its first space
      bool before_comment = cand && QuelmMode::line_comment_opens(w->main_mode, p + 1, e);
      if (!in_run && !before_comment) cand = p;
    }
    int step = 1;
    x += m.width(p, e, c, style, x, &step);
    prev_style = style;
    p += step;
  }
  // Write the breaks; soft breaks not chosen again become spaces.
  size_t bi = 0;
  unsigned char* q = s;
  unsigned char* nl = s;  // the next newline at or after q, or e; found once per newline
  while (q < e) {
    if (nl < q) nl = q;
    if (nl < e && *nl != '\n') {
      nl = static_cast<unsigned char*>(memchr(nl, '\n', size_t(e - nl)));
      if (!nl) nl = e;
    }
    unsigned char* br = bi < breaks.size() ? breaks[bi] : e;
    unsigned char* next = nl < br ? nl : br;
    if (next >= e) break;
    unsigned char* a = attr_of(w, next);
    if (next == br) {
      bi++;
      if (*next != '\n' || *a != StyleAttr::SOFT_BREAK) {
        *next = '\n';
        *a = StyleAttr::SOFT_BREAK;
        *changed = true;
      }
    } else {
      // A space keeps the style of the text before it, but no spelling or search mark.
      *a = next > s && next[-1] != '\n' ? (a[-1] & StyleAttr::STYLE_MASK) : 0;
      *next = ' ';
      *changed = true;
    }
    q = next + 1;
  }
  return lines;
}

}  // namespace

void QuelmWidget::clear_width_cache() {
  width_tables().clear();
}

void QuelmWidget::shift_point(ptrdiff_t delta) {
  move_point(point + std::clamp<ptrdiff_t>(delta, buf_start - point, buf_end - point));
}

bool QuelmWidget::forward_char(int n) {
  if (n < 0) return backward_char(opposite(n));
  if (buf_end - point < n) return false;
  shift_point(n);
  return true;
}

bool QuelmWidget::backward_char(int n) {
  if (n < 0) return forward_char(opposite(n));
  if (point - buf_start < n) return false;
  shift_point(-ptrdiff_t(n));
  return true;
}

bool QuelmWidget::forward_word(int n) {
  if (n < 0) return backward_word(opposite(n));
  Delimiters d(this);
  unsigned char* p = point;
  for (int i = 0; i < n && p < buf_end; i++) {
    while (p < buf_end && d(p)) p++;
    while (p < buf_end && !d(p)) p++;
    while (p < buf_end && d(p)) p++;
  }
  if (p == point) return n == 0;
  shift_point(p - point);
  return true;
}

bool QuelmWidget::end_word(int n) {
  if (n < 0) return backward_word(opposite(n));
  Delimiters d(this);
  unsigned char* p = point;
  for (int i = 0; i < n && p < buf_end; i++) {
    while (p < buf_end && d(p)) p++;
    while (p < buf_end && !d(p)) p++;
  }
  if (p == point) return n == 0;
  shift_point(p - point);
  return true;
}

bool QuelmWidget::backward_word(int n) {
  if (n < 0) return forward_word(opposite(n));
  Delimiters d(this);
  unsigned char* p = point;
  for (int i = 0; i < n && p > buf_start; i++) {
    while (p > buf_start && d(p - 1)) p--;
    while (p > buf_start && !d(p - 1)) p--;
  }
  if (p == point) return n == 0;
  shift_point(p - point);
  return true;
}

bool QuelmWidget::word_delimiter_at(const unsigned char* p) const {
  if (p < buf_start || p >= buf_end) return true;
  return editing::is_delimiter(mode ? mode->word_delimiters : nullptr, *p) &&
         (*p < 0x80 || raw_display || !utf8_chars::in_sequence(buf_start, p, buf_end));
}

bool QuelmWidget::goto_location(unsigned char* p) {
  if (p == point || p < buf_start || p > buf_end) return false;
  shift_point(p - point);
  return true;
}

bool QuelmWidget::swap_point_mark() {
  if (the_mark == point || the_mark < buf_start || the_mark > buf_end) return false;
  unsigned char* old = point;
  shift_point(the_mark - point);
  the_mark = old;
  return true;
}

void QuelmWidget::beginning_of_buffer() {
  point = buf_start;
  attr_point = attr_start;
  goal_column = cur_line = hscroll = vshift = 0;
  need_refresh = 0;
}

void QuelmWidget::end_of_buffer() {
  point = buf_end;
  attr_point = attr_end;
  make_lines();
  cur_line = n_lines - 1;
  need_refresh = 1;
}

void QuelmWidget::beginning_of_line() {
  unsigned char* p = point;
  while (p > buf_start && p[-1] != '\n') p--;
  shift_point(p - point);
  goal_column = hscroll = 0;
  need_refresh = 0;
}

void QuelmWidget::end_of_line() {
  unsigned char* p = static_cast<unsigned char*>(memchr(point, '\n', size_t(buf_end - point)));
  shift_point((p ? p : buf_end) - point);
  need_refresh = 1;
}

unsigned char* QuelmWidget::beginning_of_line(unsigned char* p) {
  p = std::clamp(p, buf_start, buf_end);
  while (p > buf_start && (p[-1] != '\n' || is_soft(this, p - 1))) p--;
  return p;
}

unsigned char* QuelmWidget::end_of_line(unsigned char* p) {
  p = std::clamp(p, buf_start, buf_end);
  while (p < buf_end) {
    p = static_cast<unsigned char*>(memchr(p, '\n', size_t(buf_end - p)));
    if (!p) return buf_end;
    if (!is_soft(this, p)) return p;
    p++;
  }
  return buf_end;
}

bool QuelmWidget::next_line(int n) {
  if (n < 0) return prev_line(opposite(n));
  if (n == 0) return true;
  if (point >= buf_end) return false;
  unsigned char* p = point;
  for (int i = 0; i < n; i++) {
    unsigned char* nl = static_cast<unsigned char*>(memchr(p, '\n', size_t(buf_end - p)));
    if (!nl) return false;
    p = nl + 1;
  }
  p += to_curcol(goal_column, p, attr_of(this, p), false);
  shift_point(p - point);
  return true;
}

bool QuelmWidget::prev_line(int n) {
  if (n < 0) return next_line(opposite(n));
  if (n == 0) return true;
  if (point <= buf_start) return false;
  unsigned char* p = point;
  for (int i = 0; i < n; i++) {
    unsigned char* nl =
        static_cast<unsigned char*>(memrchr(buf_start, '\n', size_t(p - buf_start)));
    if (!nl) return false;
    p = nl;
  }
  unsigned char* ls = static_cast<unsigned char*>(memrchr(buf_start, '\n', size_t(p - buf_start)));
  p = ls ? ls + 1 : buf_start;
  p += to_curcol(goal_column, p, attr_of(this, p), false);
  shift_point(p - point);
  return true;
}

int QuelmWidget::next_page(int n) {
  if (n < 0) return prev_page(opposite(n));
  if (n == 0) return 0;
  set_cur_line();
  int64_t per = std::max(visible_lines - 1, 1);
  int64_t lines = per * n;
  if (int64_t(vshift) + lines >= int64_t(n_lines) - 1) return 0;
  lines = std::min<int64_t>(lines, int64_t(n_lines) - 1 - cur_line);
  if (lines <= 0) return 0;
  vshift += int(lines);
  next_line(int(lines));
  return int(lines);
}

int QuelmWidget::prev_page(int n) {
  if (n < 0) return next_page(opposite(n));
  if (n == 0 || vshift <= 0) return 0;
  set_cur_line();
  int64_t per = std::max(visible_lines - 1, 1);
  int lines = int(std::min<int64_t>(per * n, vshift));
  vshift -= lines;
  int up = std::min(lines, cur_line);
  if (up > 0) prev_line(up);
  return lines;
}

bool QuelmWidget::_next_underlined_word(unsigned char mask) {
  auto selected = [mask](unsigned char a) { return a >= 32 && ((mask >> (a >> 5)) & 1); };
  unsigned char* a = attr_point;
  while (a < attr_end && *a >= 32) a++;
  while (a < attr_end && !selected(*a)) a++;
  if (a >= attr_end) return false;
  while (a < attr_end && *a >= 32) a++;
  shift_point(a - attr_point);
  return true;
}

bool QuelmWidget::_prev_underlined_word(unsigned char mask) {
  auto selected = [mask](unsigned char a) { return a >= 32 && ((mask >> (a >> 5)) & 1); };
  unsigned char* a = attr_point;
  while (a > attr_start && a[-1] >= 32) a--;
  while (a > attr_start) {
    a--;
    if (selected(*a)) {
      shift_point(a + 1 - attr_point);
      return true;
    }
  }
  return false;
}

int QuelmWidget::block_level(unsigned char** first_open) {
  brackets::Text t{buf_start, buf_end, attr_start};
  const unsigned char* first = nullptr;
  int depth = brackets::block_level(t, point, &first);
  if (first_open && first) *first_open = buf_start + (first - buf_start);
  return depth;
}

bool QuelmWidget::find_close(int open, int close, bool c_style) {
  brackets::Text t{buf_start, buf_end, attr_start};
  const unsigned char* q = brackets::find_close(t, point, static_cast<unsigned char>(open),
                                                static_cast<unsigned char>(close), c_style);
  if (!q) return false;
  shift_point(q - point);
  need_refresh = 1;
  return true;
}

int QuelmWidget::find_open_(int open, int close, unsigned char* from, bool c_style) {
  brackets::Text t{buf_start, buf_end, attr_start};
  const unsigned char* q = brackets::find_open(t, from, static_cast<unsigned char>(open),
                                               static_cast<unsigned char>(close), c_style);
  return q ? int(point - q) : -1;
}

bool QuelmWidget::find_open(int open, int close, bool c_style) {
  int d = find_open_(open, close, point, c_style);
  if (d <= 0) return false;
  shift_point(-ptrdiff_t(d));
  need_refresh = 1;
  return true;
}

// Folding changes the text both views show: both line tables are rebuilt and
// both views find their line again.
static void after_fold(QuelmWidget* w) {
  // Spaces and soft breaks traded places outside colouring.
  QuelmMode::colour_epoch++;
  w->lines_dirty = 1;
  w->set_cur_line();
  if (QuelmWidget* t = w->twin) {
    t->lines_dirty = 1;
    t->set_cur_line();
    t->need_refresh = 1;
    t->redraw();
  }
}

int QuelmWidget::fold_line(int width, bool* changed) {
  // An empty logical line has nothing to fold.
  if (*point == '\n' && !is_soft(this, point) && point[-1] == '\n' &&
      attr_point[-1] != StyleAttr::SOFT_BREAK)
    return 1;
  unsigned char* s = beginning_of_line(point);
  unsigned char* e = end_of_line(point);
  bool here = false;
  int lines = fold_span(this, s, e, width, changed ? changed : &here);
  point = e;
  attr_point = attr_of(this, e);
  if (changed) return lines;
  if (here)
    after_fold(this);
  else
    set_cur_line();
  return lines;
}

// The pixel width a view's lines are folded to: the room right of the text origin less a
// margin, so that a folded row stays clear of the pane's edge, its line numbers and its lift.
static int fold_width(const QuelmWidget* w) {
  int left = w->gutter_width + 14;  // the text origin from the pane's left edge (4 without numbers)
  int lift = QuelmWidget::lift_always_visible ? QuelmWidget::lift_width : 0;
  return std::max(w->w() - left - lift + 4, 120) - 60;
}

bool QuelmWidget::fold_page() {
  unsigned char* keep = point;
  make_lines();
  int top = std::clamp(vshift, 0, n_lines - 1);
  // Fold from the start of the logical line the page begins in.
  int up = 0;
  while (top > 0 && is_soft(this, line_starts[top] - 1)) {
    top--;
    up++;
  }
  int width = fold_width(this);
  int64_t target = int64_t(up) + visible_lines;
  int64_t sum = 0;
  bool changed = false;
  unsigned char* p = line_starts[top];
  while (target > 0 && p <= buf_end) {
    point = p;
    attr_point = attr_of(this, p);
    sum += fold_line(width, &changed);
    unsigned char* e = point;
    if (sum >= target || e >= buf_end) break;
    p = e + 1;
  }
  point = std::clamp(keep, buf_start, buf_end);
  attr_point = attr_of(this, point);
  if (changed) after_fold(this);
  return changed;
}

bool QuelmWidget::fold_near_point(int rows) {
  if (!buf_start) return false;
  int width = fold_width(this);
  bool changed = false;
  // Folding trades spaces and newlines in place: no position moves, and point comes back.
  unsigned char* keep = point;
  unsigned char* s = beginning_of_line(point);
  fold_line(width, &changed);
  int64_t above = 0;
  for (unsigned char* p = s; above < rows && p > buf_start;) {
    unsigned char* q = p - 1;  // the hard newline that ends the line above
    unsigned char* b = beginning_of_line(q);
    point = b;
    attr_point = attr_of(this, b);
    above += fold_line(width, &changed);
    p = b;
  }
  point = keep;
  attr_point = attr_of(this, keep);
  if (changed) after_fold(this);
  return changed;
}

void QuelmWidget::unfold_buffer() {
  colours_needed();
  for (unsigned char* p = buf_start; p < buf_end; p++) {
    p = static_cast<unsigned char*>(memchr(p, '\n', size_t(buf_end - p)));
    if (!p) break;
    unsigned char* a = attr_of(this, p);
    if (*a == StyleAttr::SOFT_BREAK) {
      *p = ' ';
      *a = 0;
    }
  }
  need_refresh = 1;
  after_fold(this);
}
