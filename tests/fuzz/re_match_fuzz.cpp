// Fuzz target for the modes' anchored matcher: any pattern on any text, the text in a heap block
// of its exact size so that a read past the range is caught.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "modes/logic/re_match.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t plen = data[0] % 64;
  if (plen > size - 1) plen = size - 1;
  std::vector<char> pattern(data + 1, data + 1 + plen);
  pattern.push_back(0);
  const size_t tlen = size - 1 - plen;
  unsigned char* text = static_cast<unsigned char*>(malloc(tlen ? tlen : 1));
  if (tlen) memcpy(text, data + 1 + plen, tlen);
  const unsigned char* end = text + tlen;

  const unsigned char* group = nullptr;
  int n = mode_re::match(pattern.data(), text, end, &group);
  if (n < 0 || static_cast<size_t>(n) > tlen) abort();
  if (n > 0 && (group < text || group + n > end)) abort();
  // The thread search does a bounded amount of work per byte of text and element of pattern.
  if (mode_re::last_steps() > 8ul * (tlen + 2) * (plen + 2) + 64) abort();

  int x = mode_re::xmatch(pattern.data(), text, end, &group);
  if (x < 0 || static_cast<size_t>(x) > tlen) abort();

  bool fixed = false;
  size_t before = strlen(pattern.data());
  int len = mode_re::length(pattern.data(), fixed);
  if (len < -2) abort();
  if (strlen(pattern.data()) > before) abort();
  // A plain word matches itself (escapes removed) when it holds no `$`, which the matcher reads
  // as a newline.
  if (fixed && len > 0 && pattern[0] != '^' && !strchr(pattern.data(), '$')) {
    const unsigned char* w = reinterpret_cast<const unsigned char*>(pattern.data());
    std::vector<char> again(pattern.begin(), pattern.end());
    // Backslashes are gone, so the word must be matched literally: escape the special bytes.
    std::vector<char> escaped;
    for (char c : again) {
      if (c == 0) break;
      if (c == '\\' || c == '[' || c == '.' || c == '*' || c == '+') escaped.push_back('\\');
      escaped.push_back(c);
    }
    escaped.push_back(0);
    size_t wl = strlen(pattern.data());
    if (mode_re::match(escaped.data(), w, w + wl) != static_cast<int>(wl)) abort();
  }
  free(text);
  return 0;
}
