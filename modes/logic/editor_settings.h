// The editor window's statics that the configuration and the widget read: its options, the
// environment recorded at start-up and the mode registry. QuelmEdit (shell/QuelmEdit.h)
// derives from EditorSettings, so above the modes they are EditorSettings::gui_font_size,
// EditorSettings::the_modes...; the prompt line's options are Query's the same way, and the
// widgets' built-in modes are QuelmWidget's.
#pragma once

#include <string>

class QuelmMode;

struct EditorSettings {
  // ======== Options (modes/logic/editor_settings.cpp; set by the configuration) ========
  // Colours are 0xRRGGBB00.
  static unsigned int gui_background, gui_foreground, inactive_gui_background, yes_no_colour,
      active_tab_colour;
  static bool always_show_tab, follow_mouse, fsel_case_sensitive, show_launch_icon, nw_warp_pointer,
      nw_near_pointer;
  static int info_delay, help_font_size, gui_font_size, def_ncol, def_nlin, def_x_resize_off,
      def_y_resize_off, adjust_offset;
  static char* launch_icon_geometry;  // null until set
  static char* dir_umask;             // "dir(022):dir(027)...", null until set
  static char* info_path;
  static unsigned int follow_mouse_modifiers, drag_tab_modifiers;  // modifier masks

  // ======== Environment recorded at start-up (modes/logic/editor_settings.cpp) ========
  // Read by the configuration's conditions; defaults stand when no display is open.
  static constexpr int MAX_SCREENS = 8;
  static char hostname[128];
  static bool alt_display;
  static int n_screens;
  static int screen_res[MAX_SCREENS];  // dots per inch of each screen
  static int screen_num;               // screen under the pointer at start
  static int scr_w, scr_h;             // size of that screen in pixels

  // ======== Mode registry and preferences (modes/mode_registry.cpp, modes/prefs.cpp) ========
  // Every registered mode, in registration order; slot 0 is always Fundamental. Modes live
  // until exit.
  static constexpr int MAX_MODES = 64;
  static QuelmMode* the_modes[MAX_MODES];
  static int n_modes;
  // Registers a finished mode: a Fundamental replaces slot 0 (and its key table becomes the
  // default one); another name already registered becomes "name-N". A full registry ends the
  // program with status 1.
  static void add_mode(QuelmMode* mode);
  static QuelmMode* name2mode(const char* name);  // exact name, or null
  // The mode after mode in the registry, cyclically; the first one for an unregistered mode.
  static QuelmMode* next_mode(QuelmMode* mode);
  // Builds MonoLine and Fundamental, then reads the rc file at rc_path (null: the built-in
  // text). A missing rc file is written from the built-in text, which is then read. False
  // when the rc file was missing.
  static bool load_prefs(const char* rc_path);
  static bool no_quelmrc;  // -no-quelmrc: the built-in text, no rc file read or written
  // HOME/.quelmrc, or HOME/.quelmrc-debug in debug runs.
  static std::string rc_file_path();
  // Empties the registry (the modes stay allocated: widgets may point at them) and points the
  // widgets' built-in modes back at fresh defaults. load_prefs starts from it; it is also the
  // reset of process_state::MODES.
  static void reset_modes();
};

// The built-in modes that widgets begin in: Fundamental (the registry's first mode once a
// configuration is read) and MonoLine (one-line widgets), made by the preference loader, or by
// the first widget before it (modes/mode_registry.cpp). QuelmWidget derives from BuiltinModes,
// so they stay QuelmWidget::fundamental_mode, QuelmWidget::mono_mode.
struct BuiltinModes {
  static QuelmMode* fundamental_mode;
  static QuelmMode* mono_mode;
  // Builds the built-in MonoLine and Fundamental modes while there are none.
  static void make_builtin_modes_if_missing();
};

struct PromptOptions {
  // ======== Options (modes/logic/editor_settings.cpp; set by the configuration) ========
  static constexpr int N_FSEL_COLOURS = 5;
  // List colours by entry kind: 1 executable, 2 directory, 3 plain file, 4 unmatched name.
  static unsigned int fsel_text_colours[N_FSEL_COLOURS];
  static int list_font_size;
};
