// The start of every test process that links the whole program: a private HOME, the widget's
// statics reset, and the services start-up installs.
#include "base/logic/process_state.h"
#include "modes/logic/ModeInfo.h"
#include "modes/logic/dictionary.h"
#include "support/test_env.h"
#include "widget/QuelmWidget.h"
#include "widget/mode_services.h"

namespace quelm_test {

void prepare_environment() {
  prepare_home();
  process_state::reset_for_tests(process_state::WIDGET | process_state::HOME);
  // What start-up installs: statements build modes, modes load their dictionaries.
  install_mode_services();
}

}  // namespace quelm_test
