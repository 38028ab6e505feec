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
#include "support/option_snapshot.h"
#include "widget/QuelmWidget.h"
#include "widget/mode_services.h"

namespace quelm_test {

class BuiltInPrefs {
 public:
  // The built-in text, or the configuration file at rc as start-up reads it. With
  // read_dictionaries, the modes load their dictionary files as the program does.
  void load(const char* rc = nullptr, bool read_dictionaries = false) {
    QuelmMode::sort_global_options();
    options_.take();
    saved_services_ = mode_services;
    saved_default_table_ = QuelmWidget::default_trans_table;
    saved_linecomment_ = QuelmMode::linecomment_name;
    saved_blockcomment_ = QuelmMode::blockcomment_name;
    saved_emoji_ = popup_key_variable(true);
    saved_symbol_ = popup_key_variable(false);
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
    QuelmWidget::default_trans_table = saved_default_table_;
    popup_key_variable(true) = saved_emoji_;
    popup_key_variable(false) = saved_symbol_;
    mode_services = saved_services_;
    QuelmMode::linecomment_name = saved_linecomment_;
    QuelmMode::blockcomment_name = saved_blockcomment_;
    QuelmMode::sort_global_options();
    options_.restore();
    QuelmMode::exit_on_syntax = true;
    QuelmMode::syntax_error = false;
    process_state::reset_for_tests(process_state::CONFIGURATION);
  }

 private:
  OptionSnapshot options_;
  ModeServices saved_services_;
  QuelmMap* saved_default_table_ = nullptr;
  char* saved_linecomment_ = nullptr;
  char* saved_blockcomment_ = nullptr;
  int saved_emoji_ = 0, saved_symbol_ = 0;
};

}  // namespace quelm_test
