// The colouring automaton over a byte range: delimited styles, keywords, keyword patterns and
// the neighbour actions by which keywords teach the table new names (no toolkit).
#include "modes/logic/colour_automaton.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/logic/process_state.h"
#include "modes/logic/re_match.h"

namespace colour {

namespace {
constexpr long START_RANGE = 1 << 16;
}  // namespace

long long_range = START_RANGE;
long checkpoint_every = START_RANGE;

namespace {
const process_state::Reset ranges_reset(process_state::COLOURING, [] {
  long_range = START_RANGE;
  checkpoint_every = START_RANGE;
});
}  // namespace

void Rules::set_delimiters(const char* colour_delimiters) {
  std::fill(std::begin(delimiter), std::end(delimiter), false);
  static const unsigned char always[] = {0, ' ', '\t', '\n'};
  for (unsigned char c : always) delimiter[c] = true;
  for (const char* p = colour_delimiters; p && *p; p++)
    delimiter[static_cast<unsigned char>(*p)] = true;
}

bool Rules::has_opening() const {
  if (!op_regex) return false;
  for (int s = 2; s < n_style_code && s < MAX_STYLE; s++)
    if (op_regex[s] && *op_regex[s]) return true;
  return false;
}

namespace {

bool is_blank(unsigned char c) {
  return c == ' ' || c == '\t';
}

bool valid_style(int s) {
  return s >= 0 && s < MAX_STYLE;
}

// The bytes a pattern can start a match with, read from its first element, so that the automaton
// need not run the matcher at the many positions where it cannot match. Anything it does not read
// for certain (`.`, a starred first element, groups it does not expect, ill-formed classes)
// allows every byte.
class FirstBytes {
 public:
  FirstBytes() { allow_all(); }
  bool may_start(unsigned char c) const { return (bits_[c >> 6] >> (c & 63)) & 1u; }
  void clear() { bits_[0] = bits_[1] = bits_[2] = bits_[3] = 0; }
  void add(const FirstBytes& o) {
    for (int i = 0; i < 4; i++) bits_[i] |= o.bits_[i];
  }

  void read(const char* pattern) {
    allow_all();
    if (!pattern || !*pattern) return;
    const char* p = pattern[0] == '^' ? pattern + 1 : pattern;
    if (p[0] == '\\' && p[1] == '(') p += 2;
    uint64_t set[4] = {0, 0, 0, 0};
    auto add = [&](unsigned char c) { set[c >> 6] |= uint64_t(1) << (c & 63); };
    const char* after;
    if (p[0] == '\\') {
      if (!p[1] || p[1] == '(' || p[1] == ')') return;
      add(static_cast<unsigned char>(p[1]));
      after = p + 2;
    } else if (p[0] == '$') {
      add('\n');
      after = p + 1;
    } else if (p[0] == '[') {
      after = p;
      if (!mode_re::read_class(after, set)) return;
    } else if (p[0] == '.' || p[0] == '*' || p[0] == '+' || !p[0]) {
      return;
    } else {
      add(static_cast<unsigned char>(p[0]));
      after = p + 1;
    }
    if (after[0] == '\\' && (after[1] == '(' || after[1] == ')')) after += 2;
    if (after[0] == '*') return;
    memcpy(bits_, set, sizeof bits_);
  }

 private:
  uint64_t bits_[4];
  void allow_all() { bits_[0] = bits_[1] = bits_[2] = bits_[3] = ~uint64_t(0); }
};

// A pattern that is a plain string of bytes (escapes and `$` for a newline allowed, nothing that
// repeats, groups or ranges) matches exactly where its bytes stand, with their number as length:
// the automaton compares it directly instead of running the matcher.
struct Literal {
  std::string bytes;  // empty when the pattern is not such a string
  void read(const char* pattern) {
    bytes.clear();
    if (!pattern || !*pattern) return;
    std::string out;
    for (const char* p = pattern[0] == '^' ? pattern + 1 : pattern; *p; p++) {
      char c = *p;
      if (c == '\\') {
        if (!p[1] || p[1] == '(' || p[1] == ')') return;
        out += *++p;
      } else if (c == '$') {
        out += '\n';
      } else if (c == '.' || c == '[' || c == '*' || c == '+' || c == '^') {
        return;
      } else {
        out += c;
      }
    }
    bytes = out;
  }
};

class Automaton {
 public:
  Automaton(const Rules& r, const unsigned char* lo, const unsigned char* hi, unsigned char* attr,
            bool full_pass, bool included)
      : r_(r), lo_(lo), hi_(hi), attr_(attr), full_pass_(full_pass), included_(included) {
    any_open_.clear();
    for (int k = 2; k < r_.n_style_code && k < MAX_STYLE; k++) {
      open_first_[k].read(r_.op_regex[k]);
      close_first_[k].read(r_.cl_regex[k]);
      open_literal_[k].read(r_.op_regex[k]);
      close_literal_[k].read(r_.cl_regex[k]);
      if (r_.op_regex[k] && *r_.op_regex[k]) any_open_.add(open_first_[k]);
    }
    if (r_.keywords) {
      n_patterns_ = std::min(r_.keywords->n_patterns(), MAX_PATTERNS);
      for (int i = 0; i < n_patterns_; i++) {
        patterns_[i] = r_.keywords->pattern(i);
        pattern_first_[i].read(patterns_[i].word);
      }
    }
    std::fill(std::begin(one_char_), std::end(one_char_), UNKNOWN);
  }

  void run(const unsigned char* text, const unsigned char* end, int style) {
    end_ = end;
    start(text, style);
    step(end);
  }
  // A run in parts: start at text in style with no enclosing style, writing attributes before
  // end only; then step to each limit in turn (the position may pass a limit: a match can).
  void start(const unsigned char* text, int style) {
    p_ = text;
    S_ = valid_style(style) ? style : 0;
    depth_ = 0;
  }
  void set_end(const unsigned char* end) { end_ = end; }
  void step(const unsigned char* limit);
  const unsigned char* position() const { return p_; }
  int style() const { return S_; }
  int depth() const { return depth_; }
  void remember_words() { words_.assign(WORD_CACHE, CachedWord{0, 0, -1, 0, false}); }
  // A frozen automaton changes nothing in the table: where it would, it stops (refused).
  void freeze() { frozen_ = true; }
  bool refused() const { return refused_; }
  // Tells whether a colouring with the table as this run leaves it could differ from this
  // run's: some look-up it made found what the table no longer gives (a name missed, then
  // learned; a keyword's style changed). Misses are kept as bits of a hash of the word, so the
  // answer errs on the side of yes.
  void track_changes() {
    missed_.assign(MISSED_WORDS, 0);
    first_miss_.assign(MISS_BUCKETS, NEVER);
    first_byte_miss_.assign(256, NEVER);
    tracking_ = true;
  }
  bool may_differ() const { return may_differ_; }
  // Where the look-ups that may differ lie: offsets [first, last].
  long differ_first() const { return differ_first_; }
  long differ_last() const { return differ_last_; }
  // The text from lo + at on moved by delta bytes (an edit there): the ends, the position when
  // it lies after at, and what the automaton remembers of the text.
  void text_moved(long at, long delta) {
    const unsigned char* const a = lo_ + at;
    hi_ += delta;
    if (end_ && end_ >= a) end_ += delta;
    if (p_ && p_ > a) p_ += delta;
    forget_text();
  }
  // Goes on from p in style with no enclosing style; the checkpoints at and after p go.
  void restart_at(const unsigned char* p, int style) {
    start(p, style);
    forget_text();
    if (rec_) {
      const long off = long(p - lo_);
      while (!rec_->empty() && rec_->back().first >= off) rec_->pop_back();
      next_rec_ = off;
    }
  }
  void stop_recording() { rec_ = nullptr; }
  // Whether the run has changed an attribute byte at or after offset from: known only when
  // keeping what it overwrites.
  bool changed_after(long from) const { return changed_end_ > from; }
  // Keeps what the run overwrites (the bytes it changes, in runs), so that take_back can give
  // the attributes back as they were.
  void keep_overwritten() { saving_ = true; }
  void take_back() {
    size_t k = old_.size();
    for (auto r = saved_.rbegin(); r != saved_.rend(); ++r)
      for (long i = r->second - 1; i >= 0; i--) attr_[r->first + i] = old_[--k];
    saved_.clear();
    old_.clear();
    changed_end_ = prev_changed_end_ = 0;
    last_saved_ = -1;
  }
  // Keeps the state at a turn start about every checkpoint_every bytes, the first at or after
  // offset first.
  void record_into(std::vector<std::pair<long, int>>* out, long first) {
    rec_ = out;
    next_rec_ = first;
  }

 private:
  const Rules& r_;
  const unsigned char* lo_;
  const unsigned char* hi_;
  unsigned char* attr_;                 // null while scanning an included file
  const unsigned char* end_ = nullptr;  // end of the coloured range
  // The line of the last declared-name marker: where its search started, its newline, its last
  // ';' (null for none) and the first '[' from bracket_from_ on (null until looked for).
  const unsigned char* line_from_ = nullptr;
  const unsigned char* line_nl_ = nullptr;
  const unsigned char* line_semi_ = nullptr;
  const unsigned char* bracket_from_ = nullptr;
  const unsigned char* line_bracket_ = nullptr;
  // The state between steps: position, style, enclosing styles.
  const unsigned char* p_ = nullptr;
  int S_ = 0;
  int depth_ = 0;
  int stack_[STACK_SIZE];
  std::vector<std::pair<long, int>>* rec_ = nullptr;
  long next_rec_ = 0;
  bool full_pass_;
  bool included_;
  bool frozen_ = false;
  bool refused_ = false;
  bool tracking_ = false;
  bool may_differ_ = false;
  long differ_first_ = -1, differ_last_ = -1;  // see differ_first and differ_last
  bool saving_ = false;
  std::vector<std::pair<long, long>> saved_;  // runs of changed attributes: offset, length
  std::vector<unsigned char> old_;            // their bytes before, run after run
  long changed_end_ = 0;                      // past the furthest byte changed
  long prev_changed_end_ = 0;                 // changed_end_ before the last byte saved
  long last_saved_ = -1;                      // the last byte saved, or -1
  static constexpr int MISSED_SHIFT = 20;
  static constexpr size_t MISSED_WORDS = size_t(1) << (MISSED_SHIFT - 6);
  std::vector<uint64_t> missed_;   // words looked up and not found
  uint64_t missed_bytes_[4] = {};  // one-byte keywords looked up and not found
  // The first offset at which a word of each of MISS_BUCKETS classes of words (by their hash),
  // and each byte, was looked up and not found: a class holds many words, so a word's first
  // miss is never before its class's.
  static constexpr uint32_t NEVER = 0xFFFFFFFFu;
  static constexpr size_t MISS_BUCKETS = size_t(1) << 12;  // small: it stays in the cache
  std::vector<uint32_t> first_miss_;
  std::vector<uint32_t> first_byte_miss_;
  static size_t miss_bucket(uint64_t h) { return size_t(h >> 52) & (MISS_BUCKETS - 1); }
  uint32_t offset_of(const unsigned char* w) const {
    return uint32_t(std::min<long>(long(w - lo_), long(NEVER - 1)));
  }
  // A learned word that may have been missed before: the look-ups that may differ reach back
  // to its first miss, and on to the word (its misses were where it stands or before: the
  // automaton learns a word from the one before it, or from a marker before it).
  void widen_differ(const unsigned char* w, int n) {
    uint32_t first = first_miss_.empty() ? 0 : first_miss_[miss_bucket(word_key(w, n))];
    if (n == 1) first = std::min(first, first_byte_miss_[w[0]]);
    if (first == NEVER) first = 0;  // missed in no class: a colouring from the start tells
    widen_differ_from(long(first), long(w - lo_) + n);
  }
  void widen_differ_from(long first, long last) {
    differ_first_ = differ_first_ < 0 ? first : std::min(differ_first_, first);
    differ_last_ = std::max(differ_last_, last);
  }
  // Forgets what the automaton remembers of the text between turns (pointers into it).
  void forget_text() {
    found_word_ = nullptr;
    line_from_ = line_nl_ = line_semi_ = bracket_from_ = line_bracket_ = nullptr;
  }
  static uint64_t word_key(const unsigned char* w, int n) {
    uint64_t h = uint64_t(n) * 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < n; i += 8) {
      uint64_t x = 0;
      memcpy(&x, w + i, static_cast<size_t>(std::min(8, n - i)));
      h = (h ^ x) * 0xff51afd7ed558ccdull;
      h ^= h >> 32;
    }
    return h;
  }
  void note_miss(const unsigned char* w, int n) {
    const uint64_t h = word_key(w, n), m = (uint64_t(1) << MISSED_SHIFT) - 1;
    uint32_t& first = first_miss_[miss_bucket(h)];
    if (first == NEVER) first = offset_of(w);  // misses come in the order of the text
    const uint64_t a = h & m, b = (h >> MISSED_SHIFT) & m;
    missed_[a >> 6] |= uint64_t(1) << (a & 63);
    missed_[b >> 6] |= uint64_t(1) << (b & 63);
  }
  bool was_missed(const unsigned char* w, int n) const {
    if (n == 1 && ((missed_bytes_[w[0] >> 6] >> (w[0] & 63)) & 1)) return true;
    const uint64_t h = word_key(w, n), m = (uint64_t(1) << MISSED_SHIFT) - 1;
    const uint64_t a = h & m, b = (h >> MISSED_SHIFT) & m;
    return ((missed_[a >> 6] >> (a & 63)) & (missed_[b >> 6] >> (b & 63)) & 1) != 0;
  }
  static constexpr int MAX_PATTERNS = 64;
  FirstBytes open_first_[MAX_STYLE], close_first_[MAX_STYLE], pattern_first_[MAX_PATTERNS];
  FirstBytes any_open_;  // the bytes some opening expression may start with
  Literal open_literal_[MAX_STYLE], close_literal_[MAX_STYLE];
  // Look-ups of the keyword table, remembered until the automaton changes the table: the slot of
  // each one-byte keyword, and the last word looked up (a word's look-ahead finds the next word,
  // which the next turn looks up again).
  static constexpr int UNKNOWN = -2;
  int one_char_[256];
  const unsigned char* found_word_ = nullptr;
  int found_len_ = 0, found_slot_ = -1;
  bool found_noted_ = false;
  // Over a long range, the slots of short words are remembered too, by their bytes: the same
  // few names come back all through a file.
  struct CachedWord {
    uint64_t bytes;
    int len;
    int slot;
    unsigned generation;  // valid while it equals generation_
    bool noted;           // its miss is in missed_
  };
  static constexpr int WORD_CACHE = 1024;
  std::vector<CachedWord> words_;
  unsigned generation_ = 1;
  // The bytes of a word of 1 to 8 bytes as one number (the rest zero).
  uint64_t short_word(const unsigned char* w, int n) const {
    uint64_t bytes = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (hi_ - w >= 8) {
      // One load, not a copy of n bytes: the first n bytes are the low ones.
      memcpy(&bytes, w, 8);
      return n >= 8 ? bytes : bytes & ((uint64_t(1) << (8 * n)) - 1);
    }
#endif
    memcpy(&bytes, w, static_cast<size_t>(n));
    return bytes;
  }
  // The slot of a word. The misses of the words that a turn colours (note) are kept while
  // tracking: a look-ahead, a placeholder or a learning finds the same whether a learned name
  // or a restyled keyword is there or not (learned names have no marker, literals flag 1).
  int find(const unsigned char* w, int n, bool note = false) {
    note = note && tracking_;
    if (w == found_word_ && n == found_len_) {
      if (note && found_slot_ < 0 && !found_noted_) {
        note_miss(w, n);
        found_noted_ = true;
      }
      return found_slot_;
    }
    found_word_ = w;
    found_len_ = n;
    found_noted_ = false;
    if (words_.empty() || n > 8) {
      found_slot_ = r_.keywords->find(w, n);
      if (note && found_slot_ < 0) {
        note_miss(w, n);
        found_noted_ = true;
      }
      return found_slot_;
    }
    const uint64_t bytes = short_word(w, n);
    size_t i =
        static_cast<size_t>(((bytes * 0x9E3779B97F4A7C15ull) >> 40) ^ unsigned(n)) % WORD_CACHE;
    CachedWord& c = words_[i];
    if (c.generation != generation_ || c.len != n || c.bytes != bytes)
      c = {bytes, n, r_.keywords->find(w, n), generation_, false};
    if (note && c.slot < 0 && !c.noted) {
      note_miss(w, n);
      c.noted = true;
    }
    found_noted_ = c.noted;
    found_slot_ = c.slot;
    return found_slot_;
  }
  int one_char(const unsigned char* at, bool note = false) {
    const unsigned char c = *at;
    // A byte of a character kept as UTF-8 is no one-byte keyword (0xAB is no «).
    if (c >= 0x80 && utf8_chars::in_sequence(lo_, at, hi_)) return -1;
    if (one_char_[c] == UNKNOWN) one_char_[c] = r_.keywords->one_char(c);
    if (note && tracking_ && one_char_[c] < 0) {
      uint64_t& bits = missed_bytes_[c >> 6];
      const uint64_t bit = uint64_t(1) << (c & 63);
      if (!(bits & bit)) first_byte_miss_[c] = offset_of(at);
      bits |= bit;
    }
    return one_char_[c];
  }
  void table_changed() {
    found_word_ = nullptr;
    std::fill(std::begin(one_char_), std::end(one_char_), UNKNOWN);
    if (++generation_ == 0) {  // wrapped: forget every remembered word
      for (CachedWord& c : words_) c.generation = 0;
      generation_ = 1;
    }
  }
  // A word already in the table stays as it is: only a new entry changes the table.
  int learn(const unsigned char* w, int n, int style) {
    if (n > 0) {
      int k = find(w, n);
      if (k >= 0) return k;
    }
    if (frozen_) {
      refused_ = true;
      return -1;
    }
    table_changed();
    if (tracking_ && n > 0 && was_missed(w, n)) {
      may_differ_ = true;
      widen_differ(w, n);
    }
    return r_.keywords->learn(w, n, style);
  }
  void remove(int slot) {
    table_changed();
    r_.keywords->remove(slot);
  }
  Keyword patterns_[MAX_PATTERNS] = {};  // the pattern slots do not change while colouring
  int n_patterns_ = 0;

  bool delim(const unsigned char* p) const {
    return r_.delimiter_at(lo_, p, hi_);
  }
  // A continuation byte of a character kept as UTF-8: nothing opens, closes or is looked up
  // there (its 0xAB is no «, its 0xBB no »), it only takes the style in force.
  bool inside_char(const unsigned char* p) const {
    return *p >= 0x80 && *p < 0xC0 && utf8_chars::inside(lo_, p, hi_);
  }
  // A match of n bytes at p that ends inside such a character is no match (a Latin-1 é of a
  // pattern is not the lead byte 0xE9 of an ideograph).
  bool ends_inside_char(const unsigned char* p, long n) const {
    return p + n < hi_ && inside_char(p + n);
  }
  bool soft(const unsigned char* p) const {
    return attr_ && *p == '\n' && attr_[p - lo_] == SOFT_BREAK;
  }
  // The byte before p is a newline (a soft break does not count when soft_test is set).
  bool after_newline(const unsigned char* p, bool soft_test) const {
    if (p == lo_) return true;  // the sentinel before the buffer
    return p[-1] == '\n' && !(soft_test && soft(p - 1));
  }
  bool starts_word(const unsigned char* p) const {
    return p == lo_ || delim(p - 1);
  }
  const unsigned char* word_end(const unsigned char* p) const {
    while (p < hi_ && !delim(p)) p++;
    return p;
  }
  int match(const char* pattern, const FirstBytes& first, const unsigned char* p, bool soft_test,
            const Literal* literal = nullptr) const {
    if (!pattern || !*pattern || !first.may_start(*p)) return 0;
    if (*pattern == '^' && !after_newline(p, soft_test)) return 0;
    if (inside_char(p)) return 0;
    if (literal && !literal->bytes.empty()) {
      const std::string& b = literal->bytes;
      if (static_cast<size_t>(hi_ - p) < b.size() || memcmp(p, b.data(), b.size()) != 0) return 0;
      return ends_inside_char(p, long(b.size())) ? 0 : static_cast<int>(b.size());
    }
    int m = mode_re::match(pattern, p, hi_);
    return m > 0 && !ends_inside_char(p, m) ? m : 0;
  }
  // The first style whose opening expression matches at p: its match length, style in s.
  int open_at(const unsigned char* p, bool soft_test, int& s) const {
    if (!any_open_.may_start(*p)) return 0;
    for (int k = 2; k < r_.n_style_code && k < MAX_STYLE; k++) {
      int m = match(r_.op_regex[k], open_first_[k], p, soft_test, &open_literal_[k]);
      if (m > 0) {
        s = k;
        return m;
      }
    }
    return 0;
  }

  void set(const unsigned char* p, int style) {
    if (!attr_ || p >= end_ || soft(p)) return;
    unsigned char& a = attr_[p - lo_];
    put(&a, static_cast<unsigned char>((a & UNDERLINE_BITS) | (style & STYLE_BITS)));
  }
  // Every attribute write: one that is kept for taking back first saves the byte it changes.
  // It is on every path that colours a byte: inlined, with the saving out of line.
  __attribute__((always_inline)) void put(unsigned char* a, unsigned char v) {
    if (saving_ && *a != v) save(a, v);
    *a = v;
  }
  __attribute__((noinline)) void save(unsigned char* a, unsigned char v) {
    const long at = a - attr_;
    if (at == last_saved_) {
      // Written again at once (a newline that ends a style, then taken by the enclosing one):
      // its first value is kept, and when it is back to it, nothing changed there.
      if (old_.back() == v) {
        old_.pop_back();
        if (--saved_.back().second == 0) saved_.pop_back();
        changed_end_ = prev_changed_end_;
        last_saved_ = -1;
      }
      return;
    }
    prev_changed_end_ = changed_end_;
    changed_end_ = std::max(changed_end_, at + 1);
    last_saved_ = at;
    if (!saved_.empty() && saved_.back().first + saved_.back().second == at)
      saved_.back().second++;
    else
      saved_.emplace_back(at, 1);
    old_.push_back(*a);
  }
  void set_span(const unsigned char* p, long n, int style) {
    const unsigned char* e = p + std::min<long>(n, end_ - p);
    for (; p < e; p++) set(p, style);
  }
  // A hard newline that ends a match carries the style in force after it into the next line,
  // whatever style the match showed it in: the next line's colouring starts from it.
  void carry(const unsigned char* last, int style) {
    if (last < end_ && *last == '\n') set(last, style);
  }

  void previous_word(const unsigned char* p, int style);
  void color_next(const unsigned char* pos, const Keyword& e);
  bool outside(const unsigned char*& p, int& S);
};

void Automaton::previous_word(const unsigned char* p, int style) {
  if (!r_.keywords || !valid_style(style)) return;
  const unsigned char* q = p;
  while (q > lo_ && (q[-1] == 0 || q[-1] == '\t' || q[-1] == '\n' || q[-1] == ' ')) q--;
  if (q == lo_ || delim(q - 1)) return;
  const unsigned char* ws = q - 1;
  while (ws > lo_ && !delim(ws - 1)) ws--;
  learn(ws, static_cast<int>(q - ws), style);
  if (refused_) return;
  if (attr_ && attr_[ws - lo_] == 0) {
    for (const unsigned char* b = ws; b < q; b++) {
      unsigned char& a = attr_[b - lo_];
      put(&a, static_cast<unsigned char>((a & UNDERLINE_BITS) | style));
    }
  }
}

void Automaton::color_next(const unsigned char* pos, const Keyword& e) {
  Keywords* kw = r_.keywords;
  int aux = e.aux;
  if (!kw || aux == NO_MARKER || aux <= 0) return;
  if (pos > hi_) pos = hi_;
  if (aux < 100) {
    // The next word takes style aux.
    const unsigned char* q = pos;
    while (q < hi_ && is_blank(*q)) q++;
    const unsigned char* qe = word_end(q);
    if (qe == q) return;
    int n = static_cast<int>(qe - q);
    int k = learn(q, n, aux);
    if (k < 0) return;  // a full table: the table's owner tells it
    if (kw->get(k).aux != NO_MARKER) {
      if (frozen_) {
        refused_ = kw->get(k).style != aux;
        return;
      }
      table_changed();
      if (kw->get(k).style != aux) {
        // Its uses before took the old style: where they are is not known.
        may_differ_ = true;
        widen_differ_from(0, long(pos - lo_));
      }
      kw->set_style(k, aux);
    }
    if (full_pass_) return;
    // While a name is typed, each shorter prefix was learned in turn: only the whole name stays.
    // Listed keywords are never removed (nothing would bring them back).
    for (int len = n - 1; len >= 1; len--) {
      int j = kw->find(q, len);
      if (j < 0) continue;
      Keyword f = kw->get(j);
      if (f.style == aux && f.flag == -1) remove(j);
    }
    return;
  }
  // The name declared on the line (before its last ';', or before a '[' dimension) takes style
  // aux - 100.
  int style = aux - 100;
  if (!valid_style(style)) return;
  // The line's newline and its last ';' are found once per line, not once per marker: a long
  // line holds many markers.
  if (!line_nl_ || pos < line_from_ || pos > line_nl_) {
    line_from_ = pos;
    line_nl_ = static_cast<const unsigned char*>(memchr(pos, '\n', size_t(hi_ - pos)));
    if (!line_nl_) line_nl_ = hi_;
    line_semi_ = nullptr;
    for (const unsigned char* q = line_nl_; q > pos;)
      if (*--q == ';') {
        line_semi_ = q;
        break;
      }
    line_bracket_ = nullptr;
  }
  const unsigned char* semi = line_semi_ && line_semi_ >= pos ? line_semi_ : nullptr;
  if (!semi) return;
  const unsigned char* q = semi;  // the byte reached is q[-1]
  while (q > lo_ && is_blank(q[-1])) q--;
  if (q == lo_) return;
  if (q[-1] == ']') {
    // The first '[' at or after pos (before the line's last ';'), also kept for the line.
    if (!line_bracket_ || pos > line_bracket_ || pos < bracket_from_) {
      bracket_from_ = pos;
      line_bracket_ = pos;
      while (line_bracket_ < semi && *line_bracket_ != '[') line_bracket_++;
    }
    const unsigned char* br = line_bracket_;
    if (br == semi) return;
    q = br;
    while (q > lo_ && is_blank(q[-1])) q--;
    if (q == lo_) return;
  }
  if (delim(q - 1)) return;
  const unsigned char* ws = q - 1;
  while (ws > lo_ && !delim(ws - 1)) ws--;
  learn(ws, static_cast<int>(q - ws), style);
}

// One turn outside every style; p and S move on.
bool Automaton::outside(const unsigned char*& p, int& S) {
  if (inside_char(p)) {
    set(p, 0);
    p++;
    return true;
  }
  // An escaped delimiter opens nothing.
  if (*p == '\\' && p + 1 < hi_ && delim(p + 1)) {
    set(p, 0);
    set(p + 1, 0);
    p += 2;
    return true;
  }
  int s = 0;
  if (int m = open_at(p, true, s)) {
    set_span(p, m, (r_.delim_flags[s] & OPEN_SHOWN) ? s : 0);
    carry(p + m - 1, s);
    S = s;
    p += m;
    return true;
  }
  Keywords* kw = r_.keywords;
  if (!kw) {
    set(p, 0);
    p++;
    return true;
  }
  const unsigned char* we = word_end(p);
  const int wlen = static_cast<int>(we - p);
  const bool starts = wlen > 0 && starts_word(p);
  if (starts) {
    // A following word with the previous-word marker teaches this one.
    const unsigned char* q = we;
    while (q < hi_ && is_blank(*q)) q++;
    const unsigned char* qe = word_end(q);
    if (qe > q) {
      int k = find(q, static_cast<int>(qe - q));
      if (k >= 0) {
        int aux = kw->get(k).aux;
        if (aux < 0 && valid_style(-aux)) learn(p, wlen, -aux);
        if (refused_) return true;
      }
    }
    int k = find(p, wlen, true);
    if (k >= 0) {
      Keyword e = kw->get(k);
      set_span(p, wlen, e.style);
      color_next(we, e);
      S = 0;
      p = we;
      return true;
    }
  }
  if (*p == '\\') {
    set(p, 0);
    if (p + 1 < hi_) set(p + 1, 0);
    p += p + 1 < hi_ ? 2 : 1;
    return true;
  }
  // Fixed-length patterns, longest first.
  bool pattern_tried = false;
  const int np = n_patterns_;
  int i = 0;
  for (; i < np; i++) {
    const Keyword& e = patterns_[i];
    if (e.len < 1) break;
    if (e.word) {
      int m = match(e.word, pattern_first_[i], p, false);
      if (m == 0) {
        pattern_tried = true;
        continue;
      }
      long n = std::min<long>(m, end_ - p);
      set_span(p, n, e.style);
      carry(p + n - 1, 0);
      color_next(p + m, e);
      S = 0;
      p += n;
      return true;
    }
    if (hi_ - p < e.len || ends_inside_char(p, e.len)) continue;
    int k = find(p, e.len);
    if (k < 0) continue;
    Keyword f = kw->get(k);
    if (f.flag != 1) continue;
    if (f.aux < 0) previous_word(p, -f.aux);
    if (refused_) return true;
    long n = std::min<long>(e.len, end_ - p);
    set_span(p, n, f.style);
    carry(p + n - 1, 0);
    color_next(p + e.len, f);
    S = 0;
    p += n;
    return true;
  }
  // Unbounded patterns must cover the whole word.
  if (starts && i < np && patterns_[i].len == -1) {
    for (; i < np; i++) {
      const Keyword& e = patterns_[i];
      if (e.len != -1) break;
      if (e.word && match(e.word, pattern_first_[i], p, false) == wlen) {
        set_span(p, wlen, e.style);
        color_next(we, e);
        S = 0;
        p = we;
        return true;
      }
    }
  }
  if (!included_) {
    int k = one_char(p, true);
    if (k >= 0) {
      set(p, !pattern_tried && delim(p) && *p != '\n' ? kw->get(k).style : 0);
      p++;
      return true;
    }
  }
  if (pattern_tried || !starts) {
    set(p, 0);
    p++;
    return true;
  }
  set_span(p, wlen, 0);
  p = we;
  return true;
}

void Automaton::step(const unsigned char* end) {
  const unsigned char* p = p_;
  int S = S_;
  int depth = depth_;
  int* stack = stack_;
  // Without fixed-length patterns (tried at every byte), a delimiter that is no escape, opens
  // nothing and is no one-byte keyword just takes no style: such runs go in one pass.
  const bool plain_delimiters = n_patterns_ == 0 || patterns_[0].len < 1;
  while (p < end && !refused_) {
    if (rec_ && depth == 0 && p - lo_ >= next_rec_) {
      rec_->emplace_back(long(p - lo_), S);
      next_rec_ = long(p - lo_) + std::max(1L, checkpoint_every);
    }
    if (S == 0) {
      if (plain_delimiters && attr_) {
        unsigned char* a = attr_ + (p - lo_);
        for (; p < end; p++, a++) {
          unsigned char c = *p;
          if (!r_.delimiter[c] || c == '\\' || any_open_.may_start(c) ||
              (r_.keywords && one_char(p, true) >= 0) || (c >= 0x80 && !delim(p)))
            break;
          if (!(c == '\n' && *a == SOFT_BREAK)) {
            if (saving_)
              put(a, *a & UNDERLINE_BITS);
            else
              *a &= UNDERLINE_BITS;
          }
        }
        if (p >= end) break;
      }
      outside(p, S);
      continue;
    }
    const unsigned char flags = r_.delim_flags[S];
    // A run of bytes that can neither close the style, escape, nor (in a nesting style) open
    // another: they take the style in one pass.
    {
      const FirstBytes& stop = close_first_[S];
      const bool nests = flags & NESTS;
      const unsigned char* q = p;
      while (q < end) {
        unsigned char c = *q;
        if (stop.may_start(c) || c == '\\' || (nests && any_open_.may_start(c))) break;
        q++;
      }
      if (attr_) {
        unsigned char* a = attr_ + (p - lo_);
        for (; p < q; p++, a++)
          if (!(*p == '\n' && *a == SOFT_BREAK))
            put(a, static_cast<unsigned char>((*a & UNDERLINE_BITS) | (S & STYLE_BITS)));
      } else {
        p = q;
      }
      if (p >= end) break;
    }
    if (soft(p)) {
      p++;
      continue;
    }
    set(p, S);
    if (int m = match(r_.cl_regex[S], close_first_[S], p, false, &close_literal_[S])) {
      int next = depth ? stack[--depth] : 0;
      set_span(p, m, (flags & CLOSE_SHOWN) ? S : 0);
      const unsigned char* last = p + m - 1;
      S = next;
      if ((flags & OPEN_SHOWN) && !(flags & CLOSE_SHOWN)) {
        // The last byte of the close is examined again in the enclosing style (a line comment
        // closed by its newline leaves that newline to the enclosing style).
        p = last;
      } else {
        carry(last, S);
        p += m;
      }
      continue;
    }
    if (*p == '\\') {
      if (p + 1 < hi_) set(p + 1, S);
      p += p + 1 < hi_ ? 2 : 1;
      continue;
    }
    if (flags & NESTS) {
      int s = 0;
      int m = open_at(p, false, s);
      // Deeper than the stack, further openings are not taken: the text stays in its style.
      if (m > 0 && depth < STACK_SIZE) {
        set_span(p, m, (r_.delim_flags[s] & OPEN_SHOWN) ? s : 0);
        stack[depth++] = S;
        S = s;
        carry(p + m - 1, S);
        p += m;
        continue;
      }
    }
    p++;
  }
  p_ = p;
  S_ = S;
  depth_ = depth;
}

}  // namespace

void colorise(const Rules& rules, const unsigned char* lo, const unsigned char* hi,
              unsigned char* attr_lo, const unsigned char* text, const unsigned char* end,
              int style, bool full_pass, Checkpoints* record) {
  if (!lo || !hi || !attr_lo || text < lo || end > hi || text >= end) return;
  Automaton a(rules, lo, hi, attr_lo, full_pass, false);
  if (end - text > long_range) a.remember_words();
  if (record && text == lo && end == hi) {
    record->clear();
    record->lo = lo;
    record->attr = attr_lo;
    record->size = hi - lo;
    a.record_into(&record->at, checkpoint_every);
  }
  a.run(text, end, style);
}

struct Pass::State {
  Automaton a;
  State(const Rules& r, const unsigned char* lo, const unsigned char* hi, unsigned char* attr,
        bool full_pass)
      : a(r, lo, hi, attr, full_pass, false) {}
};

Pass::Pass(const Rules& rules, const unsigned char* lo, const unsigned char* hi,
           unsigned char* attr_lo, bool full_pass, Checkpoints* record, bool frozen,
           const unsigned char* from, int style)
    : state_(nullptr), hi_(hi) {
  if (!lo || !hi || !attr_lo || lo >= hi) return;
  state_ = new State(rules, lo, hi, attr_lo, full_pass);
  Automaton& a = state_->a;
  if (frozen) {
    a.freeze();
    a.keep_overwritten();
  }
  a.track_changes();
  if (hi - lo > long_range) a.remember_words();
  if (!from || from < lo || from > hi) {
    from = lo;
    style = 0;
  }
  if (record) {
    record->clear();
    record->lo = lo;
    record->attr = attr_lo;
    record->size = hi - lo;
    a.record_into(&record->at, from == lo ? checkpoint_every : long(from - lo));
    record_ = record;
  }
  a.set_end(hi);
  a.start(from, style);
}

Pass::~Pass() {
  delete state_;
}

bool Pass::step(const unsigned char* limit) {
  if (!state_) return true;
  if (limit > hi_) limit = hi_;
  if (state_->a.position() < limit && !state_->a.refused()) state_->a.step(limit);
  return state_->a.position() >= hi_ || state_->a.refused();
}

bool Pass::refused() const {
  return state_ && state_->a.refused();
}

bool Pass::may_differ() const {
  return state_ && state_->a.may_differ();
}

void Pass::take_back() {
  if (state_) state_->a.take_back();
}

const unsigned char* Pass::position() const {
  return state_ ? state_->a.position() : hi_;
}

int Pass::style() const {
  return state_ ? state_->a.style() : 0;
}

int Pass::depth() const {
  return state_ ? state_->a.depth() : 0;
}

bool Pass::differ_range(long& first, long& last) const {
  if (!state_ || !state_->a.may_differ()) return false;
  first = std::max(0L, state_->a.differ_first());
  last = std::max(first, state_->a.differ_last());
  return true;
}

void Pass::text_moved(long at, long delta) {
  if (!state_) return;
  hi_ += delta;
  state_->a.text_moved(at, delta);
  if (record_ && record_->size >= 0) record_->size += delta;
}

void Pass::restart_at(const unsigned char* p, int style) {
  if (state_ && p <= state_->a.position()) state_->a.restart_at(p, style);
}

void Pass::stop_recording() {
  if (state_) state_->a.stop_recording();
  record_ = nullptr;
}

bool Pass::changed_after(long from) const {
  return state_ && state_->a.changed_after(from);
}

void colorise_included(const Rules& rules, const unsigned char* text, const unsigned char* end) {
  if (!text || !end || text >= end) return;
  Automaton a(rules, text, end, nullptr, true, true);
  a.run(text, end, 0);
}

namespace {

// A byte that ends every scan the automaton makes forwards or backwards over words and blanks,
// in the text [lo, hi).
bool stops_scans(const Rules& rules, const unsigned char* lo, const unsigned char* p,
                 const unsigned char* hi) {
  const unsigned char c = *p;
  return c != ' ' && c != '\t' && c != '\n' && c != 0 && rules.delimiter_at(lo, p, hi);
}

// A byte of [p, e) that stops the scans, in the text [lo, hi).
bool any_stop(const Rules& rules, const unsigned char* lo, const unsigned char* p,
              const unsigned char* e, const unsigned char* hi) {
  for (; p < e; p++)
    if (stops_scans(rules, lo, p, hi)) return true;
  return false;
}

// Margin kept between a checkpoint and the changed bytes, for what the automaton reads around the
// point it stands on (keyword look-ahead, a pattern's match).
constexpr long MARGIN = 4096;

// Where the colouring of a line starts again after an edit, and the checkpoints of the colouring
// before the edit that stay on either side of the new run.
struct Restart {
  const unsigned char* p;  // the restart point
  int style;               // the style in force there
  size_t keep;             // the checkpoints before p, kept as they are
  size_t later;  // the first old checkpoint where the new colouring may be found in the same state
};

// For the line that starts at s in `style`, an edit at `from` whose changed bytes ended at old_t
// (an offset from lo) before it, and the checkpoints `at`: the last checkpoint after s, MARGIN or
// more before the edit, with a byte that stops the automaton's scans between it and the edit; or
// s itself, when there is none or when names_kept() says that the declared-name markers before
// that checkpoint may now take another name (they would not be run again).
template <class NamesKept>
Restart restart_point(const Rules& rules, const std::vector<std::pair<long, int>>& at,
                      const unsigned char* lo, const unsigned char* hi, const unsigned char* s,
                      int style, const unsigned char* from, long old_t, NamesKept names_kept) {
  const long f = from - lo;
  Restart r{s, style, 0, 0};
  while (r.keep < at.size() && at[r.keep].first < s - lo) r.keep++;
  if (r.keep < at.size() && at[r.keep].first <= f - MARGIN && names_kept()) {
    // The last one, sought backwards: a stop between a checkpoint and the edit lies before the
    // next checkpoint or after it, so each stretch is scanned once (a long line without stops
    // is crossed once, not once per checkpoint).
    size_t i = r.keep;
    while (i < at.size() && at[i].first <= f - MARGIN) i++;
    const unsigned char* clear = from;  // [clear, from) holds no stop
    while (i-- > r.keep) {
      const unsigned char* c = lo + at[i].first;
      if (c <= s) break;
      if (any_stop(rules, lo, c, clear, hi)) {
        r.p = c;
        r.style = at[i].second;
        break;
      }
      clear = c;
    }
  }
  while (r.keep < at.size() && at[r.keep].first < r.p - lo) r.keep++;
  r.later = r.keep;
  while (r.later < at.size() && at[r.later].first < old_t + MARGIN) r.later++;
  return r;
}

}  // namespace

bool colorise_line(const Rules& rules, const unsigned char* lo, const unsigned char* hi,
                   unsigned char* attr_lo, const unsigned char* point, const unsigned char* from,
                   const unsigned char* to, Checkpoints* cps, bool colour_rest) {
  if (!lo || !hi || !attr_lo || point < lo || point > hi) {
    if (cps) cps->clear();
    return false;
  }
  auto hard_newline = [&](const unsigned char* q) {
    return *q == '\n' && attr_lo[q - lo] != SOFT_BREAK;
  };
  // The line's bounds are found by memrchr and memchr: a long line is crossed at every key.
  const unsigned char* s = point;
  while (s > lo) {
    auto nl = static_cast<const unsigned char*>(memrchr(lo, '\n', size_t(s - lo)));
    if (!nl) {
      s = lo;
      break;
    }
    if (hard_newline(nl)) {
      s = nl + 1;
      break;
    }
    s = nl;
  }
  int style = s > lo ? attr_lo[s - 1 - lo] & STYLE_BITS : 0;
  // Only a delimited style is carried from line to line.
  if (style < 2 || style >= rules.n_style_code) style = 0;
  const unsigned char* e = point;
  while (e < hi) {
    auto nl = static_cast<const unsigned char*>(memchr(e, '\n', size_t(hi - e)));
    if (!nl) {
      e = hi;
      break;
    }
    e = nl;
    if (hard_newline(nl)) break;
    e++;
  }
  if (e < hi) e++;
  if (s == e) {
    if (cps) cps->clear();
    return false;
  }
  const long size = hi - lo;
  // The checkpoints can be used when they belong to this buffer and the edit lies in the line.
  const bool usable = cps && cps->lo == lo && cps->attr == attr_lo && cps->size >= 0 && from &&
                      to && from <= to && s <= from && to <= e;
  const long removed = usable ? (to - from) - (size - cps->size) : -1;
  if (!usable || removed < 0 || from - lo + removed > cps->size) {
    if (cps) cps->clear();
    const unsigned char before = attr_lo[e - 1 - lo];
    colorise(rules, lo, hi, attr_lo, s, e, style, false);
    if (attr_lo[e - 1 - lo] == before) return false;
    if (colour_rest) colorise(rules, lo, hi, attr_lo, lo, hi, 0, true, cps);
    return true;
  }
  const long delta = size - cps->size;
  const long old_t = from - lo + removed;
  std::vector<std::pair<long, int>>& at = cps->at;
  // A declared-name marker before the restart point would take the name before the line's last
  // ';' again: restart there only when the edit cannot have changed that name.
  auto names_kept = [&] {
    if (!rules.keywords) return true;
    const unsigned char* semi = e;
    while (semi > s && semi[-1] != ';') semi--;
    if (semi == s) return removed == 0;
    const unsigned char* q = semi - 1;  // the ';'
    if (q < from) return removed == 0;  // a removed ';' may have been the last one
    while (q > s && (q[-1] == ' ' || q[-1] == '\t')) q--;
    const unsigned char* ws = q;
    while (ws > s && !rules.delimiter_at(lo, ws - 1, hi)) ws--;
    return q > s && q[-1] != ']' && ws > to;
  };
  const Restart r = restart_point(rules, at, lo, hi, s, style, from, old_t, names_kept);
  const unsigned char* restart = r.p;
  size_t keep = r.keep, later = r.later;
  std::vector<std::pair<long, int>> fresh;
  Automaton a(rules, lo, hi, attr_lo, false, false);
  if (e - restart > long_range) a.remember_words();
  a.set_end(e);
  a.start(restart, r.style);
  a.record_into(&fresh, restart - lo);
  const unsigned char before = attr_lo[e - 1 - lo];
  long settled_at = -1;
  // Whether a stop lies between the edit and a checkpoint, found once: [to, clear) has none.
  const unsigned char* clear = to;
  bool stopped = false;
  for (size_t i = later; i < at.size(); i++) {
    const unsigned char* c = lo + at[i].first + delta;
    if (c >= e) break;
    if (c < a.position()) continue;
    if (!stopped) {
      stopped = any_stop(rules, lo, clear, c, hi);
      clear = c;
      if (!stopped) continue;
    }
    a.step(c);
    if (a.position() == c && a.depth() == 0 && a.style() == at[i].second) {
      settled_at = at[i].first;
      later = i;
      break;
    }
  }
  if (settled_at < 0) {
    a.step(e);
    while (later < at.size() && at[later].first + delta < e - lo) later++;
    settled_at = later < at.size() ? at[later].first : cps->size;
  }
  // Checkpoints before the restart, those of this run, then the old ones from where it settled.
  std::vector<std::pair<long, int>> next(at.begin(), at.begin() + long(keep));
  for (const auto& c : fresh)
    if (c.first < settled_at + delta) next.push_back(c);
  for (size_t i = later; i < at.size(); i++)
    if (at[i].first >= settled_at) next.emplace_back(at[i].first + delta, at[i].second);
  at.swap(next);
  cps->size = size;
  if (a.position() < e || attr_lo[e - 1 - lo] == before) return false;
  if (colour_rest) colorise(rules, lo, hi, attr_lo, lo, hi, 0, true, cps);
  return true;
}

namespace {

// The name that the declared-name markers of the line [s, e) (e its newline or the end) take:
// the word before its last ';' (none when there is no ';' or no word there). False when a ']'
// there makes the name depend on each marker's place.
bool declared_name(const Rules& rules, const unsigned char* lo, const unsigned char* hi,
                   const unsigned char* s, const unsigned char* e, const unsigned char*& name,
                   int& n) {
  name = nullptr;
  n = 0;
  auto semi = static_cast<const unsigned char*>(memrchr(s, ';', size_t(e - s)));
  if (!semi) return true;
  const unsigned char* q = semi;
  while (q > lo && is_blank(q[-1])) q--;
  if (q == lo) return true;
  if (q[-1] == ']') return false;
  if (rules.delimiter_at(lo, q - 1, hi)) return true;
  const unsigned char* ws = q - 1;
  while (ws > lo && !rules.delimiter_at(lo, ws - 1, hi)) ws--;
  name = ws;
  n = static_cast<int>(q - ws);
  return true;
}

}  // namespace

bool colorise_edit(const Rules& rules, const unsigned char* lo, const unsigned char* hi,
                   unsigned char* attr_lo, const unsigned char* from, const unsigned char* to,
                   Checkpoints* cps, const unsigned char* bound, EditStart* restart_out) {
  if (!lo || !hi || !attr_lo || from < lo || to < from || to > hi) {
    if (cps) cps->clear();
    return false;
  }
  bool nesting = false;
  for (int k = 2; k < rules.n_style_code && k < MAX_STYLE; k++)
    if (rules.op_regex[k] && *rules.op_regex[k] && (rules.delim_flags[k] & NESTS)) nesting = true;
  auto hard_newline = [&](const unsigned char* q) {
    return *q == '\n' && attr_lo[q - lo] != SOFT_BREAK;
  };
  // The end of the line holding q (just after its hard newline), or hi.
  auto line_end = [&](const unsigned char* q) {
    while (q < hi) {
      auto nl = static_cast<const unsigned char*>(memchr(q, '\n', size_t(hi - q)));
      if (!nl) return hi;
      if (hard_newline(nl)) return nl + 1;
      q = nl + 1;
    }
    return hi;
  };
  // The start of the line holding q (just after the hard newline before it), or lo.
  auto line_start = [&](const unsigned char* q) {
    while (q > lo) {
      auto nl = static_cast<const unsigned char*>(memrchr(lo, '\n', size_t(q - lo)));
      if (!nl) return lo;
      if (hard_newline(nl)) return nl + 1;
      q = nl;
    }
    return lo;
  };
  auto carried = [&](unsigned char a) {
    int style = a & STYLE_BITS;
    return style < 2 || style >= rules.n_style_code ? 0 : style;
  };
  // A line start tells the style in force but not the styles enclosing it: with nesting styles
  // the colouring starts from a line start where no style is in force (none encloses it then).
  const unsigned char* s = line_start(from);
  if (nesting)
    while (s > lo && carried(attr_lo[s - 1 - lo]) != 0) s = line_start(s - 1);
  const int first_style = s > lo ? carried(attr_lo[s - 1 - lo]) : 0;

  // The checkpoints of the colouring before the edit, when they belong to this buffer: one well
  // before the edit can be the start instead of the line's, and one well after it where the new
  // colouring arrives in the same state ends the work, both inside a long line.
  const long size = hi - lo;
  const bool usable = cps && cps->lo == lo && cps->attr == attr_lo && cps->size >= 0;
  const long delta = usable ? size - cps->size : 0;
  const long removed = (to - from) - delta;
  const long old_t = from - lo + removed;
  std::vector<std::pair<long, int>> none;
  std::vector<std::pair<long, int>>& at =
      usable && removed >= 0 && old_t <= cps->size ? cps->at : none;
  if (cps && &at == &none) cps->clear();
  // Declared-name markers before the restart point are not run again: that is right only when
  // the name that the edited line now gives them is in the table already.
  auto names_kept = [&] {
    const unsigned char* ls = line_start(from);
    const unsigned char* e_new = line_end(from);
    if (e_new > ls && e_new[-1] == '\n' && hard_newline(e_new - 1)) e_new--;
    const unsigned char* name = nullptr;
    int n = 0;
    return declared_name(rules, lo, hi, ls, e_new, name, n) &&
           (n == 0 || (rules.keywords && rules.keywords->find(name, n) >= 0));
  };
  const Restart r = restart_point(rules, at, lo, hi, s, first_style, from, old_t, names_kept);
  const unsigned char* const restart = r.p;
  const int restart_style = r.style;
  const size_t keep = r.keep, later = r.later;

  // Lines ending after the changed bytes still hold the colouring from before the edit: the
  // first one whose end is reached in the state it had then ends the work. The old attributes
  // are kept for a window that doubles until that happens; writes stay inside the window.
  const unsigned char* e0 = line_end(to);
  const unsigned char* w = hi - e0 > 65536 ? e0 + 65536 : hi;
  std::vector<unsigned char> old(attr_lo + (restart - lo), attr_lo + (w - lo));
  std::vector<std::pair<long, int>> fresh;
  for (;;) {
    fresh.clear();
    Automaton a(rules, lo, hi, attr_lo, true, false);
    if (w - restart > long_range) a.remember_words();
    a.set_end(w);
    a.start(restart, restart_style);
    if (&at != &none) a.record_into(&fresh, restart - lo);
    const unsigned char* limit = e0;
    size_t next = later;
    long settled = -1;  // where the new colouring was found in the old one's state (new offset)
    // Whether a stop lies between the edit and a checkpoint, found once: [to, clear) has none.
    const unsigned char* clear = to;
    bool stopped = false;
    auto stop_before = [&](const unsigned char* c) {
      if (!stopped && c > clear) {
        stopped = any_stop(rules, lo, clear, c, hi);
        clear = c;
      }
      return stopped;
    };
    for (;;) {
      // The next checkpoint ahead: one reached without settling is passed, or the step to it
      // would go nowhere.
      while (next < at.size() && lo + at[next].first + delta <= a.position()) next++;
      const unsigned char* cp = next < at.size() ? lo + at[next].first + delta : hi;
      const unsigned char* stop = std::min(limit, cp);
      if (bound) stop = std::min(stop, bound);
      if (stop > w) break;
      a.step(stop);
      const unsigned char* p = a.position();
      if (next < at.size() && p == cp && a.depth() == 0 && a.style() == at[next].second &&
          stop_before(cp)) {
        settled = cp - lo;
        break;
      }
      if (p >= hi) {
        settled = size;
        break;
      }
      if (p == limit && a.depth() == 0) {
        unsigned char before = old[size_t(limit - 1 - restart)];
        if (attr_lo[limit - 1 - lo] == before && a.style() == carried(before) &&
            (!nesting || a.style() == 0)) {
          settled = limit - lo;
          break;
        }
      }
      if (bound && p >= bound) {
        // The colouring from before ends here: what follows is the pass's to make.
        if (restart_out) *restart_out = EditStart{restart, restart_style};
        if (cps) cps->clear();
        return false;
      }
      if (p >= limit) {
        limit = line_end(std::max(p, limit));
        if (limit == hi && w == hi) {
          a.step(hi);
          settled = size;
          break;
        }
      }
    }
    if (settled >= 0) {
      if (&at != &none) {
        // Checkpoints before the restart, those of this run, then the old ones from where it
        // settled.
        std::vector<std::pair<long, int>> kept(at.begin(), at.begin() + long(keep));
        for (const auto& c : fresh)
          if (c.first < settled) kept.push_back(c);
        for (size_t i = keep; i < at.size(); i++)
          if (at[i].first + delta >= settled && at[i].first >= old_t)
            kept.emplace_back(at[i].first + delta, at[i].second);
        at.swap(kept);
        cps->size = size;
      }
      return true;
    }
    // Not settled inside the window: twice as wide, from the start again.
    const unsigned char* wider =
        hi - restart > 2 * (w - restart) ? restart + 2 * (w - restart) : hi;
    old.insert(old.end(), attr_lo + (w - lo), attr_lo + (wider - lo));
    w = wider;
  }
}

void clear_styles(const unsigned char* lo, const unsigned char* hi, unsigned char* attr_lo) {
  if (!lo || !hi || !attr_lo) return;
  for (const unsigned char* p = lo; p < hi; p++) {
    unsigned char& a = attr_lo[p - lo];
    if (*p == '\n' && a == SOFT_BREAK) continue;
    a &= UNDERLINE_BITS;
  }
}

std::vector<std::string> include_names(const unsigned char* text, const unsigned char* end,
                                       const char* directive) {
  std::vector<std::string> names;
  if (!text || !end || !directive || !*directive) return names;
  // The alternatives, at most 32, and whether each has a group to take the name from.
  std::vector<std::string> alts;
  for (const char* p = directive; alts.size() < 32;) {
    const char* bar = strchr(p, '|');
    alts.emplace_back(p, bar ? bar : p + strlen(p));
    if (!bar) break;
    p = bar + 1;
  }
  const unsigned char* line = text;
  for (int n = 0; n < 100 && line < end; n++) {
    const unsigned char* nl =
        static_cast<const unsigned char*>(memchr(line, '\n', size_t(end - line)));
    if (!nl) break;  // a last line without its newline is not examined
    for (const std::string& alt : alts) {
      const unsigned char* group = line;
      // The line is matched as a string that ends at its newline.
      int m = mode_re::match(alt.c_str(), line, nl, &group);
      if (m <= 0) continue;
      if (alt.find("\\(") != std::string::npos && alt.find("\\)") != std::string::npos &&
          m <= 255 && group >= line && group + m <= nl)
        names.emplace_back(reinterpret_cast<const char*>(group), size_t(m));
      break;
    }
    line = nl + 1;
  }
  return names;
}

}  // namespace colour
