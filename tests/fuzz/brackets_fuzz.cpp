// Fuzz target: brace depth and bracket matching over any bytes, from any position.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "widget/logic/brackets.h"
#include "text/logic/types.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first two bytes choose the position and the brackets; the rest is the text,
  // in a buffer of exactly its size so that a read past either end is caught.
  size_t n = size - 2;
  std::unique_ptr<unsigned char[]> text(new unsigned char[n ? n : 1]);
  std::unique_ptr<unsigned char[]> attrs(new unsigned char[n ? n : 1]);
  memcpy(text.get(), data + 2, n);
  for (size_t i = 0; i < n; i++) attrs[i] = text[i] == '\n' && (i & 1) ? StyleAttr::SOFT_BREAK : 0;
  brackets::Text t{text.get(), text.get() + n, (data[1] & 1) ? attrs.get() : nullptr};
  const unsigned char* pos = text.get() + (n ? data[0] % (n + 1) : 0);
  static const unsigned char pairs[3][2] = {{'(', ')'}, {'{', '}'}, {'[', ']'}};
  const unsigned char* pair = pairs[(data[1] >> 1) % 3];
  bool c_style = data[1] & 8;

  const unsigned char* first = nullptr;
  brackets::block_level(t, pos, &first);
  if (first && (first < t.start || first >= t.end || *first != '{')) abort();
  if (const unsigned char* q = brackets::find_close(t, pos, pair[0], pair[1], c_style))
    if (q <= pos || q > t.end || q[-1] != pair[1]) abort();
  if (const unsigned char* q = brackets::find_open(t, pos, pair[0], pair[1], c_style))
    if (q < t.start || q >= pos || *q != pair[0]) abort();
  return 0;
}
