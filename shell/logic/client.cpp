// The command-line client: turns its arguments into a request and hands it to the user's daemon.
#include "shell/logic/client.h"
#include "base/logic/file_history.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "shell/logic/geometry.h"
#include "shell/logic/socket_io.h"

namespace client {

const char USAGE_TEXT[] =
    "Usage: quelm [options] [file1 ... fileN]\n"
    "\n"
    "General options:\n"
    "  [-b/-de(bug)]\t\tuse an alternate port number\n"
    "  [-i/I]\t\tdisplay info on previously edited files\n"
    "  [-v(iew)]\t\tdisplay variables values\n"
    "  [-w[ait]]\t\treturns when the window is closed\n"
    "\n"
    "Client mode options:\n"
    "  [-f(undmd) file(s)]\tforce fundamental mode\n"
    "  [-g [WxH][+-X+-Y]]\twindow size and position\n"
    "  [-q(uit)]\t\tterminate the quelm server\n"
    "\n"
    "Server mode options:\n"
    "  [-a(lt-display)]\tuse an alternate set of colours\n"
    "  [-d(aemon)\t\tforce the server mode\n"
    "  [-n(o-fork)]\t\treturns when the server terminate\n"
    "  [-no-qu(elmrc)]\tuse the built-in _quelmrc\n"
    "  [-s/-no-s(plash)]\tdo not show the splash screen\n"
    "  [-l/-no-launch-icon]\tdo not show the quelm icon\n"
    "  [-r/-no-r(eopen)]\tdo not open the previous windows\n"
    "  [-f(ontsize) size]\tset the default size of the fonts\n"
    "  [-g [WxH][+-X+-Y]]\tset the size and position of the quelm icon\n";

namespace {

// Limits of the client's waits, in milliseconds. A daemon that is up answers
// a connect at once; a full listen queue makes the kernel retry the SYN.
constexpr int FIRST_CONNECT_MS = 10000;
constexpr int RETRY_CONNECT_MS = 500;
constexpr int SEND_MS = 10000;
// After a quit order the client stays until the daemon lets go of the
// connection, at most this long: the daemon may first ask whether modified
// buffers may go.
constexpr int QUIT_LINGER_MS = 60000;
// Answers carry no data the client looks at; anything up to this is taken.
constexpr size_t MAX_ANSWER = 64;

ClientArgs fail(const char* prog, const std::string& what) {
  ClientArgs r;
  r.action = ClientArgs::Action::ERROR;
  r.error = std::string(prog) + what;
  return r;
}

ClientArgs usage() {
  ClientArgs r;
  r.action = ClientArgs::Action::USAGE;
  return r;
}

std::string bad_geometry(const char* text) {
  return std::string("invalid geometry: '-g ") + text + "' (-g [WxH][+-X+-Y])\n";
}

}  // namespace

ClientArgs scan_client_args(int argc, const char* const* argv, const std::string& cwd, int pid) {
  const char* prog = argc > 0 && argv[0] ? argv[0] : "quelm";
  ClientArgs out;

  // First pass: switches that decide the role, the port and bad characters.
  // The argument after -g is its value even when it begins with '-' ("-0-0").
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    if (a[0] != '-') continue;
    char c = a[1];
    if (c < 'I' || c > 'w') return usage();
    switch (c) {
      case 'I':
        out.action = ClientArgs::Action::LIST_OLDEST;
        return out;
      case 'i':
        out.action = ClientArgs::Action::LIST_NEWEST;
        return out;
      case 'b':
        if (strcmp(a, "-b") == 0) out.debug = true;
        break;
      case 'd':
        if (a[2] == 'e') out.debug = true;
        break;
      case 'q':
        out.request.quit = true;
        break;
      case 'g':
        i++;
        break;
      case 'a':
      case 'f':
      case 'l':
      case 'n':
      case 'r':
      case 's':
      case 'v':
      case 'w':
        break;
      default:
        return usage();
    }
  }

  // Second pass: the records. Options come before the first file name; a -g
  // sets the geometry of the next file only.
  std::vector<wire::Filereq>& files = out.request.files;
  wire::Filereq next;
  bool pending_geometry = false, seen_file = false;
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    if (a[0] == '-') {
      if (seen_file) return fail(prog, ": no option after file names.\n");
      switch (a[1]) {
        case 'I':
        case 'a':
        case 'b':
        case 'd':
        case 'i':
        case 'l':
        case 'n':
        case 'q':
        case 'r':
        case 's':
        case 'v':
          break;
        case 'f':
          out.request.fundamental = true;
          break;
        case 'w':
          if (out.request.wait_pid == -1) out.request.wait_pid = pid;
          break;
        case 'g': {
          const char* text = i + 1 < argc ? argv[i + 1] : "";
          int w, h, x, y;
          if (!parse_geometry(text, w, h, x, y)) {
            ClientArgs r;
            r.action = ClientArgs::Action::ERROR;
            r.error = bad_geometry(text);
            return r;
          }
          next.w = w;
          next.h = h;
          next.x = x;
          next.y = y;
          pending_geometry = true;
          i++;
          break;
        }
        default:
          return usage();
      }
      continue;
    }
    std::string name;
    if (a[0] == '/') {
      name = a;
    } else {
      if (cwd.empty()) return fail(prog, ": cannot find the current directory.\n");
      // At the root the name must not start with "//": the history keys on the exact path.
      name = cwd.back() == '/' ? cwd + a : cwd + "/" + a;
    }
    if (!wire::set_path(next, name))
      return fail(prog, std::string(": file name too long: '") + name + "'\n");
    if (files.size() >= wire::MAX_FILES) {
      return fail(prog, ": too many files (at most " + std::to_string(wire::MAX_FILES) + ").\n");
    }
    files.push_back(next);
    next = wire::Filereq();
    pending_geometry = false;
    seen_file = true;
  }
  // A quit order carries only the wait pid, but the rest of the line was
  // still checked: a bad line sends nothing at all.
  if (out.request.quit) {
    files.clear();
    return out;
  }
  // A geometry that no file took still asks for a window of that shape.
  if (pending_geometry) {
    if (files.size() >= wire::MAX_FILES) {
      return fail(prog, ": too many files (at most " + std::to_string(wire::MAX_FILES) + ").\n");
    }
    files.push_back(next);
  }
  return out;
}

namespace {

// The running executable, read once: the daemon is this same program.
const std::string& own_executable() {
  static const std::string path = [] {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string("/proc/self/exe");
    std::string p(buf, size_t(n));
    // A program replaced since it started shows as "... (deleted)".
    if (access(p.c_str(), X_OK) != 0) return std::string("/proc/self/exe");
    return p;
  }();
  return path;
}

// True when the other end of a connected socket runs as this user. The
// kernel lists the daemon's end a moment after the connection completes, so a
// missing entry is looked up again for a short while.
bool listener_is_own(int fd) {
  for (int tries = 0; tries < 100; tries++) {
    uid_t uid;
    if (socket_io::peer_uid(fd, uid)) return uid == geteuid();
    usleep(10000);
  }
  return false;
}

}  // namespace

bool spawn_detached(const std::vector<std::string>& args) {
  if (args.empty()) return false;
  // Everything the child needs is made before fork: after it, only calls that
  // are safe in a child of a threaded process.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // A session of its own, and a grandchild so that the program is nobody's
    // child here: no zombie, no signal from the client's terminal.
    setsid();
    pid_t again = fork();
    if (again != 0) _exit(again < 0 ? 1 : 0);
    int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd >= 0) {
      dup2(null_fd, 0);
      if (null_fd != 0) close(null_fd);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool start_daemon_process(bool debug) {
  std::vector<std::string> args{own_executable()};
  if (debug) args.push_back("-debug");
  args.push_back("-daemon");
  return spawn_detached(args);
}

namespace {

// How one try at a request ended.
enum class Sent {
  DONE,     // answered (or a quit order delivered): exit 0
  FAILED,   // said why on standard error: exit 1
  DROPPED,  // closed before its "ack" by a daemon on its way out
};

Sent send_request(int argc, const ClientArgs& args, int port, const ClientEnv& env,
                  const char* prog) {
  tcp_client_socket sock;
  if (!sock.connect(port, FIRST_CONNECT_MS)) {
    if (args.request.quit) return Sent::DONE;  // no daemon to stop
    if (env.start_daemon)
      env.start_daemon(args.debug);
    else
      start_daemon_process(args.debug);
    bool connected = false;
    for (int t = 0; t < env.tries && !connected; t++) {
      usleep(static_cast<useconds_t>(env.try_interval_ms) * 1000);
      connected = sock.connect(port, RETRY_CONNECT_MS);
    }
    if (!connected) {
      fputs("No connection after timeout, maybe quelm is not properly installed...\n", stderr);
      return Sent::FAILED;
    }
    // Starting the daemon was the whole job: it reopens its own windows.
    if (argc == 1 || (argc == 2 && args.debug)) return Sent::DONE;
  }

  // Nothing goes to a listener that is not this user's own daemon: another
  // user could have taken the port first to read every name sent, or to hold
  // waiting clients.
  if (!listener_is_own(sock.fd)) {
    fprintf(stderr,
            "%s: the program listening on port %d is not this user's quelm server; nothing sent.\n",
            prog, port);
    return Sent::FAILED;
  }

  std::vector<std::string> frames;
  if (!wire::encode_request(args.request, frames)) {  // the scan keeps within bounds
    fprintf(stderr, "%s: the request does not fit the link.\n", prog);
    return Sent::FAILED;
  }
  for (const std::string& f : frames) {
    // Each frame whole in one write: the daemon reads it at once.
    socket_io::IoResult r = socket_io::write_frame(sock.fd, f, SEND_MS);
    if (r == socket_io::IoResult::OK) continue;
    if (r == socket_io::IoResult::ERROR && !args.request.quit) return Sent::DROPPED;
    fprintf(stderr, "%s: the quelm server closed the connection.\n", prog);
    return Sent::FAILED;
  }
  if (args.request.quit) {
    // No answer comes; stay until the daemon lets go of the connection: when it
    // refuses to quit, or as its process ends, after it stopped listening and
    // wrote what it keeps. The next client then finds a daemon that serves it.
    char byte;
    socket_io::read_exact(sock.fd, &byte, 1, QUIT_LINGER_MS);
    return Sent::DONE;
  }

  protocol link(sock.fd);
  std::string answer;
  socket_io::IoResult r = link.receive(answer, 0, MAX_ANSWER, env.answer_timeout_ms);
  if (r == socket_io::IoResult::CLOSED) return Sent::DROPPED;
  if (r != socket_io::IoResult::OK) {
    fprintf(stderr, "%s: no answer from the quelm server.\n", prog);
    return Sent::FAILED;
  }
  if (args.request.wait_pid >= 1) {
    // Until the window closes: "go", or the end of the connection.
    link.receive(answer, 0, MAX_ANSWER, socket_io::NO_DEADLINE);
  }
  return Sent::DONE;
}

}  // namespace

int run_client(int argc, char** argv, const ClientEnv& env) {
  const char* prog = argc > 0 && argv[0] ? argv[0] : "quelm";
  std::string cwd;
  {
    char buf[PATH_MAX];
    if (getcwd(buf, sizeof buf)) cwd = buf;
  }
  ClientArgs args = scan_client_args(argc, argv, cwd, static_cast<int>(getpid()));
  switch (args.action) {
    case ClientArgs::Action::USAGE:
      fputs(USAGE_TEXT, stderr);
      return 1;
    case ClientArgs::Action::ERROR:
      fputs(args.error.c_str(), stderr);
      return 1;
    case ClientArgs::Action::LIST_OLDEST:
    case ClientArgs::Action::LIST_NEWEST:
      if (!env.list_history) return 0;
      return env.list_history(args.action == ClientArgs::Action::LIST_OLDEST);
    case ClientArgs::Action::SEND:
      break;
  }

  int port = env.port >= 0 ? env.port : wire::daemon_port(args.debug, geteuid());
  if (port < 0) {
    fprintf(stderr, "%s: no port for user id %lu.\n", prog, static_cast<unsigned long>(geteuid()));
    return 1;
  }

  // A daemon that decided to quit closes, unanswered, the connections it took but had not
  // served. It did nothing for them ("ack" comes before any window) and no longer listens:
  // the request is made once more, to a new daemon.
  Sent s = send_request(argc, args, port, env, prog);
  if (s == Sent::DROPPED) s = send_request(argc, args, port, env, prog);
  if (s == Sent::DROPPED) fprintf(stderr, "%s: no answer from the quelm server.\n", prog);
  return s == Sent::DONE ? 0 : 1;
}

int run_client(int argc, char** argv) {
  ClientEnv env;
  env.list_history = [](bool oldest_first) { return file_history::list_history(oldest_first); };
  return run_client(argc, argv, env);
}

}  // namespace client
