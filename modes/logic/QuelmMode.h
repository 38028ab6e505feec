// A mode: the per-language settings of buffers (colouring, keys, indentation,
// delimiters, dictionaries), and the process-wide option tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "modes/logic/options.h"

class QuelmWidget;
struct QuelmMap;
struct Alias;
class ModeInfo;
struct CompletionSource;

// One slot of a mode's keyword table.
struct KeywordEntry {
  char* word;  // owned (new[]); null = empty slot
  int len;     // -2: an empty pattern slot, or a word removed from the hashed part
  int style;   // style code
  int aux;     // KeywordMarker action: NextStyle (">"), NextStyle + 100 ("-"), -NextStyle ("<")
  int flag;    // the last argument of intern
};
constexpr int KEYWORD_NO_MARKER = 123456;

// One item of a mode's paragraph_delimiters; an array ends with a null regex.
enum ParagraphKind : uint8_t { PAR_IND = 0, PAR_NOIND = 1, NOT_PAR = 2 };
struct ParagraphDelimiter {
  char* regex;
  uint8_t kind;
};

// A row of the style-name table.
struct StyleName {
  char* name;
  int16_t code;      // 0-31
  int16_t is_alias;  // 1 when the row shares another row's code
};

// Bits of a style's delimiter flags.
enum DelimiterFlag : uint8_t { HL_OP = 1, HL_CL = 2, CK_SP = 4, NESTED = 8 };
// Bits of the option jump_type.
enum JumpType : uint8_t { MISSPELL = 2, MULT_SPELL = 4, ACCENTED = 8, ALT_LANG = 16 };

class QuelmMode {
 public:
  // ---- Mode settings read by the editor widget (filled by modes/logic/mode_construction.cpp) ----
  // The two built-in modes (Fundamental and MonoLine) carry these defaults.
  const char* name = "Fundamental";
  const char* word_delimiters = " \t\n,;:.!?'\"()[]{}<>=+-*/\\|&^%$#@~`";
  int tab_size = 4;  // the tab width the widget takes when the mode is installed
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
  bool has_quote_style = false;               // some style opens with a quote
  static inline int block_comment_idx = 0;    // style code of block comments, 0 = none
  static inline bool stop_filtering = false;  // colouring after edits suspended

  // ---- Read by the motion commands (widget/motion_commands.cpp) ----
  // UnderlineKind bits visited by next- and prev-underlined-word (bit k: kind k).
  unsigned char jump_type = 15;

  QuelmMode() = default;
  explicit QuelmMode(const char* mode_name) : name(mode_name) {}
  // A mode owns the texts, tables and key table it made; it is never copied.
  QuelmMode(const QuelmMode&) = delete;
  QuelmMode& operator=(const QuelmMode&) = delete;
  ~QuelmMode();

  // ======== Colouring (modes/logic/colouring.cpp; the entry points that take the widget in
  // widget/colouring_widget.cpp; the automaton in modes/logic/colour_automaton.h) ========
  static constexpr unsigned int NO_BUFFER = 0x100000;  // a buffer number no buffer has
  // Colours the whole buffer [start, end) of w whose attributes begin at attr (after loading, a
  // change of mode, multi-line edits). Nothing while stop_filtering is set.
  void filter_buffer(QuelmWidget* w, unsigned char* start, unsigned char* attr, unsigned char* end);
  // filter_buffer of w's whole buffer, begun and left under way (start_filter_text).
  void start_filter_buffer(QuelmWidget* w);
  // Colours the logical line holding point after an edit confined to it, and the whole buffer
  // when the style carried by the line's newline changed.
  // The changed bytes [from, to), when given, let a long line be coloured around them only.
  void filter_curline(QuelmWidget* w, unsigned char* point, unsigned char* attr_point,
                      unsigned char* end, unsigned char* start, unsigned char* from = nullptr,
                      unsigned char* to = nullptr);
  // filter_buffer for the buffer numbered buffer_id, whose include names are relative to dir;
  // report (may be null) shows a message.
  void filter_text(unsigned int buffer_id, const char* dir, unsigned char* start,
                   unsigned char* attr, unsigned char* end, void (*report)(void*, const char*),
                   void* report_arg);
  // filter_curline without the widget; true when the whole buffer was coloured again.
  // With the buffer's number, a long line is coloured around [from, to) only.
  bool filter_line(unsigned char* point, unsigned char* start, unsigned char* attr,
                   unsigned char* end, unsigned char* from = nullptr, unsigned char* to = nullptr,
                   unsigned int buffer_id = NO_BUFFER);
  // Colouring after an edit of w that inserted or removed newlines in [from, to) of the text:
  // the lines from there until the colouring settles, or the whole buffer as filter_buffer.
  // With in_steps, a whole colouring it needs is begun and left under way (start_filter_text).
  void filter_edit(QuelmWidget* w, unsigned char* start, unsigned char* attr, unsigned char* end,
                   unsigned char* from, unsigned char* to, bool in_steps = false);
  // filter_edit without the widget (filter_text's arguments, then the changed range).
  void filter_range(unsigned int buffer_id, const char* dir, unsigned char* start,
                    unsigned char* attr, unsigned char* end, unsigned char* from, unsigned char* to,
                    void (*report)(void*, const char*), void* report_arg, bool in_steps = false);
  // Moves on at each change of a mode's keyword table and at each change of attributes made
  // outside colouring (folding): colouring only part of a buffer relies on neither having
  // happened since its last whole colouring.
  static inline unsigned long colour_epoch = 0;
  // Colours [text, end) (taken as the whole text) from style with no enclosing style.
  void colorise_buffer(unsigned char* text, unsigned char* attr, unsigned char* end, int style,
                       bool full_pass);

  // ---- A whole colouring in steps (modes/logic/colouring.cpp) ----
  // A loaded buffer is coloured in steps: what its window shows first, the rest while the
  // program is idle. At most one such pass is under way. Anything else that colours finishes it
  // first, and so must anything that changes a buffer or reads its colours: the results are
  // those of colouring at once.
  // filter_text, begun and left under way (nothing is coloured yet). With may_park (a text
  // just loaded, whose view then waits to begin again should the parked pass change styles), a
  // pass of another buffer under way gives way and goes on later; otherwise it is finished.
  void start_filter_text(unsigned int buffer_id, const char* dir, unsigned char* start,
                         unsigned char* attr, unsigned char* end,
                         void (*report)(void*, const char*), void* report_arg,
                         bool may_park = false);
  // After a whole colouring of the buffer that changed the keyword table (names learned late
  // in it colour their earlier uses only in a second pass): a second whole pass, under way, so
  // that the next edit finds the buffer settled. It can be given up: the attributes then are
  // as before it, and the buffer stays unsettled. False (nothing begun) when the buffer is
  // settled already, or was not the last one coloured whole with this mode.
  bool start_settling(unsigned int buffer_id, unsigned char* start, unsigned char* attr,
                      unsigned char* end);
  // The buffer's attributes hold the whole colouring that the mode and its table give now.
  bool settled_colouring(unsigned int buffer_id) const;
  // A pass is under way (of the buffer whose text begins at start, when given).
  static bool colouring_pending(const unsigned char* start = nullptr);
  // The text of the buffer whose pass is under way, or null.
  static const unsigned char* colouring_buffer();
  // Runs the pass of the buffer at start, if under way, until the attributes before upto are
  // final.
  static void colour_through(const unsigned char* start, const unsigned char* upto);
  // Runs the pass under way on by about bytes; [from, to) is what this coloured. False when
  // none was under way.
  static bool colour_some(long bytes, const unsigned char*& from, const unsigned char*& to);
  // Runs a first pass to its end; gives up a settling one (the attributes are as before it).
  static void finish_colouring();
  // The pass of the buffer at start (any buffer when null) with mode (any when null) is
  // dropped: its buffer goes, or its text is replaced whole.
  static void drop_colouring(const unsigned char* start, const QuelmMode* mode = nullptr);
  // Before an edit that changes [from, to) of the buffer at start: true when the pass under
  // way of that buffer goes on through the edit (colour_in_pass then colours it). An edit well
  // ahead of the pass's position needs no colours yet; before an edit behind it or near it, the
  // pass colours on a margin past the edit's line. A settling pass is given up (false).
  static bool colouring_before_edit(const unsigned char* start, const unsigned char* from,
                                    const unsigned char* to);
  // After such an edit: [from, to) holds the changed bytes (null: point), line_only when the
  // edit kept the newlines of the line of point. Ahead of the position, the pass only learns that
  // the text moved; behind it, the edit's lines are coloured until the colouring is as before, and
  // when that is not so before the position, the pass goes on from the edit's lines. False (the
  // pass finished first) when the pass is of another mode or arrays.
  bool colour_in_pass(unsigned char* start, unsigned char* attr, unsigned char* end,
                      unsigned char* point, unsigned char* from, unsigned char* to, bool line_only);
  // Where the pass under way has come to, or null.
  static const unsigned char* colouring_position();
  // A first pass under way gives way to the next buffer loaded instead of running to its end
  // (at most one does): it goes on with its own copy of the keyword table, in steps
  // (colour_parked_some, colour_parked_through), and its end makes the attributes a colouring at
  // once gives. Anything that colours a buffer other than the one loaded next ends it first.
  // A parked pass is under way (of the buffer whose text begins at start, when given).
  static bool colouring_parked(const unsigned char* start = nullptr);
  // Whether a parked pass gave way to another buffer than buffer_id: anything buffer_id
  // begins would first finish that pass at once.
  static bool colouring_parked_for_another(unsigned int buffer_id);
  // colour_some and colour_through for the parked pass (upto null: to its end).
  static bool colour_parked_some(long bytes, const unsigned char*& from, const unsigned char*& to);
  static void colour_parked_through(const unsigned char* start, const unsigned char* upto);
  // Where the parked pass has come to, or null.
  static const unsigned char* parked_position();
  static void finish_parked_colouring();
  // The buffer to colour again whole, if any (taken once), or NO_BUFFER: the parked pass gave
  // listed keywords other styles than the next buffer's colouring began with.
  static unsigned int take_colouring_restart();

  // ======== Configuration lexer (modes/logic/lexer.cpp, modes/logic/expressions.cpp) ========
  // Tokens and conditions are free functions of modes/lexer.h.
  static bool exit_on_syntax;      // a diagnostic ends the process (rc file, built-in text)
  static bool syntax_error;        // set by a diagnostic that did not end the process
  static const char* config_file;  // name of the text being read, shown in diagnostics
  // Prints the version and the predefined variables on stderr (the -v switch).
  static void dump_variables();

  // ======== Option tables (modes/logic/options.cpp) ========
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

  // Option editing from the manual. Cleared when a configuration file's view is made
  // writable, so that the file is not edited from two places at once.
  static bool allow_edit_config;
  static void edit_global_option(char* name);
  static void edit_mode_option(QuelmMode* mode, int row, char* file, int line);
  // The current value of a mode option as the manual shows it; buf holds 1024 bytes.
  char* get_mode_option_value(int row, char* buf);
  // A colour option as text, "#rrggbb", "#rrggbb #rrggbb" or "#rrggbb [style width]".
  static char* rgb_option2string(char* buf, unsigned int c, unsigned int* c2);
  // Apply a value given as text to the running program (option edits, their undo and redo):
  // a global option of row, or a mode option of row on this mode and the modes that took it
  // from this one. False when the text was refused (a message in the help status line).
  static bool unre_global_option(int row, const char* text);
  bool unre_mode_option(int row, const char* text);
  // Makes a changed global option (the address of its variable) visible in every window.
  static void show_global_changes_effect(void* var);
  // The colour chooser on c1 (and c2): the new value's text, or null when cancelled or
  // unchanged (held in a static buffer until the next call).
  static const char* edit_rgb_option(const char* label, unsigned int* c1, unsigned int* c2);

  // ======== The manual's templates, filled (help/manual.cpp) ========
  // Each appends its template (tmpl, len bytes) to out with the current values in its slots,
  // and returns the number of bytes appended: 1 the global options, 2 and 3 mode options.
  static std::size_t update_man1(std::string& out, const char* tmpl, std::size_t len);
  static std::size_t update_man2(std::string& out, const char* tmpl, std::size_t len);
  static std::size_t update_man3(std::string& out, const char* tmpl, std::size_t len);

  // ======== Configuration statements (modes/logic/statements.cpp) ========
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

  // ======== Mode definitions and construction (modes/logic/mode_definitions.cpp,
  // modes/logic/mode_construction.cpp, modes/logic/keyword_table.cpp,
  // modes/logic/re_match.cpp) ========
  static constexpr int N_STYLES = 32;  // style codes 0-31
  static constexpr int N_USER_FONTS = 8;
  static constexpr int KEYWORD_HASH_SIZE = 4096;
  static constexpr int N_KEYWORD_PATTERNS = 64;
  static constexpr int KEYWORD_TABLE_SIZE = KEYWORD_HASH_SIZE + N_KEYWORD_PATTERNS;
  static constexpr int KEYWORD_HASH_STEP = 41;
  static constexpr int MAX_EXPANDED_LIST = 65536;  // keyword and alias texts after $name expansion

  // The finished mode of a defmode block (or a built-in one). Texts are null and ints -1 when
  // unset; unset values come from the base mode (the mode named base_name, else the first
  // registered mode).
  QuelmMode(const char* name, const char* word_delimiters, const char* keytable,
            const char* colour_delimiters, const char* keywords, const char* alias,
            const char* main_dictionary, const char* suffix, const char* include_directive,
            const char* magic, const char* const* submode_name, const char* charset,
            const char* base_name, int wrap_column, int auto_wrap, int auto_spell_check,
            const char* user_dictionary, const char* alt_dictionary, int display_line_number,
            int tabsize, int indent_with_tabs);

  KeywordEntry* keyword_table = nullptr;  // KEYWORD_TABLE_SIZE slots, owned, or null
  const char* colour_delimiters = " \t\n";
  unsigned char delim_flags[N_STYLE_SLOTS] = {};  // DelimiterFlag bits per style code
  Alias* aliases = nullptr;
  int n_aliases = 0;
  Alias* main_dict = nullptr;
  int n_main_dict = 0;
  uint16_t* main_freq = nullptr;
  Alias* alt_dict = nullptr;
  int n_alt_dict = 0;
  uint16_t* alt_freq = nullptr;
  Alias* user_dict = nullptr;
  int n_user_dict = 0;
  QuelmMode* base_mode = nullptr;  // the mode named after ':', else null
  bool utf8 = false;
  bool auto_spell_check = false;
  bool language_recheck = false;
  bool infer_language = true;
  bool stop_on_comment = false;
  ParagraphDelimiter* paragraph_delimiters = nullptr;
  const char* suffix = nullptr;
  const char* include_directive = nullptr;
  const char* magic = nullptr;
  const char* process_command = nullptr;
  int priority = 5;
  float score = 0;                           // scratch of mode choice
  unsigned int style_colour[N_STYLES] = {};  // 0xRRGGBB00; entry 0 foreground, 1 fold mark
  unsigned int pdf_colour[N_STYLES] = {};
  unsigned int pdf_font[N_STYLES] = {};
  uint16_t style_font[N_STYLES] = {};  // screen font slot in the low byte, colour entry in the high
  int user_font[N_USER_FONTS] = {};
  int user_font_offset[N_USER_FONTS] = {};
  int user_font_attr[N_USER_FONTS] = {};
  QuelmMode* submode[N_STYLE_SLOTS] = {};  // resolved once every mode exists
  const char* submode_name[N_STYLE_SLOTS] = {};
  unsigned int main_lang = 127, alt_lang = 127;  // Language, 127 unknown
  // Where each inheritable value came from: the base mode it was copied from, or null when the
  // mode's own block gave it (the manual shows it).
  struct InheritedFrom {
    QuelmMode* colour_delimiters;
    QuelmMode* op_regex[N_STYLE_SLOTS];
    QuelmMode* cl_regex[N_STYLE_SLOTS];
    QuelmMode* delim_flags[N_STYLE_SLOTS];
    QuelmMode* screen_colour[N_STYLE_SLOTS];
    QuelmMode* pdf_colour[N_STYLE_SLOTS];
    QuelmMode* pdf_font[N_STYLE_SLOTS];
    QuelmMode* screen_font[N_STYLE_SLOTS];
    QuelmMode* submode[N_STYLE_SLOTS];
    QuelmMode *line_spacing, *paragraph_delimiters, *stop_on_comment, *infer_language,
        *language_recheck, *display_line_number, *tab_size, *indent_with_tabs, *word_delimiters,
        *auto_wrap, *auto_spell_check, *wrap_column, *charset, *main_dictionary, *alt_dictionary,
        *user_dictionary;
  };
  InheritedFrom inherited_from = {};
  unsigned char user_font_flag[N_USER_FONTS] = {};
  unsigned char user_font_offset_flag[N_USER_FONTS] = {};
  bool owns_keymap = false;  // keymap is this mode's own copy

  // A copy of text that lives as long as the mode.
  char* keep_text(const char* text);
  char* keep_text(const char* text, std::size_t n);

  // Styles and their names.
  static StyleName style_names[N_STYLE_SLOTS];
  static int n_style_names;
  static int n_style_code;      // next free style code, from 2
  static int line_comment_idx;  // style code of line comments, 0 = not known
  // The eight default user fonts and size offsets of a block (Fundamental's).
  static int st_user_font[N_USER_FONTS];
  static int st_user_font_sizes[N_USER_FONTS];
  static void get_styles(char* value);
  // Gives names[0] the next style code and the other names (aliases) the same; true on error.
  static bool make_style_options(char** names, int count);
  static int string2style(const char* name);  // 0 (reported) for an unknown name
  static const char* style2string(int code);
  static bool check_comment_style(bool warn);
  // Whether mode's line comment opens at p (bounded by end): folding keeps a comment after the
  // last blank of a folded line. False for a null mode or one without a line comment.
  static bool line_comment_opens(const QuelmMode* mode, const unsigned char* p,
                                 const unsigned char* end);

  // Keyword table.
  static int hash(const char* word, int len);
  // Slot of word: with style >= 0 inserted when absent; with a negative style only looked up.
  // -1 when absent (look-up) or when the table is full (insert).
  int intern(const char* word, int style, int len, int flag);
  int get_one_char_keyword(unsigned char c) const;
  // Frees the word of a hashed slot and marks it removed (look-ups go on past it).
  void remove_keyword(int slot);
  // A colouring found the table full: names names (more than that with at_least) were not
  // learned. Said on the standard error once in the table's life: a large file meets the full
  // table at every further name, and the user needs to hear it once, with the count.
  void tell_keyword_overflow(std::size_t names, bool at_least);
  // A keyword table held aside, with its look-up summary: the names a colouring learned, while
  // another buffer's colouring uses the mode's own table. Frees what it holds.
  struct KeywordTableCopy {
    KeywordEntry* table = nullptr;
    std::vector<uint64_t> bits;
    bool stale = false;
    int free_slots = 0;
    KeywordTableCopy() = default;
    KeywordTableCopy(const KeywordTableCopy&) = delete;
    KeywordTableCopy& operator=(const KeywordTableCopy&) = delete;
    ~KeywordTableCopy();
  };
  // The mode's table copied into out (words and all).
  void copy_keyword_table(KeywordTableCopy& out) const;
  // The mode's table and other exchanged, without copying a word.
  void swap_keyword_table(KeywordTableCopy& other);
  void make_keyword_table(const char* list);

  // The anchored matcher (modes/logic/re_match.h): matched length or group length, 0 for none.
  static const unsigned char* the_match;  // start of the group (or of the match) found last
  static int re_match(const char* pattern, const unsigned char* text, const unsigned char* end);
  static int re_match(const char* pattern, const char* text);  // NUL-terminated text
  static int re_length(char* pattern, bool& fixed);
  static int xre_match(const char* list, const unsigned char* text, const unsigned char* end);

  // ======== Dictionaries (modes/logic/dictionary.cpp; types in modes/logic/dictionary.h) ========
  static struct Dictionary* all_dicts;  // one record per file, in load order
  // Marker words of each language (null-ended rows), codes ("fre") and names, Latin-1.
  static const char* const lang_words[6][4];
  static const char* const lang_code[6];
  static const char* const lang_name[6];
  struct Dictionary* user_record = nullptr;  // the personal dictionary this mode loaded itself
  // The records of the main and alternate dictionaries (own or inherited), also when their
  // files are missing: a check that needs them makes them (provide_dictionaries).
  struct Dictionary* main_record = nullptr;
  struct Dictionary* alt_record = nullptr;
  // Loads or shares the dictionary at path (already expanded) into the copies of kind
  // (DictKind); a null or empty path clears them.
  void load_dictionary(const char* path, int kind);
  // Rows of a text (see build_alias_table); the table and the block are new[] and the
  // caller's; without text_block the block is kept until exit.
  static Alias* make_alias_table(unsigned char* text, int& count, bool sort,
                                 unsigned char** text_block, bool dedupe, bool* sorted_out);
  // Writes the use counts of every language dictionary to its frequencies file.
  static void save_frequencies();
  // Adds a word to the personal dictionary: 0 done, 1 no personal dictionary, 2 cannot write
  // it, 3 cannot read it back.
  int add_to_dict(const unsigned char* word, int len);

  // ======== Completion candidates (modes/logic/completion.cpp; types in
  // modes/logic/completion.h) ========
  // The first candidate of a source (stage 0 aliases, 1 the buffer's words, 2 the personal
  // dictionary, 3 the chosen language dictionary by use count) for the len bytes of prefix;
  // null when there is none. whole_key: aliases match their whole key only.
  Alias* get_first(const unsigned char* prefix, int len, CompletionSource& src, int stage,
                   bool whole_key);
  // The candidate after current in the same source, or null.
  Alias* get_next(const unsigned char* prefix, int len, CompletionSource& src, Alias* current,
                  int stage, bool whole_key);

 private:
  std::vector<char*> owned_texts_;
  // A summary of the words in the hashed slots (two bits of a hash per word) and the count of
  // free hashed slots: a word that is not in the table is told at once, where the probe
  // sequence of a nearly full table would walk most of its slots. Rebuilt after removals.
  mutable std::vector<uint64_t> word_bits_;
  mutable bool word_bits_stale_ = false;
  int free_slots_ = 0;
  bool overflow_told_ = false;  // tell_keyword_overflow has spoken
  void new_keyword_table();
  bool may_hold(const char* word, int len) const;
  void note_word(const char* word, int len) const;
  // How the key table this mode owns is freed: by the services that made it, even when others
  // were installed since.
  void (*delete_keymap_)(QuelmMap* table) = nullptr;
};
