// The daemon and its clients as real processes: windows for requests, waiting
// clients, a second daemon, many clients at once, other users, signals.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "base/logic/file_history.h"
#include "shell/logic/socket_io.h"
#include "shell/logic/wire.h"

namespace {

using e2e::argv0_of;
using e2e::E2eTest;

class Daemon : public E2eTest {
 protected:
  // Writes data/name holding text, opens it with the plain command and waits for the
  // daemon's one window: that window, 0 when it did not come.
  unsigned long open_window(const std::string& name, const std::string& text) {
    write_file(data + "/" + name, text);
    EXPECT_EQ(run({data + "/" + name}), 0) << log();
    if (!wait_windows(daemon.pid, 1, name, 15000)) return 0;
    return windows_of(daemon.pid)[0].id;
  }
};

// Runs a shell line and gives its standard output.
std::string capture(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  return out;
}

TEST_F(Daemon, WaitingClientGetsOneWindowWithTwoTabsAndEndsWhenItCloses) {
  start_daemon();
  write_file(data + "/a.txt", "first file\n");
  write_file(data + "/b.txt", "second file\n");
  e2e::Proc client = start({"-w", data + "/a.txt", data + "/b.txt"});
  ASSERT_TRUE(wait_windows(daemon.pid, 1, data, 15000)) << log("daemon.log");
  std::vector<e2e::XWin> wins = windows_of(daemon.pid);
  ASSERT_EQ(wins.size(), 1u);
  // The window stays open: the client waits for it.
  EXPECT_FALSE(wait_exit(client, 1500));

  close_window(wins[0].id);
  ASSERT_TRUE(wait_exit(client, 10000)) << "the client did not end when its window closed";
  EXPECT_EQ(client.status, 0);
  EXPECT_TRUE(wait_windows(daemon.pid, 0, "", 5000));
  // Each tab recorded its file when the window closed: both were in it.
  std::vector<file_history::FileInfo> hist = file_history::read(file_history::history_file(home));
  std::vector<std::string> paths;
  for (const auto& r : hist) paths.push_back(r.path);
  EXPECT_NE(std::find(paths.begin(), paths.end(), data + "/a.txt"), paths.end());
  EXPECT_NE(std::find(paths.begin(), paths.end(), data + "/b.txt"), paths.end());
  EXPECT_EQ(kill(daemon.pid, 0), 0);  // the daemon lives on
}

TEST_F(Daemon, SecondDaemonSaysAlreadyRunning) {
  start_daemon();
  EXPECT_EQ(run({"-daemon", "-no-splash", "-no-launch-icon"}, 20000, "second.log"), 1);
  EXPECT_EQ(log("second.log"), "Quelm is already running...\n");
  EXPECT_EQ(kill(daemon.pid, 0), 0);
}

TEST_F(Daemon, TwentyClientsAtOnceGiveTwentyWindows) {
  start_daemon();
  std::vector<e2e::Proc> clients;
  for (int i = 0; i < 20; i++) {
    std::string f = data + "/many" + std::to_string(i) + ".txt";
    write_file(f, "file " + std::to_string(i) + "\n");
    clients.push_back(start({f}));
  }
  for (e2e::Proc& c : clients) {
    ASSERT_TRUE(wait_exit(c, 30000));
    EXPECT_EQ(c.status, 0);
  }
  EXPECT_TRUE(wait_windows(daemon.pid, 20, "/many", 30000))
      << windows_of(daemon.pid).size() << " windows\n"
      << log("client.log");
}

TEST_F(Daemon, KilledWaitingClientThenClosedWindowLeavesTheDaemonRunning) {
  start_daemon();
  write_file(data + "/k.txt", "k\n");
  e2e::Proc client = start({"-w", data + "/k.txt"});
  ASSERT_TRUE(wait_windows(daemon.pid, 1, "k.txt", 15000));
  kill(client.pid, SIGKILL);
  ASSERT_TRUE(wait_exit(client, 5000));
  close_window(windows_of(daemon.pid)[0].id);
  ASSERT_TRUE(wait_windows(daemon.pid, 0, "", 5000));
  // "go" went to a closed connection: the daemon still serves.
  EXPECT_FALSE(wait_exit(daemon, 500));
  write_file(data + "/after.txt", "after\n");
  EXPECT_EQ(run({data + "/after.txt"}), 0);
  EXPECT_TRUE(wait_windows(daemon.pid, 1, "after.txt", 15000));
}

TEST_F(Daemon, AnotherUserIsNotServed) {
  if (geteuid() != 0) GTEST_SKIP() << "changing user needs root";
  start_daemon();
  // As another user: a quit order, then a request for an empty window.
  const std::string script =
      "import socket,struct,sys\n"
      "def ask(frames):\n"
      "  s=socket.create_connection(('127.0.0.1',%d),5)\n"
      "  s.settimeout(5)\n"
      "  try:\n"
      "    for f in frames: s.sendall(struct.pack('<i',len(f))+f)\n"
      "    return len(s.recv(100))\n"
      // Closed before the last frame went out, or after: no answer either way.
      "  except (ConnectionResetError, BrokenPipeError): return 0\n"
      "  except Exception: return -1\n"
      "q=ask([struct.pack('<i',-1),b'\\x01'])\n"
      "e=ask([struct.pack('<i',-1),b'\\x00',struct.pack('<i',0)])\n"
      "print(q,e)\n";
  char buf[2048];
  snprintf(buf, sizeof buf, script.c_str(), port());
  std::string out =
      capture("setpriv --reuid=65534 --regid=65534 --clear-groups /usr/bin/python3 -c \"" +
              std::string(buf) + "\" 2>&1");
  EXPECT_EQ(out, "0 0\n");  // both closed without an answer (-1: left hanging)
  EXPECT_FALSE(wait_exit(daemon, 1000)) << "the other user's quit order was obeyed";
  EXPECT_TRUE(windows_of(daemon.pid).empty());
  // The user's own client is still served.
  EXPECT_EQ(run({data + "/mine.txt"}), 0);
  EXPECT_TRUE(wait_windows(daemon.pid, 1, "mine.txt", 15000));
}

TEST_F(Daemon, ClientRefusesAListenerOfAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "changing user needs root";
  // Another user holds the port first and reports what it is sent.
  const std::string script =
      "import socket,sys\n"
      "l=socket.socket()\n"
      "l.setsockopt(socket.SOL_SOCKET,socket.SO_REUSEADDR,1)\n"
      "l.bind(('127.0.0.1',%d)); l.listen(4)\n"
      "print('ready',flush=True)\n"
      "l.settimeout(15)\n"
      "c,a=l.accept(); c.settimeout(3)\n"
      "n=0\n"
      "try:\n"
      "  while True:\n"
      "    d=c.recv(4096)\n"
      "    if not d: break\n"
      "    n+=len(d)\n"
      "except Exception: pass\n"
      "print(n,flush=True)\n";
  char buf[2048];
  snprintf(buf, sizeof buf, script.c_str(), port());
  FILE* p = popen(("setpriv --reuid=65534 --regid=65534 --clear-groups /usr/bin/python3 -c \"" +
                   std::string(buf) + "\"")
                      .c_str(),
                  "r");
  ASSERT_NE(p, nullptr);
  char line[64] = "";
  ASSERT_NE(fgets(line, sizeof line, p), nullptr);
  EXPECT_STREQ(line, "ready\n");
  EXPECT_EQ(run({data + "/secret-name.txt"}), 1);
  EXPECT_NE(log().find("is not this user's quelm server; nothing sent."), std::string::npos)
      << log();
  ASSERT_NE(fgets(line, sizeof line, p), nullptr);
  EXPECT_STREQ(line, "0\n");  // not a byte of the request
  pclose(p);
}

TEST_F(Daemon, SigtermEndsTheDaemonCleanlyAndReleasesWaitingClients) {
  start_daemon();
  write_file(data + "/t.txt", "t\n");
  e2e::Proc client = start({"-w", data + "/t.txt"});
  ASSERT_TRUE(wait_windows(daemon.pid, 1, "t.txt", 15000));
  kill(daemon.pid, SIGTERM);
  ASSERT_TRUE(wait_exit(daemon, 10000));
  EXPECT_EQ(daemon.status, 0);
  ASSERT_TRUE(wait_exit(client, 5000)) << "the waiting client was not released";
  EXPECT_EQ(client.status, 0);
  EXPECT_FALSE(port_open());
  // The undo directory went with it.
  EXPECT_NE(access((home + "/.quelm-undo").c_str(), F_OK), 0);
}

TEST_F(Daemon, QuitOrderEndsTheDaemonAndABadQuitLineSendsNothing) {
  start_daemon();
  EXPECT_EQ(run({"-q", "a.c", "-w"}), 1);
  EXPECT_EQ(run({"-q", "-g", "0x0"}), 1);
  EXPECT_FALSE(wait_exit(daemon, 1000)) << "a refused quit line reached the daemon";
  EXPECT_EQ(run({"-q"}), 0);
  ASSERT_TRUE(wait_exit(daemon, 10000));
  EXPECT_EQ(daemon.status, 0);
}

// A name that begins with '-' opens after "--"; without it the name is refused as an unknown
// switch, and never taken for a switch it begins like (-design.txt is no -debug).
TEST_F(Daemon, NamesThatBeginWithADashOpenAfterTheEndOfTheSwitches) {
  write_file(home + "/-leading.txt", "leading dash\n");
  write_file(home + "/-design.txt", "design\n");
  for (const char* name : {"-leading.txt", "-design.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(run({name}, 20000, "refused.log"), 1);
    EXPECT_NE(log("refused.log").find(std::string("unknown switch: '") + name + "'"),
              std::string::npos)
        << log("refused.log");
  }
  EXPECT_FALSE(port_open()) << "a refused line started a server";
  EXPECT_EQ(e2e::listener_pid(port() + 4000), -1) << "a server was started on the debug port";

  start_daemon();
  EXPECT_EQ(run({"--", "-leading.txt", "-design.txt"}), 0) << log();
  // One window, named after its current tab: the last file.
  EXPECT_TRUE(wait_windows(daemon.pid, 1, home + "/-design.txt", 15000)) << log("daemon.log");
  EXPECT_EQ(windows_of(daemon.pid).size(), 1u);
}

// "quelm -q" returns only once the daemon no longer takes requests: the next client starts a
// new daemon (which can bind while the old one still ends) and its file opens, every time.
// The windows of each run come back in the next, so the shut-downs take longer and longer.
TEST_F(Daemon, QuitThenOpenAlwaysOpensTheFile) {
  for (int i = 0; i < 5; i++) {
    SCOPED_TRACE(i);
    std::vector<std::string> names;
    for (const char* n : {"/w1-", "/w2-", "/w3-", "/w4-", "/open-"}) {
      names.push_back(data + n + std::to_string(i) + ".txt");
      write_file(names.back(), "unmodified\n");
    }
    ASSERT_EQ(run({names[0], names[1]}), 0) << log();
    ASSERT_EQ(run({names[2]}), 0) << log();
    ASSERT_EQ(run({names[3]}), 0) << log();
    const std::string suffix = "-" + std::to_string(i) + ".txt";
    ASSERT_TRUE(wait_windows(0, 3, suffix, 15000));
    pid_t old = e2e::listener_pid(port());
    ASSERT_GT(old, 0);
    ASSERT_EQ(run({"-q"}), 0);
    EXPECT_FALSE(port_open()) << "the old daemon still listens after quelm -q";
    ASSERT_EQ(run({names[4]}), 0) << log();
    pid_t now = e2e::listener_pid(port());
    EXPECT_NE(now, old);
    EXPECT_TRUE(wait_windows(now, 1, names[4], 15000)) << log();
  }
}

// While the daemon asks whether modified buffers may go, "quelm -q" waits for the answer, and
// a request made meanwhile is served: by this daemon when the quit is refused, by a new one
// when it is accepted.
TEST_F(Daemon, RequestsMadeWhileAQuitIsAskedAreServedWhateverTheAnswer) {
  start_daemon();
  unsigned long win = open_window("m.txt", "text\n");
  ASSERT_NE(win, 0u);
  type_text(win, "more ");
  for (bool accept : {false, true}) {
    SCOPED_TRACE(accept);
    const std::string later = data + (accept ? "/after-yes.txt" : "/after-no.txt");
    write_file(later, "later\n");
    e2e::Proc quit = start({"-q"});
    EXPECT_FALSE(wait_exit(quit, 1000)) << "quelm -q returned before the question was answered";
    e2e::Proc other = start({later});
    usleep(500000);  // its request waits behind the question
    // The question is in the newest window.
    for (const e2e::XWin& w : windows_of(daemon.pid))
      if (w.name.find("after-no.txt") != std::string::npos) win = w.id;
    keys(win, accept ? "Return" : "ctrl+a ctrl+k n Return");
    ASSERT_TRUE(wait_exit(quit, 10000));
    EXPECT_EQ(quit.status, 0);
    ASSERT_TRUE(wait_exit(other, 20000));
    EXPECT_EQ(other.status, 0) << log();
    if (!accept) {
      EXPECT_TRUE(wait_windows(daemon.pid, 1, "after-no.txt", 15000));
      EXPECT_FALSE(wait_exit(daemon, 0));
    } else {
      ASSERT_TRUE(wait_exit(daemon, 10000));
      EXPECT_EQ(daemon.status, 0);
      EXPECT_TRUE(wait_windows(e2e::listener_pid(port()), 1, "after-yes.txt", 15000)) << log();
    }
  }
}

// The first word of a process's command line.
TEST_F(Daemon, AFaultRestartsTheDaemonInTheSameProcess) {
  start_daemon();
  ASSERT_EQ(argv0_of(daemon.pid), QUELM_EXE);
  // Once a window is up, start-up is over and the handlers are in place.
  write_file(data + "/before.txt", "before\n");
  EXPECT_EQ(run({data + "/before.txt"}), 0);
  ASSERT_TRUE(wait_windows(daemon.pid, 1, "before.txt", 15000));
  kill(daemon.pid, SIGSEGV);
  EXPECT_TRUE(e2e::eventually(10000, [&] {
    return log("daemon.log").find("Signal: 11 trapped...\n") != std::string::npos;
  })) << log("daemon.log");
  // The program was executed again with the restart line, and serves again.
  EXPECT_TRUE(e2e::eventually(10000, [&] { return argv0_of(daemon.pid) == "quelm"; }));
  EXPECT_TRUE(e2e::eventually(10000, [&] { return port_open(); }));
  write_file(data + "/again.txt", "again\n");
  EXPECT_EQ(run({data + "/again.txt"}), 0);
  EXPECT_TRUE(wait_windows(daemon.pid, 1, "again.txt", 15000)) << log("daemon.log");
  EXPECT_FALSE(wait_exit(daemon, 200));
}

TEST_F(Daemon, QuitTheEditorAsksWhenABufferIsModified) {
  start_daemon();
  unsigned long win = open_window("q.txt", "text\n");
  ASSERT_NE(win, 0u);
  type_text(win, "more ");
  // Refused: everything stays.
  keys(win, "ctrl+x ctrl+z");
  usleep(300000);
  keys(win, "ctrl+a ctrl+k n Return");
  EXPECT_FALSE(wait_exit(daemon, 1500)) << "quit without the user's consent";
  EXPECT_EQ(read_file(data + "/q.txt"), "text\n");
  // Accepted ("Yes" is filled in): the daemon ends.
  keys(win, "ctrl+x ctrl+z");
  usleep(300000);
  keys(win, "Return");
  ASSERT_TRUE(wait_exit(daemon, 10000));
  EXPECT_EQ(daemon.status, 0);
}

TEST_F(Daemon, LosingTheDisplayEndsTheDaemonWithAMessage) {
  start_daemon();
  unsigned long win = open_window("d.txt", "d\n");
  ASSERT_NE(win, 0u);
  kill_x_client(win);
  ASSERT_TRUE(wait_exit(daemon, 10000));
  EXPECT_EQ(daemon.status, 1);
  EXPECT_NE(log("daemon.log").find("the connection to the display was lost"), std::string::npos)
      << log("daemon.log");
}

TEST_F(Daemon, GeometryPlacesTheWindowFromEitherEdge) {
  start_daemon();
  write_file(data + "/g1.txt", "1\n");
  write_file(data + "/g2.txt", "2\n");
  EXPECT_EQ(run({"-g", "+10+20", data + "/g1.txt"}), 0);
  EXPECT_EQ(run({"-g", "-0-0", data + "/g2.txt"}), 0);
  ASSERT_TRUE(wait_windows(daemon.pid, 1, "g1.txt", 15000));
  ASSERT_TRUE(wait_windows(daemon.pid, 1, "g2.txt", 15000));
  for (const e2e::XWin& w : windows_of(daemon.pid)) {
    int x, y, width, height;
    ASSERT_TRUE(geometry_of(w.id, x, y, width, height));
    if (w.name.find("g1.txt") != std::string::npos) {
      EXPECT_EQ(x, 10);  // +X+Y counts from the top left corner
      EXPECT_EQ(y, 20);
    } else {
      // -X-Y from the bottom right corner: the window touches both edges (the
      // window may round its size down by a pixel after it is placed).
      EXPECT_NEAR(x + width, 1920, 1) << x << " " << width;
      EXPECT_NEAR(y + height, 1080, 1) << y << " " << height;
    }
  }
}

TEST_F(Daemon, RestartTheEditorExecutesItselfAgainAndReleasesWaitingClients) {
  start_daemon();
  write_file(data + "/r.txt", "r\n");
  e2e::Proc client = start({"-w", data + "/r.txt"});
  ASSERT_TRUE(wait_windows(daemon.pid, 1, "r.txt", 15000));
  const std::vector<unsigned long> old = watch_windows(daemon.pid);
  keys(windows_of(daemon.pid)[0].id, "Escape a");
  ASSERT_TRUE(wait_exit(client, 10000)) << "the waiting client was not released";
  EXPECT_EQ(client.status, 0);
  EXPECT_TRUE(e2e::eventually(10000, [&] { return argv0_of(daemon.pid) == "quelm"; }));
  EXPECT_TRUE(e2e::eventually(10000, [&] { return port_open(); }));
  ASSERT_TRUE(wait_gone(old, 10000)) << "the windows from before the restart stay";
  // The window comes back from the saved state, and new requests are served.
  EXPECT_TRUE(wait_windows(daemon.pid, 1, "r.txt", 15000)) << log("daemon.log");
  write_file(data + "/r2.txt", "r2\n");
  EXPECT_EQ(run({data + "/r2.txt"}), 0);
  EXPECT_TRUE(wait_windows(daemon.pid, 1, "r2.txt", 15000)) << log("daemon.log");
}

TEST_F(Daemon, HangupEndsTheDaemonLikeSigterm) {
  start_daemon();
  write_file(data + "/h.txt", "h\n");
  e2e::Proc client = start({"-w", data + "/h.txt"});
  ASSERT_TRUE(wait_windows(daemon.pid, 1, "h.txt", 15000));
  kill(daemon.pid, SIGHUP);
  ASSERT_TRUE(wait_exit(daemon, 10000));
  EXPECT_EQ(daemon.status, 0);
  ASSERT_TRUE(wait_exit(client, 5000));
  EXPECT_EQ(client.status, 0);
}

TEST_F(Daemon, ARestartThatCannotExecuteKeepsTheDaemonServing) {
  // A daemon run from a copy of the program, which then disappears.
  const std::string copy = data + "/quelm-copy";
  ASSERT_EQ(system(("cp '" + std::string(QUELM_EXE) + "' '" + copy + "'").c_str()), 0);
  daemon = start({"-daemon", "-no-splash", "-no-launch-icon"}, "daemon.log", copy);
  ASSERT_TRUE(e2e::eventually(15000, [this] { return port_open(); }));
  write_file(data + "/e.txt", "e\n");
  EXPECT_EQ(run({data + "/e.txt"}), 0);
  ASSERT_TRUE(wait_windows(daemon.pid, 1, "e.txt", 15000));
  ASSERT_EQ(unlink(copy.c_str()), 0);
  keys(windows_of(daemon.pid)[0].id, "Escape a");
  EXPECT_FALSE(wait_exit(daemon, 1500)) << log("daemon.log");
  EXPECT_EQ(argv0_of(daemon.pid), copy);  // still the same program
  EXPECT_TRUE(port_open());               // and still listening
  write_file(data + "/f.txt", "f\n");
  EXPECT_EQ(run({data + "/f.txt"}), 0);
  EXPECT_TRUE(wait_windows(daemon.pid, 1, "f.txt", 15000));
}

// ---- The accept path under load ----------------------------------------------

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Another user (65534) who holds many live connections of its own, so that the
// system's socket table is large, and knocks at the daemon's port in a loop.
// It runs until destroyed.
class KnockingUser {
 public:
  KnockingUser(int port, int pairs, int knockers) {
    static const char script[] = R"(
import resource, socket, sys, threading, time
port, pairs, knockers = (int(a) for a in sys.argv[1:4])
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
want = 2 * pairs + 64 if hard == resource.RLIM_INFINITY else min(2 * pairs + 64, hard)
resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, want), hard))
l = socket.socket()
l.bind(('127.0.0.1', 0))
l.listen(1024)
held = []
for _ in range(min(pairs, (want - 64) // 2)):
    c = socket.create_connection(l.getsockname())
    held += [c, l.accept()[0]]
stop = threading.Event()
def knock():
    while not stop.is_set():
        try:
            socket.create_connection(('127.0.0.1', port), 2).close()
        except OSError:
            time.sleep(0.001)
for _ in range(knockers):
    threading.Thread(target=knock, daemon=True).start()
print('ready', len(held) // 2, flush=True)
sys.stdin.read()
stop.set()
)";
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    std::vector<std::string> words{"setpriv",
                                   "--reuid=65534",
                                   "--regid=65534",
                                   "--clear-groups",
                                   "/usr/bin/python3",
                                   "-c",
                                   script,
                                   std::to_string(port),
                                   std::to_string(pairs),
                                   std::to_string(knockers)};
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
      std::vector<char*> argv;
      for (std::string& w : words) argv.push_back(&w[0]);
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    FILE* f = fdopen(out[0], "r");
    char line[64] = "";
    if (f && fgets(line, sizeof line, f)) ready_line = line;
    if (f) fclose(f);
  }
  ~KnockingUser() {
    if (stdin_ >= 0) close(stdin_);  // its end of input: it stops
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  std::string ready_line;  // "ready N": N connections held

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
};

TEST_F(Daemon, AnotherUserKnockingWithManySocketsDoesNotHoldUpTheUsersClient) {
  if (geteuid() != 0) GTEST_SKIP() << "changing user needs root";
  start_daemon();
  write_file(data + "/own.txt", "own\n");
  // The middle time of a few requests of the user's own client, each until its "ack".
  auto typical_client = [&] {
    std::vector<double> times;
    for (int i = 0; i < 5; i++) {
      auto t0 = Clock::now();
      EXPECT_EQ(run({data + "/own.txt"}), 0) << log();
      times.push_back(ms_since(t0));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
  };
  double quiet = typical_client();
  double loaded;
  {
    KnockingUser other(port(), 6000, 2);
    ASSERT_EQ(other.ready_line.rfind("ready ", 0), 0u) << other.ready_line;
    usleep(300000);  // the knocking is under way
    loaded = typical_client();
  }
  // Each refused connection costs the daemon one question to the kernel: the
  // knocking barely shows. (Reading the whole socket table for each one made
  // each of these requests take about a second.)
  EXPECT_LT(loaded, 4 * quiet + 400) << "quiet " << quiet << " ms, loaded " << loaded << " ms";
  EXPECT_FALSE(wait_exit(daemon, 0));
}

TEST_F(Daemon, IdleConnectionsHoldUpNeitherTheWindowsNorAClient) {
  start_daemon();
  unsigned long win = open_window("typed.txt", "");
  ASSERT_NE(win, 0u);
  // Twelve connections of this user that stop before their request is whole.
  const std::string head = wire::frame_int32(-1) + wire::frame_byte(0);
  const std::string stops[] = {"", head.substr(0, 2), head.substr(0, 6), head,
                               head + wire::frame_int32(1)};
  std::vector<int> idle;
  for (int i = 0; i < 12; i++) {
    int fd = socket_io::connect_loopback(port(), 1000);
    ASSERT_GE(fd, 0);
    const std::string& part = stops[i % 5];
    ASSERT_EQ(socket_io::write_all(fd, part.data(), part.size(), 1000), socket_io::IoResult::OK);
    idle.push_back(fd);
  }
  auto t0 = Clock::now();
  // The window takes keys and saves meanwhile, and a real client is served.
  type_text(win, "typed");
  keys(win, "ctrl+x ctrl+s");
  write_file(data + "/real.txt", "real\n");
  EXPECT_EQ(run({data + "/real.txt"}), 0);
  EXPECT_TRUE(wait_windows(daemon.pid, 1, "real.txt", 10000));
  EXPECT_TRUE(e2e::eventually(10000, [&] { return read_file(data + "/typed.txt") == "typed"; }));
  // Each idle connection waited three seconds in turn before (36 seconds in all).
  EXPECT_LT(ms_since(t0), 10000);
  // Each was dropped at its own deadline; the one that sent its count got its "ack".
  for (size_t i = 0; i < idle.size(); i++) {
    std::string answer;
    socket_io::IoResult r = socket_io::read_frame(idle[i], answer, 0, 64, 10000);
    if (i % 5 == 4) {
      EXPECT_EQ(r, socket_io::IoResult::OK) << i;
      EXPECT_EQ(answer, std::string(wire::ACK, 4)) << i;
    } else {
      EXPECT_EQ(r, socket_io::IoResult::CLOSED) << i;
    }
    close(idle[i]);
  }
}

// Two windows asked for one right after the other: the second takes the pointer and the
// keyboard by itself, without waiting for another event, so that what the user types next
// goes wholly into it (its first key used to go to the window before).
TEST_F(Daemon, TheSecondOfTwoNewWindowsTakesTheKeyboardBeforeAnyKey) {
  start_daemon();
  const std::string first = data + "/first.txt", second = data + "/second.txt";
  write_file(first, "1\n");
  write_file(second, "2\n");
  ASSERT_EQ(run({first}), 0);
  ASSERT_EQ(run({second}), 0);
  ASSERT_TRUE(wait_windows(daemon.pid, 1, "second.txt", 15000)) << log("daemon.log");
  unsigned long win = 0;
  for (const e2e::XWin& w : windows_of(daemon.pid))
    if (w.name.find("second.txt") != std::string::npos) win = w.id;
  // Nothing is sent to the program meanwhile.
  EXPECT_TRUE(e2e::eventually(10000, [&] { return focus_window() == win; }));
  int x, y, w, h, px, py;
  ASSERT_TRUE(geometry_of(win, x, y, w, h));
  ASSERT_TRUE(pointer(px, py));
  EXPECT_NEAR(px, x + w / 2, 2);
  EXPECT_NEAR(py, y + h / 2, 2);
  // Typed to no window in particular: the keys go where the keyboard is.
  EXPECT_EQ(system("xdotool type --delay 60 'XY'"), 0);
  EXPECT_EQ(system("xdotool key --delay 60 ctrl+x ctrl+s"), 0);
  EXPECT_TRUE(e2e::eventually(10000, [&] { return read_file(second) == "XY2\n"; }))
      << "on disk: '" << read_file(second) << "'";
  EXPECT_EQ(read_file(first), "1\n");
}

// The files of every window are in the history after the program ends, however it ends.
TEST_F(Daemon, EveryWindowRecordsItsFilesWhenTheProgramEnds) {
  enum class End { CLIENT_QUIT, QUIT_COMMAND, TERM_SIGNAL, DISPLAY_LOST };
  for (End end : {End::CLIENT_QUIT, End::QUIT_COMMAND, End::TERM_SIGNAL, End::DISPLAY_LOST}) {
    SCOPED_TRACE(int(end));
    unlink(file_history::history_file(home).c_str());
    start_daemon({"-no-reopen"});
    std::vector<std::string> files;
    for (const char* name : {"/h1.txt", "/h2.txt", "/h3.txt"}) {
      files.push_back(data + name);
      write_file(files.back(), "history\n");
    }
    // One window with two tabs, and a second window.
    ASSERT_EQ(run({files[0], files[1]}), 0);
    ASSERT_EQ(run({files[2]}), 0);
    ASSERT_TRUE(wait_windows(daemon.pid, 2, "/h", 15000));
    switch (end) {
      case End::CLIENT_QUIT:
        EXPECT_EQ(run({"-q"}), 0);
        break;
      case End::QUIT_COMMAND: {
        // The newest window takes the keyboard a few events after it shows: keys typed
        // elsewhere before then would be split between two windows.
        unsigned long newest = 0;
        for (const e2e::XWin& w : windows_of(daemon.pid))
          if (w.name.find("/h3.txt") != std::string::npos) newest = w.id;
        ASSERT_TRUE(e2e::eventually(15000, [&] { return focus_window() == newest; }));
        keys(newest, "ctrl+x ctrl+z");
        break;
      }
      case End::TERM_SIGNAL:
        kill(daemon.pid, SIGTERM);
        break;
      case End::DISPLAY_LOST:
        kill_x_client(windows_of(daemon.pid)[0].id);
        break;
    }
    ASSERT_TRUE(wait_exit(daemon, 10000));
    EXPECT_EQ(daemon.status, end == End::DISPLAY_LOST ? 1 : 0);
    unlink((home + "/list.log").c_str());
    EXPECT_EQ(run({"-i"}, 20000, "list.log"), 0);
    std::string listing = log("list.log");
    for (const std::string& f : files)
      EXPECT_NE(listing.find("\t" + f + "\n"), std::string::npos) << f << "\n" << listing;
  }
}

// A client the daemon lets go of may go on at once to what needs the history: by then every
// file of the closing windows is recorded, and a quitting daemon takes no more connections.
// The clients here are this process itself, so that it reads the history the moment the
// answer comes.
TEST_F(Daemon, AClientLetGoFindsTheFilesRecordedAlready) {
  enum class End { CLOSE_WINDOW, QUIT_ORDER, QUIT_COMMAND, TERM_SIGNAL };
  for (End end : {End::CLOSE_WINDOW, End::QUIT_ORDER, End::QUIT_COMMAND, End::TERM_SIGNAL}) {
    SCOPED_TRACE(int(end));
    unlink(file_history::history_file(home).c_str());
    if (daemon.pid <= 0 || daemon.reaped) start_daemon({"-no-reopen"});
    const std::vector<std::string> files{data + "/r1.txt", data + "/r2.txt"};
    wire::Request req;
    req.wait_pid = int32_t(getpid());
    for (const std::string& f : files) {
      write_file(f, "recorded\n");
      req.files.emplace_back();
      ASSERT_TRUE(wire::set_path(req.files.back(), f));
    }
    std::vector<std::string> frames;
    ASSERT_TRUE(wire::encode_request(req, frames));
    int waiting = socket_io::connect_loopback(port(), 5000);
    ASSERT_GE(waiting, 0);
    for (const std::string& f : frames)
      ASSERT_EQ(socket_io::write_frame(waiting, f, 5000), socket_io::IoResult::OK);
    std::string answer;
    ASSERT_EQ(socket_io::read_frame(waiting, answer, 0, 64, 30000), socket_io::IoResult::OK);
    ASSERT_EQ(answer, std::string(wire::ACK, 4));
    ASSERT_TRUE(wait_windows(daemon.pid, 1, "/r", 15000)) << log("daemon.log");
    const unsigned long win = windows_of(daemon.pid)[0].id;

    int released = waiting;  // the connection whose answer or end lets its client go on
    int quit = -1;
    switch (end) {
      case End::CLOSE_WINDOW:
        close_window(win);
        break;
      case End::QUIT_ORDER: {
        wire::Request q;
        q.quit = true;
        std::vector<std::string> qframes;
        ASSERT_TRUE(wire::encode_request(q, qframes));
        quit = socket_io::connect_loopback(port(), 5000);
        ASSERT_GE(quit, 0);
        for (const std::string& f : qframes)
          ASSERT_EQ(socket_io::write_frame(quit, f, 5000), socket_io::IoResult::OK);
        released = quit;
        break;
      }
      case End::QUIT_COMMAND:
        keys(win, "ctrl+x ctrl+z");
        break;
      case End::TERM_SIGNAL:
        kill(daemon.pid, SIGTERM);
        break;
    }
    if (released == quit) {
      // No answer to a quit order: the connection ends.
      char byte;
      EXPECT_EQ(socket_io::read_exact(quit, &byte, 1, 30000), socket_io::IoResult::CLOSED);
    } else {
      EXPECT_EQ(socket_io::read_frame(waiting, answer, 0, 64, 30000), socket_io::IoResult::OK);
      EXPECT_EQ(answer, std::string(wire::GO, 3));
    }
    std::vector<std::string> paths;
    for (const auto& r : file_history::read(file_history::history_file(home)))
      paths.push_back(r.path);
    for (const std::string& f : files)
      EXPECT_NE(std::find(paths.begin(), paths.end(), f), paths.end()) << f << " not recorded";
    if (end == End::CLOSE_WINDOW) {
      EXPECT_TRUE(wait_windows(daemon.pid, 0, "", 10000));
    } else {
      EXPECT_FALSE(port_open()) << "a client now would wait on a daemon that is ending";
      ASSERT_TRUE(wait_exit(daemon, 10000));
      EXPECT_EQ(daemon.status, 0);
    }
    close(waiting);
    if (quit >= 0) close(quit);
  }
}

}  // namespace
