// Every service the mode code asks of the rest of the program, in one place: the mode registry,
// what a mode loads beside its own settings, what a defmode block builds, and the widget's
// commands and key tables. The defaults (modes/logic/mode_services.cpp) do without: no mode
// registered, no dictionary, alias table or toolkit font loaded, a block read and checked but
// defining nothing, no command known. The program installs its own once at start-up
// (install_mode_services); tests install fakes and put the old ones back.
#pragma once

#include <string>
#include <vector>

#include "widget/logic/keys.h"

class ModeInfo;
class QuelmMode;
class QuelmWidget;

struct ModeServices {
  ModeServices();  // the defaults

  // ---- The registry ----
  QuelmMode* (*name2mode)(const char* name);  // the registered mode of that exact name, or null
  QuelmMode* (*first_mode)();                 // Fundamental, or null
  int (*n_modes)();
  QuelmMode* (*mode_at)(int i);  // null outside 0..n_modes()-1
  // Takes ownership of a finished mode (it may rename it); false when there is no registry to
  // keep it (the caller still owns it).
  bool (*add_mode)(QuelmMode* mode);
  // What the widget asks of the registry: the names of the registered modes in order
  // (select-mode's choice), installing the mode of a registry index with its colours, and
  // installing a buffer's main mode again after undo brought another one back.
  std::vector<std::string> (*mode_names)();
  void (*apply_mode)(QuelmWidget* w, int index);
  void (*reinstall_mode)(QuelmWidget* w, QuelmMode* mode);

  // ---- What a mode loads beside its own settings ----
  // Loads or shares the dictionary named name (as written in the configuration) into mode's
  // fields of kind 0 main, 1 alternate, 2 personal.
  void (*load_dictionary)(QuelmMode* mode, const char* name, int kind);
  // Builds mode's alias table from the expanded alias text.
  void (*make_alias_table)(QuelmMode* mode, char* text);
  // The toolkit font named exactly name, -1 when none.
  int (*font_index)(const char* name);
  // The attribute word of a toolkit font (0 without one).
  int (*font_attributes)(int font);

  // ---- Blocks made by `defmode` (the configuration's statements call these) ----
  // A new record for the block: its name and the base mode's name (null without ':').
  ModeInfo* (*create)(const char* name, const char* base_name);
  // One assignment of the block; value is a writable NUL-terminated copy that lives on.
  void (*mode_assign)(ModeInfo* mode, const char* option, char* value);
  // Builds and registers the mode at the end of a block read with exec true.
  void (*post_process)(ModeInfo* mode);
  // Frees the record, after every block.
  void (*destroy)(ModeInfo* mode);
  // The value of the global option styles, between begin_style_options and end_style_options.
  void (*get_styles)(char* value);

  // ---- The widget's commands and key tables ----
  // The function of the command named exactly name in the widget's command table, or null
  // (the steps of a defcmd block). Without the widget no name is a command.
  CommandFn (*command_named)(const char* name);
  // The names of the widget's commands in the table's order, the hidden rows left out (a
  // keyword list's $commands$).
  std::vector<std::string> (*command_names)();
  // The key table of a new mode: base (the table of the mode named after ':'), else the
  // default table, with the bindings of keytable (null for none) applied to a copy of it. owns
  // is set when the result is that copy, which the mode frees with delete_keymap. Without the
  // widget: base as it is, owned by no mode.
  QuelmMap* (*mode_keymap)(QuelmMap* base, const char* keytable, bool& owns);
  void (*delete_keymap)(QuelmMap* table);
};
extern ModeServices mode_services;

// Installs the program's services: the registry of EditorSettings, ModeInfo for mode blocks,
// the dictionary code, the toolkit's fonts and the widget's command table
// (modes/mode_registry.cpp). Start-up does it once; tests and benchmarks do it in their set-up.
void install_mode_services();
