// Completion candidates: the buffer's word list, the search of each source, and alias values.
#include "modes/logic/completion.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>

#include "base/logic/utf8_chars.h"
#include "modes/logic/QuelmMode.h"
#include "text/logic/regex.h"
#include "modes/logic/spelling_logic.h"

namespace {

const char* chars(const unsigned char* p) {
  return reinterpret_cast<const char*>(p);
}
const unsigned char* bytes(const char* p) {
  return reinterpret_cast<const unsigned char*>(p);
}

bool is_completion_char(unsigned char c) {
  return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '$' ||
         c == '_' || c >= 192;
}

// The completion bytes among the 16 at p, one bit each.
#if defined(__SSE2__)
unsigned word_mask16(const unsigned char* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  auto below = [](__m128i x, int n) {  // x < n, unsigned
    return _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(char(n - 1))), x);
  };
  const __m128i digit = below(_mm_sub_epi8(v, _mm_set1_epi8('0')), 10);
  const __m128i letter =
      below(_mm_sub_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8('a')), 26);
  const __m128i high = _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(char(192))), v);
  const __m128i sign =
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('$')), _mm_cmpeq_epi8(v, _mm_set1_epi8('_')));
  return unsigned(
      _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(digit, letter), _mm_or_si128(high, sign))));
}
#endif

// Calls on_word(start, end) for each run of completion bytes of text, in order, until it
// returns false. Runs are found 64 bytes at a time from bit masks: no branch per byte.
template <typename F>
void for_each_word(const unsigned char* text, size_t n, F on_word) {
  size_t i = 0, start = 0;
  bool in_word = false;
#if defined(__SSE2__)
  for (; n - i >= 64; i += 64) {
    const uint64_t m =
        uint64_t(word_mask16(text + i)) | uint64_t(word_mask16(text + i + 16)) << 16 |
        uint64_t(word_mask16(text + i + 32)) << 32 | uint64_t(word_mask16(text + i + 48)) << 48;
    // A bit where the run changes: a word starts (its bit in m) or ends (not in m).
    uint64_t edges = m ^ (m << 1 | (in_word ? 1u : 0u));
    for (; edges; edges &= edges - 1) {
      const size_t at = i + size_t(__builtin_ctzll(edges));
      if (!in_word) {
        start = at;
      } else if (!on_word(start, at)) {
        return;
      }
      in_word = !in_word;
    }
  }
#endif
  for (; i < n; i++) {
    const bool w = is_completion_char(text[i]);
    if (w && !in_word) start = i;
    if (!w && in_word && !on_word(start, i)) return;
    in_word = w;
  }
  if (in_word) on_word(start, n);
}

// Calls on_word(start, end) for each completion word of text, in order, until it returns false:
// the runs of for_each_word with the characters kept as UTF-8 whole. A lead byte is a completion
// byte and its continuation bytes are not, so a run can hold a kept character only as its last
// byte: one that is a letter (Cyrillic, CJK...) goes on with its continuation bytes and the run
// right after them; any other (an emoji, a quotation mark) ends the word before its lead byte.
template <typename F>
void for_each_completion_word(const unsigned char* text, size_t n, F on_word) {
  const unsigned char* end = text + n;
  // A word that ends with a letter kept as UTF-8 waits, as [ws, we), for the run that may go on
  // with it; every other word is told at once, so plain text pays for one byte test a word.
  size_t ws = 0, we = 0;
  bool waiting = false;
  bool go_on = true;
  for_each_word(text, n, [&](size_t s, size_t e) {
    if (waiting) {
      waiting = false;
      if (s == we)
        s = ws;
      else if (!(go_on = on_word(ws, we)))
        return false;
    }
    if (text[e - 1] >= 0xC0) {
      if (const int k = utf8_chars::sequence_length(text + e - 1, end)) {
        if (utf8_chars::letter(text + e - 1, k)) {
          ws = s, we = e + size_t(k) - 1;
          waiting = true;
          return true;
        }
        e--;
      }
    }
    if (e > s) go_on = on_word(s, e);
    return go_on;
  });
  if (waiting && go_on) on_word(ws, we);
}

// The longest key a regular-expression alias may have once its '$' is removed.
constexpr size_t MAX_ALIAS_KEY = 255;

}  // namespace

WordList build_word_list(const unsigned char* text, size_t n, const unsigned char* attrs,
                         size_t point, bool completion, const bool* style_ok) {
  if (completion) return completion_word_list(text, n, point, nullptr, 0);
  WordList list;
  const size_t capacity = n / 6 + 1024;
  if (capacity >= 524289 || !text) {
    list.rows.push_back(Alias{nullptr, nullptr, 0, 0});
    return list;
  }
  struct Found {
    size_t start;  // in the text
    uint32_t len;
    size_t distance;
  };
  std::vector<Found> found;
  size_t total = 0;
  const unsigned char* end = text + n;
  for (size_t i = 0; i < n && found.size() < capacity;) {
    bool kept = false;
    int k = spelling::word_char(text + i, end, kept);
    if (!k) {
      i += size_t(utf8_chars::char_length(text + i, end));
      continue;
    }
    size_t s = i;
    for (; k; k = i < n ? spelling::word_char(text + i, end, kept) : 0) i += size_t(k);
    size_t len = i - s;
    // A word that holds a letter of another script is no word of the dictionaries.
    if (kept || len < 2 || len > size_t(UINT16_MAX)) continue;
    if (s <= point && point <= i) continue;
    if (!style_ok || !attrs || !style_ok[attrs[s] & 0x1F]) continue;
    if (spelling::is_upper(text[s]) && !spelling::begins_sentence(text, s)) continue;
    found.push_back(Found{s, uint32_t(len), s > point ? s - point : point - s});
    total += len + 1;
  }
  list.text.reserve(total);
  std::vector<size_t> offsets;
  offsets.reserve(found.size());
  for (const Found& f : found) {
    offsets.push_back(list.text.size());
    list.text.insert(list.text.end(), text + f.start, text + f.start + f.len);
    list.text.push_back(0);
  }
  // Order of the words (the one total order of the dictionaries), exact duplicates side by
  // side.
  std::vector<uint32_t> order(found.size());
  for (size_t i = 0; i < order.size(); i++) order[i] = uint32_t(i);
  const char* base = list.text.data();
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    const unsigned char* x = bytes(base + offsets[a]);
    const unsigned char* y = bytes(base + offsets[b]);
    int c = word_compare(x, y);
    if (c) return c < 0;
    c = strcmp(chars(x), chars(y));
    if (c) return c < 0;
    return found[a].distance < found[b].distance;
  });
  std::vector<uint32_t> kept;
  kept.reserve(order.size());
  for (uint32_t i : order)
    if (kept.empty() || strcmp(base + offsets[kept.back()], base + offsets[i]) != 0)
      kept.push_back(i);
  list.rows.reserve(kept.size() + 1);
  for (uint32_t i : kept) {
    char* k = list.text.data() + offsets[i];
    list.rows.push_back(Alias{k, k, uint16_t(found[i].len), 0});
  }
  list.rows.push_back(Alias{nullptr, nullptr, 0, 0});
  return list;
}

WordList completion_word_list(const unsigned char* text, size_t n, size_t point,
                              const unsigned char* prefix, size_t len) {
  WordList list;
  const size_t capacity = n / 6 + 1024;
  if (capacity >= 524289 || !text || (len && !prefix)) {
    list.rows.push_back(Alias{nullptr, nullptr, 0, 0});
    return list;
  }
  // The words of the list, in text order: the first `capacity` runs of 3 to 65,535 completion
  // bytes that do not hold point; of them, those that begin with the prefix are kept. The bound
  // keeps the sizes below in 32 bits.
  struct Word {
    uint32_t start, len;
  };
  std::vector<Word> words;
  size_t counted = 0;
  for_each_completion_word(text, n, [&](size_t s, size_t e) {
    const size_t wlen = e - s;
    if (wlen < 3 || wlen > size_t(UINT16_MAX) || (s <= point && point <= e)) return true;
    if (wlen >= len && (len == 0 || (text[s] == prefix[0] && memcmp(text + s, prefix, len) == 0)))
      words.push_back(Word{uint32_t(s), uint32_t(wlen)});
    return ++counted < capacity;
  });

  // Walking out from point, each word's first meeting is its nearest occurrence: the order of
  // the list. Two words at the same distance, one on each side, come in dictionary order.
  const size_t right_start =
      size_t(std::lower_bound(words.begin(), words.end(), point,
                              [](const Word& w, size_t p) { return w.start < p; }) -
             words.begin());
  size_t slots = 16;
  while (slots < words.size() * 2) slots *= 2;
  std::vector<uint32_t> seen(slots, 0);  // index + 1 of the kept word with that text; 0 empty
  std::vector<uint32_t> kept;
  auto hash = [&](const Word& w) {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t k = 0; k < w.len; k++) h = (h ^ text[w.start + k]) * 1099511628211ull;
    return size_t(h ^ (h >> 29));
  };
  // Keeps the word unless one with the same bytes was kept before.
  auto keep = [&](uint32_t index) {
    const Word& w = words[index];
    for (size_t at = hash(w) & (slots - 1);; at = (at + 1) & (slots - 1)) {
      if (!seen[at]) {
        seen[at] = uint32_t(kept.size() + 1);
        kept.push_back(index);
        return;
      }
      const Word& o = words[kept[seen[at] - 1]];
      if (o.len == w.len && memcmp(text + o.start, text + w.start, w.len) == 0) return;
    }
  };
  size_t left = right_start, right = right_start;
  while (left > 0 || right < words.size()) {
    const size_t dl = left > 0 ? point - words[left - 1].start : SIZE_MAX;
    const size_t dr = right < words.size() ? words[right].start - point : SIZE_MAX;
    if (dl < dr) {
      keep(uint32_t(--left));
    } else if (dr < dl) {
      keep(uint32_t(right++));
    } else {
      const Word& a = words[left - 1];
      const Word& b = words[right];
      std::string x(chars(text + a.start), a.len), y(chars(text + b.start), b.len);
      int c = word_compare(bytes(x.c_str()), bytes(y.c_str()));
      if (!c) c = strcmp(x.c_str(), y.c_str());
      if (c <= 0) {
        keep(uint32_t(--left));
        keep(uint32_t(right++));
      } else {
        keep(uint32_t(right++));
        keep(uint32_t(--left));
      }
    }
  }

  size_t total = 0;
  for (uint32_t i : kept) total += words[i].len + 1;
  list.text.reserve(total);
  for (uint32_t i : kept) {
    list.text.insert(list.text.end(), text + words[i].start, text + words[i].start + words[i].len);
    list.text.push_back(0);
  }
  list.rows.reserve(kept.size() + 1);
  char* k = list.text.data();
  for (uint32_t i : kept) {
    list.rows.push_back(Alias{k, k, uint16_t(words[i].len), 0});
    k += words[i].len + 1;
  }
  list.rows.push_back(Alias{nullptr, nullptr, 0, 0});
  return list;
}

namespace completion {

int prefix_compare(const unsigned char* prefix, size_t len, const unsigned char* key) {
  for (size_t i = 0; i < len; i++) {
    if (!key[i]) return 1;  // the key ended first
    int d = int(no_accents[prefix[i]]) - int(no_accents[key[i]]);
    if (d) return d;
  }
  return 0;
}

int first_with_prefix(const Alias* table, int n, const unsigned char* prefix, size_t len) {
  if (!table || n <= 0 || !prefix) return -1;
  int lo = 0, hi = n - 1, hit = -1;
  // The leftmost row of the run: every step stays between the first and the last row.
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    if (!table[mid].key) {
      hi = mid - 1;
      continue;
    }
    int c = prefix_compare(prefix, len, bytes(table[mid].key));
    if (c == 0) {
      hit = mid;
      hi = mid - 1;
    } else if (c < 0) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  return hit;
}

bool alias_matches(const Alias& row, const unsigned char* prefix, int len, bool whole_key,
                   bool alias_prefix, CompletionSource& src) {
  if (!row.key || !prefix || len < 0) return false;
  if (!row.flag) {
    if (strncmp(row.key, chars(prefix), size_t(len)) != 0) return false;
    if (!whole_key && alias_prefix) return true;
    return row.key[len] == 0 || row.value == row.key || (row.value && !strcmp(row.value, row.key));
  }
  const char* key = row.key;
  size_t klen = strnlen(key, MAX_ALIAS_KEY + 2);
  if (klen > MAX_ALIAS_KEY + 1) return false;
  if (key[0] == '^' && !src.starts_line) return false;
  bool dollar = klen > 0 && key[klen - 1] == '$' && !(klen > 1 && key[klen - 2] == '\\');
  if (dollar) {
    if (!src.ends_line) return false;
    klen--;
  }
  if (klen > MAX_ALIAS_KEY) return false;
  char copy[MAX_ALIAS_KEY + 1];
  memcpy(copy, key, klen);
  copy[klen] = 0;
  // Nothing left to match once the anchors are gone: the engine would take an empty pattern
  // for its previous expression.
  if (copy[0] == 0 || (copy[0] == '^' && copy[1] == 0)) return false;
  if (regex::_compsub(copy, row.value ? row.value : "")) return false;
  std::string word(chars(prefix), size_t(len));
  const char* start = nullptr;
  const char* end = regex::my_re_exec(word.c_str(), start);
  if (!end || !start) return false;
  if (dollar && end != word.c_str() + len) return false;
  src.match_start = int(start - word.c_str());
  src.match_end = int(end - word.c_str());
  return true;
}

bool alias_substitution(const Alias& row, const unsigned char* prefix, int len, std::string& out) {
  CompletionSource probe;  // the line rules were passed by the search: here only the match
  if (!alias_matches(row, prefix, len, true, true, probe)) return false;
  std::string word(chars(prefix), size_t(len));
  const char* start = nullptr;
  // The match of alias_matches, run again on this copy so the group records point into it.
  const char* end = regex::my_re_exec(word.c_str(), start);
  if (!end || !start) return false;
  size_t n = 0;
  const char* sub = regex::_dosub(start, end, &n);
  out.assign(word.c_str(), size_t(start - word.c_str()));
  out.append(sub, n);
  out.append(end);
  return true;
}

std::string expand_value(const char* value, int indent, int tab_equiv, bool use_tabs, int& cursor,
                         size_t max_len) {
  std::string out;
  cursor = -1;
  if (!value) return out;
  int te = tab_equiv > 0 ? tab_equiv : 1;
  auto indentation = [&](int cols) {
    std::string s;
    if (cols < 0) cols = 0;
    cols = std::min(cols, 4096);
    if (use_tabs)
      s.assign(size_t(cols / te), '\t'), s.append(size_t(cols % te), ' ');
    else
      s.assign(size_t(cols), ' ');
    return s;
  };
  for (const char* p = value; *p && out.size() < max_len; p++) {
    std::string piece;
    if (*p == '\\' && p[1]) {
      piece = *++p;
    } else if (*p == '|' && p[1]) {
      switch (p[1]) {
        case 'n':
          piece = "\n";
          break;
        case 'i':
          piece = "\n" + indentation(indent);
          break;
        case '+':
          piece = "\n" + indentation(indent + te);
          break;
        case '-':
          piece = "\n" + indentation(indent - te);
          break;
        case '*':
          cursor = int(out.size());
          p++;
          continue;
        default:
          piece = std::string(p, 2);
          break;
      }
      p++;
    } else {
      piece = *p;
    }
    if (out.size() + piece.size() > max_len) break;
    out += piece;
  }
  return out;
}

}  // namespace completion

// ---- QuelmMode members ----

Alias* QuelmMode::get_first(const unsigned char* prefix, int len, CompletionSource& src, int stage,
                            bool whole_key) {
  if (!prefix || len < 0) return nullptr;
  switch (stage) {
    case 0:
      for (int i = 0; aliases && i < n_aliases && aliases[i].key; i++)
        if (completion::alias_matches(aliases[i], prefix, len, whole_key, src.alias_prefix, src))
          return &aliases[i];
      return nullptr;
    case 1: {
      const WordList* words = src.buffer_words ? src.buffer_words(src.owner, prefix, len) : nullptr;
      src.words = words;
      if (!words) return nullptr;
      for (int i = 0; i < words->count(); i++) {
        const Alias& r = words->rows[size_t(i)];
        if (strncmp(r.key, chars(prefix), size_t(len)) == 0 && r.key[len] != 0)
          return const_cast<Alias*>(&r);
      }
      return nullptr;
    }
    case 2: {
      int at = completion::first_with_prefix(user_dict, n_user_dict, prefix, size_t(len));
      return at < 0 ? nullptr : &user_dict[at];
    }
    case 3: {
      Alias* table = src.dict_choice == 1 ? alt_dict : main_dict;
      int n = src.dict_choice == 1 ? n_alt_dict : n_main_dict;
      const uint16_t* freq = src.dict_choice == 1 ? alt_freq : main_freq;
      src.candidates.clear();
      src.cursor = 0;
      int first = completion::first_with_prefix(table, n, prefix, size_t(len));
      if (first < 0) return nullptr;
      int last = first;
      while (last + 1 < n && table[last + 1].key &&
             completion::prefix_compare(prefix, size_t(len), bytes(table[last + 1].key)) == 0)
        last++;
      src.candidates.reserve(size_t(last - first + 2));
      for (int i = first; i <= last; i++) src.candidates.push_back(&table[i]);
      if (freq && src.candidates.size() > 1)
        std::stable_sort(
            src.candidates.begin(), src.candidates.end(),
            [&](const Alias* a, const Alias* b) { return freq[a - table] > freq[b - table]; });
      src.candidates.push_back(nullptr);
      return src.candidates[0];
    }
    default:
      return nullptr;
  }
}

Alias* QuelmMode::get_next(const unsigned char* prefix, int len, CompletionSource& src,
                           Alias* current, int stage, bool whole_key) {
  if (!prefix || len < 0 || !current) return nullptr;
  switch (stage) {
    case 0: {
      if (!aliases || current < aliases || current >= aliases + n_aliases) return nullptr;
      for (Alias* r = current + 1; r < aliases + n_aliases && r->key; r++)
        if (completion::alias_matches(*r, prefix, len, whole_key, src.alias_prefix, src)) return r;
      return nullptr;
    }
    case 1: {
      const WordList* words = src.words;
      if (!words || words->rows.empty()) return nullptr;
      const Alias* first = words->rows.data();
      if (current < first || current >= first + words->count()) return nullptr;
      for (const Alias* r = current + 1; r < first + words->count(); r++)
        if (strncmp(r->key, chars(prefix), size_t(len)) == 0) return const_cast<Alias*>(r);
      return nullptr;
    }
    case 2: {
      if (!user_dict || current < user_dict || current + 1 >= user_dict + n_user_dict)
        return nullptr;
      Alias* r = current + 1;
      if (!r->key || completion::prefix_compare(prefix, size_t(len), bytes(r->key)) != 0)
        return nullptr;
      return r;
    }
    case 3:
      if (src.cursor + 1 >= src.candidates.size()) return nullptr;
      return src.candidates[++src.cursor];
    default:
      return nullptr;
  }
}
