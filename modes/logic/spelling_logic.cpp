// Spell checking without the widget: word verdicts, the one-pass check of a text, and the
// candidates of fix-spelling.
#include "modes/logic/spelling_logic.h"

#include <algorithm>
#include <cstring>

namespace spelling {

unsigned char switch_case(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  if (c >= 192 && c <= 222 && c != 215) return static_cast<unsigned char>(c + 32);
  if (c >= 224 && c <= 254 && c != 247) return static_cast<unsigned char>(c - 32);
  return c;
}

namespace {

const char* chars(const unsigned char* p) {
  return reinterpret_cast<const char*>(p);
}

bool key_equals(const Alias& row, const unsigned char* w, int len) {
  return strncmp(row.key, chars(w), size_t(len)) == 0 && row.key[len] == 0;
}

bool same_without_accents(const Alias& row, const unsigned char* w, int len) {
  return word_compare(w, size_t(len), reinterpret_cast<const unsigned char*>(row.key)) == 0;
}

// The run of rows equal to the word without regard to accents around a hit, as indexes.
void variant_run(const Alias* table, int n, const Alias* hit, const unsigned char* w, int len,
                 int& first, int& last) {
  first = last = int(hit - table);
  while (first > 0 && same_without_accents(table[first - 1], w, len)) first--;
  while (last + 1 < n && table[last + 1].key && same_without_accents(table[last + 1], w, len))
    last++;
}

// A hit decides: false when one variant is the word itself (correct), else true with the
// variant verdict.
bool resolve(const Alias* table, int n, const Alias* hit, const unsigned char* w, int len,
             bool case_flag, Verdict& v) {
  int first, last;
  variant_run(table, n, hit, w, len, first, last);
  for (int i = first; i <= last; i++)
    if (key_equals(table[i], w, len)) return false;
  v = Verdict();
  v.case_flag = case_flag;
  if (first == last) {
    v.kind = Verdict::ONE_VARIANT;
    v.variant = &table[first];
  } else {
    v.kind = Verdict::SEVERAL;
    v.variants = last - first + 1;
  }
  return true;
}

// Looks the word up as typed, then with its first letter lowered: 0 no hit, 1 hit correct,
// 2 hit with a variant verdict.
int look_up(Alias* table, int n, const unsigned char* w, const unsigned char* lowered, int len,
            Verdict& v) {
  if (!table || n <= 0) return 0;
  if (Alias* hit = exbsearch(chars(w), len, table, n))
    return resolve(table, n, hit, w, len, false, v) ? 2 : 1;
  if (lowered) {
    if (Alias* hit = exbsearch(chars(lowered), len, table, n))
      return resolve(table, n, hit, lowered, len, true, v) ? 2 : 1;
  }
  return 0;
}

}  // namespace

bool typo_word(const unsigned char* text, size_t n, size_t c, size_t& s, size_t& e, bool& kept) {
  kept = false;
  if (!text || c >= n) return false;
  const unsigned char* end = text + n;
  auto length = [&](size_t at, bool& k) {
    return text[at] == '-' ? 1 : word_char(text + at, end, k);
  };
  s = size_t(utf8_chars::char_start(text, text + c, end) - text);
  int len = length(s, kept);
  if (!len) return false;
  e = s + size_t(len);
  while (s > 0) {
    const size_t back = size_t(utf8_chars::char_length_before(text, text + s));
    bool k = false;
    if (back > s || size_t(length(s - back, k)) != back) break;
    kept = kept || k;
    s -= back;
  }
  for (bool k = false; e < n && (len = length(e, k)) > 0; e += size_t(len)) kept = kept || k;
  return true;
}

bool check_word(const Dicts& d, const unsigned char* word, int len, Verdict& v) {
  if (!word || len < 1 || len > MAX_WORD) return false;
  unsigned char low[MAX_WORD + 1];
  const unsigned char* lowered = nullptr;
  if (is_upper(word[0])) {
    memcpy(low, word, size_t(len));
    low[0] = to_lower(word[0]);
    low[len] = 0;
    lowered = low;
  }
  int r = look_up(d.user, d.n_user, word, lowered, len, v);
  if (!r) r = look_up(d.chosen, d.n_chosen, word, lowered, len, v);
  if (r == 1) return false;
  if (r == 2) {
    // A word spelled right in the other language is a word of that language, not an accent
    // slip in this one: "the" typed in a buffer still checked in French is no unaccented "thé".
    // It is marked as the other language's and never corrected.
    Verdict there;
    if (look_up(d.other, d.n_other, word, lowered, len, there) == 1) {
      v = Verdict();
      v.kind = Verdict::OTHER_LANGUAGE;
    }
    return true;
  }
  r = look_up(d.other, d.n_other, word, lowered, len, v);
  if (r == 1) {
    v = Verdict();
    v.kind = Verdict::OTHER_LANGUAGE;
    return true;
  }
  if (r == 2) return true;
  if (is_upper(word[0])) return false;
  v = Verdict();
  v.kind = Verdict::MISSPELLED;
  return true;
}

UnderlineKind mark_of(const Verdict& v, bool strict) {
  switch (v.kind) {
    case Verdict::MISSPELLED:
      return UL_MISSPELLED;
    case Verdict::OTHER_LANGUAGE:
      return UL_OTHER_LANGUAGE;
    case Verdict::SEVERAL:
      return strict ? UL_SEVERAL : UL_MISSPELLED;
    case Verdict::ONE_VARIANT:
      return strict ? UL_ACCENT : UL_MISSPELLED;
  }
  return UL_MISSPELLED;
}

std::string corrected_text(const Verdict& v) {
  if (v.kind != Verdict::ONE_VARIANT || !v.variant || !v.variant->key) return std::string();
  std::string s = v.variant->key;
  if (v.case_flag && !s.empty()) s[0] = char(to_upper(static_cast<unsigned char>(s[0])));
  return s;
}

bool begins_sentence(const unsigned char* text, size_t p) {
  while (p > 0 && (text[p - 1] == ' ' || text[p - 1] == '\t' || text[p - 1] == '\n')) p--;
  return p == 0 || text[p - 1] == '.';
}

namespace {

// The first 16 bytes of a word packed in two words (zeros after its end), gathered while the
// word is scanned: slots compare them, not the text at the word's first place, which keeps a
// look-up to one cache line.
struct Packed {
  uint64_t w[2] = {0, 0};
  void add(size_t k, unsigned char c) {
    if (k < 16) w[k >> 3] |= uint64_t(c) << (8 * (k & 7));
  }
  uint64_t hash(size_t len) const {
    // A full avalanche: linear probing needs every byte of the word in the low bits.
    uint64_t h = w[0] ^ (w[1] * 0x9E3779B97F4A7C15ull) ^ (uint64_t(len) << 56);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
  }
};

// Open addressing from a word of the text to what its check said.
class VerdictTable {
 public:
  struct Entry {
    uint64_t w[2] = {0, 0};
    uint32_t start = 0;
    int32_t verdict = -1;  // index into verdicts, -1 when the word is right
    uint16_t len = 0;      // 0: empty slot
    uint8_t counted = 0;
  };
  explicit VerdictTable(const unsigned char* text) : text_(text), slots_(4096) {}

  // The entry of the word, made (and checked) when it is new.
  uint64_t hash(size_t start, int len, const Packed& key) const {
    uint64_t h = key.hash(size_t(len));
    for (int i = 16; i < len; i++) h = (h ^ text_[start + size_t(i)]) * 1099511628211ull;
    return h;
  }
  // Asks for the slot of a hash to be brought in while other words are scanned.
  void prefetch(uint64_t h) const { __builtin_prefetch(&slots_[size_t(h) & (slots_.size() - 1)]); }
  Entry& find(size_t start, int len, const Packed& key, const Dicts& d) {
    return find(start, len, key, hash(start, len, key), d);
  }
  Entry& find(size_t start, int len, const Packed& key, uint64_t h, const Dicts& d) {
    const unsigned char* w = text_ + start;
    size_t mask = slots_.size() - 1;
    for (size_t i = size_t(h) & mask;; i = (i + 1) & mask) {
      Entry& e = slots_[i];
      if (e.len == 0) {
        e.w[0] = key.w[0], e.w[1] = key.w[1];
        e.start = uint32_t(start), e.len = uint16_t(len);
        Verdict v;
        if (check_word(d, w, len, v)) {
          e.verdict = int32_t(verdicts.size());
          verdicts.push_back(v);
        }
        if (++used_ * 2 > slots_.size()) {
          grow();
          return find(start, len, key, h, d);
        }
        return e;
      }
      if (e.len == len && e.w[0] == key.w[0] && e.w[1] == key.w[1] &&
          (len <= 16 || memcmp(text_ + e.start + 16, w + 16, size_t(len - 16)) == 0))
        return e;
    }
  }
  std::vector<Verdict> verdicts;

 private:
  uint64_t slot_hash(const Entry& e) const {
    Packed k;
    k.w[0] = e.w[0], k.w[1] = e.w[1];
    uint64_t h = k.hash(e.len);
    for (int i = 16; i < e.len; i++) h = (h ^ text_[e.start + size_t(i)]) * 1099511628211ull;
    return h;
  }
  void grow() {
    std::vector<Entry> old(slots_.size() * 2);
    old.swap(slots_);
    size_t mask = slots_.size() - 1;
    for (const Entry& e : old) {
      if (e.len == 0) continue;
      size_t i = size_t(slot_hash(e)) & mask;
      while (slots_[i].len != 0) i = (i + 1) & mask;
      slots_[i] = e;
    }
  }
  const unsigned char* text_;
  std::vector<Entry> slots_;
  size_t used_ = 0;
};

void keep_found(void* context, const WordVerdict& f) {
  static_cast<std::vector<WordVerdict>*>(context)->push_back(f);
}

}  // namespace

TextCheck check_text(const unsigned char* text, size_t n, const unsigned char* attrs,
                     const bool style_ok[32], size_t point, const Dicts& d, WordSink sink,
                     void* context) {
  TextCheck r;
  if (!text || !attrs || n > UINT32_MAX) return r;
  const unsigned char* end = text + n;
  VerdictTable table(text);
  size_t point_start = 0;
  int point_len = 0;
  Packed point_key;
  // Words wait a few places in a queue after their slot is asked for, so that the look-ups of
  // a large text overlap instead of each waiting for memory in turn.
  struct Pending {
    size_t start;
    int len;
    Packed key;
    uint64_t hash;
  };
  constexpr size_t QUEUE = 8;
  Pending queue[QUEUE];
  size_t head = 0, count = 0;
  auto settle = [&](const Pending& p) {
    VerdictTable::Entry& e = table.find(p.start, p.len, p.key, p.hash, d);
    if (!e.counted) {
      e.counted = 1;
      r.n_words++;
      if (e.verdict >= 0) r.n_misspelled++;
    }
    if (e.verdict >= 0 && sink)
      sink(context, WordVerdict{p.start, p.len, table.verdicts[size_t(e.verdict)]});
  };
  for (size_t i = 0; i < n;) {
    bool kept = false;
    int k = word_char(text + i, end, kept);
    if (!k) {
      i += size_t(utf8_chars::char_length(text + i, end));
      continue;
    }
    size_t s = i;
    Packed key;
    for (; k; k = i < n ? word_char(text + i, end, kept) : 0)
      for (; k > 0; k--, i++) key.add(i - s, text[i]);
    size_t len = i - s;
    if (kept || len < 2 || len > size_t(MAX_WORD)) continue;
    if (!style_ok[attrs[s] & StyleAttr::STYLE_MASK]) continue;
    if (is_upper(text[s]) && !begins_sentence(text, s)) continue;
    if (s <= point && point <= i) {
      point_start = s, point_len = int(len), point_key = key;
      continue;
    }
    Pending p{s, int(len), key, table.hash(s, int(len), key)};
    table.prefetch(p.hash);
    if (count == QUEUE) {
      settle(queue[head]);
      queue[head] = p;
      head = (head + 1) % QUEUE;
    } else {
      queue[(head + count++) % QUEUE] = p;
    }
  }
  for (; count > 0; count--, head = (head + 1) % QUEUE) settle(queue[head]);
  if (point_len && sink) {
    VerdictTable::Entry& e = table.find(point_start, point_len, point_key, d);
    if (e.counted && e.verdict >= 0)
      sink(context, WordVerdict{point_start, point_len, table.verdicts[size_t(e.verdict)]});
  }
  return r;
}

TextCheck check_text(const unsigned char* text, size_t n, const unsigned char* attrs,
                     const bool style_ok[32], size_t point, const Dicts& d, bool keep_occurrences) {
  std::vector<WordVerdict> found;
  TextCheck r = check_text(text, n, attrs, style_ok, point, d,
                           keep_occurrences ? keep_found : nullptr, &found);
  std::stable_sort(found.begin(), found.end(),
                   [](const WordVerdict& a, const WordVerdict& b) { return a.start < b.start; });
  r.found = std::move(found);
  return r;
}

std::string candidate_text(const Candidate& c) {
  if (!c.row || !c.row->key) return std::string();
  std::string s = c.row->key;
  if (c.case_flag && !s.empty()) s[0] = char(switch_case(static_cast<unsigned char>(s[0])));
  return s;
}

namespace {

// The candidate list of one fix-spelling run: never the same row twice, never past its limit,
// and never the same text twice (a capitalised row with its case switched back writes what
// the lower-case row writes: "Dick" and "dick" both offer "dick").
struct CandidateList {
  std::vector<Candidate>& list;
  bool full = false;
  // False once the list holds MAX_CANDIDATES rows (the search stops there).
  bool add(const Alias* row, bool flag) {
    const std::string text = candidate_text(Candidate{row, flag});
    for (const Candidate& c : list)
      if (c.row == row || candidate_text(c) == text) return true;
    if (list.size() + 1 >= size_t(MAX_CANDIDATES)) {
      full = true;
      return false;
    }
    list.push_back(Candidate{row, flag});
    return true;
  }
  // Every accent variant of the word in the table; the number of rows seen.
  int variants(Alias* table, int n, const unsigned char* w, int len, bool flag) {
    if (!table || n <= 0 || full) return 0;
    Alias* hit = exbsearch(chars(w), len, table, n);
    if (!hit) return 0;
    int first, last;
    variant_run(table, n, hit, w, len, first, last);
    for (int i = first; i <= last; i++)
      if (!add(&table[i], flag)) break;
    return last - first + 1;
  }
  // The personal dictionary, then the chosen one, each as typed and with the first letter's
  // case switched; the number of rows found.
  int search(const Dicts& d, unsigned char* w, int len) {
    int found = variants(d.user, d.n_user, w, len, false);
    unsigned char first = w[0];
    unsigned char other = switch_case(first);
    if (other != first) {
      w[0] = other;
      found += variants(d.user, d.n_user, w, len, true);
      w[0] = first;
    }
    found += variants(d.chosen, d.n_chosen, w, len, false);
    if (other != first) {
      w[0] = other;
      found += variants(d.chosen, d.n_chosen, w, len, true);
      w[0] = first;
    }
    return found;
  }
};

}  // namespace

Suggestions suggest(const Dicts& d, const unsigned char* word, int len,
                    bool accented_variants_only) {
  Suggestions s;
  if (!word || len < 2 || len > MAX_WORD) return s;
  CandidateList list{s.candidates};
  unsigned char w[MAX_WORD + 2];
  memcpy(w, word, size_t(len));
  w[len] = 0;
  int hits = list.search(d, w, len);
  if (s.candidates.size() == 1 && candidate_text(s.candidates[0]) == std::string(chars(w), len)) {
    s.outcome = Suggestions::CORRECT;
    return s;
  }
  if (!(hits > 0 && accented_variants_only)) {
    // Adjacent letters swapped, then letters two apart.
    for (int gap = 1; gap <= 2 && !list.full; gap++) {
      if (gap == 2 && len < 3) break;
      for (int i = 0; i + gap < len && !list.full; i++) {
        if (w[i] == w[i + gap]) continue;
        std::swap(w[i], w[i + gap]);
        list.search(d, w, len);
        std::swap(w[i], w[i + gap]);
      }
    }
    // Each letter replaced.
    for (int i = 0; i < len && !list.full; i++) {
      unsigned char keep = w[i];
      for (int c = 'a'; c <= 'z' && !list.full; c++) {
        w[i] = static_cast<unsigned char>(c);
        list.search(d, w, len);
      }
      w[i] = keep;
    }
    // Each letter deleted.
    unsigned char t[MAX_WORD + 2];
    for (int i = 0; i < len && !list.full; i++) {
      memcpy(t, w, size_t(i));
      memcpy(t + i, w + i + 1, size_t(len - i - 1));
      t[len - 1] = 0;
      list.search(d, t, len - 1);
    }
    // A letter inserted at each place.
    for (int i = 0; i <= len && !list.full; i++) {
      memcpy(t, w, size_t(i));
      memcpy(t + i + 1, w + i, size_t(len - i));
      t[len + 1] = 0;
      for (int c = 'a'; c <= 'z' && !list.full; c++) {
        t[i] = static_cast<unsigned char>(c);
        list.search(d, t, len + 1);
      }
    }
  }
  if (list.full)
    s.outcome = Suggestions::TOO_MANY;
  else
    s.outcome = s.candidates.empty() ? Suggestions::NOTHING : Suggestions::SOME;
  return s;
}

}  // namespace spelling
