// Fuzz target: the manual's template filler over any bytes, with any number of values; the
// output must hold every literal byte and exactly one value per slot filled.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "help/logic/manual_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte sets the number of values; the rest is the template, in a buffer of exactly
  // its size so that a read past its end is caught.
  size_t n_values = data[0] % 8;
  size_t n = size - 1;
  std::unique_ptr<char[]> tmpl(new char[n ? n : 1]);
  memcpy(tmpl.get(), data + 1, n);
  std::vector<std::string> values;
  for (size_t i = 0; i < n_values; i++) values.push_back(std::string(i + 1, char('A' + i)));
  std::string out;
  manual::fill_template(out, tmpl.get(), n, values);
  int slots = manual::count_slots(tmpl.get(), n);
  // Each slot takes two bytes and gives its value (or nothing); each "%%" gives one byte.
  size_t percents = 0;
  for (size_t i = 0; i + 1 < n; i++)
    if (tmpl[i] == '%' && (tmpl[i + 1] == 's' || tmpl[i + 1] == '%')) {
      percents += tmpl[i + 1] == '%';
      i++;
    }
  size_t filled = 0;
  for (size_t i = 0; i < values.size() && i < size_t(slots); i++) filled += values[i].size();
  if (out.size() != n - 2 * size_t(slots) - percents + filled) abort();
  return 0;
}
