// The editing widget's options, with their values before any configuration is read.
// Colours are 0xRRGGBB00; the low byte of an underline colour holds its line style and width.
#include <FL/Enumerations.H>

#include "widget/QuelmWidget.h"

// These are static members, shared by every widget: changing one at run time changes it for all
// views.
unsigned int QuelmWidget::default_highlight_colour = 0x643c3200;
unsigned int QuelmWidget::default_highlight_border_colour = 0xc8786400;
unsigned int QuelmWidget::long_line_colour = 0xFFFFFFFF;
unsigned int QuelmWidget::default_fold_mark_colour = 0x00ffff00;
unsigned int QuelmWidget::accented_colour = 0xffff0000;
unsigned int QuelmWidget::alt_lang_colour = 0xa00a0000;
unsigned int QuelmWidget::misspell_colour = 0xff000022;
unsigned int QuelmWidget::mult_spell_colour = 0x00ffa000;
unsigned int QuelmWidget::default_background_colour = 0x00000000;
unsigned int QuelmWidget::default_foreground_colour = 0xffeedd00;
// The mono pair reverses the default pair: its background is the default foreground, and its
// foreground is the default background.
unsigned int QuelmWidget::mono_background_colour = 0xffeedd00;
unsigned int QuelmWidget::mono_foreground_colour = 0x00000000;
unsigned int QuelmWidget::lift_background = 0x30303000;
unsigned int QuelmWidget::lift_colour = 0xf0101000;
unsigned int QuelmWidget::lift_motion_colour = 0x5050ff00;
unsigned int QuelmWidget::active_lift_colour = 0x30ff3000;
// Selection, like highlight, pairs a fill colour with a border colour. Each has a mono counterpart
// for the selection.
unsigned int QuelmWidget::default_selection_colour = 0x323c6400;
unsigned int QuelmWidget::default_selection_border_colour = 0x6478c800;
unsigned int QuelmWidget::mono_selection_colour = 0xffb00000;
unsigned int QuelmWidget::mono_selection_border_colour = 0xdd800000;

bool QuelmWidget::use_native_fsel = false;
bool QuelmWidget::case_sensitive = true;
bool QuelmWidget::highlight_all_found = true;
bool QuelmWidget::alias_prefix = true;
bool QuelmWidget::lift_always_visible = false;
bool QuelmWidget::pdf_frame = true;
bool QuelmWidget::pdf_page_number = true;
bool QuelmWidget::scroll_full_screen = false;
bool QuelmWidget::accented_variants_only = true;
bool QuelmWidget::strict_accent_check = true;
bool QuelmWidget::multiple_edit = false;
bool QuelmWidget::select_do_copy = true;
bool QuelmWidget::also_clipboard = false;

int QuelmWidget::checkpoint_interval = 0;
int QuelmWidget::shape_timeout = 500;
// The normal and monoline sizes both start at 14. PDF output has its own separate size field.
int QuelmWidget::default_font_size = 14;
int QuelmWidget::pdf_font_size = 11;
int QuelmWidget::default_monoline_font_size = 14;
int QuelmWidget::lift_width = 12;
int QuelmWidget::pdf_hmargin = 40;
int QuelmWidget::pdf_vmargin = 25;
int QuelmWidget::click_interval = 250;
int QuelmWidget::wheel_normal = 2;
int QuelmWidget::wheel_accel = 2;
// Linux has no Preview.app: xdg-open hands the PDF to the desktop's viewer.
char* QuelmWidget::pdf_viewer_cmd = const_cast<char*>("xdg-open");
// Window fitting converts between pixels and columns with tab_width_px and tab_equiv, each clamped
// to at least 1. For example, 64 pixels per tab with 8 columns per tab gives 8 pixels per column.
int QuelmWidget::default_tab_equiv = 8;
int QuelmWidget::pop_emoji = 0;
int QuelmWidget::pop_symbol = 0;
const char* QuelmWidget::os_type = "Linux";
std::string QuelmWidget::user_name;
std::string QuelmWidget::user_lang = "en";
std::string QuelmWidget::user_charset = "ISO-8859-1";
bool QuelmWidget::user_admin = false;

// Each face is stored as a plain int holding an FLTK font index, starting from FLTK's built-in
// faces, so any other font index can be assigned in its place.
int QuelmWidget::mono_font = FL_COURIER;
int QuelmWidget::mono_bold_font = FL_COURIER_BOLD;
int QuelmWidget::mono_italic_font = FL_COURIER_ITALIC;
int QuelmWidget::mono_bold_italic_font = FL_COURIER_BOLD_ITALIC;
int QuelmWidget::sans_font = FL_HELVETICA;
int QuelmWidget::sans_italic_font = FL_HELVETICA_ITALIC;
int QuelmWidget::sans_bold_font = FL_HELVETICA_BOLD;
int QuelmWidget::sans_bold_italic_font = FL_HELVETICA_BOLD_ITALIC;
int QuelmWidget::serif_font = FL_TIMES;
int QuelmWidget::serif_italic_font = FL_TIMES_ITALIC;
int QuelmWidget::serif_bold_font = FL_TIMES_BOLD;
int QuelmWidget::serif_bold_italic_font = FL_TIMES_BOLD_ITALIC;
int QuelmWidget::symbol_font = FL_SYMBOL;
