// Gathers the environment of configuration conditions from the widget's and windows' statics.
#include "modes/config_env.h"

#include "modes/editor_settings.h"
#include "widget/QuelmWidget.h"

ConfigEnvironment program_environment() {
  // The screens as they were at the first question, when a display is already open; start-up
  // records them earlier (and may open the display for it).
  static bool screens_recorded = false;
  if (!screens_recorded) screens_recorded = record_screens(false);
  ConfigEnvironment env;
  env.os_type = QuelmWidget::os_type ? QuelmWidget::os_type : "Linux";
  env.user_name = QuelmWidget::user_name.c_str();
  env.hostname = EditorSettings::hostname;
  env.lang = QuelmWidget::user_lang.c_str();
  env.charset = QuelmWidget::user_charset.c_str();
  env.alt_display = EditorSettings::alt_display;
  env.admin = QuelmWidget::user_admin;
  env.screen.count = EditorSettings::n_screens;
  int n = EditorSettings::screen_num;
  if (n < 0 || n >= EditorSettings::MAX_SCREENS) n = 0;
  env.screen.resolution = EditorSettings::screen_res[n];
  env.screen.width = EditorSettings::scr_w;
  env.screen.height = EditorSettings::scr_h;
  return env;
}

ConfigEnvironment (*config_environment)() = program_environment;
