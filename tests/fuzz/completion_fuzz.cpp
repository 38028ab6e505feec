// Fuzz target: the candidate search of completion and the spelling look-ups over small tables
// and random prefixes. The input holds a table text, a prefix and a few switches; every
// candidate found must begin with the prefix as its source promises, each source must end, and
// the buffer's word list and fix-spelling's candidates stay within their bounds.
// Alias rows with bad patterns print the compiler's error: run with -close_fd_mask=2.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "modes/logic/QuelmMode.h"
#include "modes/logic/completion.h"
#include "modes/logic/dictionary.h"
#include "modes/logic/spelling_logic.h"

namespace {

const unsigned char* U(const char* s) {
  return reinterpret_cast<const unsigned char*>(s);
}

AliasTable table_of(const std::string& text, bool sorted, bool patterns) {
  AliasTableOptions o;
  o.sort = sorted;
  o.compile_patterns = patterns;
  return build_alias_table(text, o);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t switches = data[0];
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  // "table \x01 prefix \x01 buffer text"
  size_t cut = rest.find('\x01');
  std::string table_text = rest.substr(0, cut);
  std::string prefix = cut == std::string::npos ? "" : rest.substr(cut + 1);
  size_t cut2 = prefix.find('\x01');
  std::string buffer = cut2 == std::string::npos ? "" : prefix.substr(cut2 + 1);
  if (cut2 != std::string::npos) prefix.resize(cut2);
  if (prefix.size() > 300 || memchr(prefix.data(), 0, prefix.size())) return 0;
  const int len = int(prefix.size());

  AliasTable aliases = table_of(table_text, false, true);
  AliasTable sorted = table_of(table_text, true, false);
  std::vector<uint16_t> freq(size_t(sorted.count) + 1);
  for (size_t i = 0; i < freq.size(); i++) freq[i] = uint16_t((i * 7919) % 13);

  QuelmMode m;
  m.aliases = aliases.count ? aliases.rows.get() : nullptr;
  m.n_aliases = aliases.count;
  m.user_dict = sorted.count ? sorted.rows.get() : nullptr;
  m.n_user_dict = sorted.count;
  m.main_dict = m.user_dict;
  m.n_main_dict = sorted.count;
  m.main_freq = freq.data();

  std::vector<unsigned char> attrs(buffer.size(), 0);
  WordList words = build_word_list(U(buffer.c_str()), buffer.size(), attrs.data(),
                                   size_t(switches) % (buffer.size() + 1), true, nullptr);
  if (size_t(words.count()) > buffer.size() / 6 + 1024) abort();
  if (words.rows.empty() || words.rows.back().key) abort();

  CompletionSource src;
  src.alias_prefix = switches & 1;
  src.starts_line = switches & 2;
  src.ends_line = switches & 4;
  src.owner = &words;
  src.buffer_words = [](void* owner, const unsigned char*, int) {
    return static_cast<const WordList*>(owner);
  };
  const bool whole_key = switches & 8;
  for (int stage = 0; stage < 5; stage++) {
    int steps = 0;
    for (Alias* a = m.get_first(U(prefix.c_str()), len, src, stage, whole_key); a;
         a = m.get_next(U(prefix.c_str()), len, src, a, stage, whole_key)) {
      if (++steps > sorted.count + aliases.count + words.count() + 1) abort();  // must end
      if (!a->key) abort();
      if (stage == 1 && strncmp(a->key, prefix.c_str(), size_t(len)) != 0) abort();
      if ((stage == 2 || stage == 3) &&
          completion::prefix_compare(U(prefix.c_str()), size_t(len), U(a->key)) != 0)
        abort();
      if (stage == 0 && a->flag) {
        std::string out;
        completion::alias_substitution(*a, U(prefix.c_str()), len, out);
        if (src.match_start < 0 || src.match_end < src.match_start || src.match_end > len) abort();
      }
    }
    if (stage == 3 && steps > 1)
      for (size_t i = 1; i + 1 < src.candidates.size(); i++)
        if (freq[size_t(src.candidates[i - 1] - sorted.rows.get())] <
            freq[size_t(src.candidates[i] - sorted.rows.get())])
          abort();  // most used first
  }
  int cursor = 0;
  std::string expanded = completion::expand_value(prefix.c_str(), 4, 4, switches & 16, cursor, 255);
  if (expanded.size() > 255 || cursor > int(expanded.size())) abort();

  // The spelling side over the same table.
  spelling::Dicts d{m.user_dict, m.n_user_dict, m.main_dict, m.n_main_dict, nullptr, 0};
  spelling::Verdict v;
  if (len > 0) spelling::check_word(d, U(prefix.c_str()), len, v);
  if (len >= 2 && len <= spelling::MAX_WORD) {
    spelling::Suggestions s = spelling::suggest(d, U(prefix.c_str()), len, switches & 32);
    if (s.candidates.size() >= size_t(spelling::MAX_CANDIDATES)) abort();
  }
  bool ok[32] = {true};
  spelling::check_text(U(buffer.c_str()), buffer.size(), attrs.data(), ok,
                       size_t(switches) % (buffer.size() + 1), d, true);
  return 0;
}
