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
bool QuelmWidget::unclose_window(int, void*) {
  return not_available(this, "unclose-window");
}
bool QuelmWidget::adjust_window_size(int, void*) {
  return not_available(this, "adjust-window-size");
}
bool QuelmWidget::split_window(int, void*) {
  return not_available(this, "toggle-split-window");
}
bool QuelmWidget::toggle_pane(int, void*) {
  return not_available(this, "toggle-pane");
}
bool QuelmWidget::select_next_tab(int, void*) {
  return not_available(this, "select-next-tab");
}
bool QuelmWidget::select_prev_tab(int, void*) {
  return not_available(this, "select-prev-tab");
}
bool QuelmWidget::select_window(int, void*) {
  return not_available(this, "select-window");
}
bool QuelmWidget::change_tab_equivalent(int, void*) {
  return not_available(this, "change-tab-equivalent");
}
bool QuelmWidget::toggle_line_numbers(int, void*) {
  return not_available(this, "toggle-line-numbers");
}
bool QuelmWidget::change_fontsize(int, void*) {
  return not_available(this, "change-fontsize");
}
bool QuelmWidget::toggle_auto_mode(int, void*) {
  return not_available(this, "toggle-auto-mode");
}
bool QuelmWidget::toggle_word_replace_mode(int, void*) {
  return not_available(this, "toggle-word-replace-mode");
}
bool QuelmWidget::toggle_replace_mode(int, void*) {
  return not_available(this, "toggle-replace-mode");
}
bool QuelmWidget::toggle_read_only(int, void*) {
  return not_available(this, "toggle-read-only");
}
