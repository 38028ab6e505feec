// Gathers the environment of configuration conditions from the widget's and windows' statics.
#include "modes/config_env.h"

#include "shell/QuelmEdit.h"
#include "widget/QuelmWidget.h"

ConfigEnvironment program_environment() {
  // The screens as they were at the first question, when a display is already open; start-up
  // records them earlier (and may open the display for it).
  static bool screens_recorded = false;
  if (!screens_recorded) screens_recorded = record_screens(false);
  ConfigEnvironment env;
  env.os_type = QuelmWidget::os_type ? QuelmWidget::os_type : "Linux";
  env.user_name = QuelmWidget::user_name.c_str();
  env.hostname = QuelmEdit::hostname;
  env.lang = QuelmWidget::user_lang.c_str();
  env.charset = QuelmWidget::user_charset.c_str();
  env.alt_display = QuelmEdit::alt_display;
  env.admin = QuelmWidget::user_admin;
  env.screen.count = QuelmEdit::n_screens;
  int n = QuelmEdit::screen_num;
  if (n < 0 || n >= QuelmEdit::MAX_SCREENS) n = 0;
  env.screen.resolution = QuelmEdit::screen_res[n];
  env.screen.width = QuelmEdit::scr_w;
  env.screen.height = QuelmEdit::scr_h;
  return env;
}

ConfigEnvironment (*config_environment)() = program_environment;
