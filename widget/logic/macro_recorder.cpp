// The keyboard macro being recorded: owned steps and the room check of every append.
#include "widget/logic/macro_recorder.h"

void OwnedStep::set(CommandFn fn, int32_t n, const void* a) {
  function = fn;
  numarg = n;
  if (CommandArg::is_key(a)) {
    is_string = false;
    key = reinterpret_cast<uintptr_t>(a);
    text.clear();
  } else {
    // Copy before clearing: a may point into our own text.
    std::string copy(static_cast<const char*>(a));
    is_string = true;
    key = 0;
    text.swap(copy);
  }
}

void* OwnedStep::arg() const {
  if (!is_string) return reinterpret_cast<void*>(key);
  return &text[0];
}

MacroRecorder& MacroRecorder::instance() {
  static MacroRecorder recorder;
  return recorder;
}

bool MacroRecorder::append(CommandFn fn, int32_t numarg, const void* arg) {
  if (!has_room()) return false;
  steps.emplace_back();
  steps.back().set(fn, numarg, arg);
  return true;
}
