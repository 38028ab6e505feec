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
#include "shell/logic/start_report.h"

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

// The full word of a switch that only the server takes (the usage's server mode options that
// have an effect), or null.
const char* server_switch_word(Switch sw) {
  switch (sw) {
    case Switch::ALT_DISPLAY:
      return "-alt-display";
    case Switch::NO_QUELMRC:
      return "-no-quelmrc";
    case Switch::NO_SPLASH:
      return "-no-splash";
    case Switch::NO_LAUNCH_ICON:
      return "-no-launch-icon";
    case Switch::NO_REOPEN:
      return "-no-reopen";
    case Switch::FONTSIZE:
      return "-fontsize";
    default:
      return nullptr;
  }
}

}  // namespace

Switch classify_switch(const char* a) {
  if (!a || a[0] != '-') return Switch::UNKNOWN;
  if (strcmp(a, "--") == 0) return Switch::END_OF_SWITCHES;
  // The one-letter switches that have no longer form.
  static const struct {
    const char* text;
    Switch sw;
  } exact[] = {{"-b", Switch::B},           {"-f", Switch::F},
               {"-g", Switch::GEOMETRY},    {"-i", Switch::LIST_NEWEST},
               {"-I", Switch::LIST_OLDEST}, {"-l", Switch::NO_LAUNCH_ICON},
               {"-r", Switch::NO_REOPEN},   {"-s", Switch::NO_SPLASH}};
  for (const auto& e : exact)
    if (strcmp(a, e.text) == 0) return e.sw;
  // Long switches and the shortest prefix that names each, in the order they are tried.
  static const struct {
    const char* word;
    size_t least;
    Switch sw;
  } words[] = {
      {"-alt-display", 2, Switch::ALT_DISPLAY},
      {"-daemon", 2, Switch::DAEMON},  // "-d" and "-da"; "-de" is the debug switch
      {"-debug", 3, Switch::DEBUG},
      {"-fundmd", 3, Switch::FUNDMD},
      {"-fontsize", 3, Switch::FONTSIZE},
      {"-no-quelmrc", 6, Switch::NO_QUELMRC},
      {"-no-fork", 2, Switch::NO_FORK},  // "-n" and "-no" too
      {"-no-splash", 5, Switch::NO_SPLASH},
      {"-no-launch-icon", 5, Switch::NO_LAUNCH_ICON},
      {"-no-reopen", 5, Switch::NO_REOPEN},
      {"-quit", 2, Switch::QUIT},
      {"-view", 2, Switch::VIEW},
      {"-wait", 2, Switch::WAIT},
  };
  size_t n = strlen(a);
  for (const auto& w : words)
    if (n >= w.least && strncmp(a, w.word, n) == 0 && n <= strlen(w.word)) return w.sw;
  return Switch::UNKNOWN;
}

std::string unknown_switch_message(const std::string& prog, const char* arg) {
  return prog + ": unknown switch: '" + arg + "'\n" + USAGE_TEXT;
}

ClientArgs scan_client_args(int argc, const char* const* argv, const std::string& cwd, int pid) {
  const char* prog = argc > 0 && argv[0] ? argv[0] : "quelm";
  ClientArgs out;

  // First pass: switches that decide the role, the port and bad characters, and those of
  // the server. The argument after -g is its value even when it begins with '-' ("-0-0").
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    if (a[0] != '-') continue;
    Switch sw = classify_switch(a);
    if (sw == Switch::END_OF_SWITCHES) break;
    if (const char* full = server_switch_word(sw)) {
      ClientArgs::ServerSwitch given{a, {full}};
      if (sw == Switch::FONTSIZE) {
        // Its size is the daemon's to read; without one the daemon would refuse to start.
        if (i + 1 >= argc) {
          ClientArgs r;
          r.action = ClientArgs::Action::ERROR;
          r.error = std::string("usage: ") + prog + " -f(ontsize) number\n";
          return r;
        }
        given.typed += std::string(" ") + argv[i + 1];
        given.words.push_back(argv[i + 1]);
      }
      bool again = false;
      for (const ClientArgs::ServerSwitch& s : out.server_switches)
        again = again || s.words == given.words;
      if (!again) out.server_switches.push_back(given);
    }
    switch (sw) {
      case Switch::LIST_OLDEST:
        out.action = ClientArgs::Action::LIST_OLDEST;
        return out;
      case Switch::LIST_NEWEST:
        out.action = ClientArgs::Action::LIST_NEWEST;
        return out;
      case Switch::B:
      case Switch::DEBUG:
        out.debug = true;
        break;
      case Switch::QUIT:
        out.request.quit = true;
        break;
      case Switch::GEOMETRY:
      case Switch::FONTSIZE:
        i++;
        break;
      case Switch::UNKNOWN:
        return usage();
      default:
        break;
    }
  }

  // Second pass: the records. Options come before the first file name; a -g
  // sets the geometry of the next file only. After "--" every argument is a name.
  std::vector<wire::Filereq>& files = out.request.files;
  wire::Filereq next;
  bool pending_geometry = false, seen_file = false, switches_ended = false;
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    if (a[0] == '-' && !switches_ended) {
      Switch sw = classify_switch(a);
      if (sw == Switch::END_OF_SWITCHES) {
        switches_ended = true;
        continue;
      }
      if (seen_file) return fail(prog, ": no option after file names.\n");
      switch (sw) {
        case Switch::FUNDMD:
        case Switch::F:
          out.request.fundamental = true;
          break;
        case Switch::WAIT:
          if (out.request.wait_pid == -1) out.request.wait_pid = pid;
          break;
        case Switch::FONTSIZE:
          i++;
          break;
        case Switch::GEOMETRY: {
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
        case Switch::UNKNOWN:
          return usage();
        default:
          break;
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

bool spawn_detached(const std::vector<std::string>& args, int keep_fd, const std::string& env) {
  if (args.empty()) return false;
  // Everything the child needs is made before fork: after it, only calls that
  // are safe in a child of a threaded process.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  if (!env.empty()) {
    const std::string key = env.substr(0, env.find('=') + 1);
    for (char** e = environ; e && *e; e++)
      if (strncmp(*e, key.c_str(), key.size()) != 0) envp.push_back(*e);
    envp.push_back(const_cast<char*>(env.c_str()));
    envp.push_back(nullptr);
  }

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
    if (keep_fd >= 0) fcntl(keep_fd, F_SETFD, 0);
    if (envp.empty())
      execv(argv[0], argv.data());
    else
      execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> daemon_command(const std::string& exe, bool debug,
                                        const std::vector<ClientArgs::ServerSwitch>& switches) {
  std::vector<std::string> args{exe};
  if (debug) args.push_back("-debug");
  args.push_back("-daemon");
  for (const ClientArgs::ServerSwitch& s : switches)
    args.insert(args.end(), s.words.begin(), s.words.end());
  return args;
}

std::string switches_not_taken(const std::string& prog,
                               const std::vector<ClientArgs::ServerSwitch>& switches) {
  if (switches.empty()) return "";
  std::string list;
  for (const ClientArgs::ServerSwitch& s : switches) list += (list.empty() ? "" : ", ") + s.typed;
  return prog + ": the server already runs; " + list + " not taken\n";
}

int start_daemon_process(bool debug, const std::vector<ClientArgs::ServerSwitch>& switches) {
  std::vector<std::string> args = daemon_command(own_executable(), debug, switches);
  int read_fd = -1, write_fd = -1;
  std::string env;
  if (!start_report::open_channel(read_fd, write_fd, env)) {
    spawn_detached(args);
    return -1;
  }
  bool started = spawn_detached(args, write_fd, env);
  close(write_fd);  // the daemon holds the only writing end now
  if (!started) {
    close(read_fd);
    return -1;
  }
  return read_fd;
}

namespace {

// How one try at a request ended.
enum class Sent {
  DONE,     // answered (or a quit order delivered): exit 0
  FAILED,   // said why on standard error: exit 1
  DROPPED,  // closed before its "ack" by a daemon on its way out
};

// started: set when this try started the daemon.
Sent send_request(int argc, const ClientArgs& args, int port, const ClientEnv& env,
                  const char* prog, bool& started) {
  started = false;
  tcp_client_socket sock;
  if (!sock.connect(port, FIRST_CONNECT_MS)) {
    if (args.request.quit) return Sent::DONE;  // no daemon to stop
    started = true;
    // The daemon's word on its start-up, when it can give one.
    int word_fd = -1;
    if (env.start_daemon)
      env.start_daemon(args.debug);
    else
      word_fd = start_daemon_process(args.debug, args.server_switches);
    std::string why;
    auto listen_for_word = [&](int ms) {
      if (word_fd < 0) return;
      if (start_report::wait(word_fd, ms, why) == start_report::Word::WAITING) return;
      close(word_fd);
      word_fd = -1;
    };
    bool connected = false;
    for (int t = 0; t < env.tries && !connected && why.empty(); t++) {
      if (word_fd >= 0)
        listen_for_word(env.try_interval_ms);
      else
        usleep(static_cast<useconds_t>(env.try_interval_ms) * 1000);
      if (why.empty()) connected = sock.connect(port, RETRY_CONNECT_MS);
    }
    // It listens before it reads its configuration: its start-up may still fail.
    if (connected) listen_for_word(env.answer_timeout_ms);
    if (word_fd >= 0) close(word_fd);
    if (!why.empty()) {
      // Its reason, line by line, for the user who ran the command.
      size_t at = 0;
      while (at < why.size()) {
        size_t end = why.find('\n', at);
        if (end == std::string::npos) end = why.size();
        fprintf(stderr, "%s: %.*s\n", prog, int(end - at), why.c_str() + at);
        at = end + 1;
      }
      return Sent::FAILED;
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
  bool started = false;
  Sent s = send_request(argc, args, port, env, prog, started);
  if (s == Sent::DROPPED) s = send_request(argc, args, port, env, prog, started);
  if (s == Sent::DROPPED) fprintf(stderr, "%s: no answer from the quelm server.\n", prog);
  // A server that was running already was started with switches of its own.
  if (s == Sent::DONE && !started && !args.request.quit)
    fputs(switches_not_taken(prog, args.server_switches).c_str(), stderr);
  return s == Sent::DONE ? 0 : 1;
}

int run_client(int argc, char** argv) {
  ClientEnv env;
  env.list_history = [](bool oldest_first) { return file_history::list_history(oldest_first); };
  return run_client(argc, argv, env);
}

}  // namespace client
