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
  DICTIONARIES = 1u << 3,      // the dictionaries loaded, the system word lists' folder
                               // (modes/logic/dictionary.cpp)
  COLOURING = 1u << 4,         // the colouring pass in steps and the sizes it works by
                               // (colouring.cpp, colour_automaton.cpp, colouring_steps.cpp)
  MODES = 1u << 5,             // the mode registry and the built-in modes (mode_registry.cpp)
  WIDGET = 1u << 6,            // the widget's statics: ids, last file, undo folder, key, search,
                               // the kill stack's codes and read limit (killstack.cpp)
  SEARCH = 1u << 7,            // the search patterns and tables (widget/search*.cpp)
  EVENTS = 1u << 8,            // mouse press and click state, the clipboard text and the
                               // bound on pastes (widget/events.cpp, widget/clipboard.cpp)
  DISPATCH = 1u << 9,          // the recorded macro, the explanation box (widget/dispatch.cpp)
  START_DIR = 1u << 10,        // the daemon's start directory (shell/daemon.cpp)
  OPTION_VALUES = 1u << 11,    // the global options' values and the pop-up keys (options.cpp)
  SYNTAX_ERRORS = 1u << 12,    // whether a syntax error ends the program, whether one was
                               // seen, the file its message names (modes/logic/lexer.cpp)
  DEFAULT_KEYS = 1u << 13,     // the key table widgets start from (widget/keytables.cpp)
  SERVICES = 1u << 14,         // what start-up installs and tests replace: the widget's window
                               // services and test seams (widget/window_services.cpp), the
                               // start-up seams (daemon.cpp), the option editing services
                               // (option_editing.cpp), the manual's link actions (QuelmHTML.cpp)
  SCREEN = 1u << 15,           // the screen's size, the light display switch and the default
                               // window size, before start-up finds them (editor_settings.cpp,
                               // shell/QuelmEdit.cpp)
  HOME = 1u << 16,             // the home folder and the debug switch, as start-up sets them
                               // from the environment (text/logic/widget_options.cpp)
  REQUESTS = 1u << 17,         // the time a request has to arrive whole, the newest window still
                               // waiting for the pointer (shell/daemon.cpp)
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
