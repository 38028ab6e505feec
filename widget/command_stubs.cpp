// Stand-in definitions of the commands not built yet: each says so and fails.
//
// An engineer who implements a command deletes its line here. Keep one line
// per command so that a removal touches nothing else.
#include "widget/QuelmWidget.h"

namespace {
[[maybe_unused]] bool not_available(QuelmWidget* w, const char* name) {
  w->message("The command %s is not available yet", name);
  return false;
}
}  // namespace

