// An editor window; for now only its option and environment statics (the class grows later).
#pragma once

class QuelmEdit {
 public:
  // ======== Options (shell/QuelmEdit_options.cpp; set by the configuration) ========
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

  // ======== Environment recorded at start-up (shell/QuelmEdit_options.cpp) ========
  // Read by the configuration's conditions; defaults stand when no display is open.
  static constexpr int MAX_SCREENS = 8;
  static char hostname[128];
  static bool alt_display;
  static int n_screens;
  static int screen_res[MAX_SCREENS];  // dots per inch of each screen
  static int screen_num;               // screen under the pointer at start
  static int scr_w, scr_h;             // size of that screen in pixels
};
