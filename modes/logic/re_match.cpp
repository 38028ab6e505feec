// The modes' anchored pattern matcher: compiles a pattern into a list of one-character elements
// and runs them as ordered threads over the text (no toolkit).
#include "modes/logic/re_match.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/logic/utf8_chars.h"

namespace mode_re {
namespace {

// SEQ is a character kept as UTF-8 written in the pattern: its bytes, as one element.
enum class Kind : uint8_t { BYTE, ANY, CLASS, OPEN, CLOSE, SEQ };

struct Item {
  Kind kind;
  bool star;                            // zero or more, lazily
  unsigned char byte;                   // BYTE
  int cls;                              // CLASS: index in Program::classes
  unsigned char seq[4] = {0, 0, 0, 0};  // SEQ: the bytes
  int seq_len = 0;
};

struct ByteSet {
  uint32_t bits[8];
  bool negated = false;  // [^...]: it also holds every character kept as UTF-8
  bool has(unsigned char c) const { return (bits[c >> 5] >> (c & 31)) & 1u; }
  void add(unsigned char c) { bits[c >> 5] |= 1u << (c & 31); }
};

struct Program {
  std::vector<Item> items;
  std::vector<ByteSet> classes;
};

// Reads one member of a class at p: an escaped byte, `$` for a newline, or the byte itself.
// False at the end of the pattern.
bool class_byte(const char*& p, unsigned char& c) {
  if (!*p) return false;
  if (*p == '\\') {
    if (!p[1]) return false;
    c = static_cast<unsigned char>(p[1]);
    p += 2;
    return true;
  }
  c = *p == '$' ? '\n' : static_cast<unsigned char>(*p);
  p++;
  return true;
}

// Parses the class whose '[' is at p; p moves past its ']'. False when it has none.
bool parse_class(const char*& p, ByteSet& set) {
  memset(set.bits, 0, sizeof set.bits);
  p++;
  bool negate = *p == '^';
  if (negate) p++;
  bool first = true;
  for (;;) {
    if (!*p) return false;
    if (*p == ']' && !first) {
      p++;
      break;
    }
    first = false;
    unsigned char lo;
    if (!class_byte(p, lo)) return false;
    unsigned char hi = lo;
    if (p[0] == '-' && p[1] && p[1] != ']') {
      p++;
      if (!class_byte(p, hi)) return false;
    }
    for (int c = lo; c <= hi; c++) set.add(static_cast<unsigned char>(c));
  }
  if (negate)
    for (uint32_t& b : set.bits) b = ~b;
  set.negated = negate;
  return true;
}

// What the walk over a pattern found; shared by compile and length so that both read a pattern
// the same way.
struct Walker {
  virtual ~Walker() = default;
  virtual void element(Kind kind, unsigned char byte, const ByteSet* set, bool escaped) = 0;
  virtual void group(Kind kind) = 0;
  // `*` (plus false) or `+` after the last element.
  virtual void repeat(bool plus) = 0;
};

// False for an ill-formed pattern.
bool walk(const char* pattern, Walker& w) {
  const char* p = pattern;
  if (*p == '^') p++;
  bool have_element = false;  // an element that a `*` or `+` may follow
  bool repeated = false;      // that element already repeats: a further `*` or `+` adds nothing
  while (*p) {
    char c = *p;
    if (c == '\\') {
      if (p[1] == '(' || p[1] == ')') {
        w.group(p[1] == '(' ? Kind::OPEN : Kind::CLOSE);
        have_element = false;
        p += 2;
        continue;
      }
      if (!p[1]) {  // a lone backslash at the end stands for itself
        w.element(Kind::BYTE, '\\', nullptr, false);
        p++;
      } else {
        w.element(Kind::BYTE, static_cast<unsigned char>(p[1]), nullptr, true);
        p += 2;
      }
      have_element = true;
      repeated = false;
      continue;
    }
    if ((c == '*' || c == '+') && have_element) {
      if (!repeated) w.repeat(c == '+');
      repeated = true;
      p++;
      continue;
    }
    if (c == '[') {
      ByteSet set;
      if (!parse_class(p, set)) return false;
      w.element(Kind::CLASS, 0, &set, false);
    } else if (c == '.') {
      w.element(Kind::ANY, 0, nullptr, false);
      p++;
    } else {
      w.element(Kind::BYTE, static_cast<unsigned char>(c), nullptr, false);
      p++;
    }
    have_element = true;
    repeated = false;
  }
  return true;
}

struct Compiler : Walker {
  Program& prog;
  // The plain bytes of a UTF-8 sequence begun in the pattern and not whole yet: where its lead
  // byte's item is, and how many bytes it needs.
  int seq_at = -1;
  int seq_need = 0;
  explicit Compiler(Program& p) : prog(p) {}
  void element(Kind kind, unsigned char byte, const ByteSet* set, bool escaped) override {
    Item it{kind, false, byte, -1};
    // `$` is a newline; an escaped `$` is the dollar itself.
    if (kind == Kind::BYTE && byte == '$' && !escaped) it.byte = '\n';
    if (kind == Kind::CLASS) {
      it.cls = static_cast<int>(prog.classes.size());
      prog.classes.push_back(*set);
    }
    prog.items.push_back(it);
    // A character written in UTF-8 in the pattern matches that character of the text whole.
    const bool plain = kind == Kind::BYTE && !escaped;
    if (plain && seq_at >= 0 && (byte & 0xC0) == 0x80) {
      if (static_cast<int>(prog.items.size()) - seq_at == seq_need) {
        Item s{Kind::SEQ, false, 0, -1};
        for (int k = 0; k < seq_need; k++) s.seq[k] = prog.items[size_t(seq_at + k)].byte;
        s.seq_len = seq_need;
        prog.items.resize(size_t(seq_at));
        prog.items.push_back(s);
        seq_at = -1;
      }
      return;
    }
    seq_at = -1;
    if (plain && byte >= 0xC0 && byte < 0xF8) {
      seq_at = static_cast<int>(prog.items.size()) - 1;
      seq_need = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
    }
  }
  void group(Kind kind) override {
    seq_at = -1;
    prog.items.push_back(Item{kind, false, 0, -1});
  }
  void repeat(bool plus) override {
    seq_at = -1;
    Item last = prog.items.back();
    last.star = true;
    if (plus) {
      prog.items.push_back(last);  // x+ is x x*
    } else {
      prog.items.back() = last;
    }
  }
};

struct Measurer : Walker {
  int count = 0;
  bool unbounded = false;
  bool fixed = true;
  void element(Kind kind, unsigned char, const ByteSet*, bool) override {
    count++;
    if (kind != Kind::BYTE) fixed = false;
  }
  void group(Kind) override { fixed = false; }
  void repeat(bool) override {
    unbounded = true;
    fixed = false;
  }
};

struct Thread {
  int pc;
  const unsigned char* gs;
  const unsigned char* ge;
  bool opened;
  bool closed;
};

// The working storage, kept between calls: matching runs for every byte colouring looks at.
struct Machine {
  const Program* cur = nullptr;  // the program being run
  // The last patterns compiled, with their programs: colouring tries the same few patterns
  // again and again. A pattern is known by its text, which may change at the same address.
  static constexpr int N_CACHED = 4;
  struct Cached {
    std::string pattern;
    Program prog;
    bool ok = false;
  };
  Cached cache[N_CACHED];
  int next_slot = 0;
  std::vector<Thread> clist, nlist;
  std::vector<unsigned> mark;  // generation in which each pc was last added
  unsigned gen = 0;
  struct Work {
    bool emit;  // push the thread as it is (a repeating element waiting to consume)
    Thread t;
  };
  std::vector<Work> stack;
  unsigned long steps = 0;

  void next_generation() {
    if (++gen == 0) {  // wrapped: forget every mark
      std::fill(mark.begin(), mark.end(), 0u);
      gen = 1;
    }
  }

  // Adds the thread at t.pc and the ones its zero-width steps lead to, in order of preference.
  void add(std::vector<Thread>& list, Thread t, const unsigned char* pos) {
    const int m = static_cast<int>(cur->items.size());
    stack.clear();
    stack.push_back({false, t});
    while (!stack.empty()) {
      Work w = stack.back();
      stack.pop_back();
      steps++;
      if (w.emit) {
        list.push_back(w.t);
        continue;
      }
      Thread u = w.t;
      if (mark[u.pc] == gen) continue;
      mark[u.pc] = gen;
      if (u.pc == m) {
        list.push_back(u);
        continue;
      }
      const Item& it = cur->items[u.pc];
      if (it.kind == Kind::OPEN) {
        u.gs = pos;
        u.opened = true;
        u.closed = false;
        u.pc++;
        stack.push_back({false, u});
      } else if (it.kind == Kind::CLOSE) {
        if (u.opened) {
          u.ge = pos;
          u.closed = true;
        }
        u.pc++;
        stack.push_back({false, u});
      } else if (it.star) {
        // Lazy: the rest of the pattern first, one more element only after it.
        stack.push_back({true, u});
        Thread skip = u;
        skip.pc++;
        stack.push_back({false, skip});
      } else {
        list.push_back(u);
      }
    }
  }

  // Whether the element takes the character at p, of n bytes: a character kept as UTF-8 is one
  // character outside Latin-1, which only `.`, a negated class or the same sequence take.
  bool accepts(const Item& it, const unsigned char* p, int n) const {
    switch (it.kind) {
      case Kind::BYTE:
        return n == 1 && *p == it.byte;
      case Kind::ANY:
        return true;
      case Kind::CLASS: {
        const ByteSet& set = cur->classes[static_cast<std::size_t>(it.cls)];
        return n == 1 ? set.has(*p) : set.negated;
      }
      case Kind::SEQ:
        return n == it.seq_len && memcmp(p, it.seq, static_cast<std::size_t>(n)) == 0;
      default:
        return false;
    }
  }

  int run(const unsigned char* text, const unsigned char* end, const unsigned char** group_start) {
    const int m = static_cast<int>(cur->items.size());
    mark.assign(static_cast<std::size_t>(m) + 1, 0u);
    gen = 0;
    next_generation();
    clist.clear();
    add(clist, Thread{0, nullptr, nullptr, false, false}, text);
    bool found = false;
    Thread best{};
    const unsigned char* best_end = text;
    const unsigned char* pos = text;
    while (!clist.empty()) {
      nlist.clear();
      next_generation();
      const int n = pos < end ? utf8_chars::char_length(pos, end) : 1;
      for (const Thread& t : clist) {
        steps++;
        if (t.pc == m) {
          // The preferred match so far; the threads after this one are less preferred.
          found = true;
          best = t;
          best_end = pos;
          break;
        }
        if (pos >= end) continue;
        const Item& it = cur->items[t.pc];
        if (!accepts(it, pos, n)) continue;
        Thread u = t;
        if (!it.star) u.pc++;
        add(nlist, u, pos + n);
      }
      if (pos >= end) break;
      clist.swap(nlist);
      pos += n;
    }
    if (!found) return 0;
    const unsigned char* start = best.closed ? best.gs : text;
    const unsigned char* stop = best.closed ? best.ge : best_end;
    if (group_start) *group_start = start;
    long long n = stop - start;
    return n > INT_MAX ? INT_MAX : n < 0 ? 0 : static_cast<int>(n);
  }
};

Machine& machine() {
  static Machine m;
  return m;
}

}  // namespace

int match(const char* pattern, const unsigned char* text, const unsigned char* end,
          const unsigned char** group_start) {
  Machine& mc = machine();
  mc.steps = 0;
  if (group_start) *group_start = text;
  if (!pattern || !text || !end || end < text) return 0;
  // Colouring tries every opening expression at every byte, and nearly all of them fail on their
  // first byte: a pattern that starts with one byte that must be there is refused at once.
  const char* p = pattern[0] == '^' ? pattern + 1 : pattern;
  int first = -1;
  const char* after = p + 1;
  if (*p == '\\' && p[1] && p[1] != '(' && p[1] != ')') {
    first = static_cast<unsigned char>(p[1]);
    after = p + 2;
  } else if (*p == '$') {
    first = '\n';
  } else if (*p && *p != '\\' && *p != '.' && *p != '[') {
    first = static_cast<unsigned char>(*p);
  }
  if (first >= 0 && *after != '*' && *after != '+' && (text == end || *text != first)) return 0;
  Machine::Cached* hit = nullptr;
  for (Machine::Cached& c : mc.cache)
    if (!c.pattern.empty() && c.pattern == pattern) hit = &c;
  if (!hit) {
    hit = &mc.cache[mc.next_slot];
    mc.next_slot = (mc.next_slot + 1) % Machine::N_CACHED;
    hit->pattern = pattern;
    hit->prog.items.clear();
    hit->prog.classes.clear();
    Compiler c(hit->prog);
    hit->ok = walk(pattern, c);
  }
  if (!hit->ok) return 0;
  mc.cur = &hit->prog;
  return mc.run(text, end, group_start);
}

int length(char* pattern, bool& fixed) {
  fixed = false;
  if (!pattern) return -2;
  Measurer m;
  if (!walk(pattern, m)) return -2;
  fixed = m.fixed;
  if (m.unbounded) return -1;
  if (!fixed) return m.count;
  // A plain word: a leading '^' is one of its bytes, and escapes give their byte.
  int n = m.count + (pattern[0] == '^' ? 1 : 0);
  char* out = pattern;
  for (const char* in = pattern; *in;) {
    if (in[0] == '\\' && in[1]) in++;
    *out++ = *in++;
  }
  *out = 0;
  return n;
}

int xmatch(const char* list, const unsigned char* text, const unsigned char* end,
           const unsigned char** group_start) {
  if (group_start) *group_start = text;
  if (!list) return 0;
  const char* p = list;
  std::vector<char> one;
  for (int i = 0; i < 32; i++) {
    const char* bar = strchr(p, '|');
    std::size_t n = bar ? static_cast<std::size_t>(bar - p) : strlen(p);
    one.assign(p, p + n);
    one.push_back(0);
    int r = match(one.data(), text, end, group_start);
    if (r > 0) return r;
    if (!bar) break;
    p = bar + 1;
  }
  if (group_start) *group_start = text;
  return 0;
}

unsigned long last_steps() {
  return machine().steps;
}

bool read_class(const char*& p, uint64_t set[4]) {
  ByteSet bytes;
  if (!parse_class(p, bytes)) return false;
  for (int i = 0; i < 4; i++) set[i] = 0;
  for (int c = 0; c < 256; c++)
    if (bytes.has(static_cast<unsigned char>(c))) set[c >> 6] |= uint64_t(1) << (c & 63);
  return true;
}

}  // namespace mode_re
