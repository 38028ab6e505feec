// The string arguments of commands: the words they compare them with, and their cleaning. No
// toolkit here, and below both: the configuration's keyword lists name these words too.
#include <cstring>

#include "text/logic/command_args.h"

const char* const CommandArgs::cmd_args[6] = {"from_alias_table", "C-style", "clipboard",
                                              "selection",        "awm",     nullptr};

std::string CommandArgs::get_arg(const void* arg) {
  const char* s = CommandArg::string(arg);
  if (!s) return std::string();
  auto skipped = [](char c) { return c == '\t' || c == ' ' || c == '"'; };
  if (!skipped(s[0]) || s[1] == '\0') return s;
  while (skipped(*s)) s++;
  const char* quote = strchr(s, '"');
  return quote ? std::string(s, quote) : std::string(s);
}

bool CommandArgs::arg_is(const void* arg, const char* keyword) {
  return !CommandArg::is_key(arg) && keyword && get_arg(arg) == keyword;
}
