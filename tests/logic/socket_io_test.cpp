// Daemon link: frame I/O, loopback sockets, peer uid, and the client against a fake daemon thread.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "shell/logic/client.h"
#include "shell/logic/socket_io.h"
#include "shell/logic/wire.h"
#include "support/test_env.h"

using socket_io::IoResult;

namespace {

// Both ends of a local stream, closed at the end of the test.
struct Pair {
  int a = -1, b = -1;
  Pair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, &a), 0); }
  ~Pair() {
    if (a >= 0) close(a);
    if (b >= 0) close(b);
  }
  void close_b() {
    close(b);
    b = -1;
  }
};

void send_raw(int fd, const std::string& s) {
  ASSERT_EQ(write(fd, s.data(), s.size()), ssize_t(s.size()));
}

// A TCP socket bound to a free loopback port but not listening: connections
// to it are refused until listen() is called, and no other process takes it.
int bound_socket() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  EXPECT_EQ(bind(fd, reinterpret_cast<struct sockaddr*>(&a), sizeof a), 0);
  return fd;
}

}  // namespace

TEST(TcpSocketIo, FrameArrivingInPiecesIsReadWhole) {
  Pair p;
  std::string f = wire::frame_string("a longer answer");
  std::thread writer([&] {
    for (char c : f) {
      send_raw(p.b, std::string(1, c));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  std::string out;
  EXPECT_EQ(socket_io::read_frame(p.a, out, 0, 64, 5000), IoResult::OK);
  writer.join();
  EXPECT_EQ(out, std::string("a longer answer", 16));
}

TEST(TcpSocketIo, ReadFrameOutcomes) {
  std::string out;
  {  // A length beyond what the reader allows is refused before any payload is read.
    Pair p;
    send_raw(p.b, wire::frame(std::string(100, 'x').data(), 100));
    EXPECT_EQ(socket_io::read_frame(p.a, out, 0, 99, 1000), IoResult::BAD_SIZE);
    unsigned char next;
    EXPECT_EQ(socket_io::read_exact(p.a, &next, 1, 1000), IoResult::OK);
    EXPECT_EQ(next, 'x');
  }
  {  // Too short for an exact size.
    Pair p;
    send_raw(p.b, wire::frame_int32(7));
    EXPECT_EQ(socket_io::read_frame(p.a, out, 5, 5, 1000), IoResult::BAD_SIZE);
  }
  {  // Nothing comes: the deadline ends the wait.
    Pair p;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(socket_io::read_frame(p.a, out, 0, 64, 100), IoResult::TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(90));
  }
  {  // Half a frame and then nothing: still the deadline, over the whole frame.
    Pair p;
    send_raw(p.b, wire::frame_string("ack").substr(0, 6));
    EXPECT_EQ(socket_io::read_frame(p.a, out, 0, 64, 100), IoResult::TIMEOUT);
  }
  {  // The peer goes away in the middle of a frame.
    Pair p;
    send_raw(p.b, wire::frame_string("ack").substr(0, 5));
    p.close_b();
    EXPECT_EQ(socket_io::read_frame(p.a, out, 0, 64, 1000), IoResult::CLOSED);
  }
  {  // An empty frame is a frame.
    Pair p;
    send_raw(p.b, wire::frame("", 0));
    EXPECT_EQ(socket_io::read_frame(p.a, out, 0, 64, 1000), IoResult::OK);
    EXPECT_TRUE(out.empty());
  }
}

TEST(TcpSocketIo, WritingToAClosedPeerFailsWithoutSigpipe) {
  Pair p;
  p.close_b();
  // With SIGPIPE at its default this would end the test process.
  EXPECT_EQ(socket_io::write_frame(p.a, "go", 3, 1000), IoResult::ERROR);
}

TEST(TcpSocketIo, ListeningSocketIsLoopbackOnlyReusableAndCloseOnExec) {
  int fd = socket_io::listen_loopback(0, 4);
  ASSERT_GE(fd, 0);
  struct sockaddr_in a;
  socklen_t len = sizeof a;
  ASSERT_EQ(getsockname(fd, reinterpret_cast<struct sockaddr*>(&a), &len), 0);
  EXPECT_EQ(a.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
  int one = 0;
  len = sizeof one;
  ASSERT_EQ(getsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, &len), 0);
  EXPECT_NE(one, 0);
  EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
  int port = socket_io::local_port(fd);
  ASSERT_GT(port, 0);

  // A second daemon on the same port fails: that is how "already running" shows.
  EXPECT_EQ(socket_io::listen_loopback(port, 4), -1);

  int c = socket_io::connect_loopback(port, 1000);
  ASSERT_GE(c, 0);
  EXPECT_TRUE(fcntl(c, F_GETFD) & FD_CLOEXEC);
  EXPECT_FALSE(fcntl(c, F_GETFL) & O_NONBLOCK);
  int s = socket_io::accept_connection(fd);
  ASSERT_GE(s, 0);
  EXPECT_TRUE(fcntl(s, F_GETFD) & FD_CLOEXEC);

  // The peer-uid look-up finds this very process's user on both ends.
  uid_t uid = uid_t(-1);
  EXPECT_TRUE(socket_io::peer_uid(s, uid));
  EXPECT_EQ(uid, geteuid());
  EXPECT_TRUE(socket_io::peer_is_user(s, geteuid()));
  EXPECT_FALSE(socket_io::peer_is_user(s, geteuid() + 1));
  close(c);
  close(s);
  close(fd);

  EXPECT_EQ(socket_io::connect_loopback(port, 1000), -1) << "nobody listens any more";
}

TEST(TcpSocketIo, SocketClassesOwnTheirDescriptors) {
  int port;
  {
    tcp_server_socket server(0, 4);
    ASSERT_FALSE(server.error);
    port = socket_io::local_port(server.fd);
    tcp_server_socket second(port, 4);
    EXPECT_TRUE(second.error) << "the port is taken: another daemon runs";
    EXPECT_EQ(second.fd, -1);

    tcp_client_socket client;
    ASSERT_TRUE(client.connect(port, 1000));
    int conn = server.accept();
    ASSERT_GE(conn, 0);
    protocol to_client(conn), to_daemon(client.fd);
    EXPECT_EQ(to_client.send("ack", 4, 1000), IoResult::OK);
    std::string got;
    EXPECT_EQ(to_daemon.receive(got, 0, 64, 1000), IoResult::OK);
    EXPECT_EQ(got, std::string("ack", 4));
    close(conn);
  }
  // Both sockets were closed with their objects: the port is free again.
  tcp_client_socket late;
  EXPECT_FALSE(late.connect(port, 1000));
  EXPECT_TRUE(late.error);
  tcp_server_socket again(port, 4);
  EXPECT_FALSE(again.error);
}

// ---- /proc/net/tcp -------------------------------------------------------------

TEST(TcpProcNet, FindsTheUidOfOneConnection) {
  const std::string text =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
      "timeout inode\n"
      "   0: 0100007F:0BCC 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        "
      "0 123 1 0000000000000000 100 0 0 10 0\n"
      "   1: 0100007F:0BCC 0100007F:A1B2 01 00000000:00000000 00:00000000 00000000  1000        "
      "0 124 1 0000000000000000 20 4 30 10 -1\n"
      "   2: 0100007F:A1B2 0100007F:0BCC 01 00000000:00000000 00:00000000 00000000  1001        "
      "0 125 1 0000000000000000 20 4 30 10 -1\n"
      "   3: 0100007F:C000 0100007F:0BCC 06 00000000:00000000 03:00001770 00000000     0        "
      "0 0 3 0000000000000000\n"
      "   4: 0100007f:c001 0100007f:0bcc 01 00000000:00000000 00:00000000 00000000  4294967294 "
      "0 126\n"
      "   5: 0100007F:D000 0100007F:0BCC 01 00000000:00000000 00:00000000 00000000  12x4\n"
      "   6: 0100007F:D001 0100007F:0BCC 01 00000000:00000000 00:00000000 00000000\n"
      "   7: 0100007G:D002 0100007F:0BCC 01 00000000:00000000 00:00000000 00000000  1000\n"
      "   8: 100007F:D003 0100007F:0BCC 01 00000000:00000000 00:00000000 00000000  1000\n"
      "   9: 0100007F:D004 0100007F:0BCC 01 00000000:00000000 00:00000000 00000000  99999999999\n"
      "  10: 0100007F:D005 0100007F:0BCC 01 00000000:00000000 00:00000000 00000000  1002";
  const uint32_t lo = htonl(INADDR_LOOPBACK);
  auto ep = [&](uint16_t port) { return socket_io::Endpoint{lo, port}; };
  struct Case {
    uint16_t local, remote;
    bool found;
    uid_t uid;
  } cases[] = {
      {0xA1B2, 0x0BCC, true, 1001},         // the client's own socket
      {0x0BCC, 0xA1B2, true, 1000},         // the daemon's accepted one
      {0xC000, 0x0BCC, false, 0},           // TIME_WAIT shows uid 0: never taken
      {0xC001, 0x0BCC, true, 4294967294u},  // lower-case hex, a large uid
      {0xD000, 0x0BCC, false, 0},           // uid not a number
      {0xD001, 0x0BCC, false, 0},           // line cut before the uid
      {0xD002, 0x0BCC, false, 0},           // not hex
      {0xD003, 0x0BCC, false, 0},           // address too short
      {0xD004, 0x0BCC, false, 0},           // uid out of range
      {0xD005, 0x0BCC, true, 1002},         // last line without its newline
      {0xA1B2, 0x0BCD, false, 0},           // wrong remote port
  };
  for (const Case& c : cases) {
    uid_t uid = 77;
    EXPECT_EQ(socket_io::find_tcp_uid(text, ep(c.local), ep(c.remote), uid), c.found) << c.local;
    if (c.found) {
      EXPECT_EQ(uid, c.uid) << c.local;
    }
  }
  // Another address on the same ports is another connection.
  uid_t uid;
  EXPECT_FALSE(socket_io::find_tcp_uid(text, socket_io::Endpoint{htonl(0x7F000002), 0xA1B2},
                                       ep(0x0BCC), uid));
  // The title line is never taken as a connection, nor is an empty text.
  EXPECT_FALSE(socket_io::find_tcp_uid(text.substr(0, text.find('\n')), ep(0), ep(0), uid));
  EXPECT_FALSE(socket_io::find_tcp_uid("", ep(0), ep(0), uid));
}

// ---- The owner of one socket ------------------------------------------------------

namespace {

socket_io::Endpoint local_end(int fd) {
  struct sockaddr_in a;
  socklen_t len = sizeof a;
  EXPECT_EQ(getsockname(fd, reinterpret_cast<struct sockaddr*>(&a), &len), 0);
  return socket_io::Endpoint{a.sin_addr.s_addr, ntohs(a.sin_port)};
}

// Polls cond every 10 ms until it holds or ms pass.
bool within(int ms, const std::function<bool()>& cond) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A loopback connection: the listener, the connecting end and the accepted end.
struct Connection {
  int listener = -1, client = -1, server = -1;
  Connection() {
    listener = socket_io::listen_loopback(0, 8);
    client = socket_io::connect_loopback(socket_io::local_port(listener), 1000);
    server = socket_io::accept_connection(listener);
  }
  ~Connection() {
    for (int fd : {listener, client, server})
      if (fd >= 0) close(fd);
  }
};

}  // namespace

TEST(TcpPeer, TheKernelNamesTheOwnerOfOneSocket) {
  using socket_io::DiagAnswer;
  Connection c;
  ASSERT_GE(c.server, 0);
  const socket_io::Endpoint client = local_end(c.client), server = local_end(c.server);
  uid_t uid = 77;
  EXPECT_EQ(socket_io::diag_tcp_uid(client, server, uid), DiagAnswer::FOUND);
  EXPECT_EQ(uid, geteuid());
  uid = 77;
  EXPECT_EQ(socket_io::diag_tcp_uid(server, client, uid), DiagAnswer::FOUND);
  EXPECT_EQ(uid, geteuid());
  // Another port is another socket, which is not there.
  socket_io::Endpoint elsewhere = server;
  elsewhere.port = 1;
  EXPECT_EQ(socket_io::diag_tcp_uid(client, elsewhere, uid), DiagAnswer::NONE);
  // The bounded search of /proc/net/tcp gives the same owner, or nothing once past its limit.
  uid = 77;
  EXPECT_TRUE(socket_io::scan_tcp_uid(client, server, uid));
  EXPECT_EQ(uid, geteuid());
  EXPECT_FALSE(socket_io::scan_tcp_uid(client, server, uid, 100));

  // The end that closes first stays in TIME_WAIT, which the kernel reports as owned by
  // root: it has no owner to tell.
  close(c.client);
  c.client = -1;
  close(c.server);
  c.server = -1;
  EXPECT_TRUE(within(
      5000, [&] { return socket_io::diag_tcp_uid(client, server, uid) == DiagAnswer::NONE; }));
  EXPECT_FALSE(socket_io::scan_tcp_uid(client, server, uid));
}

TEST(TcpPeer, APeerThatResetsAtOnceHasNoOwner) {
  Connection c;
  ASSERT_GE(c.server, 0);
  struct linger hard = {1, 0};
  ASSERT_EQ(setsockopt(c.client, SOL_SOCKET, SO_LINGER, &hard, sizeof hard), 0);
  close(c.client);  // a reset: neither end is left for the kernel to find
  c.client = -1;
  uid_t uid;
  EXPECT_TRUE(within(5000, [&] { return !socket_io::peer_uid(c.server, uid); }));
}

TEST(TcpPeer, AnotherUsersConnectionIsTheirs) {
  if (geteuid() != 0) GTEST_SKIP() << "changing user needs root";
  int l = socket_io::listen_loopback(0, 8);
  ASSERT_GE(l, 0);
  int port = socket_io::local_port(l);
  int hold[2];
  ASSERT_EQ(pipe2(hold, O_CLOEXEC), 0);
  pid_t pid = fork();
  if (pid == 0) {
    // As user 65534: connect, and stay until the test is done.
    close(hold[1]);
    if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
        setresuid(65534, 65534, 65534) != 0)
      _exit(2);
    int fd = socket_io::connect_loopback(port, 2000);
    char b;
    if (fd >= 0) (void)!read(hold[0], &b, 1);
    _exit(fd >= 0 ? 0 : 3);
  }
  close(hold[0]);
  struct pollfd p = {l, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 5000), 1);
  int s = socket_io::accept_connection(l);
  uid_t uid = 0;
  EXPECT_TRUE(socket_io::peer_uid(s, uid));
  EXPECT_EQ(uid, 65534u);
  EXPECT_FALSE(socket_io::peer_is_user(s, geteuid()));
  close(hold[1]);
  int st = 0;
  waitpid(pid, &st, 0);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  close(s);
  close(l);
}

// ---- The client against a fake daemon ------------------------------------------

namespace {

// Speaks the daemon's side of the link for one connection in a thread: checks
// the peer's uid, reads the request, answers "ack", and for a waiting client
// sends "go" when released.
class FakeDaemon {
 public:
  enum class Answer { ACK, NOTHING };

  // Takes a bound socket; listens at once unless told to wait for start().
  explicit FakeDaemon(int bound_fd, bool listen_now = true, Answer answer = Answer::ACK)
      : fd_(bound_fd), answer_(answer) {
    port = socket_io::local_port(fd_);
    if (listen_now) start();
  }
  ~FakeDaemon() {
    release_go();
    if (thread_.joinable()) thread_.join();
    close(fd_);
  }
  void start() {
    EXPECT_EQ(listen(fd_, 4), 0);
    thread_ = std::thread([this] { serve(); });
  }
  void release_go() {
    if (!released_) {
      released_ = true;
      go_.set_value();
    }
  }
  void join() {
    if (thread_.joinable()) thread_.join();
  }

  int port = -1;
  bool peer_ok = false;
  bool acked = false;
  IoResult read_result = IoResult::ERROR;
  wire::RequestDecoder dec;
  std::promise<void> ack_sent;

 private:
  void serve() {
    struct pollfd p = {fd_, POLLIN, 0};
    if (poll(&p, 1, 10000) != 1) return;  // bounded: a broken client never hangs the suite
    int c = socket_io::accept_connection(fd_);
    if (c < 0) return;
    peer_ok = socket_io::peer_is_user(c, geteuid());
    read_result = read_request(c);
    if (dec.done() && !dec.request().quit && answer_ == Answer::ACK) {
      acked = socket_io::write_frame(c, wire::frame_string(wire::ACK), 1000) == IoResult::OK;
      ack_sent.set_value();
      if (dec.request().wait_pid >= 0) {
        go_.get_future().wait_for(std::chrono::seconds(10));
        socket_io::write_frame(c, wire::frame_string(wire::GO), 1000);
      }
    }
    close(c);
  }

  // Reads the request as the daemon does, through a reader that never takes a byte past it.
  IoResult read_request(int c) {
    wire::RequestReader reader;
    unsigned char buf[4096];
    IoResult r = IoResult::OK;
    for (size_t n; r == IoResult::OK && (n = std::min(reader.wanted(), sizeof buf)) > 0;) {
      r = socket_io::read_exact(c, buf, n, 5000);
      if (r == IoResult::OK) reader.take(buf, n);
    }
    if (!reader.finished()) reader.fail();
    dec = reader.decoder();
    return r;
  }

  int fd_;
  Answer answer_;
  bool released_ = false;
  std::promise<void> go_;
  std::thread thread_;
};

// Runs the client on a word list, with the daemon start and port injected.
int run(std::vector<std::string> words, const client::ClientEnv& env) {
  words.insert(words.begin(), "quelm");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);
  return client::run_client(int(words.size()), argv.data(), env);
}

client::ClientEnv env_for(int port, int* starts = nullptr) {
  client::ClientEnv env;
  env.port = port;
  env.start_daemon = [starts](bool) {
    if (starts) ++*starts;
    return true;
  };
  return env;
}

std::string cwd() {
  char buf[4096];
  return getcwd(buf, sizeof buf) ? buf : "";
}

}  // namespace

TEST(TcpClient, SendsTheRequestAndTakesTheAck) {
  FakeDaemon d(bound_socket());
  int starts = 0;
  EXPECT_EQ(run({"-f", "-g", "80x24-0+0", "a.c", "/x/b.c"}, env_for(d.port, &starts)), 0);
  d.join();
  EXPECT_EQ(starts, 0) << "a daemon answered: none is started";
  EXPECT_TRUE(d.peer_ok);
  EXPECT_TRUE(d.acked);
  ASSERT_TRUE(d.dec.done());
  const wire::Request& r = d.dec.request();
  EXPECT_EQ(r.wait_pid, -1);
  EXPECT_TRUE(r.fundamental);
  ASSERT_EQ(r.files.size(), 2u);
  EXPECT_EQ(std::string(r.files[0].path), cwd() + "/a.c");
  EXPECT_EQ(r.files[0].w, 80);
  EXPECT_EQ(r.files[0].h, 24);
  EXPECT_EQ(r.files[0].x, -1);
  EXPECT_EQ(r.files[0].y, 1);
  EXPECT_STREQ(r.files[1].path, "/x/b.c");
  EXPECT_EQ(r.files[1].w, -1) << "-g applies to the next file only";
}

TEST(TcpClient, WaitsForGoWithW) {
  FakeDaemon d(bound_socket());
  std::future<void> acked = d.ack_sent.get_future();
  client::ClientEnv env = env_for(d.port);
  std::future<int> result = std::async(std::launch::async, [&] {
    return run({"-w", "/tmp/f"}, env);
  });
  ASSERT_EQ(acked.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // After the ack the client is still there: it waits for the window to close.
  EXPECT_EQ(result.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  d.release_go();
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(result.get(), 0);
  d.join();
  EXPECT_EQ(d.dec.request().wait_pid, int32_t(getpid()));
}

TEST(TcpClient, QuitSendsTwoFramesAndNoDaemonMeansNothingToStop) {
  {
    FakeDaemon d(bound_socket());
    EXPECT_EQ(run({"-q"}, env_for(d.port)), 0);
    d.join();
    ASSERT_TRUE(d.dec.done());
    EXPECT_TRUE(d.dec.request().quit);
    EXPECT_TRUE(d.peer_ok) << "the client stays until the daemon has looked at it";
  }
  int fd = bound_socket();
  int starts = 0;
  EXPECT_EQ(run({"-q"}, env_for(socket_io::local_port(fd), &starts)), 0);
  EXPECT_EQ(starts, 0);
  close(fd);
}

TEST(TcpClient, NoDaemonAfterFiftyTries) {
  int fd = bound_socket();  // refuses connections for the whole test
  int starts = 0;
  testing::internal::CaptureStderr();
  auto t0 = std::chrono::steady_clock::now();
  int rc = run({"/tmp/f"}, env_for(socket_io::local_port(fd), &starts));
  auto spent = std::chrono::steady_clock::now() - t0;
  std::string err = testing::internal::GetCapturedStderr();
  close(fd);
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(err, "No connection after timeout, maybe quelm is not properly installed...\n");
  EXPECT_GE(spent, std::chrono::milliseconds(50 * 50));
}

TEST(TcpClient, StartedDaemonIsReachedAndABareStartSendsNothing) {
  {  // With a file: the client starts the daemon, connects on a retry and sends.
    FakeDaemon d(bound_socket(), false);
    client::ClientEnv env = env_for(d.port);
    bool debug_seen = true;
    env.start_daemon = [&](bool debug) {
      debug_seen = debug;
      d.start();
      return true;
    };
    EXPECT_EQ(run({"/tmp/f"}, env), 0);
    d.join();
    EXPECT_FALSE(debug_seen);
    ASSERT_TRUE(d.dec.done());
    EXPECT_EQ(d.dec.request().files.size(), 1u);
  }
  for (std::vector<std::string> words : {std::vector<std::string>{}, {"-debug"}}) {
    // Starting the daemon was the whole job: it reopens its own windows.
    FakeDaemon d(bound_socket(), false);
    client::ClientEnv env = env_for(d.port);
    env.start_daemon = [&](bool) {
      d.start();
      return true;
    };
    EXPECT_EQ(run(words, env), 0);
    d.join();
    EXPECT_EQ(d.read_result, IoResult::CLOSED);
    EXPECT_EQ(d.dec.stage(), wire::RequestDecoder::Stage::WAIT_PID);
  }
}

TEST(TcpClient, NoAnswerIsAFailure) {
  FakeDaemon d(bound_socket(), true, FakeDaemon::Answer::NOTHING);
  // The request it closed unanswered is made once more; that one waits in vain.
  client::ClientEnv env = env_for(d.port);
  env.answer_timeout_ms = 500;
  testing::internal::CaptureStderr();
  int rc = run({"/tmp/f"}, env);
  std::string err = testing::internal::GetCapturedStderr();
  d.join();
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(err, "quelm: no answer from the quelm server.\n");
}

TEST(TcpClient, BadCommandLinesNeverConnect) {
  int fd = bound_socket();
  int starts = 0;
  client::ClientEnv env = env_for(socket_io::local_port(fd), &starts);
  testing::internal::CaptureStderr();
  EXPECT_EQ(run({"-g", "0x0+1+1", "/tmp/f"}, env), 1);
  EXPECT_EQ(run({"/tmp/f", "-w"}, env), 1);
  EXPECT_EQ(run({"-x"}, env), 1);
  std::string err = testing::internal::GetCapturedStderr();
  close(fd);
  EXPECT_EQ(starts, 0) << "a bad command line starts no daemon";
  EXPECT_NE(err.find("invalid geometry: '-g 0x0+1+1' (-g [WxH][+-X+-Y])\n"), std::string::npos);
  EXPECT_NE(err.find("quelm: no option after file names.\n"), std::string::npos);
  EXPECT_NE(err.find("Usage: quelm [options] [file1 ... fileN]\n"), std::string::npos);
}

TEST(TcpClient, HistoryListingIsHandedOver) {
  client::ClientEnv env = env_for(1);
  int asked = -1;
  env.list_history = [&](bool oldest) {
    asked = oldest;
    return 0;
  };
  EXPECT_EQ(run({"-I"}, env), 0);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(run({"-b", "-i", "x"}, env), 0);
  EXPECT_EQ(asked, 0);
}

TEST(TcpClient, DaemonIsSpawnedDetachedWithoutAShell) {
  std::string dir = quelm_test::make_temp_dir("spawn");
  std::string out = dir + "/out";
  // The test's own probe is a shell script; the spawn itself runs argv directly,
  // so the quotes and the dollar below reach sh untouched.
  std::string script =
      "set -e; read -r _ _ _ _ _ sid _ < /proc/$$/stat; "
      "{ echo $sid; readlink /proc/$$/fd/0; echo \"$1\"; } > \"$0.tmp\"; mv \"$0.tmp\" \"$0\"";
  ASSERT_TRUE(client::spawn_detached({"/bin/sh", "-c", script, out, "two words $HOME"}));
  // No exited child is left behind unreaped (looked at without reaping).
  siginfo_t info;
  memset(&info, 0, sizeof info);
  waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT);
  EXPECT_EQ(info.si_pid, 0);
  std::string text;
  for (int i = 0; i < 500 && text.empty(); i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    text = quelm_test::read_file(out);
  }
  ASSERT_FALSE(text.empty()) << "the spawned program did not run";
  std::string sid = text.substr(0, text.find('\n'));
  EXPECT_NE(sid, std::to_string(getsid(0))) << "a session of its own";
  EXPECT_NE(text.find("\n/dev/null\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\ntwo words $HOME\n"), std::string::npos) << "arguments are not re-read";
}
