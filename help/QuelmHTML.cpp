// The document viewer widget: measures with the toolkit's fonts, draws the laid-out page and
// its lift, and turns keys, the wheel and the pointer into scrolling and link actions.
#include "help/QuelmHTML.h"

#include <FL/Fl.H>
#include <FL/Fl_Menu_Button.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "base/logic/process_state.h"
#include "modes/logic/QuelmMode.h"
#include "modes/logic/editor_settings.h"
#include "resources/resources.h"
#include "widget/logic/picture.h"
#include "text/logic/widget_options.h"

// Both start at 1, the state for a pointer away from the lift column. Being static, a grab in any
// viewer (value 2) changes the lift colour in every viewer.
int QuelmHTML::lift_highlight = 1;
int QuelmHTML::prev_lift_highlight = 1;
// These start with the light-page colours. Every set_html switches both by its document's dark
// flag, so the most recently loaded document decides them for all viewers.
uint32_t QuelmHTML::select_colour_cur = SELECT_COLOUR_CUR;
uint32_t QuelmHTML::select_colour = SELECT_COLOUR;
// By default, "$@" and "$%" links go to QuelmMode's option editors. There is no wall-chart action,
// so "$$" links do nothing until one is installed.
QuelmHTML::LinkActions QuelmHTML::link_actions = {&QuelmMode::edit_global_option,
                                                  &QuelmMode::edit_mode_option, nullptr};

namespace {

// This copy is taken after link_actions is initialised earlier in this file, so it holds the
// built-in actions.
const QuelmHTML::LinkActions start_link_actions = QuelmHTML::link_actions;
// A reset of process_state's SERVICES group puts the built-in actions back. This undoes any
// replacement made by tests or window code.
const process_state::Reset link_actions_reset(process_state::SERVICES,
                                              [] { QuelmHTML::link_actions = start_link_actions; });

// How long the lift stays at full strength after the last scroll before sb_handler drops it back
// to lift_reveal.
constexpr double LIFT_SHOWN_SECONDS = 0.5;

// The built-in pictures, decoded once and kept for the life of the process.
Fl_RGB_Image* doc_picture(const char* name) {
  // The cache is never deleted, so it and every image it returns live until the process ends.
  static std::map<std::string, Fl_RGB_Image*>* cache = new std::map<std::string, Fl_RGB_Image*>;
  auto it = cache->find(name);
  if (it != cache->end()) return it->second;
  Fl_RGB_Image* img = nullptr;
  // The doc/ folder is tried before icons/. The first resource that decodes to a picture of
  // positive size wins.
  for (const char* folder : {"doc/", "icons/"}) {
    const Resource* r = find_resource((std::string(folder) + name).c_str());
    RgbaPicture pic;
    // A missing resource, a failed decode or an empty picture moves on to the next folder.
    if (!r || !decode_png(r->data, r->size, pic) || pic.w <= 0 || pic.h <= 0) continue;
    uchar* bits = new uchar[pic.pixels.size()];
    memcpy(bits, pic.pixels.data(), pic.pixels.size());
    // Depth 4 is RGBA. Setting alloc_array makes the image own the copied bits.
    img = new Fl_RGB_Image(bits, pic.w, pic.h, 4);
    img->alloc_array = 1;
    break;
  }
  (*cache)[name] = img;
  // A null result is cached too, so a missing name is searched for only once. Every caller must
  // handle null.
  return img;
}

void set_font(int face, int size) {
  // A size of zero or below becomes 1.
  fl_font(face, size > 0 ? size : 1);
}

bool starts_with(const std::string& s, const char* p) {
  // compare clamps its length to s, so an s shorter than p compares unequal and the result is
  // false.
  return s.compare(0, strlen(p), p) == 0;
}

}  // namespace

// Measures in the toolkit's fonts (needs an open display).
class QuelmHTML::Measurer : public HtmlMeasurer {
 public:
  int text_width(const char* text, size_t n, int face, int size) const override {
    set_font(face, size);
    // The fractional width is rounded to the nearest pixel: 12.5 becomes 13.
    return static_cast<int>(fl_width(text, static_cast<int>(n)) + 0.5);
  }
  int font_height(int face, int size) const override {
    set_font(face, size);
    return fl_height();
  }
  int font_descent(int face, int size) const override {
    set_font(face, size);
    return fl_descent();
  }
  // Fails when doc_picture yields null, which leaves w and h untouched.
  bool image_size(const char* name, int& w, int& h) const override {
    Fl_RGB_Image* img = doc_picture(name);
    if (!img) return false;
    w = img->w();
    h = img->h();
    return true;
  }
};

// parser_ is built from *measurer_, so measurer_ must stay declared before parser_ in the class.
QuelmHTML::QuelmHTML(int x, int y, int w, int h)
    : Fl_Widget(x, y, w, h), measurer_(new Measurer), parser_(new HtmlParser(*measurer_)) {
  box(FL_NO_BOX);
  page.lift_width = lift_width;
  // The menu of "$%" links is not a child: it is shown only as a pop-up.
  Fl_Group* current = Fl_Group::current();
  // With no current group, the menu button is not added as a child of whatever group is being
  // built. Restoring the group afterwards lets the caller go on adding widgets.
  Fl_Group::current(nullptr);
  modes_menu = new Fl_Menu_Button(0, 0, 1, 1);
  Fl_Group::current(current);
  modes_menu->hide();
  build_modes_menu();
}

QuelmHTML::~QuelmHTML() {
  Fl::remove_timeout(sb_handler, this);
  delete modes_menu;
}

// Item i holds mode slot i, with i as its user data. press_mode_option relies on this to hide
// items by slot and to read the chosen slot back. A null mode or name gets an empty label.
void QuelmHTML::build_modes_menu() {
  popup_menu_content.clear();
  for (int i = 0; i < EditorSettings::n_modes; i++) {
    QuelmMode* m = EditorSettings::the_modes[i];
    Fl_Menu_Item item = {};
    item.text = m && m->name ? m->name : "";
    item.user_data_ = reinterpret_cast<void*>(static_cast<intptr_t>(i));
    popup_menu_content.push_back(item);
  }
  // A zeroed item ends the menu array.
  popup_menu_content.push_back(Fl_Menu_Item{});
  // The vector was just rebuilt, so the button is pointed at its current storage.
  modes_menu->menu(popup_menu_content.data());
}

// ---- Document

void QuelmHTML::set_html(char* text) {
  text_ = text;
  // The search hits, the hovered element and any pending edit all refer to the old document, so
  // they are cleared before it is replaced.
  page.hits.clear();
  page.current_hit = -1;
  page.first_visible = -1;
  page.topline = 0;
  hovered_link = nullptr;
  pending_ = PendingEdit();
  // The parser must see the base face and size before it parses.
  parser_->base_face = base_face;
  parser_->base_size = base_size;
  // Null text parses as an empty document.
  page.doc = parser_->set_html(text, text ? strlen(text) : 0);
  select_colour_cur = page.doc.dark ? DARK_SELECT_COLOUR_CUR : SELECT_COLOUR_CUR;
  select_colour = page.doc.dark ? DARK_SELECT_COLOUR : SELECT_COLOUR;
  // After a syntax error the document is shown as parsed, without layout.
  if (!page.doc.syntax_error) {
    layout();
  } else {
    // Setting layout_width to the current width keeps draw from attempting a layout. A height of 0
    // means no scrolling and no lift.
    page.layout_width = w();
    page.doc_height = 0;
    page.convert();
  }
  redraw();
}

void QuelmHTML::layout() {
  // Current settings are copied into page on every layout, so changes to base_face, base_size or
  // lift_width after construction take effect.
  page.base_face = base_face;
  page.base_size = base_size;
  page.lift_width = lift_width;
  page.layout(*measurer_, w());
}

void QuelmHTML::convert() {
  page.convert();
}

// ---- Scrolling

int QuelmHTML::visible_height() const {
  // The height is cut at the window's bottom edge. For example, y 100, h 500 and a window of
  // height 400 give 300; a widget starting below the window gives 0.
  const Fl_Window* win = window();
  int v = h();
  if (win) {
    int wy = y();  // the widget's y is in its window's coordinates
    if (wy + v > win->h()) v = win->h() - wy;
  }
  return v > 0 ? v : 0;
}

void QuelmHTML::scroll(int t) {
  int v = visible_height();
  // The lift lights only when the document is taller than what is shown. Removing the timeout
  // first leaves a single pending one, so the fade comes half a second after the last scroll.
  if (page.doc_height > v) {
    lift_shown = 1;
    Fl::remove_timeout(sb_handler, this);
    Fl::add_timeout(LIFT_SHOWN_SECONDS, sb_handler, this);
  }
  // Redraws when the page moved or the lift is lit.
  if (page.scroll_to(t, v) || lift_shown) redraw();
}

void QuelmHTML::topline(int t) {
  scroll(t);
}

void QuelmHTML::sb_handler(void* data) {
  QuelmHTML* v = static_cast<QuelmHTML*>(data);
  // Ends full strength; draw_lift falls back to lift_reveal.
  v->lift_shown = 0;
  v->redraw();
}

void QuelmHTML::wheel(int dy) {
  // Each wheel step is 20 pixels, or 80 with Shift: dy 3 with Shift scrolls 240.
  int step = dy * ((Fl::event_state() & FL_SHIFT) ? 80 : 20);
  // Upwards at the top, the wheel does nothing (not even show the lift).
  if (step < 0 && page.topline == 0) return;
  scroll(page.topline + step);
}

void QuelmHTML::key(int keysym) {
  int v = visible_height();
  switch (keysym) {
    case FL_Home:
      scroll(0);
      break;
    case FL_Up:
      scroll(page.topline - 20);
      break;
    case FL_Down:
      scroll(page.topline + 20);
      break;
    case FL_Page_Up:
      // A page moves by the visible height less 20, so 20 pixels stay on screen. With v 500, a
      // page is 480.
      scroll(page.topline - (v - 20));
      break;
    case FL_Page_Down:
      scroll(page.topline + (v - 20));
      break;
    case FL_End:
      scroll(page.max_topline(v));
      break;
  }
}

void QuelmHTML::gomark() {
  // An index outside the document, for example after a reload that produced fewer elements, is
  // ignored.
  if (mark_index < 0 || mark_index >= n_elements()) return;
  // Setting first_visible makes a relayout in the next draw keep this element at the top.
  page.first_visible = mark_index;
  page.bring_into_view(mark_index, visible_height(), true);
  redraw();
}

// ---- Search

int QuelmHTML::search_forward(char* pattern) {
  int n = page.search_forward(pattern, visible_height());
  redraw();
  return n;
}

void QuelmHTML::navigate(bool forward) {
  page.navigate(forward, visible_height());
  redraw();
}

// ---- Lift

void QuelmHTML::set_lift_visibility() {
  // When always visible, the lift is forced to normal highlight and full reveal. Otherwise full
  // strength ends, and the lift waits for a scroll or for the pointer to near the right edge.
  lift_always_visible = WidgetOptions::lift_always_visible;
  if (lift_always_visible) {
    lift_highlight = 1;
    lift_reveal = 150;
  } else {
    lift_shown = 0;
  }
  redraw();
}

bool QuelmHTML::on_lift_column(int x) const {
  // x is relative to the widget. The column is the last lift_width + 3 pixels of the layout width,
  // the same place draw_lift puts cx.
  return x >= page.layout_width - lift_width - 3;
}

void QuelmHTML::draw_lift() {
  int v = visible_height();
  // The track is inset 4 pixels at top and bottom, so 8 or fewer pixels leave no room.
  if (v <= 8) return;
  bool always = lift_always_visible;
  if (!always && page.doc_height <= v) return;
  // reveal runs from 0 to 150 and is passed to mix_colour as the weight against the page
  // background.
  int reveal = lift_shown ? 150 : lift_reveal;
  if (!always && reveal <= 0) return;
  uint32_t bg = page.doc.background;
  LiftBox l = page.lift_box(v);
  int cx = x() + page.layout_width - lift_width - 3, cy = y() + 4;
  fl_push_clip(cx, cy, lift_width, v - 8);
  if (lift_background) {
    fl_color(always ? lift_background : mix_colour(lift_background, bg, reveal));
    fl_rectf(cx, cy, lift_width, v - 8);
  }
  // A grabbed lift takes lift_motion_colour, a pointer on the column takes active_lift_colour, and
  // otherwise lift_colour is used, faded unless always visible.
  uint32_t colour = lift_highlight == 2   ? lift_motion_colour
                    : lift_highlight == 0 ? active_lift_colour
                    : always              ? lift_colour
                                          : mix_colour(lift_colour, bg, reveal);
  fl_color(colour);
  // The bar is inset 2 pixels on each side and is at least 1 pixel wide. It is never shorter than
  // it is wide, so both end circles fit. With lift_width 12, bw is 8.
  int bw = lift_width - 4;
  if (bw < 1) bw = 1;
  int bx = cx + 2, by = y() + l.start + 7, bl = l.length - 2;
  if (bl < bw) bl = bw;
  // A bar with round ends.
  fl_pie(bx, by, bw, bw, 0, 360);
  fl_pie(bx, by + bl - bw, bw, bw, 0, 360);
  fl_rectf(bx, by + bw / 2, bw, bl - bw);
  // The line runs 23 pixels above the bar to 35 past its length.
  if (l.length < lift_width) {
    // A lift this short is hard to see: a thin line marks its place.
    fl_line(bx + bw / 2, by - 23, bx + bw / 2, by - 23 + l.length + 58);
  }
  fl_pop_clip();
}

// ---- Drawing

void QuelmHTML::draw_element(const Block& b, int dy) {
  // The caller passes topline minus y(), so by lands in window coordinates. b.x is relative to the
  // widget, so x() is added.
  int bx = x() + b.x, by = b.y - dy;
  switch (b.kind) {
    case KIND_WORD:
    case KIND_PREFORMAT: {
      const Word& wd = static_cast<const Word&>(b);
      // Faces with bit 2 set are drawn one size larger.
      set_font(wd.face, wd.size + ((wd.face & 2) ? 1 : 0));
      // Only words show hit highlights here. The hit range is clamped to the word's length, and
      // the prefix width places the highlight.
      if (b.hit_start != b.hit_end && b.kind == KIND_WORD) {
        int hs = std::min<int>(b.hit_start, wd.len), he = std::min<int>(b.hit_end, wd.len);
        int hx = static_cast<int>(fl_width(wd.text.data(), hs));
        int hw = static_cast<int>(fl_width(wd.text.data() + hs, he - hs)) + 1;
        fl_color(b.current_hit ? select_colour_cur : select_colour);
        fl_rectf(bx + hx, by - b.ascent, hw, b.ascent + b.descent);
      }
      uint32_t colour = wd.colour;
      bool underline = false;
      if (b.is_link) {
        // A refused link is drawn grey and not underlined.
        if (!link_allowed(b)) {
          colour = 0x80808000;  // grey: option editing is off
        } else {
          // Only a link in the page's default text colour is recoloured. A link with its own
          // colour keeps it.
          if (colour == page.doc.foreground) colour = page.doc.dark ? 0x70F0F000 : 0x0000D000;
          underline = true;
        }
      }
      fl_color(colour);
      if (b.kind == KIND_WORD) {
        fl_draw(wd.text.data(), wd.len, bx, by);
        if (underline) fl_xyline(bx, by + 3, bx + b.w - 1);
      } else {
        // Preformatted text is drawn line by line from the baseline, each line fl_height lower.
        int line_h = fl_height();
        size_t start = 0;
        int ly = by;
        while (start < wd.text.size()) {
          size_t end = wd.text.find('\n', start);
          if (end == std::string::npos) end = wd.text.size();
          fl_draw(wd.text.data() + start, static_cast<int>(end - start), bx, ly);
          ly += line_h;
          start = end + 1;
        }
      }
      break;
    }
    case KIND_BLANK: {
      // Gaps take highlights and underlines too, so a multi-word hit or link looks continuous.
      if (b.hit_start != b.hit_end) {
        fl_color(b.current_hit ? select_colour_cur : select_colour);
        fl_rectf(bx, by - b.ascent, b.w, b.ascent + b.descent);
      }
      if (b.is_link && link_allowed(b)) {
        fl_color(page.doc.dark ? 0x70F0F000 : 0x0000D000);
        fl_xyline(bx, by + 3, bx + b.w - 1);
      }
      break;
    }
    case KIND_IMG: {
      const Img& im = static_cast<const Img&>(b);
      Fl_RGB_Image* img = doc_picture(im.image_name);
      if (!img) break;
      set_font(base_face, base_size);
      // fa is the ascent of the base font. A picture taller than twice that hangs from its own
      // ascent; a smaller one sits like text at the base font's ascent.
      int fa = fl_height() - fl_descent();
      int top = b.ascent > 2 * fa ? by - b.ascent : by - fa;
      img->draw(bx, top);
      break;
    }
    case KIND_ITEM: {
      const Item& it = static_cast<const Item&>(b);
      // End markers draw nothing.
      if (b.end_marker()) break;
      // Black bullets vanish on a dark page (the editor's default colours are light on
      // dark): there they take the text colour, or white when the text is black too.
      if (page.doc.dark)
        fl_color(page.doc.foreground ? static_cast<Fl_Color>(page.doc.foreground) : FL_WHITE);
      else
        fl_color(FL_BLACK);
      if (it.number > 0) {
        set_font(8, 14);
        char num[16];
        snprintf(num, sizeof num, "%d)", it.number);
        // From 10 up, the number moves left by one digit's width: "10)" shifts by the width of
        // "1".
        int shift = it.number >= 10 ? static_cast<int>(fl_width("1")) : 0;
        fl_draw(num, bx - shift, by);
      } else {
        // The item's nesting depth is kept in descent: depths up to 1, depth 2, and deeper each
        // get their own marker.
        int depth = b.descent;
        const char* bullet = depth <= 1 ? "\xe2\x80\xa2" : depth == 2 ? "\xe2\x80\xa3" : ".";
        set_font(4, depth == 2 ? 16 : 20);
        fl_draw(bullet, bx, by);
      }
      break;
    }
    default:
      break;
  }
}

void QuelmHTML::draw() {
  int v = visible_height();
  fl_push_clip(x(), y(), w(), h());
  fl_color(page.doc.background);
  fl_rectf(x(), y(), w(), h());
  // With no text or an empty document, only the background is drawn.
  if (!text_ || page.doc.size() == 0) {
    fl_pop_clip();
    return;
  }
  // The element that was at the top keeps its offset after a relayout. For example, at y 900 with
  // topline 850 the offset is 50; if the element moves to 1200, topline becomes 1150, then
  // clamped. A page at the top stays at the top.
  if (w() != page.layout_width && !page.doc.syntax_error) {
    // Keep the element at the top where it was.
    int keep = page.first_visible;
    int old_offset = keep >= 0 ? page.doc[keep]->y - page.topline : 0;
    bool at_top = page.topline == 0;
    layout();
    if (keep >= 0 && !at_top)
      page.topline = page.clamp_topline(page.doc[keep]->y - old_offset, v);
    else
      page.topline = page.clamp_topline(page.topline, v);
  }
  int dy = page.topline;
  int first = -1;
  // The sum is computed in long long, so topline plus v cannot overflow an int.
  long long bottom = static_cast<long long>(page.topline) + v;
  for (size_t i = 0; i < page.doc.size(); i++) {
    const Block& b = *page.doc[i];
    // Not a break: an item marker below the bottom may precede words that still show.
    if (b.y - b.ascent > bottom) continue;
    // Item markers have no descent here, so only their baseline counts.
    if (static_cast<long long>(b.y) + (b.kind == KIND_ITEM ? 0 : b.descent) < page.topline)
      continue;
    draw_element(b, dy - y());
    if (first < 0 && b.kind <= KIND_IMG) first = static_cast<int>(i);
  }
  // Later relayouts read this value, and so do callers that set mark_index.
  page.first_visible = first;
  draw_lift();
  fl_pop_clip();
}

// ---- Links

bool QuelmHTML::link_allowed(const Block& b) const {
  // With config editing allowed, every link works. Otherwise "$@" and "$%" links are greyed and
  // link_at never returns them.
  if (QuelmMode::allow_edit_config) return true;
  return !(starts_with(b.link, "$@") || starts_with(b.link, "$%"));
}

int QuelmHTML::link_at(int px, int py) const {
  // py is converted to document coordinates. Only word and blank links are hit, and the first
  // match in document order wins.
  int dy = py + page.topline;
  // Every element is looked at: a list item's marker sits on its line's baseline with no
  // height, below the top of the words that follow it, so no element's top bounds the rest.
  for (int i = 0; i < n_elements(); i++) {
    const Block& b = *page.doc[i];
    if (!b.is_link || (b.kind != KIND_WORD && b.kind != KIND_BLANK)) continue;
    if (px >= b.x && px < b.x + b.w && dy >= b.y - b.ascent && dy < b.y + b.descent &&
        link_allowed(b))
      return i;
  }
  return -1;
}

void QuelmHTML::pointer_moved(int px, int py) {
  int hl = on_lift_column(px) ? 0 : 1;
  // While the lift is grabbed (2), pointer moves leave the highlight alone. A redraw happens only
  // when the value changes.
  if (lift_highlight != 2) {
    prev_lift_highlight = lift_highlight;
    lift_highlight = hl;
    if (prev_lift_highlight != lift_highlight) redraw();
  }
  if (!lift_always_visible && !lift_shown) {
    // Within 150 pixels of the right edge, reveal rises one step per pixel: a pointer at w - 40
    // gives 110.
    int band = px - (w() - 150);
    int reveal = band < 0 ? 0 : band > 150 ? 150 : band;
    if (reveal != lift_reveal) {
      lift_reveal = reveal;
      redraw();
    }
  }
  int i = link_at(px, py);
  hovered_link = i >= 0 ? page.doc[i] : nullptr;
  if (Fl_Window* win = window()) win->cursor(hovered_link ? FL_CURSOR_HAND : FL_CURSOR_DEFAULT);
}

void QuelmHTML::press_mode_option(const std::string& name) {
  // Rebuilding the menu unhides items that an earlier press hid.
  build_modes_menu();
  struct Found {
    int slot, row, line;
    const char* file;
  };
  std::vector<Found> found;
  for (int i = 0; i < EditorSettings::n_modes; i++) {
    const char* file = nullptr;
    int row = -1;
    int line = QuelmMode::get_mode_option_ln(name.c_str(), file, row, i);
    if (line > 0 && row >= 0)
      found.push_back({i, row, line, file});
    else
      popup_menu_content[i].hide();
  }
  // With no mode defining the option, nothing happens. With one, the edit waits in pending_ for
  // the release. With several, a pop-up at the pointer picks one.
  if (found.empty()) return;
  if (found.size() == 1) {
    pending_.mode = EditorSettings::the_modes[found[0].slot];
    pending_.row = found[0].row;
    pending_.file = found[0].file;
    pending_.line = found[0].line;
    return;
  }
  const Fl_Menu_Item* chosen =
      popup_menu_content.data()->popup(Fl::event_x(), Fl::event_y(), "Mode", nullptr, modes_menu);
  if (!chosen) return;
  // The user data is the slot index stored by build_modes_menu.
  int slot = static_cast<int>(reinterpret_cast<intptr_t>(chosen->user_data()));
  for (const Found& f : found)
    if (f.slot == slot && link_actions.edit_mode_option)
      link_actions.edit_mode_option(EditorSettings::the_modes[slot], f.row,
                                    const_cast<char*>(f.file), f.line);
}

void QuelmHTML::follow_link(Block& b) {
  const std::string& link = b.link;
  if (starts_with(link, "$@")) {
    std::string name = link.substr(2);
    // &name[0] gives the callback a modifiable copy of the option name.
    if (link_actions.edit_global_option) link_actions.edit_global_option(&name[0]);
    // After the option editor, focus goes back to the viewer's window.
    if (Fl_Window* win = window()) win->take_focus();
  } else if (starts_with(link, "$$")) {
    // atoi of a non-number gives 0, which opens chart 0; negative numbers are ignored.
    int n = atoi(link.c_str() + 2);
    if (link_actions.open_wall_chart && n >= 0) link_actions.open_wall_chart(n);
  } else if (link.empty() || link[0] != '$') {
    // A plain link scrolls to its anchor, provided the target is a valid element index.
    if (b.target >= 0 && b.target < n_elements()) scroll(page.anchor_topline(b.target));
  }
}

void QuelmHTML::button_pressed(int button, int px, int py) {
  if (button != 1) return;
  pending_ = PendingEdit();
  if (on_lift_column(px) && page.doc_height > visible_height()) {
    pressed_on_lift_ = true;
    int offset = 0;
    int before = page.topline;
    // The track starts 4 pixels below the top. lift_press may move topline and reports whether the
    // bar itself was grabbed, with the grab offset.
    lift_grabbed_ = page.lift_press(py - 4, visible_height(), offset);
    // scroll relights the lift and restarts its timer.
    if (page.topline != before) scroll(page.topline);
    if (lift_grabbed_) {
      grab_offset_ = offset;
      lift_highlight = 2;
      lift_shown = 1;
    }
    redraw();
    return;
  }
  int i = link_at(px, py);
  // The link under the press is recorded, so the release follows it only if it ends on the same
  // link.
  hovered_link = i >= 0 ? page.doc[i] : nullptr;
  if (hovered_link && starts_with(hovered_link->link, "$%"))
    press_mode_option(hovered_link->link.substr(2));
}

void QuelmHTML::mouse_drag(int button, int px, int py) {
  (void)px;
  if (button != 1 || !lift_grabbed_) return;
  (void)py;
  // The grab offset keeps the grabbed point of the bar under the pointer.
  if (page.lift_drag(py - 4, grab_offset_, visible_height())) redraw();
}

void QuelmHTML::button_released(int button, int px, int py) {
  if (button != 1) return;
  if (pressed_on_lift_) {
    pressed_on_lift_ = lift_grabbed_ = false;
    lift_highlight = 1;
    // Ends a lift press; scroll restarts the fade timer.
    scroll(page.topline);  // the lift fades from full strength
    return;
  }
  PendingEdit pending = pending_;
  // pending_ is cleared before the callback runs.
  pending_ = PendingEdit();
  if (pending.mode) {
    // The one mode that defines the option: its editor opens when the button comes up.
    if (link_actions.edit_mode_option)
      link_actions.edit_mode_option(pending.mode, pending.row, const_cast<char*>(pending.file),
                                    pending.line);
    return;
  }
  int i = link_at(px, py);
  // A press on one link released over another follows neither.
  if (i >= 0 && page.doc[i] == hovered_link) follow_link(*hovered_link);
}

int QuelmHTML::handle(int event) {
  switch (event) {
    case FL_FOCUS:
    case FL_UNFOCUS:
      // Focus is taken only in popup mode.
      return popup ? 1 : 0;
    case FL_KEYBOARD:
      if (popup) {
        const char* t = Fl::event_text();
        if (t && (t[0] == '\r' || t[0] == 7) && window()) {
          window()->hide();
          return 1;
        }
        return Fl_Widget::handle(event);
      }
      // Escape is returned unhandled, so the parent gets it.
      if (Fl::event_key() == FL_Escape) return 0;
      key(Fl::event_key());
      return 1;
    case FL_ENTER:
      pointer_moved(Fl::event_x() - x(), Fl::event_y() - y());
      return 1;
    case FL_MOVE:
      pointer_moved(Fl::event_x() - x(), Fl::event_y() - y());
      return 1;
    case FL_LEAVE:
      if (!lift_always_visible && lift_reveal) {
        lift_reveal = 0;
        redraw();
      }
      if (Fl_Window* win = window()) win->cursor(FL_CURSOR_DEFAULT);
      return 1;
    case FL_PUSH:
      button_pressed(Fl::event_button(), Fl::event_x() - x(), Fl::event_y() - y());
      return 1;
    case FL_DRAG:
      // A drag is always passed as button 1.
      mouse_drag(1, Fl::event_x() - x(), Fl::event_y() - y());
      return 1;
    case FL_RELEASE:
      button_released(Fl::event_button(), Fl::event_x() - x(), Fl::event_y() - y());
      return 1;
    case FL_MOUSEWHEEL:
      // Horizontal-only wheel events are swallowed without scrolling.
      if (Fl::event_dy()) wheel(Fl::event_dy());
      return 1;
  }
  return Fl_Widget::handle(event);
}
