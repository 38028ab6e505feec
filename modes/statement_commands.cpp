// What the configuration statements need of the widget: command names and the pop-up key variables.
#include <cstring>

#include "modes/statements.h"
#include "widget/QuelmWidget.h"

CommandFn lookup_config_command(const char* name) {
  if (!name) return nullptr;
  const CommandEntry** slot = QuelmWidget::intern(name, static_cast<int>(strlen(name)), true);
  return slot && *slot ? (*slot)->function : nullptr;
}

int& popup_key_variable(bool emoji) {
  return emoji ? QuelmWidget::pop_emoji : QuelmWidget::pop_symbol;
}
