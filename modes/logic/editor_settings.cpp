// The editor window's and the prompt line's options and the start-up environment, before any
// configuration is read.
#include "modes/logic/editor_settings.h"

#include "base/logic/process_state.h"

unsigned int EditorSettings::gui_background = 0xaa976d00;
unsigned int EditorSettings::gui_foreground = 0xffffff00;
unsigned int EditorSettings::inactive_gui_background = 0xdbe8f300;
unsigned int EditorSettings::yes_no_colour = 0xffff0000;
unsigned int EditorSettings::active_tab_colour = 0xf0f0a000;

bool EditorSettings::always_show_tab = false;
bool EditorSettings::follow_mouse = false;
bool EditorSettings::fsel_case_sensitive = false;
bool EditorSettings::show_launch_icon = true;
bool EditorSettings::nw_warp_pointer = true;
bool EditorSettings::nw_near_pointer = false;
bool EditorSettings::no_quelmrc = false;

int EditorSettings::info_delay = 5;
int EditorSettings::help_font_size = 14;
int EditorSettings::gui_font_size = 14;
int EditorSettings::def_ncol = 90;
int EditorSettings::def_nlin = 38;
int EditorSettings::def_x_resize_off = 40;
int EditorSettings::def_y_resize_off = 28;
int EditorSettings::adjust_offset = 1;

char* EditorSettings::launch_icon_geometry = nullptr;
char* EditorSettings::dir_umask = nullptr;
char* EditorSettings::info_path = nullptr;

unsigned int EditorSettings::follow_mouse_modifiers = 0;
unsigned int EditorSettings::drag_tab_modifiers = 0x400000;  // Meta

char EditorSettings::hostname[128] = "";
bool EditorSettings::alt_display = false;
int EditorSettings::n_screens = 1;
// Each of the MAX_SCREENS slots starts at 96 dots per inch, so a resolution is there to read
// before start-up records the real screens.
int EditorSettings::screen_res[EditorSettings::MAX_SCREENS] = {96, 96, 96, 96, 96, 96, 96, 96};
int EditorSettings::screen_num = 0;
namespace {
// The start size is named once so that the definitions of scr_w and scr_h and the reset of
// process_state::SCREEN all use the same values.
constexpr int START_SCR_W = 1920, START_SCR_H = 1080;
}  // namespace

int EditorSettings::scr_w = START_SCR_W;
int EditorSettings::scr_h = START_SCR_H;

namespace {
// The screen start-up finds takes the place of these; tests that set a screen put them back.
const process_state::Reset screen_reset(process_state::SCREEN, [] {
  // The reset puts back only the screen size and alt_display; hostname, n_screens, screen_res and
  // screen_num keep whatever was last set.
  EditorSettings::scr_w = START_SCR_W;
  EditorSettings::scr_h = START_SCR_H;
  EditorSettings::alt_display = false;
});
}  // namespace

// Indexed by entry kind, 1 executable to 4 unmatched name, so the first slot serves none of the
// kinds the header lists.
unsigned int PromptOptions::fsel_text_colours[PromptOptions::N_FSEL_COLOURS] = {
    0, 0xd0000000, 0x0000f000, 0x30303000, 0xd030d000};
int PromptOptions::list_font_size = 12;
