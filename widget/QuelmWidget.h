// The editing widget: one view of a text buffer, with its commands.
//
// The class is declared here and defined across files named for their
// concern; each banner below names the file that defines its members.
#pragma once

#include <FL/Fl_Widget.H>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "widget/types.h"

class QuelmMode;
class QuelmEdit;
class MenuQuelm;
class QuelmWidget;

// Every editor command: numeric argument, CommandArg; true on success.
typedef bool (QuelmWidget::*CommandFn)(int, void*);

typedef void (*KeystrokeCallback)(QuelmWidget*, int key);
typedef void (*ChangeCallback)(QuelmWidget*, int pos, int n_deleted, int n_inserted);
typedef void (*ModifiedCallback)(QuelmWidget*, bool modified);
typedef void (*NameCallback)(QuelmWidget*);
typedef void (*SubmodeCallback)(QuelmWidget*);

class QuelmWidget : public Fl_Widget {
 public:
  // ======== Buffer and construction (widget/buffer.cpp) ========
  static constexpr int N_SAVED_POSITIONS = 9;
  static constexpr int FIRST_BUFFER_SIZE = 4096;
  // A buffer never grows past this: an insert or load beyond it is refused.
  static constexpr int64_t MAX_BUFFER_SIZE = 0x7FFF0000;

  unsigned char is_second_view = 0;
  QuelmWidget* twin = nullptr;
  unsigned char* buf_start = nullptr;
  unsigned char* buf_end = nullptr;
  unsigned char* point = nullptr;
  unsigned char* attr_start = nullptr;
  unsigned char* attr_end = nullptr;
  unsigned char* attr_point = nullptr;
  unsigned char* the_mark = nullptr;
  unsigned char* saved_positions[N_SAVED_POSITIONS] = {};
  unsigned char** line_starts = nullptr;  // shared
  unsigned char loading = 0;
  unsigned char lines_dirty = 1;
  unsigned char need_refresh = 1;
  unsigned char monoline = 0;
  unsigned char password_mode = 0;
  int capacity = FIRST_BUFFER_SIZE - 1;  // shared
  unsigned char display_line_number = 0;
  int n_lines = 1;  // shared
  int gutter_width = 0;
  int goal_column = 0;
  int cur_line = 0;
  MenuQuelm* popup_menu = nullptr;
  unsigned char* sel_start = nullptr;
  unsigned char* sel_end = nullptr;
  unsigned char sel_kind = 0;
  unsigned char kill_to_clipboard = 0;
  uint64_t last_yank_offset = 0;
  int last_yank_length = 0;
  FILE* undo_fp = nullptr;  // shared
  uint64_t undo_end = 0;    // shared
  unsigned char undoing = 0;
  unsigned char undo_off = 0;
  unsigned char no_close_record = 0;
  unsigned int quelm_id = 0;
  unsigned char share_count = 1;
  unsigned char undo_off_stack[16] = {};
  int undo_off_sp = 16;  // index of the top of undo_off_stack; grows down

  int tab_width_px = 0;
  int tab_equiv = 8;

  int file_flags = 0;
  time_t file_mtime = 0;
  unsigned char crlf = 0;
  unsigned char utf8_mode = 0;
  unsigned char utf8_conversion = 1;
  unsigned char crlf_conversion = 1;
  unsigned char auto_wrap = 0;
  unsigned char auto_spell_check = 0;
  unsigned char dict_choice = 0;
  unsigned char replace_mode = 0;
  unsigned char word_replace_mode = 0;
  QuelmEdit* parent_edit = nullptr;
  unsigned char raw_display = 0;
  unsigned char search_case_sensitive = 1;
  unsigned char modified = 0;  // shared
  unsigned char read_only = 0;
  QuelmMode* mode = nullptr;
  QuelmMode* submode = nullptr;
  QuelmMode* main_mode = nullptr;
  unsigned char spell_flags[2] = {0, 0};  // set to 1 by every change: re-check needed
  unsigned char is_config_file = 0;
  int n_misspelled = 0;
  int n_words = 0;
  int edit_count = 0;
  char cur_dir[256] = "~";
  char* file_name = nullptr;  // shared pointer, null when untitled
  int file_name_len = 0;

  KeystrokeCallback keystroke_callback = nullptr;
  ChangeCallback change_callback = nullptr;
  ModifiedCallback modified_callback = nullptr;
  NameCallback name_callback = nullptr;
  SubmodeCallback submode_callback = nullptr;

  // Process-wide state.
  static std::string home_dir;
  static std::string undo_dir;  // empty until the first editing widget
  static unsigned int quelm_current_id;
  static std::vector<std::string> last_filename;  // name of each closed buffer, by quelm_id
  static FILE* kstack_fp;
  static QuelmWidget* selection_owner;
  static bool clipboard_notify_registered;
  static bool debug_mode;
  static QuelmMode* fundamental_mode;
  static QuelmMode* mono_mode;

  QuelmWidget(int x, int y, int w, int h, bool one_line = false, QuelmWidget* share = nullptr);
  ~QuelmWidget() override;

  void new_buffer(int size);
  void make_lines();
  int set_cur_line();
  int line_bsearch(unsigned char* p, int first, int count);
  int num_line(unsigned char* p);
  int get_indent(bool c_style, bool* use_tabs, unsigned char* p = nullptr);
  int char_disp(unsigned char& c, unsigned char* out);
  float char_width(unsigned char& c, unsigned char* out);
  int to_curcol(int x, unsigned char* line, unsigned char* attr, bool stop);
  bool clear_buffer();
  void modify_buffer(bool m);
  bool value(char* out, int size);
  void value(const unsigned char* text);
  void set_tab_equiv(int n);
  void clear_selection();
  void set_buf_attr(QuelmWidget* other);
  // Saves undo_off on its stack and restores it (yank swaps, macro runs, loading).
  void push_undo_off();
  void pop_undo_off();
  // Resets the process-wide state between tests.
  static void reset_statics_for_tests();

  // ======== Editing primitives (widget/primitives.cpp) ========
  // Every change goes through these; they keep positions, undo, colours and the twin in step.
  bool insert_string(const unsigned char* text, int n, const unsigned char* attrs = nullptr);
  bool delete_char(int n);
  void replace_string(const unsigned char* text, int n);
  bool delete_word(int n);
  bool rubout_word(int n);
  int kill_line(int n);
  int wipe_point_mark();
  int copy_point_mark();
  int copy_line();
  int delete_selection();
  // Marks a change: undo record(s) already written by the caller, spell flags, modified flag.
  void mark_changed();
  void recolour(bool newlines_changed);
  // The twin's visible span as offsets [top, bottom]; false without a twin.
  bool twin_visible_span(size_t& top, size_t& bottom);
  void twin_after_change(bool span_known, size_t top, size_t bottom, size_t pos, size_t n,
                         int newlines, bool inserted);
  // Every text position of this view, for rebasing: point, mark, saved positions.
  void each_position(void (*fn)(unsigned char*&, void*), void* data);

  // ======== Character code and files (widget/files.cpp, widget/charcode.cpp) ========

  // ======== Cipher (widget/cipher.cpp) ========

  // ======== Undo log (widget/undo.cpp) ========
  void undo_write_block(int type, int offset, const unsigned char* text, int n,
                        const unsigned char* attrs);

  // ======== Kill stack (widget/killstack.cpp) ========
  void write_killed_block(const unsigned char* text, int n, const unsigned char* attrs);

  // ======== Cursor motion and folding (widget/motion.cpp) ========

  // ======== Motion and mark commands (widget/motion_commands.cpp) ========

  // ======== Drawing (widget/drawing.cpp, widget/lines.cpp) ========
  int visible_lines = 0;
  int vshift = 0;
  int hscroll = 0;
  int line_height = 16;
  int ascent = 12;
  int font_size = 14;
  static constexpr int N_FONT_SLOTS = 21;
  int fonts[N_FONT_SLOTS] = {};
  int font_size_offsets[N_FONT_SLOTS] = {};
  int font_attrs[N_FONT_SLOTS] = {};
  unsigned int colours[32] = {};
  unsigned int mark_colours[8] = {};
  unsigned char mark_line_styles[8] = {};
  // styles[i]: font slot in the high byte, colour index in the low byte.
  unsigned short styles[32] = {};
  unsigned int background = 0;
  unsigned int selection_colour = 0;
  unsigned int selection_border_colour = 0;
  unsigned int highlight_colour = 0;
  unsigned int highlight_border_colour = 0;
  unsigned char submode_style = 255;
  int last_event = -1;
  // Selects the font of a style for measuring and drawing.
  void set_fl_font(int style);
  void draw() override;

  // ======== Events (widget/events.cpp) ========
  int handle(int event) override;

  // ======== Commands: one member per row of all_cmd ========
  // Each takes the numeric argument and a CommandArg (a key code below 369, or an
  // argument string); each is defined in the file of its concern, and commands
  // not built yet in widget/command_stubs.cpp.
  bool forward_char(int n, void* arg);
  bool backward_char(int n, void* arg);
  bool forward_word(int n, void* arg);
  bool end_word(int n, void* arg);
  bool backward_word(int n, void* arg);
  bool end_of_line(int n, void* arg);
  bool beginning_of_line(int n, void* arg);
  bool end_of_folded_line(int n, void* arg);
  bool beginning_of_folded_line(int n, void* arg);
  bool next_empty_line(int n, void* arg);
  bool prev_empty_line(int n, void* arg);
  bool next_line(int n, void* arg);
  bool prev_line(int n, void* arg);
  bool goto_line(int n, void* arg);
  bool prev_page(int n, void* arg);
  bool next_page(int n, void* arg);
  bool end_of_buffer(int n, void* arg);
  bool beginning_of_buffer(int n, void* arg);
  bool scroll_up(int n, void* arg);
  bool scroll_down(int n, void* arg);
  bool set_the_mark(int n, void* arg);
  bool swap_point_mark(int n, void* arg);
  bool set_a_mark(int n, void* arg);
  bool go_next_mark(int n, void* arg);
  bool find_closing_parenthesis(int n, void* arg);
  bool find_opening_parenthesis(int n, void* arg);
  bool find_closing_brace(int n, void* arg);
  bool find_opening_brace(int n, void* arg);
  bool find_closing_bracket(int n, void* arg);
  bool find_opening_bracket(int n, void* arg);
  bool next_underlined_word(int n, void* arg);
  bool prev_underlined_word(int n, void* arg);
  bool insert_chars(int n, void* arg);
  bool insert_numarg(int n, void* arg);
  bool insert_line_number(int n, void* arg);
  bool delete_char_cmd(int n, void* arg);
  bool rubout_char(int n, void* arg);
  bool delete_word(int n, void* arg);
  bool rubout_word(int n, void* arg);
  bool capitalise_word(int n, void* arg);
  bool lower_case_word(int n, void* arg);
  bool upper_case_word(int n, void* arg);
  bool new_line(int n, void* arg);
  bool twiddle_chars(int n, void* arg);
  bool adjust_paragraph(int n, void* arg);
  bool flatten_paragraph(int n, void* arg);
  bool flasher_parenthesis(int n, void* arg);
  bool new_line_indent(int n, void* arg);
  bool C_indent_line(int n, void* arg);
  bool open_line(int n, void* arg);
  bool self_replace(int n, void* arg);
  bool self_insert(int n, void* arg);
  bool tabulation(int n, void* arg);
  bool insert_octal(int n, void* arg);
  bool clear_buffer(int n, void* arg);
  bool wipe_point_mark(int n, void* arg);
  bool emacs_kill_lines(int n, void* arg);
  bool kill_lines(int n, void* arg);
  bool delete_lines(int n, void* arg);
  bool delete_beg_line(int n, void* arg);
  bool yank_cmd(int n, void* arg);
  bool yank_previous(int n, void* arg);
  bool expand_alias(int n, void* arg);
  bool replace_char(int n, void* arg);
  bool replace_string(int n, void* arg);
  bool insert_fontname(int n, void* arg);
  bool insert_colour(int n, void* arg);
  bool copy_cmd(int n, void* arg);
  bool paste_cmd(int n, void* arg);
  bool copy_buffer(int n, void* arg);
  bool reindent(int n, void* arg);
  bool undo(int n, void* arg);
  bool redo(int n, void* arg);
  bool undo_hist(int n, void* arg);
  bool load_file_cmd(int n, void* arg);
  bool load_same_file(int n, void* arg);
  bool open_file(int n, void* arg);
  bool read_file(int n, void* arg);
  bool insert_file(int n, void* arg);
  bool grep_file(int n, void* arg);
  bool write_file(int n, void* arg);
  bool save_same_file(int n, void* arg);
  bool save_macro(int n, void* arg);
  bool load_macro(int n, void* arg);
  bool export_to_PDF(int n, void* arg);
  bool view_PDF(int n, void* arg);
  bool forward_search_cmd(int n, void* arg);
  bool backward_search_cmd(int n, void* arg);
  bool forward_regexp_search(int n, void* arg);
  bool backward_regexp_search(int n, void* arg);
  bool search_forward_emoji(int n, void* arg);
  bool search_backward_emoji(int n, void* arg);
  bool query_replace(int n, void* arg);
  bool default_forward_search_cmd(int n, void* arg);
  bool close_window(int n, void* arg);
  bool unclose_window(int n, void* arg);
  bool new_window(int n, void* arg);
  bool adjust_window_size(int n, void* arg);
  bool split_window(int n, void* arg);
  bool toggle_pane(int n, void* arg);
  bool tab_to_window(int n, void* arg);
  bool window_to_tab(int n, void* arg);
  bool new_tab(int n, void* arg);
  bool select_next_tab(int n, void* arg);
  bool select_prev_tab(int n, void* arg);
  bool select_window(int n, void* arg);
  bool quit_the_editor(int n, void* arg);
  bool restart_the_editor(int n, void* arg);
  bool change_tab_equivalent(int n, void* arg);
  bool set_crypt_key(int n, void* arg);
  bool process_buffer(int n, void* arg);
  bool line_counter(int n, void* arg);
  bool word_counter(int n, void* arg);
  bool repeat_command(int n, void* arg);
  bool start_macro_learn(int n, void* arg);
  bool stop_macro_learn(int n, void* arg);
  bool exec_macro(int n, void* arg);
  bool exec_user_cmd(int n, void* arg);
  bool center_curline(int n, void* arg);
  bool copy_top_kstack(int n, void* arg);
  bool copy_line(int n, void* arg);
  bool copy_point_mark(int n, void* arg);
  bool pop_kill_stack(int n, void* arg);
  bool multiplier(int n, void* arg);
  bool debug(int n, void* arg);
  bool key_stroke(int n, void* arg);
  bool select_mode(int n, void* arg);
  bool unmodify_buffer(int n, void* arg);
  bool octal_display(int n, void* arg);
  bool show_help(int n, void* arg);
  bool explain_key(int n, void* arg);
  bool alternate_spelling(int n, void* arg);
  bool check_spelling(int n, void* arg);
  bool toggle_check_spelling(int n, void* arg);
  bool add_to_dict(int n, void* arg);
  bool invalid_command(int n, void* arg);
  bool toggle_line_numbers(int n, void* arg);
  bool change_fontsize(int n, void* arg);
  bool toggle_auto_mode(int n, void* arg);
  bool toggle_word_replace_mode(int n, void* arg);
  bool toggle_replace_mode(int n, void* arg);
  bool toggle_read_only(int n, void* arg);

  // ======== Command table and key tables (widget/commands.cpp, widget/keys.cpp) ========

  // ======== Key dispatch (widget/dispatch.cpp) ========

  // ======== Messages (widget/messages.cpp) ========
  void message(const char* format, ...) __attribute__((format(printf, 2, 3)));
  static void (*message_sink)(QuelmWidget*, const char*);  // stand-in until windows exist
  static std::string last_message;

  // ======== Options (widget/widget_options.cpp; set by the configuration) ========
  static unsigned int default_highlight_colour, default_highlight_border_colour;
  static unsigned int long_line_colour, default_fold_mark_colour, accented_colour,
      alt_lang_colour, misspell_colour, mult_spell_colour;
  static unsigned int default_background_colour, default_foreground_colour;
  static unsigned int mono_background_colour, mono_foreground_colour;
  static unsigned int lift_background, lift_colour, lift_motion_colour, active_lift_colour;
  static unsigned int default_selection_colour, default_selection_border_colour;
  static unsigned int mono_selection_colour, mono_selection_border_colour;
  static bool use_native_fsel, case_sensitive, highlight_all_found, alias_prefix,
      lift_always_visible, pdf_frame, pdf_page_number, scroll_full_screen,
      accented_variants_only, strict_accent_check, multiple_edit, select_do_copy, also_clipboard;
  static int checkpoint_interval, shape_timeout, default_font_size, pdf_font_size,
      default_monoline_font_size, lift_width, pdf_hmargin, pdf_vmargin, click_interval,
      wheel_normal, wheel_accel;
  static char* pdf_viewer_cmd;
  static int default_tab_equiv;
  static int mono_font, mono_bold_font, mono_italic_font, mono_bold_italic_font, sans_font,
      sans_italic_font, sans_bold_font, sans_bold_italic_font, serif_font, serif_italic_font,
      serif_bold_font, serif_bold_italic_font, symbol_font;
};
