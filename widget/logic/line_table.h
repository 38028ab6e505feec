// The table of line starts, shared by the two views of a buffer.
//
// A character typed near the top of a large buffer moves the start of every later
// line. Adding to each of millions of entries per key would cost more than the move
// of the text itself, so the shift is kept pending: entries from index `from` on read
// `pending` bytes further than they are stored. Another edit moves the boundary to its
// own line, touching only the entries between the two lines; a rebuild clears it.
// Entries are kept as 32-bit offsets from the text's start (a buffer stays under 2 GB):
// half the memory of pointers for a file of millions of lines. Toolkit-free, so it can be
// tested alone.
#ifndef QUELM_WIDGET_LINE_TABLE_H
#define QUELM_WIDGET_LINE_TABLE_H

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

class LineStarts {
 public:
  LineStarts() = default;

  // A new table of `entries` starts (all unset), replacing none: the caller
  // releases the old one.
  static LineStarts make(size_t entries) {
    LineStarts t;
    t.s_ = new Store;
    t.s_->raw = new uint32_t[entries];
    t.s_->size = entries;
    return t;
  }
  void release() {
    if (s_) {
      delete[] s_->raw;
      delete s_;
    }
    s_ = nullptr;
  }

  // The text start the offsets count from; set whenever the text array is made.
  void set_base(unsigned char* base) { s_->base = base; }
  explicit operator bool() const { return s_ != nullptr; }
  bool operator==(const LineStarts& o) const { return s_ == o.s_; }
  bool operator!=(const LineStarts& o) const { return s_ != o.s_; }
  size_t size() const { return s_ ? s_->size : 0; }

  unsigned char* operator[](ptrdiff_t i) const {
    uint32_t v = s_->raw[i];
    if (i >= s_->from) v += uint32_t(s_->pending);
    return s_->base + v;
  }
  void set(ptrdiff_t i, unsigned char* p) {
    uint32_t v = uint32_t(p - s_->base);
    if (i >= s_->from) v -= uint32_t(s_->pending);
    s_->raw[i] = v;
  }
  // Every entry is about to be written again: nothing pending.
  void clear_pending() {
    s_->from = PTRDIFF_MAX;
    s_->pending = 0;
  }
  // Entries k and after move by d bytes. Costs the distance from the last such line.
  void shift_from(ptrdiff_t k, ptrdiff_t d) {
    settle(k);
    s_->pending += d;
  }
  // Entries [at, used) move up by count places, leaving count unset entries at `at`
  // (the caller sets them); `used` entries are in use before the move.
  void open_gap(ptrdiff_t at, ptrdiff_t count, ptrdiff_t used) {
    settle(at);
    memmove(s_->raw + at + count, s_->raw + at, size_t(used - at) * sizeof *s_->raw);
  }
  // Entries [at, at + count) go; those after move down (`used` entries in use before).
  void close_gap(ptrdiff_t at, ptrdiff_t count, ptrdiff_t used) {
    settle(at);
    memmove(s_->raw + at, s_->raw + at + count, size_t(used - at - count) * sizeof *s_->raw);
  }

 private:
  struct Store {
    uint32_t* raw = nullptr;
    unsigned char* base = nullptr;
    size_t size = 0;
    ptrdiff_t from = PTRDIFF_MAX;  // first entry the pending shift applies to
    ptrdiff_t pending = 0;
  };
  // Moves the start of the pending shift to entry k, writing it into the entries
  // between the old start and k.
  void settle(ptrdiff_t k) {
    Store& s = *s_;
    if (s.pending == 0 || s.from == PTRDIFF_MAX) {
      s.from = k;
      return;
    }
    uint32_t d = uint32_t(s.pending);
    if (k > s.from)
      for (ptrdiff_t i = s.from; i < k; i++) s.raw[i] += d;
    else
      for (ptrdiff_t i = k; i < s.from; i++) s.raw[i] -= d;
    s.from = k;
  }
  Store* s_ = nullptr;
};

#endif  // QUELM_WIDGET_LINE_TABLE_H
