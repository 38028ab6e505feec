// The program's clock: wall-clock time in microseconds since its own epoch.
#include "base/logic/clock.h"

#include <ctime>

namespace clocks {

int64_t current_time() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return (static_cast<int64_t>(ts.tv_sec) - 946681200) * 1000000 + ts.tv_nsec / 1000;
}

}  // namespace clocks
