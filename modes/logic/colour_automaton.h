// The colouring automaton: gives each byte of a range a style code from a mode's delimiter rows,
// keyword table and keyword patterns, and learns names from neighbour markers (no toolkit).
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "base/logic/utf8_chars.h"

namespace colour {

constexpr int NO_MARKER = 123456;        // a keyword without a neighbour action
constexpr int STACK_SIZE = 1024;         // enclosing styles kept while styles nest
constexpr unsigned char SOFT_BREAK = 1;  // the attribute of a newline made by folding
constexpr unsigned char STYLE_BITS = 0x1F;
constexpr unsigned char UNDERLINE_BITS = 0xE0;
constexpr int MAX_STYLE = 32;  // style codes 0-31

// One keyword slot as the automaton sees it.
struct Keyword {
  const char* word;  // null for a pattern placeholder (or an empty slot)
  int len;           // >= 1 fixed length, -1 unbounded pattern, -2 free
  int style;
  int aux;   // NO_MARKER/0 none; 1-99 next word; 100+ declared name; < 0 previous word
  int flag;  // 0 listed, 1 literal behind a placeholder, -1 learned by colouring
};

// The keyword table the automaton reads and teaches: hashed words and the ordered pattern slots.
class Keywords {
 public:
  virtual ~Keywords() = default;
  // Slot of the hashed word of len bytes, or -1.
  virtual int find(const unsigned char* word, int len) = 0;
  // Slot of the word, entered with style and flag -1 when absent; -1 when the table is full.
  virtual int learn(const unsigned char* word, int len, int style) = 0;
  virtual Keyword get(int slot) const = 0;
  virtual void set_style(int slot, int style) = 0;
  virtual void remove(int slot) = 0;          // a removed slot does not end a probe sequence
  virtual int one_char(unsigned char c) = 0;  // slot of the one-byte keyword c, or -1
  virtual int n_patterns() const = 0;
  virtual Keyword pattern(int i) const = 0;
};

// What a mode gives the automaton. Style codes run from 2 to n_style_code - 1.
struct Rules {
  const char* const* op_regex = nullptr;  // per style code, null for none
  const char* const* cl_regex = nullptr;
  const unsigned char* delim_flags = nullptr;  // DelimiterFlag bits per style code
  int n_style_code = 2;
  bool delimiter[256] = {};
  Keywords* keywords = nullptr;  // null when the mode has no keyword table

  // " \t\n" followed by the mode's colour delimiters (given whole here), and the byte 0.
  void set_delimiters(const char* colour_delimiters);
  // Whether the byte at p, of the text [lo, hi), is a delimiter: a byte of the table that is no
  // byte of a character kept as UTF-8 (a continuation byte 0xAB is no «, a lead byte 0xD7 no ×).
  bool delimiter_at(const unsigned char* lo, const unsigned char* p,
                    const unsigned char* hi) const {
    return delimiter[*p] && (*p < 0x80 || !utf8_chars::in_sequence(lo, p, hi));
  }
  // True when some style has an opening expression (else the mode shows no colours).
  bool has_opening() const;
};

enum DelimiterBits : unsigned char { OPEN_SHOWN = 1, CLOSE_SHOWN = 2, NESTS = 8 };

// Ranges longer than this (in bytes) are coloured remembering the table slots of short words, as
// a whole file is; the result is the same (tests lower it to check that).
extern long long_range;

// Automaton states kept about every checkpoint_every bytes at the points where it starts a turn
// (position and style, with no enclosing style), for the buffer [lo, lo + size) with attributes at
// attr: an edit inside a long line starts again from the last one before it and stops at the
// first one after it that the new colouring reaches in the same state. The caller ties them to
// one mode and keyword table (token) and forgets them when its buffer changes without colouring.
struct Checkpoints {
  const unsigned char* lo = nullptr;
  const unsigned char* attr = nullptr;
  long size = -1;
  unsigned long token = 0;
  std::vector<std::pair<long, int>> at;  // offset from lo, style; offsets increasing
  void clear() {
    lo = attr = nullptr;
    size = -1;
    at.clear();
  }
};
extern long checkpoint_every;

// Colours [text, end) of the buffer [lo, hi) whose attribute bytes start at attr_lo, starting in
// style with no enclosing style. Bytes are read in [lo, hi) only (the byte before lo counts as a
// hard newline); attributes are written in [text, end), except that a word learned from the word
// after it is coloured where it stands when it was uncoloured. The underline bits and soft breaks
// are kept.
void colorise(const Rules& rules, const unsigned char* lo, const unsigned char* hi,
              unsigned char* attr_lo, const unsigned char* text, const unsigned char* end,
              int style, bool full_pass, Checkpoints* record = nullptr);

// A whole colouring run in steps, as colorise runs it at once (the result is the same): the
// buffer, its text and its attributes, and the table must not change between the steps.
// A frozen pass changes nothing in the table: where it would, it stops (refused), having written
// only what the pass that changes it writes before. It keeps the attribute bytes it changes, and
// can give them back.
class Pass {
 public:
  // With from, the pass begins there in style with no enclosing style (a checkpoint of an earlier
  // whole colouring), and records its checkpoints from there.
  Pass(const Rules& rules, const unsigned char* lo, const unsigned char* hi, unsigned char* attr_lo,
       bool full_pass, Checkpoints* record = nullptr, bool frozen = false,
       const unsigned char* from = nullptr, int style = 0);
  ~Pass();
  Pass(const Pass&) = delete;
  Pass& operator=(const Pass&) = delete;
  // Colours on until the position reaches limit (it may pass it) or the end; true at the end,
  // or when refused.
  bool step(const unsigned char* limit);
  bool refused() const;
  // A pass with the table as this one leaves it could colour otherwise: a look-up it made found
  // what the table no longer gives (a name missed, then learned; a keyword's style changed).
  // False means that this pass left the buffer as such a pass would, and the table as it was.
  bool may_differ() const;
  // A frozen pass gives back the attribute bytes it changed (it is then over).
  void take_back();
  // Where the colouring has come to: attributes before it are final.
  const unsigned char* position() const;
  // The state at the position: the style in force, and how many enclose it.
  int style() const;
  int depth() const;
  // When may_differ: the offsets [first, last] between which the look-ups that a pass with the
  // table as this one leaves it could answer otherwise lie. A second pass can begin at a
  // checkpoint at or before first, and end at one well after last where it is found in the
  // state this one had there.
  bool differ_range(long& first, long& last) const;
  // The text changed while the pass is under way: the bytes from offset at on moved by delta.
  // At or after the position nothing read so far changed; before it, the caller colours the
  // edit itself and, if that does not settle before the position, goes on with restart_at.
  void text_moved(long at, long delta);
  // Colours again from p (at or before the position) in style with no enclosing style.
  void restart_at(const unsigned char* p, int style);
  // Records no more checkpoints: the caller forgets those it has.
  void stop_recording();
  // A frozen pass changed some attribute byte at or after offset from.
  bool changed_after(long from) const;

 private:
  struct State;
  State* state_;
  const unsigned char* hi_;
  Checkpoints* record_ = nullptr;
};

// Runs the automaton over the text of an included file, without attributes, for the names its
// neighbour markers teach the table.
void colorise_included(const Rules& rules, const unsigned char* text, const unsigned char* end);

// The colouring after an edit confined to the logical line of point: that line again, and the
// whole buffer when the style carried by its ending newline changed. True in that case.
// With the changed bytes [from, to) and checkpoints valid before the edit, only the part of the
// line around the edit is coloured again (the result is the same); the checkpoints are updated,
// or cleared when they cannot be.
// Without colour_rest, the rest of the buffer is left to the caller (true tells it to colour it).
bool colorise_line(const Rules& rules, const unsigned char* lo, const unsigned char* hi,
                   unsigned char* attr_lo, const unsigned char* point,
                   const unsigned char* from = nullptr, const unsigned char* to = nullptr,
                   Checkpoints* cps = nullptr, bool colour_rest = true);

// The colouring after an edit that changed the bytes [from, to) (their lines may have gained or
// lost newlines), when the rest of the buffer holds the whole-buffer colouring: from the start of
// the line holding from, until the end of a line after to is reached in the state the colouring
// had there before (or the end of the buffer), with full_pass true. With nesting styles it starts
// and ends only at line starts where no style is in force. With checkpoints valid before the
// edit, it starts at one well before it and ends at one well after it where the colouring is
// found in the same state (inside a long line); the checkpoints are updated, or cleared when
// they cannot be.
// With bound (the position of a whole colouring under way: no attribute from there on is made
// yet), the colouring must settle before bound. When it reaches bound first, it stops there and
// returns false, with the point it began from and the style there in restart: a colouring from
// that point in that state makes the rest.
struct EditStart {
  const unsigned char* p = nullptr;
  int style = 0;
};
bool colorise_edit(const Rules& rules, const unsigned char* lo, const unsigned char* hi,
                   unsigned char* attr_lo, const unsigned char* from, const unsigned char* to,
                   Checkpoints* cps = nullptr, const unsigned char* bound = nullptr,
                   EditStart* restart = nullptr);

// Clears the style bits of every attribute of [lo, hi) (soft breaks stay).
void clear_styles(const unsigned char* lo, const unsigned char* hi, unsigned char* attr_lo);

// The include names of the first 100 complete lines of [text, end): for each line, the group of
// the first alternative of directive ('|'-separated) that matches it. A name longer than 255 bytes
// (a 256-byte slot) or one matched without a group is passed over.
std::vector<std::string> include_names(const unsigned char* text, const unsigned char* end,
                                       const char* directive);

}  // namespace colour
