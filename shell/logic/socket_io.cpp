// Socket plumbing of the daemon link: loopback sockets, exact frame I/O under deadlines, peer uid.
#include "shell/logic/socket_io.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace socket_io {

namespace {

using Clock = std::chrono::steady_clock;

// A deadline fixed when an operation starts, so that retries share one limit.
class Deadline {
 public:
  explicit Deadline(int timeout_ms) : forever_(timeout_ms < 0) {
    if (!forever_) end_ = Clock::now() + std::chrono::milliseconds(timeout_ms);
  }
  // Milliseconds left for poll: -1 forever, 0 when passed.
  int remaining() const {
    if (forever_) return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now());
    if (left.count() <= 0) return 0;
    return left.count() > 1000000 ? 1000000 : static_cast<int>(left.count());
  }

 private:
  bool forever_;
  Clock::time_point end_;
};

// Waits until fd is ready for events; OK, TIMEOUT or ERROR.
IoResult wait_ready(int fd, short events, const Deadline& dl) {
  for (;;) {
    struct pollfd p = {fd, events, 0};
    int left = dl.remaining();
    int r = poll(&p, 1, left);
    if (r > 0) return IoResult::OK;  // readiness, hang-up and errors all show in the I/O call
    if (r == 0) return IoResult::TIMEOUT;
    if (errno != EINTR) return IoResult::ERROR;
  }
}

IoResult read_exact_dl(int fd, void* buf, size_t n, const Deadline& dl) {
  unsigned char* p = static_cast<unsigned char*>(buf);
  size_t got = 0;
  while (got < n) {
    IoResult w = wait_ready(fd, POLLIN, dl);
    if (w != IoResult::OK) return w;
    ssize_t r = recv(fd, p + got, n - got, MSG_DONTWAIT);
    if (r < 0 && errno == ENOTSOCK) r = read(fd, p + got, n - got);
    if (r == 0) return IoResult::CLOSED;
    if (r < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return errno == ECONNRESET ? IoResult::CLOSED : IoResult::ERROR;
    }
    got += static_cast<size_t>(r);
  }
  return IoResult::OK;
}

IoResult read_frame_dl(int fd, std::string& out, size_t min_len, size_t max_len,
                       const Deadline& dl) {
  unsigned char header[wire::FRAME_HEADER_SIZE];
  IoResult r = read_exact_dl(fd, header, sizeof header, dl);
  if (r != IoResult::OK) return r;
  uint32_t len = wire::frame_length(header);
  if (len < min_len || len > max_len) return IoResult::BAD_SIZE;
  out.assign(len, '\0');
  if (len == 0) return IoResult::OK;
  return read_exact_dl(fd, &out[0], len, dl);
}

}  // namespace

IoResult read_exact(int fd, void* buf, size_t n, int timeout_ms) {
  return read_exact_dl(fd, buf, n, Deadline(timeout_ms));
}

IoResult write_all(int fd, const void* buf, size_t n, int timeout_ms) {
  Deadline dl(timeout_ms);
  const unsigned char* p = static_cast<const unsigned char*>(buf);
  size_t done = 0;
  while (done < n) {
    ssize_t r = send(fd, p + done, n - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (r < 0 && errno == ENOTSOCK) r = write(fd, p + done, n - done);
    if (r > 0) {
      done += static_cast<size_t>(r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      IoResult w = wait_ready(fd, POLLOUT, dl);
      if (w != IoResult::OK) return w;
      continue;
    }
    return IoResult::ERROR;
  }
  return IoResult::OK;
}

IoResult write_frame(int fd, const void* payload, size_t n, int timeout_ms) {
  if (n > wire::MAX_REQUEST_FRAME) return IoResult::BAD_SIZE;
  std::string f = wire::frame(payload, n);
  return write_all(fd, f.data(), f.size(), timeout_ms);
}

IoResult read_frame(int fd, std::string& out, size_t min_len, size_t max_len, int timeout_ms) {
  return read_frame_dl(fd, out, min_len, max_len, Deadline(timeout_ms));
}

int listen_loopback(int port, int backlog) {
  if (port < 0 || port > 65535) {
    errno = EINVAL;
    return -1;
  }
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  struct sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
      bind(fd, reinterpret_cast<struct sockaddr*>(&a), sizeof a) != 0 || listen(fd, backlog) != 0) {
    int e = errno;
    close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

int accept_connection(int listen_fd, bool nonblocking) {
  for (;;) {
    int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | (nonblocking ? SOCK_NONBLOCK : 0));
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

int connect_loopback(int port, int timeout_ms) {
  if (port < 0 || port > 65535) return -1;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  struct sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int r = connect(fd, reinterpret_cast<struct sockaddr*>(&a), sizeof a);
  if (r != 0 && (errno == EINPROGRESS || errno == EINTR)) {
    // Finished in the background; the outcome is in SO_ERROR once writable.
    if (wait_ready(fd, POLLOUT, Deadline(timeout_ms)) == IoResult::OK) {
      int err = 0;
      socklen_t len = sizeof err;
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) r = 0;
    }
  }
  if (r != 0) {
    close(fd);
    return -1;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int local_port(int fd) {
  struct sockaddr_in a;
  socklen_t len = sizeof a;
  if (getsockname(fd, reinterpret_cast<struct sockaddr*>(&a), &len) != 0 || a.sin_family != AF_INET)
    return -1;
  return ntohs(a.sin_port);
}

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads exactly n hex digits at s into v.
bool parse_hex(const char* s, size_t n, uint32_t& v) {
  v = 0;
  for (size_t i = 0; i < n; i++) {
    int d = hex_digit(s[i]);
    if (d < 0) return false;
    v = v << 4 | uint32_t(d);
  }
  return true;
}

// "0100007F:1F90": the address as the kernel prints the 32 bits of s_addr, and
// the port in host order.
bool parse_endpoint(const std::string& tok, Endpoint& e) {
  if (tok.size() != 13 || tok[8] != ':') return false;
  uint32_t addr, port;
  if (!parse_hex(tok.data(), 8, addr) || !parse_hex(tok.data() + 9, 4, port)) return false;
  e.addr = addr;
  e.port = static_cast<uint16_t>(port);
  return true;
}

bool parse_uid(const std::string& tok, uid_t& uid) {
  if (tok.empty() || tok.size() > 10) return false;
  unsigned long long v = 0;
  for (char c : tok) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + unsigned(c - '0');
  }
  if (v > 0xFFFFFFFFull) return false;
  uid = static_cast<uid_t>(v);
  return true;
}

constexpr uint32_t PROC_TIME_WAIT = 0x06;

// One line of /proc/net/tcp: "sl local rem st tx:rx tr:when retrnsmt uid ...".
// True, with its uid, when it is the connection from local to remote.
bool line_uid(const char* line, size_t len, const Endpoint& local, const Endpoint& remote,
              uid_t& uid) {
  std::string tok[8];
  size_t n = 0, i = 0;
  while (n < 8) {
    while (i < len && (line[i] == ' ' || line[i] == '\t')) i++;
    if (i >= len) break;
    size_t j = i;
    while (j < len && line[j] != ' ' && line[j] != '\t') j++;
    tok[n++].assign(line + i, j - i);
    i = j;
  }
  if (n < 8) return false;
  Endpoint l, r;
  uint32_t st;
  uid_t u;
  if (!parse_endpoint(tok[1], l) || !parse_endpoint(tok[2], r)) return false;
  if (tok[3].size() != 2 || !parse_hex(tok[3].data(), 2, st) || st == PROC_TIME_WAIT) return false;
  if (!parse_uid(tok[7], u)) return false;
  if (l.addr != local.addr || l.port != local.port || r.addr != remote.addr ||
      r.port != remote.port)
    return false;
  uid = u;
  return true;
}

}  // namespace

bool find_tcp_uid(const std::string& text, const Endpoint& local, const Endpoint& remote,
                  uid_t& uid) {
  size_t start = text.find('\n');  // past the column titles
  while (start != std::string::npos && start < text.size()) {
    start++;
    size_t end = text.find('\n', start);
    size_t len = (end == std::string::npos ? text.size() : end) - start;
    if (line_uid(text.data() + start, len, local, remote, uid)) return true;
    start = end;
  }
  return false;
}

namespace {

bool endpoint_of(const struct sockaddr_in& a, Endpoint& e) {
  if (a.sin_family != AF_INET) return false;
  e.addr = a.sin_addr.s_addr;
  e.port = ntohs(a.sin_port);
  return true;
}

// States whose sockets the kernel reports without an owner (uid 0, which would
// pass for root): a connection in TIME_WAIT, and one still being set up.
bool has_owner(unsigned state) {
  constexpr unsigned NEW_SYN_RECV = 12;  // a request socket (not named by the C library)
  return state != TCP_TIME_WAIT && state != TCP_SYN_RECV && state != NEW_SYN_RECV;
}

// The kernel's answer to one query: an inet_diag_msg for the socket, or an
// error (ENOENT: no such socket).
DiagAnswer read_diag_reply(const unsigned char* buf, size_t n, uint32_t seq, const Endpoint& local,
                           const Endpoint& remote, uid_t& uid) {
  if (n < sizeof(struct nlmsghdr)) return DiagAnswer::UNAVAILABLE;
  struct nlmsghdr h;
  memcpy(&h, buf, sizeof h);
  if (h.nlmsg_len < sizeof h || h.nlmsg_len > n || h.nlmsg_seq != seq)
    return DiagAnswer::UNAVAILABLE;
  const unsigned char* body = buf + NLMSG_HDRLEN;
  size_t body_len = h.nlmsg_len - std::min<size_t>(h.nlmsg_len, NLMSG_HDRLEN);
  if (h.nlmsg_type == NLMSG_ERROR) {
    struct nlmsgerr e;
    if (body_len < sizeof e) return DiagAnswer::UNAVAILABLE;
    memcpy(&e, body, sizeof e);
    return e.error == -ENOENT ? DiagAnswer::NONE : DiagAnswer::UNAVAILABLE;
  }
  struct inet_diag_msg m;
  if (h.nlmsg_type != SOCK_DIAG_BY_FAMILY || body_len < sizeof m) return DiagAnswer::UNAVAILABLE;
  memcpy(&m, body, sizeof m);
  // The answer must be about the socket asked for.
  if (m.idiag_family != AF_INET || m.id.idiag_src[0] != local.addr ||
      m.id.idiag_dst[0] != remote.addr || ntohs(m.id.idiag_sport) != local.port ||
      ntohs(m.id.idiag_dport) != remote.port)
    return DiagAnswer::UNAVAILABLE;
  if (!has_owner(m.idiag_state)) return DiagAnswer::NONE;
  uid = m.idiag_uid;
  return DiagAnswer::FOUND;
}

// Our own end of fd still holds a connection (the peer has not reset or closed it away).
bool own_end_open(int fd) {
  struct tcp_info ti;
  socklen_t len = sizeof ti;
  if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &ti, &len) != 0 || len < 1) return false;
  return ti.tcpi_state != TCP_CLOSE;
}

// Reads a file by blocks and hands each whole line to fn until fn says stop,
// the file ends, or max_bytes were read. False when it could not be read.
template <class Fn>
bool each_line(const char* path, size_t max_bytes, Fn fn) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string pending;
  char buf[65536];
  size_t total = 0;
  bool ok = true, stop = false;
  while (!stop && total < max_bytes) {
    ssize_t r = read(fd, buf, std::min(sizeof buf, max_bytes - total));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) ok = false;
    if (r <= 0) break;
    total += size_t(r);
    pending.append(buf, size_t(r));
    size_t start = 0;
    for (size_t nl; !stop && (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1)
      stop = fn(pending.data() + start, nl - start);
    pending.erase(0, start);
  }
  if (!stop && ok && total < max_bytes && !pending.empty()) fn(pending.data(), pending.size());
  close(fd);
  return ok;
}

}  // namespace

DiagAnswer diag_tcp_uid(const Endpoint& local, const Endpoint& remote, uid_t& uid) {
  int nl = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (nl < 0) return DiagAnswer::UNAVAILABLE;
  constexpr uint32_t SEQ = 1;
  struct {
    struct nlmsghdr nlh;
    struct inet_diag_req_v2 req;
  } msg;
  memset(&msg, 0, sizeof msg);
  msg.nlh.nlmsg_len = sizeof msg;
  msg.nlh.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  msg.nlh.nlmsg_flags = NLM_F_REQUEST;  // one socket, named exactly: no dump of the table
  msg.nlh.nlmsg_seq = SEQ;
  msg.req.sdiag_family = AF_INET;
  msg.req.sdiag_protocol = IPPROTO_TCP;
  msg.req.idiag_states = ~0u;
  msg.req.id.idiag_sport = htons(local.port);
  msg.req.id.idiag_dport = htons(remote.port);
  msg.req.id.idiag_src[0] = local.addr;
  msg.req.id.idiag_dst[0] = remote.addr;
  msg.req.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  msg.req.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  struct sockaddr_nl kernel;
  memset(&kernel, 0, sizeof kernel);
  kernel.nl_family = AF_NETLINK;
  DiagAnswer answer = DiagAnswer::UNAVAILABLE;
  if (sendto(nl, &msg, sizeof msg, 0, reinterpret_cast<struct sockaddr*>(&kernel), sizeof kernel) ==
      ssize_t(sizeof msg)) {
    // The kernel answers within the send; the wait only guards against a silent one.
    alignas(struct nlmsghdr) unsigned char buf[4096];
    struct sockaddr_nl from;
    socklen_t from_len = sizeof from;
    ssize_t n = -1;
    if (wait_ready(nl, POLLIN, Deadline(1000)) == IoResult::OK)
      n = recvfrom(nl, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<struct sockaddr*>(&from),
                   &from_len);
    // Only the kernel's word counts (port id 0).
    if (n > 0 && from_len >= sizeof from && from.nl_family == AF_NETLINK && from.nl_pid == 0)
      answer = read_diag_reply(buf, size_t(n), SEQ, local, remote, uid);
  }
  close(nl);
  return answer;
}

bool scan_tcp_uid(const Endpoint& local, const Endpoint& remote, uid_t& uid, size_t max_bytes) {
  bool found = false, titles = true;
  each_line("/proc/net/tcp", max_bytes, [&](const char* line, size_t len) {
    if (titles) {
      titles = false;
      return false;
    }
    found = line_uid(line, len, local, remote, uid);
    return found;
  });
  return found;
}

bool peer_uid(int fd, uid_t& uid) {
  struct sockaddr_in us, them;
  socklen_t l1 = sizeof us, l2 = sizeof them;
  if (getsockname(fd, reinterpret_cast<struct sockaddr*>(&us), &l1) != 0 ||
      getpeername(fd, reinterpret_cast<struct sockaddr*>(&them), &l2) != 0)
    return false;
  Endpoint self, peer;
  if (!endpoint_of(us, self) || !endpoint_of(them, peer)) return false;
  // The peer's socket is the one whose local end is the peer and remote end is us.
  switch (diag_tcp_uid(peer, self, uid)) {
    case DiagAnswer::FOUND:
      return true;
    case DiagAnswer::NONE: {
      // A peer that reset its connection at once leaves nothing to find: so it is, unless
      // the kernel cannot find our own end either, which is still open.
      if (!own_end_open(fd)) return false;
      uid_t mine;
      if (diag_tcp_uid(self, peer, mine) == DiagAnswer::FOUND) return false;
      break;
    }
    case DiagAnswer::UNAVAILABLE:
      break;
  }
  return scan_tcp_uid(peer, self, uid);
}

bool peer_is_user(int fd, uid_t uid) {
  uid_t u;
  return peer_uid(fd, u) && u == uid;
}

}  // namespace socket_io

tcp_socket::~tcp_socket() {
  if (fd >= 0) close(fd);
}

bool tcp_client_socket::connect(int port, int timeout_ms) {
  if (fd >= 0) {
    close(fd);
    fd = -1;
  }
  fd = socket_io::connect_loopback(port, timeout_ms);
  if (fd < 0) error = true;
  return fd >= 0;
}

tcp_server_socket::tcp_server_socket(int port, int backlog) {
  fd = socket_io::listen_loopback(port, backlog);
  if (fd < 0) error = true;
}

int tcp_server_socket::accept() {
  return fd < 0 ? -1 : socket_io::accept_connection(fd);
}
