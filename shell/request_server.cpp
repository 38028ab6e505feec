// The request server: connections taken from the listening socket, their requests read and
// served one at a time, and the answers; the windows are made by shell/window_making.cpp.
#include "shell/request_server.h"

#include <FL/Fl.H>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "shell/daemon.h"
#include "shell/logic/socket_io.h"
#include "shell/logic/wire.h"
#include "shell/waiter.h"
#include "shell/window_making.h"

namespace quelmd {

namespace {

constexpr int ANSWER_MS = 2000;  // writing "ack" or "go" to a client
constexpr int GO_TIMEOUT_MS = 1000;

void send_answer(int fd, const char* text) {
  std::string f = wire::frame_string(text);
  socket_io::write_frame(fd, f, ANSWER_MS);  // a client that left is no error
}

}  // namespace

// ---------------------------------------------------------------- waiting clients

// A waiter's handle is its connection.
void release_waiter(Waiter w) {
  if (!w.waits()) return;
  socket_io::write_frame(w.handle, wire::GO, strlen(wire::GO) + 1, GO_TIMEOUT_MS);
  close(w.handle);
}

void release_all_clients() {
  // Every window of the same request has forgotten it: "go" is sent and the
  // connection closed once.
  for (Waiter client : take_every_waiter()) {
    send_answer(client.handle, wire::GO);
    close(client.handle);
  }
}

// ---------------------------------------------------------------- requests and connections

namespace {

// Whether the request of a connection gets "ack": every one but a quit order and one whose
// count never came.
bool gets_ack(const wire::RequestDecoder& dec) {
  const wire::RequestDecoder::Stage st = dec.stage();
  return st != wire::RequestDecoder::Stage::WAIT_PID && st != wire::RequestDecoder::Stage::QUIT &&
         st != wire::RequestDecoder::Stage::COUNT && !dec.request().quit;
}

// The request of one connection, read whole or failed: answered (unless acked already) and
// acted on.
void serve_request(int fd, const wire::RequestDecoder& dec, bool acked) {
  const wire::Request& req = dec.request();
  if (dec.stage() == wire::RequestDecoder::Stage::WAIT_PID ||
      dec.stage() == wire::RequestDecoder::Stage::QUIT) {
    close(fd);  // nothing usable came
    return;
  }
  if (req.quit) {
    // No answer to a quit order, but its client is held until the quit is decided: a
    // refusal lets it go here, and a quit lets it go only as the process ends, after the
    // listener closed and everything was written. So "quelm -q; quelm FILE" never reaches
    // a daemon on its way out, nor one that still writes what the next one reads.
    quit_quelmd(false, nullptr, false);  // asked in the newest window
    close(fd);
    return;
  }
  if (dec.stage() == wire::RequestDecoder::Stage::COUNT) {  // the count never came
    close(fd);
    return;
  }
  bool waits = req.wait_pid >= 0;
  if (req.files.empty() && dec.done()) {
    // An empty window; it holds no connection even for a waiting client.
    empty_window(Waiter());
    settle();
    if (!acked) send_answer(fd, wire::ACK);
    close(fd);
    return;
  }
  if (!acked) send_answer(fd, wire::ACK);
  if (!dec.done()) {  // the records did not come whole: no window
    close(fd);
    return;
  }
  // A waiting client goes to the window, which tells it "go" (release_waiter) as it closes.
  const Waiter client = waits ? Waiter(fd) : Waiter();
  bool cancelled = false;
  QuelmEdit* win =
      load_files(req.files.data(), int(req.files.size()), req.fundamental, client, &cancelled);
  if (cancelled) {
    // The window closed during the load: a waiting client's connection went with it.
    if (!waits) close(fd);
    return;
  }
  if (!win) empty_window(client);
  settle();
  if (waits) return;  // the window holds the connection until it closes
  close(fd);
}

// Requests are served one at a time, in the order they came whole: serving one
// may run the event loop (a key prompt), during which others are read and wait here.
// One that waits behind the questions of a load is answered "ack" at once: it is taken, and
// its client, which gives up on a server that takes nothing, must not report as unanswered a
// request that only the user's answer holds up. Behind a quit order (its question, or its turn
// still to come) it is not: when the quit goes on, the connection closes unanswered and its
// client makes the request again, to the next server.
struct ReadyRequest {
  int fd;
  wire::RequestDecoder dec;
  bool acked;
};
std::deque<ReadyRequest> ready_requests;
enum class Serving { NOTHING, LOAD, QUIT };
Serving serving = Serving::NOTHING;

void serve_in_turn(int fd, const wire::RequestDecoder& dec) {
  bool acked = false;
  const bool quit_ahead = std::any_of(ready_requests.begin(), ready_requests.end(),
                                      [](const ReadyRequest& r) { return r.dec.request().quit; });
  if (serving == Serving::LOAD && !quit_ahead && gets_ack(dec)) {
    send_answer(fd, wire::ACK);
    acked = true;
  }
  ready_requests.push_back({fd, dec, acked});
  if (serving != Serving::NOTHING) return;
  while (!ready_requests.empty()) {
    ReadyRequest r = std::move(ready_requests.front());
    ready_requests.pop_front();
    serving = r.dec.request().quit ? Serving::QUIT : Serving::LOAD;
    serve_request(r.fd, r.dec, r.acked);
  }
  serving = Serving::NOTHING;
}

// A connection whose request is still coming, watched by the event loop so that
// a slow or idle client holds up neither the windows nor the other clients.
struct Incoming {
  int fd = -1;
  wire::RequestReader reader;
};
std::vector<std::unique_ptr<Incoming>> incoming;  // oldest first

// Connections read at once; past this the oldest is dropped (its deadline
// would drop it soon anyway), so that a flood cannot take every descriptor.
constexpr size_t MAX_INCOMING = 32;
// Connections taken from the listen queue per wake-up.
constexpr int ACCEPTS_PER_WAKE = 16;

void incoming_readable(int fd, void* data);
void incoming_deadline(void* data);

// Takes in out of the event loop and the list; its descriptor stays open.
std::unique_ptr<Incoming> unwatch(Incoming* in) {
  Fl::remove_fd(in->fd);
  Fl::remove_timeout(incoming_deadline, in);
  for (auto it = incoming.begin(); it != incoming.end(); ++it) {
    if (it->get() != in) continue;
    std::unique_ptr<Incoming> owned = std::move(*it);
    incoming.erase(it);
    return owned;
  }
  return nullptr;
}

void finish_incoming(Incoming* in) {
  std::unique_ptr<Incoming> owned = unwatch(in);
  if (owned) serve_in_turn(owned->fd, owned->reader.decoder());
}

// Takes what the connection has brought so far, without waiting. True when the request is
// whole or has failed; false when more is to come.
bool take_arrived(Incoming* in) {
  unsigned char buf[4096];
  for (size_t want; (want = in->reader.wanted()) > 0;) {
    ssize_t r = recv(in->fd, buf, std::min(want, sizeof buf), MSG_DONTWAIT);
    if (r > 0) {
      in->reader.take(buf, size_t(r));
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    in->reader.fail();  // closed or broken before the request was whole
  }
  return true;
}

void incoming_readable(int, void* data) {
  Incoming* in = static_cast<Incoming*>(data);
  if (take_arrived(in)) finish_incoming(in);
}

void incoming_deadline(void* data) {
  Incoming* in = static_cast<Incoming*>(data);
  // The deadline holds the client to its time, not the daemon: the event loop runs the
  // timers it missed before it looks at the sockets, so a daemon busy past the deadline
  // (making windows for other clients, loading a large file, a loaded machine) would
  // otherwise drop requests that came whole in time. What has arrived is read first.
  if (!take_arrived(in)) in->reader.fail();
  finish_incoming(in);
}

void watch_incoming(int fd) {
  if (fd >= FD_SETSIZE) {  // beyond what the event loop can watch
    close(fd);
    return;
  }
  if (incoming.size() >= MAX_INCOMING) {
    std::unique_ptr<Incoming> oldest = unwatch(incoming.front().get());
    if (oldest) close(oldest->fd);
  }
  auto in = std::make_unique<Incoming>();
  in->fd = fd;
  Fl::add_fd(fd, FL_READ, incoming_readable, in.get());
  Fl::add_timeout(read_deadline_ms / 1000.0, incoming_deadline, in.get());
  incoming.push_back(std::move(in));
}

}  // namespace

// Once the daemon is on its way out: no further connection is taken (a client that comes
// now finds the port closed and starts a new daemon, which can bind at once: the address is
// reusable), and the connections taken but not served are closed unanswered, so that their
// clients need not wait for an answer that will not come. (Those answered already, behind a
// load's question, go as that load does: the user quit while it asked.)
void stop_listening() {
  if (listen_fd < 0) return;
  Fl::remove_fd(listen_fd);
  close(listen_fd);
  listen_fd = -1;
  for (std::unique_ptr<Incoming>& in : incoming) {
    Fl::remove_fd(in->fd);
    Fl::remove_timeout(incoming_deadline, in.get());
    close(in->fd);
  }
  incoming.clear();
  for (ReadyRequest& r : ready_requests) close(r.fd);
  ready_requests.clear();
}

void sock_cb(int lfd, void*) {
  // The listener is non-blocking: a wake-up with nothing left to take ends the loop.
  for (int i = 0; i < ACCEPTS_PER_WAKE; i++) {
    int fd = socket_io::accept_connection(lfd, true);
    if (fd < 0) return;
    // Only this user's own programs are served; anything else is closed unanswered,
    // at the cost of one question to the kernel.
    if (!socket_io::peer_is_user(fd, geteuid())) {
      close(fd);
      continue;
    }
    watch_incoming(fd);
  }
}

}  // namespace quelmd
