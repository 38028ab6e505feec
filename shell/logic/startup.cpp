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

using client::classify_switch;
using client::Switch;
using client::unknown_switch_message;

namespace {

// Falls back to "quelm" when argv[0] is missing, so usage and error messages always have a program
// name.
std::string prog_name(int argc, const char* const* argv) {
  return argc > 0 && argv[0] ? argv[0] : "quelm";
}

}  // namespace

// Walks the switches only and stops at the first one that settles the role. Plain words are
// skipped, and a value such as "-0-0" after -g is stepped over so it is not classified. Order
// counts: "-daemon -q" exits 0 at once, while "-q -daemon" runs the client.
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
    switch (classify_switch(a)) {
      case Switch::END_OF_SWITCHES:
        return r;
      case Switch::LIST_NEWEST:
      case Switch::LIST_OLDEST:
        r.next = RoleScan::Next::RUN_CLIENT;
        return r;
      case Switch::ALT_DISPLAY:
        r.alt_display = true;
        break;
      case Switch::DAEMON:
        r.daemon = true;
        break;
      case Switch::QUIT:
        if (r.daemon) return stop(0, "");
        r.next = RoleScan::Next::RUN_CLIENT;
        return r;
      case Switch::VIEW:
        r.view = true;
        break;
      case Switch::WAIT: {
        // The file may come after the end of the switches.
        int file = i + 1 < argc && strcmp(argv[i + 1], "--") == 0 ? i + 2 : i + 1;
        // Without "--", a word starting with '-' after -w counts as a missing file; after "--" any
        // word may follow.
        if (file >= argc || (file == i + 1 && argv[file][0] == '-'))
          return stop(1, "usage: " + prog_name(argc, argv) + " [options] -w file_1 ... file_N\n");
        r.wait = true;
        if (file == i + 2) return r;
        i++;
        break;
      }
      case Switch::GEOMETRY:
      case Switch::FONTSIZE:
        i++;  // the value, which may begin with '-' ("-0-0")
        break;
      case Switch::UNKNOWN:
        return stop(1, unknown_switch_message(prog_name(argc, argv), a));
      default:
        break;
    }
  }
  return r;
}

// Reads only -b/-debug and -no-quelmrc, up to "--"; the values of -g and -fontsize are stepped
// over so that one beginning with '-' is not read as a switch.
GlobalSwitches scan_global(int argc, const char* const* argv) {
  GlobalSwitches g;
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    if (a[0] != '-') continue;
    Switch sw = classify_switch(a);
    if (sw == Switch::END_OF_SWITCHES) break;
    if (sw == Switch::B || sw == Switch::DEBUG) g.debug = true;
    if (sw == Switch::NO_QUELMRC) g.no_quelmrc = true;
    if (sw == Switch::GEOMETRY || sw == Switch::FONTSIZE) i++;
  }
  return g;
}

namespace {

// A decimal number at the start of s, as "%d" reads it (sign, digits, then
// anything); saturated at the ends of int. False when no digit comes.
bool leading_int(const char* s, int& v) {
  // Example: " -12x" gives -12, "x12" gives false, and "99999999999" saturates to INT_MAX.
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

// Base 0, so "0x10" gives 16 and "010" gives 8; text with no number gives 0.
int strtol_int(const char* s) {
  long long n = strtoll(s, nullptr, 0);
  if (n > INT_MAX) n = INT_MAX;
  if (n < INT_MIN) n = INT_MIN;
  return int(n);
}

}  // namespace

// Any failure clears files and sets the message, so a caller gets every file or none. Switches the
// other two scans handle are accepted here and ignored.
DaemonOptions scan_daemon(int argc, const char* const* argv, bool wait) {
  DaemonOptions o;
  const std::string prog = prog_name(argc, argv);
  auto fail = [&o](std::string message) {
    o.ok = false;
    o.message = std::move(message);
    o.files.clear();
    return o;
  };
  auto unknown = [&](const char* a) { return fail(unknown_switch_message(prog, a)); };
  bool switches_ended = false;
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    // A word not starting with '-', or any word after "--", is a file; with -w the files belong to
    // the waiting client and none is kept.
    if (a[0] != '-' || switches_ended) {
      if (wait) continue;
      wire::Filereq rec;
      if (!wire::set_path(rec, a)) return fail(prog + ": file name too long: '" + a + "'\n");
      // One name over MAX_FILES fails the whole command instead of being dropped.
      if (o.files.size() >= wire::MAX_FILES)
        return fail(prog + ": too many files (at most " + std::to_string(wire::MAX_FILES) + ").\n");
      o.files.push_back(rec);
      continue;
    }
    switch (classify_switch(a)) {
      case Switch::END_OF_SWITCHES:
        switches_ended = true;
        break;
      case Switch::ALT_DISPLAY:
      case Switch::B:
      case Switch::WAIT:
      case Switch::DEBUG:
      case Switch::DAEMON:
      case Switch::NO_QUELMRC:
      case Switch::NO_FORK:
        break;
      case Switch::F: {
        if (i + 1 >= argc)
          return fail("usage: " + prog + " -f(ontsize) number\n   or: " + prog +
                      " -f(undamental) file_1 ... file_N\n");
        int size;
        // "-f 12" sets the font size and consumes 12, while "-f notes.txt" selects fundamental
        // mode and leaves notes.txt to be read as a file on the next pass. A leading number is
        // enough: "-f 12px" is size 12.
        if (leading_int(argv[i + 1], size)) {
          o.font_size_given = true;
          o.font_size = size;
          i++;
        } else {
          o.fundamental = true;
        }
        break;
      }
      case Switch::FUNDMD:
        o.fundamental = true;
        break;
      case Switch::FONTSIZE:
        if (i + 1 >= argc) return fail("usage: " + prog + " -f(ontsize) number\n");
        o.font_size_given = true;
        // Unlike -f, the value is always consumed, even when it holds no number (the size is then
        // 0).
        o.font_size = strtol_int(argv[++i]);
        break;
      case Switch::GEOMETRY: {
        const char* text = i + 1 < argc ? argv[i + 1] : "";
        int w, h, x, y;
        // The geometry is only checked here; its numbers are not kept in the options.
        if (i + 1 >= argc || !parse_geometry(text, w, h, x, y))
          return fail(std::string("Bad geometry spec: '") + text + "' (+-X+-Y)\n");
        i++;
        break;
      }
      case Switch::NO_LAUNCH_ICON:
        o.no_launch_icon = true;
        break;
      case Switch::NO_SPLASH:
        o.no_splash = true;
        break;
      case Switch::NO_REOPEN:
        o.no_reopen = true;
        break;
      default:  // -i, -I, -q and -v never reach here; anything else is unknown
        return unknown(a);
    }
  }
  return o;
}

// Example: "de_DE.UTF-8" gives "de" and "UTF-8"; "C.UTF-8" keeps "en" but takes "UTF-8"; "de."
// keeps the default character set, since nothing follows the dot.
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

// Example, with STACK_CAP at 64 MiB: soft 8 MiB under an unlimited hard limit gives 64 MiB; hard
// 16 MiB gives 16 MiB; soft 128 MiB or unlimited is returned unchanged.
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
  if (f.no_quelmrc) args.push_back("-no-quelmrc");
  if (!f.font_size.empty()) {
    args.push_back("-fontsize");
    args.push_back(f.font_size);
  }
  if (!f.geometry.empty()) {
    args.push_back("-g");
    args.push_back(f.geometry);
  }
  return args;
}

// "U-17" matches; "U-", "U-17a" and "U-+1" do not, nor do more than 20 digits.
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
  // AT_SYMLINK_NOFOLLOW makes a symbolic link show as a link rather than as its target, so it is
  // never taken for a regular file.
  while (struct dirent* e = readdir(d)) {
    struct stat log;
    if (is_undo_log_name(e->d_name) && fstatat(dfd, e->d_name, &log, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(log.st_mode) && log.st_uid == geteuid())
      logs.push_back(e->d_name);
  }
  // The names are gathered first and removed after the listing, so the directory does not change
  // while readdir walks it. Each unlinkat is relative to dfd, so removal stays in the directory
  // that was checked even if its path changes.
  for (const std::string& name : logs) unlinkat(dfd, name.c_str(), 0);
  closedir(d);  // closes dfd
  // Fails, and the directory stays, when anything else is left in it (or a link has taken
  // its name meanwhile: rmdir never follows one).
  rmdir(dir);
}

}  // namespace startup
