// Start-up decisions that need no toolkit (see startup.h).
#include "shell/logic/startup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "shell/logic/client.h"
#include "shell/logic/geometry.h"

namespace startup {

bool is_prefix_of(const char* arg, const char* word) {
  size_t n = strlen(arg);
  return n <= strlen(word) && strncmp(arg, word, n) == 0;
}

namespace {

std::string prog_name(int argc, const char* const* argv) {
  return argc > 0 && argv[0] ? argv[0] : "quelm";
}

bool begins_with(const char* s, const char* prefix) {
  return strncmp(s, prefix, strlen(prefix)) == 0;
}

}  // namespace

RoleScan scan_role(int argc, const char* const* argv) {
  RoleScan r;
  auto stop = [&r](int status, std::string message) {
    r.next = RoleScan::Next::EXIT;
    r.status = status;
    r.message = std::move(message);
    return r;
  };
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    if (a[0] != '-') continue;
    char c = a[1];
    if (c < '0' || c > 'w') return stop(1, client::USAGE_TEXT);
    if ((c >= '0' && c <= '9') || strchr("bfglnrs", c)) continue;
    switch (c) {
      case 'I':
      case 'i':
        r.next = RoleScan::Next::RUN_CLIENT;
        return r;
      case 'a':
        if (is_prefix_of(a, "-alt-display")) r.alt_display = true;
        break;
      case 'd':
        if (is_prefix_of(a, "-daemon")) r.daemon = true;
        break;
      case 'q':
        if (r.daemon) return stop(0, "");
        r.next = RoleScan::Next::RUN_CLIENT;
        return r;
      case 'v':
        r.view = true;
        break;
      case 'w':
        if (i + 1 >= argc || argv[i + 1][0] == '-')
          return stop(1, "usage: " + prog_name(argc, argv) + " [options] -w file_1 ... file_N\n");
        r.wait = true;
        i++;
        break;
      default:
        return stop(1, client::USAGE_TEXT);
    }
  }
  return r;
}

GlobalSwitches scan_global(int argc, const char* const* argv) {
  GlobalSwitches g;
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    if (begins_with(a, "-de") || strcmp(a, "-b") == 0) g.debug = true;
    if (begins_with(a, "-no-qu")) g.no_quelmrc = true;
  }
  return g;
}

namespace {

// A decimal number at the start of s, as "%d" reads it (sign, digits, then
// anything); saturated at the ends of int. False when no digit comes.
bool leading_int(const char* s, int& v) {
  const char* p = s;
  while (*p == ' ' || *p == '\t' || *p == '\n') p++;
  const char* digits = p;
  if (*digits == '+' || *digits == '-') digits++;
  if (*digits < '0' || *digits > '9') return false;
  errno = 0;
  long long n = strtoll(p, nullptr, 10);
  if (n > INT_MAX) n = INT_MAX;
  if (n < INT_MIN) n = INT_MIN;
  v = int(n);
  return true;
}

int strtol_int(const char* s) {
  long long n = strtoll(s, nullptr, 0);
  if (n > INT_MAX) n = INT_MAX;
  if (n < INT_MIN) n = INT_MIN;
  return int(n);
}

}  // namespace

DaemonOptions scan_daemon(int argc, const char* const* argv, bool wait) {
  DaemonOptions o;
  const std::string prog = prog_name(argc, argv);
  auto fail = [&o](std::string message) {
    o.ok = false;
    o.message = std::move(message);
    o.files.clear();
    return o;
  };
  auto unknown = [&](const char* a) {
    return fail(prog + ": unknown switch: '" + a + "'\n" + client::USAGE_TEXT);
  };
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    if (a[0] != '-') {
      if (wait) continue;
      wire::Filereq rec;
      if (!wire::set_path(rec, a)) return fail(prog + ": file name too long: '" + a + "'\n");
      if (o.files.size() >= wire::MAX_FILES)
        return fail(prog + ": too many files (at most " + std::to_string(wire::MAX_FILES) + ").\n");
      o.files.push_back(rec);
      continue;
    }
    char c = a[1];
    if (c < 'a' || c > 'w') return unknown(a);
    switch (c) {
      case 'a':
        if (!is_prefix_of(a, "-alt-display")) return unknown(a);
        break;
      case 'b':
      case 'w':
        break;
      case 'd':
        if (is_prefix_of(a, "-debug") || is_prefix_of(a, "-daemon")) break;
        return unknown(a);
      case 'f':
        if (strcmp(a, "-f") == 0) {
          if (i + 1 >= argc)
            return fail("usage: " + prog + " -f(ontsize) number\n   or: " + prog +
                        " -f(undamental) file_1 ... file_N\n");
          int size;
          if (leading_int(argv[i + 1], size)) {
            o.font_size_given = true;
            o.font_size = size;
            i++;
          } else {
            o.fundamental = true;
          }
        } else if (is_prefix_of(a, "-fundmd")) {
          o.fundamental = true;
        } else if (is_prefix_of(a, "-fontsize")) {
          if (i + 1 >= argc) return fail("usage: " + prog + " -f(ontsize) number\n");
          o.font_size_given = true;
          o.font_size = strtol_int(argv[++i]);
        } else {
          return unknown(a);
        }
        break;
      case 'g': {
        const char* text = i + 1 < argc ? argv[i + 1] : "";
        int w, h, x, y;
        if (i + 1 >= argc || !parse_geometry(text, w, h, x, y))
          return fail(std::string("Bad geometry spec: '") + text + "' (+-X+-Y)\n");
        i++;
        break;
      }
      case 'l':
        o.no_launch_icon = true;
        break;
      case 'n':
        if (begins_with(a, "-no-qu") || is_prefix_of(a, "-no-fork")) break;
        if (is_prefix_of(a, "-no-splash")) {
          o.no_splash = true;
        } else if (is_prefix_of(a, "-no-launch-icon")) {
          o.no_launch_icon = true;
        } else if (is_prefix_of(a, "-no-reopen")) {
          o.no_reopen = true;
        } else {
          return unknown(a);
        }
        break;
      case 'r':
        o.no_reopen = true;
        break;
      case 's':
        o.no_splash = true;
        break;
      default:
        return unknown(a);
    }
  }
  return o;
}

LangInfo parse_lang(const char* lang) {
  LangInfo li;
  if (!lang) return li;
  const char* dot = strchr(lang, '.');
  bool c_locale = strcmp(lang, "C") == 0 || strncmp(lang, "C.", 2) == 0 ||
                  strcmp(lang, "POSIX") == 0 || lang[0] == '\0';
  if (!c_locale) {
    // A language needs its two letters; anything shorter reads as the default.
    if (strlen(lang) >= 2 && lang[0] != '.' && lang[1] != '.') li.lang.assign(lang, 2);
  }
  if (dot && dot[1] != '\0') li.charset = dot + 1;
  return li;
}

rlim_t raised_stack_limit(rlim_t soft, rlim_t hard) {
  rlim_t target = hard == RLIM_INFINITY || hard > STACK_CAP ? STACK_CAP : hard;
  if (soft != RLIM_INFINITY && soft < target) return target;
  return soft;
}

std::vector<std::string> restart_args(const RestartFlags& f) {
  std::vector<std::string> args{"quelm", "-daemon", "-no-splash"};
  if (f.alt_display) args.push_back("-alt-display");
  if (f.debug) args.push_back("-debug");
  if (!f.show_launch_icon) args.push_back("-no-launch-icon");
  if (!f.geometry.empty()) {
    args.push_back("-g");
    args.push_back(f.geometry);
  }
  return args;
}

bool is_undo_log_name(const char* name) {
  if (!name || strncmp(name, "U-", 2) != 0) return false;
  const char* digits = name + 2;
  size_t n = strlen(digits);
  if (n == 0 || n > 20) return false;
  for (size_t i = 0; i < n; i++)
    if (digits[i] < '0' || digits[i] > '9') return false;
  return true;
}

void clean_dir(const char* dir) {
  if (!dir || !*dir) return;
  // Opened without following a link: a link planted at the undo directory's name would
  // lead the removal into a folder of the user's own files.
  int dfd = open(dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dfd < 0) return;
  // Only the directory the program made for itself: this user's, closed to everyone else.
  struct stat st;
  if (fstat(dfd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
    close(dfd);
    return;
  }
  DIR* d = fdopendir(dfd);
  if (!d) {
    close(dfd);
    return;
  }
  std::vector<std::string> logs;
  while (struct dirent* e = readdir(d)) {
    struct stat log;
    if (is_undo_log_name(e->d_name) && fstatat(dfd, e->d_name, &log, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(log.st_mode) && log.st_uid == geteuid())
      logs.push_back(e->d_name);
  }
  for (const std::string& name : logs) unlinkat(dfd, name.c_str(), 0);
  closedir(d);  // closes dfd
  // Fails, and the directory stays, when anything else is left in it (or a link has taken
  // its name meanwhile: rmdir never follows one).
  rmdir(dir);
}

}  // namespace startup
