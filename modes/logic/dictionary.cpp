// Dictionaries: loading (plain or gzip), accent-insensitive order and search, sorting and
// rewriting, use frequencies, the personal dictionary, and the row tables of aliases.
#include "modes/logic/dictionary.h"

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

#include "base/logic/process_state.h"
#include "modes/logic/ModeInfo.h"
#include "modes/logic/QuelmMode.h"
#include "modes/logic/mode_services.h"
#include "base/logic/paths.h"
#include "base/logic/read_file.h"
#include "base/logic/safe_file.h"
#include "text/logic/file_forms.h"
#include "text/logic/regex.h"

// ---- Accent folding and order ----

namespace {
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
struct FoldTable {
  unsigned char t[256];
  constexpr FoldTable() : t() {
    for (int c = 0; c < 256; c++) t[c] = make_entry(c);
  }
};
constexpr FoldTable FOLD;
}  // namespace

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
  for (;; a++, b++) {
    int d = int(no_accents[*a]) - int(no_accents[*b]);
    if (d) return d;
    if (!*a) return 0;
  }
}

int word_compare(const unsigned char* word, size_t len, const unsigned char* key) {
  size_t i = 0;
  for (; i < len && key[i]; i++) {
    int d = int(no_accents[word[i]]) - int(no_accents[key[i]]);
    if (d) return d;
  }
  if (i == len) return key[i] ? -1 : 0;
  return 1;  // the key ended first
}

int pcompare(const void* a, const void* b) {
  const Alias* x = static_cast<const Alias*>(a);
  const Alias* y = static_cast<const Alias*>(b);
  if (!x->key || !y->key) return (x->key ? 1 : 0) - (y->key ? 1 : 0);
  return word_compare(reinterpret_cast<const unsigned char*>(x->key),
                      reinterpret_cast<const unsigned char*>(y->key));
}

Alias* exbsearch(const char* word, int len, Alias* table, int n) {
  if (!word || !table || len < 0 || n <= 0) return nullptr;
  const unsigned char* w = reinterpret_cast<const unsigned char*>(word);
  int lo = 0, hi = n - 1;
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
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
  for (long i = at; i >= 0 && same(&table[i]); i--)
    if (exact(&table[i])) return &table[i];
  for (long i = at + 1; i < n && same(&table[i]); i++)
    if (exact(&table[i])) return &table[i];
  return nullptr;
}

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
  for (size_t i = 1; k[i]; i++)
    if ((k[i] == '*' || k[i] == '[' || k[i] == ']') && k[i - 1] != '\\') return true;
  return false;
}
bool row_less(const Alias& a, const Alias& b) {
  const unsigned char* x = reinterpret_cast<const unsigned char*>(a.key);
  const unsigned char* y = reinterpret_cast<const unsigned char*>(b.key);
  int c = word_compare(x, y);
  // Byte order among keys equal without accents, so that exact duplicates become neighbours.
  return c ? c < 0 : strcmp(a.key, b.key) < 0;
}
}  // namespace

AliasTable build_alias_table(std::string text, const AliasTableOptions& opt) {
  AliasTable t;
  // A vector keeps its bytes where they are when it moves (a short string would not).
  t.text.reserve(text.size() + 1);
  t.text.assign(text.begin(), text.end());
  t.text.push_back(0);
  std::string().swap(text);
  unsigned char* p = reinterpret_cast<unsigned char*>(t.text.data());
  unsigned char* end = p + t.text.size() - 1;  // the NUL added above ends the last line
  t.has_nul = memchr(p, 0, t.text.size() - 1) != nullptr;

  std::vector<Alias> rows;
  while (p < end) {
    while (p < end && (is_blank(*p) || line_end(*p))) p++;  // blank lines and leading blanks
    if (p >= end) break;
    unsigned char* key = p;
    while (p < end && !is_blank(*p) && !line_end(*p)) p++;
    Alias row{reinterpret_cast<char*>(key), reinterpret_cast<char*>(key), 0, 0};
    size_t klen = size_t(p - key);
    row.length = uint16_t(std::min<size_t>(klen, UINT16_MAX));
    if (p < end && is_blank(*p)) {
      *p++ = 0;
      while (p < end && is_blank(*p)) p++;
      unsigned char* value = p;
      while (p < end && !line_end(*p)) p++;
      if (p < end) *p++ = 0;
      row.value = reinterpret_cast<char*>(value);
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
    for (size_t i = 1; i < rows.size() && !out_of_order; i++)
      out_of_order = word_compare(reinterpret_cast<const unsigned char*>(rows[i - 1].key),
                                  reinterpret_cast<const unsigned char*>(rows[i].key)) > 0;
  } else {
    out_of_order = !rows.empty();
  }
  if (opt.sort && out_of_order) {
    std::sort(rows.begin(), rows.end(), row_less);
    t.sorted_here = true;
  }
  if (opt.dedupe && !rows.empty()) {
    size_t kept = 1;
    for (size_t i = 1; i < rows.size(); i++)
      if (strcmp(rows[i].key, rows[kept - 1].key) != 0) rows[kept++] = rows[i];
    rows.resize(kept);
  }
  t.count = int(rows.size());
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
  is_gz = false;
  read_file::Result read = read_file::whole(path, MAX_DICTIONARY_TEXT);
  if (read.status == ReadResult::MISSING) return ReadResult::MISSING;
  if (!read.ok()) return ReadResult::FAILED;
  std::string& raw = read.data;
  const unsigned char* b = reinterpret_cast<const unsigned char*>(raw.data());
  is_gz = raw.size() >= 3 && b[0] == 0x1F && b[1] == 0x8B && b[2] == 0x08;
  if (!is_gz) {
    text = std::move(raw);
    return ReadResult::OK;
  }
  text.clear();
  if (file_forms::gunzip(b, raw.size(), MAX_DICTIONARY_TEXT, text) != file_forms::Gunzip::OK)
    return ReadResult::FAILED;
  return ReadResult::OK;
}

// The text of a frequencies file (gzip or plain); a damaged stream gives what came before
// the damage, and damaged is set.
bool read_frequencies_text(const std::string& path, std::string& text, bool& damaged) {
  damaged = false;
  text.clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    damaged = true;
    return false;
  }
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
    text.resize(nl == std::string::npos ? 0 : nl + 1);
  }
  return true;
}

// "count<blanks>word": the count saturates; false for anything else.
bool scan_frequency_line(const char* p, const char* end, unsigned long& count, const char*& word,
                         int& len) {
  while (p < end && (*p == ' ' || *p == '\t')) p++;
  if (p < end && *p == '+') p++;
  if (p >= end || *p < '0' || *p > '9') return false;
  count = 0;
  for (; p < end && *p >= '0' && *p <= '9'; p++)
    count = std::min(count * 10 + unsigned(*p - '0'), 1000000UL);
  while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\v' || *p == '\f')) p++;
  const char* w = p;
  while (p < end && !(*p == ' ' || *p == '\t' || *p == '\r' || *p == '\v' || *p == '\f')) p++;
  if (p == w) return false;
  word = w;
  len = int(p - w);
  return true;
}

void load_frequencies(Dictionary& d) {
  std::string path = frequencies_file_name(d.file_name);
  std::string text;
  bool damaged = false;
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

bool write_maybe_gzip(const std::string& path, const std::string& text, bool gz, bool sync) {
  safe_file::Options opt;
  opt.sync = sync;
  if (!gz) return safe_file::write(path, text, opt);
  std::string packed;
  if (!file_forms::gzip(reinterpret_cast<const unsigned char*>(text.data()), text.size(), packed))
    return false;
  return safe_file::write(path, packed, opt);
}

void install(Dictionary& d, AliasTable&& t) {
  d.text_store = std::move(t.text);
  d.text = reinterpret_cast<unsigned char*>(d.text_store.data());
  d.text_size = int32_t(d.text_store.size() - 1);
  d.words_store = std::move(t.rows);
  d.n_words = t.count;
  d.words = d.n_words > 0 ? d.words_store.get() : nullptr;
}

void copy_to_mode(QuelmMode* m, int kind, const Dictionary* d) {
  Alias* words = d ? d->words : nullptr;
  int n = d ? d->n_words : 0;
  uint16_t* freq = d ? d->freq : nullptr;
  unsigned int lang = d ? d->lang : UNKNOWN_LANGUAGE;
  switch (kind) {
    case DictKind::MAIN:
      m->main_dict = words, m->n_main_dict = n, m->main_freq = freq, m->main_lang = lang;
      m->main_record = const_cast<Dictionary*>(d);
      break;
    case DictKind::ALT:
      m->alt_dict = words, m->n_alt_dict = n, m->alt_freq = freq, m->alt_lang = lang;
      m->alt_record = const_cast<Dictionary*>(d);
      break;
    case DictKind::USER:
      m->user_dict = words, m->n_user_dict = n;
      m->user_record = const_cast<Dictionary*>(d);
      break;
    default:
      break;
  }
}

void append_record(Dictionary* d) {
  Dictionary** tail = &QuelmMode::all_dicts;
  while (*tail) tail = &(*tail)->next;
  *tail = d;
}

// Tables of aliases and of make_alias_table calls without a text-block argument.
std::vector<AliasTable>& kept_tables() {
  static std::vector<AliasTable> tables;
  return tables;
}

}  // namespace

// ---- QuelmMode members ----

Dictionary* QuelmMode::all_dicts = nullptr;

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

namespace {

// Takes a dictionary's text into its record: the rows, and for a language dictionary the
// sorted rewrite of a file out of order, the use counts and the language.
void fill_record(Dictionary* d, std::string&& text, bool is_gz) {
  d->is_gz = is_gz;
  d->state = Dictionary::State::LOADED;
  AliasTableOptions opt;
  opt.sort = true;
  opt.dedupe = d->personal;
  opt.check_order = !d->personal;
  AliasTable t = build_alias_table(std::move(text), opt);
  bool sorted_here = t.sorted_here, has_nul = t.has_nul;
  install(*d, std::move(t));
  if (d->personal) return;

  const char* path = d->file_name.c_str();
  if (sorted_here) {
    // A text with a NUL byte would not come back as it was: it is left alone.
    if (has_nul ||
        !write_maybe_gzip(d->file_name, dictionary_text(d->words, d->n_words), d->is_gz, true))
      fprintf(stderr, "Cannot save the sorted dictionary to '%s'\n", path);
  }

  if (d->n_words > 0) {
    d->freq_store.assign(size_t(d->n_words), 0);
    d->freq = d->freq_store.data();
    load_frequencies(*d);
  }

  for (int l = 0; l < N_LANGUAGES && d->lang == UNKNOWN_LANGUAGE; l++) {
    bool all = true;
    for (const char* const* w = QuelmMode::lang_words[l]; *w && all; w++)
      all = exbsearch(*w, int(strlen(*w)), d->words, d->n_words) != nullptr;
    if (all) d->lang = uint8_t(l);
  }
  if (d->lang == UNKNOWN_LANGUAGE)
    fprintf(stderr, "Cannot infer the language of the dictionary: '%s'\n", path);
}

}  // namespace

void QuelmMode::load_dictionary(const char* path, int kind) {
  copy_to_mode(this, kind, nullptr);
  if (kind < DictKind::MAIN || kind > DictKind::USER || !path || !*path) return;
  bool personal = kind == DictKind::USER;
  for (Dictionary* d = all_dicts; d; d = d->next) {
    if (d->personal == personal && d->file_name == path) {
      copy_to_mode(this, kind, d);
      return;
    }
  }

  std::string text;
  bool is_gz = false;
  ReadResult r = read_dictionary_text(path, text, is_gz);
  // A missing file is no fault here: a missing personal dictionary is simply empty (the first
  // word added creates it), and a missing language dictionary is made, or said to be missing,
  // when a check needs it.
  if (r == ReadResult::FAILED) fprintf(stderr, "Cannot read dictionary: '%s'\n", path);
  Dictionary* d = new Dictionary;
  d->file_name = path;
  d->personal = personal;
  append_record(d);
  if (r == ReadResult::OK)
    fill_record(d, std::move(text), is_gz);
  else if (!personal)
    d->state =
        r == ReadResult::MISSING ? Dictionary::State::MISSING : Dictionary::State::UNREADABLE;
  copy_to_mode(this, kind, d);
}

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
  std::copy(t.rows.get(), t.rows.get() + t.count + 1, rows);
  if (text_block) {
    // The caller takes the block: the rows move over to a new[] copy of it.
    unsigned char* block = new unsigned char[t.text.size()];
    memcpy(block, t.text.data(), t.text.size());
    const char* old = t.text.data();
    for (int i = 0; i < t.count; i++) {
      rows[i].key = reinterpret_cast<char*>(block) + (rows[i].key - old);
      rows[i].value = reinterpret_cast<char*>(block) + (rows[i].value - old);
    }
    *text_block = block;
  } else {
    kept_tables().push_back(std::move(t));
  }
  return rows;
}

void QuelmMode::save_frequencies() {
  for (Dictionary* d = all_dicts; d; d = d->next) {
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
  int steps = 0;
  for (const QuelmMode* m = mode; m && steps < 256; m = m->inherited_from.user_dictionary) {
    if (m->user_record) return m->user_record;
    if (m->inherited_from.user_dictionary == m) break;
    steps++;
  }
  return nullptr;
}
}  // namespace

int QuelmMode::add_to_dict(const unsigned char* word, int len) {
  Dictionary* rec = personal_record(this);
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
  if (r == ReadResult::FAILED) return 2;
  if (!text.empty() && text.back() != '\n') text += '\n';  // keep the last word whole
  text.append(reinterpret_cast<const char*>(word), size_t(len));
  text += '\n';
  if (!write_maybe_gzip(rec->file_name, text, is_gz, true)) return 2;

  if (read_dictionary_text(rec->file_name, text, is_gz) != ReadResult::OK) return 3;
  rec->is_gz = is_gz;
  AliasTableOptions opt;
  opt.sort = true;
  opt.dedupe = true;
  opt.compile_patterns = false;  // the engine holds one expression: the user's search keeps it
  AliasTable t = build_alias_table(std::move(text), opt);

  Alias* old = rec->words;
  rec->retired.emplace_back(std::move(rec->text_store), std::move(rec->words_store));
  install(*rec, std::move(t));
  auto update = [&](QuelmMode* m) {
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

// ---- Dictionaries made from the system's word lists ----

namespace {

// The word lists of a language, in the order they are taken: the first installed one.
struct WordListSource {
  int lang;
  const char* name;     // in dictionary file names: "fr" in "~/.fr_dict.gz"
  const char* package;  // what installs the first list
  const char* lists[9];
};
// English takes the standard list: the larger ones hold common misspellings ("wierd",
// "untill", "accomodate") as words, and would pass them; the one marker word it lacks is
// added as for every made dictionary.
const WordListSource SOURCES[] = {
    {0, "fr", "wfrench", {"french"}},
    {1,
     "en",
     "wamerican",
     {"american-english", "british-english", "american-english-large", "british-english-large",
      "american-english-huge", "british-english-huge", "american-english-insane",
      "british-english-insane"}},
    {2, "de", "wngerman", {"ngerman", "ogerman", "swiss"}},
};

const WordListSource* source_of(int lang) {
  for (const WordListSource& s : SOURCES)
    if (s.lang == lang) return &s;
  return nullptr;
}

// A letter of the words a check looks up: ASCII letters and the Latin-1 letters.
bool checked_letter(unsigned char c) {
  return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c >= 0xC0;
}

// One line of the list in Latin-1, or false when a character cannot be held or is no part of
// a word (a blank, a control character, an invalid sequence).
bool latin1_word(const char* p, const char* end, std::string& out) {
  out.clear();
  while (p < end) {
    unsigned char c = static_cast<unsigned char>(*p++);
    unsigned cp;
    if (c < 0x80) {
      cp = c;
    } else if ((c == 0xC2 || c == 0xC3) && p < end &&
               (static_cast<unsigned char>(*p) & 0xC0) == 0x80) {
      cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(*p++) & 0x3Fu);
    } else {
      return false;
    }
    if (cp <= 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0xA0)) return false;
    out += char(cp);
  }
  return !out.empty();
}

// The record's rows handed to every mode that names it (registered or the one asking).
void spread(Dictionary* d, QuelmMode* asking) {
  auto take = [d](QuelmMode* m) {
    if (!m) return;
    if (m->main_record == d) copy_to_mode(m, DictKind::MAIN, d);
    if (m->alt_record == d) copy_to_mode(m, DictKind::ALT, d);
  };
  take(asking);
  int n = mode_services.n_modes();
  for (int i = 0; i < n; i++) take(mode_services.mode_at(i));
}

// Reads, or makes then reads, the file of a record that could not be loaded.
bool provide(Dictionary* d) {
  std::string text;
  bool is_gz = false;
  ReadResult r = read_dictionary_text(d->file_name, text, is_gz);
  if (r == ReadResult::MISSING) {
    int lang = dictionary_name_language(d->file_name);
    if (lang < 0 || installed_word_list(lang).empty()) {
      d->state = Dictionary::State::MISSING;
      return false;
    }
    std::string why;
    bool made = make_dictionary_file(d->file_name, lang, &why);
    // A file that appeared meanwhile (made by another program) is read all the same.
    r = read_dictionary_text(d->file_name, text, is_gz);
    if (r == ReadResult::MISSING) {
      d->state = Dictionary::State::NOT_MADE;
      d->problem = made ? "it vanished" : why;
      return false;
    }
  }
  if (r != ReadResult::OK) {
    d->state = Dictionary::State::UNREADABLE;
    return false;
  }
  fill_record(d, std::move(text), is_gz);
  return true;
}

}  // namespace

namespace {
const char* const SYSTEM_WORD_LISTS = "/usr/share/dict";
}  // namespace

std::string& word_list_dir() {
  static std::string dir = SYSTEM_WORD_LISTS;
  return dir;
}

int dictionary_name_language(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
  if (!base.empty() && base[0] == '.') base.erase(0, 1);
  if (base.size() > 3 && base.compare(base.size() - 3, 3, ".gz") == 0) base.resize(base.size() - 3);
  for (const WordListSource& s : SOURCES)
    if (base == std::string(s.name) + "_dict") return s.lang;
  return -1;
}

const char* word_list_package(int lang) {
  const WordListSource* s = source_of(lang);
  return s ? s->package : nullptr;
}

std::string installed_word_list(int lang) {
  const WordListSource* s = source_of(lang);
  if (!s) return std::string();
  for (const char* name : s->lists) {
    if (!name) break;
    std::string path = word_list_dir() + "/" + name;
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0)
      return path;
  }
  return std::string();
}

std::string dictionary_from_word_list(const std::string& utf8, int lang) {
  // Every word NUL-ended in one block, sorted as offsets: a few hundred thousand words sort
  // without moving strings about.
  std::string block;
  block.reserve(utf8.size() + 256);
  std::vector<uint32_t> words;
  auto add = [&](const char* p, size_t n) {
    if (block.size() + n + 1 > UINT32_MAX) return;
    words.push_back(uint32_t(block.size()));
    block.append(p, n);
    block += '\0';
  };
  std::string w;
  const char* p = utf8.data();
  const char* end = p + utf8.size();
  while (p < end) {
    const char* nl = static_cast<const char*>(memchr(p, '\n', size_t(end - p)));
    const char* le = nl ? nl : end;
    const char* s = p;
    p = nl ? nl + 1 : end;
    while (s < le && (*s == ' ' || *s == '\t')) s++;
    const char* e = le;
    while (e > s && (e[-1] == ' ' || e[-1] == '\t' || e[-1] == '\r')) e--;
    if (s == e || !latin1_word(s, e, w)) continue;
    add(w.data(), w.size());
    // "isn't" is checked as "isn", "arc-en-ciel" as its three words.
    auto letter = [&](size_t i) { return checked_letter(static_cast<unsigned char>(w[i])); };
    size_t i = 0;
    while (i < w.size() && letter(i)) i++;
    if (i == w.size()) continue;
    for (i = 0; i < w.size();) {
      size_t a = i;
      while (i < w.size() && letter(i)) i++;
      if (i - a >= 2) add(w.data() + a, i - a);
      while (i < w.size() && !letter(i)) i++;
    }
  }
  if (lang >= 0 && lang < N_LANGUAGES)
    for (const char* const* m = QuelmMode::lang_words[lang]; *m; m++) add(*m, strlen(*m));
  const char* b = block.data();
  auto at = [b](uint32_t o) { return reinterpret_cast<const unsigned char*>(b + o); };
  std::stable_sort(words.begin(), words.end(), [&](uint32_t x, uint32_t y) {
    int c = word_compare(at(x), at(y));
    return c ? c < 0 : strcmp(b + x, b + y) < 0;
  });
  words.erase(std::unique(words.begin(), words.end(),
                          [b](uint32_t x, uint32_t y) { return strcmp(b + x, b + y) == 0; }),
              words.end());
  std::string text;
  text.reserve(block.size());
  for (uint32_t o : words) {
    text += b + o;
    text += '\n';
  }
  return text;
}

bool make_dictionary_file(const std::string& path, int lang, std::string* why) {
  std::string list = installed_word_list(lang);
  if (list.empty()) {
    if (why) *why = "no word list installed";
    return false;
  }
  read_file::Result in = read_file::whole(list, MAX_DICTIONARY_TEXT);
  if (!in.ok()) {
    if (why) *why = "cannot read " + list;
    return false;
  }
  std::string text = dictionary_from_word_list(in.data, lang);
  std::string().swap(in.data);
  bool gz = path.size() > 3 && path.compare(path.size() - 3, 3, ".gz") == 0;
  std::string packed;
  if (gz &&
      !file_forms::gzip(reinterpret_cast<const unsigned char*>(text.data()), text.size(), packed)) {
    if (why) *why = "cannot compress it";
    return false;
  }
  safe_file::Options opt;
  opt.no_replace = true;  // never over a file of the user's, even one made meanwhile
  return safe_file::write(path, gz ? packed : text, opt, why);
}

bool provide_dictionaries(QuelmMode* mode, bool retry) {
  if (!mode) return false;
  for (Dictionary* d : {mode->main_record, mode->alt_record}) {
    if (!d || d->personal || d->state == Dictionary::State::LOADED || (d->tried && !retry))
      continue;
    d->tried = true;
    if (provide(d)) spread(d, mode);
  }
  return (mode->main_dict && mode->n_main_dict > 0) || (mode->alt_dict && mode->n_alt_dict > 0);
}

std::string dictionary_problem(const QuelmMode* m, int kind) {
  if (!m) return std::string();
  bool main_ok = m->main_dict && m->n_main_dict > 0;
  bool alt_ok = m->alt_dict && m->n_alt_dict > 0;
  if ((kind == DictKind::MAIN && main_ok) || (kind == DictKind::ALT && alt_ok) ||
      (kind != DictKind::MAIN && kind != DictKind::ALT && (main_ok || alt_ok)))
    return std::string();
  std::vector<const Dictionary*> records;
  if (kind != DictKind::ALT && m->main_record) records.push_back(m->main_record);
  if (kind != DictKind::MAIN && m->alt_record && m->alt_record != m->main_record)
    records.push_back(m->alt_record);
  std::vector<std::string> packages;
  std::string other;
  for (const Dictionary* d : records) {
    std::string name = "'" + paths::shorten_home(d->file_name, paths::home_dir()) + "'";
    std::string reason;
    switch (d->state) {
      case Dictionary::State::MISSING: {
        int lang = dictionary_name_language(d->file_name);
        const char* package = word_list_package(lang);
        if (package && installed_word_list(lang).empty()) {
          if (std::find(packages.begin(), packages.end(), package) == packages.end())
            packages.emplace_back(package);
        } else {
          reason = name + " is missing";
        }
        break;
      }
      case Dictionary::State::UNREADABLE:
        reason = "cannot read " + name;
        break;
      case Dictionary::State::NOT_MADE:
        reason = "cannot make " + name + ": " + d->problem;
        break;
      case Dictionary::State::LOADED:
        reason = name + " holds no word";
        break;
    }
    if (other.empty()) other = reason;
  }
  if (packages.empty() && other.empty()) return std::string();
  std::string text = kind == DictKind::ALT ? "No alternate dictionary" : "No dictionary";
  text += " for the ";
  text += m->name ? m->name : "Fundamental";
  text += " mode: ";
  if (!packages.empty()) {
    text += "install ";
    for (size_t i = 0; i < packages.size(); i++) {
      if (i) text += i + 1 == packages.size() ? " or " : ", ";
      text += packages[i];
    }
  } else {
    text += other;
  }
  return text;
}

// ---- Paths, and what the mode services load ----

std::string expand_dictionary_path(const char* name) {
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
  if (path.empty() && name && *name) {
    fprintf(stderr, "Cannot read dictionary: '%s'\n", name);
    copy_to_mode(mode, kind, nullptr);
    return;
  }
  mode->load_dictionary(path.c_str(), kind);
}

void make_mode_alias_table(QuelmMode* mode, char* text) {
  AliasTable t = build_alias_table(text ? text : "", AliasTableOptions{});
  mode->aliases = t.count > 0 ? t.rows.get() : nullptr;
  mode->n_aliases = t.count;
  kept_tables().push_back(std::move(t));
}

namespace {

// Frees every record and table (modes may still point at them: for tests and the fuzzer only);
// the word lists are the system's again.
void reset_dictionaries() {
  while (Dictionary* d = QuelmMode::all_dicts) {
    QuelmMode::all_dicts = d->next;
    delete d;
  }
  kept_tables().clear();
  word_list_dir() = SYSTEM_WORD_LISTS;
}

const process_state::Reset dictionaries_reset(process_state::DICTIONARIES, reset_dictionaries);

}  // namespace
