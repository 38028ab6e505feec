// Fuzz target: binding texts applied to key tables, and key texts read alone.
#include <cstdint>
#include <string>
#include <vector>

#include "widget/QuelmWidget.h"

// Bad lines are reported on standard error: run with -close_fd_mask=2 to keep it quiet.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QuelmWidget::init_command_table();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);

  // Key texts read up to an exact end: never past it.
  std::vector<int> codes;
  size_t bad_at = 0;
  if (read_key_sequence(text, size, codes, bad_at)) {
    for (int c : codes)
      if (!KeyCodes::valid(c)) __builtin_trap();
  } else if (bad_at >= size && size > 0) {
    __builtin_trap();
  }

  // The same bytes as a binding text, applied on a copy of the Fundamental table.
  QuelmMap* t = QuelmWidget::duplicate_keymap(QuelmWidget::default_trans_table);
  QuelmWidget::override_keymap(text, size, t);
  QuelmMap* copy = QuelmWidget::duplicate_keymap(t);
  if (QuelmWidget::keymap_to_string(copy) != QuelmWidget::keymap_to_string(t)) __builtin_trap();
  QuelmWidget::function_to_key(t, static_cast<CommandFn>(&QuelmWidget::forward_char));
  QuelmWidget::delete_keymap(t);
  QuelmWidget::delete_keymap(copy);

  // And through the NUL-terminated entry points.
  std::string s(text, size);
  const char* p = s.c_str();
  while (*p) QuelmWidget::next_key(p);
  QuelmWidget::delete_keymap(QuelmWidget::make_keymap(s.c_str()));
  return 0;
}
