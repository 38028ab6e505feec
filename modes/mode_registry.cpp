// The mode registry: every mode the configuration defined, Fundamental first, looked up by name.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/logic/process_state.h"
#include "modes/logic/ModeInfo.h"
#include "modes/logic/QuelmMode.h"
#include "modes/logic/dictionary.h"
#include "modes/logic/editor_settings.h"
#include "modes/logic/mode_services.h"
#include "widget/QuelmWidget.h"

QuelmMode* EditorSettings::the_modes[EditorSettings::MAX_MODES] = {};
int EditorSettings::n_modes = 0;

namespace {

// Counter of the duplicate names, shared by all names (the first duplicate of Text is Text-1,
// the next duplicate of any name takes 2).
int duplicate_count = 0;

// Modes and key tables that something may still point at once they left the registry or
// stopped being the default: a replaced Fundamental is the base of the modes defined before its
// replacement, and those modes keep the key table that was the default when they were built.
// Kept reachable here so that they live until exit (the lists themselves are never destroyed,
// so they still hold them while the process ends).
std::vector<QuelmMode*>& retired_modes() {
  static auto* v = new std::vector<QuelmMode*>;
  return *v;
}
std::vector<QuelmMap*>& retired_keymaps() {
  static auto* v = new std::vector<QuelmMap*>;
  return *v;
}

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
  mode_services = s;
}

void EditorSettings::add_mode(QuelmMode* mode) {
  if (!mode) return;
  if (mode->name && strcmp(mode->name, "Fundamental") == 0) {
    if (n_modes == 0) {
      n_modes = 1;
    } else if (the_modes[0] && the_modes[0] != mode) {
      retired_modes().push_back(the_modes[0]);
    }
    the_modes[0] = mode;
    QuelmWidget::fundamental_mode = mode;
    if (mode->keymap && mode->keymap != QuelmWidget::default_trans_table) {
      // The old default table stays alive: the modes built before use it.
      if (QuelmWidget::default_trans_table)
        retired_keymaps().push_back(QuelmWidget::default_trans_table);
      QuelmWidget::default_trans_table = mode->keymap;
      mode->owns_keymap = false;  // it is the default table now, never freed with the mode
    }
    return;
  }
  for (int i = 1; i < n_modes; i++) {
    if (the_modes[i] && the_modes[i]->name && mode->name &&
        strcmp(the_modes[i]->name, mode->name) == 0) {
      char renamed[300];
      snprintf(renamed, sizeof renamed, "%.255s-%d", mode->name, ++duplicate_count);
      mode->name = mode->keep_text(renamed);
      break;
    }
  }
  if (n_modes >= MAX_MODES) {
    fprintf(stderr, "Too much modes defined (max = %d)\n", MAX_MODES);
    exit(1);
  }
  if (n_modes == 0) n_modes = 1;  // slot 0 is kept for Fundamental
  the_modes[n_modes++] = mode;
}

QuelmMode* EditorSettings::name2mode(const char* name) {
  if (!name) return nullptr;
  for (int i = 0; i < n_modes; i++)
    if (the_modes[i] && the_modes[i]->name && strcmp(the_modes[i]->name, name) == 0)
      return the_modes[i];
  return nullptr;
}

QuelmMode* EditorSettings::next_mode(QuelmMode* mode) {
  if (n_modes <= 0) return nullptr;
  for (int i = 0; i + 1 < n_modes; i++)
    if (the_modes[i] == mode) return the_modes[i + 1];
  return the_modes[0];  // after the last one, or for a mode that is not registered
}

// MonoLine and Fundamental as the program builds them before reading any configuration. The
// registry is left as it is: the caller registers Fundamental.
void make_builtin_modes(QuelmMode*& monoline, QuelmMode*& fundamental) {
  static const char* const delimiters = "\\!\";:.,~}*()[]=+-|@$%&?<>";
  monoline = new QuelmMode("MonoLine", delimiters, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, nullptr,
                           nullptr, 1, 4, 1);
  if (!QuelmWidget::mono_trans_table) QuelmWidget::init_command_table();
  monoline->keymap = QuelmWidget::mono_trans_table;
  fundamental = new QuelmMode("Fundamental", delimiters, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0,
                              0, nullptr, nullptr, 1, 4, 1);
  fundamental->style_colour[0] = 0xffeeddu << 8;
  fundamental->style_colour[1] = 0x00ffffu << 8;
  for (uint16_t& f : fundamental->style_font) f = 0;
  fundamental->style_font[1] = StyleDescriptor::make(0, 1);
  fundamental->display_line_number = false;
}

void QuelmWidget::make_builtin_modes_if_missing() {
  if (fundamental_mode && mono_mode) return;
  QuelmMode* mono = nullptr;
  QuelmMode* fund = nullptr;
  make_builtin_modes(mono, fund);
  if (!mono_mode) mono_mode = mono;
  if (!fundamental_mode) fundamental_mode = fund;
  // Kept alive (and reachable) though no registry holds them yet.
  retired_modes().push_back(mono);
  retired_modes().push_back(fund);
}

void EditorSettings::reset_modes() {
  for (int i = 0; i < n_modes; i++)
    if (the_modes[i]) retired_modes().push_back(the_modes[i]);
  for (QuelmMode*& m : the_modes) m = nullptr;
  n_modes = 0;
  duplicate_count = 0;
  if (QuelmWidget::mono_mode) retired_modes().push_back(QuelmWidget::mono_mode);
  if (QuelmWidget::fundamental_mode) retired_modes().push_back(QuelmWidget::fundamental_mode);
  QuelmWidget::fundamental_mode = nullptr;
  QuelmWidget::mono_mode = nullptr;
  QuelmWidget::make_builtin_modes_if_missing();
}

namespace {
const process_state::Reset modes_reset(process_state::MODES, EditorSettings::reset_modes);
}  // namespace
