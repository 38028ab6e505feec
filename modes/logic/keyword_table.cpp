// A mode's keyword table: the hashed words, the ordered pattern slots, and the reading of a
// keyword list with its generated lists.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "modes/logic/ModeInfo.h"
#include "text/logic/command_args.h"
#include "text/logic/widget_options.h"

namespace {
// The table holds H hashed slots at indexes 0 to H-1, reached by hash and probing; the pattern
// slots follow from index H up to KEYWORD_TABLE_SIZE.
constexpr int H = QuelmMode::KEYWORD_HASH_SIZE;

bool is_letter(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// Order of the pattern slots: longer fixed lengths first, unbounded patterns last.
int rank(int len) {
  // Every length below 1 ranks 0, so such patterns sort after any fixed length; free pattern slots
  // (len -2) are tested apart in add_pattern.
  return len >= 1 ? len : 0;
}

// The names that list_items knows; "$list_parm$" generates this very list, one line per name.
const char* const list_names[] = {"$loc_opts$",   "$glob_opts$", "$std_fonts$",    "$cst_names$",
                                  "$var_names$",  "$commands$",  "$plain_styles$", "$alias_styles$",
                                  "$cst_values$", "$cmd_args$",  "$list_parm$"};

// The summary of the hashed words: FILTER_BITS bits, two of them set per word.
constexpr int FILTER_SHIFT = 17;
// Masks a 17-bit field of a word_hash, the index of one bit among the 2^17 bits of word_bits_.
constexpr uint64_t FILTER_MASK = (uint64_t(1) << FILTER_SHIFT) - 1;

uint64_t word_hash(const char* word, int len) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (int i = 0; i < len; i++) {
    h ^= static_cast<unsigned char>(word[i]);
    h *= 0x100000001b3ull;
  }
  // The final shift folds the high bits into the low ones before note_word and may_hold cut two
  // 17-bit fields from the result.
  return h ^ (h >> 31);
}

// The items of a generated list; false for an unknown list name.
bool list_items(const std::string& list, std::vector<std::string>& items) {
  static const char* const std_fonts[] = {
      "mono",        "mono-bold",   "mono-italic",  "mono-bold-italic",
      "sans",        "sans-bold",   "sans-italic",  "sans-bold-italic",
      "serif",       "serif-bold",  "serif-italic", "serif-bold-italic",
      "symbol",      "user_font_1", "user_font_2",  "user_font_3",
      "user_font_4", "user_font_5", "user_font_6",  "user_font_7",
      "user_font_8"};
  static const char* const cst_names[] = {
      "Linux",  "MacOSX", "Darwin", "Windows", "IsoLatin", "ISO-8859-1", "UTF-8", "utf8",
      "FRE",    "ENG",    "GER",    "SPA",     "ITA",      "POR",        "Shift", "Ctrl",
      "Meta_L", "Meta_R", "Alt_L",  "Alt_R",   "Meta",     "None",       "Alt"};
  static const char* const var_names[] = {"OS",
                                          "OSTYPE",
                                          "SYSTEM",
                                          "USER",
                                          "LOGIN",
                                          "USERNAME",
                                          "CHARSET",
                                          "LANG",
                                          "ROOT",
                                          "ADMIN",
                                          "HOSTNAME",
                                          "ALT_DISPLAY",
                                          "SCREEN_RESOLUTION",
                                          "SCREEN_COUNT",
                                          "SCREEN_WIDTH_IN",
                                          "SCREEN_HEIGHT_IN",
                                          "SCREEN_WIDTH",
                                          "SCREEN_HEIGHT"};
  static const char* const cst_values[] = {
      "solid",    "dash",     "dot",        "dashdot",  "dashdotdot", "false",     "true",
      "alt_lang", "accented", "mult_spell", "misspell", "par-ind",    "par-noind", "not-par"};
  // Cleared first, so a false return leaves items empty.
  items.clear();
  if (list == "$loc_opts$") {
    for (int i = 0; i < QuelmMode::n_options; i++) items.push_back(QuelmMode::options[i].name);
  } else if (list == "$glob_opts$") {
    for (const GOptionRec& o : QuelmMode::g_options) items.push_back(o.name);
  } else if (list == "$std_fonts$") {
    items.assign(std::begin(std_fonts), std::end(std_fonts));
  } else if (list == "$cst_names$") {
    items.assign(std::begin(cst_names), std::end(cst_names));
  } else if (list == "$var_names$") {
    items.assign(std::begin(var_names), std::end(var_names));
  } else if (list == "$commands$") {
    items = mode_services.command_names();
  } else if (list == "$plain_styles$" || list == "$alias_styles$") {
    // alias is 1 for "$alias_styles$" and 0 otherwise, compared with each name's is_alias; names
    // with code 1 are left out of both lists.
    int alias = list == "$alias_styles$";
    for (int i = 0; i < QuelmMode::n_style_names; i++) {
      const StyleName& s = QuelmMode::style_names[i];
      if (s.is_alias == alias && s.code != 1) items.push_back(s.name);
    }
  } else if (list == "$cst_values$") {
    items.assign(std::begin(cst_values), std::end(cst_values));
  } else if (list == "$cmd_args$") {
    // cmd_args ends at its first null pointer.
    for (const char* const* a = CommandArgs::cmd_args; *a; a++) items.push_back(*a);
  } else if (list == "$list_parm$") {
    for (const char* n : list_names) items.push_back(n);
  } else {
    return false;
  }
  return true;
}

// The list with each line naming a generated list replaced by one line per item.
std::string expand_lists(const char* list) {
  std::string out;
  std::vector<std::string> items;
  // Each turn reads one line, with next pointing past its newline or at the final NUL.
  for (const char* line = list; *line;) {
    const char* eol = strchr(line, '\n');
    const char* next = eol ? eol + 1 : line + strlen(line);
    const char* p = line;
    while (is_blank(*p)) p++;
    const char* w = p;
    while (*p && !is_blank(*p) && *p != '\n') p++;
    std::string word(w, p);
    // Only a first word that starts and ends with '$' and has at least three characters names a
    // list; the word after it becomes the style column of every generated line, and anything after
    // that is dropped.
    if (word.size() >= 3 && word.front() == '$' && word.back() == '$') {
      while (is_blank(*p)) p++;
      const char* s = p;
      while (*p && !is_blank(*p) && *p != '\n') p++;
      std::string style(s, p);
      if (!list_items(word, items)) {
        // An unknown list name is reported and its line yields nothing.
        fprintf(stderr, "unknown list name: %s\n", word.c_str());
      } else {
        bool parm = word == "$list_parm$";
        for (const std::string& item : items) {
          if (parm) {
            // Each list name is written with both dollar signs escaped: "$cmd_args$" with style S
            // becomes a tab, "\$cmd_args\$", a tab and "S", so the word begins with a backslash
            // instead of '$'.
            out += "\t\\" + item.substr(0, item.size() - 1) + "\\$\t" + style + "\n";
          } else {
            out += "\t" + item + "\t" + style + "\n";
          }
        }
      }
    } else {
      // Other lines are copied unchanged, and a last line without a newline gets one.
      out.append(line, next);
      if (!eol) out += '\n';
    }
    line = next;
  }
  return out;
}
}  // namespace

int QuelmMode::hash(const char* word, int len) {
  // For each byte read as signed, h becomes (byte XOR 17·h) mod H; get_one_char_keyword repeats
  // the one-byte case with 11·17 = 187.
  int h = 11;
  for (int i = 0; i < len; i++) {
    int c = static_cast<signed char>(word[i]);
    h = (c ^ (h * 17)) % H;  // the remainder keeps the dividend's sign
  }
  // A byte above 127 is negative as signed char and can leave h negative; adding H brings the slot
  // into 0..H-1.
  if (h < 0) h += H;
  return h;
}

// An empty table: hashed slots free (len 0), pattern slots free (len -2).
void QuelmMode::new_keyword_table() {
  // An existing table is kept, so a second call neither clears nor replaces it.
  if (keyword_table) return;
  keyword_table = new KeywordEntry[KEYWORD_TABLE_SIZE];
  for (int i = 0; i < KEYWORD_TABLE_SIZE; i++)
    keyword_table[i] = {nullptr, i < H ? 0 : -2, 0, KEYWORD_NO_MARKER, 0};
  free_slots_ = H;
  // 2^(17-6) = 2048 words of 64 bits give one bit for each of the 2^17 values of a 17-bit field.
  word_bits_.assign(std::size_t(1) << (FILTER_SHIFT - 6), 0);
  word_bits_stale_ = false;
}

void QuelmMode::note_word(const char* word, int len) const {
  const uint64_t h = word_hash(word, len);
  // a is the low 17 bits and b the next 17; both bits are set, and may_hold reports a word only
  // when both are set.
  const uint64_t a = h & FILTER_MASK, b = (h >> FILTER_SHIFT) & FILTER_MASK;
  word_bits_[a >> 6] |= uint64_t(1) << (a & 63);
  word_bits_[b >> 6] |= uint64_t(1) << (b & 63);
}

// A false answer means the word is surely absent from the hashed part; true can be wrong, so
// callers still probe.
bool QuelmMode::may_hold(const char* word, int len) const {
  if (word_bits_stale_) {
    // Removed words leave their bits: the summary is made again from the words left.
    std::fill(word_bits_.begin(), word_bits_.end(), 0);
    // Only the hashed slots are summarised; pattern words never enter the bits.
    for (int i = 0; i < H; i++)
      if (keyword_table[i].word) note_word(keyword_table[i].word, keyword_table[i].len);
    word_bits_stale_ = false;
  }
  const uint64_t h = word_hash(word, len);
  const uint64_t a = h & FILTER_MASK, b = (h >> FILTER_SHIFT) & FILTER_MASK;
  return ((word_bits_[a >> 6] >> (a & 63)) & (word_bits_[b >> 6] >> (b & 63)) & 1) != 0;
}

int QuelmMode::intern(const char* word, int style, int len, int flag) {
  // Null or empty words are never stored or found.
  if (!word || len <= 0) return -1;
  if (!keyword_table) {
    // A negative style asks for a look-up only, which fails with no table; any other style creates
    // the table first.
    if (style < 0) return -1;
    new_keyword_table();
  }
  // An absent word: a look-up finds nothing, and a full table takes no more.
  if (!may_hold(word, len) && (style < 0 || free_slots_ == 0)) return -1;
  int h = hash(word, len);
  int reusable = -1;  // the first removed slot on the way
  // The walk visits at most H slots in steps of KEYWORD_HASH_STEP: a removed slot (no word, len
  // -2) is passed but remembered for reuse, while a never-used slot (no word, len 0) proves the
  // word absent and ends the walk.
  for (int probe = 0; probe < H; probe++) {
    KeywordEntry& e = keyword_table[h];
    if (!e.word) {
      if (e.len == -2) {
        if (reusable < 0) reusable = h;
      } else {
        if (style < 0) return -1;
        if (reusable < 0) reusable = h;
        break;
      }
    } else if (e.len == len && memcmp(e.word, word, static_cast<std::size_t>(len)) == 0) {
      // A word already present returns its slot untouched even when a style is given;
      // make_keyword_table then writes style and aux itself.
      return h;
    }
    h = (h + KEYWORD_HASH_STEP) % H;
  }
  // After H probes with no never-used slot, an insertion can still use the first removed slot met;
  // with none, the word is refused.
  if (style < 0 || reusable < 0) return -1;
  // colour_epoch is bumped on every insertion, every removal and every make_keyword_table call.
  colour_epoch++;
  KeywordEntry& e = keyword_table[reusable];
  free_slots_--;
  note_word(word, len);
  // The stored copy holds len bytes and a NUL, so copy_keyword_table duplicates it with len + 1
  // bytes.
  e.word = new char[len + 1];
  memcpy(e.word, word, static_cast<std::size_t>(len));
  e.word[len] = 0;
  e.len = len;
  e.style = style;
  e.aux = KEYWORD_NO_MARKER;
  e.flag = flag;
  return reusable;
}

QuelmMode::KeywordTableCopy::~KeywordTableCopy() {
  if (!table) return;
  for (int i = 0; i < KEYWORD_TABLE_SIZE; i++) delete[] table[i].word;
  delete[] table;
}

void QuelmMode::copy_keyword_table(KeywordTableCopy& out) const {
  // Everything is built in fresh and then swapped into out, so out is untouched if an allocation
  // throws, and fresh's destructor frees what out held before.
  KeywordTableCopy fresh;
  if (keyword_table) {
    fresh.table = new KeywordEntry[KEYWORD_TABLE_SIZE];
    for (int i = 0; i < KEYWORD_TABLE_SIZE; i++) {
      // The whole entry is copied first (len, style, aux, flag); the word pointer is then replaced
      // by a private copy, and null words stay null.
      fresh.table[i] = keyword_table[i];
      const KeywordEntry& e = keyword_table[i];
      if (!e.word) continue;
      // A hashed word holds len bytes (a NUL among them too); a pattern is a string.
      const std::size_t n = i < H && e.len > 0 ? std::size_t(e.len) : strlen(e.word);
      fresh.table[i].word = new char[n + 1];
      memcpy(fresh.table[i].word, e.word, n + 1);
    }
  }
  fresh.bits = word_bits_;
  fresh.stale = word_bits_stale_;
  fresh.free_slots = free_slots_;
  std::swap(out.table, fresh.table);
  out.bits.swap(fresh.bits);
  out.stale = fresh.stale;
  out.free_slots = fresh.free_slots;
}

// Exchanges pointers and counters with no allocation; together with copy_keyword_table it saves a
// table and later puts it back.
void QuelmMode::swap_keyword_table(KeywordTableCopy& other) {
  std::swap(keyword_table, other.table);
  word_bits_.swap(other.bits);
  std::swap(word_bits_stale_, other.stale);
  std::swap(free_slots_, other.free_slots);
}

int QuelmMode::get_one_char_keyword(unsigned char c) const {
  if (!keyword_table) return -1;
  char w = static_cast<char>(c);
  if (!may_hold(&w, 1)) return -1;
  // Same slot as hash(&w, 1): one step from the start value 11 gives (byte XOR 187) mod H.
  int h = (static_cast<signed char>(w) ^ 187) % H;
  if (h < 0) h += H;
  for (int probe = 0; probe < H; probe++) {
    const KeywordEntry& e = keyword_table[h];
    if (!e.word) {
      // A removed slot (len -2) does not end the walk; a never-used one does.
      if (e.len != -2) return -1;
    } else if (e.len == 1 && e.word[0] == w) {
      return h;
    }
    h = (h + KEYWORD_HASH_STEP) % H;
  }
  return -1;
}

void QuelmMode::remove_keyword(int slot) {
  // Only hashed slots can be removed; pattern slot indexes and out-of-range ones are ignored.
  if (!keyword_table || slot < 0 || slot >= H) return;
  colour_epoch++;
  KeywordEntry& e = keyword_table[slot];
  if (e.word) {
    free_slots_++;
    // Bits cannot be taken out of the summary, so it is marked stale and rebuilt by the next
    // may_hold.
    word_bits_stale_ = true;
  }
  delete[] e.word;
  e.word = nullptr;
  // len -2 marks the slot removed, so probes for words stored beyond it keep walking; an already
  // empty slot becomes removed too.
  e.len = -2;
}

void QuelmMode::tell_keyword_overflow(std::size_t names, bool at_least) {
  // Reports at most once while overflow_told_ stays set; a count of zero reports nothing.
  if (names == 0 || overflow_told_) return;
  overflow_told_ = true;
  // With names 1 and at_least false the text reads "1 name was"; with at_least it reads "more than
  // 1 names were".
  fprintf(
      stderr,
      "keyword table overflow: the %s mode's table of %d names is full; %s%zu %s not learned.\n",
      name ? name : "?", H, at_least ? "more than " : "", names,
      names == 1 && !at_least ? "name was" : "names were");
}

namespace {
// Puts an entry into the pattern slots of t, keeping their order; false when they are full.
bool add_pattern(KeywordEntry* t, const KeywordEntry& entry) {
  KeywordEntry* slots = t + H;
  const int n = QuelmMode::N_KEYWORD_PATTERNS;
  // Taken slots stay packed at the front, so a taken last slot means all N_KEYWORD_PATTERNS are
  // taken.
  if (slots[n - 1].len != -2) return false;
  int at = 0;
  while (at < n && slots[at].len != -2 && rank(slots[at].len) >= rank(entry.len)) at++;
  // Shifting from the end drops only the last slot, which the check above found free.
  for (int i = n - 1; i > at; i--) slots[i] = slots[i - 1];
  slots[at] = entry;
  return true;
}

bool has_delimiter(const char* word, const char* delimiters) {
  for (const char* p = word; *p; p++)
    if (strchr(delimiters, *p)) return true;
  return false;
}
}  // namespace

void QuelmMode::make_keyword_table(const char* list) {
  if (!list) return;
  colour_epoch++;
  // Generated lists are expanded once, before any line is read.
  const std::string text = expand_lists(list);
  const char* delims = colour_delimiters ? colour_delimiters : " \t\n";
  // A style set on one line carries on to the following lines that name none.
  int style = 0;  // a word before any style name is StandardStyle
  for (const char* line = text.c_str(); *line;) {
    const char* eol = strchr(line, '\n');
    const char* end = eol ? eol : line + strlen(line);
    const char* next = eol ? eol + 1 : end;
    const char* p = line;
    while (p < end && is_blank(*p)) p++;
    if (p == end) {
      line = next;
      continue;
    }
    std::string word;
    if (*p == '"') {
      const char* q = p + 1;
      while (q < end && *q != '"') q += (*q == '\\' && q + 1 < end) ? 2 : 1;
      word.assign(p + 1, q < end ? q : end);
      p = q < end ? q + 1 : end;
    } else {
      const char* q = p;
      while (q < end && !is_blank(*q)) q += (*q == '\\' && q + 1 < end) ? 2 : 1;
      if (q > end) q = end;
      word.assign(p, q);
      p = q;
    }
    while (p < end && is_blank(*p)) p++;
    int aux = KEYWORD_NO_MARKER;
    // Only a run of letters is taken as a style name; a second run names another style, and the
    // marker after it sets aux.
    if (p < end && is_letter(static_cast<unsigned char>(*p))) {
      const char* s = p;
      while (p < end && is_letter(static_cast<unsigned char>(*p))) p++;
      style = string2style(std::string(s, p).c_str());
      while (p < end && is_blank(*p)) p++;
      if (p < end && is_letter(static_cast<unsigned char>(*p))) {
        const char* s2 = p;
        while (p < end && is_letter(static_cast<unsigned char>(*p))) p++;
        int next_style = string2style(std::string(s2, p).c_str());
        while (p < end && is_blank(*p)) p++;
        char marker = p < end ? *p : 0;
        if (marker == '>') {
          // With a second style of 3, '>' gives aux 3, '-' gives 103 and '<' gives -3; any other
          // byte, or none, is reported and aux stays KEYWORD_NO_MARKER.
          aux = next_style;
        } else if (marker == '-') {
          aux = next_style + 100;
        } else if (marker == '<') {
          aux = -next_style;
        } else {
          fputs("Syntax...\n", stderr);
        }
      }
    }
    line = next;

    std::vector<char> w(word.begin(), word.end());
    w.push_back(0);
    bool fixed = false;
    // re_length gives -2 for an ill-formed word and 0 for a null length, both skipped with a
    // message; fixed tells whether the word is a literal.
    int len = re_length(w.data(), fixed);
    if (len == -2) {
      fprintf(stderr, "Ill formed regexpr: %s\n", word.c_str());
      continue;
    }
    if (len == 0) {
      fprintf(stderr, "Null length regexpr: %s\n", word.c_str());
      continue;
    }
    if (fixed) len = static_cast<int>(strlen(w.data()));  // the word without its backslashes
    // A literal holding no byte of the delimiters (blank, tab and newline by default) goes only
    // into the hashed part, with flag 0.
    if (fixed && !has_delimiter(w.data(), delims)) {
      int slot = intern(w.data(), style, len, 0);
      if (slot < 0) {
        fprintf(stderr, "Too many keywords in the table (max %d).\n", H);
        // A full hashed part ends the whole call; lines after it are not read.
        return;
      }
      // Set again because intern leaves an existing word's entry unchanged, so the last line
      // naming a word decides its style and aux.
      keyword_table[slot].style = style;
      keyword_table[slot].aux = aux;
      continue;
    }
    // The pattern paths write keyword_table directly, so the table must exist even when no word
    // was interned.
    new_keyword_table();
    if (fixed) {
      // A literal holding delimiters: kept in the hashed part, reached through a placeholder of
      // its length in the pattern slots.
      int slot = intern(w.data(), style, len, 1);
      if (slot < 0) {
        fprintf(stderr, "Too many keywords in the table (max %d).\n", H);
        return;
      }
      keyword_table[slot].style = style;
      keyword_table[slot].aux = aux;
      keyword_table[slot].flag = 1;
      // One placeholder per length: a pattern slot with no word and this len; free pattern slots
      // have len -2 and never match.
      bool have = false;
      for (int i = H; i < KEYWORD_TABLE_SIZE; i++)
        if (!keyword_table[i].word && keyword_table[i].len == len) have = true;
      if (!have && !add_pattern(keyword_table, {nullptr, len, style, KEYWORD_NO_MARKER, 0})) {
        fprintf(stderr, "Too many keyword patterns (max %d): %s\n", N_KEYWORD_PATTERNS,
                word.c_str());
      }
      continue;
    }
    // The pattern slot owns this copy; it is freed here only when the slots are full.
    char* copy = new char[w.size()];
    memcpy(copy, w.data(), w.size());
    if (!add_pattern(keyword_table, {copy, len, style, aux, 0})) {
      delete[] copy;
      fprintf(stderr, "Too many keyword patterns (max %d): %s\n", N_KEYWORD_PATTERNS, word.c_str());
    }
  }
}
