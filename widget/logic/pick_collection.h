// The characters picked while an emoji or symbol picker is open, replayed later as one step.
#pragma once

#include <cstddef>

// A fixed area of 1024 bytes: up to 1023 picked code bytes and their closing NUL. Once it is
// full, further picks are still inserted by the picker but no longer collected, so the step
// that repeats them holds the first 1023.
struct PickCollection {
  static constexpr size_t CAPACITY = 1024;
  static constexpr size_t MAX_PICKS = CAPACITY - 1;

  unsigned char bytes[CAPACITY] = {};
  size_t length = 0;

  // Appends one code byte; false (nothing kept) when the area is full or the code is NUL.
  bool add(unsigned char code) {
    if (code == 0 || length >= MAX_PICKS) return false;
    bytes[length++] = code;
    bytes[length] = 0;
    return true;
  }
  const char* text() const { return reinterpret_cast<const char*>(bytes); }
  bool empty() const { return length == 0; }
};
