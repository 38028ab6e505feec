// Process-wide state in one place: every piece of state the program keeps for the whole process
// is named here, its owner file registers how to put it back as a fresh process has it, and
// tests put back what they touched with one call.
#pragma once

namespace process_state {

// The pieces, in the order a reset puts them back (lower layers first: modes are made again
// from clean option tables).
enum Part : unsigned {
  OPTION_TABLES = 1u << 0,     // the global and mode option tables (modes/logic/options.cpp)
  STATEMENTS = 1u << 1,        // user commands, variables, include stacks, the lexer's line
                               // and put-back token (statements.cpp, lexer.cpp)
  MODE_DEFINITIONS = 1u << 2,  // style names, user fonts (mode_definitions, mode_construction)
  DICTIONARIES = 1u << 3,      // the dictionaries loaded (modes/logic/dictionary.cpp)
  COLOURING = 1u << 4,         // the colouring pass in steps (modes/logic/colouring.cpp)
  MODES = 1u << 5,             // the mode registry and the built-in modes (mode_registry.cpp)
  WIDGET = 1u << 6,            // the widget's statics: ids, last file, undo folder, key, search
  SEARCH = 1u << 7,            // the search patterns and tables (widget/search*.cpp)
  EVENTS = 1u << 8,            // mouse press and click state (widget/events.cpp)
  DISPATCH = 1u << 9,          // the recorded macro, the explanation box (widget/dispatch.cpp)
  START_DIR = 1u << 10,        // the daemon's start directory (shell/daemon.cpp)
  // What reading a configuration sets, before any mode is made of it.
  CONFIGURATION = OPTION_TABLES | STATEMENTS | MODE_DEFINITIONS,
  ALL = ~0u,
};

// Registers how to put back state of the parts in mask: a static object of this type in the
// file that owns that state. Its reset runs at the place of the lowest part of its mask.
struct Reset {
  Reset(unsigned mask, void (*reset)());
};

// Puts back every registered piece of the given parts, in the order of the parts.
void reset_for_tests(unsigned parts = ALL);

}  // namespace process_state
