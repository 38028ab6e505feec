// Dictionaries: loading (plain or gzip), accent-insensitive order and search, sorting and
// rewriting, use frequencies, the personal dictionary, and the row tables of aliases.
#include "modes/dictionary.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "modes/ModeInfo.h"
#include "modes/QuelmMode.h"
#include "modes/mode_services.h"
#include "base/paths.h"
#include "base/read_file.h"
#include "base/safe_file.h"
#include "widget/files.h"
#include "widget/regex.h"

// ---- Accent folding and order ----

namespace {
// Folds one byte: each listed byte or range becomes the plain ASCII letter given, and every other
// byte keeps its value. All of 0xE0 to 0xE6 give 'a', for example, so two words that differ only
// there compare equal. Only byte 0 maps to 0, which lets word_compare stop on a match of zeros.
constexpr unsigned char make_entry(int c) {
  if (c == 0x0A) return 0x20;
  if (c == 0x0B) return 0x0D;
  if (c == 0xA2) return 0xA3;
  if (c >= 0xC0 && c <= 0xC6) return 'A';
  if (c == 0xC7) return 'C';
  if (c >= 0xC8 && c <= 0xCB) return 'E';
  if (c >= 0xCC && c <= 0xCF) return 'I';
  if (c == 0xD0) return 'D';
  if (c == 0xD1) return 'N';
  if ((c >= 0xD2 && c <= 0xD6) || c == 0xD8) return 'O';
  if (c == 0xD7) return 'X';
  if (c >= 0xD9 && c <= 0xDC) return 'U';
  if (c == 0xDD) return 'Y';
  if (c == 0xDE || c == 0xDF) return 'B';
  if (c >= 0xE0 && c <= 0xE6) return 'a';
  if (c == 0xE7) return 'c';
  if (c >= 0xE8 && c <= 0xEB) return 'e';
  if (c >= 0xEC && c <= 0xEF) return 'i';
  if (c == 0xF0) return 'd';
  if (c == 0xF1) return 'n';
  if ((c >= 0xF2 && c <= 0xF6) || c == 0xF8) return 'o';
  if (c == 0xF7) return 'x';
  if (c >= 0xF9 && c <= 0xFC) return 'u';
  if (c == 0xFD) return 'y';
  if (c == 0xFE || c == 0xFF) return 'b';
  return static_cast<unsigned char>(c);
}
// Filled at compile time, so no_accents below is constant data and needs no start-up code.
struct FoldTable {
  unsigned char t[256];
  constexpr FoldTable() : t() {
    for (int c = 0; c < 256; c++) t[c] = make_entry(c);
  }
};
constexpr FoldTable FOLD;
}  // namespace

// Indexed by an unsigned byte, so any value from 0 to 255 is in range. R spells out eight entries
// of FOLD at a time, 32 times, for all 256 bytes.
const unsigned char no_accents[256] = {
#define R(i)                                                                            \
  FOLD.t[i], FOLD.t[i + 1], FOLD.t[i + 2], FOLD.t[i + 3], FOLD.t[i + 4], FOLD.t[i + 5], \
      FOLD.t[i + 6], FOLD.t[i + 7]
    R(0),   R(8),   R(16),  R(24),  R(32),  R(40),  R(48),  R(56),  R(64),  R(72),  R(80),
    R(88),  R(96),  R(104), R(112), R(120), R(128), R(136), R(144), R(152), R(160), R(168),
    R(176), R(184), R(192), R(200), R(208), R(216), R(224), R(232), R(240), R(248)
#undef R
};

// The mapped bytes compare as unsigned values: a signed 8-bit difference would not be a
// consistent order once bytes above 0x7F that keep their value meet bytes below, and a sort or
// a binary search over an inconsistent order goes wrong. For letters the two agree.
int word_compare(const unsigned char* a, const unsigned char* b) {
  // Returns the difference of the first folded bytes that differ. When they are equal and *a is
  // NUL, *b is NUL too, because only byte 0 folds to 0.
  for (;; a++, b++) {
    int d = int(no_accents[*a]) - int(no_accents[*b]);
    if (d) return d;
    if (!*a) return 0;
  }
}

// Compares the first len bytes of word, which need no terminator, with the NUL-terminated key.
// Word "ab" (len 2) against key "abc" stops at i = 2 with key[2] = 'c' and gives -1, so a prefix
// sorts first. Against key "a" the key ends at i = 1 < len and the result is 1.
int word_compare(const unsigned char* word, size_t len, const unsigned char* key) {
  size_t i = 0;
  for (; i < len && key[i]; i++) {
    int d = int(no_accents[word[i]]) - int(no_accents[key[i]]);
    if (d) return d;
  }
  if (i == len) return key[i] ? -1 : 0;
  return 1;  // the key ended first
}

// Comparator for qsort-style sorting of Alias rows. A null key sorts before a non-null one, and
// two null keys are equal.
int pcompare(const void* a, const void* b) {
  const Alias* x = static_cast<const Alias*>(a);
  const Alias* y = static_cast<const Alias*>(b);
  if (!x->key || !y->key) return (x->key ? 1 : 0) - (y->key ? 1 : 0);
  return word_compare(reinterpret_cast<const unsigned char*>(x->key),
                      reinterpret_cast<const unsigned char*>(y->key));
}

// Binary search in the folded order; the table must be sorted by word_compare. It returns some row
// whose key equals word once accents are folded, not necessarily the first such row or the
// byte-exact one.
Alias* exbsearch(const char* word, int len, Alias* table, int n) {
  if (!word || !table || len < 0 || n <= 0) return nullptr;
  const unsigned char* w = reinterpret_cast<const unsigned char*>(word);
  int lo = 0, hi = n - 1;
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    // Reached only when n counts the null row that ends every table built here, or goes past it.
    if (!table[mid].key) return nullptr;  // a count larger than the table
    int c = word_compare(w, size_t(len), reinterpret_cast<const unsigned char*>(table[mid].key));
    if (c == 0) return &table[mid];
    if (c < 0)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  return nullptr;
}

// Finds the row whose key is byte for byte the first len bytes of word. row_less keeps keys that
// are equal once folded next to each other, so the scan only walks the run of such rows around the
// hit from exbsearch.
Alias* exact_search(const char* word, int len, Alias* table, int n) {
  Alias* hit = exbsearch(word, len, table, n);
  if (!hit) return nullptr;
  auto exact = [&](const Alias* r) {
    return strncmp(r->key, word, size_t(len)) == 0 && r->key[len] == 0;
  };
  const unsigned char* w = reinterpret_cast<const unsigned char*>(word);
  auto same = [&](const Alias* r) {
    return word_compare(w, size_t(len), reinterpret_cast<const unsigned char*>(r->key)) == 0;
  };
  long at = long(hit - table);
  // Walks backwards from the hit itself, then forwards from the row after it, and stops at the
  // first row that folds differently.
  for (long i = at; i >= 0 && same(&table[i]); i--)
    if (exact(&table[i])) return &table[i];
  for (long i = at + 1; i < n && same(&table[i]); i++)
    if (exact(&table[i])) return &table[i];
  return nullptr;
}

// "d/fr.gz" gives "d/fr-fq.gz", and "words" gives "words-fq.gz": the name always ends in the gzip
// suffix.
std::string frequencies_file_name(const std::string& path) {
  size_t n = path.size();
  if (n >= 3 && path.compare(n - 3, 3, ".gz") == 0) n -= 3;
  return path.substr(0, n) + "-fq.gz";
}

// ---- Row tables ----

namespace {
bool is_blank(unsigned char c) {
  return c == ' ' || c == '\t';
}
bool line_end(unsigned char c) {
  return c == '\n' || c == 0;
}
// A '*', '[' or ']' after the first byte, not escaped by a backslash.
bool is_pattern_key(const unsigned char* k) {
  // Starts at index 1, so a leading '*' or '[' does not make a pattern: "a*" is one, "*a" and
  // "a\*" are not.
  for (size_t i = 1; k[i]; i++)
    if ((k[i] == '*' || k[i] == '[' || k[i] == ']') && k[i - 1] != '\\') return true;
  return false;
}
// A strict order for std::sort: folded order first, then bytes, so exact duplicates end up
// adjacent for the dedupe step.
bool row_less(const Alias& a, const Alias& b) {
  const unsigned char* x = reinterpret_cast<const unsigned char*>(a.key);
  const unsigned char* y = reinterpret_cast<const unsigned char*>(b.key);
  int c = word_compare(x, y);
  // Byte order among keys equal without accents, so that exact duplicates become neighbours.
  return c ? c < 0 : strcmp(a.key, b.key) < 0;
}
}  // namespace

// Splits text into rows in place. A key is the first run of non-blanks on a line, and its value is
// the rest of the line after the blanks that follow. Keys and values are cut with NULs written
// into t.text, and the rows point into that buffer. The rows are then optionally sorted and
// deduplicated, and closed by a row with a null key.
AliasTable build_alias_table(std::string text, const AliasTableOptions& opt) {
  AliasTable t;
  // A vector keeps its bytes where they are when it moves (a short string would not).
  t.text.reserve(text.size() + 1);
  t.text.assign(text.begin(), text.end());
  t.text.push_back(0);
  // Frees the caller's copy at once, since t.text now holds the bytes.
  std::string().swap(text);
  unsigned char* p = reinterpret_cast<unsigned char*>(t.text.data());
  unsigned char* end = p + t.text.size() - 1;  // the NUL added above ends the last line
  // A NUL inside the text cuts a row short, so callers use this flag to avoid writing such a table
  // back as if it were whole.
  t.has_nul = memchr(p, 0, t.text.size() - 1) != nullptr;

  std::vector<Alias> rows;
  while (p < end) {
    while (p < end && (is_blank(*p) || line_end(*p))) p++;  // blank lines and leading blanks
    if (p >= end) break;
    unsigned char* key = p;
    while (p < end && !is_blank(*p) && !line_end(*p)) p++;
    // The value starts as the key pointer itself. A key-only line keeps it that way, and
    // dictionary_text uses that to write the key alone.
    Alias row{reinterpret_cast<char*>(key), reinterpret_cast<char*>(key), 0, 0};
    size_t klen = size_t(p - key);
    // Saturates at 65535 for longer keys.
    row.length = uint16_t(std::min<size_t>(klen, UINT16_MAX));
    if (p < end && is_blank(*p)) {
      *p++ = 0;
      while (p < end && is_blank(*p)) p++;
      unsigned char* value = p;
      while (p < end && !line_end(*p)) p++;
      // Overwrites the newline. The last line needs nothing, because it already ends at the NUL
      // appended above.
      if (p < end) *p++ = 0;
      row.value = reinterpret_cast<char*>(value);
      // A pattern key gets flag 1. A compile error is printed, but the row is kept.
      if (is_pattern_key(key)) {
        row.flag = 1;
        if (opt.compile_patterns) {
          regex::ProgramGuard keep_users_program;
          if (const char* err = regex::_compsub(row.key, row.value)) fprintf(stderr, "%s\n", err);
        }
      }
    } else if (p < end) {
      *p++ = 0;
    }
    rows.push_back(row);
  }

  bool out_of_order = false;
  if (opt.check_order) {
    // Only a descending adjacent pair in folded order counts. Rows that fold equal but are out of
    // byte order do not trigger a sort.
    for (size_t i = 1; i < rows.size() && !out_of_order; i++)
      out_of_order = word_compare(reinterpret_cast<const unsigned char*>(rows[i - 1].key),
                                  reinterpret_cast<const unsigned char*>(rows[i].key)) > 0;
  } else {
    // Without check_order, any non-empty table counts as out of order, so a requested sort always
    // runs and sorted_here reports it.
    out_of_order = !rows.empty();
  }
  if (opt.sort && out_of_order) {
    std::sort(rows.begin(), rows.end(), row_less);
    t.sorted_here = true;
  }
  // Drops a row whose key is byte-equal to the last kept key, which removes only adjacent
  // duplicates. Sorted input "b a b" becomes "a b b" and then "a b"; unsorted input keeps
  // duplicates that are not neighbours.
  if (opt.dedupe && !rows.empty()) {
    size_t kept = 1;
    for (size_t i = 1; i < rows.size(); i++)
      if (strcmp(rows[i].key, rows[kept - 1].key) != 0) rows[kept++] = rows[i];
    rows.resize(kept);
  }
  t.count = int(rows.size());
  // One extra row, the null-key terminator that dictionary_text and exbsearch's guard rely on.
  t.rows.reset(new Alias[rows.size() + 1]);
  std::copy(rows.begin(), rows.end(), t.rows.get());
  t.rows[rows.size()] = Alias{nullptr, nullptr, 0, 0};
  return t;
}

// ---- Files ----

namespace {
using ReadResult = read_file::Status;

// A dictionary's text, inflated when the file is gzip. A damaged, truncated or oversized file
// fails whole: its words are never taken in part, since a sorted rewrite would lose the rest.
ReadResult read_dictionary_text(const std::string& path, std::string& text, bool& is_gz) {
  // MISSING and FAILED stay apart: a missing personal dictionary is treated as empty, while a
  // failed read is not.
  is_gz = false;
  read_file::Result read = read_file::whole(path, MAX_DICTIONARY_TEXT);
  if (read.status == ReadResult::MISSING) return ReadResult::MISSING;
  if (!read.ok()) return ReadResult::FAILED;
  std::string& raw = read.data;
  const unsigned char* b = reinterpret_cast<const unsigned char*>(raw.data());
  // The gzip magic bytes plus the deflate method byte.
  is_gz = raw.size() >= 3 && b[0] == 0x1F && b[1] == 0x8B && b[2] == 0x08;
  if (!is_gz) {
    text = std::move(raw);
    return ReadResult::OK;
  }
  text.clear();
  // Inflation is capped at the same limit as the raw read, so a small file cannot grow past it.
  if (file_forms::gunzip(b, raw.size(), MAX_DICTIONARY_TEXT, text) != file_forms::Gunzip::OK)
    return ReadResult::FAILED;
  return ReadResult::OK;
}

// The text of a frequencies file (gzip or plain); a damaged stream gives what came before
// the damage, and damaged is set.
bool read_frequencies_text(const std::string& path, std::string& text, bool& damaged) {
  damaged = false;
  text.clear();
  // O_NONBLOCK keeps the open from waiting on a FIFO; the regular-file check below then refuses
  // it.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    damaged = true;
    // Reported as damaged, so load_frequencies prints its warning instead of staying silent as it
    // does for a missing file.
    return false;
  }
  // Through zlib, a plain text file reads back as it is, so both forms are accepted.
  gzFile f = gzdopen(fd, "rb");
  if (!f) {
    close(fd);
    return false;
  }
  char buf[65536];
  for (;;) {
    int n = gzread(f, buf, sizeof buf);
    if (n < 0) {
      damaged = true;
      break;
    }
    if (n == 0) {
      // A read of zero bytes at the end can still leave an error recorded in zlib, for example a
      // truncated stream, and that counts as damage.
      int err = Z_OK;
      gzerror(f, &err);
      damaged = err != Z_OK;
      break;
    }
    if (text.size() + size_t(n) > MAX_FREQUENCIES_TEXT) {
      damaged = true;
      break;
    }
    text.append(buf, size_t(n));
  }
  gzclose(f);
  if (damaged) {
    // Only whole lines before the damage count.
    size_t nl = text.rfind('\n');
    // Drops a partial last line, so no count is read from a cut word.
    text.resize(nl == std::string::npos ? 0 : nl + 1);
  }
  return true;
}

// "count<blanks>word": the count saturates; false for anything else.
bool scan_frequency_line(const char* p, const char* end, unsigned long& count, const char*& word,
                         int& len) {
  while (p < end && (*p == ' ' || *p == '\t')) p++;
  // Accepts an optional '+' and requires at least one digit.
  if (p < end && *p == '+') p++;
  if (p >= end || *p < '0' || *p > '9') return false;
  count = 0;
  // Clamps as it goes: "1234567 w" stops at 1000000, and the caller then clamps that to 65535.
  for (; p < end && *p >= '0' && *p <= '9'; p++)
    count = std::min(count * 10 + unsigned(*p - '0'), 1000000UL);
  while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\v' || *p == '\f')) p++;
  // The word is the next run of non-blank bytes, so a trailing '\r' or any later text is ignored.
  const char* w = p;
  while (p < end && !(*p == ' ' || *p == '\t' || *p == '\r' || *p == '\v' || *p == '\f')) p++;
  if (p == w) return false;
  word = w;
  len = int(p - w);
  return true;
}

// Reads "count word" lines from the dictionary's -fq.gz file into d.freq, which runs parallel to
// d.words. Words that are not in the dictionary are skipped.
void load_frequencies(Dictionary& d) {
  std::string path = frequencies_file_name(d.file_name);
  std::string text;
  bool damaged = false;
  // A file that cannot be opened and is not marked damaged, such as a missing one, leaves every
  // count at zero without a message.
  if (!read_frequencies_text(path, text, damaged) && !damaged) return;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const char* nl = static_cast<const char*>(memchr(p, '\n', size_t(end - p)));
    const char* le = nl ? nl : end;
    // Lines longer than the reader's line are refused, not split into two.
    if (size_t(le - p) < MAX_FREQUENCY_LINE) {
      unsigned long count;
      const char* word;
      int len;
      if (scan_frequency_line(p, le, count, word, len)) {
        // The match must be byte-exact, so the count is stored at the row's index in freq.
        if (Alias* row = exact_search(word, len, d.words, d.n_words))
          d.freq[row - d.words] = uint16_t(std::min<unsigned long>(count, UINT16_MAX));
      }
    }
    p = nl ? nl + 1 : end;
  }
  if (damaged) fprintf(stderr, "Damaged frequencies file: '%s'\n", path.c_str());
}

// The words of the rows, one a line; a row with its own value keeps it after a blank.
std::string dictionary_text(const Alias* rows, int n) {
  std::string out;
  for (int i = 0; i < n && rows[i].key; i++) {
    out += rows[i].key;
    if (rows[i].value != rows[i].key) {
      out += ' ';
      out += rows[i].value;
    }
    out += '\n';
  }
  return out;
}

// sync is passed through to the writer. Gzip output is built in memory and written in one piece.
bool write_maybe_gzip(const std::string& path, const std::string& text, bool gz, bool sync) {
  safe_file::Options opt;
  opt.sync = sync;
  if (!gz) return safe_file::write(path, text, opt);
  std::string packed;
  if (!file_forms::gzip(reinterpret_cast<const unsigned char*>(text.data()), text.size(), packed))
    return false;
  return safe_file::write(path, packed, opt);
}

// The vector's buffer moves with it, so the row pointers into the text stay valid. text_size
// leaves out the trailing NUL, and words is null for an empty table.
void install(Dictionary& d, AliasTable&& t) {
  d.text_store = std::move(t.text);
  d.text = reinterpret_cast<unsigned char*>(d.text_store.data());
  d.text_size = int32_t(d.text_store.size() - 1);
  d.words_store = std::move(t.rows);
  d.n_words = t.count;
  d.words = d.n_words > 0 ? d.words_store.get() : nullptr;
}

// A null d clears the mode's slot for that kind. Only MAIN and ALT carry frequencies and a
// language; USER also keeps the record, and any other kind changes nothing.
void copy_to_mode(QuelmMode* m, int kind, const Dictionary* d) {
  Alias* words = d ? d->words : nullptr;
  int n = d ? d->n_words : 0;
  uint16_t* freq = d ? d->freq : nullptr;
  unsigned int lang = d ? d->lang : UNKNOWN_LANGUAGE;
  switch (kind) {
    case DictKind::MAIN:
      m->main_dict = words, m->n_main_dict = n, m->main_freq = freq, m->main_lang = lang;
      break;
    case DictKind::ALT:
      m->alt_dict = words, m->n_alt_dict = n, m->alt_freq = freq, m->alt_lang = lang;
      break;
    case DictKind::USER:
      m->user_dict = words, m->n_user_dict = n;
      m->user_record = const_cast<Dictionary*>(d);
      break;
    default:
      break;
  }
}

// Records are appended at the tail, so all_dicts keeps them in load order.
void append_record(Dictionary* d) {
  Dictionary** tail = &QuelmMode::all_dicts;
  while (*tail) tail = &(*tail)->next;
  *tail = d;
}

// Tables of aliases and of make_alias_table calls without a text-block argument.
std::vector<AliasTable>& kept_tables() {
  // Holds the text of the tables whose rows were handed out, for the rest of the run or until
  // reset.
  static std::vector<AliasTable> tables;
  return tables;
}

}  // namespace

// ---- QuelmMode members ----

Dictionary* QuelmMode::all_dicts = nullptr;

// For each language, probe words ending at the first null; all of them must be present for a
// dictionary to be given that language. Row l matches lang_code[l] and lang_name[l].
const char* const QuelmMode::lang_words[6][4] = {
    {"abasourdi",
     "\xe9"
     "cran",
     "plusieurs", nullptr},
    {"uncranked", "yawing", "thorough", nullptr},
    {"Adventssonntag", "Deklassieren", nullptr, nullptr},
    {"agujere", "chupeteada", "majestuosidad", nullptr},
    {"obrigado", "crendeiro", "epopeia", nullptr},
    {"arrivederci", "caffeinato", "chiuso", nullptr},
};
const char* const QuelmMode::lang_code[6] = {"fre", "eng", "ger", "spa", "por", "ita"};
const char* const QuelmMode::lang_name[6] = {
    "Fran\xe7"
    "ais",
    "English",
    "Deutsch",
    "Espa\xf1"
    "ol",
    "Portugu\xea"
    "s",
    "Italiano"};

// Clears the mode's slot first, so every early return leaves it empty. A record that is already
// loaded with the same path and the same personal flag is shared rather than read again.
void QuelmMode::load_dictionary(const char* path, int kind) {
  copy_to_mode(this, kind, nullptr);
  if (kind < DictKind::MAIN || kind > DictKind::USER || !path || !*path) return;
  bool personal = kind == DictKind::USER;

  std::string text;
  bool is_gz = false;
  ReadResult r = ReadResult::MISSING;
  Dictionary* shared = nullptr;
  for (Dictionary* d = all_dicts; d; d = d->next)
    if (d->personal == personal && d->file_name == path) shared = d;
  if (!shared) r = read_dictionary_text(path, text, is_gz);
  // A missing personal dictionary is silent. A personal one that fails to read is reported, but it
  // still gets an empty record below, and add_to_dict will then refuse to overwrite it.
  if (!shared && r != ReadResult::OK && !(personal && r == ReadResult::MISSING)) {
    fprintf(stderr, "Cannot read dictionary: '%s'\n", path);
    if (!personal || r != ReadResult::FAILED) return;
  }
  if (shared) {
    copy_to_mode(this, kind, shared);
    return;
  }

  Dictionary* d = new Dictionary;
  d->file_name = path;
  d->personal = personal;
  append_record(d);
  if (r != ReadResult::OK) {
    // A missing personal dictionary is simply empty; the first word added creates it.
    copy_to_mode(this, kind, d);
    return;
  }
  d->is_gz = is_gz;

  // Personal rows are always sorted and deduplicated. Main and alternate dictionaries are sorted
  // only when found out of order, and are then written back sorted, below.
  AliasTableOptions opt;
  opt.sort = true;
  opt.dedupe = personal;
  opt.check_order = !personal;
  AliasTable t = build_alias_table(std::move(text), opt);
  bool sorted_here = t.sorted_here, has_nul = t.has_nul;
  install(*d, std::move(t));
  if (personal) {
    copy_to_mode(this, kind, d);
    return;
  }

  if (sorted_here) {
    // A text with a NUL byte would not come back as it was: it is left alone.
    if (has_nul ||
        !write_maybe_gzip(d->file_name, dictionary_text(d->words, d->n_words), d->is_gz, true))
      fprintf(stderr, "Cannot save the sorted dictionary to '%s'\n", path);
  }

  // Counts start at zero for every word, and load_frequencies fills in what the file holds.
  if (d->n_words > 0) {
    d->freq_store.assign(size_t(d->n_words), 0);
    d->freq = d->freq_store.data();
    load_frequencies(*d);
  }

  // Picks the first language whose probe words are all found by the accent-insensitive search.
  for (int l = 0; l < N_LANGUAGES && d->lang == UNKNOWN_LANGUAGE; l++) {
    bool all = true;
    for (const char* const* w = lang_words[l]; *w && all; w++)
      all = exbsearch(*w, int(strlen(*w)), d->words, d->n_words) != nullptr;
    if (all) d->lang = uint8_t(l);
  }
  if (d->lang == UNKNOWN_LANGUAGE)
    fprintf(stderr, "Cannot infer the language of the dictionary: '%s'\n", path);
  copy_to_mode(this, kind, d);
}

// Returns a new[] array of count + 1 rows, the last with a null key. Without sorted_out, sort
// means an unconditional sort.
Alias* QuelmMode::make_alias_table(unsigned char* text, int& count, bool sort,
                                   unsigned char** text_block, bool dedupe, bool* sorted_out) {
  const char* s = text ? reinterpret_cast<const char*>(text) : "";
  size_t n = strlen(s);
  size_t skip = strspn(s, " \t\n");
  AliasTableOptions opt;
  opt.sort = sort;
  opt.dedupe = dedupe;
  opt.check_order = sorted_out != nullptr;
  AliasTable t = build_alias_table(std::string(s + skip, n - skip), opt);
  if (sorted_out) *sorted_out = t.sorted_here;
  count = t.count;
  Alias* rows = new Alias[size_t(t.count) + 1];
  // Copies the terminator too.
  std::copy(t.rows.get(), t.rows.get() + t.count + 1, rows);
  if (text_block) {
    // The caller takes the block: the rows move over to a new[] copy of it.
    unsigned char* block = new unsigned char[t.text.size()];
    memcpy(block, t.text.data(), t.text.size());
    const char* old = t.text.data();
    for (int i = 0; i < t.count; i++) {
      // Rebases each row by its offset in the old text: a key 10 bytes into t.text points 10 bytes
      // into the block. A key-only row stays equal to its value.
      rows[i].key = reinterpret_cast<char*>(block) + (rows[i].key - old);
      rows[i].value = reinterpret_cast<char*>(block) + (rows[i].value - old);
    }
    *text_block = block;
  } else {
    // Kept alive here because the returned rows point into t.text.
    kept_tables().push_back(std::move(t));
  }
  return rows;
}

// Writes "count<tab>word" lines for words used at least once, which is the form that
// scan_frequency_line reads back. A dictionary with no such words has its file removed.
void QuelmMode::save_frequencies() {
  for (Dictionary* d = all_dicts; d; d = d->next) {
    // Only main and alternate dictionaries with words get a frequency array.
    if (!d->freq) continue;
    std::string path = frequencies_file_name(d->file_name);
    std::string out;
    char num[16];
    for (int i = 0; i < d->n_words; i++) {
      if (!d->freq[i]) continue;
      snprintf(num, sizeof num, "%u\t", unsigned(d->freq[i]));
      out += num;
      out += d->words[i].key;
      out += '\n';
    }
    if (out.empty()) {
      unlink(path.c_str());
      continue;
    }
    if (!write_maybe_gzip(path, out, true, false))
      fprintf(stderr, "cannot create '%s'\n", path.c_str());
  }
}

namespace {
// The personal dictionary record of a mode: the one it loaded, else its base's when it
// inherited the dictionary (a chain of at most all the modes).
Dictionary* personal_record(const QuelmMode* mode) {
  // Follows the inherited_from.user_dictionary links. The 256-step cap and the self-link check
  // stop a cycle.
  int steps = 0;
  for (const QuelmMode* m = mode; m && steps < 256; m = m->inherited_from.user_dictionary) {
    if (m->user_record) return m->user_record;
    if (m->inherited_from.user_dictionary == m) break;
    steps++;
  }
  return nullptr;
}
}  // namespace

// Returns 0 on success; 1 when there is no personal dictionary; 2 for an empty word, one holding a
// newline or NUL, or a failed read or write; and 3 when the rewritten file cannot be read back.
int QuelmMode::add_to_dict(const unsigned char* word, int len) {
  Dictionary* rec = personal_record(this);
  // Falls back to the record whose rows this mode's user_dict points at.
  if (!rec && user_dict) {
    for (Dictionary* d = all_dicts; d && !rec; d = d->next)
      if (d->personal && d->words == user_dict) rec = d;
  }
  if (!rec) return 1;
  if (!word || len <= 0 || memchr(word, '\n', size_t(len)) || memchr(word, 0, size_t(len)))
    return 2;

  // The file is replaced whole, with the word at its end: never a file it could not read.
  std::string text;
  bool is_gz = false;
  ReadResult r = read_dictionary_text(rec->file_name, text, is_gz);
  // MISSING reads as empty text, so the first word creates the file.
  if (r == ReadResult::FAILED) return 2;
  if (!text.empty() && text.back() != '\n') text += '\n';  // keep the last word whole
  text.append(reinterpret_cast<const char*>(word), size_t(len));
  text += '\n';
  if (!write_maybe_gzip(rec->file_name, text, is_gz, true)) return 2;

  // Rebuilds from what was written, so the table matches the file on disk.
  if (read_dictionary_text(rec->file_name, text, is_gz) != ReadResult::OK) return 3;
  rec->is_gz = is_gz;
  AliasTableOptions opt;
  opt.sort = true;
  opt.dedupe = true;
  opt.compile_patterns = false;  // the engine holds one expression: the user's search keeps it
  AliasTable t = build_alias_table(std::move(text), opt);

  Alias* old = rec->words;
  // The old text and rows are retired rather than freed, since other modes may still point into
  // them until the update below.
  rec->retired.emplace_back(std::move(rec->text_store), std::move(rec->words_store));
  install(*rec, std::move(t));
  auto update = [&](QuelmMode* m) {
    // Updates every mode using this record, or still holding the old rows.
    if (m == this || personal_record(m) == rec || (old && m->user_dict == old)) {
      m->user_dict = rec->words;
      m->n_user_dict = rec->n_words;
    }
  };
  update(this);
  int n = mode_services.n_modes();
  for (int i = 0; i < n; i++)
    if (QuelmMode* m = mode_services.mode_at(i)) update(m);
  return 0;
}

// ---- Paths, and what the mode services load ----

std::string expand_dictionary_path(const char* name) {
  // Returns empty for an empty name, or for "~" or "~/…" when there is no home directory. A
  // "~name/…" that fails to expand is treated as relative and joined to the current directory.
  if (!name || !*name) return std::string();
  std::string n = name;
  if (n[0] == '~' && !paths::expand_tilde(n) && (n == "~" || n[1] == '/'))
    return std::string();  // no home directory
  if (n[0] != '/') {
    std::string cwd = paths::current_dir();
    if (cwd.empty()) return std::string();
    n = cwd + "/" + n;
  }
  return paths::normalise(n);
}

void load_mode_dictionary(QuelmMode* mode, const char* name, int kind) {
  std::string path = expand_dictionary_path(name);
  // A name that could not be expanded is reported and the slot is cleared. An empty name reaches
  // load_dictionary, which clears the slot and stops.
  if (path.empty() && name && *name) {
    fprintf(stderr, "Cannot read dictionary: '%s'\n", name);
    copy_to_mode(mode, kind, nullptr);
    return;
  }
  mode->load_dictionary(path.c_str(), kind);
}

void make_mode_alias_table(QuelmMode* mode, char* text) {
  AliasTable t = build_alias_table(text ? text : "", AliasTableOptions{});
  // An empty table leaves the mode's aliases null. The table itself is kept, so the mode's
  // pointers stay valid.
  mode->aliases = t.count > 0 ? t.rows.get() : nullptr;
  mode->n_aliases = t.count;
  kept_tables().push_back(std::move(t));
}

// Frees the records, so modes still pointing at their rows must not use them afterwards.
void reset_dictionaries_for_tests() {
  while (Dictionary* d = QuelmMode::all_dicts) {
    QuelmMode::all_dicts = d->next;
    delete d;
  }
  kept_tables().clear();
}
