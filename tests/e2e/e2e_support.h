// Real processes for end-to-end tests: a private HOME, the daemon's port held
// for the whole test, clients and daemons started and ended, windows found and
// closed through the X server.
#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "support/stored_forms.h"

namespace e2e {

// A started process.
struct Proc {
  pid_t pid = -1;
  bool reaped = false;
  int status = 0;
};

// A top-level window of the X server.
struct XWin {
  unsigned long id = 0;
  std::string name;
  pid_t pid = 0;
};

// The program the tests run: the one built with them, or the copy that QUELM_TEST_PROGRAM
// names (a test run as another user runs copies that user can reach).
const std::string& program();

class E2eTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the program with args (argv[0] is added), HOME set to home, its
  // standard output and error appended to the file out (in home).
  Proc start(const std::vector<std::string>& args, const std::string& out = "client.log",
             const std::string& exe = program());
  // Waits up to ms for p to end; true with its exit status in p.status.
  bool wait_exit(Proc& p, int ms);
  // Runs the program to its end (at most ms); the exit status, or -1 on time-out.
  int run(const std::vector<std::string>& args, int ms = 20000,
          const std::string& out = "client.log");

  // Starts a daemon (-no-splash -no-launch-icon and extra) and waits until it listens.
  void start_daemon(const std::vector<std::string>& extra = {});
  // True when something accepts connections on the user's port.
  bool port_open() const;
  int port() const;

  // Visible top-level windows of process pid (every process when pid is 0): the editor
  // windows, or with all also the About window, the splash and the launch icon.
  std::vector<XWin> windows_of(pid_t pid, bool all = false) const;
  // Waits until pid shows n windows whose name contains part (at most ms).
  bool wait_windows(pid_t pid, size_t n, const std::string& part, int ms) const;
  // Asks a window to close as a window manager does (WM_DELETE_WINDOW).
  void close_window(unsigned long id) const;
  // Windows about to go, with a restart in the same process (restart-the-editor, a fatal
  // signal) or a close: the X server lists them for a moment after their program let them go
  // (a window found then is gone when xdotool acts on it), and a window made after them may
  // even get the same id. Called before, watch_windows watches every window of pid; after,
  // wait_gone waits (at most ms) until the server has destroyed each one, so that the windows
  // listed from then on are the new ones.
  std::vector<unsigned long> watch_windows(pid_t pid) const;
  bool wait_gone(std::vector<unsigned long> ids, int ms) const;
  // A window's place on the root window and its size.
  bool geometry_of(unsigned long id, int& x, int& y, int& w, int& h) const;
  // The window that has the keyboard focus, and where the pointer is.
  unsigned long focus_window() const;
  bool pointer(int& x, int& y) const;
  // Cuts the X connection of the program that owns the window.
  void kill_x_client(unsigned long id) const;
  // Focuses a window and types keys with xdotool ("ctrl+x ctrl+s"), or text.
  void keys(unsigned long id, const std::string& keys) const;
  void type_text(unsigned long id, const std::string& text) const;

  std::string read_file(const std::string& path) const;
  void write_file(const std::string& path, const std::string& bytes) const;
  // The text of a file in home (logs).
  std::string log(const std::string& name = "client.log") const {
    return read_file(home + "/" + name);
  }

  std::string home;
  std::string data;  // a folder for the files the test opens (outside home)
  Proc daemon;
  int lock_fd = -1;
  void* display = nullptr;  // Display*
  std::vector<pid_t> started;
};

// The process listening on 127.0.0.1:port, or -1.
pid_t listener_pid(int port);

// Polls cond every 20 ms until it holds or ms pass.
bool eventually(int ms, const std::function<bool()>& cond);

// The stored forms of a file: gzip, and the cipher with a typed key (the transform is its own
// inverse), whose files begin with cipher_magic().
using quelm_test::gunzip_bytes;
using quelm_test::gzip_bytes;
inline std::string cipher_bytes(const std::string& s, const char* key) {
  return quelm_test::encipher(s, key);
}
inline std::string cipher_magic() {
  return quelm_test::crypt_magic();
}

// Runs a shell line as another user (uid and gid 65534); its exit status.
int as_other_user(const std::string& line);

// The name a process was started under (its argv[0]), or "" when it is gone.
std::string argv0_of(pid_t pid);
// Whether anything stands at p, a link itself included.
bool exists(const std::string& p);

}  // namespace e2e
