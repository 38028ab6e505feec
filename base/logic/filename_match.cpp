// Glob matching of file names: a table over name positions, one pass per pattern item.
#include "base/logic/filename_match.h"

#include <bitset>
#include <vector>

namespace filename_match {
namespace {

enum class ItemKind { BYTE, ANY, STAR, CLASS };

struct Item {
  explicit Item(ItemKind k, unsigned char b = 0) : kind(k), byte(b) {}
  ItemKind kind;
  unsigned char byte;
  std::bitset<256> members;  // CLASS only
};

// The pattern as a list of items; '[' opens a class only when a ']' follows
// somewhere after it.
std::vector<Item> parse(std::string_view p) {
  std::vector<Item> items;
  items.reserve(p.size());
  size_t i = 0;
  while (i < p.size()) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    if (c == '*') {
      items.emplace_back(ItemKind::STAR);
      i++;
    } else if (c == '?') {
      items.emplace_back(ItemKind::ANY);
      i++;
    } else if (c == '[' && p.find(']', i + 1) != std::string_view::npos) {
      Item item(ItemKind::CLASS);
      size_t j = i + 1;
      while (p[j] != ']') {
        signed char lo = static_cast<signed char>(p[j]);
        if (j + 2 < p.size() && p[j + 1] == '-' && p[j + 2] != ']') {
          // Ranges compare bytes as signed values: a range from an ASCII byte
          // to a byte above 0x7F holds nothing.
          signed char hi = static_cast<signed char>(p[j + 2]);
          for (int b = lo; b <= hi; b++) item.members.set(static_cast<unsigned char>(b));
          j += 3;
        } else {
          item.members.set(static_cast<unsigned char>(lo));
          j++;
        }
      }
      items.push_back(item);
      i = j + 1;
    } else {
      items.emplace_back(ItemKind::BYTE, c);
      i++;
    }
  }
  return items;
}

}  // namespace

bool match(std::string_view pattern, std::string_view name) {
  std::vector<Item> items = parse(pattern);
  const size_t n = name.size();
  // next[j]: the items after the current one match name[j..]. Start at the end
  // of the pattern, which matches only the end of the name.
  std::vector<char> next(n + 1, 0), row(n + 1, 0);
  next[n] = 1;
  for (size_t k = items.size(); k-- > 0;) {
    const Item& it = items[k];
    if (it.kind == ItemKind::STAR) {
      if (k + 1 == items.size()) {
        std::fill(row.begin(), row.end(), 1);
      } else {
        // The rest is tried at this position and each later one while a byte
        // of the name remains.
        row[n] = 0;
        for (size_t j = n; j-- > 0;) row[j] = next[j] || row[j + 1];
      }
    } else {
      row[n] = 0;
      for (size_t j = 0; j < n; j++) {
        unsigned char c = static_cast<unsigned char>(name[j]);
        bool one = it.kind == ItemKind::ANY || (it.kind == ItemKind::BYTE && c == it.byte) ||
                   (it.kind == ItemKind::CLASS && it.members.test(c));
        row[j] = one && next[j + 1];
      }
    }
    next.swap(row);
  }
  return next[0] != 0;
}

bool match_suffixes(std::string_view patterns, std::string_view name) {
  size_t start = 0;
  for (;;) {
    size_t end = patterns.find_first_of(" \t", start);
    std::string_view one = patterns.substr(
        start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (match(one, name)) return true;
    if (end == std::string_view::npos) return false;
    start = end + 1;
  }
}

}  // namespace filename_match
