// A client waiting for a window, as the window holds it: the window tells it "go" without
// knowing how it is reached (the request server does).
#pragma once

struct Waiter {
  // The request server's own; windows only compare it.
  int handle;
  // Not explicit: a window made for nobody is given -1.
  constexpr Waiter(int h = -1) : handle(h) {}
  bool waits() const { return handle > 0; }
  bool operator==(const Waiter& o) const { return handle == o.handle; }
  bool operator!=(const Waiter& o) const { return handle != o.handle; }
};

namespace quelmd {

// Tells the client "go" and lets it go; nothing when nobody waits.
void release_waiter(Waiter w);

}  // namespace quelmd
