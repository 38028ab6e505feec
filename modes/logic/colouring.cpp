// Syntax colouring of buffers by their mode: the whole buffer, the line of an edit, and the
// names learned from the files a buffer includes. No toolkit here: the entry points that take
// the widget are the widget's, in widget/colouring_widget.cpp.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/logic/paths.h"
#include "base/logic/process_state.h"
#include "base/logic/read_file.h"
#include "modes/logic/QuelmMode.h"
#include "modes/logic/colour_automaton.h"

namespace {

constexpr unsigned int NO_BUFFER = QuelmMode::NO_BUFFER;
constexpr int MAX_INCLUDES = 64;
constexpr std::size_t INCLUDE_HEAD = 4096;        // bytes of an include scanned for more includes
constexpr std::size_t MAX_LEARNED_FILE = 102400;  // larger included files are not read

// The buffer and mode of the last whole-buffer colouring: learned names are dropped and the
// includes read again when either changes.
unsigned int prev_quelm_id = NO_BUFFER;
const QuelmMode* prev_mode = nullptr;

// The buffer whose attributes hold what a whole colouring with the mode and its keyword table as
// they are now would give (a whole colouring that left the table unchanged, and edits coloured
// since without changing it): an edit of that buffer needs only its own lines coloured again.
unsigned int settled_id = NO_BUFFER;
const QuelmMode* settled_mode = nullptr;
unsigned long settled_changes = 0;

// The buffer whose settling pass was refused last, and the table it was refused with: it is not
// begun again before something changes.
unsigned int refused_id = NO_BUFFER;
unsigned long refused_changes = 0;

// The buffer that a whole colouring in steps left unsettled, with the table it left, and where
// the look-ups that a pass with that table could answer otherwise lie (offsets): its settling
// pass colours from the last checkpoint before them until it finds the colouring as it was.
struct Unsettled {
  unsigned int id = NO_BUFFER;
  const QuelmMode* mode = nullptr;
  unsigned long changes = 0;
  long first = 0, last = 0;
};
Unsettled unsettled;

// Bytes past the look-ups that may differ before a settling pass can end, and past an edit before
// the automaton can have read nothing of it.
constexpr long SETTLE_MARGIN = 4096;
constexpr long AHEAD_MARGIN = 1 << 16;

// The end of the line holding p (just after its newline), or end.
const unsigned char* line_end(const unsigned char* p, const unsigned char* end) {
  if (p >= end) return end;
  auto nl = static_cast<const unsigned char*>(memchr(p, '\n', size_t(end - p)));
  return nl ? nl + 1 : end;
}

// Automaton checkpoints of the last buffers coloured whole, by their text and attribute arrays,
// valid for their mode while the keyword table is as it was then.
struct KeptCheckpoints {
  const QuelmMode* mode = nullptr;
  unsigned int id = NO_BUFFER;
  colour::Checkpoints cps;
  unsigned long used = 0;  // the last use, for keeping the buffers in use
};
KeptCheckpoints kept[4];
unsigned long kept_uses = 0;

// The checkpoints of buffer id at start and attr. Those of the same buffer elsewhere (its arrays
// moved) are forgotten: it may come back there changed.
KeptCheckpoints* kept_for(unsigned int id, const unsigned char* start, const unsigned char* attr) {
  KeptCheckpoints* found = nullptr;
  for (KeptCheckpoints& k : kept) {
    if (k.cps.lo == start && k.cps.attr == attr && k.id == id) {
      k.used = ++kept_uses;
      found = &k;
    } else if (k.id == id || (k.cps.lo == start && k.cps.attr == attr)) {
      k.cps.clear();
      k.id = NO_BUFFER;
    }
  }
  return found;
}

void forget_checkpoints() {
  for (KeptCheckpoints& k : kept) {
    k.cps.clear();
    k.mode = nullptr;
    k.id = NO_BUFFER;
  }
}

void unsettle() {
  settled_id = NO_BUFFER;
  settled_mode = nullptr;
}

// The mode's keyword table as the automaton sees it.
// The names a full table refused during one colouring are told once it is over, and counted
// once each however often they come back.
class ModeKeywords : public colour::Keywords {
 public:
  explicit ModeKeywords(QuelmMode& m) : m_(m) {}
  ~ModeKeywords() override { m_.tell_keyword_overflow(refused_.size(), refused_more_); }
  ModeKeywords(const ModeKeywords&) = delete;
  ModeKeywords& operator=(const ModeKeywords&) = delete;
  int find(const unsigned char* word, int len) override {
    return m_.intern(reinterpret_cast<const char*>(word), -1, len, 0);
  }
  int learn(const unsigned char* word, int len, int style) override {
    const unsigned long before = QuelmMode::colour_epoch;
    int k = m_.intern(reinterpret_cast<const char*>(word), style, len, -1);
    changes += QuelmMode::colour_epoch - before;
    if (k < 0 && len > 0) refused(word, len);
    return k;
  }
  colour::Keyword get(int slot) const override {
    const KeywordEntry& e = m_.keyword_table[slot];
    return {e.word, e.len, e.style, e.aux, e.flag};
  }
  void set_style(int slot, int style) override {
    if (m_.keyword_table[slot].style != style) {
      QuelmMode::colour_epoch++;
      changes++;
    }
    m_.keyword_table[slot].style = style;
  }
  void remove(int slot) override {
    changes++;
    m_.remove_keyword(slot);
  }
  int one_char(unsigned char c) override { return m_.get_one_char_keyword(c); }
  int n_patterns() const override { return QuelmMode::N_KEYWORD_PATTERNS; }
  colour::Keyword pattern(int i) const override { return get(QuelmMode::KEYWORD_HASH_SIZE + i); }

  unsigned long changes = 0;  // the changes made through learn and set_style

 private:
  QuelmMode& m_;
  // The refused names, by a hash of their bytes; past MAX_REFUSED they are no longer told
  // apart (the count then says "more than"): a huge file of names must not grow this without
  // bound.
  static constexpr std::size_t MAX_REFUSED = std::size_t(1) << 18;
  std::unordered_set<uint64_t> refused_;
  bool refused_more_ = false;
  void refused(const unsigned char* word, int len) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (int i = 0; i < len; i++) h = (h ^ word[i]) * 1099511628211ull;
    if (refused_.size() < MAX_REFUSED)
      refused_.insert(h);
    else if (!refused_.count(h))
      refused_more_ = true;
  }
};

// The rules of mode m; keywords must outlive them.
void make_rules(QuelmMode& m, ModeKeywords& keywords, colour::Rules& r) {
  r.op_regex = m.op_regex;
  r.cl_regex = m.cl_regex;
  r.delim_flags = m.delim_flags;
  r.n_style_code = std::min(QuelmMode::n_style_code, int(QuelmMode::N_STYLES));
  r.set_delimiters(m.colour_delimiters);
  r.keywords = m.keyword_table ? &keywords : nullptr;
}

// The path of an include name: absolute against dir ("~" allowed); empty when too long.
std::string include_path(const char* dir, const std::string& name) {
  std::string path = paths::absolute(name, dir ? dir : "");
  return path.size() < PATH_MAX ? path : "";
}

// Reads at most limit bytes of a regular file; false when it does not open. too_big is set when
// the file holds more than limit bytes.
bool read_head(const std::string& path, std::size_t limit, std::vector<unsigned char>& out,
               bool& too_big) {
  out.clear();
  too_big = false;
  read_file::Options cut;
  cut.cut_at_limit = true;
  // One byte more than the limit tells a file that holds more.
  read_file::Result r = read_file::whole(path, limit + 1, cut);
  if (!r.ok()) return false;
  too_big = r.data.size() > limit;
  out.assign(r.data.begin(), r.data.begin() + std::ptrdiff_t(std::min(r.data.size(), limit)));
  return true;
}

struct IncludeScan {
  const char* directive;
  const char* dir;
  void (*report)(void*, const char*);
  void* report_arg;
  std::vector<std::string> files;  // the names met, at most 64
  bool full = false;
};

// Records the include names of [text, end) and, depth first, those of each new file's head.
void process_include(const unsigned char* text, const unsigned char* end, IncludeScan& scan) {
  for (const std::string& name : colour::include_names(text, end, scan.directive)) {
    if (scan.full) return;
    if (std::find(scan.files.begin(), scan.files.end(), name) != scan.files.end()) continue;
    if (scan.files.size() >= MAX_INCLUDES) {
      scan.full = true;
      return;
    }
    scan.files.push_back(name);
    std::vector<unsigned char> head;
    bool too_big = false;
    std::string path = include_path(scan.dir, name);
    if (!path.empty() && read_head(path, INCLUDE_HEAD, head, too_big)) {
      process_include(head.data(), head.data() + head.size(), scan);
    } else if (scan.report) {
      std::string msg = "included file '" + name + "' not found.";
      scan.report(scan.report_arg, msg.c_str());
    }
  }
}

}  // namespace

// ---- Whole colourings, at once or in steps ----

namespace {

// One whole colouring of a buffer with its mode: the automaton, and what it records.
struct WholePass {
  QuelmMode* mode;
  unsigned int id;
  unsigned char* start;
  unsigned char* attr;
  unsigned char* end;
  ModeKeywords keywords;
  colour::Rules rules;
  KeptCheckpoints* kept;
  unsigned long changes;  // colour_epoch when it began
  bool settling;          // a second pass, that can be given up
  std::unique_ptr<colour::Pass> pass;
  // An edit before the position was coloured on its own (the checkpoints are no longer kept),
  // and colour_epoch after the last one.
  bool edited = false;
  unsigned long edited_changes = 0;
  // A settling pass over part of the buffer: the first pass's checkpoints, where it began (an
  // offset), the offset past which it may end at one of them found in the same state, the next
  // of them to look at, its own checkpoints, and where it ended (-1: at the end).
  std::vector<std::pair<long, int>> first_at;
  long began = 0;
  long settle_after = -1;
  size_t next_first = 0;
  colour::Checkpoints fresh;
  long ended = -1;

  WholePass(QuelmMode& m, unsigned int buffer_id, unsigned char* s, unsigned char* a,
            unsigned char* e, bool second, const Unsettled* part = nullptr)
      : mode(&m),
        id(buffer_id),
        start(s),
        attr(a),
        end(e),
        keywords(m),
        kept(nullptr),
        changes(QuelmMode::colour_epoch),
        settling(second) {
    make_rules(m, keywords, rules);
    kept = kept_for(id, start, attr);
    if (!kept) {
      kept = &::kept[0];
      for (KeptCheckpoints& o : ::kept)
        if (o.used < kept->used) kept = &o;
      kept->used = ++kept_uses;
    }
    if (part && kept->cps.lo == start && kept->cps.size == e - s && kept->mode == &m &&
        kept->cps.token == QuelmMode::colour_epoch) {
      // From the last checkpoint at or before the first look-up that may differ.
      first_at = kept->cps.at;
      const unsigned char* from = nullptr;
      int style = 0;
      for (const auto& c : first_at) {
        if (c.first > part->first) break;
        from = start + c.first;
        style = c.second;
      }
      began = from ? long(from - start) : 0;
      settle_after = part->last + SETTLE_MARGIN;
      pass = std::make_unique<colour::Pass>(rules, start, end, attr, true, &fresh, second, from,
                                            style);
      return;
    }
    pass = std::make_unique<colour::Pass>(rules, start, end, attr, true, &kept->cps, second);
  }

  // Colours on until the position reaches limit; true when the pass is over (at the end,
  // refused, or a settling pass that found the colouring as the first pass left it).
  bool step(const unsigned char* limit) {
    if (settle_after < 0) return pass->step(limit);
    for (;;) {
      const unsigned char* pos = pass->position();
      while (next_first < first_at.size() && (first_at[next_first].first <= settle_after ||
                                              start + first_at[next_first].first < pos))
        next_first++;
      const bool any = next_first < first_at.size();
      const unsigned char* cp = any ? start + first_at[next_first].first : end;
      const unsigned char* stop = std::min(limit, cp);
      if (stop > pos) {
        if (pass->step(stop)) return true;
        pos = pass->position();
      }
      if (any && pos == cp) {
        if (pass->depth() == 0 && pass->style() == first_at[next_first].second &&
            !pass->changed_after(behind(cp))) {
          ended = cp - start;
          return true;
        }
        next_first++;
      }
      if (pos >= limit) return false;
    }
  }

  // Where the bytes that the automaton may colour again from a turn after c (a word learned
  // from the one after it) can begin: the word and blanks before c, and a margin.
  long behind(const unsigned char* c) const {
    const unsigned char* q = c;
    while (q > start && (q[-1] == ' ' || q[-1] == '\t' || q[-1] == '\n' || q[-1] == 0)) q--;
    while (q > start && !rules.delimiter_at(start, q - 1, end)) q--;
    return std::max(0L, std::min(long(q - start), long(c - start) - SETTLE_MARGIN));
  }

  // A settling pass stops where it is: the attributes are as they were before it, and the
  // buffer stays unsettled.
  void give_up() {
    pass->take_back();
    kept->cps.clear();
    unsettle();
  }

  // After the last step: the checkpoints belong to this mode and table, and the buffer is
  // settled when the table did not change on the way. A settling pass refused (it would have
  // changed the table) gives the attributes back as they were.
  void conclude() {
    if (pass->refused()) {
      give_up();
      refused_id = id;
      refused_changes = QuelmMode::colour_epoch;
      return;
    }
    if (settle_after >= 0) {
      // The first pass's checkpoints before this one began, this one's, and the first pass's
      // again from where this one ended.
      std::vector<std::pair<long, int>> at;
      for (const auto& c : first_at)
        if (c.first < began) at.push_back(c);
      for (const auto& c : fresh.at)
        if (ended < 0 || c.first < ended) at.push_back(c);
      if (ended >= 0)
        for (const auto& c : first_at)
          if (c.first >= ended) at.push_back(c);
      kept->cps.at.swap(at);
    }
    kept->mode = mode;
    kept->id = id;
    kept->cps.token = QuelmMode::colour_epoch;
    // A pass that only learned names nothing had looked for before left the attributes that a
    // pass with the table as it is now gives: it is settled too. An edit coloured on its own
    // before the position took the table as it was then: the table must not have changed since.
    const unsigned long moved = QuelmMode::colour_epoch - changes;
    const bool edit_kept = !edited || edited_changes == QuelmMode::colour_epoch;
    if (edit_kept && (moved == 0 || (moved == keywords.changes && !pass->may_differ()))) {
      settled_id = id;
      settled_mode = mode;
      settled_changes = QuelmMode::colour_epoch;
      return;
    }
    long first = 0, last = 0;
    if (!settling && !edited && moved == keywords.changes && pass->differ_range(first, last))
      unsettled = Unsettled{id, mode, QuelmMode::colour_epoch, first, last};
  }
};

// The whole colouring under way in steps, if any (at most one: everything else that colours
// finishes it first).
std::unique_ptr<WholePass> pending;

// A first pass that gave way to the next buffer loaded (its successor): a colouring at once would
// have ended it first, then forgotten the names it learned before colouring the successor, so
// that the successor depends on it only through the styles it gives listed keywords (a marker
// naming one). It goes on with its own copy of the keyword table, with the mode's own table
// as it was after each of its steps; its end compares those styles with the ones the successor
// began with, and when they differ the successor is coloured again.
struct Parked {
  std::unique_ptr<WholePass> pass;
  QuelmMode::KeywordTableCopy table;
  std::vector<std::pair<int, int>> listed;  // listed keywords' slots and styles when it parked
  unsigned int successor = NO_BUFFER;
  const QuelmMode* successor_mode = nullptr;
  KeptCheckpoints own;  // it keeps none: its checkpoints would be stale when it ends
};
std::unique_ptr<Parked> parked;
unsigned int restart_id = NO_BUFFER;  // a successor to colour again

// Runs f with the parked pass's table in its mode; the table changes it makes are its own, so
// the count of changes is as before for everything else.
template <class F>
void with_parked_table(Parked& p, F f) {
  const unsigned long epoch = QuelmMode::colour_epoch;
  QuelmMode* m = p.pass->mode;
  m->swap_keyword_table(p.table);
  f();
  m->swap_keyword_table(p.table);
  QuelmMode::colour_epoch = epoch;
}

// The table of mode m changed: what was made with another mode's table before holds still.
void bump_epoch_for(const QuelmMode* m) {
  const unsigned long was = QuelmMode::colour_epoch++, now = QuelmMode::colour_epoch;
  auto moved = [was, now](unsigned long& stamp) {
    if (stamp == was) stamp = now;
  };
  if (pending && pending->mode != m) {
    pending->changes += now - was;
    moved(pending->edited_changes);
  }
  if (settled_mode != m) moved(settled_changes);
  if (unsettled.mode != m) moved(unsettled.changes);
  if (refused_id != prev_quelm_id || prev_mode != m) moved(refused_changes);
  for (KeptCheckpoints& k : kept)
    if (k.mode != m) moved(k.cps.token);
}

// The parked pass to its end, then compared with what its successor began with.
void finish_parked() {
  if (!parked) return;
  std::unique_ptr<Parked> p = std::move(parked);
  with_parked_table(*p, [&p] { p->pass->step(p->pass->end); });
  KeywordEntry* now = p->pass->mode->keyword_table;
  const KeywordEntry* ended = p->table.table;
  if (!now || !ended) return;
  bool differ = false;
  for (const auto& [slot, style] : p->listed) differ = differ || ended[slot].style != style;
  if (!differ) return;
  // A colouring at once would have begun the successor with the styles it ended with.
  for (const auto& sl : p->listed) {
    const int slot = sl.first;
    if (now[slot].word && now[slot].flag != -1 && ended[slot].word &&
        strcmp(now[slot].word, ended[slot].word) == 0)
      now[slot].style = ended[slot].style;
  }
  bump_epoch_for(p->pass->mode);
  if (p->successor_mode != p->pass->mode) return;
  if (pending && pending->id == p->successor) pending.reset();
  prev_quelm_id = NO_BUFFER;
  unsettled = Unsettled{};
  unsettle();
  forget_checkpoints();
  restart_id = p->successor;
}

// Before anything colours another buffer than the successor: the parked pass ends first.
void finish_parked_unless(unsigned int buffer_id) {
  if (parked && buffer_id != parked->successor) finish_parked();
}

// The first pass under way gives way to buffer_id's (another buffer): true when it parked.
bool park_for(unsigned int buffer_id, const QuelmMode* mode) {
  if (!pending || pending->settling || pending->id == buffer_id || parked) return false;
  auto p = std::make_unique<Parked>();
  p->pass = std::move(pending);
  WholePass& w = *p->pass;
  w.pass->stop_recording();
  w.kept->cps.clear();
  w.kept->id = NO_BUFFER;
  w.kept = &p->own;
  w.mode->copy_keyword_table(p->table);
  if (const KeywordEntry* t = w.mode->keyword_table)
    for (int i = 0; i < QuelmMode::KEYWORD_HASH_SIZE; i++)
      if (t[i].word && t[i].flag != -1) p->listed.emplace_back(i, t[i].style);
  p->successor = buffer_id;
  p->successor_mode = mode;
  parked = std::move(p);
  return true;
}

}  // namespace

namespace {

// Forgets the buffer and mode of the last whole-buffer colouring and any pass in steps.
void reset_colouring() {
  pending.reset();
  parked.reset();
  restart_id = NO_BUFFER;
  refused_id = NO_BUFFER;
  unsettled = Unsettled{};
  prev_quelm_id = NO_BUFFER;
  prev_mode = nullptr;
  unsettle();
  forget_checkpoints();
}

const process_state::Reset colouring_reset(process_state::COLOURING, reset_colouring);

}  // namespace

bool QuelmMode::colouring_pending(const unsigned char* start) {
  return pending && (!start || pending->start == start);
}

const unsigned char* QuelmMode::colouring_buffer() {
  return pending ? pending->start : nullptr;
}

bool QuelmMode::colouring_parked(const unsigned char* start) {
  return parked && (!start || parked->pass->start == start);
}

bool QuelmMode::colouring_parked_for_another(unsigned int buffer_id) {
  return parked && parked->successor != buffer_id;
}

bool QuelmMode::colour_parked_some(long bytes, const unsigned char*& from,
                                   const unsigned char*& to) {
  if (!parked) return false;
  WholePass& w = *parked->pass;
  from = w.pass->position();
  const unsigned char* limit = w.end - from > bytes ? from + std::max(1L, bytes) : w.end;
  bool done = false;
  with_parked_table(*parked, [&] { done = w.pass->step(limit); });
  to = w.pass->position();
  if (done) finish_parked();
  return true;
}

void QuelmMode::colour_parked_through(const unsigned char* start, const unsigned char* upto) {
  if (!parked || parked->pass->start != start) return;
  if (!upto || upto >= parked->pass->end) {
    finish_parked();
    return;
  }
  WholePass& w = *parked->pass;
  with_parked_table(*parked, [&] { w.pass->step(upto); });
}

const unsigned char* QuelmMode::parked_position() {
  return parked ? parked->pass->pass->position() : nullptr;
}

void QuelmMode::finish_parked_colouring() {
  finish_parked();
}

unsigned int QuelmMode::take_colouring_restart() {
  const unsigned int id = restart_id;
  restart_id = NO_BUFFER;
  return id;
}

void QuelmMode::finish_colouring() {
  if (!pending) return;
  std::unique_ptr<WholePass> p = std::move(pending);
  if (p->settling) {
    p->give_up();
    return;
  }
  p->step(p->end);
  p->conclude();
}

void QuelmMode::drop_colouring(const unsigned char* start, const QuelmMode* mode) {
  unsettled = Unsettled{};  // the text or the colours may change: its offsets would not hold
  if (parked && (!start || parked->pass->start == start) && (!mode || parked->pass->mode == mode))
    parked.reset();
  if (!pending || (start && pending->start != start) || (mode && pending->mode != mode)) return;
  // A buffer that stays (its mode goes) gets back what a settling pass changed.
  if (!start && pending->settling) pending->pass->take_back();
  pending->kept->cps.clear();
  pending.reset();
  unsettle();
}

void QuelmMode::colour_through(const unsigned char* start, const unsigned char* upto) {
  if (!pending || pending->start != start) return;
  if (!pending->step(upto)) return;
  std::unique_ptr<WholePass> p = std::move(pending);
  p->conclude();
}

bool QuelmMode::colouring_before_edit(const unsigned char* start, const unsigned char* from,
                                      const unsigned char* to) {
  if (!pending || pending->start != start) return false;
  if (pending->settling || stop_filtering || !from || !to || from < start || to < from ||
      to > pending->end) {
    finish_colouring();
    return false;
  }
  // The automaton reads ahead of its position within the line it is in (look-ahead, the
  // line's last ';'), and a match may read further: a margin past that line is never read.
  const unsigned char* pos = pending->pass->position();
  if (pending->end - line_end(pos, pending->end) > AHEAD_MARGIN &&
      from >= line_end(pos, pending->end) + AHEAD_MARGIN)
    return true;
  const unsigned char* past = line_end(to, pending->end);
  colour_through(start, pending->end - past > AHEAD_MARGIN ? past + AHEAD_MARGIN : pending->end);
  return colouring_pending(start);
}

bool QuelmMode::colour_in_pass(unsigned char* start, unsigned char* attr, unsigned char* end,
                               unsigned char* point, unsigned char* from, unsigned char* to,
                               bool line_only) {
  if (!pending || pending->start != start || pending->attr != attr || pending->mode != this ||
      !point) {
    finish_colouring();
    return false;
  }
  WholePass& p = *pending;
  const long delta = (end - start) - (p.end - p.start);
  if (!from || !to) from = to = point;
  p.end = end;
  if (from >= p.pass->position()) {
    // Nothing the pass has read moved or changed.
    p.pass->text_moved(from - start, delta);
    return true;
  }
  p.pass->text_moved(from - start, delta);
  if (!p.edited) {
    // Its checkpoints after the edit would need the new colouring's states: they go.
    p.pass->stop_recording();
    p.kept->cps.clear();
    p.edited = true;
  }
  ModeKeywords keywords(*this);
  colour::Rules r;
  make_rules(*this, keywords, r);
  const unsigned long before = colour_epoch;
  const unsigned char* pos = p.pass->position();
  // A line edit colours its line as typing does (a name typed keeps no prefix learned); when
  // the style its newline carries changed, or the edit added or removed newlines, the lines
  // after it until the colouring is as before.
  bool settled = false;
  if (line_only && r.has_opening()) {
    // The line's last byte (its hard newline) as it was: the lines after it are as before
    // until the colouring arrives there in the style that byte carried then.
    const unsigned char* e = point;
    while (e < end) {
      auto nl = static_cast<const unsigned char*>(memchr(e, '\n', size_t(end - e)));
      e = nl ? nl : end;
      if (!nl || attr[nl - start] != colour::SOFT_BREAK) break;
      e++;
    }
    unsigned char* last = e < end ? attr + (e - start) : nullptr;
    const unsigned char carried = last ? *last : 0;
    settled = !colour::colorise_line(r, start, end, attr, point, nullptr, nullptr, nullptr, false);
    if (!settled && last) *last = carried;
  }
  if (!settled && r.has_opening()) {
    colour::EditStart restart;
    if (!colour::colorise_edit(r, start, end, attr, from, to, nullptr, pos, &restart) && restart.p)
      p.pass->restart_at(restart.p, restart.style);
  }
  // Names learned or forgotten change the colours of other lines, before the edit too: the
  // pass colours the whole buffer again with the table as it is now.
  if (colour_epoch != before) p.pass->restart_at(start, 0);
  p.edited_changes = colour_epoch;
  return true;
}

const unsigned char* QuelmMode::colouring_position() {
  return pending ? pending->pass->position() : nullptr;
}

bool QuelmMode::colour_some(long bytes, const unsigned char*& from, const unsigned char*& to) {
  if (!pending) return false;
  from = pending->pass->position();
  const unsigned char* limit =
      pending->end - from > bytes ? from + std::max(1L, bytes) : pending->end;
  bool done = pending->step(limit);
  to = pending->pass->position();
  if (done) {
    std::unique_ptr<WholePass> p = std::move(pending);
    p->conclude();
  }
  return true;
}

bool QuelmMode::settled_colouring(unsigned int buffer_id) const {
  return settled_id == buffer_id && settled_mode == this && settled_changes == colour_epoch;
}

void QuelmMode::colorise_buffer(unsigned char* text, unsigned char* attr, unsigned char* end,
                                int style, bool full_pass) {
  unsettled = Unsettled{};  // the text or the colours may change: its offsets would not hold
  finish_parked();
  finish_colouring();
  unsettle();
  if (!text || !attr || !end || text >= end) return;
  ModeKeywords keywords(*this);
  colour::Rules r;
  make_rules(*this, keywords, r);
  colour::colorise(r, text, end, attr, text, end, style, full_pass);
}

void QuelmMode::filter_text(unsigned int buffer_id, const char* dir, unsigned char* start,
                            unsigned char* attr, unsigned char* end,
                            void (*report)(void*, const char*), void* report_arg) {
  start_filter_text(buffer_id, dir, start, attr, end, report, report_arg);
  finish_colouring();
}

void QuelmMode::start_filter_text(unsigned int buffer_id, const char* dir, unsigned char* start,
                                  unsigned char* attr, unsigned char* end,
                                  void (*report)(void*, const char*), void* report_arg,
                                  bool may_park) {
  // The pass of the buffer loaded before goes on later, unless one parked already.
  finish_parked_unless(buffer_id);
  if (stop_filtering || !may_park || !park_for(buffer_id, this)) finish_colouring();
  unsettle();
  unsettled = Unsettled{};  // the text or the colours may change: its offsets would not hold
  if (stop_filtering) forget_checkpoints();
  if (stop_filtering || !start || !attr || !end || end < start) return;
  ModeKeywords keywords(*this);
  colour::Rules r;
  make_rules(*this, keywords, r);
  if (!r.has_opening()) {
    colour::clear_styles(start, end, attr);
    settled_id = buffer_id;
    settled_mode = this;
    settled_changes = colour_epoch;
    return;
  }
  const bool other = buffer_id != prev_quelm_id || this != prev_mode;
  if (keyword_table && other) {
    for (int i = 0; i < KEYWORD_HASH_SIZE; i++)
      if (keyword_table[i].word && keyword_table[i].flag == -1) remove_keyword(i);
  }
  if (include_directive && *include_directive && other) {
    IncludeScan scan{include_directive, dir, report, report_arg, {}, false};
    process_include(start, end, scan);
    std::vector<unsigned char> text;
    for (const std::string& name : scan.files) {
      bool too_big = false;
      std::string path = include_path(dir, name);
      if (path.empty() || !read_head(path, MAX_LEARNED_FILE, text, too_big) || too_big) continue;
      colour::colorise_included(r, text.data(), text.data() + text.size());
    }
  }
  prev_quelm_id = buffer_id;
  prev_mode = this;
  if (start == end) {
    // An empty text: a whole colouring with nothing to colour.
    WholePass(*this, buffer_id, start, attr, end, false).conclude();
    return;
  }
  pending = std::make_unique<WholePass>(*this, buffer_id, start, attr, end, false);
}

bool QuelmMode::start_settling(unsigned int buffer_id, unsigned char* start, unsigned char* attr,
                               unsigned char* end) {
  finish_parked_unless(buffer_id);
  finish_colouring();
  if (stop_filtering || !start || !attr || !end || end <= start) return false;
  if (settled_colouring(buffer_id) || buffer_id != prev_quelm_id || this != prev_mode ||
      (buffer_id == refused_id && colour_epoch == refused_changes))
    return false;
  // After a first pass that tells where its look-ups may differ, only from there.
  const bool part =
      unsettled.id == buffer_id && unsettled.mode == this && unsettled.changes == colour_epoch;
  const Unsettled range = unsettled;
  unsettled = Unsettled{};
  pending = std::make_unique<WholePass>(*this, buffer_id, start, attr, end, true,
                                        part ? &range : nullptr);
  return true;
}

void QuelmMode::filter_range(unsigned int buffer_id, const char* dir, unsigned char* start,
                             unsigned char* attr, unsigned char* end, unsigned char* from,
                             unsigned char* to, void (*report)(void*, const char*),
                             void* report_arg, bool in_steps) {
  finish_parked_unless(buffer_id);
  finish_colouring();
  unsettled = Unsettled{};  // the text or the colours may change: its offsets would not hold
  if (stop_filtering) {
    unsettle();
    forget_checkpoints();
    return;
  }
  // The checkpoints of the last whole colouring, when they belong to this mode and table, let
  // a newline typed in a long line colour around it only.
  KeptCheckpoints* k = kept_for(buffer_id, start, attr);
  colour::Checkpoints* cps = nullptr;
  if (k) {
    if (k->mode == this && k->cps.token == colour_epoch)
      cps = &k->cps;
    else
      k->cps.clear();
  }
  const bool settled = settled_id == buffer_id && settled_mode == this &&
                       settled_changes == colour_epoch && start && attr && end && start <= end &&
                       from >= start && to >= from && to <= end;
  if (settled) {
    ModeKeywords keywords(*this);
    colour::Rules r;
    make_rules(*this, keywords, r);
    // Names learned or forgotten on the way change the colour of other lines: those edits
    // colour the whole buffer as before.
    // Without colours only the changed bytes can hold styles (inserted with their attributes).
    if (!r.has_opening()) {
      colour::clear_styles(from, to, attr + (from - start));
      return;
    }
    if (colour::colorise_edit(r, start, end, attr, from, to, cps) &&
        colour_epoch == settled_changes)
      return;
  }
  if (cps) cps->clear();
  if (in_steps)
    start_filter_text(buffer_id, dir, start, attr, end, report, report_arg);
  else
    filter_text(buffer_id, dir, start, attr, end, report, report_arg);
}

bool QuelmMode::filter_line(unsigned char* point, unsigned char* start, unsigned char* attr,
                            unsigned char* end, unsigned char* from, unsigned char* to,
                            unsigned int buffer_id) {
  // A mode without delimiter rows shows no colours at all: its lines change nothing that a
  // colouring under way of another buffer relies on (a prompt typed in while a large file is
  // coloured), which goes on.
  bool any = false;
  for (int s = 0; s < N_STYLE_SLOTS && !any; s++) any = op_regex[s] && *op_regex[s];
  if (!any && !stop_filtering && start && !colouring_pending(start) && !colouring_parked(start)) {
    if (unsettled.id == buffer_id) unsettled = Unsettled{};
    if (from) {
      if (KeptCheckpoints* k = kept_for(buffer_id, start, attr)) k->cps.clear();
    } else if (buffer_id != NO_BUFFER) {
      kept_for(buffer_id, nullptr, nullptr);
    }
    return false;
  }
  finish_parked_unless(buffer_id);
  finish_colouring();
  unsettled = Unsettled{};  // the text or the colours may change: its offsets would not hold
  KeptCheckpoints* k = from ? kept_for(buffer_id, start, attr) : nullptr;
  if (!from && buffer_id != NO_BUFFER) kept_for(buffer_id, nullptr, nullptr);
  if (stop_filtering) {
    unsettle();
    forget_checkpoints();
  }
  if (stop_filtering || !point || !start || !attr || !end || point < start || point > end)
    return false;
  ModeKeywords keywords(*this);
  colour::Rules r;
  make_rules(*this, keywords, r);
  if (!any) {
    if (k) k->cps.clear();
    return false;
  }
  // Checkpoints made with another mode or keyword table do not tell this colouring's states.
  if (k && (k->mode != this || k->cps.token != colour_epoch)) k->cps.clear();
  const unsigned long changes = colour_epoch;
  const bool whole =
      colour::colorise_line(r, start, end, attr, point, from, to, k ? &k->cps : nullptr);
  if (k && colour_epoch != changes) k->cps.clear();
  return whole;
}
