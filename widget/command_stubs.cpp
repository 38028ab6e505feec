// Stand-in definitions of the commands not built yet: each says so and fails.
//
// An engineer who implements a command deletes its line here. Keep one line
// per command so that a removal touches nothing else.
#include "widget/QuelmWidget.h"

namespace {
bool not_available(QuelmWidget* w, const char* name) {
  w->message("The command %s is not available yet", name);
  return false;
}
}  // namespace

bool QuelmWidget::expand_alias(int, void*) {
  return not_available(this, "expand-alias");
}
bool QuelmWidget::grep_file(int, void*) {
  return not_available(this, "grep-file");
}
bool QuelmWidget::export_to_PDF(int, void*) {
  return not_available(this, "export-to-PDF");
}
bool QuelmWidget::view_PDF(int, void*) {
  return not_available(this, "view-PDF");
}
bool QuelmWidget::forward_search_cmd(int, void*) {
  return not_available(this, "forward-search");
}
bool QuelmWidget::backward_search_cmd(int, void*) {
  return not_available(this, "backward-search");
}
bool QuelmWidget::forward_regexp_search(int, void*) {
  return not_available(this, "forward-regexp-search");
}
bool QuelmWidget::backward_regexp_search(int, void*) {
  return not_available(this, "backward-regexp-search");
}
bool QuelmWidget::query_replace(int, void*) {
  return not_available(this, "query-replace");
}
bool QuelmWidget::default_forward_search_cmd(int, void*) {
  return not_available(this, "default-search");
}
bool QuelmWidget::alternate_spelling(int, void*) {
  return not_available(this, "fix-spelling");
}
bool QuelmWidget::check_spelling(int, void*) {
  return not_available(this, "check-spelling");
}
bool QuelmWidget::toggle_check_spelling(int, void*) {
  return not_available(this, "toggle-check-spelling");
}
bool QuelmWidget::add_to_dict(int, void*) {
  return not_available(this, "add-word-to-dict");
}
