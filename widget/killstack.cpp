// The process-wide kill stack, kept in a temporary file.
#include "widget/QuelmWidget.h"

void QuelmWidget::write_killed_block(const unsigned char* text, int n, const unsigned char* attrs) {
  (void)text;
  (void)n;
  (void)attrs;
}
