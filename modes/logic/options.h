// Row types of the option tables and the where word of an assignment (no toolkit).
#pragma once

#include <cstdint>

enum class OptionType : int32_t {
  COLOUR = 0,     // unsigned int 0xRRGGBB00, low byte = line width << 4 | line style
  BOOLEAN = 1,    // bool
  INTEGER = 2,    // int
  STRING = 3,     // char*
  PATH_LIST = 4,  // char*, "dir(022):dir(027)"
  STYLE_LIST = 5,
  EMOJI_KEY = 6,
  SYMBOL_KEY = 7,
  MODIFIERS = 8,  // unsigned int mask
};

// One global option, bound to a program variable (and a second one for colour and integer pairs).
struct GOptionRec {
  const char* name;
  void* value;   // null for STYLE_LIST, EMOJI_KEY and SYMBOL_KEY
  void* value2;  // null when the option has one variable
  OptionType type;
  uint32_t where;  // (file index << 20) | line of the last assignment, 0 until set

  // The variables seen through their type; null when the row is of another type.
  unsigned int* colour_var() const { return typed<unsigned int>(OptionType::COLOUR, value); }
  unsigned int* colour_var2() const { return typed<unsigned int>(OptionType::COLOUR, value2); }
  bool* bool_var() const { return typed<bool>(OptionType::BOOLEAN, value); }
  int* int_var() const { return typed<int>(OptionType::INTEGER, value); }
  int* int_var2() const { return typed<int>(OptionType::INTEGER, value2); }
  char** string_var() const {
    return type == OptionType::PATH_LIST ? static_cast<char**>(value)
                                         : typed<char*>(OptionType::STRING, value);
  }
  unsigned int* modifiers_var() const { return typed<unsigned int>(OptionType::MODIFIERS, value); }

 private:
  template <class T>
  T* typed(OptionType t, void* v) const {
    return type == t ? static_cast<T*>(v) : nullptr;
  }
};

// One mode option: its name and the code that ModeInfo::mode_assign dispatches on.
struct ModeOption {
  const char* name;
  int16_t code;
};

constexpr int N_GLOBAL_OPTIONS = 76;
constexpr int N_FIXED_MODE_OPTIONS = 43;
constexpr int MAX_MODE_OPTIONS = 682;
constexpr int MAX_MODE_SLOTS = 64;
constexpr int MAX_CONFIG_FILES = 64;

// Codes of the four rows made for a style of code c (2..31): base + c - 2.
constexpr int STYLE_FONT_CODE = 43;
constexpr int STYLE_DELIMITER_CODE = 74;
constexpr int STYLE_COLOUR_CODE = 106;
constexpr int STYLE_SUBMODE_CODE = 138;
constexpr int FIRST_STYLE_CODE = 2;
constexpr int LAST_STYLE_CODE = 31;

// The where word: the file index takes 8 bits above the 20 bits of the line. Both saturate, so a
// long file never spills its line number into the file index.
constexpr uint32_t WHERE_LINE_BITS = 20;
constexpr uint32_t WHERE_LINE_MASK = (1u << WHERE_LINE_BITS) - 1;
constexpr uint32_t WHERE_FILE_MASK = 0xFF;
inline uint32_t make_where(int file_index, int line) {
  uint32_t f = file_index < 0 ? 0 : file_index > 0xFF ? 0xFF : static_cast<uint32_t>(file_index);
  uint32_t l = line < 0                                        ? 0
               : static_cast<uint32_t>(line) > WHERE_LINE_MASK ? WHERE_LINE_MASK
                                                               : static_cast<uint32_t>(line);
  return (f << WHERE_LINE_BITS) | l;
}
inline int where_file(uint32_t w) {
  return static_cast<int>((w >> WHERE_LINE_BITS) & WHERE_FILE_MASK);
}
inline int where_line(uint32_t w) {
  return static_cast<int>(w & WHERE_LINE_MASK);
}
