// Status messages of the editing widget.
#include <cstdarg>
#include <cstdio>

#include "widget/QuelmWidget.h"

void (*QuelmWidget::message_sink)(QuelmWidget*, const char*) = nullptr;
std::string QuelmWidget::last_message;

void QuelmWidget::message(const char* format, ...) {
  if (monoline) return;
  if (!format) {
    last_message.clear();
  } else {
    char text[256];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    last_message = text;
  }
  if (message_sink) message_sink(this, last_message.c_str());
}
