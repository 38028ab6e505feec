// The lock that keeps the runs binding the user's daemon port (end-to-end tests, client
// benchmarks) off each other, across checkouts and users of one machine.
#pragma once

#include <string>

namespace quelm_test {

// The lock file of the user uid. Each user's daemon has a port of its own (2020 + uid), so
// each user has a lock of their own; root keeps the name every checkout has used, so that a
// run of an older checkout and one of a newer still keep off each other.
std::string port_lock_path(unsigned long uid);

// Takes the lock of the effective user, waiting while another run holds it (saying so on
// standard error). The open descriptor (closing it releases the lock), or -1 with why: a lock
// file that is not a plain file of this user is neither used nor replaced.
int take_port_lock(std::string& why);

}  // namespace quelm_test
