// The shell line of process-buffer, free of the toolkit so that it can be tested alone.
#pragma once

#include <string>

namespace file_commands {

// The text as one word for /bin/sh: in single quotes, each quote written '\''.
std::string shell_quote(const std::string& text);

// The line that runs command in dir on the file name: "%f" stands for the name,
// "%b" for the name without the suffix of its last component. Every path is
// expanded (leading "~") and quoted for the shell; the command's own text is the
// user's and is kept as it is. Input from /dev/zero, output thrown away.
std::string process_line(const std::string& command, const std::string& dir,
                         const std::string& file_name, const std::string& home);

}  // namespace file_commands
