// The daemon's clients: connections taken from the listening socket, their requests
// served one at a time, and the windows a request makes.
#include "shell/daemon.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "base/logic/file_history.h"
#include "shell/QuelmEdit.h"
#include "shell/Query.h"
#include "shell/daemon_internal.h"
#include "shell/logic/socket_io.h"
#include "widget/QuelmWidget.h"

namespace quelmd {

namespace {

constexpr int ANSWER_MS = 2000;  // writing "ack" or "go" to a client

void send_answer(int fd, const char* text) {
  std::string f = wire::frame_string(text);
  socket_io::write_frame(fd, f, ANSWER_MS);  // a client that left is no error
}

}  // namespace

// ---------------------------------------------------------------- windows

// A window of def_width x def_height, placed near the pointer when the option
// asks for it, otherwise where the toolkit puts it.
QuelmEdit* empty_window(int client_fd) {
  int x = -1, y = 0;
  if (QuelmEdit::nw_near_pointer) {
    Fl::get_mouse(x, y);
    x -= QuelmEdit::def_width;
    y -= QuelmEdit::def_height / 3;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
  }
  QuelmEdit* e =
      new QuelmEdit(QuelmEdit::def_width, QuelmEdit::def_height, client_fd, x, y, nullptr);
  if (e->window) e->window->show();
  if (QuelmEdit::nw_warp_pointer) {
    new_win = e;
    new_win_moves_pointer = true;
  }
  return e;
}

namespace {

// Lets the new window be drawn before the next request (bounded: never waits
// for an event that may not come).
void settle() {
  Fl::flush();
  Fl::check();
  Fl::flush();
}

int clamp_int(long long v, int lo, int hi) {
  return v < lo ? lo : v > hi ? hi : int(v);
}

}  // namespace

void release_all_clients() {
  for (QuelmEdit* e = QuelmEdit::the_windows; e; e = e->next) {
    if (e->client_fd <= 0) continue;
    int fd = e->client_fd;
    // Every window of the same request forgets it: "go" is sent and the
    // connection closed once.
    for (QuelmEdit* o = QuelmEdit::the_windows; o; o = o->next)
      if (o->client_fd == fd) o->client_fd = -1;
    send_answer(fd, wire::GO);
    close(fd);
  }
}

QuelmEdit* load_files(const wire::Filereq* files, int n, bool fundamental, int wait_pid, int fd,
                      bool* cancelled) {
  if (cancelled) *cancelled = false;
  if (fd < 0) Query::abspath(nullptr, nullptr);  // remembers the start directory
  if (n < 1 || !files) return nullptr;
  int client = wait_pid >= 0 ? fd : -1;
  QuelmEdit* win = nullptr;
  const std::string history = file_history::history_file(QuelmWidget::home_dir);
  const int32_t now = file_history::now_seconds();
  for (int i = 0; i < n; i++) {
    const wire::Filereq& rec = files[i];
    int width = QuelmEdit::def_width, height = QuelmEdit::def_height;
    if (rec.w != -1 && rec.h != -1 && QuelmEdit::def_nlin > 0 && QuelmEdit::def_ncol > 0) {
      long long hh = (long long)(QuelmEdit::def_height - QuelmEdit::def_y_resize_off) * rec.h /
                         QuelmEdit::def_nlin +
                     QuelmEdit::def_y_resize_off;
      long long ww = (long long)(QuelmEdit::def_width - QuelmEdit::def_x_resize_off) * rec.w /
                         QuelmEdit::def_ncol +
                     QuelmEdit::def_x_resize_off;
      height = clamp_int(hh, 1, 32000);
      width = clamp_int(ww, 1, 32000);
    }
    int x = -1, y = 0;
    if (rec.x != 0 && rec.y != 0) {
      x = rec.x > 0 ? rec.x - 1
                    : clamp_int((long long)QuelmEdit::scr_w - width + rec.x + 1, -32000, 32000);
      y = rec.y > 0 ? rec.y - 1
                    : clamp_int((long long)QuelmEdit::scr_h - height + rec.y + 1, -32000, 32000);
    }
    if (rec.path[0] == '\0') continue;
    const char* abs = Query::abspath(nullptr, rec.path);
    if (!abs) continue;
    std::string path = abs;

    int64_t position = 0, mark = 0;
    int32_t top = 0;
    file_history::FileInfo info;
    if (file_history::lookup(history, path, now, info)) {
      position = info.position;
      mark = info.the_mark;
      top = info.vshift;
      if (rec.x == 0) {
        x = clamp_int(info.x, -32000, 32000);
        y = clamp_int(info.y, -32000, 32000);
      }
      if (rec.w == -1 && info.w > 0 && info.h > 0) {
        width = clamp_int(info.w, 1, 32000);
        height = clamp_int(info.h, 1, 32000);
      }
    }

    if (!win) {
      if (x < 0 && QuelmEdit::nw_near_pointer) {
        Fl::get_mouse(x, y);
        x -= QuelmEdit::def_width;
        y -= QuelmEdit::def_height / 3;
        if (x < 0) x = 0;
        if (y < 0) y = 0;
      }
      win = new QuelmEdit(width, height, client, x, y, nullptr);
      if (QuelmEdit::nw_warp_pointer) {
        new_win = win;
        new_win_moves_pointer = true;
      }
      if (fundamental) win->fundamental = true;
      QuelmEdit::win_closed = false;
      QuelmWidget* w = win->widget;
      bool ok = w->open_without_history(0, const_cast<char*>(path.c_str()), false);
      // A key prompt cancelled: the open is, and the window made for it goes again.
      if (!ok && QuelmWidget::open_cancelled && QuelmEdit::is_live(win) && win->widget)
        QuelmWidget::window_services.layout.close_window(win->widget, 2);
      if (QuelmEdit::win_closed && !QuelmEdit::is_live(win)) {
        // The window closed during its own load (a refused key, say): the
        // request ends here. A waiting client's connection went with it.
        new_win = nullptr;
        if (client < 0 && fd >= 0) close(fd);
        if (cancelled) *cancelled = true;
        return nullptr;
      }
      if (ok && win->widget) win->widget->restore_place(position, top, std::max<int64_t>(0, mark));
      if (win->window) win->window->show();
    } else {
      bool ok = win->widget->open_without_history(0, const_cast<char*>(path.c_str()), true);
      if (!QuelmEdit::is_live(win)) {
        // Closed while a further file loaded: what was opened stays closed.
        if (client < 0 && fd >= 0) close(fd);
        if (cancelled) *cancelled = true;
        return nullptr;
      }
      // read_file made the new tab current.
      if (ok && win->widget) win->widget->restore_place(position, top, std::max<int64_t>(0, mark));
    }
  }
  if (win && startup_seams.save_state) startup_seams.save_state(StateSave::PLAIN);
  return win;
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
    quit_quelmd(false, QuelmEdit::the_windows, false);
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
    empty_window(-1);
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
  bool cancelled = false;
  QuelmEdit* win = load_files(req.files.data(), int(req.files.size()), req.fundamental,
                              req.wait_pid, fd, &cancelled);
  if (cancelled) return;  // the connection was closed with the window
  if (!win) empty_window(waits ? fd : -1);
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
