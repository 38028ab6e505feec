// A mode: the per-language settings of buffers (colouring, keys, indentation,
// delimiters, dictionaries), and the process-wide option tables.
#pragma once

#include <cstdint>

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

  QuelmMode() = default;
  explicit QuelmMode(const char* mode_name) : name(mode_name) {}

  // ---- Colouring (modes/colouring.cpp) ----
  // Colours [start, end) of w's buffer whose attributes begin at attr.
  void filter_buffer(QuelmWidget* w, unsigned char* start, unsigned char* attr, unsigned char* end);
  // Colours the logical line holding point.
  void filter_curline(QuelmWidget* w, unsigned char* point, unsigned char* attr_point,
                      unsigned char* end, unsigned char* start);

  // ---- Option tables (modes/options.cpp) ----
};
