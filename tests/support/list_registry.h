// The mode services of tests, fuzzers and benchmarks that keep their own list of modes: mode
// blocks become modes as in the program, registered through the given functions, with the given
// fonts, and no dictionary or alias table is loaded.
#pragma once

#include "modes/logic/mode_services.h"
#include "widget/mode_services.h"

struct ListRegistry {
  QuelmMode* (*name2mode)(const char* name);
  QuelmMode* (*first_mode)();
  int (*n_modes)();
  bool (*add_mode)(QuelmMode* mode);
  int (*font_index)(const char* name);
  int (*font_attributes)(int font);
};

inline void install_list_registry(const ListRegistry& r) {
  install_mode_services();
  const ModeServices none;
  mode_services.name2mode = r.name2mode;
  mode_services.first_mode = r.first_mode;
  mode_services.n_modes = r.n_modes;
  mode_services.add_mode = r.add_mode;
  mode_services.mode_at = none.mode_at;  // the list is not reached by index
  mode_services.font_index = r.font_index;
  mode_services.font_attributes = r.font_attributes;
  mode_services.load_dictionary = none.load_dictionary;
  mode_services.make_alias_table = none.make_alias_table;
}
