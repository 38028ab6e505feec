// Fuzz target for the magic test of mode choice: any magic text on any file head, the
// head in a heap block of its exact size so that a read past it is caught.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "modes/mode_registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // Diagnostics go to standard error; -close_fd_mask=2 quiets them while libFuzzer keeps the
  // sanitizers' reports on a copy of it.
  size_t mlen = data[0] % 96;
  if (mlen > size - 1) mlen = size - 1;
  std::vector<char> magic(data + 1, data + 1 + mlen);
  magic.push_back(0);
  const size_t hlen = size - 1 - mlen;
  unsigned char* head = static_cast<unsigned char*>(malloc(hlen ? hlen : 1));
  if (hlen) memcpy(head, data + 1 + mlen, hlen);
  bool ranged = false;
  int at = re_search(magic.data(), head, head + hlen, ranged);
  if (at < -1 || (at >= 0 && static_cast<size_t>(at) > hlen)) abort();
  free(head);
  return 0;
}
