// The file scan of grep-file: the regular files of a directory whose first line
// matching the compiled expression at its start is found. No toolkit here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace grep_files {

// At most this many names are listed, in directory order (the rest are not searched).
constexpr int MAX_FILES = 512;
// The bytes of a line that the expression sees.
constexpr size_t MAX_LINE = 16383;

struct Match {
  std::string path;
  uint64_t dev = 0, ino = 0;  // the file itself, to find a buffer that holds it
  int line = 0;               // 0-based index of the first matching line
};

// Lists dir ("." and "..", directories, names ending in ".o" and names beginning
// with ".___" left out), keeps the names that keep accepts (null: all), and looks
// in each regular file for the first line at whose start the engine's compiled
// program matches, its line end (LF, or CR LF) removed. A file that is no regular
// file (a FIFO, a device) is never read and cannot block; one that cannot be
// opened is skipped. False when the directory cannot be read.
bool scan(const std::string& dir, const std::function<bool(const char* name)>& keep,
          std::vector<Match>& matches);

}  // namespace grep_files
