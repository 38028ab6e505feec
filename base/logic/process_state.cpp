// The registry of process-wide state and its one reset (see process_state.h).
#include "base/logic/process_state.h"

#include <algorithm>
#include <vector>

namespace process_state {

namespace {

struct Entry {
  unsigned mask;
  void (*reset)();
};

// Filled by the static Reset objects of the owner files, before main: made at the first use.
std::vector<Entry>& entries() {
  static std::vector<Entry> list;
  return list;
}

// The place of a mask in the order: its lowest part.
unsigned lowest_part(unsigned mask) {
  return mask & (~mask + 1);
}

}  // namespace

Reset::Reset(unsigned mask, void (*reset)()) {
  entries().push_back({mask, reset});
}

void reset_for_tests(unsigned parts) {
  std::vector<Entry> due;
  for (const Entry& e : entries())
    if (e.mask & parts) due.push_back(e);
  std::stable_sort(due.begin(), due.end(), [](const Entry& a, const Entry& b) {
    return lowest_part(a.mask) < lowest_part(b.mask);
  });
  for (const Entry& e : due) e.reset();
}

}  // namespace process_state
