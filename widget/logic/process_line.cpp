// The shell line of process-buffer (see process_line.h).
#include "widget/logic/process_line.h"

#include "base/logic/paths.h"

namespace file_commands {

std::string shell_quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  out += '\'';
  return out;
}

std::string process_line(const std::string& command, const std::string& dir,
                         const std::string& file_name, const std::string& home) {
  const std::string quoted_dir = shell_quote(paths::expand_home(dir, home));
  const std::string tail = " </dev/zero >/dev/null 2>&1";
  size_t pct = command.find('%');
  if (pct == std::string::npos) return "cd " + quoted_dir + "; " + command + tail;
  std::string name = paths::expand_home(file_name, home);
  char kind = pct + 1 < command.size() ? command[pct + 1] : 0;
  std::string head = command.substr(0, pct);
  std::string after = pct + 2 <= command.size() ? command.substr(pct + 2) : std::string();
  if (kind == 'b') {
    // Only a suffix of the last component: a '.' in a directory name is no suffix.
    size_t slash = name.rfind('/');
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.erase(dot);
  } else if (kind != 'f') {
    // Another letter: the whole command, then the name and what follows the pair.
    head = command;
  }
  return "cd " + quoted_dir + "; " + head + shell_quote(name) + after + tail;
}

}  // namespace file_commands
