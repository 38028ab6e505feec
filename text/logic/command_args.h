// The string arguments of commands: the words they compare them with, and their cleaning. No
// toolkit here, and below both: the configuration's keyword lists name these words too.
// CommandTables (widget/logic/command_tables.h) derives from CommandArgs, so the widget's
// names stay QuelmWidget::cmd_args, QuelmWidget::get_arg...
#pragma once

#include <string>

#include "text/logic/keys.h"

struct CommandArgs {
  // The words that commands compare their string argument with; null-terminated.
  static const char* const cmd_args[6];
  // A string argument cleaned of leading blanks, tabs and double quotes and cut at
  // the next double quote (a copy: the argument itself is never written); "" for a key code.
  static std::string get_arg(const void* arg);
  // True when arg is a string argument that reads keyword once cleaned.
  static bool arg_is(const void* arg, const char* keyword);
};
