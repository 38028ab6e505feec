// The command table and the key tables: every named command by the hash of its name, and the
// tables of key bindings read from binding texts. No toolkit here: the configuration fills the
// tables without the widget. QuelmWidget derives from CommandTables, so the names stay
// QuelmWidget::intern, QuelmWidget::default_trans_table...; the rows themselves (all_cmd, in
// widget/commands.cpp) name the widget's member functions.
#pragma once

#include <cstddef>
#include <string>

#include "widget/logic/keys.h"

struct CommandTables {
  static constexpr int N_COMMANDS = 145;
  static constexpr int HASH_SIZE = 512;
  static constexpr int HASH_STEP = 41;
  // The 144 commands in their fixed order, the prefix key's row (CommandKind::HIDDEN), then an
  // all-null row.
  static const CommandEntry all_cmd[N_COMMANDS + 1];
  // Rows of all_cmd by the hash of their name; filled by init_command_table.
  static const CommandEntry* hashtable[HASH_SIZE];
  // The words that commands compare their string argument with; null-terminated. They, get_arg
  // and arg_is need no widget (widget/logic/command_args.cpp).
  static const char* const cmd_args[6];
  static QuelmMap* default_trans_table;  // the Fundamental mode's table
  static QuelmMap* mono_trans_table;     // one-line input widgets
  static const char fundamental_keymap[];
  static const char mono_keymap[];

  static int hash(const char* name, int n);
  // The hash-table slot of the command whose whole name is the first n bytes of name.
  // Absent: null when lookup_only, else the first empty slot on the probe path.
  // An empty name, the rows without a function and the hidden rows are never found by a lookup.
  static const CommandEntry** intern(const char* name, int n, bool lookup_only);
  // The row of a command function, or null.
  static const CommandEntry* command_row(CommandFn fn);
  // The CommandKind bits of a command function's row; none for a function without a row.
  static unsigned command_kinds(CommandFn fn);
  static void init_command_table();
  // A string argument cleaned of leading blanks, tabs and double quotes and cut at
  // the next double quote (a copy: the argument itself is never written); "" for a key code.
  static std::string get_arg(const void* arg);
  // True when arg is a string argument that reads keyword once cleaned.
  static bool arg_is(const void* arg, const char* keyword);

  // One key read from its binding text at text (up to its NUL); text moves past it. An invalid
  // one is reported on standard error and gives 0.
  static int next_key(const char*& text);
  static QuelmMap* make_keymap(const char* text);
  // Applies a binding text; bad lines are reported on standard error and skipped.
  static QuelmMap* override_keymap(const char* text, QuelmMap* table);
  static QuelmMap* override_keymap(const char* text, size_t len, QuelmMap* table);
  // The binding of a key sequence, making prefix keys on the way; null for an invalid sequence.
  static KeyCommand* find_keymap_entry(QuelmMap* table, const char* keys);
  static void delete_keymap(QuelmMap* table);
  static QuelmMap* duplicate_keymap(const QuelmMap* table);
  // The wall chart of a table.
  static std::string keymap_to_string(const QuelmMap* table);
  // The keys bound to fn, HTML names joined by ", "; "" when none or not listed.
  static std::string function_to_key(const QuelmMap* table, CommandFn fn);
};
