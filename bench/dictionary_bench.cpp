// Benchmarks of dictionaries: loading a 500,000-word file (sorted, unsorted, gzip) and
// accent-insensitive look-ups in it; making each dictionary of the built-in configuration from
// the system's word list (what the first check that needs it does), and loading the made file
// (what every later start does). The last rows need the word lists (scripts/setup installs
// them; the large English one, only measured as the other choice, is wamerican-insane).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/logic/process_state.h"
#include "modes/logic/QuelmMode.h"
#include "modes/logic/dictionary.h"
#include "text/logic/file_forms.h"

namespace {

constexpr int N_WORDS = 500000;

// Distinct words of 4 to 12 letters, some accented, in a fixed pseudo-random order.
std::vector<std::string> generated_words() {
  std::vector<std::string> words;
  words.reserve(N_WORDS);
  uint64_t x = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < N_WORDS; i++) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    std::string w;
    for (int n = i; n || w.empty(); n /= 26) w += char('a' + n % 26);  // keeps them distinct
    int extra = int(x % 8);
    for (int k = 0; k < extra; k++) w += char('a' + (x >> (8 + 5 * k)) % 26);
    if (x % 5 == 0) w[0] = char(0xE9);  // é
    words.push_back(w);
  }
  // The English marker words, so that the language is found.
  words[0] = "thorough", words[1] = "uncranked", words[2] = "yawing";
  return words;
}

std::string joined(const std::vector<std::string>& words, bool sorted) {
  std::vector<std::string> w = words;
  if (sorted) {
    std::sort(w.begin(), w.end(), [](const std::string& a, const std::string& b) {
      return word_compare(reinterpret_cast<const unsigned char*>(a.c_str()),
                          reinterpret_cast<const unsigned char*>(b.c_str())) < 0;
    });
  }
  std::string text;
  for (const std::string& s : w) text += s + "\n";
  return text;
}

std::string dictionary_file(const char* name, const std::string& bytes) {
  static std::string dir;
  if (dir.empty()) {
    char tmpl[] = "/tmp/quelm-dict-bench-XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    dir = tmpl;
  }
  std::string path = dir + "/" + name;
  FILE* f = fopen(path.c_str(), "wb");
  if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0) abort();
  return path;
}

const std::vector<std::string>& words() {
  static std::vector<std::string> w = generated_words();
  return w;
}

void load_file(benchmark::State& state, const std::string& path, const std::string& original) {
  for (auto _ : state) {
    state.PauseTiming();
    process_state::reset_for_tests(process_state::DICTIONARIES);
    dictionary_file(path.substr(path.rfind('/') + 1).c_str(), original);  // unsorted again
    state.ResumeTiming();
    QuelmMode m;
    m.load_dictionary(path.c_str(), DictKind::MAIN);
    benchmark::DoNotOptimize(m.main_dict);
    if (m.n_main_dict != N_WORDS) state.SkipWithError("words lost");
  }
  process_state::reset_for_tests(process_state::DICTIONARIES);
}

void BM_DictionaryLoadSorted(benchmark::State& state) {
  std::string text = joined(words(), true);
  load_file(state, dictionary_file("sorted", text), text);
}
BENCHMARK(BM_DictionaryLoadSorted)->Unit(benchmark::kMillisecond);

void BM_DictionaryLoadSortedGzip(benchmark::State& state) {
  std::string packed;
  std::string text = joined(words(), true);
  file_forms::gzip(reinterpret_cast<const unsigned char*>(text.data()), text.size(), packed);
  load_file(state, dictionary_file("sorted.gz", packed), packed);
}
BENCHMARK(BM_DictionaryLoadSortedGzip)->Unit(benchmark::kMillisecond);

// Sorts in memory and writes the sorted file back through the safe writer.
void BM_DictionaryLoadUnsorted(benchmark::State& state) {
  std::string text = joined(words(), false);
  load_file(state, dictionary_file("unsorted", text), text);
}
BENCHMARK(BM_DictionaryLoadUnsorted)->Unit(benchmark::kMillisecond);

void BM_DictionaryLookup(benchmark::State& state) {
  std::string text = joined(words(), true);
  std::string path = dictionary_file("lookup", text);
  process_state::reset_for_tests(process_state::DICTIONARIES);
  QuelmMode m;
  m.load_dictionary(path.c_str(), DictKind::MAIN);
  const std::vector<std::string>& w = words();
  size_t i = 0, found = 0;
  for (auto _ : state) {
    const std::string& s = w[i++ % w.size()];
    found += exbsearch(s.c_str(), int(s.size()), m.main_dict, m.n_main_dict) != nullptr;
  }
  if (found != size_t(state.iterations())) state.SkipWithError("word not found");
  process_state::reset_for_tests(process_state::DICTIONARIES);
}
BENCHMARK(BM_DictionaryLookup);

// The dictionaries made from the word lists: the built-in configuration's three, and the
// English one made from the largest list instead, the choice not taken.
struct Made {
  const char* file;  // under the word-list folder
  int lang;
};
const Made MADE[] = {
    {"french", 0}, {"american-english", 1}, {"ngerman", 2}, {"american-english-insane", 1}};

std::string made_path(int i) {
  static std::string dir;
  if (dir.empty()) {
    char tmpl[] = "/tmp/quelm-made-dict-bench-XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    dir = tmpl;
    atexit([] {
      for (int k = 0; k < 4; k++) unlink((dir + "/." + std::to_string(k) + "_dict.gz").c_str());
      rmdir(dir.c_str());
    });
  }
  return dir + "/." + std::to_string(i) + "_dict.gz";
}

// Makes the file as the program does. The large English list is taken through a word-list
// folder of its own where it stands as the standard one.
bool make_from(const Made& m, const std::string& path, std::string* why) {
  static const std::string system_lists = word_list_dir();
  std::string list = system_lists + "/" + m.file;
  if (access(list.c_str(), R_OK) != 0) {
    *why = list + " is not installed";
    return false;
  }
  static std::string insane_dir;
  if (strcmp(m.file, "american-english-insane") == 0) {
    if (insane_dir.empty()) {
      char tmpl[] = "/tmp/quelm-insane-list-XXXXXX";
      if (!mkdtemp(tmpl)) abort();
      insane_dir = tmpl;
      if (symlink(list.c_str(), (insane_dir + "/american-english").c_str()) != 0) abort();
      atexit([] {
        unlink((insane_dir + "/american-english").c_str());
        rmdir(insane_dir.c_str());
      });
    }
    word_list_dir() = insane_dir;
  }
  bool ok = make_dictionary_file(path, m.lang, why);
  word_list_dir() = system_lists;
  return ok;
}

void BM_MakeDictionaryFromWordList(benchmark::State& state) {
  const Made& m = MADE[state.range(0)];
  std::string path = made_path(int(state.range(0)));
  std::string why;
  for (auto _ : state) {
    state.PauseTiming();
    unlink(path.c_str());
    state.ResumeTiming();
    if (!make_from(m, path, &why)) {
      state.SkipWithError(why.c_str());
      return;
    }
  }
  state.SetLabel(m.file);
  struct stat st;
  if (stat(path.c_str(), &st) == 0) state.counters["bytes"] = double(st.st_size);
}
BENCHMARK(BM_MakeDictionaryFromWordList)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_LoadMadeDictionary(benchmark::State& state) {
  const Made& m = MADE[state.range(0)];
  std::string path = made_path(int(state.range(0)));
  std::string why;
  if (access(path.c_str(), R_OK) != 0 && !make_from(m, path, &why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  int words = 0;
  for (auto _ : state) {
    state.PauseTiming();
    process_state::reset_for_tests(process_state::DICTIONARIES);
    state.ResumeTiming();
    QuelmMode mode;
    mode.load_dictionary(path.c_str(), DictKind::MAIN);
    words = mode.n_main_dict;
    if (int(mode.main_lang) != m.lang) state.SkipWithError("language not inferred");
  }
  process_state::reset_for_tests(process_state::DICTIONARIES);
  state.SetLabel(m.file);
  state.counters["words"] = words;
}
BENCHMARK(BM_LoadMadeDictionary)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
