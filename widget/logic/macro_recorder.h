// The keyboard macro being recorded: one step list per process, owning its strings.
// No toolkit header here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "text/logic/keys.h"

// A step that owns a copy of its string argument, so that it outlives the key
// table or the user command it came from.
class OwnedStep {
 public:
  OwnedStep() = default;
  OwnedStep(const OwnedStep& o) { set(o.function, o.numarg, o.arg()); }
  OwnedStep& operator=(const OwnedStep& o) {
    if (this != &o) set(o.function, o.numarg, o.arg());
    return *this;
  }

  CommandFn function = nullptr;
  int32_t numarg = 0;

  // A string arg is copied; a key code is kept as it is.
  void set(CommandFn fn, int32_t n, const void* a);
  void clear() { set(nullptr, 0, nullptr); }
  // The CommandArg to hand to the command: the key code, or the owned string.
  void* arg() const;
  bool has_string() const { return is_string; }

 private:
  bool is_string = false;
  uintptr_t key = 0;
  // Mutable so that arg() can hand out the char* that commands take.
  mutable std::string text;
};

// The process-wide macro buffer. It holds at most MAX_STEPS steps, so that a
// closing null step always fits in the 256-step list that macro files and
// replay use.
class MacroRecorder {
 public:
  static constexpr int CAPACITY = 256;
  // A step that would get this index or a higher one overflows the buffer.
  static constexpr int MAX_STEPS = 254;

  static MacroRecorder& instance();

  // Appends a copy of a step when there is room; false (nothing appended) when full.
  bool append(CommandFn fn, int32_t numarg, const void* arg);
  bool append(const OwnedStep& s) { return append(s.function, s.numarg, s.arg()); }
  bool has_room() const { return steps.size() < size_t(MAX_STEPS); }
  void clear() { steps.clear(); }
  int size() const { return int(steps.size()); }
  const OwnedStep& at(int i) const { return steps[size_t(i)]; }
  // The steps for replay or compaction; they stay owned by the recorder.
  std::vector<OwnedStep>& all() { return steps; }

 private:
  std::vector<OwnedStep> steps;
};
