// Commands that only report that they are not available, and fail: one definition each, so
// that a command's own code replaces its definition here and touches nothing else.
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
bool QuelmWidget::load_file_cmd(int, void*) {
  return not_available(this, "load-file");
}
bool QuelmWidget::load_same_file(int, void*) {
  return not_available(this, "load-same-file");
}
bool QuelmWidget::open_file(int, void*) {
  return not_available(this, "open-file");
}
bool QuelmWidget::read_file(int, void*) {
  return not_available(this, "read-file");
}
bool QuelmWidget::insert_file(int, void*) {
  return not_available(this, "insert-file");
}
bool QuelmWidget::grep_file(int, void*) {
  return not_available(this, "grep-file");
}
bool QuelmWidget::write_file(int, void*) {
  return not_available(this, "write-file");
}
bool QuelmWidget::save_same_file(int, void*) {
  return not_available(this, "save-same-file");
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
bool QuelmWidget::close_window(int, void*) {
  return not_available(this, "close-window");
}
bool QuelmWidget::unclose_window(int, void*) {
  return not_available(this, "unclose-window");
}
bool QuelmWidget::new_window(int, void*) {
  return not_available(this, "new-window");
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
bool QuelmWidget::tab_to_window(int, void*) {
  return not_available(this, "tab-to-window");
}
bool QuelmWidget::window_to_tab(int, void*) {
  return not_available(this, "window-to-tab");
}
bool QuelmWidget::new_tab(int, void*) {
  return not_available(this, "new-tab");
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
bool QuelmWidget::quit_the_editor(int, void*) {
  return not_available(this, "quit-the-editor");
}
bool QuelmWidget::restart_the_editor(int, void*) {
  return not_available(this, "restart-the-editor");
}
bool QuelmWidget::change_tab_equivalent(int, void*) {
  return not_available(this, "change-tab-equivalent");
}
bool QuelmWidget::process_buffer(int, void*) {
  return not_available(this, "process-buffer");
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
