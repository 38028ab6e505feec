// A daemon started by a client tells it why it did not start (see start_report.h).
#include "shell/logic/start_report.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "modes/logic/lexer.h"

namespace start_report {

const char ENV_NAME[] = "QUELM_START_REPORT_FD";

namespace {

int report_fd = -1;
// At most this much of a reason is read: a line or two.
constexpr size_t MAX_WORD = 4096;

void write_all(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = write(fd, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += size_t(n);
  }
}

void on_fatal_syntax(const char* file, int line, const char* message) {
  if (report_fd < 0) return;
  std::string text = std::string("the server did not start: ") + (file && *file ? file : "?") +
                     ", line " + std::to_string(line) + ": " + message + "\n" +
                     "correct the file, or start without it: quelm -no-quelmrc\n";
  write_all(report_fd, text);
  close(report_fd);
  report_fd = -1;
}

}  // namespace

void adopt() {
  const char* v = getenv(ENV_NAME);
  if (!v) return;
  char* end = nullptr;
  long fd = strtol(v, &end, 10);
  unsetenv(ENV_NAME);
  struct stat st;
  if (!end || *end || end == v || fd < 3 || fd > 65535 || fstat(int(fd), &st) != 0 ||
      !S_ISFIFO(st.st_mode))
    return;
  report_fd = int(fd);
  fcntl(report_fd, F_SETFD, FD_CLOEXEC);
  fatal_syntax_hook = on_fatal_syntax;
}

void done() {
  fatal_syntax_hook = nullptr;
  if (report_fd >= 0) close(report_fd);
  report_fd = -1;
}

bool open_channel(int& read_fd, int& write_fd, std::string& env) {
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) return false;
  read_fd = p[0];
  write_fd = p[1];
  env = std::string(ENV_NAME) + "=" + std::to_string(write_fd);
  return true;
}

Word wait(int read_fd, int ms, std::string& why) {
  pollfd pfd{read_fd, POLLIN, 0};
  int r = poll(&pfd, 1, ms);
  if (r <= 0) return Word::WAITING;
  // The daemon writes its reason at once and then ends: read to the end of the channel.
  for (;;) {
    char buf[512];
    ssize_t n = read(read_fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (why.size() < MAX_WORD)
      why.append(buf, size_t(n) < MAX_WORD - why.size() ? size_t(n) : MAX_WORD - why.size());
  }
  return why.empty() ? Word::ENDED : Word::FAILED;
}

}  // namespace start_report
