// The mode code's services when nothing else is installed.
#include "modes/logic/mode_services.h"

// The one shared instance; it starts with the defaults below until install_mode_services or a test
// puts other functions in its members.
ModeServices mode_services;

// Each default is a lambda without captures, so it converts to the plain function pointer its
// member holds, and each one gives the empty answer: null, 0, -1, false or an empty list.
ModeServices::ModeServices()
    : name2mode([](const char*) -> QuelmMode* { return nullptr; }),
      first_mode([]() -> QuelmMode* { return nullptr; }),
      n_modes([] { return 0; }),
      mode_at([](int) -> QuelmMode* { return nullptr; }),
      add_mode([](QuelmMode*) { return false; }),
      mode_names([] { return std::vector<std::string>(); }),
      apply_mode([](QuelmWidget*, int) {}),
      reinstall_mode([](QuelmWidget*, QuelmMode*) {}),
      load_dictionary([](QuelmMode*, const char*, int) {}),
      make_alias_table([](QuelmMode*, char*) {}),
      font_index([](const char*) { return -1; }),
      font_attributes([](int) { return 0; }),
      create([](const char*, const char*) -> ModeInfo* { return nullptr; }),
      mode_assign([](ModeInfo*, const char*, char*) {}),
      post_process([](ModeInfo*) {}),
      destroy([](ModeInfo*) {}),
      get_styles([](char*) {}),
      command_named([](const char*) -> CommandFn { return nullptr; }),
      command_names([] { return std::vector<std::string>(); }),
      mode_keymap([](QuelmMap* base, const char*, bool& owns) {
        // No copy is made, so the result belongs to no mode and must not go to delete_keymap; a
        // null base comes back null.
        owns = false;
        return base;
      }),
      delete_keymap([](QuelmMap*) {}),
      monoline_keymap([]() -> QuelmMap* { return nullptr; }),
      take_default_keymap([](QuelmMap*) { return false; }) {}
