// Fuzz target: dropped file lists and key events (symbol, state, text) from any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/platform.h"
#include "widget/logic/key_translate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exact-size copy, so that any read past the end is caught.
  std::vector<char> text(data, data + size);
  for (const std::string& path : platform::decode_uri_list(text.data(), text.size())) {
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) abort();
  }
  if (size >= 8) {
    int keysym = 0, state = 0;
    memcpy(&keysym, data, 4);
    memcpy(&state, data + 4, 4);
    int code = key_translate::translate(keysym, state, text.data() + 8, int(size - 8));
    if (code < -1 || code >= 368) abort();
  }
  return 0;
}
