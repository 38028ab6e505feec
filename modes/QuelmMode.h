// A mode: the per-language settings of buffers (colouring, keys, indentation,
// delimiters, dictionaries), and the process-wide option tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "modes/options.h"

class QuelmWidget;
struct QuelmMap;

class QuelmMode {
 public:
  // ---- Mode settings read by the editor widget (modes/QuelmMode.cpp) ----
  // Until modes are built from the configuration, the two built-in modes
  // (Fundamental and MonoLine) carry these defaults.
  const char* name = "Fundamental";
  const char* word_delimiters = " \t\n,;:.!?'\"()[]{}<>=+-*/\\|&^%$#@~`";
  int tab_equiv = 8;
  bool indent_with_tabs = false;
  int line_spacing_offset = 0;
  bool display_line_number = false;
  bool auto_wrap = false;
  int wrap_column = 0;
  QuelmMap* keymap = nullptr;

  // ---- Read by the editing commands (widget/editing_commands.cpp) ----
  static constexpr int N_STYLE_SLOTS = 160;
  // Opening and closing expressions of each style's delimiters, or null.
  const char* op_regex[N_STYLE_SLOTS] = {};
  const char* cl_regex[N_STYLE_SLOTS] = {};
  bool has_quote_style = false;                // some style opens with a quote
  static inline int block_comment_idx = 0;     // style code of block comments, 0 = none
  static inline bool stop_filtering = false;   // colouring after edits suspended

  // ---- Read by the motion commands (widget/motion_commands.cpp) ----
  // UnderlineKind bits visited by next- and prev-underlined-word (bit k: kind k).
  unsigned char jump_type = 15;

  QuelmMode() = default;
  explicit QuelmMode(const char* mode_name) : name(mode_name) {}

  // ---- Colouring (modes/colouring.cpp) ----
  // Colours [start, end) of w's buffer whose attributes begin at attr.
  void filter_buffer(QuelmWidget* w, unsigned char* start, unsigned char* attr, unsigned char* end);
  // Colours the logical line holding point.
  void filter_curline(QuelmWidget* w, unsigned char* point, unsigned char* attr_point,
                      unsigned char* end, unsigned char* start);

  // ======== Configuration lexer (modes/lexer.cpp, modes/expressions.cpp) ========
  // Tokens and conditions are free functions of modes/lexer.h.
  static bool exit_on_syntax;      // a diagnostic ends the process (rc file, built-in text)
  static bool syntax_error;        // set by a diagnostic that did not end the process
  static const char* config_file;  // name of the text being read, shown in diagnostics
  // Prints the version and the predefined variables on stderr (the -v switch).
  static void dump_variables();

  // ======== Option tables (modes/options.cpp) ========
  static GOptionRec g_options[N_GLOBAL_OPTIONS];
  static ModeOption options[MAX_MODE_OPTIONS];
  static int n_options;
  // Per mode slot, where each mode option was set (same form as GOptionRec::where).
  static std::vector<uint32_t> md_line_num[MAX_MODE_SLOTS];
  static char* included_files[MAX_CONFIG_FILES];  // owned copies; entry 0 is the rc file
  static int n_included_files;
  static bool show_config_file;
  static char* linecomment_name;
  static char* blockcomment_name;

  // Sorts g_options by name once (byte order), before the first parse and any look-up.
  static void sort_global_options();
  static int get_global_option_index(const char* name);
  // Line of the option's last assignment and its file (null when no file is recorded); -1 when
  // there is no such option. An option never set gives line 0 of file 0.
  static int get_global_option_ln(const char* name, const char*& file);
  static int get_mode_option_index(const char* name);
  static int get_mode_option_ln(const char* name, const char*& file, int& row, int mode_slot);
  static int get_mode_option_ln(int code, const char*& file, int& row, int mode_slot);
  // Where an assignment read now is: the file being read and config_line_number.
  static uint32_t current_where();
  static void set_mode_option_where(int mode_slot, int row, uint32_t where);
  // Records a configuration file; its index, or -1 with a diagnostic when 64 are recorded.
  static int add_included_file(const char* path);
  static void alloc_md_line_num();
  static void trim_md_line_num(int n_modes);

  // Styles: the four mode options of one style name. begin_style_options refuses (with a
  // diagnostic) a second styles option or one after the first mode definition.
  static bool begin_style_options();
  static bool add_style_options(const char* style_name, int style_code);
  static bool end_style_options();  // sorts; false after reporting a duplicate name
  // "LineCommentStyle" -> "line_comment"; false when the name does not fit out.
  static bool style_to_attr(const char* style_name, char* out, std::size_t size);

  // Modifier words of a mask, "Ctrl+Shift+Alt+Meta" order; buf holds 64 bytes.
  static char* mod2str(int mask, char* buf);
  // A pop-up key spec, such as "Shift+Alt_R"; buf holds 64 bytes.
  static char* pop_modifier2str(int spec, char* buf);
  // The option's current value as a configuration line, "name = value".
  static std::string global_option_line(int row);

  // Back to the state before any configuration (tables only, not the option variables).
  static void reset_option_tables_for_tests();

  // ======== Configuration statements (modes/statements.cpp) ========
  // Variables, user commands and mode-block hooks are in modes/statements.h.
  static constexpr int INCLUDE_STACK_SIZE = 64;
  // The include stack, filled from the top down: cfsp and lnsp point at the last pushed entry.
  static const char* cf_stack[INCLUDE_STACK_SIZE];
  static int ln_stack[INCLUDE_STACK_SIZE];
  static const char** cfsp;
  static int* lnsp;
  // Slot in included_files of the text being read (the including file again once an include is
  // done); where words of assignments take it.
  static int current_file_index;
  // Parses a NUL-terminated configuration text, statement by statement, until its end.
  static void anasyn(char* text);
  // Reads a whole open file (at most MAX_CONFIG_FILE_SIZE bytes) and parses it.
  static void anasyn(FILE* file);
  // One statement; with exec false it is checked but changes nothing.
  static void parse_inst(char*& p, bool exec, bool in_defmode);
  static void parse_inst(const char*& p, bool exec, bool in_defmode);
  // Saves config_file and config_line_number and starts name at line 0; a push on a full stack
  // changes nothing and returns false, and its pop then restores nothing.
  static bool push_config_file(const char* name);
  static void pop_config_file();
};
