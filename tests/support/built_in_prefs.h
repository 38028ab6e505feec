// The configuration of tests that need the program's own: the built-in configuration loaded
// into the process and everything it changed put back afterwards, or the mode registry as
// loading starts it, with the built-in Fundamental alone.
#pragma once

#include <gtest/gtest.h>

#include "base/logic/process_state.h"
#include "modes/logic/ModeInfo.h"
#include "modes/logic/QuelmMode.h"
#include "modes/logic/lexer.h"
#include "modes/logic/mode_services.h"
#include "modes/logic/statements.h"
#include "modes/mode_registry.h"
#include "shell/QuelmEdit.h"
#include "widget/QuelmWidget.h"
#include "widget/mode_services.h"

namespace quelm_test {

class BuiltInPrefs {
 public:
  // Makes the process ready to read a configuration as start-up does, without reading one:
  // for tests that load it themselves. With read_dictionaries, the modes load their
  // dictionary files as the program does.
  void prepare(bool read_dictionaries = false) {
    saved_services_ = mode_services;
    prepared_ = true;
    process_state::reset_for_tests(process_state::CONFIGURATION | process_state::SYNTAX_ERRORS);
    install_mode_services();
    if (!read_dictionaries)
      mode_services.load_dictionary = ModeServices().load_dictionary;  // no file is read
    QuelmMode::exit_on_syntax = false;
  }
  // The built-in text, or the configuration file at rc as start-up reads it.
  void load(const char* rc = nullptr, bool read_dictionaries = false) {
    prepare(read_dictionaries);
    ::testing::internal::CaptureStderr();
    QuelmEdit::load_prefs(rc);
    stderr_text = ::testing::internal::GetCapturedStderr();
  }
  std::string stderr_text;  // what loading the configuration printed
  // The caller tears its windows and modes down first. Nothing to do when nothing was loaded.
  void restore() {
    if (!prepared_) return;
    prepared_ = false;
    mode_services = saved_services_;
    process_state::reset_for_tests(process_state::CONFIGURATION | process_state::OPTION_VALUES |
                                   process_state::SYNTAX_ERRORS | process_state::DEFAULT_KEYS);
  }

 private:
  ModeServices saved_services_;
  bool prepared_ = false;
};

// The mode registry as loading a configuration starts it: the built-in Fundamental registered
// alone (the widgets keep their own MonoLine). Returns that Fundamental.
inline QuelmMode* register_built_in_fundamental() {
  process_state::reset_for_tests(process_state::MODES);
  install_mode_services();
  QuelmMode* mono = nullptr;
  QuelmMode* fundamental = nullptr;
  make_builtin_modes(mono, fundamental);
  delete mono;
  QuelmEdit::add_mode(fundamental);
  return fundamental;
}

}  // namespace quelm_test
