// A defmode block being read (ModeInfo), the parsers of mode-option values, and the hooks
// through which mode construction reaches the mode registry, dictionaries, aliases and fonts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "modes/logic/QuelmMode.h"
#include "modes/logic/mode_services.h"

// One defmode block, from its defmode keyword to its closing brace. Texts point at the values
// the statement parser stored (they live on and pass into the mode).
class ModeInfo {
 public:
  static constexpr unsigned int UNSET_COLOUR = 0xFFFFFFFFu;
  static constexpr uint32_t UNSET_FLAGS = 0x100;
  static constexpr uint8_t UNSET_JUMP_TYPE = 127;
  static constexpr int UNSET_LINE_SPACING = 10;
  enum BoolOption {
    INDENT_WITH_TABS,
    DISPLAY_LINE_NUMBER,
    AUTO_WRAP,
    AUTO_SPELL_CHECK,
    LANGUAGE_RECHECK,
    INFER_LANGUAGE,
    STOP_ON_COMMENT,
    N_BOOL_OPTIONS
  };
  struct BoolValue {
    uint8_t value;
    uint8_t is_set;
  };

  ModeInfo(const char* name, const char* base_name);
  ModeInfo(const ModeInfo&) = delete;
  ModeInfo& operator=(const ModeInfo&) = delete;

  // Stores one assignment of the block; value is a writable text that lives on.
  void mode_assign(const char* option, char* value);
  // Builds the mode, completes it from its base and registers it. Returns the mode, or null
  // when there is no registry to keep it (the mode is then freed).
  QuelmMode* post_process();

  const char* name;
  const char* base_name;  // null without ':'
  char* suffix = nullptr;
  char* include_directive = nullptr;
  char* magic = nullptr;
  char* process_command = nullptr;
  char* charset = nullptr;
  char* main_dictionary = nullptr;
  char* user_dictionary = nullptr;
  char* alt_dictionary = nullptr;
  char* word_delimiters = nullptr;
  ParagraphDelimiter* paragraph_delimiters = nullptr;
  char* colour_delimiters = nullptr;
  char* keytable = nullptr;
  char* keywords = nullptr;
  char* alias = nullptr;
  BoolValue bool_options[N_BOOL_OPTIONS] = {{1, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 0}, {0, 0}};
  uint8_t jump_type = UNSET_JUMP_TYPE;
  int priority = 5;
  int tabsize = -1;
  int wrap_column = -1;
  char* op_regex[QuelmMode::N_STYLE_SLOTS] = {};
  char* cl_regex[QuelmMode::N_STYLE_SLOTS] = {};
  uint32_t delim_flags[QuelmMode::N_STYLE_SLOTS];
  unsigned int user_font[QuelmMode::N_USER_FONTS];
  int user_font_offset[QuelmMode::N_USER_FONTS];
  uint8_t user_font_flag[QuelmMode::N_USER_FONTS];
  uint8_t user_font_offset_flag[QuelmMode::N_USER_FONTS];
  int screen_font[QuelmMode::N_STYLE_SLOTS];
  int pdf_font[QuelmMode::N_STYLE_SLOTS];
  unsigned int screen_colour[QuelmMode::N_STYLE_SLOTS];
  unsigned int pdf_colour[QuelmMode::N_STYLE_SLOTS];
  char* submode_name[QuelmMode::N_STYLE_SLOTS] = {};
  int line_spacing_offset = UNSET_LINE_SPACING;

 private:
  void assign_paragraph_delimiters(char* value);
  void assign_font(const char* option, int style, const char* value);
  void assign_colour(int style, const char* value);
};

// JumpType bits of a comma-separated word list; 0xFF (reported when report is set) for an
// unknown word.
int get_ul_list(const char* text, bool report);
// One delimiter row: "open" "close" hl_op hl_cl ck_sp nested. The two expressions are cut in
// place. False (reported when report is set) when a flag word or both expressions are missing.
bool decode(char*& op, char*& cl, uint32_t& flags, char* text, bool report);
// Font slot of a font word (mono, mono-bold, ..., symbol, user_font_1 ... user_font_8); -1 if none.
int name_font(const char* name);

// The toolkit font named exactly name, -1 when none, and the attribute word of a toolkit font
// (modes/mode_fonts_fltk.cpp; the program's font services).
int toolkit_font_index(const char* name);
int toolkit_font_attributes(int font);

// Makes defmode blocks into ModeInfo records, as the program does: the block entries of s.
void use_mode_blocks(ModeServices& s);
