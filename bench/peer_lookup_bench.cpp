// The daemon's question for every connection, refused or not: which user is at the other
// end? The kernel's answer for the one socket, beside the former way (all of /proc/net/tcp
// read and parsed) and the bounded search kept for systems where the kernel cannot be asked,
// as the system's socket table grows (the argument: live connections held beside).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "shell/logic/socket_io.h"

namespace {

// A listener and n connections to it, both ends held: 2n lines of /proc/net/tcp.
class Table {
 public:
  explicit Table(int n) {
    struct rlimit rl;
    if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < rl.rlim_max) {
      rl.rlim_cur = rl.rlim_max;
      setrlimit(RLIMIT_NOFILE, &rl);
    }
    listener = socket_io::listen_loopback(0, 4096);
    int port = socket_io::local_port(listener);
    for (int i = 0; i < n && ok; i++) {
      int c = socket_io::connect_loopback(port, 1000);
      int s = c >= 0 ? socket_io::accept_connection(listener) : -1;
      ok = c >= 0 && s >= 0;
      for (int fd : {c, s})
        if (fd >= 0) fds.push_back(fd);
    }
    client = socket_io::connect_loopback(port, 1000);
    server = client >= 0 ? socket_io::accept_connection(listener) : -1;
    ok = ok && listener >= 0 && server >= 0;
  }
  // Reset, not closed in order: no TIME_WAIT lines are left to swell the next table.
  ~Table() {
    fds.insert(fds.end(), {client, server, listener});
    struct linger reset = {1, 0};
    for (int fd : fds) {
      if (fd < 0) continue;
      setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
      close(fd);
    }
  }
  socket_io::Endpoint end_of(int fd) const {
    struct sockaddr_in a;
    socklen_t len = sizeof a;
    memset(&a, 0, sizeof a);
    getsockname(fd, reinterpret_cast<struct sockaddr*>(&a), &len);
    return socket_io::Endpoint{a.sin_addr.s_addr, ntohs(a.sin_port)};
  }

  bool ok = true;
  int listener = -1, client = -1, server = -1;
  std::vector<int> fds;
};

std::string whole_proc_net_tcp() {
  std::string text;
  int fd = open("/proc/net/tcp", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buf[65536];
  ssize_t r;
  while ((r = read(fd, buf, sizeof buf)) > 0) text.append(buf, size_t(r));
  close(fd);
  return text;
}

void BM_PeerUidKernelQuery(benchmark::State& state) {
  Table t(int(state.range(0)));
  if (!t.ok) return state.SkipWithError("cannot make the connections");
  uid_t uid;
  for (auto _ : state) benchmark::DoNotOptimize(socket_io::peer_uid(t.server, uid));
}

// The former look-up: the whole table read and parsed for each connection.
void BM_PeerUidWholeTableScan(benchmark::State& state) {
  Table t(int(state.range(0)));
  if (!t.ok) return state.SkipWithError("cannot make the connections");
  socket_io::Endpoint peer = t.end_of(t.client), self = t.end_of(t.server);
  uid_t uid;
  for (auto _ : state)
    benchmark::DoNotOptimize(socket_io::find_tcp_uid(whole_proc_net_tcp(), peer, self, uid));
}

// The fallback: read until the line is found, within its limit.
void BM_PeerUidBoundedScan(benchmark::State& state) {
  Table t(int(state.range(0)));
  if (!t.ok) return state.SkipWithError("cannot make the connections");
  socket_io::Endpoint peer = t.end_of(t.client), self = t.end_of(t.server);
  uid_t uid;
  for (auto _ : state) benchmark::DoNotOptimize(socket_io::scan_tcp_uid(peer, self, uid));
}

BENCHMARK(BM_PeerUidKernelQuery)->Arg(0)->Arg(1000)->Arg(6000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeerUidWholeTableScan)->Arg(0)->Arg(1000)->Arg(6000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeerUidBoundedScan)->Arg(0)->Arg(1000)->Arg(6000)->Unit(benchmark::kMicrosecond);

}  // namespace
