// The daemon's reading of client requests, driven through its accept callback with a real
// loopback connection and the toolkit's event loop.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "base/logic/process_state.h"
#include "modes/logic/QuelmMode.h"
#include "modes/mode_registry.h"
#include "modes/logic/mode_services.h"
#include "shell/QuelmEdit.h"
#include "shell/daemon.h"
#include "shell/request_server.h"
#include "shell/logic/socket_io.h"
#include "shell/logic/wire.h"
#include "widget/QuelmWidget.h"

namespace {

class DaemonRequests : public ::testing::Test {
 protected:
  int listener = -1;
  int port = -1;
  unsigned saved_deadline = quelmd::read_deadline_ms;

  void SetUp() override {
    process_state::reset_for_tests(process_state::MODES);
    install_mode_services();
    QuelmMode* mono = nullptr;
    QuelmMode* fundamental = nullptr;
    make_builtin_modes(mono, fundamental);
    delete mono;
    QuelmEdit::add_mode(fundamental);
    install_window_services();
    listener = socket_io::listen_loopback(0, 8);
    ASSERT_GE(listener, 0);
    // As the daemon's: the accept callback takes connections until none is left.
    ASSERT_EQ(fcntl(listener, F_SETFL, fcntl(listener, F_GETFL) | O_NONBLOCK), 0);
    port = socket_io::local_port(listener);
    ASSERT_GT(port, 0);
  }
  void TearDown() override {
    quelmd::read_deadline_ms = saved_deadline;
    QuelmEdit::destroy_all_for_tests();
    quelmd::new_win = nullptr;
    process_state::reset_for_tests(process_state::MODES);
    if (listener >= 0) close(listener);
  }
  static int windows() {
    int n = 0;
    for (QuelmEdit* e = QuelmEdit::the_windows; e; e = e->next) n++;
    return n;
  }
};

// The deadline is the client's: a request that came whole in time is served even when the
// daemon, busy elsewhere, looks at it only after its deadline has passed (the event loop
// runs the missed timers before it looks at the sockets). One that stopped short is dropped
// unanswered, as before.
TEST_F(DaemonRequests, ARequestThatCameInTimeIsServedWhenTheDaemonWasBusyPastItsDeadline) {
  const std::string head = wire::frame_int32(-1) + wire::frame_byte(0);
  struct Case {
    const char* name;
    std::string bytes;
    bool answered;
  } cases[] = {
      {"a request for an empty window, whole", head + wire::frame_int32(0), true},
      {"the same request without its count", head, false},
  };
  quelmd::read_deadline_ms = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = windows();
    int client = socket_io::connect_loopback(port, 1000);
    ASSERT_GE(client, 0);
    quelmd::sock_cb(listener, nullptr);  // taken: its deadline runs from here
    ASSERT_EQ(socket_io::write_all(client, c.bytes.data(), c.bytes.size(), 1000),
              socket_io::IoResult::OK);
    usleep(400000);  // the daemon is busy elsewhere, well past the deadline
    for (int i = 0; i < 20; i++) Fl::wait(0.01);
    std::string answer;
    socket_io::IoResult r = socket_io::read_frame(client, answer, 0, 64, 2000);
    if (c.answered) {
      EXPECT_EQ(r, socket_io::IoResult::OK);
      EXPECT_EQ(answer, std::string(wire::ACK, 4));
      EXPECT_EQ(windows(), before + 1);
    } else {
      EXPECT_EQ(r, socket_io::IoResult::CLOSED);
      EXPECT_EQ(windows(), before);
    }
    close(client);
  }
}

}  // namespace
