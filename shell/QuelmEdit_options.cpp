// The editor window's options and start-up environment, before any configuration is read.
#include "shell/QuelmEdit.h"

// Start-up defaults of the window's static options, read until any configuration changes them; the
// colours are toolkit colours packed as 0xRRGGBB00, since the constructor casts gui_background
// straight to Fl_Color.
unsigned int QuelmEdit::gui_background = 0xaa976d00;
unsigned int QuelmEdit::gui_foreground = 0xffffff00;
unsigned int QuelmEdit::inactive_gui_background = 0xdbe8f300;
unsigned int QuelmEdit::yes_no_colour = 0xffff0000;
unsigned int QuelmEdit::active_tab_colour = 0xf0f0a000;

// When false, each new window hides its tab bar at construction.
bool QuelmEdit::always_show_tab = false;
bool QuelmEdit::follow_mouse = false;
bool QuelmEdit::fsel_case_sensitive = false;
bool QuelmEdit::show_launch_icon = true;
bool QuelmEdit::nw_warp_pointer = true;
bool QuelmEdit::nw_near_pointer = false;

int QuelmEdit::info_delay = 5;
int QuelmEdit::help_font_size = 14;
// The banner's cell size: the tab bar is this plus 6 high, and the status box at least this plus
// 4.
int QuelmEdit::gui_font_size = 14;
int QuelmEdit::def_ncol = 90;
int QuelmEdit::def_nlin = 38;
// Each new window copies these two into its own x_resize_off and y_resize_off.
int QuelmEdit::def_x_resize_off = 40;
int QuelmEdit::def_y_resize_off = 28;
int QuelmEdit::adjust_offset = 1;

char* QuelmEdit::launch_icon_geometry = nullptr;
char* QuelmEdit::dir_umask = nullptr;
char* QuelmEdit::info_path = nullptr;

unsigned int QuelmEdit::follow_mouse_modifiers = 0;
unsigned int QuelmEdit::drag_tab_modifiers = 0x400000;  // Meta

char QuelmEdit::hostname[128] = "";
bool QuelmEdit::alt_display = false;
int QuelmEdit::n_screens = 1;
int QuelmEdit::screen_res[QuelmEdit::MAX_SCREENS] = {96, 96, 96, 96, 96, 96, 96, 96};
int QuelmEdit::screen_num = 0;
int QuelmEdit::scr_w = 1920;
int QuelmEdit::scr_h = 1080;
