// The editing widget's option statics, set by the configuration and read by the widget. No
// toolkit here, and below both: QuelmWidget derives from WidgetOptions, so they keep their names
// (QuelmWidget::default_font_size), and the configuration reaches them without the widget.
#pragma once

#include <string>

// The toolkit's fixed font numbers (drawing.cpp checks them against the toolkit's own).
namespace ToolkitFont {
constexpr int HELVETICA = 0, HELVETICA_BOLD = 1, HELVETICA_ITALIC = 2, HELVETICA_BOLD_ITALIC = 3;
constexpr int COURIER = 4, COURIER_BOLD = 5, COURIER_ITALIC = 6, COURIER_BOLD_ITALIC = 7;
constexpr int TIMES = 8, TIMES_BOLD = 9, TIMES_ITALIC = 10, TIMES_BOLD_ITALIC = 11;
constexpr int SYMBOL = 12;
}  // namespace ToolkitFont

struct WidgetOptions {
  static unsigned int default_highlight_colour, default_highlight_border_colour;
  static unsigned int long_line_colour, default_fold_mark_colour, accented_colour, alt_lang_colour,
      misspell_colour, mult_spell_colour;
  static unsigned int default_background_colour, default_foreground_colour;
  static unsigned int mono_background_colour, mono_foreground_colour;
  static unsigned int lift_background, lift_colour, lift_motion_colour, active_lift_colour;
  static unsigned int default_selection_colour, default_selection_border_colour;
  static unsigned int mono_selection_colour, mono_selection_border_colour;
  static bool use_native_fsel, case_sensitive, highlight_all_found, alias_prefix,
      lift_always_visible, pdf_frame, pdf_page_number, scroll_full_screen, accented_variants_only,
      strict_accent_check, multiple_edit, select_do_copy, also_clipboard;
  static int checkpoint_interval, shape_timeout, default_font_size, pdf_font_size,
      default_monoline_font_size, lift_width, pdf_hmargin, pdf_vmargin, click_interval,
      wheel_normal, wheel_accel;
  static char* pdf_viewer_cmd;
  static int default_tab_equiv;
  static int pop_emoji, pop_symbol;  // pop-up key specs of the pickers, 0 = no key
  // The environment recorded at start-up, tested by the configuration's conditions.
  static const char* os_type;  // "Linux"
  static std::string user_name, user_lang, user_charset;
  static bool user_admin;  // effective uid is 0
  // The home folder, and whether this is a debug run: the configuration file's name, the undo
  // folder and the saved state follow them.
  static std::string home_dir;
  static bool debug_mode;
  static int mono_font, mono_bold_font, mono_italic_font, mono_bold_italic_font, sans_font,
      sans_italic_font, sans_bold_font, sans_bold_italic_font, serif_font, serif_italic_font,
      serif_bold_font, serif_bold_italic_font, symbol_font;
};
