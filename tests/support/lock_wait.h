// The wait for a lock file that another run holds, shared by the locks that keep the test runs
// of checkouts and users off each other.
#pragma once

#include <string>

namespace quelm_test {

// Waits until the lock on fd (the file at path) is taken, saying on standard error that it
// waits for path and why (`held_by`, e.g. "another run holds the daemon's port"). fd, or -1
// with why when the lock cannot be taken (fd is then closed).
int wait_for_lock(int fd, const std::string& path, const char* held_by, std::string& why);

}  // namespace quelm_test
