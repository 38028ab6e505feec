// Benchmarks of dictionaries: loading a 500,000-word file (sorted, unsorted, gzip) and
// accent-insensitive look-ups in it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "modes/QuelmMode.h"
#include "modes/dictionary.h"
#include "widget/files.h"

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
    reset_dictionaries_for_tests();
    dictionary_file(path.substr(path.rfind('/') + 1).c_str(), original);  // unsorted again
    state.ResumeTiming();
    QuelmMode m;
    m.load_dictionary(path.c_str(), DictKind::MAIN);
    benchmark::DoNotOptimize(m.main_dict);
    if (m.n_main_dict != N_WORDS) state.SkipWithError("words lost");
  }
  reset_dictionaries_for_tests();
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
  reset_dictionaries_for_tests();
  QuelmMode m;
  m.load_dictionary(path.c_str(), DictKind::MAIN);
  const std::vector<std::string>& w = words();
  size_t i = 0, found = 0;
  for (auto _ : state) {
    const std::string& s = w[i++ % w.size()];
    found += exbsearch(s.c_str(), int(s.size()), m.main_dict, m.n_main_dict) != nullptr;
  }
  if (found != size_t(state.iterations())) state.SkipWithError("word not found");
  reset_dictionaries_for_tests();
}
BENCHMARK(BM_DictionaryLookup);

}  // namespace
