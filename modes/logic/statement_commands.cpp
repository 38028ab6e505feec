// What the configuration statements need beyond the parser: command names (the widget's command
// table, reached through the mode services) and the pop-up key variables.
#include "modes/logic/statements.h"
#include "text/logic/widget_options.h"

CommandFn lookup_config_command(const char* name) {
  return name ? mode_services.command_named(name) : nullptr;
}

int& popup_key_variable(bool emoji) {
  return emoji ? WidgetOptions::pop_emoji : WidgetOptions::pop_symbol;
}
