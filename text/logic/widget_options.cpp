// The editing widget's options, with their values before any configuration is read.
// Colours are 0xRRGGBB00; the low byte of an underline colour holds its line style and width.
#include "text/logic/widget_options.h"

#include "base/logic/paths.h"
#include "base/logic/process_state.h"

// The fields are plain statics rather than constants, so the configuration can overwrite any of
// them before the widget reads them. Each colour carries its 0xRRGGBB in the top three bytes.
unsigned int WidgetOptions::default_highlight_colour = 0x643c3200;
unsigned int WidgetOptions::default_highlight_border_colour = 0xc8786400;
unsigned int WidgetOptions::long_line_colour = 0xFFFFFFFF;
unsigned int WidgetOptions::default_fold_mark_colour = 0x00ffff00;
unsigned int WidgetOptions::accented_colour = 0xffff0000;
unsigned int WidgetOptions::alt_lang_colour = 0xa00a0000;
// Among the underline colours here, this is the only one whose low byte is not zero. That byte
// holds a line style and width setting; the other underline colours carry 0 there.
unsigned int WidgetOptions::misspell_colour = 0xff000022;
unsigned int WidgetOptions::mult_spell_colour = 0x00ffa000;
unsigned int WidgetOptions::default_background_colour = 0x00000000;
unsigned int WidgetOptions::default_foreground_colour = 0xffeedd00;
// The one-line field swaps the pane's two defaults: its background is the pane's foreground, and
// its foreground is the pane's background.
unsigned int WidgetOptions::mono_background_colour = 0xffeedd00;
unsigned int WidgetOptions::mono_foreground_colour = 0x00000000;
unsigned int WidgetOptions::lift_background = 0x30303000;
unsigned int WidgetOptions::lift_colour = 0xf0101000;
unsigned int WidgetOptions::lift_motion_colour = 0x5050ff00;
unsigned int WidgetOptions::active_lift_colour = 0x30ff3000;
unsigned int WidgetOptions::default_selection_colour = 0x323c6400;
unsigned int WidgetOptions::default_selection_border_colour = 0x6478c800;
unsigned int WidgetOptions::mono_selection_colour = 0xffb00000;
unsigned int WidgetOptions::mono_selection_border_colour = 0xdd800000;

bool WidgetOptions::use_native_fsel = false;
bool WidgetOptions::case_sensitive = true;
bool WidgetOptions::highlight_all_found = true;
bool WidgetOptions::alias_prefix = true;
bool WidgetOptions::lift_always_visible = false;
bool WidgetOptions::pdf_frame = true;
bool WidgetOptions::pdf_page_number = true;
bool WidgetOptions::scroll_full_screen = false;
bool WidgetOptions::accented_variants_only = true;
bool WidgetOptions::strict_accent_check = true;
bool WidgetOptions::multiple_edit = false;
// Selecting copies by default. Shift inverts that rule at the time of the selection.
bool WidgetOptions::select_do_copy = true;
bool WidgetOptions::also_clipboard = false;

int WidgetOptions::checkpoint_interval = 0;
int WidgetOptions::shape_timeout = 500;
// This is the same 14 as the widget's own font_size initializer, so metrics agree before any
// configuration is read.
int WidgetOptions::default_font_size = 14;
int WidgetOptions::pdf_font_size = 11;
int WidgetOptions::default_monoline_font_size = 14;
int WidgetOptions::lift_width = 12;
int WidgetOptions::pdf_hmargin = 40;
int WidgetOptions::pdf_vmargin = 25;
int WidgetOptions::click_interval = 250;
int WidgetOptions::wheel_normal = 2;
int WidgetOptions::wheel_accel = 2;
// Linux has no Preview.app: xdg-open hands the PDF to the desktop's viewer.
char* WidgetOptions::pdf_viewer_cmd = const_cast<char*>("xdg-open");
// This matches the widget member tab_equiv's initial 8.
int WidgetOptions::default_tab_equiv = 8;
// With 0, neither picker has a pop-up key until the configuration gives one.
int WidgetOptions::pop_emoji = 0;
int WidgetOptions::pop_symbol = 0;
// The configuration's conditions test this value along with user_name, user_lang, user_charset and
// user_admin. The defaults below stand until start-up records the environment.
const char* WidgetOptions::os_type = "Linux";
std::string WidgetOptions::user_name;
std::string WidgetOptions::user_lang = "en";
std::string WidgetOptions::user_charset = "ISO-8859-1";
bool WidgetOptions::user_admin = false;
std::string WidgetOptions::home_dir;
bool WidgetOptions::debug_mode = false;

namespace {
// What start-up gives them when no switch asks for the debug files.
const process_state::Reset home_reset(process_state::HOME, [] {
  // home_dir and debug_mode are assigned together. The configuration file's name, the undo folder
  // and the saved state follow both, so a reset to HOME never leaves a debug flag tied to the
  // plain home folder.
  WidgetOptions::home_dir = paths::home_dir();
  WidgetOptions::debug_mode = false;
});
}  // namespace

// Each family's four faces take the toolkit's fixed numbers: sans 0-3, mono 4-7, serif 8-11, and
// symbol 12.
int WidgetOptions::mono_font = ToolkitFont::COURIER;
int WidgetOptions::mono_bold_font = ToolkitFont::COURIER_BOLD;
int WidgetOptions::mono_italic_font = ToolkitFont::COURIER_ITALIC;
int WidgetOptions::mono_bold_italic_font = ToolkitFont::COURIER_BOLD_ITALIC;
int WidgetOptions::sans_font = ToolkitFont::HELVETICA;
int WidgetOptions::sans_italic_font = ToolkitFont::HELVETICA_ITALIC;
int WidgetOptions::sans_bold_font = ToolkitFont::HELVETICA_BOLD;
int WidgetOptions::sans_bold_italic_font = ToolkitFont::HELVETICA_BOLD_ITALIC;
int WidgetOptions::serif_font = ToolkitFont::TIMES;
int WidgetOptions::serif_italic_font = ToolkitFont::TIMES_ITALIC;
int WidgetOptions::serif_bold_font = ToolkitFont::TIMES_BOLD;
int WidgetOptions::serif_bold_italic_font = ToolkitFont::TIMES_BOLD_ITALIC;
int WidgetOptions::symbol_font = ToolkitFont::SYMBOL;
