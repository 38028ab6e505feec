// The global and mode option tables: rows, look-up, where options were set, modifier texts.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/logic/process_state.h"
#include "modes/logic/QuelmMode.h"
#include "modes/logic/lexer.h"
#include "modes/logic/editor_settings.h"
#include "text/logic/widget_options.h"

namespace {
// A writable empty string for the comment-name pointers to hold until a configuration sets them,
// so global_option_line writes them with an empty value.
char empty_text[1] = "";

// Owned names of the rows made for styles.
std::vector<std::unique_ptr<char[]>>& style_option_names() {
  // Owns the text of every style row's name; the rows in QuelmMode::options keep only the raw
  // pointers, which stay valid until reset_option_tables clears this vector.
  static std::vector<std::unique_ptr<char[]>> names;
  return names;
}

// Set by begin_style_options so that a second 'styles' option is refused.
bool styles_given = false;
// Set once alloc_md_line_num has sized the line-number vectors; after that, new rows would shift
// the row indices stored in them, so begin_style_options refuses.
bool md_allocated = false;
// Cleared whenever rows are appended or the table is reset; sort_mode_table sorts only while it is
// false.
bool mode_options_sorted = false;
}  // namespace

bool QuelmMode::show_config_file = false;
char* QuelmMode::linecomment_name = empty_text;
char* QuelmMode::blockcomment_name = empty_text;
// Copies owned by this table, made by add_included_file and deleted by reset_option_tables; a
// where value's file part indexes it.
char* QuelmMode::included_files[MAX_CONFIG_FILES] = {};
int QuelmMode::n_included_files = 0;
int QuelmMode::current_file_index = 0;
// One vector per mode slot with one where value per row of the sorted mode table; 0 for a row the
// mode never set.
std::vector<uint32_t> QuelmMode::md_line_num[MAX_MODE_SLOTS];

// Each row starts with where 0, meaning the option was not set by any configuration line.
#define OPT(name, var, var2, type) \
  { name, var, var2, OptionType::type, 0 }

// In their initial order, grouped by type; sorted by name before the first parse.
GOptionRec QuelmMode::g_options[N_GLOBAL_OPTIONS] = {
    OPT("highlight_colour", &WidgetOptions::default_highlight_colour,
        &WidgetOptions::default_highlight_border_colour, COLOUR),
    OPT("long_line_colour", &WidgetOptions::long_line_colour, nullptr, COLOUR),
    OPT("fold_mark_colour", &WidgetOptions::default_fold_mark_colour, nullptr, COLOUR),
    OPT("accented_colour", &WidgetOptions::accented_colour, nullptr, COLOUR),
    OPT("alt_lang_colour", &WidgetOptions::alt_lang_colour, nullptr, COLOUR),
    OPT("misspell_colour", &WidgetOptions::misspell_colour, nullptr, COLOUR),
    OPT("mult_spell_colour", &WidgetOptions::mult_spell_colour, nullptr, COLOUR),
    OPT("background", &WidgetOptions::default_background_colour, nullptr, COLOUR),
    OPT("foreground", &WidgetOptions::default_foreground_colour, nullptr, COLOUR),
    OPT("mono_background", &WidgetOptions::mono_background_colour, nullptr, COLOUR),
    OPT("mono_foreground", &WidgetOptions::mono_foreground_colour, nullptr, COLOUR),
    OPT("gui_background", &EditorSettings::gui_background, nullptr, COLOUR),
    OPT("gui_foreground", &EditorSettings::gui_foreground, nullptr, COLOUR),
    OPT("inactive_gui_background", &EditorSettings::inactive_gui_background, nullptr, COLOUR),
    OPT("lift_background", &WidgetOptions::lift_background, nullptr, COLOUR),
    OPT("lift_colour", &WidgetOptions::lift_colour, nullptr, COLOUR),
    OPT("lift_motion_colour", &WidgetOptions::lift_motion_colour, nullptr, COLOUR),
    OPT("active_lift_colour", &WidgetOptions::active_lift_colour, nullptr, COLOUR),
    OPT("selection_colour", &WidgetOptions::default_selection_colour,
        &WidgetOptions::default_selection_border_colour, COLOUR),
    OPT("mono_selection_colour", &WidgetOptions::mono_selection_colour,
        &WidgetOptions::mono_selection_border_colour, COLOUR),
    OPT("yes_no_colour", &EditorSettings::yes_no_colour, nullptr, COLOUR),
    OPT("fsel_exec_colour", &PromptOptions::fsel_text_colours[1], nullptr, COLOUR),
    OPT("fsel_dir_colour", &PromptOptions::fsel_text_colours[2], nullptr, COLOUR),
    OPT("fsel_file_colour", &PromptOptions::fsel_text_colours[3], nullptr, COLOUR),
    OPT("fsel_match_colour", &PromptOptions::fsel_text_colours[4], nullptr, COLOUR),
    OPT("active_tab_colour", &EditorSettings::active_tab_colour, nullptr, COLOUR),

    OPT("always_show_tab", &EditorSettings::always_show_tab, nullptr, BOOLEAN),
    OPT("follow_mouse", &EditorSettings::follow_mouse, nullptr, BOOLEAN),
    OPT("use_native_fsel", &WidgetOptions::use_native_fsel, nullptr, BOOLEAN),
    OPT("fsel_case_sensitive", &EditorSettings::fsel_case_sensitive, nullptr, BOOLEAN),
    OPT("case_sensitive", &WidgetOptions::case_sensitive, nullptr, BOOLEAN),
    OPT("highlight_all_found", &WidgetOptions::highlight_all_found, nullptr, BOOLEAN),
    OPT("alias_prefix", &WidgetOptions::alias_prefix, nullptr, BOOLEAN),
    OPT("lift_always_visible", &WidgetOptions::lift_always_visible, nullptr, BOOLEAN),
    OPT("pdf_frame", &WidgetOptions::pdf_frame, nullptr, BOOLEAN),
    OPT("pdf_page_num", &WidgetOptions::pdf_page_number, nullptr, BOOLEAN),
    OPT("show_config_file", &QuelmMode::show_config_file, nullptr, BOOLEAN),
    OPT("scroll_full_screen", &WidgetOptions::scroll_full_screen, nullptr, BOOLEAN),
    OPT("show_launch_icon", &EditorSettings::show_launch_icon, nullptr, BOOLEAN),
    OPT("accented_variants_only", &WidgetOptions::accented_variants_only, nullptr, BOOLEAN),
    OPT("strict_accent_check", &WidgetOptions::strict_accent_check, nullptr, BOOLEAN),
    OPT("multiple_edit", &WidgetOptions::multiple_edit, nullptr, BOOLEAN),
    OPT("select_do_copy", &WidgetOptions::select_do_copy, nullptr, BOOLEAN),
    OPT("warp_pointer", &EditorSettings::nw_warp_pointer, nullptr, BOOLEAN),
    OPT("near_pointer", &EditorSettings::nw_near_pointer, nullptr, BOOLEAN),
    OPT("killstack_to_clipboard", &WidgetOptions::also_clipboard, nullptr, BOOLEAN),

    OPT("checkpoint_interval", &WidgetOptions::checkpoint_interval, nullptr, INTEGER),
    OPT("info_delay", &EditorSettings::info_delay, nullptr, INTEGER),
    OPT("shape_timeout", &WidgetOptions::shape_timeout, nullptr, INTEGER),
    OPT("fontsize", &WidgetOptions::default_font_size, nullptr, INTEGER),
    OPT("pdf_fontsize", &WidgetOptions::pdf_font_size, nullptr, INTEGER),
    OPT("help_fontsize", &EditorSettings::help_font_size, nullptr, INTEGER),
    OPT("gui_fontsize", &EditorSettings::gui_font_size, nullptr, INTEGER),
    OPT("list_fontsize", &PromptOptions::list_font_size, nullptr, INTEGER),
    OPT("query_fontsize", &WidgetOptions::default_monoline_font_size, nullptr, INTEGER),
    OPT("lift_width", &WidgetOptions::lift_width, nullptr, INTEGER),
    OPT("num_columns", &EditorSettings::def_ncol, nullptr, INTEGER),
    OPT("num_lines", &EditorSettings::def_nlin, nullptr, INTEGER),
    OPT("pdf_hmargin", &WidgetOptions::pdf_hmargin, nullptr, INTEGER),
    OPT("pdf_vmargin", &WidgetOptions::pdf_vmargin, nullptr, INTEGER),
    OPT("x_resize_off", &EditorSettings::def_x_resize_off, nullptr, INTEGER),
    OPT("y_resize_off", &EditorSettings::def_y_resize_off, nullptr, INTEGER),
    OPT("adjust_offset", &EditorSettings::adjust_offset, nullptr, INTEGER),
    OPT("click_interval", &WidgetOptions::click_interval, nullptr, INTEGER),
    OPT("wheel_acceleration", &WidgetOptions::wheel_normal, &WidgetOptions::wheel_accel, INTEGER),

    OPT("launch_icon_geometry", &EditorSettings::launch_icon_geometry, nullptr, STRING),
    OPT("pdf_viewer_cmd", &WidgetOptions::pdf_viewer_cmd, nullptr, STRING),
    OPT("dir_umask", &EditorSettings::dir_umask, nullptr, PATH_LIST),
    OPT("info_path", &EditorSettings::info_path, nullptr, PATH_LIST),
    OPT("styles", nullptr, nullptr, STYLE_LIST),
    OPT("pop_emoji", nullptr, nullptr, EMOJI_KEY),
    OPT("pop_symbol", nullptr, nullptr, SYMBOL_KEY),
    OPT("follow_mouse_modifiers", &EditorSettings::follow_mouse_modifiers, nullptr, MODIFIERS),
    OPT("drag_tab_modifiers", &EditorSettings::drag_tab_modifiers, nullptr, MODIFIERS),
    OPT("linecomment_name", &QuelmMode::linecomment_name, nullptr, STRING),
    OPT("blockcomment_name", &QuelmMode::blockcomment_name, nullptr, STRING),
};
#undef OPT

namespace {
// The codes run 0 to 42 in table order; the rows for styles are appended after these by
// add_style_options.
const ModeOption fixed_mode_options[N_FIXED_MODE_OPTIONS] = {
    {"suffix", 0},
    {"charset", 1},
    {"magic", 2},
    {"priority", 3},
    {"main_dictionary", 4},
    {"jump_type", 5},
    {"language_recheck", 6},
    {"paragraph_delimiters", 7},
    {"wrap_column", 8},
    {"colour_delimiters", 9},
    {"process_command", 10},
    {"infer_language", 11},
    {"keytable", 12},
    {"keywords", 13},
    {"alias", 14},
    {"tabsize", 15},
    {"user_font_1", 16},
    {"user_font_2", 17},
    {"user_font_3", 18},
    {"user_font_4", 19},
    {"user_font_5", 20},
    {"user_font_6", 21},
    {"user_font_7", 22},
    {"user_font_8", 23},
    {"user_font_offset_1", 24},
    {"user_font_offset_2", 25},
    {"user_font_offset_3", 26},
    {"user_font_offset_4", 27},
    {"user_font_offset_5", 28},
    {"user_font_offset_6", 29},
    {"user_font_offset_7", 30},
    {"user_font_offset_8", 31},
    {"auto_wrap", 32},
    {"word_delimiters", 33},
    {"auto_spell_check", 34},
    {"user_dictionary", 35},
    {"alt_dictionary", 36},
    {"line_spacing_offset", 37},
    {"display_line_number", 38},
    {"indent_with_tabs", 39},
    {"stop_on_comment", 40},
    {"include_directive", 41},
    {"text_font", 42},
};

// Overwrites the start of QuelmMode::options with the fixed rows and returns their count for
// n_options; used at start-up and by reset_option_tables, which both drop any style rows this way.
int init_mode_options() {
  std::copy(std::begin(fixed_mode_options), std::end(fixed_mode_options), QuelmMode::options);
  return N_FIXED_MODE_OPTIONS;
}

// Orders rows by strcmp, the same comparison bisect uses, so a sorted table can be searched.
bool gopt_comp(const GOptionRec& a, const GOptionRec& b) {
  return strcmp(a.name, b.name) < 0;
}
bool mopt_comp(const ModeOption& a, const ModeOption& b) {
  return strcmp(a.name, b.name) < 0;
}

// The table as it was before the first sort, for the tests' reset.
GOptionRec initial_g_options[N_GLOBAL_OPTIONS];
bool initial_saved = false;

// Row positions change only here, and alloc_md_line_num calls this first, so the row indices kept
// in md_line_num always refer to the sorted order.
void sort_mode_table() {
  if (mode_options_sorted) return;
  std::sort(QuelmMode::options, QuelmMode::options + QuelmMode::n_options, mopt_comp);
  mode_options_sorted = true;
}

// Bisection over rows sorted by name: index of the row named key, or -1.
template <class Row>
int bisect(const Row* rows, int n, const char* key) {
  // The search halves n each step; on a greater key it moves past mid and drops mid from n.
  // Example with rows a b c d e and key d: mid 2 (c) gives base 3, n 2; mid 4 (e) gives n 1; mid 3
  // matches and 3 is returned.
  int base = 0;
  while (n > 0) {
    int mid = base + n / 2;
    int c = strcmp(key, rows[mid].name);
    if (c == 0) return mid;
    if (c > 0) {
      base = mid + 1;
      n--;
    }
    n /= 2;
  }
  return -1;
}

// A file part past the registered files gives null instead of reading an empty slot.
const char* file_of(uint32_t where) {
  int f = where_file(where);
  return f < QuelmMode::n_included_files ? QuelmMode::included_files[f] : nullptr;
}

// Indexed by the style number kept in the low four bits of a styled colour, in the same order
// scan_colour accepts.
const char* const line_style_names[] = {"solid", "dash", "dot", "dashdot", "dashdotdot"};

// A colour as the manual and the configuration write it.
std::string colour_text(unsigned int c, const unsigned int* c2) {
  char buf[64];
  // With a second colour both are written. Otherwise a non-zero low byte means a styled line
  // colour: 0xff000031 is written "#ff0000 [dash 3]", style 1 and width 3, the inverse of
  // scan_colour. A solid style with width 0 leaves the low byte 0 and is written as a plain
  // "#ff0000".
  if (c == 0xFFFFFFFFu) return std::string();  // unset: the option is written with no value
  if (c2) {
    snprintf(buf, sizeof buf, "#%6.6x #%6.6x", c >> 8, *c2 >> 8);
  } else if (c & 0xFF) {
    unsigned style = c & 0xF;
    snprintf(buf, sizeof buf, "#%6.6x [%s %u]", c >> 8,
             style < 5 ? line_style_names[style] : "solid", (c >> 4) & 0xF);
  } else {
    snprintf(buf, sizeof buf, "#%6.6x", c >> 8);
  }
  return buf;
}
}  // namespace

ModeOption QuelmMode::options[MAX_MODE_OPTIONS] = {};
// Runs init_mode_options during start-up, filling the zeroed table before any look-up.
int QuelmMode::n_options = init_mode_options();

void QuelmMode::sort_global_options() {
  // The initial table begins with "highlight_colour" and a sorted one does not, so this test alone
  // tells whether sorting is needed; reset_option_tables restores the initial order and so makes
  // the next call sort again.
  if (strcmp(g_options[0].name, "highlight_colour") != 0) return;
  // The unsorted table is kept only once, before the first sort, so reset_option_tables can put it
  // back.
  if (!initial_saved) {
    std::copy(g_options, g_options + N_GLOBAL_OPTIONS, initial_g_options);
    initial_saved = true;
  }
  std::sort(g_options, g_options + N_GLOBAL_OPTIONS, gopt_comp);
}

int QuelmMode::get_global_option_index(const char* name) {
  if (!name) return -1;
  // The index returned is a position in the sorted table, valid for g_options only after this
  // sort.
  sort_global_options();
  return bisect(g_options, N_GLOBAL_OPTIONS, name);
}

int QuelmMode::get_global_option_ln(const char* name, const char*& file) {
  // Cleared first so that an unknown name leaves file null.
  file = nullptr;
  int i = get_global_option_index(name);
  if (i < 0) return -1;
  file = file_of(g_options[i].where);
  return where_line(g_options[i].where);
}

int QuelmMode::get_mode_option_index(const char* name) {
  if (!name) return -1;
  sort_mode_table();
  return bisect(options, n_options, name);
}

namespace {
// A slot out of range, a negative row (huge after the cast) or a vector too short, as after
// trim_md_line_num, all read as where 0.
int mode_option_line(int row, const char*& file, int mode_slot) {
  uint32_t w = 0;
  if (mode_slot >= 0 && mode_slot < MAX_MODE_SLOTS &&
      static_cast<std::size_t>(row) < QuelmMode::md_line_num[mode_slot].size()) {
    w = QuelmMode::md_line_num[mode_slot][row];
  }
  file = file_of(w);
  return where_line(w);
}
}  // namespace

int QuelmMode::get_mode_option_ln(const char* name, const char*& file, int& row, int mode_slot) {
  file = nullptr;
  row = get_mode_option_index(name);
  if (row < 0) return -1;
  return mode_option_line(row, file, mode_slot);
}

// The table is sorted by name, not code, so the code is found by a linear scan; sorting first
// keeps row matching the indices in md_line_num.
int QuelmMode::get_mode_option_ln(int code, const char*& file, int& row, int mode_slot) {
  file = nullptr;
  row = -1;
  sort_mode_table();
  for (int i = 0; i < n_options; i++) {
    if (options[i].code == code) {
      row = i;
      return mode_option_line(row, file, mode_slot);
    }
  }
  return -1;
}

uint32_t QuelmMode::current_where() {
  // The file being read now: after an include, the including file again.
  return make_where(current_file_index, config_line_number);
}

// Out-of-range slots and rows are ignored. The first call allocates the vectors, which sorts the
// table and closes the 'styles' option; a slot freed by trim_md_line_num grows back here with
// zeros.
void QuelmMode::set_mode_option_where(int mode_slot, int row, uint32_t where) {
  if (mode_slot < 0 || mode_slot >= MAX_MODE_SLOTS || row < 0 || row >= n_options) return;
  if (!md_allocated) alloc_md_line_num();
  std::vector<uint32_t>& words = md_line_num[mode_slot];
  if (words.size() < static_cast<std::size_t>(n_options)) words.resize(n_options, 0);
  words[row] = where;
}

// Returns the new slot, the file part of the where values made while reading this file; null or a
// full table gives -1, the latter reported.
int QuelmMode::add_included_file(const char* path) {
  if (!path) return -1;
  if (n_included_files >= MAX_CONFIG_FILES) {
    syntax("too many configuration files (max = %d): %s", MAX_CONFIG_FILES, path);
    return -1;
  }
  std::size_t n = strlen(path);
  char* copy = new char[n + 1];
  memcpy(copy, path, n + 1);
  included_files[n_included_files] = copy;
  return n_included_files++;
}

void QuelmMode::alloc_md_line_num() {
  sort_mode_table();
  // Every slot gets one zero per row of the sorted table, so a row index from
  // get_mode_option_index can be used directly.
  for (std::vector<uint32_t>& words : md_line_num) words.assign(n_options, 0);
  md_allocated = true;
}

void QuelmMode::trim_md_line_num(int n_modes) {
  // Swapping with an empty vector releases the memory, which clear alone would keep; a negative
  // count frees every slot, and lookups then read 0.
  if (n_modes < 0) n_modes = 0;
  for (int i = n_modes; i < MAX_MODE_SLOTS; i++) {
    std::vector<uint32_t>().swap(md_line_num[i]);
  }
}

bool QuelmMode::begin_style_options() {
  if (styles_given) {
    syntax("the option 'styles' can be given only once");
    return false;
  }
  // Mode definitions have started once the line-number vectors exist, and style rows added now
  // would shift the sorted row indices kept in them.
  if (md_allocated) {
    syntax("the option 'styles' must come before the first mode definition");
    return false;
  }
  styles_given = true;
  return true;
}

// Example: "StringLiteralStyle" loses its "Style" and becomes "string_literal": each capital after
// the first character gets a '_' before it and is lowered. Other characters are copied unchanged.
// A name that is just "Style" leaves nothing and gives false. The o + 1 checks keep room for the
// terminator, so a stem too long for size also gives false.
bool QuelmMode::style_to_attr(const char* style_name, char* out, std::size_t size) {
  if (!style_name || !out || size == 0) return false;
  std::size_t n = strlen(style_name);
  // The stem is the name less its "Style"; an alias that does not end so keeps its whole name.
  if (n >= 5 && strcmp(style_name + n - 5, "Style") == 0) n -= 5;
  std::size_t o = 0;
  for (std::size_t i = 0; i < n; i++) {
    char c = style_name[i];
    bool upper = c >= 'A' && c <= 'Z';
    if (upper && i > 0) {
      if (o + 1 >= size) return false;
      out[o++] = '_';
    }
    if (o + 1 >= size) return false;
    out[o++] = upper ? static_cast<char>(c - 'A' + 'a') : c;
  }
  out[o] = 0;
  return o > 0;
}

bool QuelmMode::add_style_options(const char* style_name, int style_code) {
  if (style_code < FIRST_STYLE_CODE || style_code > LAST_STYLE_CODE) {
    syntax("style code out of range [%d, %d]: %d", FIRST_STYLE_CODE, LAST_STYLE_CODE, style_code);
    return false;
  }
  // style_to_attr keeps at most 255 characters here, so the longest row name, stem plus
  // "_submode", fits in the 300 bytes below and snprintf never truncates.
  char stem[256];
  if (!style_to_attr(style_name, stem, sizeof stem)) {
    syntax("bad style name: '%s'", style_name ? style_name : "");
    return false;
  }
  if (n_options + 4 > MAX_MODE_OPTIONS) {
    syntax("too many mode options (max = %d)", MAX_MODE_OPTIONS);
    return false;
  }
  // Each style gets four rows: "<stem>_colour", "<stem>_font", "<stem>_submode" and the bare stem,
  // whose codes are the four bases plus the style's offset k from FIRST_STYLE_CODE.
  int k = style_code - FIRST_STYLE_CODE;
  struct {
    const char* format;
    int code;
  } rows[] = {{"%s_colour", STYLE_COLOUR_CODE + k},
              {"%s_font", STYLE_FONT_CODE + k},
              {"%s_submode", STYLE_SUBMODE_CODE + k},
              {"%s", STYLE_DELIMITER_CODE + k}};
  for (const auto& r : rows) {
    char name[300];
    int len = snprintf(name, sizeof name, r.format, stem);
    std::unique_ptr<char[]> copy(new char[len + 1]);
    memcpy(copy.get(), name, len + 1);
    // The row points into the buffer moved into style_option_names on the next line, so the name
    // outlives this function.
    options[n_options++] = {copy.get(), static_cast<int16_t>(r.code)};
    style_option_names().push_back(std::move(copy));
  }
  // New rows are unsorted at the end of the table; the next look-up sorts them in.
  mode_options_sorted = false;
  return true;
}

bool QuelmMode::end_style_options() {
  mode_options_sorted = false;
  sort_mode_table();
  bool ok = true;
  // After sorting, equal names are adjacent, so one pass finds every clash; each is reported
  // before false is returned.
  for (int i = 1; i < n_options; i++) {
    if (strcmp(options[i - 1].name, options[i].name) == 0) {
      syntax(
          "duplicate option name: '%s'\nProbable cause: a style name clash with a pre-definded "
          "option name.",
          options[i].name);
      ok = false;
    }
  }
  return ok;
}

// Writes set bits in the order Ctrl, Shift, Alt, Meta, joined by '+'; 0x50000 gives "Ctrl+Shift"
// and a mask of 0 gives "". The bits are the ones modifier_specs produces. buf needs room for
// "Ctrl+Shift+Alt+Meta" and its terminator.
char* QuelmMode::mod2str(int mask, char* buf) {
  static const struct {
    int bit;
    const char* word;
  } words[] = {{0x40000, "Ctrl"}, {0x10000, "Shift"}, {0x80000, "Alt"}, {0x400000, "Meta"}};
  buf[0] = 0;
  for (const auto& w : words) {
    if (!(mask & w.bit)) continue;
    if (buf[0]) strcat(buf, "+");
    strcat(buf, w.word);
  }
  return buf;
}

// Shift here is 0x20000, as in get_modifier_key, not mod2str's 0x10000. The low 16 bits select the
// key: 0x40000 | 0xffe9 gives "Ctrl+Alt_L". A key outside 0xffe7 to 0xffea leaves only the
// prefixes.
char* QuelmMode::pop_modifier2str(int spec, char* buf) {
  buf[0] = 0;
  if (spec & 0x40000) strcat(buf, "Ctrl+");
  if (spec & 0x20000) strcat(buf, "Shift+");
  static const char* const keys[] = {"Meta_L", "Meta_R", "Alt_L", "Alt_R"};
  int key = spec & 0xFFFF;
  if (key >= 0xffe7 && key <= 0xffea) strcat(buf, keys[key - 0xffe7]);
  return buf;
}

std::string QuelmMode::global_option_line(int row) {
  // An out-of-range row gives an empty string, not even the name.
  if (row < 0 || row >= N_GLOBAL_OPTIONS) return std::string();
  const GOptionRec& o = g_options[row];
  std::string value;
  char buf[64];
  switch (o.type) {
    case OptionType::COLOUR:
      value = colour_text(*o.colour_var(), o.colour_var2());
      break;
    case OptionType::BOOLEAN:
      value = *o.bool_var() ? "true" : "false";
      break;
    case OptionType::INTEGER:
      // Only wheel_acceleration has a second integer, so its value is written as two numbers.
      if (o.int_var2()) {
        snprintf(buf, sizeof buf, "%d %d", *o.int_var(), *o.int_var2());
      } else {
        snprintf(buf, sizeof buf, "%d", *o.int_var());
      }
      value = buf;
      break;
    case OptionType::STRING:
    case OptionType::PATH_LIST:
      if (*o.string_var()) value = *o.string_var();
      break;
    case OptionType::STYLE_LIST:
      break;  // the style names are written by the mode definitions' own code
    case OptionType::EMOJI_KEY:
      // The pop-up key rows have no variable in the table, so their values are read from
      // WidgetOptions directly.
      value = pop_modifier2str(WidgetOptions::pop_emoji, buf);
      break;
    case OptionType::SYMBOL_KEY:
      value = pop_modifier2str(WidgetOptions::pop_symbol, buf);
      break;
    case OptionType::MODIFIERS:
      value = mod2str(static_cast<int>(*o.modifiers_var()), buf);
      break;
  }
  // The value part may be empty: an unset colour, a style list or a null string.
  return std::string(o.name) + " = " + value;
}

namespace {

// Back to the state before any configuration (tables only, not the option variables).
void reset_option_tables() {
  // Restoring the initial order makes the first row "highlight_colour" again, so the next look-up
  // sorts again.
  if (initial_saved)
    std::copy(initial_g_options, initial_g_options + N_GLOBAL_OPTIONS, QuelmMode::g_options);
  for (GOptionRec& o : QuelmMode::g_options) o.where = 0;
  // n_options shrinks to the fixed rows before the style names are freed, so no counted row points
  // at a freed name.
  QuelmMode::n_options = init_mode_options();
  style_option_names().clear();
  mode_options_sorted = false;
  styles_given = false;
  md_allocated = false;
  for (std::vector<uint32_t>& words : QuelmMode::md_line_num) std::vector<uint32_t>().swap(words);
  for (int i = 0; i < QuelmMode::n_included_files; i++) {
    delete[] QuelmMode::included_files[i];
    QuelmMode::included_files[i] = nullptr;
  }
  QuelmMode::n_included_files = 0;
}

// Registers reset_option_tables with process_state under OPTION_TABLES.
const process_state::Reset option_tables_reset(process_state::OPTION_TABLES, reset_option_tables);

// The option variables' values as the process starts. Every one of them is given its value
// before any code runs (constant initialisation), so none has changed when this is taken.
struct StartValue {
  // A copy of the row, so its variable addresses are still at hand whatever order g_options is in
  // when a reset runs.
  GOptionRec row;
  // u1 takes both a colour row's value and a modifier row's mask.
  unsigned int u1 = 0, u2 = 0;
  int i1 = 0, i2 = 0;
  bool b = false;
  char* s = nullptr;
};

// Reads each row's values through whichever variable accessors are non-null; strings keep the
// pointer, not a copy of the text.
std::vector<StartValue> take_start_values() {
  std::vector<StartValue> values;
  for (const GOptionRec& o : QuelmMode::g_options) {
    StartValue v;
    v.row = o;
    if (o.colour_var()) v.u1 = *o.colour_var();
    if (o.colour_var2()) v.u2 = *o.colour_var2();
    if (o.int_var()) v.i1 = *o.int_var();
    if (o.int_var2()) v.i2 = *o.int_var2();
    if (o.bool_var()) v.b = *o.bool_var();
    if (o.string_var()) v.s = *o.string_var();
    if (o.modifiers_var()) v.u1 = *o.modifiers_var();
    values.push_back(v);
  }
  return values;
}

const std::vector<StartValue> start_values = take_start_values();
// The pop-up keys have no variable in their rows, so their start values are kept separately.
const int start_pop_emoji = WidgetOptions::pop_emoji;
const int start_pop_symbol = WidgetOptions::pop_symbol;

// Writes back exactly the values take_start_values read, through the same accessors, so each
// variable has its start value again, a string its start pointer.
void reset_option_values() {
  for (const StartValue& v : start_values) {
    const GOptionRec& o = v.row;
    if (o.colour_var()) *o.colour_var() = v.u1;
    if (o.colour_var2()) *o.colour_var2() = v.u2;
    if (o.int_var()) *o.int_var() = v.i1;
    if (o.int_var2()) *o.int_var2() = v.i2;
    if (o.bool_var()) *o.bool_var() = v.b;
    if (o.string_var()) *o.string_var() = v.s;
    if (o.modifiers_var()) *o.modifiers_var() = v.u1;
  }
  WidgetOptions::pop_emoji = start_pop_emoji;
  WidgetOptions::pop_symbol = start_pop_symbol;
}

// Registers reset_option_values with process_state under OPTION_VALUES, separate from the tables'
// reset.
const process_state::Reset option_values_reset(process_state::OPTION_VALUES, reset_option_values);

}  // namespace
