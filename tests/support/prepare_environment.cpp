// The start of every test process that links the whole program: a private HOME, the widget's
// statics reset, and the services start-up installs.
#include "modes/logic/ModeInfo.h"
#include "modes/logic/dictionary.h"
#include "support/test_env.h"
#include "widget/QuelmWidget.h"

namespace quelm_test {

void prepare_environment() {
  QuelmWidget::home_dir = prepare_home();
  QuelmWidget::reset_statics_for_tests();
  // What start-up installs: statements build modes, modes load their dictionaries.
  install_mode_services();
}

}  // namespace quelm_test
