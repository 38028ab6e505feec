// Fuzz target: the editing commands' text rules (characters, case, colours, pairs) on any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "widget/logic/editing_logic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exact-size copies, so that any read past the range is caught.
  std::vector<unsigned char> bytes(data, data + size);
  const unsigned char* p = bytes.data();
  const unsigned char* end = p + size;

  // Walking forward and backward by characters covers the range exactly.
  for (bool utf8 : {false, true}) {
    size_t at = 0;
    while (at < size) {
      size_t len = editing::utf8_length_at(p + at, end);
      if (len < 1 || at + len > size) abort();
      at += len;
    }
    size_t back = size;
    while (back > 0) {
      size_t len = editing::utf8_length_before(p, p + back);
      if (len < 1 || len > back) abort();
      back -= len;
    }
    long f = editing::bytes_forward(p, end, long(size), utf8);
    if (f > long(size)) abort();
    long b = editing::bytes_backward(p, end, long(size), utf8);
    if (b > long(size)) abort();

    // Case changes never change the length, and never touch 0xD7 or 0xF7.
    std::vector<unsigned char> copy = bytes;
    editing::convert_case(copy.data(), copy.size(), size % 2 == 0, utf8);
    for (size_t i = 0; i < size; i++)
      if ((bytes[i] == 0xD7 || bytes[i] == 0xF7) && copy[i] != bytes[i]) abort();
  }

  for (size_t i = 0; i < size; i++) {
    if (p[i] != '#') continue;
    editing::LineColour c = editing::parse_line_colour(p + i, end);
    if (c.found && (c.length < 2 || i + c.length > size || c.first > 0xFFFFFF)) abort();
    if (!c.found && c.length != 0) abort();
  }
  editing::colour_title(p, end);
  editing::comment_continuation(p, end);
  if (size > 0) editing::replace_char_target(p, size, p[0]);

  std::string text(reinterpret_cast<const char*>(data), size);  // NUL-terminated copy
  std::vector<std::pair<std::string, std::string>> pairs;
  editing::parse_string_pairs(text.c_str(), pairs);
  return 0;
}
