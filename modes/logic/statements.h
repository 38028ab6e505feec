// Configuration statements: user variables, user commands and the hand-over of mode blocks (no
// toolkit; the parser itself is QuelmMode::anasyn and QuelmMode::parse_inst).
#pragma once

#include <cstddef>

#include "modes/logic/mode_services.h"
#include "text/logic/keys.h"

// ---- User variables made by `set` ----
constexpr int MAX_VARIABLES = 127;
// The value of the latest `set` of name (len bytes), or null.
const char* user_variable_value(const char* name, int len);
int user_variable_count();

// Rewrites a continued value in place: each backslash-newline becomes one newline and the lines
// beginning with '#' directly after one are dropped. Returns the new length.
int rewrite_continued_value(char* value);

// ---- User commands made by `defcmd` ----
struct UserCmd {
  char* name;
  MacroStep* steps;  // owned; ended by a step with a null function
};
constexpr int MAX_USER_CMDS = 256;
constexpr int MAX_USER_CMD_STEPS = 255;
extern UserCmd user_cmd[MAX_USER_CMDS];
extern int n_user_cmd;

// The function of the command named name, or null (the widget's command table, through
// mode_services.command_named).
CommandFn lookup_config_command(const char* name);
// The variables of the pop-up keys of the emoji and symbol pickers.
int& popup_key_variable(bool emoji);

// Largest configuration file read whole (the rc file, an included file).
constexpr std::size_t MAX_CONFIG_FILE_SIZE = 16u << 20;
