// Option editing from the manual: the services it asks of the windows, and the pieces of the
// editors that need no window (no toolkit here; shell/option_editing_services.cpp installs the
// real services, tests install scripted ones).
#pragma once

#include <string>
#include <vector>

class QuelmMode;

// Kinds of question asked in the help window's prompt.
enum class OptionQuestion { NUMBER, TEXT, FILE_NAME, CHOICE };

struct OptionEditingServices {
  OptionEditingServices();  // the defaults: no window, no answers, nothing shown

  // Asks in the help window's prompt. initial is the text shown at first (TEXT and NUMBER),
  // the item to start at (CHOICE) or the directory to start in (FILE_NAME); items are a
  // CHOICE's entries; pattern a FILE_NAME's file-name pattern. False when cancelled.
  bool (*ask)(OptionQuestion kind, const char* label, const std::string& initial,
              const std::vector<std::string>& items, const char* pattern, std::string& answer);
  // The colour chooser on c1 (and c2): the new value's text, or null when cancelled or unchanged.
  const char* (*edit_rgb)(const char* label, unsigned* c1, unsigned* c2);
  // The help window's status line.
  void (*status)(const char* text);
  // Generates the manual again (values shown change).
  void (*update_help)();
  // Makes sure the configuration file in slot index has a view in the configuration window
  // (a new window or a further tab, read-only, marked as a configuration file).
  void (*ensure_view)(int index);
  // Loads the file of slot index into its view at line (1-based), read-only and unmodified,
  // and gives the keyboard focus back to the help window.
  void (*show_file)(int index, int line);
  // Makes a changed global option (its variable's address) visible in every window.
  void (*show_global_changes_effect)(void* var);
  // Every editor widget of every window installs its current mode again and is redrawn.
  void (*reinstall_modes)();
  // The toolkit's font names, in font-number order.
  std::vector<std::string> (*toolkit_fonts)();
};
extern OptionEditingServices option_editing_services;

// The value of a colour option as text: "#rrggbb #rrggbb" with a second colour,
// "#rrggbb [style width]" for a styled line colour, else "#rrggbb". buf holds 32 bytes.
const char* colour_option_text(char* buf, unsigned int c, const unsigned int* c2);

// The names of screen fonts, indexed by font slot.
extern const char* const font_slot_names[21];

// The words of JumpType bits joined by ", ", in the order misspell, mult_spell, accented, alt_lang.
std::string jump_type_words(unsigned bits);
