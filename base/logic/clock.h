// The program's clock: wall-clock time in microseconds since its own epoch.
#pragma once

#include <cstdint>

namespace clocks {

// Microseconds counted from Unix time 946681200 (the clock of the file history's
// edit times and of click counting).
int64_t current_time();
// The same in milliseconds.
inline int64_t current_time_ms() {
  return current_time() / 1000;
}

}  // namespace clocks
