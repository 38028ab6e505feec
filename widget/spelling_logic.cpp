// Spell checking without the widget: word verdicts, the one-pass check of a text, and the
// candidates of fix-spelling.
#include "widget/spelling_logic.h"

#include <algorithm>
#include <cstring>

namespace spelling {

// Swaps the case of an ASCII letter, or of a byte in 192–222 or 224–254 other than 215 and 247, by
// the distance of 32 between the two halves. Any other byte comes back unchanged. Example: 'q'
// (113) gives 'Q' (81), and 255 stays 255.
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
  // strncmp alone would accept a longer key that starts with the word. The NUL test at key[len]
  // makes the key exactly len bytes long.
  return strncmp(row.key, chars(w), size_t(len)) == 0 && row.key[len] == 0;
}

bool same_without_accents(const Alias& row, const unsigned char* w, int len) {
  return word_compare(w, size_t(len), reinterpret_cast<const unsigned char*>(row.key)) == 0;
}

// The run of rows equal to the word without regard to accents around a hit, as indexes.
void variant_run(const Alias* table, int n, const Alias* hit, const unsigned char* w, int len,
                 int& first, int& last) {
  // The run grows outward from the hit while neighbours compare equal to the word under
  // word_compare, so it holds only rows next to one another around the hit.
  first = last = int(hit - table);
  while (first > 0 && same_without_accents(table[first - 1], w, len)) first--;
  // Going forward, a row with a null key also ends the run, even before n.
  while (last + 1 < n && table[last + 1].key && same_without_accents(table[last + 1], w, len))
    last++;
}

// A hit decides: false when one variant is the word itself (correct), else true with the
// variant verdict.
bool resolve(const Alias* table, int n, const Alias* hit, const unsigned char* w, int len,
             bool case_flag, Verdict& v) {
  int first, last;
  variant_run(table, n, hit, w, len, first, last);
  // Any row of the run spelled exactly like the word makes it correct, however many variants
  // surround it.
  for (int i = first; i <= last; i++)
    if (key_equals(table[i], w, len)) return false;
  v = Verdict();
  v.case_flag = case_flag;
  if (first == last) {
    v.kind = Verdict::ONE_VARIANT;
    v.variant = &table[first];
  } else {
    v.kind = Verdict::SEVERAL;
    // Example: a run from index 4 to 6 gives variants 3.
    v.variants = last - first + 1;
  }
  return true;
}

// Looks the word up as typed, then with its first letter lowered: 0 no hit, 1 hit correct,
// 2 hit with a variant verdict.
int look_up(Alias* table, int n, const unsigned char* w, const unsigned char* lowered, int len,
            Verdict& v) {
  // A missing or empty dictionary gives no hit, so the caller moves on to the next one.
  if (!table || n <= 0) return 0;
  if (Alias* hit = exbsearch(chars(w), len, table, n))
    return resolve(table, n, hit, w, len, false, v) ? 2 : 1;
  if (lowered) {
    // This is tried only when the typed form missed. A hit here sets case_flag so that
    // corrected_text can raise the first letter again.
    if (Alias* hit = exbsearch(chars(lowered), len, table, n))
      return resolve(table, n, hit, lowered, len, true, v) ? 2 : 1;
  }
  return 0;
}

}  // namespace

bool check_word(const Dicts& d, const unsigned char* word, int len, Verdict& v) {
  // The lowered copy lives in a MAX_WORD + 1 buffer, so longer words are not checked at all.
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
  // The chosen dictionary is consulted only when the personal one had no hit. A hit in either one
  // settles the word: correct (false) or with its variant verdict (true).
  if (!r) r = look_up(d.chosen, d.n_chosen, word, lowered, len, v);
  if (r) return r == 2;
  r = look_up(d.other, d.n_other, word, lowered, len, v);
  // An exact hit in the other dictionary marks the word as belonging to the other language. A
  // variant hit there keeps the variant verdict that resolve filled in.
  if (r == 1) {
    v = Verdict();
    v.kind = Verdict::OTHER_LANGUAGE;
    return true;
  }
  if (r == 2) return true;
  // A capitalised word found in no dictionary is never reported.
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
      // Without strict, the variant verdicts fall back to the plain misspelled underline.
      return strict ? UL_SEVERAL : UL_MISSPELLED;
    case Verdict::ONE_VARIANT:
      return strict ? UL_ACCENT : UL_MISSPELLED;
  }
  return UL_MISSPELLED;
}

std::string corrected_text(const Verdict& v) {
  if (v.kind != Verdict::ONE_VARIANT || !v.variant || !v.variant->key) return std::string();
  std::string s = v.variant->key;
  // case_flag means the row was reached through the word's lowered form, so the typed capital is
  // given back.
  if (v.case_flag && !s.empty()) s[0] = char(to_upper(static_cast<unsigned char>(s[0])));
  return s;
}

bool begins_sentence(const unsigned char* text, size_t p) {
  while (p > 0 && (text[p - 1] == ' ' || text[p - 1] == '\t' || text[p - 1] == '\n')) p--;
  // Only blanks are skipped backward, and only a full stop counts: "end.  Next" begins a sentence
  // at N, "end?  Next" does not.
  return p == 0 || text[p - 1] == '.';
}

namespace {

// Open addressing from a word of the text (offset and length) to what its check said.
class VerdictTable {
 public:
  struct Entry {
    uint64_t hash = 0;
    size_t start = 0;
    // The stored hash lets grow place an entry without hashing again, and lets probes skip memcmp
    // on most mismatches.
    int len = 0;       // 0: empty slot
    int verdict = -1;  // index into verdicts, -1 when the word is right
    bool counted = false;
  };
  // The slot count must stay a power of two: probing masks with size - 1, and grow only doubles
  // it.
  explicit VerdictTable(const unsigned char* text) : text_(text), slots_(1024) {}

  // The entry of the word, made (and checked) when it is new.
  Entry& find(size_t start, int len, const Dicts& d) {
    const unsigned char* w = text_ + start;
    uint64_t h = 1469598103934665603ull;
    // 64-bit FNV-1a over the word's bytes.
    for (int i = 0; i < len; i++) h = (h ^ w[i]) * 1099511628211ull;
    size_t mask = slots_.size() - 1;
    // Linear probing; the mask wraps the index back to the table's start.
    for (size_t i = size_t(h) & mask;; i = (i + 1) & mask) {
      Entry& e = slots_[i];
      if (e.len == 0) {
        e.hash = h, e.start = start, e.len = len;
        Verdict v;
        // Each distinct word is checked once, when its slot is filled; only a wrong word gets a
        // verdict index.
        if (check_word(d, w, len, v)) {
          e.verdict = int(verdicts.size());
          verdicts.push_back(v);
        }
        // The table is kept at most half full. grow swaps the vector out, so e would refer into
        // freed storage. The second find meets the word already stored and returns its new place
        // without checking it again.
        if (++used_ * 2 > slots_.size()) {
          grow();
          return find(start, len, d);
        }
        return e;
      }
      if (e.hash == h && e.len == len && memcmp(text_ + e.start, w, size_t(len)) == 0) return e;
    }
  }
  std::vector<Verdict> verdicts;

 private:
  void grow() {
    // The doubled vector is swapped in, and the old entries are placed again by their stored
    // hashes; counted flags go with them.
    std::vector<Entry> old(slots_.size() * 2);
    old.swap(slots_);
    size_t mask = slots_.size() - 1;
    for (const Entry& e : old) {
      if (e.len == 0) continue;
      size_t i = size_t(e.hash) & mask;
      while (slots_[i].len != 0) i = (i + 1) & mask;
      slots_[i] = e;
    }
  }
  const unsigned char* text_;
  std::vector<Entry> slots_;
  size_t used_ = 0;
};

}  // namespace

TextCheck check_text(const unsigned char* text, size_t n, const unsigned char* attrs,
                     const bool style_ok[32], size_t point, const Dicts& d, bool keep_occurrences) {
  TextCheck r;
  // A null text or attribute array gives an empty result with zero counts.
  if (!text || !attrs) return r;
  const unsigned char* end = text + n;
  VerdictTable table(text);
  size_t point_start = 0;
  int point_len = 0;
  for (size_t i = 0; i < n;) {
    if (!is_letter(text + i, end)) {
      i++;
      continue;
    }
    size_t s = i;
    while (i < n && is_letter(text + i, end)) i++;
    size_t len = i - s;
    // Single letters and runs longer than MAX_WORD are skipped and not counted.
    if (len < 2 || len > size_t(MAX_WORD)) continue;
    if (!style_ok[attrs[s] & StyleAttr::STYLE_MASK]) continue;
    // A capitalised word is checked only at the start of a sentence.
    if (is_upper(text[s]) && !begins_sentence(text, s)) continue;
    // The word holding point, including point just past its last letter, is left out of the counts
    // because it is still being typed.
    if (s <= point && point <= i) {
      point_start = s, point_len = int(len);
      continue;
    }
    // A reference from find stays valid only until the next call, which may grow the table.
    VerdictTable::Entry& e = table.find(s, int(len), d);
    // Counts go by distinct words: "teh teh" gives n_words 1 and n_misspelled 1, yet two
    // occurrences in found.
    if (!e.counted) {
      e.counted = true;
      r.n_words++;
      if (e.verdict >= 0) r.n_misspelled++;
    }
    if (e.verdict >= 0 && keep_occurrences)
      r.found.push_back(WordVerdict{s, int(len), table.verdicts[size_t(e.verdict)]});
  }
  // The word at point is reported only when the same word also occurs elsewhere and is wrong. A
  // word seen only at point is checked here but stays uncounted, so nothing is added.
  if (point_len && keep_occurrences) {
    VerdictTable::Entry& e = table.find(point_start, point_len, d);
    if (e.counted && e.verdict >= 0) {
      WordVerdict wv{point_start, point_len, table.verdicts[size_t(e.verdict)]};
      // found is already in text order from the loop, and lower_bound keeps it so.
      auto at =
          std::lower_bound(r.found.begin(), r.found.end(), point_start,
                           [](const WordVerdict& a, size_t start) { return a.start < start; });
      r.found.insert(at, wv);
    }
  }
  return r;
}

std::string candidate_text(const Candidate& c) {
  if (!c.row || !c.row->key) return std::string();
  std::string s = c.row->key;
  // case_flag means the row was found with the first letter's case switched, so switching it again
  // gives the typed case: "paris" found as "Paris" comes back as "paris".
  if (c.case_flag && !s.empty()) s[0] = char(switch_case(static_cast<unsigned char>(s[0])));
  return s;
}

namespace {

// The candidate list of one fix-spelling run: never the same row twice, never past its limit.
struct CandidateList {
  std::vector<Candidate>& list;
  bool full = false;
  // False once the list holds MAX_CANDIDATES rows (the search stops there).
  bool add(const Alias* row, bool flag) {
    // A row already listed is skipped without ending the search.
    for (const Candidate& c : list)
      if (c.row == row) return true;
    // A row is refused, and full is set, when the list already holds MAX_CANDIDATES - 1 rows;
    // every later search then returns at once.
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
    // This is the run's size, which counts rows already listed or left out after the list filled.
    return last - first + 1;
  }
  // The personal dictionary, then the chosen one, each as typed and with the first letter's
  // case switched; the number of rows found.
  int search(const Dicts& d, unsigned char* w, int len) {
    int found = variants(d.user, d.n_user, w, len, false);
    unsigned char first = w[0];
    unsigned char other = switch_case(first);
    if (other != first) {
      // w is changed in place and put back, so the caller's buffer must be writable. A byte with
      // no other case is searched once per dictionary.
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
  // Two bytes beyond MAX_WORD let t hold a word with one letter inserted plus its NUL.
  unsigned char w[MAX_WORD + 2];
  memcpy(w, word, size_t(len));
  w[len] = 0;
  int hits = list.search(d, w, len);
  // The word is correct when the only candidate reads exactly as typed, case included.
  if (s.candidates.size() == 1 && candidate_text(s.candidates[0]) == std::string(chars(w), len)) {
    s.outcome = Suggestions::CORRECT;
    return s;
  }
  // With accented_variants_only, a word that had hits of its own gets only its accent variants;
  // otherwise the edits below add theirs.
  if (!(hits > 0 && accented_variants_only)) {
    // Adjacent letters swapped, then letters two apart.
    for (int gap = 1; gap <= 2 && !list.full; gap++) {
      if (gap == 2 && len < 3) break;
      for (int i = 0; i + gap < len && !list.full; i++) {
        // Swapping two equal letters would give the word again. Example: "form" with gap 1 tries
        // "ofrm", "from" and "fomr".
        if (w[i] == w[i + gap]) continue;
        std::swap(w[i], w[i + gap]);
        list.search(d, w, len);
        std::swap(w[i], w[i + gap]);
      }
    }
    // Each letter replaced.
    for (int i = 0; i < len && !list.full; i++) {
      unsigned char keep = w[i];
      // Only ASCII letters are tried, the word's own letter among them; rows found again are not
      // listed twice.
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
      // Example: "boook" with i = 1 gives "book".
      memcpy(t + i, w + i + 1, size_t(len - i - 1));
      t[len - 1] = 0;
      list.search(d, t, len - 1);
    }
    // A letter inserted at each place.
    for (int i = 0; i <= len && !list.full; i++) {
      // The bytes around the gap are copied once per place; only t[i] changes from letter to
      // letter.
      memcpy(t, w, size_t(i));
      memcpy(t + i + 1, w + i, size_t(len - i));
      t[len + 1] = 0;
      for (int c = 'a'; c <= 'z' && !list.full; c++) {
        t[i] = static_cast<unsigned char>(c);
        list.search(d, t, len + 1);
      }
    }
  }
  // A full list reports TOO_MANY even though it holds candidates.
  if (list.full)
    s.outcome = Suggestions::TOO_MANY;
  else
    s.outcome = s.candidates.empty() ? Suggestions::NOTHING : Suggestions::SOME;
  return s;
}

}  // namespace spelling
