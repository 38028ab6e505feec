// Start-up decisions that need no toolkit: the three scans of the command line, the
// environment's language, the stack limit, the restart command line and the undo
// directory's removal.
#pragma once

#include <sys/resource.h>

#include <string>
#include <vector>

#include "shell/logic/wire.h"

namespace startup {

// ======== First scan: which role the process plays ========
struct RoleScan {
  enum class Next {
    GO_ON,       // decide the role from the flags below
    RUN_CLIENT,  // -i, -I, or -q without -daemon before it: the client at once
    EXIT,        // print message (may be empty) to standard error, exit with status
  };
  Next next = Next::GO_ON;
  int status = 0;
  std::string message;
  bool daemon = false;
  bool view = false;
  bool wait = false;
  bool alt_display = false;
};
RoleScan scan_role(int argc, const char* const* argv);

// ======== Second scan: switches every role shares ========
struct GlobalSwitches {
  bool debug = false;       // -b, or any argument beginning with -de
  bool no_quelmrc = false;  // any argument beginning with -no-qu
};
GlobalSwitches scan_global(int argc, const char* const* argv);

// ======== Third scan: the daemon's own options and its command-line files ========
struct DaemonOptions {
  bool ok = true;                    // false: print message, exit 1
  std::string message;               // the whole text for standard error
  std::vector<wire::Filereq> files;  // with the default geometry; paths as given
  bool fundamental = false;
  bool no_splash = false;
  bool no_reopen = false;
  bool no_launch_icon = false;
  bool font_size_given = false;
  int font_size = 0;
};
// wait: the first scan's -w flag (then no file is recorded).
DaemonOptions scan_daemon(int argc, const char* const* argv, bool wait);

// ======== Environment ========
struct LangInfo {
  std::string lang = "en";
  std::string charset = "ISO-8859-1";
};
// LANG unset (null), "C", "C.*" and "POSIX" are "en"; the character set is what
// follows the first dot, "ISO-8859-1" without one.
LangInfo parse_lang(const char* lang);

// The highest soft stack limit start-up sets.
constexpr rlim_t STACK_CAP = rlim_t(64) << 20;
// The soft limit to ask for: raised towards the hard one but not past STACK_CAP,
// and never lowered.
rlim_t raised_stack_limit(rlim_t soft, rlim_t hard);

// ======== Restart ========
struct RestartFlags {
  bool alt_display = false;
  bool debug = false;
  bool show_launch_icon = true;
  std::string geometry;     // the launch icon's geometry, passed again with -g
  bool no_quelmrc = false;  // started without the rc file: so is the next process
  std::string font_size;    // the size given with -fontsize at start, passed again
};
// "quelm" (argv[0] of the new process), "-daemon", "-no-splash", then the flags. What the
// server was started with holds for the process that goes on its run, except -no-reopen: the
// restarted process brings back the windows of the run it goes on.
std::vector<std::string> restart_args(const RestartFlags& f);

// Whether name is the name of an undo log: "U-" and the buffer's number.
bool is_undo_log_name(const char* name);

// Removes the undo logs (see is_undo_log_name: this user's regular files) of dir, then dir
// itself when it is then empty. Nothing unless dir is a directory of this user that no one
// else may use (mode 0700 or narrower), never through a symbolic link.
void clean_dir(const char* dir);

}  // namespace startup
