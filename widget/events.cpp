// Mouse, keyboard and focus events of the editing widget: clicks, drags, the lift, the wheel, keys.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include "base/logic/clock.h"

#include <algorithm>
#include <cstddef>

#include "base/logic/process_state.h"
#include "modes/logic/QuelmMode.h"
#include "modes/logic/editor_settings.h"
#include "widget/QuelmWidget.h"
#include "widget/logic/editing_logic.h"
#include "widget/logic/key_translate.h"

// Routes the toolkit's events for the editing widget: handle picks a handler by event kind, and
// each handler records last_event and the modifier state before acting. Presses go through
// click_counter to button_pressed, double_click or triple_click, drags go to mouse_drag, and
// releases go to button_released. A press sets the selection anchor and position_when_pressed,
// drags move sel_end, and the release shifts point by that offset and copies any selection. The
// press, drag and click state sits in file-scope variables shared by every widget, and
// reset_events, registered with process_state, returns them to their defaults.
unsigned char QuelmWidget::multiple_click = 0;
unsigned char QuelmWidget::word_select = 0;
unsigned char QuelmWidget::line_select = 0;

namespace {

using W = QuelmWidget;
namespace kt = key_translate;

// The press, drag and click state: one press or drag at a time in the process.
int active_button = 0;        // button of the click being counted (after the mapping)
int the_button_pressed = -1;  // button whose release ends the press; -1 none
int pressed_raw_button = 0;   // the toolkit's button of that press
// Presses in the current multiple click: 1 after a first press, 2 after a double, 3 after a
// triple.
int nb_pushes = 0;
int64_t bpress_time = 0;          // ms
const W* press_widget = nullptr;  // where the click being counted happened
// FL_ENTER resets this to 0, so the first move after entering compares against a zero offset.
ptrdiff_t ppp = 0;                // pointer offset from point last followed (follow-mouse)
// Offset from point of the pressed or dragged-to position; 0 also for lift and grab presses.
ptrdiff_t position_when_pressed = 0;
// in_sbar is set by any button-1 press on the lift column; in_lift is set only while the thumb
// follows the pointer, or briefly for a page jump.
bool in_sbar = false, in_lift = false;
// Pointer distance from the thumb's top, so the thumb keeps its place under the pointer instead of
// jumping to it.
int lift_offset = 0;
bool grabbing = false;   // button 3 grab-scroll
int vsh = 0, hsh = 0;    // scroll position at the grab press
bool extending = false;  // button 3 moved an end of the selection
bool tab_dragging = false;
// The word of a double click, as offsets: word drags keep it selected.
ptrdiff_t anchor_start = 0, anchor_end = 0;
// The timer that hides the miniature after wheel scrolling; it follows its widget.
Fl_Widget_Tracker* shape_timer = nullptr;

// Toolkit button 1 is 3 with Command (Meta), 2 with Option (Alt).
int map_button(int button, int raw_state) {
  // Only button 1 is remapped, and Meta wins when Meta and Alt are both held.
  if (button != 1) return button;
  if (raw_state & FL_META) return 3;
  if (raw_state & FL_ALT) return 2;
  return 1;
}

// The reset step of presses, releases and the wheel.
void reset_step(W* w) {
  // A pending prefix and its message are cleared only when one exists, so other messages stay on
  // screen.
  if (w->key_state.pending_state != W::PENDING_NONE) {
    w->key_state.pending_state = W::PENDING_NONE;
    w->message(nullptr);
  }
  w->kill_lines_state = 0;
}

void set_cursor(W* w, Fl_Cursor c) {
  if (Fl_Window* win = w->window()) win->cursor(c);
}

bool has_selection(const W* w) {
  // An empty selection, with both ends equal, counts as none.
  return w->sel_start && w->sel_end && w->sel_start != w->sel_end;
}

void click_counter(W* w, int button, int x, int y) {
  int64_t t = W::click_time_ms();
  // A new count starts when the timestamp repeats, there is no anchor, the button or widget
  // differs, or click_interval ms have passed; otherwise the press is a repeat.
  if (t == bpress_time || !w->sel_start || button != active_button || press_widget != w ||
      t - bpress_time >= W::click_interval) {
    nb_pushes = 1;
    active_button = the_button_pressed = button;
    bpress_time = t;
    press_widget = w;
    w->capture_paste = 0;
    w->button_pressed(button, x, y);
    return;
  }
  // The interval runs from the previous press, not the first. With click_interval 400, presses at
  // 1000, 1250 and 1500 give a press, a double and a triple.
  bpress_time = t;
  if (nb_pushes == 1) {
    w->double_click(button, x, y);
  } else if (nb_pushes == 2) {
    w->triple_click(button, x, y);
  } else {
    // Reaching this calls nothing, and the count restarts at 1, so a fifth quick press is taken as
    // a double click.
    nb_pushes = 1;  // a fourth press only starts counting again
  }
}

// Scrolls the view by lines (positive: the text moves up).
bool scroll_by(W* w, int lines) {
  // Returns what scroll_up or scroll_down reports; zero lines scrolls nothing and returns false.
  if (lines > 0) return w->scroll_up(lines, nullptr);
  if (lines < 0) return w->scroll_down(-lines, nullptr);
  return false;
}

}  // namespace

int64_t QuelmWidget::click_time_ms() {
  return window_services.editor.event_time_ms();
}

namespace {

// Press, click and drag state, the clipboard text and the window's services back to their defaults.
void reset_events() {
  QuelmWidget::multiple_click = QuelmWidget::word_select = QuelmWidget::line_select = 0;
  active_button = 0;
  the_button_pressed = -1;
  pressed_raw_button = 0;
  nb_pushes = 0;
  bpress_time = 0;
  press_widget = nullptr;
  ppp = 0;
  position_when_pressed = 0;
  in_sbar = in_lift = grabbing = extending = tab_dragging = false;
  QuelmWidget::clipboard_buffer.clear();
  QuelmWidget::test_seams.clipboard_sink = nullptr;
  QuelmWidget::window_services = WindowServices();
}

// Registers reset_events under process_state::EVENTS, so a reset of that state runs it.
const process_state::Reset events_reset(process_state::EVENTS, reset_events);

}  // namespace

// Converts widget-relative pixels to a buffer pointer. With line_height 16, top_offset 0, y 40 and
// vshift 10: (40-4)/16 = 2, so the row is 12. Rows outside 0..n_lines-1 give buf_end.
unsigned char* QuelmWidget::coords2pos(int x, int y) {
  make_lines();
  set_fl_font(0);
  // A zero line height would divide by zero; 1 keeps the arithmetic defined.
  int lh = line_height > 0 ? line_height : 1;
  int row = std::clamp(y - 4 - top_offset, 0, std::max(0, h())) / lh + vshift;
  if (row < 0 || row >= n_lines) return buf_end;
  // The first 13 pixels after the gutter map to column 0; row_hscroll adds that row's horizontal
  // scroll.
  int c = std::max(x - gutter_width, 13) - 13 + row_hscroll(row);
  unsigned char* line = line_starts[row];
  return std::min(line + to_curcol(c, line, attr_start + (line - buf_start), true), buf_end);
}

// The timeout callback owns its tracker and deletes it; shape_timer is cleared only if it still
// names this tracker, and the widget pointer is null once the widget is gone.
void QuelmWidget::shape_handler(void* data) {
  Fl_Widget_Tracker* tracker = static_cast<Fl_Widget_Tracker*>(data);
  if (tracker == shape_timer) shape_timer = nullptr;
  W* w = static_cast<W*>(tracker->widget());
  delete tracker;
  if (w && w->shape_flag) {
    w->shape_flag = 0;
    w->redraw();
  }
}

// ---- Presses, drags and releases ----

void QuelmWidget::button_pressed(int button, int x, int y) {
  // Cleared first so a grab, extension or tab drag from an earlier press cannot carry over.
  grabbing = extending = tab_dragging = false;
  if (button == 2) {
    // Source 1 asks for the clipboard; the text arrives later as FL_PASTE.
    Fl::paste(*this, 1);
    return;
  }
  if (button == 1) {
    // A tab drag needs the modifiers to match the setting exactly, and a setting of 0 turns it
    // off.
    if (!monoline && EditorSettings::drag_tab_modifiers != 0 &&
        unsigned(event_state) == EditorSettings::drag_tab_modifiers) {
      tab_dragging = true;
      set_cursor(this, FL_CURSOR_MOVE);
      // The second argument is 0 here, 1 in mouse_drag and 2 in button_released.
      window_services.layout.tab_drag(this, 0, Fl::event_x_root(), Fl::event_y_root());
      return;
    }
    if (monoline || x < w() - lift_width) {
      sel_start = sel_end = coords2pos(x, y);
      // Stored relative to point, so the release can move point there with shift_point.
      position_when_pressed = sel_start - point;
      return;
    }
    // On the lift. A one-line buffer has nothing to scroll (and no thumb to place).
    int track = h() - 8;
    if (n_lines <= 1 || track <= 0) return;
    position_when_pressed = 0;
    in_sbar = true;
    float last = float(n_lines - 1);
    // Thumb top T and height S in pixels. With n_lines 101, track 400, vshift 50 and visible_lines
    // 20: T = 200, S = 80.
    int T = int(float(vshift) / last * float(track));
    int S = int(float(visible_lines) / last * float(track));
    // A press within 30 px of the thumb grabs it; elsewhere the view jumps by about a screen.
    if (y >= T - 30 && y <= T + S + 30) {
      in_lift = true;
      lift_state = 2;
      lift_offset = y - T - 1;
      mouse_drag(1, x, y);
      redraw();
    } else {
      in_lift = true;
      // The offset is shifted by S so the drag lands a thumb height away. Example: y 50, T 200, S
      // 80 give -71, and mouse_drag computes top = 121*100/400 = 30, so the view moves up 20
      // lines.
      lift_offset = y - T - 1 + (y < T ? S : -S);
      mouse_drag(1, x, y);
      // Cleared so later drags of this press leave the view alone.
      in_lift = false;
    }
    return;
  }
  if (button == 3 && !monoline) {
    if (!has_selection(this)) {
      // With no selection, button 3 grab-scrolls, measured from this press point and scroll
      // position.
      grabbing = true;
      position_when_pressed = 0;
      press_position[0] = x;
      press_position[1] = y;
      vsh = vshift;
      hsh = hscroll;
      return;
    }
    // The selection grows on the side of the pointer.
    unsigned char* p = coords2pos(x, y);
    // References to the members themselves, so assigning lo or hi moves that end of the selection.
    unsigned char*& lo = sel_start < sel_end ? sel_start : sel_end;
    unsigned char*& hi = sel_start < sel_end ? sel_end : sel_start;
    // Outside the selection, p replaces the end it passed. Inside, it replaces the nearer end, and
    // a tie goes to hi: with lo 10, hi 30 and p 18, lo becomes 18.
    if (p >= hi)
      hi = p;
    else if (p <= lo)
      lo = p;
    else if (p - lo < hi - p)
      lo = p;
    else
      hi = p;
    extending = true;
    position_when_pressed = p - point;
    redraw();
  }
}

void QuelmWidget::double_click(int button, int, int) {
  nb_pushes = 2;
  message("Double click");
  the_button_pressed = active_button;
  // For buttons other than 1, multiple_click stays 1, and drag_event then ignores drags until the
  // release.
  multiple_click = 1;
  if (button != 1) return;
  multiple_click = 0;
  word_select = select_word(sel_start);
  if (word_select) {
    // Kept as offsets and clamped in mouse_drag, so they stay inside the buffer if it shrinks.
    anchor_start = sel_start - buf_start;
    anchor_end = sel_end - buf_start;
    redraw();
  }
  // Set even when no word was found; sel_end is then still the click position.
  position_when_pressed = sel_end - point;
}

void QuelmWidget::triple_click(int button, int, int) {
  nb_pushes = 3;
  message("Triple click");
  the_button_pressed = active_button;
  multiple_click = 1;
  if (button != 1) return;
  multiple_click = 0;
  word_select = 0;
  line_select = 1;
  select_line(sel_start);
  position_when_pressed = sel_end - point;
  redraw();
}

void QuelmWidget::mouse_drag(int button, int x, int y) {
  if (button == 1 && tab_dragging) {
    window_services.layout.tab_drag(this, 1, Fl::event_x_root(), Fl::event_y_root());
    return;
  }
  if (button == 1 && in_sbar) {
    int track = h() - 8;
    if (!in_lift || n_lines <= 1 || track <= 0) return;
    // The inverse of the thumb formula in button_pressed, in long long so the product cannot
    // overflow int.
    long long top = (long long)(y - lift_offset) * (n_lines - 1) / track;
    top = std::clamp<long long>(top, 0, n_lines - 1);
    if (scroll_by(this, int(top) - vshift)) redraw();
    // The miniature stays up during the drag; release_event clears shape_flag.
    shape_flag = 1;
    return;
  }
  if (button == 1 && line_select && sel_start) {
    unsigned char* p = coords2pos(x, y);
    if (p > sel_start) {
      // A '\n' not at a line start means an earlier backward drag left the start at its line's
      // end, so it goes back to that line's beginning.
      if (sel_start < buf_end && *sel_start == '\n' && beginning_of_line(sel_start) != sel_start)
        sel_start = beginning_of_line(sel_start);
      sel_end = std::min(end_of_line(p) + 1, buf_end);
    } else {
      // Backward drags leave sel_end before sel_start, which then covers the whole anchor line.
      sel_start = end_of_line(sel_start);
      sel_end = beginning_of_line(p);
    }
    position_when_pressed = sel_end - point;
    redraw();
    return;
  }
  if (button == 1 && word_select) {
    unsigned char* p = coords2pos(x, y);
    unsigned char* a0 = buf_start + std::min<ptrdiff_t>(anchor_start, buf_end - buf_start);
    unsigned char* a1 = buf_start + std::min<ptrdiff_t>(anchor_end, buf_end - buf_start);
    // Past the word, the selection runs to the end of the word under the pointer. Before it, the
    // selection is reversed, from the word's end back to the start of that word.
    if (p >= a1) {
      while (p < buf_end && !word_delimiter_at(p)) p++;
      sel_start = a0;
      sel_end = p;
    } else if (p < a0) {
      while (p > buf_start && !word_delimiter_at(p - 1)) p--;
      sel_start = a1;
      sel_end = p;
    } else {
      sel_start = a0;
      sel_end = a1;
    }
    position_when_pressed = sel_end - point;
    redraw();
    return;
  }
  if (button == 1) {
    // Without an anchor, such as after an ignored press, drags select nothing.
    if (!sel_start) return;
    sel_end = coords2pos(x, y);
    position_when_pressed = sel_end - point;
    redraw();
    return;
  }
  if (button == 3 && grabbing && !monoline) {
    int lh = line_height > 0 ? line_height : 1;
    // Example: line height 16 and a 48 px drag down give a target 3 lines above vsh, but each drag
    // event scrolls at most one line toward it.
    int target = vsh - (y - press_position[1]) / lh;
    bool moved = false;
    // A horizontal scroll is clamped at 0 and kept only below twice the width.
    int hs = std::max(hsh - x + press_position[0], 0);
    if (hs < 2 * w()) {
      moved = hs != hscroll;
      hscroll = hs;
      // Stops the redraw from pulling the view back to point.
      keep_point_visible = 0;
    }
    if (target != vshift) moved |= scroll_by(this, target > vshift ? 1 : -1);
    if (moved) redraw();
  }
}

void QuelmWidget::button_released(int button, int, int) {
  if (tab_dragging) {
    tab_dragging = false;
    set_cursor(this, FL_CURSOR_DEFAULT);
    window_services.layout.tab_drag(this, 2, Fl::event_x_root(), Fl::event_y_root());
    return;
  }
  if (in_sbar) {
    in_sbar = in_lift = false;
    lift_state = 1;
    redraw();
    return;
  }
  if (button == 1) {
    // A click on point itself, or a lift or grab press (both store 0), moves nothing.
    if (position_when_pressed == 0 && !has_selection(this)) {
      sel_kind = 0;  // a click on point
      redraw();
      return;
    }
    // Toggling while word_replace_mode is set always turns it off.
    if (word_replace_mode) toggle_word_replace_mode(0, nullptr);
    shift_point(position_when_pressed);
    position_when_pressed = 0;
    need_refresh = 1;
    keep_point_visible = 1;
    sel_kind = 0;
    if (has_selection(this)) {
      sel_kind = 1;
      copy_selection_by_rule();
    }
    redraw();
    return;
  }
  if (button == 3) {
    grabbing = false;
    if (extending && has_selection(this)) {
      sel_kind = 1;
      copy_selection_by_rule();
    }
    extending = false;
  }
}

bool QuelmWidget::select_word(unsigned char* p) {
  // Fails on null, on a pointer outside the buffer, or on a delimiter; otherwise it selects the
  // longest delimiter-free run around p, end exclusive.
  if (!p || p < buf_start || p >= buf_end || word_delimiter_at(p)) return false;
  unsigned char* s = p;
  while (s > buf_start && !word_delimiter_at(s - 1)) s--;
  unsigned char* e = p;
  while (e < buf_end && !word_delimiter_at(e)) e++;
  sel_start = s;
  sel_end = e;
  sel_kind = 1;
  copy_selection_by_rule();
  return true;
}

void QuelmWidget::select_line(unsigned char* p) {
  if (!p) return;
  sel_start = beginning_of_line(p);
  sel_end = end_of_line(p);
  sel_kind = 1;
  copy_selection_by_rule();
}

// ---- Keys ----

void QuelmWidget::key_pressed(int key) {
  capture_paste = 0;
  // A negative code means the key maps to no command.
  int code = kt::key_code(key, event_state);
  if (code >= 0) key_to_command(code);
}

// ---- The handler ----

namespace {

// What these events run may read the colours of what is shown and around point; what changes
// the buffer has the pass under way go on through the change.
bool reads_page_colours(int event) {
  switch (event) {
    case FL_PUSH:
    case FL_DRAG:
    case FL_RELEASE:
    case FL_KEYBOARD:
    case FL_SHORTCUT:
    case FL_PASTE:
    case FL_DND_RELEASE:
      return true;
    default:
      return false;
  }
}

}  // namespace

int QuelmWidget::handle(int event) {
  // Only the kinds listed in reads_page_colours refresh the colours before dispatch.
  if (reads_page_colours(event)) colours_for_page();
  int raw = Fl::event_state();
  // An open popup menu takes every event but focus changes, and popup_menu_event passes on all but
  // key presses.
  if (popup_menu && event != FL_FOCUS && event != FL_UNFOCUS) return popup_menu_event(event);
  // Read before any handler overwrites last_event, so press_event and move_event see the event
  // before this one.
  int previous = last_event;
  switch (event) {
    case FL_PUSH:
      return press_event(raw, previous);
    case FL_RELEASE:
      return release_event(raw);
    case FL_DRAG:
      return drag_event(raw);
    case FL_ENTER:
      last_event = event;
      ppp = 0;
      return 1;
    case FL_LEAVE:
      return leave_event();
    case FL_FOCUS:
    case FL_UNFOCUS:
      return focus_event(event);
    case FL_KEYDOWN:
      return key_down_event(raw);
    case FL_KEYUP:
      last_event = event;
      return 1;
    case FL_MOVE:
      return move_event(raw, previous);
    case FL_SHOW:
      last_event = event;
      take_focus();
      // take_focus delivers FL_FOCUS, which sets last_event, so FL_SHOW is written again after it.
      last_event = event;
      return 1;
    case FL_PASTE:
      last_event = event;
      paste_event(Fl::event_text(), Fl::event_length());
      return 1;
    case FL_MOUSEWHEEL:
      return wheel_event(raw);
    case FL_DND_ENTER:
    case FL_DND_DRAG:
    case FL_DND_LEAVE:
    case FL_DND_RELEASE:
      return dnd_event(event);
    default:
      // 0 tells the toolkit the event was not used.
      return 0;
  }
}

int QuelmWidget::popup_menu_event(int event) {
  if (event != FL_KEYDOWN) return 0;
  last_event = event;
  // A result of 0 from popup_menu_key closes the menu.
  if (window_services.popups.popup_menu_key(this, Fl::event_key()) == 0) {
    popup_menu = nullptr;
    redraw();
  }
  return 1;
}

int QuelmWidget::press_event(int raw, int previous) {
  last_event = FL_PUSH;
  event_state = kt::mouse_state(raw);
  if (key_state.explain_shown) return 1;
  reset_step(this);
  int button = map_button(Fl::event_button(), raw);
  // The press that shows or focuses the widget is swallowed; ignore_click then swallows its drags
  // and release too.
  if (previous == FL_SHOW || previous == FL_FOCUS) {
    the_button_pressed = -1;
    ignore_click = 1;
    return 1;
  }
  if (Fl::focus() != this) take_focus();
  // Written again because take_focus may have set last_event to FL_FOCUS.
  last_event = FL_PUSH;
  // The release is matched on the toolkit's button, since the mapped one depends on modifiers that
  // may change before the release.
  pressed_raw_button = Fl::event_button();
  click_counter(this, button, Fl::event_x() - x(), Fl::event_y() - y());
  return 1;
}

int QuelmWidget::release_event(int raw) {
  last_event = FL_RELEASE;
  event_state = kt::mouse_state(raw);
  if (key_state.explain_shown) return 1;
  reset_step(this);
  if (ignore_click) {
    ignore_click = 0;
    return 1;
  }
  multiple_click = word_select = line_select = 0;
  bool had_shape = shape_flag;
  shape_flag = 0;
  if (had_shape) redraw();
  // Only the release of the pressed button ends the press, and the_button_pressed is reset either
  // way.
  if (the_button_pressed >= 0 && Fl::event_button() == pressed_raw_button) {
    if (nb_pushes >= 2) message(nullptr);
    button_released(the_button_pressed, Fl::event_x() - x(), Fl::event_y() - y());
  }
  the_button_pressed = -1;
  return 1;
}

int QuelmWidget::drag_event(int raw) {
  last_event = FL_DRAG;
  event_state = kt::mouse_state(raw);
  if (key_state.explain_shown) return 1;
  // Drags are skipped during an ignored press and during double or triple clicks with buttons
  // other than 1.
  if (!ignore_click && !multiple_click && the_button_pressed >= 0)
    mouse_drag(the_button_pressed, Fl::event_x() - x(), Fl::event_y() - y());
  return 1;
}

int QuelmWidget::leave_event() {
  last_event = FL_LEAVE;
  set_cursor(this, FL_CURSOR_ARROW);
  if (!lift_always_visible) {
    lift_visible = 0;
    redraw();
  }
  return 1;
}

int QuelmWidget::focus_event(int event) {
  last_event = event;
  if (event == FL_FOCUS) {
    if (!has_focus) {
      has_focus = 1;
      if (!monoline) window_services.banner.focus_changed(this, true);
      redraw();
    }
  } else if (has_focus) {
    has_focus = 0;
    if (!monoline) window_services.banner.focus_changed(this, false);
    redraw();
  }
  return 1;
}

int QuelmWidget::key_down_event(int raw) {
  last_event = FL_KEYDOWN;
  int sym = Fl::event_key();
  event_state = kt::key_state(raw);
  if (!monoline) {
    int k = kt::picker_code(sym, raw);
    // Picker keys are checked only outside monoline widgets, before any other key handling.
    if (pop_symbol && k == pop_symbol) {
      window_services.prompts.picker(this, false);
      return 1;
    }
    if (pop_emoji && k == pop_emoji) {
      window_services.prompts.picker(this, true);
      return 1;
    }
  }
  // Backspace goes straight to a command, without the typed text of other keys.
  if (sym == FL_BackSpace) {
    capture_paste = 0;
    key_to_command(kt::translate(sym, raw, nullptr, 0));
    return 1;
  }
  kt::Key k = kt::keydown_key(sym, event_state, Fl::event_text(), Fl::event_length());
  event_state = k.state;
  // Set only around key_pressed, so only the command run for this key sees the typed text.
  typed_text = kt::typed_sequence(Fl::event_text(), Fl::event_length());
  key_pressed(k.key);
  typed_text.clear();
  return 1;
}

int QuelmWidget::move_event(int raw, int previous) {
  last_event = FL_MOVE;
  event_state = kt::mouse_state(raw);
  if (key_state.explain_shown) return 1;
  int mx = Fl::event_x() - x(), my = Fl::event_y() - y();
  lift_state = mx >= w() - lift_width ? 1 : 0;
  if (lift_state) {
    set_cursor(this, FL_CURSOR_ARROW);
  } else if (EditorSettings::follow_mouse &&
             unsigned(raw & (FL_SHIFT | FL_CTRL | FL_ALT | FL_META)) ==
                 EditorSettings::follow_mouse_modifiers) {
    ptrdiff_t d = coords2pos(mx, my) - point;
    if (d != ppp) {
      ppp = d;
      shift_point(d);
      need_refresh = 1;
      redraw();
    }
  }
  if (!lift_always_visible) {
    if (mx < w() - 150) {
      if (lift_visible > 0) {
        lift_visible = 0;
        redraw();
      }
    } else {
      // The lift appears over the rightmost 150 px. With w 800 and mx 700, lift_visible is 50, and
      // it never exceeds 150.
      lift_visible = std::min(mx - (w() - 150), 150);
      redraw();
    }
  } else if (lift_state != lift_state_shown) {
    lift_state_shown = lift_state;
    // A full redraw is requested unless the previous event was also a move.
    full_redraw = previous != FL_MOVE;
    redraw();
  }
  return 1;
}

int QuelmWidget::wheel_event(int raw) {
  last_event = FL_MOUSEWHEEL;
  event_state = kt::mouse_state(raw);
  if (Fl::event_x() < x() || key_state.explain_shown) return 1;
  reset_step(this);
  // Ctrl selects wheel_accel. With event_dy 1 and wheel_normal 3, the view scrolls 3 lines up.
  int n = Fl::event_dy() * ((raw & FL_CTRL) ? wheel_accel : wheel_normal);
  if (n >= 1)
    scroll_up(n, nullptr);
  else if (n < 0)
    scroll_down(-n, nullptr);
  if (int dx = Fl::event_dx()) {
    // Each horizontal step moves tab_width_px pixels, and the result is kept only within 0 to
    // twice the width.
    long long hs = hscroll + (long long)dx * tab_width_px;
    if (hs >= 0 && hs < 2LL * w()) hscroll = int(hs);
  }
  shape_flag = 1;
  // The running timeout is cancelled, so its callback never runs. A different widget's miniature
  // is hidden here, and this code deletes the old tracker.
  if (shape_timer) {
    Fl::remove_timeout(shape_handler, shape_timer);
    W* other = static_cast<W*>(shape_timer->widget());
    if (other && other != this && other->shape_flag) {
      other->shape_flag = 0;
      other->redraw();
    }
    delete shape_timer;
  }
  // A fresh tracker lets shape_handler find out whether this widget still exists when the timeout
  // fires.
  shape_timer = new Fl_Widget_Tracker(this);
  Fl::add_timeout(shape_timeout / 1000.0, shape_handler, shape_timer);
  keep_point_visible = 1;
  redraw();
  return 1;
}

int QuelmWidget::dnd_event(int event) {
  last_event = event;
  // Only marks the drop; the FL_PASTE that follows carries the names.
  if (event == FL_DND_RELEASE) drop_pending = 1;  // the paste that follows names the files
  return 1;
}
