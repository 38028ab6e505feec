// The completion list: drawing by entry kind, the lift, clicks and keys on entries.
#include "shell/FileList.h"

#include <FL/Fl.H>
#include <FL/Fl_Image.H>
#include <FL/fl_draw.H>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "base/logic/paths.h"
#include "base/platform.h"
#include "shell/Query.h"
#include "shell/daemon.h"
#include "shell/window_look.h"
#include "widget/QuelmWidget.h"

// Offset of the hovered cell's column, stored as column times rows_per_column so it compares
// directly with entry offsets. Paired with prev_l, the visible row; -1 in both means nothing is
// hovered. Being static, one hover is shared by every FileList.
int FileList::prev_c = -1;
int FileList::prev_l = -1;
// Set from Fl::event_button() on every press and cleared on release, so mouse_moved can tell a
// held left button from free motion.
int FileList::button = 0;
// Set when the lift is grabbed and subtracted in mouse_drag, so the lift keeps its place under the
// pointer instead of jumping its top to it.
int FileList::lift_offset = 0;

namespace {
// A text entry is one kind byte followed by a NUL-terminated name; this skips the kind byte.
const char* name_of(const unsigned char* entry) {
  return reinterpret_cast<const char*>(entry + 1);
}
// The bytes drawn of a name: at most MAX_SHOWN_NAME, never ending inside a UTF-8
// sequence.
int shown_length(const unsigned char* entry) {
  const unsigned char* name = entry + 1;
  size_t len = strlen(name_of(entry));
  if (len <= size_t(Query::MAX_SHOWN_NAME)) return int(len);
  // A cut landing on a continuation byte (10xxxxxx) steps back to the lead byte, dropping the
  // partial character. With a limit of 10 and a two-byte character at bytes 9 and 10, name[10] is
  // a continuation, so len becomes 9.
  len = Query::MAX_SHOWN_NAME;
  while (len > 0 && (name[len] & 0xC0) == 0x80) len--;
  return int(len);
}
}  // namespace

FileList::FileList(int x, int y, int w, int h, Query* q) : Fl_Box(x, y, w, h), query(q) {
  // Starts hidden and boxless; draw paints its own background and frame.
  box(FL_NO_BOX);
  hide();
}

int FileList::list_left() const {
  // Centres a list of query->list_w pixels in the widget; without a query the width counts as 0.
  return x() + (w() - (query ? query->list_w : 0)) / 2;
}
int FileList::list_right() const {
  return list_left() + (query ? query->list_w : 0);
}

bool FileList::scrolls() const {
  return query && query->rows_per_column > query->visible_rows;
}

// Needs a non-null query. The track is h()-20 pixels starting 10 below y(); start and length are
// the shares first_row and visible_rows take of rows_per_column (at least 1, avoiding division by
// zero). With h()=220, 40 rows, 10 visible and first_row 20: start is y()+110, length 50. Length
// is capped at h()-10 and given at least 2.
void FileList::lift_span(double& start, double& length) const {
  double H = h() - 20, rc = std::max(1, query->rows_per_column);
  start = y() + 10 + H * query->first_row / rc;
  length = H * query->visible_rows / rc;
  if (length > h() - 10) length = h() - 10;
  if (length <= 0) length = 2;
}

bool FileList::in_lift_zone(int ex, int ey) const {
  if (!scrolls()) return false;
  int R = list_right();
  // The lift strip is R-16 to R-6; presses on the strip outside the lift page the list in
  // button_pressed.
  if (ex < R - 16 || ex > R - 6) return false;
  double start, length;
  lift_span(start, length);
  return ey >= start && ey <= start + length;
}

int FileList::entry_width(int i) const {
  // In an image grid each entry pointer is really an Fl_Image. For text, the list font is set
  // first because the width is measured in it.
  if (query->type == IMAGE_GRID) return reinterpret_cast<Fl_Image*>(query->entries[i])->w();
  fl_font(query->list_font.face, query->list_font.size);
  return int(platform::text_width(name_of(query->entries[i]), shown_length(query->entries[i])));
}

// Uses the same column-major layout as draw: rows cell_h apart from 5 below the top, columns
// cell_w apart from 4 right of list_left, and entry index first_row + r + c * rows_per_column. The
// hit box is the entry's own width, so a click right of a short name misses.
int FileList::entry_at(int ex, int ey, int* row, int* col) const {
  if (!query) return -1;
  int L = list_left(), R = list_right();
  for (int r = 0; r < query->visible_rows; r++) {
    int top = y() + r * query->cell_h + 5;
    for (int c = 0;; c++) {
      int left = L + 4 + c * query->cell_w;
      // Column 0 is always tried; later columns that would start in the lift strip are skipped.
      if (c > 0 && left > R - 16) break;
      int i = query->first_row + r + c * query->rows_per_column;
      if (i >= query->n_entries) break;
      if (ex >= left && ex < left + entry_width(i) && ey >= top && ey < top + query->cell_h) {
        if (row) *row = r;
        if (col) *col = c;
        return i;
      }
    }
  }
  return -1;
}

void FileList::draw() {
  if (!query) return;
  Query* q = query;
  // Fl_Color packs RGB as 0xRRGGBB00, so this compares the background with mid-grey to pick a
  // light or dark scheme.
  bool light = QuelmWidget::mono_background_colour > 0x80808000u;
  Fl_Color fill = light ? Fl_Color(0xF5F0E900) : FL_BLACK;
  Fl_Color contrast = light ? FL_BLACK : Fl_Color(0xF5F0E900);
  Fl_Color hover_text = light ? Fl_Color(3) : Fl_Color(0x80000000);
  int L = list_left(), R = list_right();
  fl_rectf(x(), y(), w(), h(), Fl_Color(window_look().background));
  fl_rectf(L, y() + 2, q->list_w, h() - 4, fill);
  fl_color(FL_BLUE);
  fl_line_style(FL_SOLID, 2);
  fl_rect(L, y() + 2, q->list_w, h() - 4);
  fl_line_style(0);
  // The clip ends 6 pixels short of the right edge; the lift, drawn from R-16 to R-7, still falls
  // inside it.
  fl_push_clip(L, y() + 2, std::max(0, q->list_w - 6), h() - 4);
  fl_font(q->list_font.face, q->list_font.size);
  // The colour last given to fl_color, so it is set only when the kind changes; -1 makes the next
  // entry set its own.
  int last_kind = -1;
  for (int r = 0; r < q->visible_rows; r++) {
    int top = y() + r * q->cell_h + 5;
    for (int c = 0; c < q->columns; c++) {
      int i = q->first_row + r + c * q->rows_per_column;
      if (i >= q->n_entries) break;
      int left = L + 4 + c * q->cell_w;
      // The hovered cell is drawn inverted: a contrast-coloured block with the name in hover_text.
      bool hovered = prev_l == r && prev_c == c * q->rows_per_column;
      if (q->type == IMAGE_GRID) {
        Fl_Image* img = reinterpret_cast<Fl_Image*>(q->entries[i]);
        if (hovered) {
          fl_color(contrast);
          fl_rectf(left - 2, top, img->w() + 4, img->h() + 2);
        }
        img->draw(left, top + 1);
        continue;
      }
      int kind = q->entries[i][0];
      // Kinds that are plain or outside 1..N_FSEL_COLOURS-1 are drawn in the contrast colour.
      Fl_Color colour = kind == Query::PLAIN || kind <= 0 || kind >= Query::N_FSEL_COLOURS
                            ? contrast
                            : Fl_Color(Query::fsel_text_colours[kind]);
      int len = shown_length(q->entries[i]);
      if (hovered) {
        fl_color(contrast);
        fl_rectf(left - 2, top, int(platform::text_width(name_of(q->entries[i]), len)) + 4,
                 q->cell_h);
        fl_color(hover_text);
        last_kind = -1;  // the next entry sets its colour again
      } else if (kind != last_kind) {
        fl_color(colour);
        last_kind = kind;
      }
      platform::draw_text(name_of(q->entries[i]), len, left, top + q->list_font.ascent);
      if (hovered) last_kind = -1;
    }
  }
  // An 8-pixel track in colour 29, then the lift over it in the colour for lift_state, then round
  // 9-pixel caps at both ends of the lift.
  if (scrolls()) {
    double start, length;
    lift_span(start, length);
    fl_color(Fl_Color(29));
    fl_line_style(FL_SOLID, 8);
    fl_line(R - 12, y() + 10, R - 12, y() + h() - 10);
    unsigned int lc = lift_state == 2   ? QuelmWidget::lift_motion_colour
                      : lift_state == 1 ? QuelmWidget::active_lift_colour
                                        : QuelmWidget::lift_colour;
    fl_color(Fl_Color(lc));
    fl_line(R - 12, int(start), R - 12, int(start + length));
    fl_line_style(0);
    fl_pie(R - 16, y() + 8 + int(start - y() - 10), 9, 9, 0, 360);
    fl_pie(R - 16, y() + 8 + int(start + length - y() - 10), 9, 9, 0, 360);
  }
  fl_pop_clip();
}

int FileList::handle(int event) {
  if (!query) return 0;
  Query* q = query;
  switch (event) {
    case FL_PUSH: {
      // Pressing may confirm or cancel the query, which can delete it; the tracker keeps the
      // redraw off a deleted widget.
      Fl_Widget_Tracker alive(q);
      button_pressed(Fl::event_x(), Fl::event_y());
      if (alive.exists()) q->redraw();
      return 1;
    }
    case FL_RELEASE:
      button_released(Fl::event_x(), Fl::event_y());
      return 1;
    case FL_DRAG:
      mouse_drag(Fl::event_x(), Fl::event_y());
      return 1;
    case FL_ENTER:
      // Taking focus on entry sends keystrokes to the list while the pointer is over it.
      Fl::focus(this);
      return 1;
    case FL_LEAVE:
      clear_hover();
      redraw();
      return 1;
    case FL_FOCUS:
    case FL_UNFOCUS:
      return 1;
    case FL_KEYDOWN: {
      // The first byte of the typed text when there is one, otherwise the key code.
      int key = Fl::event_length() > 0 ? static_cast<unsigned char>(Fl::event_text()[0])
                                       : Fl::event_key();
      // Escape closes an index list, though its line may show: there the line's prefix key
      // would wait for a second key with the list still up.
      if (q->index_mode && q->typed_pick && Fl::event_key() == FL_Escape) {
        q->cancel();
        return 1;
      }
      // Outside index mode, or when a typed pick is allowed, the key goes to the edit line. Any
      // plain key except '/' and '~' clears first_key.
      if (!q->index_mode || q->typed_pick) {
        if (key < 128 && key != '/' && key != '~') q->first_key = false;
        Fl::focus(q->edit_line);
        q->edit_line->handle(FL_KEYBOARD);
        return 1;
      }
      // 7 is the control code Ctrl+G produces.
      bool ctrl_g = key == 7 || (key == 'g' && (Fl::event_state() & FL_CTRL));
      // Escape too: in index mode there is no line for it to be a prefix in.
      if (ctrl_g || Fl::event_key() == FL_Escape) {
        q->cancel();
      } else if ((key == '\r' || Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter) &&
                 q->type == CHOICE) {
        if (q->n_entries > 0) {
          q->confirm();
          q->result = 0;
        } else {
          q->cancel();  // no first entry to answer with
        }
      }
      return 1;
    }
    case FL_KEYUP: {
      // Only the low 16 bits are compared, on both sides.
      int sym = Fl::event_key() & 0xFFFF;
      // Releasing the key that opens a picker closes it; a typed choice is no picker.
      bool closes = (q->type == CHOICE && !q->typed_pick && QuelmWidget::pop_symbol &&
                     sym == (QuelmWidget::pop_symbol & 0xFFFF)) ||
                    (q->type == IMAGE_GRID && QuelmWidget::pop_emoji &&
                     sym == (QuelmWidget::pop_emoji & 0xFFFF));
      if (closes) {
        q->cancel();
        // Also dropped after cancel, so no later pick is forwarded through the hook.
        q->passthrough = nullptr;
      }
      return 1;
    }
    case FL_MOVE:
      mouse_moved(Fl::event_x(), Fl::event_y());
      return 1;
    case FL_MOUSEWHEEL:
      // Returning 0 when nothing scrolls leaves the wheel event to other widgets. The upper bound
      // is at least 1 here because scrolls() holds.
      if (!scrolls()) return 0;
      q->first_row =
          std::clamp(q->first_row + Fl::event_dy(), 0, q->rows_per_column - q->visible_rows);
      redraw();
      return 1;
    default:
      return 0;
  }
}

void FileList::mouse_moved(int ex, int ey) {
  Query* q = query;
  if (!q) return;
  // While the left button is held over a scrolling list, motion only moves a grabbed lift; hover
  // is left as it was.
  if (button == 1 && scrolls()) {
    if (lift_state == 2) mouse_drag(ex, ey);
    return;
  }
  lift_state = in_lift_zone(ex, ey) ? 1 : 0;
  if (q->visible_rows <= 0) {
    clear_hover();
    redraw();
    return;
  }
  int r, c;
  if (entry_at(ex, ey, &r, &c) >= 0) {
    // Redraws only when the hovered cell changes.
    if (prev_l != r || prev_c != c * q->rows_per_column) {
      prev_l = r;
      prev_c = c * q->rows_per_column;
      redraw();
    }
  } else {
    clear_hover();
    redraw();
  }
}

void FileList::mouse_drag(int, int ey) {
  Query* q = query;
  if (!q || lift_state != 2 || h() <= 20) return;
  // Maps the lift's top linearly along the h()-20 pixel track to a row. With h()=220, 40 rows, no
  // offset and the pointer 110 below y(): (110-10)*40/200 = 20.
  int row = (ey - y() - lift_offset - 10) * q->rows_per_column / (h() - 20);
  q->first_row = std::clamp(row, 0, std::max(0, q->rows_per_column - q->visible_rows));
  redraw();
}

void FileList::button_pressed(int ex, int ey) {
  Query* q = query;
  button = Fl::event_button();
  if (!q || button != 1) return;
  int R = list_right();
  // A press on the lift grabs it. Above or below it pages by visible_rows-1 rows, keeping one row
  // in view. With 10 visible, first_row 25 and d 30, a press below gives min(34, 30) = 30.
  if (scrolls() && ex >= R - 16 && ex <= R - 6) {
    double start, length;
    lift_span(start, length);
    int d = q->rows_per_column - q->visible_rows, old = q->first_row;
    if (ey >= start && ey <= start + length) {
      lift_state = 2;
      lift_offset = int(ey - start);
    } else if (ey < start) {
      if (q->first_row > 0) q->first_row = std::max(0, q->first_row - q->visible_rows + 1);
    } else if (q->first_row < d) {
      q->first_row = std::min(q->first_row + q->visible_rows - 1, d);
    }
    if (q->first_row != old || lift_state == 2) redraw();
    return;
  }
  int i = entry_at(ex, ey);
  if (i < 0) return;
  // In an image grid a click picks at once; when set, the passthrough hook gets the index instead
  // of confirm.
  if (q->type == IMAGE_GRID) {
    q->result = i;
    if (q->passthrough)
      q->passthrough(q->client, i);
    else
      q->confirm();
    return;
  }
  std::string name = name_of(q->entries[i]);
  if (q->type == FILE_NAME) {
    // The clicked name replaces the last component of the answer, keeping everything up to and
    // including the last dir_sep.
    std::string a = q->answer;
    size_t slash = a.rfind(Query::dir_sep);
    a = (slash == std::string::npos ? std::string() : a.substr(0, slash + 1)) + name;
    // Leaves room for the NUL and a separator that may still be appended; a longer answer makes
    // the click do nothing.
    if (a.size() + 1 >= sizeof q->answer) return;
    memcpy(q->answer, a.c_str(), a.size() + 1);
    const std::optional<std::string> abs =
        paths::resolve(quelmd::start_dir, q->has_dir ? q->dir.c_str() : nullptr, q->answer);
    struct stat st;
    bool is_dir = abs && stat(abs->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    // A directory gets a trailing separator and stays open for further completion instead of being
    // confirmed.
    if (is_dir) {
      size_t l = strlen(q->answer);
      q->answer[l] = Query::dir_sep;
      q->answer[l + 1] = 0;
      q->set_line(q->answer);
      q->add_char();
      return;
    }
    q->set_line(q->answer);
    // Other files are confirmed only when confirm_unique is set; otherwise the name is just placed
    // in the line.
    if (q->confirm_unique) q->confirm();
    return;
  }
  if (q->type == CHOICE) {
    if (name.size() >= sizeof q->answer) return;
    memcpy(q->answer, name.c_str(), name.size() + 1);
    q->set_line(q->answer);
    if (q->confirm_unique) {
      // In index mode the result is the item behind the entry; otherwise it is the entry's index.
      q->result = q->index_mode ? q->item_of_entry(i) : i;
      if (q->passthrough)
        q->passthrough(q->client, i);
      else
        q->confirm();
    }
  }
}

void FileList::button_released(int ex, int ey) {
  button = 0;
  // Ends any grab, leaving the lift marked as hovered or not by where the pointer is.
  lift_state = in_lift_zone(ex, ey) ? 1 : 0;
  redraw();
}
