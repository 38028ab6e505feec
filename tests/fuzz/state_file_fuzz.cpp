// Fuzz target: the saved-state reader on any bytes. What it reads is within its
// limits, and writing it and reading that again gives the same state.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "shell/logic/state_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace sf = state_file;
  std::string text(reinterpret_cast<const char*>(data), size);
  sf::State s = sf::parse(text);
  if (s.windows.size() > sf::MAX_WINDOWS) abort();
  for (int p = 0; p < sf::N_PATTERNS; p++)
    if (s.patterns[p].size() > sf::MAX_PATTERN) abort();
  for (const sf::Window& w : s.windows) {
    if (w.tabs.empty() || w.tabs.size() > sf::MAX_TABS || w.w <= 0 || w.h <= 0) abort();
    for (const sf::Tab& t : w.tabs)
      if (t.filename.empty() || t.filename.size() > sf::MAX_NAME || t.position < 0 || t.mark < 0 ||
          t.vshift < 0 || t.original.size() > sf::MAX_NAME || t.backup_size < -1 ||
          t.backup_time < -1)
        abort();
  }
  std::string once = sf::format(s);
  sf::State back = sf::parse(once);
  if (sf::format(back) != once) abort();
  return 0;
}
