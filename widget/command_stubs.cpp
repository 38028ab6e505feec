// Commands that only report that they are not available, and fail: one definition each, so
// that a command's own code replaces its definition here and touches nothing else.
#include "widget/QuelmWidget.h"

namespace {
[[maybe_unused]] bool not_available(QuelmWidget* w, const char* name) {
  w->message("The command %s is not available yet", name);
  return false;
}
}  // namespace

