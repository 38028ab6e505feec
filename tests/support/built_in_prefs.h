// Loads the built-in configuration into the process for a test, and puts every table,
// option and service it changed back afterwards. The caller tears its windows and modes
// down before restore().
#pragma once

#include <gtest/gtest.h>

#include "base/logic/process_state.h"
#include "modes/logic/ModeInfo.h"
#include "modes/logic/QuelmMode.h"
#include "modes/logic/lexer.h"
#include "modes/logic/mode_services.h"
#include "modes/logic/statements.h"
#include "shell/QuelmEdit.h"
#include "widget/QuelmWidget.h"

namespace quelm_test {

class BuiltInPrefs {
 public:
  // The built-in text, or the configuration file at rc as start-up reads it. With
  // read_dictionaries, the modes load their dictionary files as the program does.
  void load(const char* rc = nullptr, bool read_dictionaries = false) {
    saved_services_ = mode_services;
    process_state::reset_for_tests(process_state::CONFIGURATION);
    install_mode_services();
    if (!read_dictionaries)
      mode_services.load_dictionary = ModeServices().load_dictionary;  // no file is read
    QuelmMode::exit_on_syntax = false;
    ::testing::internal::CaptureStderr();
    QuelmEdit::load_prefs(rc);
    stderr_text = ::testing::internal::GetCapturedStderr();
  }
  std::string stderr_text;  // what loading the configuration printed
  void restore() {
    mode_services = saved_services_;
    process_state::reset_for_tests(process_state::CONFIGURATION | process_state::OPTION_VALUES |
                                   process_state::SYNTAX_ERRORS | process_state::DEFAULT_KEYS);
  }

 private:
  ModeServices saved_services_;
};

}  // namespace quelm_test
