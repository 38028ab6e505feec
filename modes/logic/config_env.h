// What configuration conditions know of this process and its screens (no toolkit).
#pragma once

struct ScreenFacts {
  int count = 1;
  int resolution = 96;  // dots per inch of the screen the pointer was on at start
  int width = 1920;     // size of that screen in pixels
  int height = 1080;
};

struct ConfigEnvironment {
  const char* os_type = "Linux";
  const char* user_name = "";
  const char* hostname = "";
  const char* lang = "en";
  const char* charset = "ISO-8859-1";
  bool alt_display = false;
  bool admin = false;
  ScreenFacts screen;
};

// What conditions and dump_variables see, read from the widget's and windows' statics
// (WidgetOptions, EditorSettings): tests and fuzzers that want another environment set those
// (modes/logic/config_env.cpp).
ConfigEnvironment program_environment();

// Records the screens from the toolkit into the windows' statics. Without an open display it
// opens one when open_display is set and one can be opened; otherwise the safe defaults stay
// and it returns false. Never ends the process (modes/screens_fltk.cpp).
bool record_screens(bool open_display);
