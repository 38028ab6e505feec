// What the configuration statements need of the widget: command names and the pop-up key variables.
#include <cstring>

#include "modes/statements.h"
#include "widget/command_tables.h"
#include "widget/widget_options.h"

CommandFn lookup_config_command(const char* name) {
  if (!name) return nullptr;
  const CommandEntry** slot = CommandTables::intern(name, static_cast<int>(strlen(name)), true);
  return slot && *slot ? (*slot)->function : nullptr;
}

int& popup_key_variable(bool emoji) {
  return emoji ? WidgetOptions::pop_emoji : WidgetOptions::pop_symbol;
}
