// The buffer's completion word list made the plain way, step by step as it is defined: every
// word collected, sorted by name (nearest occurrence first among equals), duplicates dropped,
// then sorted by distance. Tests compare the program's list with it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "modes/logic/dictionary.h"

namespace quelm_test {

// The keys of the completion list of text for point that begin with prefix, in list order.
inline std::vector<std::string> model_completion_words(const std::string& text, size_t point,
                                                       const std::string& prefix) {
  struct Row {
    std::string word;
    size_t distance;
  };
  std::vector<Row> rows;
  const size_t n = text.size();
  const size_t capacity = n / 6 + 1024;
  if (capacity >= 524289) return {};
  auto in_word = [](unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '$' ||
           c == '_' || c >= 192;
  };
  for (size_t i = 0; i < n && rows.size() < capacity;) {
    if (!in_word(static_cast<unsigned char>(text[i]))) {
      i++;
      continue;
    }
    size_t s = i;
    while (i < n && in_word(static_cast<unsigned char>(text[i]))) i++;
    if (i - s < 3 || i - s > 65535 || (s <= point && point <= i)) continue;
    rows.push_back({text.substr(s, i - s), s > point ? s - point : point - s});
  }
  auto u = [](const std::string& s) { return reinterpret_cast<const unsigned char*>(s.c_str()); };
  std::sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
    int c = word_compare(u(a.word), u(b.word));
    if (!c) c = strcmp(a.word.c_str(), b.word.c_str());
    return c ? c < 0 : a.distance < b.distance;
  });
  std::vector<Row> kept;
  for (const Row& r : rows)
    if (kept.empty() || kept.back().word != r.word) kept.push_back(r);
  std::stable_sort(kept.begin(), kept.end(),
                   [](const Row& a, const Row& b) { return a.distance < b.distance; });
  std::vector<std::string> out;
  for (const Row& r : kept)
    if (r.word.compare(0, prefix.size(), prefix) == 0) out.push_back(r.word);
  return out;
}

}  // namespace quelm_test
