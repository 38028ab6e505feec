// The lock on the view command's fixed file name, /tmp/_quelm.pdf: the name is the machine's, so
// the test runs of every user, in every checkout, take turns on it.
#pragma once

#include <string>

namespace quelm_test {

// The lock file that every user shares, in dir, and the one of the user uid that stands in for
// it when another user's cannot be read.
std::string shared_view_lock_path(const std::string& dir = "/tmp");
std::string own_view_lock_path(unsigned long uid, const std::string& dir = "/tmp");

// Takes the shared lock, which read access is enough for: whoever makes the file makes it
// readable by every user, and a file already there is opened without O_CREAT (a sticky /tmp
// refuses that for another user's file, protected_regular). When another user's file cannot be
// read, or something else than a plain file lies there, the user's own lock is taken instead,
// and standard error says that the runs of other users are not kept off. With wait, waits while
// another run holds it (saying so on standard error); without, a held lock gives -1 with why
// "held by another run". The open descriptor (closing it releases the lock), or -1 with why.
int take_view_lock(bool wait, std::string& why, const std::string& dir = "/tmp");

}  // namespace quelm_test
