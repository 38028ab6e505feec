// The regular-expression engine: compiling, matching with a memoised fallback, substitution.
#include "text/logic/regex.h"

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/logic/utf8_chars.h"

namespace regex {

const char* const NO_PREVIOUS = "No previous regular expression";
const char* const TOO_LONG = "Regular expression too long";
const char* const UNMATCHED_OPEN = "unmatched \\(";
const char* const UNMATCHED_CLOSE = "unmatched \\)";
const char* const MISSING_BRACKET = "missing ]";
const char* const TOO_MANY_PAIRS = "too many \\(\\) pairs";
const char* const TEMPLATE_TOO_LONG = "re too long.";
const char* const GAVE_UP = "Regular expression too complex";

namespace {

// One instruction. The stored form of the program (an opcode byte and its
// operands) is only counted, for the size limit; matching uses this form, in
// which a class is a set of 256 bits and may hold any number of members.
struct Insn {
  unsigned char op = 0;    // RegexOp without STAR
  unsigned char star = 0;  // the item is starred
  unsigned char arg = 0;   // CHAR: the byte; group marks and BACKREF: the group
  // CHAR of a character kept as UTF-8, written in the pattern: its bytes (arg is the first).
  unsigned char seq_len = 0;
  unsigned char seq[4] = {0, 0, 0, 0};
  bool valid = true;      // BACKREF: its group closed before it, else it never matches
  short cls = -1;         // CLASS, NOT_CLASS: index in classes
  short star_index = -1;  // starred items: their rank, which keys the memo
};

struct ClassSet {
  uint64_t bits[4];
  void clear() { bits[0] = bits[1] = bits[2] = bits[3] = 0; }
  void add(unsigned char c) { bits[c >> 6] |= uint64_t(1) << (c & 63); }
  bool has(unsigned char c) const { return (bits[c >> 6] >> (c & 63)) & 1; }
};

// Every instruction takes at least one byte of the stored form.
constexpr int MAX_INSNS = PROGRAM_SIZE;
// A class takes at least three bytes (opcode, count, one member).
constexpr int MAX_CLASSES = PROGRAM_SIZE / 3 + 1;

// The groups whose records decide what can match from a starred item on: those
// opened before it and read by a back-reference at or after it.
struct StarGroups {
  int n = 0;
  unsigned char group[MAX_GROUPS];
  bool closed[MAX_GROUPS];  // closed before the item: its end counts too
};

Insn prog[MAX_INSNS];
int n_insns = 0;  // 0: no valid program
ClassSet classes[MAX_CLASSES];
int n_classes = 0;
StarGroups star_groups[MAX_INSNS];
int n_stars = 0;
bool valid_backrefs = false;
bool circf = false;
// The plain bytes every match of an expression not anchored at ^ begins with.
std::string prefix;
int numbra_ = 0;

const unsigned char* braslist[MAX_GROUPS];
const unsigned char* braelist[MAX_GROUPS];

unsigned char replace_buf[TEMPLATE_SIZE];
unsigned char replace_att[TEMPLATE_SIZE];
int replace_len = 0;
std::string genbuf;

ExecStatus status = ExecStatus::NO_MATCH;
uint64_t exec_steps = 0;
bool force_memo = false;
// The plain search of the expression compiled last ran out of budget once: its later execs
// (a buffer search runs one per line) start with the memo, which answers the same, instead
// of spending that budget again on every line.
bool memo_first = false;

const char* fail(const char* why) {
  n_insns = 0;
  prefix.clear();
  numbra_ = 0;
  return why;
}

// Records, per starred item, the groups its memo key must hold.
void analyse_program() {
  memo_first = false;
  int start_at[MAX_GROUPS], end_at[MAX_GROUPS], last_ref[MAX_GROUPS];
  for (int g = 0; g < MAX_GROUPS; g++) start_at[g] = end_at[g] = last_ref[g] = -1;
  valid_backrefs = false;
  for (int i = 0; i < n_insns; i++) {
    const Insn& in = prog[i];
    if (in.op == GROUP_START) start_at[in.arg] = i;
    if (in.op == GROUP_END) end_at[in.arg] = i;
    if (in.op == BACKREF && in.valid) {
      last_ref[in.arg] = i;
      valid_backrefs = true;
    }
  }
  prefix.clear();
  for (int i = 0; i < n_insns && !circf; i++) {
    const Insn& in = prog[i];
    if (in.op == GROUP_START || in.op == GROUP_END) continue;  // they take no byte
    if (in.op != CHAR || in.star) break;
    if (in.seq_len)
      prefix.append(reinterpret_cast<const char*>(in.seq), in.seq_len);
    else
      prefix += static_cast<char>(in.arg);
  }
  n_stars = 0;
  for (int i = 0; i < n_insns; i++) {
    Insn& in = prog[i];
    if (!in.star) continue;
    in.star_index = short(n_stars);
    StarGroups& sg = star_groups[n_stars++];
    sg.n = 0;
    for (int g = 0; g < MAX_GROUPS; g++) {
      if (start_at[g] < 0 || start_at[g] >= i || last_ref[g] < i) continue;
      sg.group[sg.n] = static_cast<unsigned char>(g);
      sg.closed[sg.n] = end_at[g] < i;
      sg.n++;
    }
  }
}

}  // namespace

// ---------------------------------------------------------------- compiling

const char* my_re_comp(const char* pattern) {
  numbra_ = 0;
  if (!pattern || !*pattern) return n_insns ? nullptr : NO_PREVIOUS;
  n_insns = 0;
  n_classes = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(pattern);
  const size_t len = strlen(pattern);
  size_t i = 0;
  circf = p[0] == '^';
  if (circf) i = 1;

  int size = 0;           // bytes of the stored form so far, without the end
  int count = 0;          // instructions so far
  int last = -1;          // the item a `*` would star; -1 at the start and after a group mark
  int stack[MAX_GROUPS];  // groups still open
  int sp = 0;
  bool closed[MAX_GROUPS] = {};
  int groups = 0;
  // The CHAR of a lead byte whose continuation bytes may follow in the pattern, and how many
  // bytes its character has: once they are all there, the CHARs become one, for that character.
  int seq_at = -1;
  int seq_need = 0;

  auto fits = [&size]() { return size + 2 <= PROGRAM_SIZE; };
  auto emit = [&](unsigned char op, unsigned char arg, int bytes) -> Insn& {
    Insn& in = prog[count++];
    in = Insn();
    in.op = op;
    in.arg = arg;
    size += bytes;
    return in;
  };

  while (i < len) {
    unsigned char c = p[i++];
    bool plain = false;  // a byte that stands for itself
    switch (c) {
      case '.':
        last = count;
        emit(ANY, 0, 1);
        break;
      case '*':
        if (last < 0) {
          last = count;
          emit(CHAR, '*', 2);
        } else {
          prog[last].star = 1;
        }
        break;
      case '$':
        if (i == len) {
          last = -1;
          emit(TEXT_END, 0, 1);
        } else {
          last = count;
          emit(CHAR, '$', 2);
        }
        break;
      case '[': {
        bool negated = i < len && p[i] == '^';
        if (negated) i++;
        if (n_classes >= MAX_CLASSES) return fail(TOO_LONG);
        last = count;
        Insn& in = emit(negated ? NOT_CLASS : CLASS, 0, 2);
        in.cls = short(n_classes);
        ClassSet& set = classes[n_classes++];
        set.clear();
        if (!fits()) return fail(TOO_LONG);
        auto add = [&](unsigned char m) {
          set.add(m);
          size++;
          return fits();
        };
        if (i == len) return fail(MISSING_BRACKET);
        unsigned char prev = p[i++];  // the first byte is always a member
        if (!add(prev)) return fail(TOO_LONG);
        for (;;) {
          if (i == len) return fail(MISSING_BRACKET);
          unsigned char m = p[i++];
          if (m == ']') break;
          if (m == '-' && i < len && p[i] != ']') {
            // A range, its ends compared as signed bytes: one that runs downwards
            // or across 0x7F adds only its upper end. The upper end is then
            // added once more, as the member it also is.
            unsigned char hi = p[i++];
            for (int v = int(static_cast<signed char>(prev)) + 1;
                 v <= int(static_cast<signed char>(hi)); v++)
              if (!add(static_cast<unsigned char>(v))) return fail(TOO_LONG);
            m = hi;
          }
          if (!add(m)) return fail(TOO_LONG);
          prev = m;
        }
        break;
      }
      case '\\': {
        if (i == len) {
          // A lone backslash at the end stands for itself.
          last = count;
          emit(CHAR, '\\', 2);
          break;
        }
        unsigned char e = p[i++];
        if (e == '(') {
          if (groups >= MAX_GROUPS) return fail(TOO_MANY_PAIRS);
          last = -1;
          emit(GROUP_START, static_cast<unsigned char>(groups), 2);
          stack[sp++] = groups++;
          numbra_ = groups;
        } else if (e == ')') {
          if (sp == 0) return fail(UNMATCHED_CLOSE);
          int g = stack[--sp];
          last = -1;
          emit(GROUP_END, static_cast<unsigned char>(g), 2);
          closed[g] = true;
        } else if (e >= '1' && e <= '9') {
          int g = e - '1';
          last = count;
          // A reference to a group not closed yet can never match: its end is
          // recorded only past the reference itself.
          emit(BACKREF, static_cast<unsigned char>(g), 2).valid = closed[g];
        } else {
          last = count;
          emit(CHAR, e, 2);
        }
        break;
      }
      default:
        last = count;
        emit(CHAR, c, 2);
        plain = true;
        if (seq_at >= 0 && (c & 0xC0) == 0x80) {
          if (count - seq_at == seq_need) {
            Insn& lead = prog[seq_at];
            for (int k = 0; k < seq_need; k++) lead.seq[k] = prog[seq_at + k].arg;
            lead.seq_len = static_cast<unsigned char>(seq_need);
            count = seq_at + 1;
            last = seq_at;
            seq_at = -1;
          }
        } else {
          seq_at = c >= 0xC0 && c < 0xF8 ? count - 1 : -1;
          seq_need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        }
        break;
    }
    if (!plain) seq_at = -1;
    if (!fits()) return fail(TOO_LONG);
  }
  if (sp > 0) return fail(UNMATCHED_OPEN);
  emit(END, 0, 2);
  n_insns = count;
  analyse_program();
  return nullptr;
}

// ---------------------------------------------------------------- matching

namespace {

// One exec over [begin, end). First the plain backtracking search under a step
// budget; when that runs out, the same search again with a memo of the starred
// items that failed at a position. Without back-references whether a starred
// item can lead to a match from a position depends on nothing else, so the memo
// only prunes branches known to fail: the first match found, its groups
// included, is the plain search's. With back-references the key also holds the
// records of the groups that matter there.
class Matcher {
 public:
  Matcher(const unsigned char* begin, const unsigned char* end) : begin_(begin), end_(end) {}

  const unsigned char* run(const unsigned char*& match_start) {
    const uint64_t n = uint64_t(end_ - begin_) + 1;
    const uint64_t m = uint64_t(n_insns) + 1;
    exec_steps = 0;
    const bool memo_at_once = force_memo || memo_first;
    for (int attempt = 0; attempt < 2; attempt++) {
      memo_ = (attempt == 0) == memo_at_once;
      if (!memo_ && force_memo) break;
      if (memo_) {
        budget_ = 1000000 + 64 * (m + 1) * (n + 1);
        if (!valid_backrefs) {
          uint64_t bits = uint64_t(n_stars) * n;
          if (bits > (uint64_t(1) << 30)) {
            if (memo_at_once && !force_memo) continue;  // the memo would not fit: plainly
            break;
          }
          dense_.assign(size_t((bits + 63) / 64), 0);
        }
      } else {
        // Proportional to what an answer needs: every instruction at every
        // position a few times over. Comparing a back-reference's text counts a
        // step per 32 bytes, the speed at which memcmp runs.
        budget_ = 1000000 + 32 * m * n;
      }
      steps_ = 0;
      gave_up_ = false;
      clear_groups();
      const unsigned char* start = nullptr;
      const unsigned char* r = search(start);
      exec_steps += steps_;
      if (r) {
        status = ExecStatus::MATCH;
        match_start = start;
        return r;
      }
      if (!gave_up_) {
        status = ExecStatus::NO_MATCH;
        return nullptr;
      }
      // A memo that gave up (it also stops at a bound on its size) leaves the plain search
      // its turn, as in the first order.
      if (!memo_) memo_first = true;
    }
    status = ExecStatus::TOO_COMPLEX;
    return nullptr;
  }

 private:
  const unsigned char* begin_;
  const unsigned char* end_;
  uint64_t steps_ = 0;
  uint64_t budget_ = 0;
  bool gave_up_ = false;
  bool memo_ = false;
  std::vector<uint64_t> dense_;
  // With back-references: failed (context * MAX_INSNS + item, position) pairs.
  struct PairHash {
    size_t operator()(const std::pair<uint64_t, uint64_t>& k) const {
      uint64_t h = k.first * 0x9E3779B97F4A7C15ull + k.second;
      return size_t(h ^ (h >> 29));
    }
  };
  std::unordered_set<std::pair<uint64_t, uint64_t>, PairHash> keyed_;
  std::unordered_map<std::string, uint64_t> contexts_;
  size_t memo_bytes_ = 0;
  static constexpr size_t MAX_MEMO_BYTES = size_t(64) << 20;
  // Bytes of a back-reference's text compared per step.
  static constexpr uint64_t BYTES_PER_STEP = 32;

  bool tick(uint64_t n) {
    steps_ += n;
    if (steps_ > budget_) gave_up_ = true;
    return !gave_up_;
  }

  const unsigned char* search(const unsigned char*& start) {
    if (circf) {
      const unsigned char* r = advance(0, begin_);
      if (r) start = begin_;
      return r;
    }
    if (prog[0].op == CHAR && !prog[0].star) {
      // Only where the first literal byte stands.
      const unsigned char* p = begin_;
      while (p < end_) {
        p = static_cast<const unsigned char*>(memchr(p, prog[0].arg, size_t(end_ - p)));
        if (!p) return nullptr;
        if (inside(p)) {
          p++;
          continue;
        }
        if (const unsigned char* r = advance(0, p)) {
          start = p;
          return r;
        }
        if (gave_up_) return nullptr;
        p++;
      }
      return nullptr;
    }
    if ((prog[0].op == CLASS || prog[0].op == NOT_CLASS) && !prog[0].star) {
      // Likewise where a byte of the first class stands: elsewhere an attempt
      // fails at once, without touching any record.
      for (const unsigned char* p = begin_; p < end_; p++) {
        if (inside(p) || !take(prog[0], p)) continue;
        if (const unsigned char* r = advance(0, p)) {
          start = p;
          return r;
        }
        if (gave_up_) return nullptr;
      }
      return nullptr;
    }
    // Every position, the end included: an expression that can match nothing
    // matches there.
    for (const unsigned char* p = begin_;; p++) {
      if (p == end_ || !inside(p))
        if (const unsigned char* r = advance(0, p)) {
          start = p;
          return r;
        }
      if (gave_up_ || p == end_) return nullptr;
    }
  }

  // A character kept as UTF-8 (utf8_chars) is one character outside Latin-1: no match starts or
  // ends inside one, and an item takes it whole or not at all.
  bool inside(const unsigned char* p) const { return utf8_chars::inside(begin_, p, end_); }
  // The character at p of the text: its length.
  int length_at(const unsigned char* p) const { return utf8_chars::char_length(p, end_); }
  // The character before p, at or after lo: its length.
  static int length_before(const unsigned char* lo, const unsigned char* p) {
    return utf8_chars::char_length_before(lo, p);
  }
  // The bytes the one-character item takes at p: those of the character there, 0 when it does
  // not take it. `.` and a negated class take a kept character, a CHAR only the same one written
  // in the pattern, a class never.
  int take(const Insn& in, const unsigned char* p) const {
    if (p >= end_) return 0;
    const int n = length_at(p);
    switch (in.op) {
      case CHAR:
        if (in.seq_len) return n == in.seq_len && memcmp(p, in.seq, size_t(n)) == 0 ? n : 0;
        return n == 1 && *p == in.arg ? 1 : 0;
      case ANY:
        return n;
      case CLASS:
        return n == 1 && classes[in.cls].has(*p) ? 1 : 0;
      case NOT_CLASS:
        return n > 1 || !classes[in.cls].has(*p) ? n : 0;
      default:
        return 0;
    }
  }

  const unsigned char* advance(int pc, const unsigned char* lp) {
    for (;; pc++) {
      if (!tick(1)) return nullptr;
      const Insn& in = prog[pc];
      if (in.star) return star(pc, lp);
      switch (in.op) {
        case GROUP_START:
          braslist[in.arg] = lp;
          break;
        case GROUP_END:
          braelist[in.arg] = lp;
          break;
        case CHAR:
        case ANY:
        case CLASS:
        case NOT_CLASS: {
          const int k = take(in, lp);
          if (!k) return nullptr;
          lp += k;
          break;
        }
        case TEXT_END:
          if (lp != end_) return nullptr;
          break;
        case END:
          return lp;
        case BACKREF: {
          size_t n = 0;
          const unsigned char* s = group_text(in, n);
          if (!s || size_t(end_ - lp) < n || memcmp(lp, s, n) != 0) return nullptr;
          if (inside(lp + n)) return nullptr;
          if (!tick(n / BYTES_PER_STEP)) return nullptr;
          lp += n;  // a group that recorded nothing matches nothing, here
          break;
        }
        default:
          return nullptr;
      }
    }
  }

  static const unsigned char* group_text(const Insn& in, size_t& n) {
    if (!in.valid) return nullptr;
    const unsigned char* s = braslist[in.arg];
    const unsigned char* e = braelist[in.arg];
    if (!s || !e || e < s) return nullptr;
    n = size_t(e - s);
    return s;
  }

  // A starred item at lp: its longest run first, then each shorter one.
  const unsigned char* star(int pc, const unsigned char* lp) {
    const Insn& in = prog[pc];
    const int j = in.star_index;
    // The records a memo entry here depends on stay as they are while this item
    // runs: later instructions write only groups opened after it, or the end of
    // a group still open, which the entry does not hold.
    const uint64_t ctx = memo_ ? context(j) : 0;
    if (gave_up_) return nullptr;
    if (in.op == BACKREF) {
      size_t n = 0;
      const unsigned char* s = group_text(in, n);
      if (!s) return nullptr;
      if (memo_ && failed(j, ctx, lp)) return nullptr;
      size_t copies = 0;
      const unsigned char* q = lp;
      if (n > 0)
        while (size_t(end_ - q) >= n && memcmp(q, s, n) == 0) {
          q += n;
          copies++;
        }
      if (!tick(copies + copies * n / BYTES_PER_STEP)) return nullptr;
      for (;;) {
        if (!inside(q)) {
          const unsigned char* r = advance(pc + 1, q);
          if (r || gave_up_) return r;
        }
        if (copies == 0) break;
        q -= n;
        copies--;
      }
      if (memo_) mark(j, ctx, lp);
      return nullptr;
    }
    if (!memo_) {
      const unsigned char* e = lp;
      if (in.op == ANY)
        e = end_;
      else
        for (int k; (k = take(in, e)) > 0;) e += k;
      if (!tick(uint64_t(e - lp))) return nullptr;
      for (const unsigned char* q = e;; q -= length_before(lp, q)) {
        const unsigned char* r = advance(pc + 1, q);
        if (r || gave_up_) return r;
        if (q == lp) return nullptr;
      }
    }
    // Memoised: a run from a later position of the same run ends where this one
    // does, so when the item already failed from top + 1 every length beyond top
    // has been tried; only the shorter ones remain.
    if (failed(j, ctx, lp)) return nullptr;
    const unsigned char* top = lp;
    for (int k; (k = take(in, top)) > 0 && !failed(j, ctx, top + k);) top += k;
    if (!tick(uint64_t(top - lp))) return nullptr;
    for (const unsigned char* q = top;; q -= length_before(lp, q)) {
      const unsigned char* r = advance(pc + 1, q);
      if (r || gave_up_) return r;
      mark(j, ctx, q);
      if (q == lp) return nullptr;
    }
  }

  // The records that decide what a starred item can still match, interned: an
  // open group counts by where it started, a closed one by its text, which is
  // all a back-reference reads of it. 0 when no record matters there.
  uint64_t context(int j) {
    const StarGroups& sg = star_groups[j];
    if (!valid_backrefs || sg.n == 0) return 0;
    std::string k;
    auto put = [&k](int64_t v) { k.append(reinterpret_cast<const char*>(&v), sizeof v); };
    for (int i = 0; i < sg.n; i++) {
      int g = sg.group[i];
      const unsigned char* s = braslist[g];
      const unsigned char* e = braelist[g];
      if (!sg.closed[i]) {
        put(s ? s - begin_ : -1);
      } else if (!s || !e || e < s) {
        put(-1);
      } else {
        put(e - s);
        k.append(reinterpret_cast<const char*>(s), size_t(e - s));
      }
    }
    if (!tick(1 + k.size() / 16)) return 0;
    auto it = contexts_.find(k);
    if (it != contexts_.end()) return it->second;
    if (!charge(k.size() + 64)) return 0;
    uint64_t id = contexts_.size() + 1;
    contexts_.emplace(std::move(k), id);
    return id;
  }

  // The memo may not grow past its bound: past it the search gives up.
  bool charge(size_t bytes) {
    memo_bytes_ += bytes;
    if (memo_bytes_ > MAX_MEMO_BYTES) gave_up_ = true;
    return !gave_up_;
  }

  uint64_t dense_bit(int j, const unsigned char* q) const {
    return uint64_t(j) * (uint64_t(end_ - begin_) + 1) + uint64_t(q - begin_);
  }

  bool failed(int j, uint64_t ctx, const unsigned char* q) {
    if (!valid_backrefs) {
      uint64_t bit = dense_bit(j, q);
      return (dense_[bit >> 6] >> (bit & 63)) & 1;
    }
    return keyed_.count({ctx * MAX_INSNS + uint64_t(j), uint64_t(q - begin_)}) != 0;
  }

  void mark(int j, uint64_t ctx, const unsigned char* q) {
    if (!valid_backrefs) {
      uint64_t bit = dense_bit(j, q);
      dense_[bit >> 6] |= uint64_t(1) << (bit & 63);
    } else if (charge(48)) {
      keyed_.insert({ctx * MAX_INSNS + uint64_t(j), uint64_t(q - begin_)});
    }
  }
};

}  // namespace

const unsigned char* re_exec(const unsigned char* begin, const unsigned char* end,
                             const unsigned char*& match_start) {
  if (!n_insns || !begin || end < begin) {
    clear_groups();
    status = ExecStatus::NO_MATCH;
    return nullptr;
  }
  return Matcher(begin, end).run(match_start);
}

char* my_re_exec(char* text, char*& match_start) {
  const char* start = nullptr;
  const char* r = my_re_exec(static_cast<const char*>(text), start);
  if (r) match_start = const_cast<char*>(start);
  return const_cast<char*>(r);
}

const char* my_re_exec(const char* text, const char*& match_start) {
  if (!text) return nullptr;
  const unsigned char* b = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* start = nullptr;
  const unsigned char* r = re_exec(b, b + strlen(text), start);
  if (r) match_start = reinterpret_cast<const char*>(start);
  return reinterpret_cast<const char*>(r);
}

ExecStatus last_status() {
  return status;
}

// ---------------------------------------------------------------- substitution

const char* set_template(const char* tmpl) {
  replace_len = 0;
  if (!tmpl) return nullptr;
  const size_t n = strlen(tmpl);
  for (size_t i = 0; i < n;) {
    unsigned char c = static_cast<unsigned char>(tmpl[i++]);
    unsigned char escaped = 0;
    if (c == '\\' && i < n) {
      c = static_cast<unsigned char>(tmpl[i++]);
      escaped = 1;
    }
    if (replace_len >= TEMPLATE_SIZE - 1) {
      replace_len = 0;
      return TEMPLATE_TOO_LONG;
    }
    replace_buf[replace_len] = c;
    replace_att[replace_len++] = escaped;
  }
  return nullptr;
}

const char* _compsub(const char* pattern, const char* tmpl) {
  if (const char* err = my_re_comp(pattern)) return err;
  return set_template(tmpl);
}

const char* _dosub(const char* start, const char* end, size_t* length) {
  genbuf.clear();
  for (int i = 0; i < replace_len; i++) {
    unsigned char c = replace_buf[i];
    if (c == '&') {
      if (start && end && start < end) genbuf.append(start, size_t(end - start));
    } else if (replace_att[i] && c >= '1' && c < '1' + numbra_) {
      int g = c - '1';
      if (braslist[g] && braelist[g] && braslist[g] < braelist[g])
        genbuf.append(reinterpret_cast<const char*>(braslist[g]),
                      size_t(braelist[g] - braslist[g]));
    } else {
      genbuf += static_cast<char>(c);
    }
  }
  if (length) *length = genbuf.size();
  return genbuf.c_str();
}

// ---------------------------------------------------------------- saved programs

struct ProgramGuard::Saved {
  Insn prog[MAX_INSNS];
  int n_insns;
  ClassSet classes[MAX_CLASSES];
  int n_classes;
  StarGroups star_groups[MAX_INSNS];
  int n_stars;
  bool valid_backrefs, circf, memo_first;
  std::string prefix;
  int numbra;
  unsigned char replace_buf[TEMPLATE_SIZE], replace_att[TEMPLATE_SIZE];
  int replace_len;
};

ProgramGuard::ProgramGuard() : saved_(new Saved) {
  Saved& s = *saved_;
  std::copy(prog, prog + n_insns, s.prog);
  s.n_insns = n_insns;
  std::copy(classes, classes + n_classes, s.classes);
  s.n_classes = n_classes;
  std::copy(star_groups, star_groups + n_stars, s.star_groups);
  s.n_stars = n_stars;
  s.valid_backrefs = valid_backrefs;
  s.memo_first = memo_first;
  s.circf = circf;
  s.prefix = prefix;
  s.numbra = numbra_;
  memcpy(s.replace_buf, replace_buf, sizeof replace_buf);
  memcpy(s.replace_att, replace_att, sizeof replace_att);
  s.replace_len = replace_len;
}

ProgramGuard::~ProgramGuard() {
  const Saved& s = *saved_;
  std::copy(s.prog, s.prog + s.n_insns, prog);
  n_insns = s.n_insns;
  std::copy(s.classes, s.classes + s.n_classes, classes);
  n_classes = s.n_classes;
  std::copy(s.star_groups, s.star_groups + s.n_stars, star_groups);
  n_stars = s.n_stars;
  valid_backrefs = s.valid_backrefs;
  memo_first = s.memo_first;
  circf = s.circf;
  prefix = s.prefix;
  numbra_ = s.numbra;
  memcpy(replace_buf, s.replace_buf, sizeof replace_buf);
  memcpy(replace_att, s.replace_att, sizeof replace_att);
  replace_len = s.replace_len;
  // The records point into the text the other expression ran on.
  clear_groups();
}

// ---------------------------------------------------------------- state

bool has_program() {
  return n_insns > 0;
}
const std::string& literal_prefix() {
  return prefix;
}
int numbra() {
  return numbra_;
}

const unsigned char* group_start(int i) {
  return i >= 0 && i < MAX_GROUPS ? braslist[i] : nullptr;
}
const unsigned char* group_end(int i) {
  return i >= 0 && i < MAX_GROUPS ? braelist[i] : nullptr;
}

void clear_groups() {
  for (int g = 0; g < MAX_GROUPS; g++) braslist[g] = braelist[g] = nullptr;
}

uint64_t last_exec_steps() {
  return exec_steps;
}
void force_memo_for_tests(bool on) {
  force_memo = on;
}

void reset() {
  force_memo = false;
  memo_first = false;
  n_insns = 0;
  numbra_ = 0;
  circf = false;
  prefix.clear();
  replace_len = 0;
  genbuf.clear();
  clear_groups();
  status = ExecStatus::NO_MATCH;
}

}  // namespace regex
