// Socket plumbing of the daemon link: loopback sockets, exact frame I/O under deadlines, peer uid.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "shell/logic/wire.h"

namespace socket_io {

// Outcome of a read or write.
enum class IoResult {
  OK,
  CLOSED,    // the peer closed the connection before the bytes came
  TIMEOUT,   // the deadline passed
  BAD_SIZE,  // a frame announced a length other than the one allowed
  ERROR,     // the system refused
};

// A time limit in milliseconds; NO_DEADLINE waits as long as it takes.
constexpr int NO_DEADLINE = -1;

// Reads exactly n bytes, in as many reads as it takes, until the deadline.
IoResult read_exact(int fd, void* buf, size_t n, int timeout_ms);

// Writes all n bytes, normally in one call; a short write is finished off.
// Never raises SIGPIPE: a closed peer is an ERROR.
IoResult write_all(int fd, const void* buf, size_t n, int timeout_ms);

// Writes one frame (header and payload together, in one call).
IoResult write_frame(int fd, const void* payload, size_t n, int timeout_ms);
inline IoResult write_frame(int fd, const std::string& whole_frame, int timeout_ms) {
  return write_all(fd, whole_frame.data(), whole_frame.size(), timeout_ms);
}

// Reads one frame whose length must lie in [min_len, max_len]; the payload
// goes to out. A length outside is BAD_SIZE and its bytes are not read.
// The timeout covers the whole frame.
IoResult read_frame(int fd, std::string& out, size_t min_len, size_t max_len, int timeout_ms);

// The daemon's listening socket: 127.0.0.1 at port, SO_REUSEADDR, close-on-exec.
// Returns the descriptor, or -1 (with errno) when socket, bind or listen fails.
int listen_loopback(int port, int backlog);

// Accepts one connection, close-on-exec (and non-blocking when asked); -1 on
// failure, with errno EAGAIN when a non-blocking listener has none waiting.
int accept_connection(int listen_fd, bool nonblocking = false);

// Connects to 127.0.0.1 at port, giving up after timeout_ms. Returns the
// descriptor (blocking, close-on-exec) or -1.
int connect_loopback(int port, int timeout_ms);

// The local port a socket is bound to, or -1.
int local_port(int fd);

// An IPv4 address and port as /proc/net/tcp shows them: the address as the
// 32 bits of in_addr.s_addr (network order held in memory), the port as a number.
struct Endpoint {
  uint32_t addr = 0;
  uint16_t port = 0;
};

// Finds, in the text of /proc/net/tcp, the connection whose local end is
// local and whose remote end is remote, and gives its uid. Lines that do not
// parse are passed over. Connections in TIME_WAIT are not matched: the kernel
// shows them with uid 0, which would pass for root.
bool find_tcp_uid(const std::string& proc_net_tcp, const Endpoint& local, const Endpoint& remote,
                  uid_t& uid);

// What the kernel's socket diagnostics say of one TCP socket.
enum class DiagAnswer {
  FOUND,        // the socket exists and has an owner: uid is set
  NONE,         // no such socket, or one with no owner to tell (TIME_WAIT, half open)
  UNAVAILABLE,  // the query could not be made or was not answered
};

// Asks the kernel (a NETLINK_SOCK_DIAG query naming the exact four addresses)
// for the owner of the one TCP socket whose local end is local and remote end
// is remote. The work does not grow with the number of sockets on the system.
DiagAnswer diag_tcp_uid(const Endpoint& local, const Endpoint& remote, uid_t& uid);

// The look-up when the query is unavailable: /proc/net/tcp read a block at a
// time and matched line by line until the socket is found, never more than
// max_bytes of it (a table larger than that is not searched to its end).
constexpr size_t PROC_SCAN_LIMIT = size_t(4) << 20;
bool scan_tcp_uid(const Endpoint& local, const Endpoint& remote, uid_t& uid,
                  size_t max_bytes = PROC_SCAN_LIMIT);

// The uid of the process at the other end of a loopback connection: the
// peer's own socket (local = our peer, remote = us), asked of the kernel for
// that one socket. Only when the kernel cannot be asked is /proc/net/tcp
// searched, within its limit. A peer that has already gone has no uid.
bool peer_uid(int fd, uid_t& uid);

// True when the peer of fd runs as uid.
bool peer_is_user(int fd, uid_t uid);

}  // namespace socket_io

// Owner of one socket descriptor, closed with the object.
class tcp_socket {
 public:
  int fd = -1;
  bool error = false;  // making, connecting, binding or listening failed; never cleared

  tcp_socket() = default;
  tcp_socket(const tcp_socket&) = delete;
  tcp_socket& operator=(const tcp_socket&) = delete;
  virtual ~tcp_socket();
};

// The client's end of the link.
class tcp_client_socket : public tcp_socket {
 public:
  // Connects to 127.0.0.1 at port (the daemon listens nowhere else); true when
  // connected. A failure sets error.
  bool connect(int port, int timeout_ms);
};

// The daemon's listening socket on 127.0.0.1 (see listen_loopback); error and
// fd -1 when it could not be made, which means another daemon holds the port.
class tcp_server_socket : public tcp_socket {
 public:
  tcp_server_socket(int port, int backlog);
  // A new connection (close-on-exec), or -1.
  int accept();
};

// The frames that go through one connected descriptor (not owned).
class protocol {
 public:
  explicit protocol(int fd) : fd(fd) {}
  int fd;
  // One frame, written in one call.
  socket_io::IoResult send(const void* payload, size_t n, int timeout_ms) {
    return socket_io::write_frame(fd, payload, n, timeout_ms);
  }
  // One frame whose length lies in [min_len, max_len].
  socket_io::IoResult receive(std::string& out, size_t min_len, size_t max_len, int timeout_ms) {
    return socket_io::read_frame(fd, out, min_len, max_len, timeout_ms);
  }
};
