// Fuzz target: split the input into a pattern list and a name, match both ways;
// a pattern always matches itself when it holds no special byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/logic/filename_match.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  size_t cut = in.find('\0');
  std::string pattern = in.substr(0, cut);
  std::string name = cut == std::string::npos ? std::string() : in.substr(cut + 1);
  bool one = filename_match::match(pattern, name);
  bool any = filename_match::match_suffixes(pattern, name);
  if (one && pattern.find_first_of(" \t") == std::string::npos && !any) abort();
  if (pattern.find_first_of("*?[ \t") == std::string::npos &&
      !filename_match::match(pattern, pattern))
    abort();
  return 0;
}
