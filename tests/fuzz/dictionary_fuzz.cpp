// Fuzz target: arbitrary bytes as a dictionary text (row table, order, search), as a word list
// made into a dictionary, and as a pair of dictionary and frequencies files loaded, saved and
// grown through the real file code.
// Row tables with bad patterns print the compiler's error: run with -close_fd_mask=2.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/logic/process_state.h"
#include "modes/logic/QuelmMode.h"
#include "modes/logic/dictionary.h"
#include "text/logic/file_forms.h"

namespace {

std::string temp_dir() {
  static std::string dir;
  if (dir.empty()) {
    char tmpl[] = "/tmp/quelm-dict-fuzz-XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    dir = tmpl;
    atexit([] { rmdir(dir.c_str()); });  // each input removes its own files
  }
  return dir;
}

bool write_all(const std::string& path, const std::string& data) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
  return fclose(f) == 0 && ok;
}

// Every table the loader keeps is in order and finds each of its own keys.
void check_table(const Alias* rows, int n) {
  for (int i = 0; i < n; i++) {
    if (!rows[i].key) abort();
    const unsigned char* k = reinterpret_cast<const unsigned char*>(rows[i].key);
    if (i && word_compare(reinterpret_cast<const unsigned char*>(rows[i - 1].key), k) > 0) abort();
    int len = int(strlen(rows[i].key));
    Alias* hit = exbsearch(rows[i].key, len, const_cast<Alias*>(rows), n);
    if (!hit || word_compare(k, reinterpret_cast<const unsigned char*>(hit->key)) != 0) abort();
    if (!exact_search(rows[i].key, len, const_cast<Alias*>(rows), n)) abort();
  }
  if (n > 0 && rows[n].key) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  unsigned char how = data[0];
  std::string in(reinterpret_cast<const char*>(data + 1), size - 1);

  if (!(how & 1) && (how & 16)) {
    // A word list made into a dictionary: in order as it is written, one word a line.
    std::string made = dictionary_from_word_list(in, int(how >> 5) % 4 - 1);
    AliasTableOptions opt;
    opt.check_order = true;
    opt.compile_patterns = false;
    AliasTable t = build_alias_table(made, opt);
    if (t.has_nul) abort();
    for (int i = 0; i < t.count; i++)
      if (t.rows[i].value != t.rows[i].key) abort();
    check_table(t.rows.get(), t.count);
    return 0;
  }
  if (!(how & 1)) {
    AliasTableOptions opt;
    opt.sort = true;
    opt.check_order = how & 2;
    opt.dedupe = how & 4;
    opt.compile_patterns = how & 8;
    AliasTable t = build_alias_table(in, opt);
    check_table(t.rows.get(), t.count);
    return 0;
  }

  // Files: the input splits at its first 0xFE byte into the dictionary and its frequencies.
  size_t cut = in.find('\xfe');
  std::string dict = in.substr(0, cut);
  std::string freq = cut == std::string::npos ? std::string() : in.substr(cut + 1);
  std::string gz_dict, gz_freq;
  if (how & 2)
    file_forms::gzip(reinterpret_cast<const unsigned char*>(dict.data()), dict.size(), gz_dict);
  if (how & 4)
    file_forms::gzip(reinterpret_cast<const unsigned char*>(freq.data()), freq.size(), gz_freq);
  std::string dir = temp_dir();
  std::string path = dir + ((how & 2) ? "/words.gz" : "/words");
  if (!write_all(path, (how & 2) ? gz_dict : dict)) abort();
  if (!write_all(dir + "/words-fq.gz", (how & 4) ? gz_freq : freq)) abort();

  process_state::reset_for_tests(process_state::DICTIONARIES);
  {
    QuelmMode m;
    m.load_dictionary(path.c_str(), DictKind::MAIN);
    check_table(m.main_dict, m.n_main_dict);
    if (m.n_main_dict) m.main_freq[m.n_main_dict / 2] = 65535;
    QuelmMode::save_frequencies();

    QuelmMode u;
    u.load_dictionary(path.c_str(), DictKind::USER);
    check_table(u.user_dict, u.n_user_dict);
    if (how & 8) {
      int r = u.add_to_dict(reinterpret_cast<const unsigned char*>("fuzzword"), 8);
      if (r != 0 && r != 2) abort();
      check_table(u.user_dict, u.n_user_dict);
    }
  }
  process_state::reset_for_tests(process_state::DICTIONARIES);
  unlink(path.c_str());
  unlink((dir + "/words-fq.gz").c_str());
  return 0;
}
