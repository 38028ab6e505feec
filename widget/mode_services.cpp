// The program's mode services (modes/logic/mode_services.h): the registry of EditorSettings,
// the dictionaries, the toolkit's fonts, ModeInfo for mode blocks, and the widget's commands and
// key tables. Installed from here, the one layer that sees both the modes and the widget.
#include <cstring>
#include <string>
#include <vector>

#include "modes/logic/ModeInfo.h"
#include "modes/logic/QuelmMode.h"
#include "modes/logic/dictionary.h"
#include "modes/logic/editor_settings.h"
#include "modes/logic/mode_services.h"
#include "widget/QuelmWidget.h"
#include "widget/mode_services.h"

namespace {

QuelmMode* registry_name2mode(const char* name) {
  return EditorSettings::name2mode(name);
}
QuelmMode* registry_first_mode() {
  return EditorSettings::n_modes > 0 ? EditorSettings::the_modes[0] : nullptr;
}
int registry_n_modes() {
  return EditorSettings::n_modes;
}
QuelmMode* registry_mode_at(int i) {
  return i >= 0 && i < EditorSettings::n_modes ? EditorSettings::the_modes[i] : nullptr;
}
bool registry_add_mode(QuelmMode* mode) {
  EditorSettings::add_mode(mode);
  return true;
}

std::vector<std::string> registry_mode_names() {
  std::vector<std::string> names;
  for (int i = 0; i < EditorSettings::n_modes; i++)
    names.push_back(EditorSettings::the_modes[i]->name ? EditorSettings::the_modes[i]->name : "");
  return names;
}

// A new mode's key table: a base named after ':' passes its table on, else the default one; a
// keytable of the mode's own is applied to a copy, which the mode owns.
QuelmMap* widget_mode_keymap(QuelmMap* base, const char* keytable, bool& owns) {
  owns = false;
  if (!QuelmWidget::default_trans_table) QuelmWidget::init_command_table();
  QuelmMap* table = base ? base : QuelmWidget::default_trans_table;
  if (keytable && table) {
    table = QuelmWidget::override_keymap(keytable, QuelmWidget::duplicate_keymap(table));
    owns = true;
  }
  return table;
}

// The key tables that were the default one before a registered Fundamental's took its place:
// the modes built before keep theirs. Kept reachable here so that they live until exit (the
// list itself is never destroyed, so it still holds them while the process ends).
std::vector<QuelmMap*>& retired_keymaps() {
  static auto* v = new std::vector<QuelmMap*>;
  return *v;
}

QuelmMap* widget_monoline_keymap() {
  if (!QuelmWidget::mono_trans_table) QuelmWidget::init_command_table();
  return QuelmWidget::mono_trans_table;
}

bool widget_take_default_keymap(QuelmMap* table) {
  if (table == QuelmWidget::default_trans_table) return false;
  // The old default table stays alive: the modes built before use it.
  if (QuelmWidget::default_trans_table)
    retired_keymaps().push_back(QuelmWidget::default_trans_table);
  QuelmWidget::default_trans_table = table;
  return true;
}

std::vector<std::string> widget_command_names() {
  std::vector<std::string> names;
  for (const CommandEntry* row = QuelmWidget::all_cmd; row->name; row++)
    if (!(row->kinds & CommandKind::HIDDEN)) names.push_back(row->name);
  return names;
}

// Installs a mode chosen by the user or brought back by undo, and colours the buffer in it.
void install_and_colour(QuelmWidget* w, QuelmMode* mode) {
  if (!w || !mode) return;
  w->set_mode(mode, true);
  mode->filter_buffer(w, w->buf_start, w->attr_start, w->buf_end);
  w->redraw();
}
void apply_registered_mode(QuelmWidget* w, int index) {
  if (index >= 0 && index < EditorSettings::n_modes)
    install_and_colour(w, EditorSettings::the_modes[index]);
}

}  // namespace

void install_mode_services() {
  ModeServices s;
  // The registry of EditorSettings.
  s.name2mode = registry_name2mode;
  s.first_mode = registry_first_mode;
  s.n_modes = registry_n_modes;
  s.mode_at = registry_mode_at;
  s.add_mode = registry_add_mode;
  s.mode_names = registry_mode_names;
  s.apply_mode = apply_registered_mode;
  s.reinstall_mode = install_and_colour;
  // Dictionaries, alias tables and fonts.
  s.load_dictionary = load_mode_dictionary;
  s.make_alias_table = make_mode_alias_table;
  s.font_index = toolkit_font_index;
  s.font_attributes = toolkit_font_attributes;
  // Mode blocks are ModeInfo records.
  use_mode_blocks(s);
  // The widget's commands and key tables: defcmd steps, keyword lists, a mode's own keys.
  s.command_named = [](const char* name) -> CommandFn {
    const CommandEntry** slot = QuelmWidget::intern(name, static_cast<int>(strlen(name)), true);
    return slot && *slot ? (*slot)->function : nullptr;
  };
  s.command_names = widget_command_names;
  s.mode_keymap = widget_mode_keymap;
  s.delete_keymap = QuelmWidget::delete_keymap;
  s.monoline_keymap = widget_monoline_keymap;
  s.take_default_keymap = widget_take_default_keymap;
  mode_services = s;
}
