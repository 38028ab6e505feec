// Runs a part of a test as another user of the machine, for the locks and files that users
// share: a forked child takes the other user's ids (which root alone may do).
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quelm_test {

// A uid no one on the machine uses, with a daemon port of its own.
constexpr uid_t OTHER = 23457;

// Runs fn as the user OTHER in a child; its exit status (0 when fn held).
template <typename Fn>
int as_other(Fn fn) {
  pid_t p = fork();
  if (p == 0) {
    if (setresgid(OTHER, OTHER, OTHER) != 0 || setresuid(OTHER, OTHER, OTHER) != 0) _exit(99);
    _exit(fn() ? 0 : 1);
  }
  int st = 0;
  waitpid(p, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : 100;
}

}  // namespace quelm_test
