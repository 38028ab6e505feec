// Construction of the editing widget and the buffer it shows: one contiguous
// text array between two newline sentinels, a parallel attribute array, and a
// line-start table rebuilt lazily.
#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/logic/process_state.h"
#include "base/platform.h"
#include "modes/logic/QuelmMode.h"
#include "base/logic/safe_file.h"
#include "widget/QuelmWidget.h"
#include "widget/logic/page_layout.h"
#include "widget/logic/text_encoding.h"
#include "widget/window_services.h"

// Builds the editing widget and its buffer. The constructor sets fonts, colours and modes, then
// either joins another widget's buffer through set_buf_attr or allocates its own with new_buffer,
// and opens a per-buffer undo log. The text and attribute arrays each start one byte into their
// allocation, with a newline (text) or zero (attributes) sentinel at both ends. new_buffer
// reallocates both arrays and rebases every stored position of this view and its twin. make_lines
// rebuilds the line-start table whenever lines_dirty is set, growing the buffer or the table when
// it runs out. Statics keep, per buffer id, the name, mtime and state of closed buffers, and are
// reset through process_state.
std::string QuelmWidget::undo_dir;
unsigned int QuelmWidget::quelm_current_id = 0;
std::vector<std::string> QuelmWidget::last_filename;
std::vector<time_t> QuelmWidget::last_file_mtime;
std::vector<QuelmWidget::ClosedBuffer> QuelmWidget::last_closed;
FILE* QuelmWidget::kstack_fp = nullptr;
QuelmWidget* QuelmWidget::selection_owner = nullptr;
bool QuelmWidget::clipboard_notify_registered = false;

// Called when the clipboard changes: the widget recorded as selection owner drops its selection;
// the source is ignored.
static void clip_callback(int source, void*) {
  (void)source;
  QuelmWidget* w = QuelmWidget::selection_owner;
  if (w) w->clear_selection();
}

// Whether the undo directory is a real directory of this user, closed to others.
static bool undo_dir_private = false;

// Opens a private read-write file (0600), truncated; an anonymous one when it cannot.
static FILE* open_private_log(const std::string& path) {
  // A named file is tried only in a private undo directory and for a nonempty path shorter than
  // PATH_MAX; every other case and every failure falls through to tmpfile.
  if (undo_dir_private && !path.empty() && path.size() < PATH_MAX) {
    // O_NOFOLLOW refuses a symbolic link at the path, O_TRUNC empties an earlier log left under
    // the same id, and O_CLOEXEC keeps the descriptor out of child processes.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      // The mode argument of open applies only when the file is created, so an existing file gets
      // 0600 here.
      fchmod(fd, 0600);
      FILE* fp = fdopen(fd, "w+");
      if (fp) return fp;
      // When fdopen fails the descriptor is closed before falling back to an anonymous file.
      close(fd);
    }
  }
  return tmpfile();
}

QuelmWidget::QuelmWidget(int x, int y, int w, int h, bool one_line, QuelmWidget* share)
    : Fl_Widget(x, y, w, h) {
  // is_second_view and twin are set when the share is accepted (set_buf_attr).
  monoline = one_line;
  // Done once for all widgets: the clipboard watcher and the large-paste receiver are registered
  // by the first widget built.
  if (!clipboard_notify_registered) {
    clipboard_notify_registered = true;
    Fl::add_clipboard_notify(clip_callback, nullptr);
    platform::receive_large_pastes(&max_paste_bytes, paste_refused);
  }
  make_builtin_modes_if_missing();
  mode = main_mode = one_line ? mono_mode : fundamental_mode;
  display_line_number = main_mode->display_line_number;

  // Display defaults.
  const int base_fonts[13] = {
      mono_font,  mono_bold_font,    mono_italic_font, mono_bold_italic_font,
      sans_font,  sans_italic_font,  sans_bold_font,   sans_bold_italic_font,
      serif_font, serif_italic_font, serif_bold_font,  serif_bold_italic_font,
      symbol_font};
  // Slots past the thirteen defaults take the monospace font; font_attrs receives the attribute
  // bits that Fl::get_font_name reports.
  for (int i = 0; i < N_FONT_SLOTS; i++) {
    fonts[i] = i < 13 ? base_fonts[i] : mono_font;
    font_attrs[i] = 0;
    Fl::get_font_name(fonts[i], &font_attrs[i]);
  }
  font_size = one_line ? default_monoline_font_size : default_font_size;
  unsigned int fg = one_line ? mono_foreground_colour : default_foreground_colour;
  // Every colour slot starts as the foreground; slot 1 is then given the fold mark colour.
  for (unsigned int& c : colours) c = fg;
  colours[1] = default_fold_mark_colour;
  const unsigned int marks[4] = {misspell_colour, mult_spell_colour, accented_colour,
                                 alt_lang_colour};
  mark_colours[0] = 0;
  for (int i = 0; i < 4; i++) {
    // Each mark constant packs a colour and a line style: the low byte is the style, the rest the
    // colour, so 0x12345603 gives colour 0x12345600 and style 3.
    mark_colours[i + 1] = marks[i] & ~0xFFu;
    mark_line_styles[i + 1] = marks[i] & 0xFF;
  }
  mark_colours[7] = 1;
  styles[0] = StyleDescriptor::make(one_line ? 1 : 0, 0);
  styles[1] = StyleDescriptor::make(0, 1);
  background = one_line ? mono_background_colour : default_background_colour;
  selection_colour = one_line ? mono_selection_colour : default_selection_colour;
  selection_border_colour =
      one_line ? mono_selection_border_colour : default_selection_border_colour;
  highlight_colour = default_highlight_colour;
  highlight_border_colour = default_highlight_border_colour;
  set_tab_equiv(default_tab_equiv);
  // Fonts, font size and tab width are all set by now, which the line height measurement and
  // set_tab_equiv read.
  measure_line_height(main_mode->line_spacing_offset);

  // A buffer has at most two views, and a one-line widget none but its own.
  if (share && (one_line || !set_buf_attr(share))) share = nullptr;
  if (share) {
    mode = main_mode = share->main_mode;
    display_line_number = main_mode->display_line_number;
  } else {
    new_buffer(FIRST_BUFFER_SIZE);
  }

  // Only a multi-line widget with a buffer of its own gets an id and an undo log; a second view
  // takes both from its twin in set_buf_attr.
  if (!one_line && !share) {
    // The undo directory is chosen once per process, in the home directory or else the current
    // one, and whether it could be made private decides where logs go.
    if (undo_dir.empty()) {
      undo_dir = home_dir.empty() ? std::string(".") : home_dir;
      undo_dir += debug_mode ? "/.quelm-undo-debug" : "/.quelm-undo";
      undo_dir_private = safe_file::make_private_dir(undo_dir);
      last_filename.clear();
      last_file_mtime.clear();
      last_closed.clear();
    }
    // Ids rise by one per owned buffer and index the closed-buffer records kept in release_buffer.
    quelm_id = quelm_current_id++;
    undo_fp = open_private_log(undo_dir + "/U-" + std::to_string(quelm_id));
  }
  // One shared scratch file for every widget, opened by the first that needs it.
  if (!kstack_fp) kstack_fp = tmpfile();
  need_refresh = 1;
}

// Returns true when this widget now views other's buffer; it refuses a null or buffer-less other,
// itself, one-line widgets, and any pairing that would give a buffer a third view.
bool QuelmWidget::set_buf_attr(QuelmWidget* other) {
  if (!other || other == this || !other->buf_start) return false;
  if (twin == other && other->twin == this) return true;  // already views of one buffer
  if (monoline || other->monoline || (other->twin && other->twin != this) ||
      other->share_count > 1 || (twin && twin != other) || share_count > 1) {
    message("A buffer has at most two views");
    return false;
  }
  // A widget that owned a buffer alone lets it go first (its log gets its closing records).
  if (buf_start && buf_start != other->buf_start) release_buffer();
  // The other's line table is brought up to date first, so both views start from the same line
  // count.
  other->make_lines();
  // Joining a buffer: both views count one more owner, and each rebases the other
  // when the buffer moves.
  share_count = other->share_count + 1;
  other->share_count = share_count;
  twin = other;
  other->twin = this;
  is_second_view = 1;
  buf_start = other->buf_start;
  buf_end = other->buf_end;
  point = other->point;
  attr_start = other->attr_start;
  attr_end = other->attr_end;
  attr_point = other->attr_point;
  the_mark = other->the_mark;
  // The first eight saved positions are the other's; slot 8 starts at the buffer's start.
  for (int i = 0; i < 8; i++) saved_positions[i] = other->saved_positions[i];
  saved_positions[8] = other->buf_start;
  // Selection and search match belong to each view, so this one starts with neither.
  sel_start = sel_end = nullptr;
  sel_kind = 0;
  found_start = found_end = nullptr;
  line_starts = other->line_starts;
  line_table_size = other->line_table_size;
  capacity = other->capacity;
  n_lines = other->n_lines;
  cur_line = other->cur_line;
  vshift = other->vshift;
  undoing = other->undoing;
  undo_off = other->undo_off;
  no_close_record = other->no_close_record;
  parent_edit = other->parent_edit;
  modified = other->modified;
  file_name = other->file_name;
  file_name_len = other->file_name_len;
  // The storage form is the buffer's: a save from this view writes what the other would.
  file_flags = other->file_flags;
  crlf = other->crlf;
  utf8_mode = other->utf8_mode;
  raw_display = other->raw_display;
  read_only = other->read_only;
  file_mtime = other->file_mtime;
  file_stamp = other->file_stamp;
  doubtful_key = other->doubtful_key;
  own_key = other->own_key;
  taken_from_guard_copy = other->taken_from_guard_copy;
  // The undo log and the id are the other's, so both views write into one log and record one
  // closed buffer.
  undo_fp = other->undo_fp;
  undo_end = other->undo_end;
  undo_in_memory = other->undo_in_memory;
  quelm_id = other->quelm_id;
  lines_dirty = other->lines_dirty;
  need_refresh = 1;
  return true;
}

QuelmWidget::~QuelmWidget() {
  if (selection_owner == this) selection_owner = nullptr;
  // A menu still up goes with its pane: nothing else reaches it.
  if (MenuQuelm* m = popup_menu) {
    popup_menu = nullptr;
    window_services.popups.free_popup_menu(m);
  }
  // A view with a twin frees nothing: the buffer stays with the twin, and this view only forgets
  // it.
  if (twin) {
    // The other view keeps the buffer alone now.
    twin->share_count = 1;
    twin->twin = nullptr;
    twin = nullptr;
    buf_start = nullptr;
    return;
  }
  release_buffer();
}

// Records the closing buffer under its id, writes its closing log records, then frees both arrays
// and resets every position; does nothing without a buffer.
void QuelmWidget::release_buffer() {
  if (!buf_start) return;
  if (!monoline) QuelmMode::drop_colouring(buf_start);
  if (!monoline) {
    // An unnamed buffer is recorded as "Untitled-" and its id, e.g. id 3 gives "Untitled-3".
    std::string name = file_name ? std::string(file_name) : "Untitled-" + std::to_string(quelm_id);
    // Each record vector grows to reach the id; skipped slots keep default values.
    if (last_filename.size() <= quelm_id) last_filename.resize(size_t(quelm_id) + 1);
    last_filename[quelm_id] = name;
    if (last_file_mtime.size() <= quelm_id) last_file_mtime.resize(size_t(quelm_id) + 1);
    last_file_mtime[quelm_id] = file_mtime;
    if (last_closed.size() <= quelm_id) last_closed.resize(size_t(quelm_id) + 1);
    last_closed[quelm_id].modified = modified != 0;
    last_closed[quelm_id].closed_at = time(nullptr);
    if (undo_fp) {
      int off = int(point - buf_start);
      // The log ends with a command marker (unless no_close_record is set), the whole text deleted
      // with its attributes, then the name with the point offset.
      if (!no_close_record) undo_write_block(COMMAND, off, nullptr, 0, nullptr);
      undo_write_block(DELETE, 0, buf_start, int(buf_end - buf_start), attr_start);
      undo_write_block(FILENAME, off, reinterpret_cast<const unsigned char*>(name.c_str()),
                       int(name.size()), nullptr);
    }
    close_undo_log();
  }
  // Both allocations begin one byte before the start, at the leading sentinel.
  delete[](buf_start - 1);
  delete[](attr_start - 1);
  line_starts.release();
  free(file_name);
  file_name = nullptr;
  file_name_len = 0;
  buf_start = buf_end = point = the_mark = nullptr;
  attr_start = attr_end = attr_point = nullptr;
  for (auto& p : saved_positions) p = nullptr;
  sel_start = sel_end = found_start = found_end = nullptr;
  // The widget counts as sole owner again, ready for a new buffer or share.
  share_count = 1;
}

namespace {
// The move applied to positions: delta is new start minus old start, over the old text's range.
struct Rebase {
  ptrdiff_t delta;
  unsigned char* old_start;
  unsigned char* old_end;
};
}  // namespace

// Applies fn to every position this view stores into the text: point, mark, each saved position,
// and the selection and match bounds.
void QuelmWidget::each_position(void (*fn)(unsigned char*&, void*), void* data) {
  fn(point, data);
  fn(the_mark, data);
  for (auto& p : saved_positions) fn(p, data);
  fn(sel_start, data);
  fn(sel_end, data);
  fn(found_start, data);
  fn(found_end, data);
}

// Replaces both arrays with ones of the given size (at least FIRST_BUFFER_SIZE), keeping text and
// attributes and moving every stored position of both views.
void QuelmWidget::new_buffer(int size) {
  if (size < FIRST_BUFFER_SIZE) size = FIRST_BUFFER_SIZE;
  size_t len = buf_start ? size_t(buf_end - buf_start) : 0;
  // The text plus two sentinels must fit: 100 bytes of text need a size of at least 102.
  if (size_t(size) < len + 2) return;  // never shrinks below the text and its sentinels
  colours_needed();                    // the arrays move
  unsigned char* text = new unsigned char[size_t(size)];
  unsigned char* attrs = new unsigned char[size_t(size)];
  // The line table is sized at one entry per eight bytes of buffer.
  LineStarts lines = LineStarts::make(size_t(size) / 8);
  if (!buf_start) {
    // A first buffer is empty, with every position at its start.
    buf_start = buf_end = point = the_mark = text + 1;
    attr_start = attr_end = attr_point = attrs + 1;
    for (auto& p : saved_positions) p = buf_start;
    submode_style = 0;
  } else {
    // Copies the leading sentinel and the text (len + 1 bytes); the trailing sentinel is written
    // below.
    memcpy(text, buf_start - 1, len + 1);
    memcpy(attrs, attr_start - 1, len + 1);
    Rebase rb{text + 1 - buf_start, buf_start, buf_end};
    auto move = [](unsigned char*& p, void* d) {
      Rebase* r = static_cast<Rebase*>(d);
      // Positions kept as null (no selection, no match) stay null.
      if (p && p >= r->old_start - 1 && p <= r->old_end + 1) p += r->delta;
    };
    unsigned char* old_text = buf_start - 1;
    unsigned char* old_attr = attr_start - 1;
    // attr_point is not among the rebased positions, so its offset is taken before the arrays
    // change.
    ptrdiff_t attr_offset = attr_point - attr_start;
    each_position(move, &rb);
    if (twin) {
      // Taken before buf_start changes, since it is measured from the old attribute array that
      // both views share.
      ptrdiff_t tw_attr = twin->attr_point - attr_start;
      twin->each_position(move, &rb);
      twin->buf_start = text + 1;
      twin->buf_end = text + 1 + len;
      twin->attr_start = attrs + 1;
      twin->attr_end = attrs + 1 + len;
      twin->attr_point = twin->attr_start + tw_attr;
      twin->line_starts = lines;
      // A zero table size makes make_lines derive its limit from the capacity.
      twin->line_table_size = 0;
      twin->capacity = size - 1;
      twin->lines_dirty = twin->need_refresh = 1;
    }
    buf_start = text + 1;
    buf_end = buf_start + len;
    attr_start = attrs + 1;
    attr_end = attr_start + len;
    attr_point = attr_start + attr_offset;
    // The old arrays are freed only after both views point into the new ones.
    delete[] old_text;
    delete[] old_attr;
    line_starts.release();
  }
  line_starts = lines;
  line_starts.set_base(buf_start);
  line_table_size = 0;
  buf_start[-1] = '\n';
  *buf_end = '\n';
  attr_start[-1] = 0;
  *attr_end = 0;
  // One byte goes to the leading sentinel: a size of 1000 gives a capacity of 999.
  capacity = size - 1;
  lines_dirty = need_refresh = 1;
}

// At the size limit the buffer cannot grow to make room for more lines: the line
// table alone grows, to hold every line of the text.
void QuelmWidget::grow_line_table() {
  // Counts one line more than the newlines: "a\nb" has 2 lines and gets a table of 4 entries.
  int64_t lines = 1;
  for (const unsigned char* p = buf_start;
       (p = static_cast<const unsigned char*>(memchr(p, '\n', size_t(buf_end - p)))); p++)
    lines++;
  int64_t size = lines + 2;
  LineStarts table = LineStarts::make(size_t(size));
  line_starts.release();
  line_starts = table;
  line_starts.set_base(buf_start);
  line_table_size = size;
  // The twin reads the same table, so it takes the new one and its size.
  if (twin) {
    twin->line_starts = table;
    twin->line_table_size = size;
  }
}

// Rebuilds the line-start table until a pass completes without running out of entries; entry i is
// the start of line i and entry n_lines lies one past the trailing sentinel.
void QuelmWidget::make_lines() {
  while (lines_dirty) {
    lines_dirty = 0;
    line_starts.clear_pending();
    line_starts.set(0, buf_start);
    // Without an explicit table size the limit stays ten below the capacity/8 entries new_buffer
    // allocates: a capacity of 8000 allows 990 lines.
    const int64_t limit = line_table_size ? line_table_size - 1 : int64_t(capacity / 8 - 10);
    int64_t n = 1;
    bool full = false;
    unsigned char* p = buf_start;
    unsigned char* const end = buf_end;
    auto add = [&](unsigned char* nl) {
      // Once full, both scans stop and the pass is redone after growth.
      if (n >= limit) {
        full = true;
        return false;
      }
      line_starts.set(n++, nl + 1);
      return true;
    };
#if defined(__SSE2__)
    // Sixteen bytes at a time: the newlines of a block come from one comparison's mask.
    const __m128i newline = _mm_set1_epi8('\n');
    while (!full && end - p >= 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      // Bit i of the mask is set where byte i is a newline; mask &= mask - 1 clears the lowest
      // bit, so a mask of 0b1010 adds offsets 1 and 3 in order.
      unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, newline)));
      for (; mask; mask &= mask - 1)
        if (!add(p + __builtin_ctz(mask))) break;
      p += 16;
    }
#endif
    // Scans the tail shorter than sixteen bytes, or the whole text when SSE2 is absent.
    while (!full && p < end) {
      auto* nl = static_cast<unsigned char*>(memchr(p, '\n', size_t(end - p)));
      if (!nl) break;
      add(nl);
      p = nl + 1;
    }
    if (full) {
      // The table is sized from the buffer: more lines need a larger buffer.
      int64_t size = int64_t(capacity) * 3 / 2;
      if (size > MAX_BUFFER_SIZE) size = MAX_BUFFER_SIZE;
      if (size > int64_t(capacity) + 1)
        new_buffer(int(size));
      else
        grow_line_table();
      lines_dirty = 1;
      continue;
    }
    // The closing entry lets the last line's end be found like any other: line i spans from entry
    // i up to entry i + 1.
    line_starts.set(n, buf_end + 1);
    n_lines = int(n);
  }
  // The twin shares the table, so it takes the count and is marked current.
  if (twin) {
    twin->n_lines = n_lines;
    twin->lines_dirty = 0;
  }
}

// Returns the index of the line within [first, first + count) whose span holds p, or -1 when none
// does; it needs the closing entry after the last line.
int QuelmWidget::line_bsearch(unsigned char* p, int first, int count) {
  int lo = first, hi = first + count - 1;
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    if (p < line_starts[mid])
      hi = mid - 1;
    else if (p >= line_starts[mid + 1])
      lo = mid + 1;
    else
      return mid;
  }
  return -1;
}

int QuelmWidget::set_cur_line() {
  make_lines();
  cur_line = line_bsearch(point, 0, n_lines);
  return cur_line;
}

// Counts the newlines before p, skipping those whose attribute marks a soft break, so a wrapped
// line counts once: p on the b of "a\nb" gives 2.
int QuelmWidget::num_line(unsigned char* p) {
  if (p <= buf_start) return 1;
  if (p > buf_end) p = buf_end;
  int n = 1;
  const unsigned char* q = buf_start;
  while (q < p) {
    const unsigned char* nl = static_cast<const unsigned char*>(memchr(q, '\n', size_t(p - q)));
    if (!nl) break;
    if (attr_start[nl - buf_start] != StyleAttr::SOFT_BREAK) n++;
    q = nl + 1;
  }
  return n;
}

int QuelmWidget::get_indent(bool c_style, bool* use_tabs, unsigned char* p) {
  if (!p) p = point;
  int count = 0;
  unsigned char* q = p;
  // Walking back to the line start, a '{' raises the count and a '}' lowers only a positive one:
  // "x { } {" ends with 1.
  if (c_style) {
    while (q > buf_start && q[-1] != '\n') {
      q--;
      if (*q == '{')
        count++;
      else if (*q == '}' && count > 0)
        count--;
    }
  } else {
    while (q > buf_start && q[-1] != '\n') q--;
  }
  // q is the start of the line: measure its leading white space.
  int te = tab_equiv > 0 ? tab_equiv : 1;
  int col = 0;
  bool tabs = false;
  unsigned char* s = q;
  for (; s < buf_end; s++) {
    if (*s == ' ')
      col++;
    else if (*s == '\t') {
      // A tab moves to the next multiple of te: with te 4, column 3 goes to 4 and column 4 to 8.
      col = (col / te + 1) * te;
      tabs = true;
    } else
      break;
  }
  // A line without indentation takes the mode's choice of tabs.
  if (col == 0) tabs = main_mode->indent_with_tabs;
  int result = col;
  if (c_style) {
    // Each counted brace adds one tab width of columns.
    result += count * te;
    // With no brace counted, a line starting with a control keyword, or with "do" alone as a word,
    // gets one extra level.
    if (count == 0) {
      static const char* const words[] = {"if (", "else", "while (", "case ", "default:", "for ("};
      size_t left = size_t(buf_end - s);
      bool extra = false;
      for (const char* w : words) {
        size_t l = strlen(w);
        if (left >= l && memcmp(s, w, l) == 0) extra = true;
      }
      if (left >= 3 && s[0] == 'd' && s[1] == 'o' && (s[2] == ' ' || s[2] == '\t' || s[2] == '\n'))
        extra = true;
      if (left == 2 && s[0] == 'd' && s[1] == 'o') extra = true;  // "do" at the end of the text
      if (extra) result += te;
    }
  }
  // Tabs are reported only when the line's indent chose them and the mode allows them.
  if (use_tabs) *use_tabs = tabs && main_mode->indent_with_tabs;
  return result;
}

// The UTF-8 forms of the four sign codes, in the order euro, OE, oe, right quote.
static const char* const utf8_symbols[4] = {"\xE2\x82\xAC", "\xC5\x92", "\xC5\x93", "\xE2\x80\x99"};

// Writes the bytes shown for c into out (up to four) and returns their count.
int QuelmWidget::char_disp(unsigned char& c, unsigned char* out) {
  if (raw_display) {
    if (c >= 32 && c <= 126) {
      out[0] = c;
      out[1] = ' ';
      return 2;
    }
    // Raw display shows a byte outside printable ASCII as three octal digits and a space: 0x1B
    // gives "033 ".
    out[0] = '0' + ((c >> 6) & 7);
    out[1] = '0' + ((c >> 3) & 7);
    out[2] = '0' + (c & 7);
    out[3] = ' ';
    return 4;
  }
  const char* sym = nullptr;
  switch (c) {
    case CharCode::EURO:
      sym = utf8_symbols[0];
      break;
    case CharCode::OE_CAPITAL:
      sym = utf8_symbols[1];
      break;
    case CharCode::RIGHT_QUOTE:
      sym = utf8_symbols[3];
      break;
    case CharCode::OE_SMALL:
      sym = utf8_symbols[2];
      break;
    default:
      break;
  }
  if (sym) {
    size_t l = strlen(sym);
    memcpy(out, sym, l);
    return int(l);
  }
  if (monoline && c == CharCode::MONOLINE_NEWLINE) {
    out[0] = '^';
    out[1] = 'J';
    return 2;
  }
  // A control byte is shown in caret form: 0x01 gives "^A".
  if (c < 32) {
    out[0] = '^';
    out[1] = c + 64;
    return 2;
  }
  if (c >= CharCode::EMOJI_FIRST && c <= CharCode::EMOJI_LAST && shows_cp1252())
    return text_encoding::c1_shown(c, out);
  if (c >= 0x80) {
    // The toolkit draws UTF-8: a Latin-1 byte goes through its two-byte form.
    out[0] = 0xC0 | (c >> 6);
    out[1] = 0x80 | (c & 0x3F);
    return 2;
  }
  out[0] = c;
  return 1;
}

float QuelmWidget::char_width(unsigned char& c, unsigned char* out) {
  // Codes in this range that are not shown through cp1252 get a fixed width of the default font
  // size.
  if (!raw_display && c >= CharCode::EMOJI_FIRST && c <= CharCode::EMOJI_LAST && !shows_cp1252())
    return float(default_font_size);
  int l = char_disp(c, out);
  // Through the measuring pair of the current style, as the text is drawn.
  float w = float(string_width(reinterpret_cast<const char*>(out), l));
  // Bytes 0xAB and 0xBB get the extra gap from page_layout, and 0xBB one more pixel.
  if (!raw_display && (c == 0xAB || c == 0xBB)) {
    w += float(page_layout::guillemet_gap(tab_width_px, tab_equiv));
    if (c == 0xBB) w += 1;
  }
  return w;
}

void QuelmWidget::set_fl_font(int style) {
  int slot = style_font_slot(style);
  // The slot's offset is added to the base size, and the result never goes below 1.
  int size = font_size + font_size_offsets[slot];
  fl_font(fonts[slot], size > 1 ? size : 1);
  // The symbol slot draws and measures letters as Greek ones.
  if (slot == 12 && !raw_display) {
    draw_string = fl_draw_greek;
    string_width = fl_width_greek;
  } else {
    draw_string = fl_draw_std;
    string_width = fl_width_std;
  }
}

// Returns how many bytes from line start are drawn before pixel x; stop decides whether the
// character reaching x is counted. Returns 0 for x below 1 or no line.
int QuelmWidget::to_curcol(int x, unsigned char* line, unsigned char* attr, bool stop) {
  if (x < 1 || !line) return 0;
  unsigned char out[8];
  float sum = 0;
  int count = 0;
  int cur_style = -1;
  unsigned char* p = line;
  int tw = tab_width_px > 0 ? tab_width_px : 1;
  while (p < buf_end && *p != '\n') {
    int st = *attr & StyleAttr::STYLE_MASK;
    if (st != cur_style) {
      // The font is changed only when the style changes between characters.
      set_fl_font(st);
      cur_style = st;
    }
    float w;
    unsigned char c = *p;
    if (c == '\t' && !raw_display) {
      // A tab reaches the next tab stop: at sum 10 with stops of 32 pixels it is 22 wide.
      w = float(tw - (int(sum) % tw));
    } else if (int need = raw_display ? 0 : page_layout::utf8_sequence_length(p, buf_end)) {
      // A whole UTF-8 sequence is one step, and is never counted when it would reach x.
      w = float(string_width(reinterpret_cast<const char*>(p), need));
      if (sum + w >= float(x)) break;
      sum += w;
      p += need;
      attr += need;
      count += need;
      continue;
    } else {
      w = char_width(c, out);
    }
    if (sum + w >= float(x)) {
      // Without stop, the character that reaches x is counted as well.
      if (!stop) count++;
      break;
    }
    sum += w;
    p++;
    attr++;
    count++;
  }
  return count;
}

// Empties the text of both views; returns false, recording nothing, when it is already empty.
bool QuelmWidget::clear_buffer() {
  if (buf_end == buf_start) return false;
  // The text goes whole: what its colouring still owed goes with it.
  if (!monoline) QuelmMode::drop_colouring(buf_start);
  if (!undoing && !undo_off) {
    // The whole text is logged as one deletion unless an undo is running or logging is off.
    undo_write_block(DELETE, 0, buf_start, int(buf_end - buf_start), attr_start);
    mark_changed();
  }
  // Both views share the arrays, so each has its positions, selection and match reset.
  auto reset = [](QuelmWidget* w) {
    w->point = w->the_mark = w->buf_start;
    for (auto& p : w->saved_positions) p = w->buf_start;
    w->buf_end = w->buf_start;
    w->attr_point = w->attr_end = w->attr_start;
    w->goal_column = w->cur_line = w->vshift = 0;
    w->lines_dirty = 1;
    w->need_refresh = 0;
    w->sel_start = w->sel_end = nullptr;
    w->sel_kind = 0;
    w->found_start = w->found_end = nullptr;
  };
  reset(this);
  if (twin) reset(twin);
  // Rewritten sentinels now surround an empty text at the start of the arrays.
  buf_start[-1] = '\n';
  *buf_end = '\n';
  attr_start[-1] = 0;
  *attr_end = 0;
  return true;
}

// Marking modified sets both spell flags; the callback runs only when the flag changes, and the
// twin's flag follows without its own callback.
void QuelmWidget::modify_buffer(bool m) {
  if (m) spell_flags[0] = spell_flags[1] = 1;
  if (bool(modified) != m) {
    modified = m;
    if (twin) twin->modified = m;
    if (modified_callback) modified_callback(this, m);
  }
}

bool QuelmWidget::value(char* out, int size) {
  size_t len = size_t(buf_end - buf_start);
  // out must hold the text and its terminating zero: a size of 10 holds 9 bytes.
  if (size < 0 || len >= size_t(size)) return false;
  memcpy(out, buf_start, len);
  out[len] = 0;
  // A one-line widget's stored newline code is turned back into '\n' in the copy.
  if (monoline)
    for (size_t i = 0; i < len; i++)
      if (static_cast<unsigned char>(out[i]) == CharCode::MONOLINE_NEWLINE) out[i] = '\n';
  return true;
}

void QuelmWidget::value(const unsigned char* text) {
  size_t len = text ? strlen(reinterpret_cast<const char*>(text)) : 0;
  // A text too large is refused before the buffer is cleared.
  if (int64_t(len) > MAX_BUFFER_SIZE - 2) {
    message("Buffer too large: insertion refused");
    return;  // the buffer stays as it was
  }
  clear_buffer();
  // insert_string stores a newline of a one-line widget as 0xA0 by itself, so the
  // caller's string is never written.
  if (len) insert_string(text, int(len), nullptr);
}

void QuelmWidget::set_tab_equiv(int n) {
  if (n < 1) n = 1;
  // Clamped to 1..32, so 0 becomes 1 and 40 becomes 32; the tab width is the width of that many
  // spaces in slot 0's font.
  tab_equiv = std::min(n, 32);
  fl_font(fonts[0], font_size > 0 ? font_size : 1);
  std::string spaces(size_t(tab_equiv), ' ');
  tab_width_px = int(fl_width(spaces.c_str(), int(spaces.size())));
  if (tab_width_px < 1) tab_width_px = 1;
}

void QuelmWidget::clear_selection() {
  // An empty selection is left alone, with no redraw.
  if (sel_start != sel_end) {
    sel_start = sel_end = nullptr;
    sel_kind = 0;
    redraw();
  }
}

void QuelmWidget::push_undo_off() {
  // The stack fills downward: a push stores at the slot below undo_off_sp and does nothing once it
  // reaches 0.
  if (undo_off_sp > 0) undo_off_stack[--undo_off_sp] = undo_off;
}

void QuelmWidget::pop_undo_off() {
  // A pop restores the value at undo_off_sp and moves back up, as long as undo_off_sp is below the
  // array's size.
  if (undo_off_sp < int(sizeof undo_off_stack)) undo_off = undo_off_stack[undo_off_sp++];
}

namespace {

// The widget's statics as a fresh process has them (the search's own: search.cpp).
void reset_widget_statics() {
  // Clears the ids, closed-buffer records, undo directory, selection owner, last message, kill
  // block counter and key.
  QuelmWidget::quelm_current_id = 0;
  QuelmWidget::last_filename.clear();
  QuelmWidget::last_file_mtime.clear();
  QuelmWidget::last_closed.clear();
  QuelmWidget::undo_dir.clear();
  QuelmWidget::selection_owner = nullptr;
  QuelmWidget::last_message.clear();
  QuelmWidget::cur_killed_blk = 0;
  QuelmWidget::forget_crypt_key();
}

// A namespace-scope object, so the reset is registered with process_state under WIDGET during
// static initialization.
const process_state::Reset widget_statics_reset(process_state::WIDGET, reset_widget_statics);

}  // namespace
