// Gathers the environment of configuration conditions from the widget's and windows' statics.
#include "modes/logic/config_env.h"

#include "modes/logic/editor_settings.h"
#include "text/logic/widget_options.h"

// Builds the environment afresh from the statics on each call; user_name, lang and charset point
// into the WidgetOptions strings, so they stay valid only while those strings are unchanged.
ConfigEnvironment program_environment() {
  ConfigEnvironment env;
  // A null os_type falls back to "Linux".
  env.os_type = WidgetOptions::os_type ? WidgetOptions::os_type : "Linux";
  env.user_name = WidgetOptions::user_name.c_str();
  env.hostname = EditorSettings::hostname;
  env.lang = WidgetOptions::user_lang.c_str();
  env.charset = WidgetOptions::user_charset.c_str();
  env.alt_display = EditorSettings::alt_display;
  env.admin = WidgetOptions::user_admin;
  env.screen.count = EditorSettings::n_screens;
  int n = EditorSettings::screen_num;
  // A screen_num outside [0, MAX_SCREENS), such as -1, reads the resolution of screen 0 instead.
  if (n < 0 || n >= EditorSettings::MAX_SCREENS) n = 0;
  env.screen.resolution = EditorSettings::screen_res[n];
  env.screen.width = EditorSettings::scr_w;
  env.screen.height = EditorSettings::scr_h;
  return env;
}
