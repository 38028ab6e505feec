// Puts a chosen environment into the statics that configuration conditions read (the editor
// window's and the widget's), and the previous values back when the scope ends.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

#include "modes/logic/config_env.h"
#include "modes/logic/editor_settings.h"
#include "text/logic/widget_options.h"

// Scoped override of the environment statics: the default member initializers below snapshot the
// scalar and string values before the constructor body runs, the body copies the two arrays, and
// only then apply writes the new environment. Copying is deleted because each copy's destructor
// would write its snapshot back again.
class EnvironmentScope {
 public:
  explicit EnvironmentScope(const ConfigEnvironment& env) {
    // The two arrays have no initializer from the statics (they start zeroed), so they are filled
    // here, before apply overwrites the originals.
    std::memcpy(hostname_, EditorSettings::hostname, sizeof hostname_);
    std::memcpy(screen_res_, EditorSettings::screen_res, sizeof screen_res_);
    apply(env);
  }
  ~EnvironmentScope() { restore(); }
  EnvironmentScope(const EnvironmentScope&) = delete;
  EnvironmentScope& operator=(const EnvironmentScope&) = delete;

  // Writes env into the statics (the texts are copied, except os_type, which must live on).
  void apply(const ConfigEnvironment& env) {
    // Only the pointer is kept, so env.os_type must outlive the scope; the other texts are copied
    // into strings, with null becoming an empty string.
    WidgetOptions::os_type = env.os_type;
    WidgetOptions::user_name = env.user_name ? env.user_name : "";
    WidgetOptions::user_lang = env.lang ? env.lang : "";
    WidgetOptions::user_charset = env.charset ? env.charset : "";
    WidgetOptions::user_admin = env.admin;
    // snprintf truncates a hostname longer than the buffer and always terminates it.
    std::snprintf(EditorSettings::hostname, sizeof EditorSettings::hostname, "%s",
                  env.hostname ? env.hostname : "");
    EditorSettings::alt_display = env.alt_display;
    EditorSettings::n_screens = env.screen.count;
    // Only the first screen is described: screen_num is forced to 0 and screen_res[0] is set,
    // while the other entries keep whatever they held.
    EditorSettings::screen_num = 0;
    EditorSettings::screen_res[0] = env.screen.resolution;
    EditorSettings::scr_w = env.screen.width;
    EditorSettings::scr_h = env.screen.height;
  }
  // The values found when the scope began.
  void restore() {
    // Calling restore early is harmless, because the destructor calls it again and writes the same
    // snapshot.
    WidgetOptions::os_type = os_type_;
    WidgetOptions::user_name = user_name_;
    WidgetOptions::user_lang = lang_;
    WidgetOptions::user_charset = charset_;
    WidgetOptions::user_admin = admin_;
    std::memcpy(EditorSettings::hostname, hostname_, sizeof hostname_);
    EditorSettings::alt_display = alt_display_;
    EditorSettings::n_screens = n_screens_;
    EditorSettings::screen_num = screen_num_;
    std::memcpy(EditorSettings::screen_res, screen_res_, sizeof screen_res_);
    EditorSettings::scr_w = scr_w_;
    EditorSettings::scr_h = scr_h_;
  }

 private:
  // These initializers read the statics when the object is constructed, which is before apply
  // changes them.
  const char* os_type_ = WidgetOptions::os_type;
  std::string user_name_ = WidgetOptions::user_name;
  std::string lang_ = WidgetOptions::user_lang;
  std::string charset_ = WidgetOptions::user_charset;
  bool admin_ = WidgetOptions::user_admin;
  char hostname_[sizeof EditorSettings::hostname] = {};
  bool alt_display_ = EditorSettings::alt_display;
  int n_screens_ = EditorSettings::n_screens;
  int screen_num_ = EditorSettings::screen_num;
  int screen_res_[EditorSettings::MAX_SCREENS] = {};
  int scr_w_ = EditorSettings::scr_w;
  int scr_h_ = EditorSettings::scr_h;
};
