// The mode registry: every mode the configuration defined, Fundamental first, looked up by name.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/logic/process_state.h"
#include "modes/logic/QuelmMode.h"
#include "modes/logic/editor_settings.h"
#include "modes/logic/mode_services.h"
#include "text/logic/types.h"

QuelmMode* EditorSettings::the_modes[EditorSettings::MAX_MODES] = {};
int EditorSettings::n_modes = 0;

// The built-in modes, made by the preference loader (or by the first widget before it).
QuelmMode* BuiltinModes::fundamental_mode = nullptr;
QuelmMode* BuiltinModes::mono_mode = nullptr;

namespace {

// Counter of the duplicate names, shared by all names (the first duplicate of Text is Text-1,
// the next duplicate of any name takes 2).
int duplicate_count = 0;

// Modes that something may still point at once they left the registry: a replaced Fundamental
// is the base of the modes defined before its replacement (the key table that was the default
// when they were built lives on with the widget's tables, widget/mode_services.cpp). Kept
// reachable here so that they live until exit (the list itself is never destroyed, so it still
// holds them while the process ends).
std::vector<QuelmMode*>& retired_modes() {
  static auto* v = new std::vector<QuelmMode*>;
  return *v;
}

}  // namespace

void EditorSettings::add_mode(QuelmMode* mode) {
  if (!mode) return;
  if (mode->name && strcmp(mode->name, "Fundamental") == 0) {
    if (n_modes == 0) {
      n_modes = 1;
    } else if (the_modes[0] && the_modes[0] != mode) {
      retired_modes().push_back(the_modes[0]);
    }
    the_modes[0] = mode;
    BuiltinModes::fundamental_mode = mode;
    if (mode->keymap && mode_services.take_default_keymap(mode->keymap))
      mode->owns_keymap = false;  // it is the default table now, never freed with the mode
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
  monoline->keymap = mode_services.monoline_keymap();
  fundamental = new QuelmMode("Fundamental", delimiters, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0,
                              0, nullptr, nullptr, 1, 4, 1);
  fundamental->style_colour[0] = 0xffeeddu << 8;
  fundamental->style_colour[1] = 0x00ffffu << 8;
  for (uint16_t& f : fundamental->style_font) f = 0;
  fundamental->style_font[1] = StyleDescriptor::make(0, 1);
  fundamental->display_line_number = false;
}

void BuiltinModes::make_builtin_modes_if_missing() {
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
  if (BuiltinModes::mono_mode) retired_modes().push_back(BuiltinModes::mono_mode);
  if (BuiltinModes::fundamental_mode) retired_modes().push_back(BuiltinModes::fundamental_mode);
  BuiltinModes::fundamental_mode = nullptr;
  BuiltinModes::mono_mode = nullptr;
  BuiltinModes::make_builtin_modes_if_missing();
}

namespace {
const process_state::Reset modes_reset(process_state::MODES, EditorSettings::reset_modes);
}  // namespace
