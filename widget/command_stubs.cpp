// Commands that only report that they are not available, and fail: one definition each, so
// that a command's own code replaces its definition here and touches nothing else.
#include "widget/QuelmWidget.h"

namespace {
bool not_available(QuelmWidget* w, const char* name) {
  w->message("The command %s is not available yet", name);
  return false;
}
}  // namespace

bool QuelmWidget::export_to_PDF(int, void*) {
  return not_available(this, "export-to-PDF");
}
bool QuelmWidget::view_PDF(int, void*) {
  return not_available(this, "view-PDF");
}
