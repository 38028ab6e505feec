// Line rendering: the text of one line in styled runs, emoji, control bytes, the
// marks under characters, the cursor, pixel columns, selection corners, search
// highlights and the rows of the buffer miniature.
#include <FL/Fl.H>
#include <FL/Fl_Image.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "modes/logic/QuelmMode.h"
#include "resources/resources.h"
#include "widget/QuelmWidget.h"
#include "widget/logic/page_layout.h"
#include "widget/logic/picture.h"
#include "widget/logic/text_encoding.h"

using page_layout::utf8_sequence_length;

Fl_Image* QuelmWidget::emojis_resized[32] = {};
int QuelmWidget::emojis_size = 0;

namespace {

// ---------------------------------------------------------------- colours

// Colours are 0xRRGGBB00; the low byte may hold an underline style and is ignored.
void set_colour(unsigned int c) {
  fl_color(uchar(c >> 24), uchar(c >> 16), uchar(c >> 8));
}

// ---------------------------------------------------------------- widths

// The widths of the display forms of the 256 byte values in one font, and of the
// UTF-8 sequences met so far. Xft advances are whole pixels and add up, so a run
// measures as the sum of its bytes.
struct FontWidths {
  int font = 0;
  int size = 0;
  bool greek = false;   // measured with the symbol slot's Greek letters
  bool raw = false;     // the octal display's forms
  bool mono = false;    // a one-line widget's forms (0xA0 shows as "^J")
  bool cp1252 = false;  // 0x80-0x9F as Windows-1252 characters (an ISO-8859 buffer)
  int byte[256];
  std::unordered_map<uint32_t, int> seq;
  FontWidths() { std::fill(std::begin(byte), std::end(byte), -1); }
};

std::vector<std::unique_ptr<FontWidths>>& width_tables() {
  static std::vector<std::unique_ptr<FontWidths>> tables;
  return tables;
}

FontWidths* find_widths(int font, int size, bool greek, bool raw, bool mono, bool cp1252) {
  for (auto& t : width_tables())
    if (t->font == font && t->size == size && t->greek == greek && t->raw == raw &&
        t->mono == mono && t->cp1252 == cp1252)
      return t.get();
  auto t = std::make_unique<FontWidths>();
  t->font = font;
  t->size = size;
  t->greek = greek;
  t->raw = raw;
  t->mono = mono;
  t->cp1252 = cp1252;
  width_tables().push_back(std::move(t));
  return width_tables().back().get();
}

constexpr int SYMBOL_SLOT = 12;

// The font, size and pair of a style.
struct StyleFont {
  int font;
  int size;
  bool greek;
};

StyleFont style_font(const QuelmWidget& w, int style) {
  int slot = w.style_font_slot(style);
  int size = w.font_size + w.font_size_offsets[slot];
  return {w.fonts[slot], size > 1 ? size : 1, slot == SYMBOL_SLOT};
}

unsigned int style_colour(const QuelmWidget& w, int style) {
  return w.colours[w.style_colour_entry(style)];
}

bool is_symbol(unsigned char c) {
  return c == CharCode::EURO || c == CharCode::OE_CAPITAL || c == CharCode::RIGHT_QUOTE ||
         c == CharCode::OE_SMALL;
}

bool is_emoji(unsigned char c) {
  return c >= CharCode::EMOJI_FIRST && c <= CharCode::EMOJI_LAST;
}

// What a unit of a line is, for drawing and measuring alike. U_NOCHAR: a byte 0x80-0x9F of an
// ISO-8859 buffer that stands for no character.
enum UnitKind {
  U_TAB,
  U_CTRL,
  U_OPEN_GUILL,
  U_CLOSE_GUILL,
  U_SYMBOL,
  U_EMOJI,
  U_NOCHAR,
  U_SEQ,
  U_TEXT
};

struct Unit {
  UnitKind kind;
  int len;  // bytes
};

Unit unit_at(const QuelmWidget& w, const unsigned char* p, const unsigned char* end) {
  unsigned char c = *p;
  if (c == '\t') return {U_TAB, 1};
  if (c < 32 || (w.monoline && c == CharCode::MONOLINE_NEWLINE)) return {U_CTRL, 1};
  if (is_emoji(c)) {
    // A unit starts at a character: a byte 0x80-0x9F here is no byte of a kept sequence. In an
    // ISO-8859 buffer it is text, the Windows-1252 character it stands for.
    if (!w.shows_cp1252()) return {U_EMOJI, 1};
    return {text_encoding::c1_undefined(c) ? U_NOCHAR : U_TEXT, 1};
  }
  if (is_symbol(c)) return {U_SYMBOL, 1};
  if (c == 0xAB) return {U_OPEN_GUILL, 1};
  if (c == 0xBB) return {U_CLOSE_GUILL, 1};
  int n = utf8_sequence_length(p, end);
  if (n) return {U_SEQ, n};
  return {U_TEXT, 1};
}

// Measures the units of one widget's lines, switching fonts only when the style does.
class Measurer {
 public:
  explicit Measurer(QuelmWidget& w)
      : w_(w),
        gap_(page_layout::guillemet_gap(w.tab_width_px, w.tab_equiv)),
        tab_(std::max(1, w.tab_width_px)) {}

  void use_style(int style) {
    style &= StyleAttr::STYLE_MASK;
    if (style == style_) return;
    style_ = style;
    StyleFont f = style_font(w_, style);
    bool raw = w_.raw_display;
    table_ = find_widths(f.font, f.size, f.greek && !raw, raw, w_.monoline, w_.shows_cp1252());
  }

  // The width of the display form of byte c in the current style.
  int byte(unsigned char c) {
    int& v = table_->byte[c];
    if (v < 0) {
      unsigned char form[8];
      int n = w_.char_disp(c, form);
      v = measure(reinterpret_cast<const char*>(form), n);
    }
    return v;
  }

  // The width of a whole UTF-8 sequence of n bytes.
  int sequence(const unsigned char* p, int n) {
    uint32_t key = 0;
    for (int i = 0; i < n; i++) key = (key << 8) | p[i];
    auto it = table_->seq.find(key);
    if (it != table_->seq.end()) return it->second;
    int v = measure(reinterpret_cast<const char*>(p), n);
    if (table_->seq.size() < 65536) table_->seq.emplace(key, v);
    return v;
  }

  // The advance of the unit at p at column col of its line.
  int unit(const unsigned char* p, const unsigned char* attr, Unit u, int col) {
    switch (u.kind) {
      case U_TAB:
        return tab_ - col % tab_;
      case U_EMOJI:
        return QuelmWidget::default_font_size;
      case U_SEQ:
        use_style(attr[0]);
        return sequence(p, u.len);
      case U_OPEN_GUILL:
        use_style(attr[0]);
        return byte(*p) + gap_;
      case U_CLOSE_GUILL:
        use_style(attr[0]);
        return byte(*p) + gap_ + 1;
      case U_CTRL:
      case U_SYMBOL:
        use_style(attr[-1]);
        return byte(*p);
      case U_NOCHAR:
      case U_TEXT:
        use_style(attr[0]);
        return byte(*p);
    }
    return 0;
  }

  // Walks whole units from p while they start before stop and col is below limit;
  // returns the column reached. Plain ASCII takes a short path: long lines are walked
  // to find point's column and the part hidden on the left.
  int walk(unsigned char*& p, unsigned char*& attr, const unsigned char* stop,
           const unsigned char* end, int col, int limit) {
    while (p < stop && col < limit) {
      unsigned char c = *p;
      if (c >= 0x20 && c < 0x7F) {
        use_style(*attr);
        int v = table_->byte[c];
        col += v >= 0 ? v : byte(c);
        p++;
        attr++;
        continue;
      }
      Unit u = unit_at(w_, p, end);
      if (p + u.len > stop) break;
      col += unit(p, attr, u, col);
      p += u.len;
      attr += u.len;
    }
    return col;
  }

  // The advance of one byte in the octal display.
  int raw_byte(const unsigned char* p, const unsigned char* attr, int col) {
    if (*p == '\t') {
      int tw = std::max(1, w_.tab_width_px);
      return tw - col % tw;
    }
    use_style(attr[0]);
    return byte(*p);
  }

  FontWidths* table() const { return table_; }

 private:
  int measure(const char* s, int n) {
    StyleFont f = style_font(w_, style_);
    fl_font(f.font, f.size);
    double v = (f.greek && !w_.raw_display) ? QuelmWidget::fl_width_greek(s, n)
                                            : QuelmWidget::fl_width_std(s, n);
    return int(std::lround(v));
  }

  QuelmWidget& w_;
  int gap_;
  int tab_;
  int style_ = -1;
  FontWidths* table_ = nullptr;
};

// The end of a display line: its newline, or the end of the text.
unsigned char* line_end(const QuelmWidget& w, int line) {
  unsigned char* e = w.line_starts[line + 1] - 1;
  return e > w.buf_end ? w.buf_end : e;
}

// The width of one '*' of a password field.
int star_width(QuelmWidget& w) {
  w.set_style_font(0);
  return std::max(1, int(std::lround(fl_width("*", 1))));
}

// The UTF-8 form of a text unit: Latin-1 bytes go through their two-byte form, and in an
// ISO-8859 buffer (cp1252) a byte 0x80-0x9F through the Windows-1252 character it stands for.
void append_utf8(std::string& out, const unsigned char* p, int n, bool cp1252) {
  unsigned char form[4];
  int k = 0;
  if (n > 1) {
    out.append(reinterpret_cast<const char*>(p), size_t(n));
  } else if (*p < 0x80) {
    out.push_back(char(*p));
  } else if (cp1252 && (k = text_encoding::c1_shown(*p, form)) > 0) {
    out.append(reinterpret_cast<const char*>(form), size_t(k));
  } else {
    out.push_back(char(0xC0 | (*p >> 6)));
    out.push_back(char(0x80 | (*p & 0x3F)));
  }
}

}  // namespace

void QuelmWidget::set_style_font(int style) {
  set_fl_font(style);
  StyleFont f = style_font(*this, style);
  if (f.greek) {
    draw_string = fl_draw_greek;
    string_width = fl_width_greek;
  } else {
    draw_string = fl_draw_std;
    string_width = fl_width_std;
  }
}

// ---------------------------------------------------------------- emoji pictures

void QuelmWidget::load_emojis(int size) {
  if (size < 1) size = 1;
  if (size == emojis_size && emojis_resized[0]) return;
  for (auto& img : emojis_resized) {
    delete img;
    img = nullptr;
  }
  emojis_size = size;
  for (int i = 0; i < 32; i++) emojis_resized[i] = make_emoji_picture(i, size);
}

Fl_Image* QuelmWidget::make_emoji_picture(int i, int size) {
  if (i < 0 || i >= 32) return nullptr;
  char name[32];
  snprintf(name, sizeof name, "emoji/%02x.png", 0x80 + i);
  const Resource* r = find_resource(name);
  RgbaPicture pic;
  if (!r || !decode_png(r->data, r->size, pic)) return nullptr;
  RgbaPicture scaled = scale_picture(pic, size, size);
  uchar* bits = new uchar[scaled.pixels.size()];
  memcpy(bits, scaled.pixels.data(), scaled.pixels.size());
  Fl_RGB_Image* img = new Fl_RGB_Image(bits, scaled.w, scaled.h, 4);
  img->alloc_array = 1;
  return img;
}

// An emoji picture with its top-left corner at (x, y); a picture that is missing
// shows as an empty box of the same size.
static void draw_emoji(unsigned char c, int x, int y) {
  int size = QuelmWidget::default_font_size;
  QuelmWidget::load_emojis(size);
  Fl_Image* img = QuelmWidget::emojis_resized[(c - CharCode::EMOJI_FIRST) & 31];
  if (img) {
    img->draw(x, y);
  } else {
    fl_line_style(FL_SOLID, 1);
    fl_rect(x + 1, y + 1, std::max(1, size - 2), std::max(1, size - 2));
  }
}

// ---------------------------------------------------------------- columns

int QuelmWidget::get_column(unsigned char* line, unsigned char* pos) {
  if (!line || !pos || line < buf_start || line > buf_end) return 0;
  if (pos > buf_end) pos = buf_end;
  if (pos <= line) return 0;
  Measurer m(*this);
  int col = 0;
  unsigned char* p = line;
  unsigned char* attr = attr_start + (line - buf_start);
  if (monoline && password_mode) {
    int sw = star_width(*this);
    for (; p < pos && *p != '\n'; p++) col += sw;
    return col;
  }
  // The walk stops at the line's end; a position inside a UTF-8 sequence has the
  // column of the sequence's start.
  unsigned char* nl = static_cast<unsigned char*>(memchr(p, '\n', size_t(pos - p)));
  unsigned char* stop = nl ? nl : pos;
  if (raw_display) {
    for (; p < stop; p++, attr++) col += m.raw_byte(p, attr, col);
    return col;
  }
  return m.walk(p, attr, stop, buf_end, 0, INT_MAX);
}

bool QuelmWidget::row_fits(int line) {
  if (line < 0 || line >= n_lines) return false;
  // A row fits when drawing it from its start would not reach the long-line mark.
  int room = w() - gutter_width - 14 - (lift_always_visible ? lift_width : 0);
  unsigned char* p = line_starts[line];
  unsigned char* end = line_end(*this, line);
  unsigned char* attr = attr_start + (p - buf_start);
  Measurer m(*this);
  int col = 0;
  if (raw_display) {
    for (; p < end && col < room; p++, attr++) col += m.raw_byte(p, attr, col);
  } else {
    col = m.walk(p, attr, end, end, 0, room);
  }
  return col < room;
}

int QuelmWidget::row_hscroll(int line) {
  return auto_wrap && !monoline && hscroll > 0 && row_fits(line) ? 0 : hscroll;
}

// ---------------------------------------------------------------- marks

void QuelmWidget::underline(float x, float y, float width, unsigned char& attr) {
  int kind = attr >> StyleAttr::UNDERLINE_SHIFT;
  if (kind == UL_HIGHLIGHT) {
    fl_line_style(FL_SOLID, 2);
    set_colour(highlight_border_colour);
    draw_rect(x - 1, y - line_height - 1, width + 1, line_height + 1);
    set_colour(highlight_colour);
    fill_rect(x, y - line_height, width, line_height);
    fl_line_style(FL_SOLID, 1);
    return;
  }
  if (kind < 1 || kind > 6) return;
  int style = mark_line_styles[kind] & 0x0F;
  int lw = mark_line_styles[kind] >> 4;
  if (lw == 0) lw = 1;
  fl_line_style(style, lw);
  set_colour(mark_colours[kind]);
  int yy = int(y + float(lw) - 3);
  fl_line(int(x), yy, int(x + width), yy);
  fl_line_style(FL_SOLID, 1);
}

static bool marked(const QuelmWidget& w, unsigned char attr) {
  return attr >= 32 && w.mark_colours[attr >> StyleAttr::UNDERLINE_SHIFT] != 0;
}

// The long-line arrow at the right edge of a row.
static void long_line_mark(QuelmWidget& w, int y, int half) {
  bool lift_shown = QuelmWidget::lift_always_visible || w.lift_visible >= 1;
  int lw =
      (!w.monoline && QuelmWidget::lift_background && lift_shown) ? QuelmWidget::lift_width : 0;
  int xm = w.x() + w.w() - lw - 9;
  int fs = QuelmWidget::default_font_size;
  set_colour(w.background);
  fl_rectf(xm, y, 8, std::max(0, fs - 2));
  set_colour(QuelmWidget::long_line_colour);
  int top = y - half + 2;
  fl_polygon(xm, top, xm + 7, top + (fs - 2) / 2, xm, y - half + fs);
}

// The pilcrow of a soft break, just right of the line's end.
static void soft_break_mark(QuelmWidget& w, unsigned char* end, int x, int baseline) {
  if (end >= w.buf_end || *end != '\n' || w.attr_start[end - w.buf_start] != StyleAttr::SOFT_BREAK)
    return;
  set_colour(w.colours[1]);
  QuelmWidget::draw_utf8("\xC2\xB6", 2, x, baseline);
}

// ---------------------------------------------------------------- lines

void QuelmWidget::display_line(int x0, int y, int line) {
  if (raw_display) {
    octal_display_line(x0, y, line);
    return;
  }
  if (line < 0 || line >= n_lines) return;
  static char ctrl[12];
  static std::string run;
  unsigned char* p = line_starts[line];
  unsigned char* end = line_end(*this, line);
  unsigned char* attr = attr_start + (p - buf_start);
  int lift = (!monoline && lift_always_visible) ? lift_width : 0;
  int right = w() - lift;
  int lso = main_mode ? main_mode->line_spacing_offset : 0;
  int half = (lso - 1) / 2;
  float U = float(y - half + line_height);
  int baseline = y + ascent;
  int hs = row_hscroll(line);
  int edge = x0 - x() - hs;  // widget-relative x of column 0
  int gap = page_layout::guillemet_gap(tab_width_px, tab_equiv);
  const bool cp1252 = shows_cp1252();
  Measurer m(*this);

  // The part hidden on the left is skipped whole.
  int col = m.walk(p, attr, end, end, 0, hs);
  if (col < hs) return;

  fl_line_style(FL_SOLID, 1);
  int last_style = attr[-1] & StyleAttr::STYLE_MASK;
  bool stopped = false;
  while (p < end) {
    if (edge + col >= right) {
      stopped = true;
      break;
    }
    int x = x0 + col - hs;
    Unit u = unit_at(*this, p, end);
    unsigned char a = *attr;
    int adv = m.unit(p, attr, u, col);
    switch (u.kind) {
      case U_TAB:
        if (marked(*this, a)) underline(float(x), U, float(adv), a);
        break;
      case U_CTRL:
        if (marked(*this, a)) underline(float(x), U, float(adv), a);
        set_style_font(attr[-1]);
        set_colour(style_colour(*this, 1));
        ctrl[0] = '^';
        ctrl[1] = char((*p == CharCode::MONOLINE_NEWLINE && monoline) ? 'J' : *p + 64);
        ctrl[2] = 0;
        draw_string(ctrl, 2, float(x), float(baseline));
        last_style = attr[-1] & StyleAttr::STYLE_MASK;
        break;
      case U_OPEN_GUILL:
      case U_CLOSE_GUILL: {
        if (marked(*this, a)) underline(float(x), U, float(adv), a);
        set_style_font(a);
        set_colour(style_colour(*this, a));
        char g[2];
        int n = 0;
        g[n++] = char(0xC2);
        g[n++] = char(*p);
        draw_utf8(g, n, u.kind == U_CLOSE_GUILL ? x + gap + 1 : x, baseline);
        last_style = a & StyleAttr::STYLE_MASK;
        break;
      }
      case U_SYMBOL: {
        if (marked(*this, a)) underline(float(x), U, float(adv), a);
        unsigned char form[8];
        unsigned char c = *p;
        int n = char_disp(c, form);
        set_style_font(attr[-1]);
        set_colour(style_colour(*this, a));
        draw_string(reinterpret_cast<const char*>(form), n, float(x), float(baseline));
        last_style = attr[-1] & StyleAttr::STYLE_MASK;
        break;
      }
      case U_EMOJI:
        set_style_font(attr[-1]);
        if (marked(*this, a))
          underline(float(x), float(y - half + 1 + default_font_size), float(default_font_size), a);
        set_colour(style_colour(*this, a));  // for the box of a missing picture
        draw_emoji(*p, x, y);
        last_style = attr[-1] & StyleAttr::STYLE_MASK;
        break;
      case U_NOCHAR: {
        // A byte that stands for no character: its code, in the colour of control bytes.
        if (marked(*this, a)) underline(float(x), U, float(adv), a);
        unsigned char form[8];
        unsigned char c = *p;
        int n = char_disp(c, form);
        set_style_font(a);
        set_colour(style_colour(*this, 1));
        draw_string(reinterpret_cast<const char*>(form), n, float(x), float(baseline));
        last_style = a & StyleAttr::STYLE_MASK;
        break;
      }
      case U_SEQ:
      case U_TEXT: {
        // A run: the following text bytes with the same attribute, up to the right edge.
        run.clear();
        int width = 0;
        unsigned char* q = p;
        unsigned char* qa = attr;
        Unit v = u;
        int vw = adv;
        for (;;) {
          append_utf8(run, q, v.len, cp1252);
          width += vw;
          q += v.len;
          qa += v.len;
          if (q >= end || *qa != a || edge + col + width > w()) break;
          v = unit_at(*this, q, end);
          if (v.kind != U_TEXT && v.kind != U_SEQ) break;
          vw = m.unit(q, qa, v, col + width);
        }
        if (marked(*this, a)) underline(float(x), U, float(width), a);
        set_style_font(a);
        set_colour(style_colour(*this, a));
        draw_string(run.data(), int(run.size()), float(x), float(baseline));
        last_style = a & StyleAttr::STYLE_MASK;
        col += width;
        attr += q - p;
        p = q;
        continue;
      }
    }
    col += adv;
    p += u.len;
    attr += u.len;
  }
  if (!stopped) {
    set_style_font(last_style);
    soft_break_mark(*this, end, x0 + 1 + col - hs, baseline);
  }
  if (stopped || edge + col >= right) long_line_mark(*this, y, half);
}

void QuelmWidget::octal_display_line(int x0, int y, int line) {
  if (line < 0 || line >= n_lines) return;
  unsigned char* p = line_starts[line];
  unsigned char* end = line_end(*this, line);
  unsigned char* attr = attr_start + (p - buf_start);
  int lift = (!monoline && lift_always_visible) ? lift_width : 0;
  int right = w() - lift;
  int lso = main_mode ? main_mode->line_spacing_offset : 0;
  int half = (lso - 1) / 2;
  float U = float(y - half + line_height);
  int baseline = y + ascent;
  int hs = row_hscroll(line);
  int edge = x0 - x() - hs;
  Measurer m(*this);

  int col = 0;
  while (col < hs && p < end) {
    col += m.raw_byte(p, attr, col);
    p++;
    attr++;
  }
  if (col < hs) return;
  fl_line_style(FL_SOLID, 1);
  int cur_attr = -1;
  bool stopped = false;
  while (p < end) {
    if (edge + col > right) {
      stopped = true;
      break;
    }
    int x = x0 + col - hs;
    unsigned char a = *attr;
    int adv = m.raw_byte(p, attr, col);
    if (*p == '\t') {
      if (marked(*this, a)) underline(float(x), U, float(adv), a);
    } else {
      if (a != cur_attr) {
        cur_attr = a;
        set_fl_font(a);
        set_colour(style_colour(*this, a));
      }
      unsigned char form[8];
      unsigned char c = *p;
      int n = char_disp(c, form);
      draw_utf8(reinterpret_cast<const char*>(form), n, x, baseline);
    }
    col += adv;
    p++;
    attr++;
  }
  if (!stopped) soft_break_mark(*this, end, x0 + 1 + col - hs, baseline);
  if (stopped || edge + col >= right) long_line_mark(*this, y, half);
}

void QuelmWidget::passwd_display_line(int x0, int y, int line) {
  if (!monoline || line < 0 || line >= n_lines) return;
  unsigned char* p = line_starts[line];
  unsigned char* end = line_end(*this, line);
  unsigned char* attr = attr_start + (p - buf_start);
  // Every byte is one star wide, hidden part included, so that the cursor (placed by
  // get_column) stands after the stars and the stars tell nothing of the characters.
  int sw = star_width(*this);
  int col = 0;
  while (col < hscroll && p < end) {
    col += sw;
    p++;
    attr++;
  }
  int right = w();
  int baseline = y + ascent;
  for (; p < end; p++, attr++) {
    int sx = x0 + col - hscroll;
    if (sx - x() > right) break;
    set_colour(style_colour(*this, *attr));
    draw_utf8("*", 1, sx, baseline);
    col += sw;
  }
}

// ---------------------------------------------------------------- selection

bool QuelmWidget::get_selection_pix(int& x_a, int& y_a, int& x_b, int& y_b, bool& start_above,
                                    unsigned char* a, unsigned char* b) {
  start_above = false;
  if (visible_lines < 1 || line_height < 1) return false;
  make_lines();
  int text_top = y() + top_offset + 4;
  bool found_a = false, found_b = false;
  int first = std::max(0, vshift);
  int last = std::min(first + visible_lines, n_lines);
  for (int k = first; k < last; k++) {
    unsigned char* s = line_starts[k];
    unsigned char* e = line_starts[k + 1];
    int yr = text_top + (k - first) * line_height;
    // A row drawn from another scroll than hscroll: its corners shift with it.
    if (!found_a && a >= s && a < e) {
      x_a = get_column(s, a) + hscroll - row_hscroll(k);
      y_a = yr;
      found_a = true;
    }
    if (!found_b && b >= s && b < e) {
      x_b = get_column(s, b) + hscroll - row_hscroll(k);
      y_b = yr;
      found_b = true;
    }
    if (found_a && found_b) return true;
  }
  if (!found_a && !found_b) return false;
  // One end is off the page: above it, it becomes the top-left of the first row;
  // below it, the row just under the page (absolute, like every other corner).
  int below = text_top + std::min(visible_lines, std::max(0, n_lines - first)) * line_height;
  if (found_b) {
    if (a >= b) {
      x_a = w();
      y_a = below;
    } else {
      x_a = 0;
      y_a = text_top;
      start_above = true;
    }
  } else {
    if (a < b) {
      x_b = w();
      y_b = below;
    } else {
      x_b = 0;
      y_b = text_top;
      start_above = true;
    }
  }
  return true;
}

// ---------------------------------------------------------------- search highlights

void QuelmWidget::highlight_string(unsigned char* pattern) {
  if (!pattern) {
    for (unsigned char* a = attr_start; a < attr_end; a++) *a &= StyleAttr::STYLE_MASK;
    // Spelling marks went with the others: put them back.
    if (auto_spell_check) spell_check(1, false);
    return;
  }
  size_t n = strlen(reinterpret_cast<const char*>(pattern));
  if (n == 0) return;
  // The plain search from the start, resuming at the end of each hit; it folds
  // case and accents unless search_case_sensitive.
  for (unsigned char* p = buf_start; unsigned char* hit_end = forward_search(pattern, p, buf_end);
       p = hit_end) {
    // Bytes that begin or end inside a character kept as UTF-8 are not a hit.
    if (inside_utf8_sequence(hit_end - n) || inside_utf8_sequence(hit_end)) {
      hit_end = hit_end - n + 1;
      continue;
    }
    // Newlines keep their attribute: a soft break stays a soft break.
    for (size_t j = size_t(hit_end - buf_start) - n; j < size_t(hit_end - buf_start); j++)
      if (buf_start[j] != '\n') attr_start[j] |= UL_HIGHLIGHT << StyleAttr::UNDERLINE_SHIFT;
  }
}

// ---------------------------------------------------------------- cursor

void QuelmWidget::display_cursor(int x0, int y) {
  if (need_refresh) {
    goal_column = point_column;
    need_refresh = 0;
  }
  int lso = main_mode ? main_mode->line_spacing_offset : 0;
  cursor_y = y + lso;
  if (monoline) {
    fl_color(FL_MAGENTA);
    fl_line_style(FL_SOLID, 2);
    int x = x0 + point_column - hscroll;
    fl_line(x, y + lso - 1, x, y + lso - 1 + line_height);
    fl_line_style(FL_SOLID, 1);
    return;
  }
  // The style at point chooses the active mode, and leans the cursor when its font is italic.
  show_submode(point < buf_end ? *attr_point : 0);
  int s = 0;
  if (submode_style < 32) {
    int slot = style_font_slot(submode_style);
    if (font_attrs[slot] & FL_ITALIC) s = 2;
  }
  unsigned char* p = point;
  unsigned char a = p < buf_end ? *attr_point : 0;
  unsigned char c = p < buf_end ? *p : '\n';
  unsigned int cell = style_colour(*this, a);
  int width = 0;
  int lh = line_height;
  int x = x0 + point_column - row_hscroll(cur_line);
  std::string glyph;
  int font_style = a;
  bool emoji = false;
  int continuation = 0;  // 1, 2 or 3: point on that continuation byte of a UTF-8 sequence
  // Continuation bytes share their values with the emoji codes: a byte inside a
  // sequence is a continuation byte.
  if (!raw_display && p > buf_start && c >= 0x80 && c < 0xC0 && p < buf_end) {
    for (int back = 1; back <= 3 && p - back >= buf_start; back++) {
      int n = utf8_sequence_length(p - back, buf_end);
      if (n > back) {
        continuation = back;
        break;
      }
      if (p[-back] < 0x80 || p[-back] >= 0xC0) break;
    }
  }
  auto measure = [&](const std::string& g, int st) {
    set_style_font(st);
    return int(std::lround(string_width(g.data(), int(g.size()))));
  };
  if (c == '\n' && p < buf_end && a == StyleAttr::SOFT_BREAK) {
    glyph.clear();
    width = measure("\xC2\xB6", 1);
    cell = colours[1];
  } else if (c == '\t' || c == '\n') {
    width = std::max(1, tab_width_px) / std::max(1, tab_equiv);
  } else if (raw_display) {
    unsigned char form[8];
    int n = char_disp(c, form);
    glyph.assign(reinterpret_cast<char*>(form), size_t(n));
    width = measure(glyph, a);
  } else if (continuation) {
    static const char* const supers[3] = {"\xC2\xB2", "\xC2\xB3", "\xE2\x81\xB4"};
    glyph = supers[continuation - 1];
    width = measure(glyph, a);
    cell = colours[1];
  } else if (int n = utf8_sequence_length(p, buf_end)) {
    glyph.assign(reinterpret_cast<char*>(p), size_t(n));
    width = measure(glyph, a);
  } else if (is_emoji(c) && !shows_cp1252()) {
    emoji = true;
    width = default_font_size;
    lh += 1;
    font_style = attr_point[-1];
  } else {
    unsigned char form[8];
    int n = char_disp(c, form);
    glyph.assign(reinterpret_cast<char*>(form), size_t(n));
    if (c < 32 || is_symbol(c)) font_style = attr_point[-1];
    width = measure(glyph, font_style);
    if (c == 0xBB) x += page_layout::guillemet_gap(tab_width_px, tab_equiv) + 1;
  }
  if (has_focus) {
    int yy = cursor_y - 1;
    set_colour(cell);
    fl_polygon(x - s, yy + lh, x + width - s, yy + lh, x + width + s, yy, x + s, yy);
    if (emoji) {
      draw_emoji(c, x, cursor_y);
    } else if (!glyph.empty()) {
      set_colour(background);
      set_style_font(font_style);
      draw_string(glyph.data(), int(glyph.size()), float(x), float(cursor_y + ascent));
    }
  } else {
    fl_line_style(FL_SOLID, 1);
    set_colour(style_colour(*this, a));
    fl_loop(x - s, y + lh - 2, x + width - s, y + lh - 2, x + width + s, y - 1, x + s, y - 1);
  }
}

// ---------------------------------------------------------------- miniature

void QuelmWidget::display_pixel(int mx, int y, int line) {
  if (line < 0 || line >= n_lines) return;
  unsigned char* p = line_starts[line];
  unsigned char* end = line_end(*this, line);
  unsigned char* attr = attr_start + (p - buf_start);
  int te = std::max(1, tab_equiv);
  int col = 0;
  fl_line_style(FL_SOLID, 1);
  while (p < end) {
    if (*p == '\t') {
      col = (col / te + 1) * te;
      p++;
      attr++;
      continue;
    }
    if (*p == ' ') {
      col++;
      p++;
      attr++;
      continue;
    }
    unsigned char a = *attr;
    int start = col;
    while (p < end && *p != '\t' && *p != ' ' && *attr == a) {
      p++;
      attr++;
      col++;
    }
    unsigned int c = style_colour(*this, a);
    if (background == 0) {
      set_colour((c >> 1) & 0x7F7F7F00);
    } else {
      Fl_Color dark = fl_color_average(Fl_Color(c & 0xFFFFFF00), FL_BLACK, 0.67f);
      fl_color(dark);
    }
    fl_line(mx + start, y, mx + col, y);
    if (mx + col > x() + w()) break;
  }
}
