// Benchmarks of spelling and completion: the check of a 100 MB text against a 350,000-word
// list, the check of the word being typed, the language-dictionary stage of completion with a
// one-letter prefix, and the buffer's word list.
//
// The word list is made up (350,000 distinct words) unless the Debian lists wfrench, wamerican
// and wngerman are installed: the rows named "Debian" then use them, turned into Latin-1 and
// sorted in the dictionaries' order; without them those rows are skipped.
//
// The English rows check a 100 MB English text with the English dictionary made as the
// program makes it, from the standard list (wamerican, the choice taken) and from the largest
// one (wamerican-insane, the choice not taken), beside the floor of the same run: a hash-set
// look-up of every word of the same text.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "bench/bench_support.h"
#include "modes/logic/QuelmMode.h"
#include "modes/logic/completion.h"
#include "modes/logic/dictionary.h"

namespace {

constexpr int N_WORDS = 350000;
constexpr size_t TEXT_SIZE = size_t(100) << 20;

uint64_t next_random(uint64_t& x) {
  x ^= x << 13, x ^= x >> 7, x ^= x << 17;
  return x;
}

// Distinct words of 2 to 12 letters, some accented.
std::vector<std::string> made_up_words() {
  std::vector<std::string> words;
  uint64_t x = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < N_WORDS; i++) {
    std::string w;
    for (int n = i; n || w.empty(); n /= 26) w += char('a' + n % 26);
    int extra = int(next_random(x) % 6);
    for (int k = 0; k < extra; k++) w += char('a' + (x >> (8 + 5 * k)) % 26);
    if (x % 7 == 0) w[w.size() / 2] = char(0xE9);
    if (w.size() < 2) w += 'e';
    words.push_back(w);
  }
  return words;
}

// A UTF-8 word list as Latin-1 words; words with other characters are left out.
void read_utf8_list(const char* path, std::vector<std::string>& out) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    std::string w;
    bool ok = !line.empty();
    for (size_t i = 0; i < line.size() && ok; i++) {
      unsigned char c = static_cast<unsigned char>(line[i]);
      if (c < 0x80) {
        ok = c > ' ';
        w += char(c);
      } else if ((c == 0xC2 || c == 0xC3) && i + 1 < line.size()) {
        unsigned char d = static_cast<unsigned char>(line[++i]);
        w += char(((c & 0x03) << 6) | (d & 0x3F));
      } else {
        ok = false;
      }
    }
    if (ok) out.push_back(w);
  }
}

// The largest of the Debian lists (German: about 356,000 words; French: 346,000), the size of
// list the check is meant for.
std::vector<std::string> debian_words() {
  std::vector<std::string> best;
  for (const char* p :
       {"/usr/share/dict/french", "/usr/share/dict/ngerman", "/usr/share/dict/american-english"}) {
    std::vector<std::string> words;
    if (access(p, R_OK) == 0) read_utf8_list(p, words);
    if (words.size() > best.size()) best.swap(words);
  }
  return best;
}

// Sorted in the dictionaries' order, exact duplicates dropped.
void sort_words(std::vector<std::string>& words) {
  std::sort(words.begin(), words.end(), [](const std::string& a, const std::string& b) {
    int c = word_compare(reinterpret_cast<const unsigned char*>(a.c_str()),
                         reinterpret_cast<const unsigned char*>(b.c_str()));
    return c ? c < 0 : a < b;
  });
  words.erase(std::unique(words.begin(), words.end()), words.end());
}

// Words drawn as prose uses them: by Zipf's law (the r-th most used word comes 1/r as often as
// the first), the shorter words the more used, how strongly length decides the rank chosen
// so that the words drawn have `mean` letters on average.
class ZipfWords {
 public:
  ZipfWords(const std::vector<std::string>& words, double mean, uint64_t seed)
      : words_(words), x(seed), noise_(words.size()), cdf_(words.size()), by_rank_(words.size()) {
    for (double& n : noise_) n = double(next_random(x) % 1000000) / 1000000.0;
    double total = 0;
    for (size_t r = 0; r < cdf_.size(); r++) cdf_[r] = total += 1.0 / double(r + 1);
    for (double& c : cdf_) c /= total;
    double spread = 0, best = 1e9;
    for (double sp = 0; sp <= 40; sp += 2) {
      rank(sp);
      double sum = 0;
      for (int i = 0; i < 20000; i++) sum += double(next().size());
      double miss = std::fabs(sum / 20000 - mean);
      if (miss < best) best = miss, spread = sp;
    }
    rank(spread);
  }
  const std::string& next() {
    double u = double(next_random(x) % 1000000007) / 1000000007.0;
    size_t r = size_t(std::lower_bound(cdf_.begin(), cdf_.end(), u) - cdf_.begin());
    return *by_rank_[std::min(r, by_rank_.size() - 1)];
  }

 private:
  void rank(double spread) {
    std::vector<size_t> order(words_.size());
    for (size_t i = 0; i < order.size(); i++) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return double(words_[a].size()) + spread * noise_[a] <
             double(words_[b].size()) + spread * noise_[b];
    });
    for (size_t i = 0; i < order.size(); i++) by_rank_[i] = &words_[order[i]];
  }
  const std::vector<std::string>& words_;

 public:
  uint64_t x;  // the random state, also for the caller's own draws

 private:
  std::vector<double> noise_, cdf_;
  std::vector<const std::string*> by_rank_;
};

// What follows a word of len letters in a made-up text: a blank, or a newline once the line
// is past 72 columns.
void end_word(std::string& text, int& column, size_t len) {
  column += int(len) + 1;
  if (column > 72) {
    text += '\n';
    column = 0;
  } else {
    text += ' ';
  }
}

// A text of `size` bytes drawn from the list with one word in ten misspelled, words of 6.1
// letters on average (about 14 million words in 100 MB).
std::string make_text(const std::vector<std::string>& words, size_t size) {
  ZipfWords zipf(words, 6.1, 12345);
  uint64_t& x = zipf.x;
  std::string text;
  text.reserve(size + 64);
  int column = 0;
  while (text.size() < size) {
    std::string w = zipf.next();
    if (x % 10 == 0) w[x % w.size()] = 'q';
    text += w;
    end_word(text, column, w.size());
  }
  text.resize(size);
  return text;
}

struct Fixture {
  std::string dir;
  QuelmMode* mode = nullptr;
  std::vector<std::string> words;
  bool ok = false;
};

// A mode whose main dictionary holds the words (written to a file and loaded as usual).
Fixture& fixture(bool debian) {
  static Fixture made[2];
  Fixture& f = made[debian ? 1 : 0];
  if (f.mode || (debian && !f.words.empty())) return f;
  f.words = debian ? debian_words() : made_up_words();
  if (f.words.empty()) return f;
  sort_words(f.words);
  char tmpl[] = "/tmp/quelm-bench-spell-XXXXXX";
  if (!mkdtemp(tmpl)) return f;
  f.dir = tmpl;
  std::string path = f.dir + "/words";
  {
    std::ofstream out(path, std::ios::binary);
    for (const std::string& w : f.words) out << w << '\n';
  }
  f.mode = new QuelmMode("Bench");
  f.mode->delim_flags[0] = CK_SP;
  fprintf(stderr, "%s word list: %zu words\n", debian ? "Debian" : "Made-up", f.words.size());
  f.mode->load_dictionary(path.c_str(), DictKind::MAIN);
  unlink(path.c_str());
  unlink((path + "-fq.gz").c_str());
  rmdir(f.dir.c_str());
  // Use counts, so that the completion stage has an order to make.
  uint64_t x = 99;
  for (int i = 0; i < f.mode->n_main_dict; i++)
    f.mode->main_freq[i] = uint16_t(next_random(x) % 50);
  f.ok = f.mode->n_main_dict > 0;
  return f;
}

QuelmWidget* widget_with(const std::string& text, QuelmMode* mode) {
  QuelmWidget* w = bench_support::make_text_widget(0);
  w->undo_off = 1;
  w->insert_string(reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
  w->undo_off = 0;
  w->set_mode(mode, false);
  w->main_mode = w->mode = mode;
  return w;
}

void spell_check_100mb(benchmark::State& state, bool debian) {
  Fixture& f = fixture(debian);
  if (!f.ok) {
    state.SkipWithError("the Debian word lists (wfrench, wamerican, wngerman) are not installed");
    return;
  }
  std::string text = make_text(f.words, TEXT_SIZE);
  size_t n_words = 0;
  for (size_t i = 0; i < text.size(); i++)
    if (text[i] != ' ' && text[i] != '\n' && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '\n'))
      n_words++;
  std::unique_ptr<QuelmWidget> w(widget_with(text, f.mode));
  std::string().swap(text);
  for (auto _ : state) {
    bool ok = w->spell_check(1, false);
    benchmark::DoNotOptimize(ok);
  }
  state.counters["words"] = double(n_words);
  state.counters["distinct"] = double(w->n_words);
  state.counters["misspelled"] = double(w->n_misspelled);
}
void BM_SpellCheck100MB(benchmark::State& state) {
  spell_check_100mb(state, false);
}
void BM_SpellCheck100MB_Debian(benchmark::State& state) {
  spell_check_100mb(state, true);
}

// One keystroke's check: the word before point (misspelled, so it is marked) and no word at
// point, at the end of a 10 MB buffer.
void BM_CheckTypoPerKeystroke(benchmark::State& state) {
  Fixture& f = fixture(false);
  std::string text = make_text(f.words, size_t(10) << 20) + " cheqkin";
  std::unique_ptr<QuelmWidget> w(widget_with(text, f.mode));
  w->auto_spell_check = 1;
  for (auto _ : state) w->check_typo(1, false);
}

// The language-dictionary stage of completion for a one-letter prefix: the run of words that
// begin with it, sorted by use count.
void completion_stage3(benchmark::State& state, bool debian) {
  Fixture& f = fixture(debian);
  if (!f.ok) {
    state.SkipWithError("the Debian word lists (wfrench, wamerican, wngerman) are not installed");
    return;
  }
  CompletionSource src;
  size_t run = 0;
  for (auto _ : state) {
    Alias* a = f.mode->get_first(reinterpret_cast<const unsigned char*>("s"), 1, src, 3, false);
    benchmark::DoNotOptimize(a);
    run = src.candidates.size() - 1;
  }
  state.counters["candidates"] = double(run);
}
void BM_CompletionStage3OneLetter(benchmark::State& state) {
  completion_stage3(state, false);
}
void BM_CompletionStage3OneLetter_Debian(benchmark::State& state) {
  completion_stage3(state, true);
}

// The buffer's word list for completion: a 10 MB buffer (past the list's bound: nothing is
// made) and one of 3,000,000 bytes (near the largest that makes a list).
void BM_Buffer2Dict(benchmark::State& state) {
  Fixture& f = fixture(false);
  std::string text = make_text(f.words, size_t(state.range(0)));
  std::unique_ptr<QuelmWidget> w(widget_with(text, f.mode));
  w->point = w->buf_start + text.size() / 2;
  w->attr_point = w->attr_start + text.size() / 2;
  int count = 0;
  for (auto _ : state) count = w->buffer2dict(true)->count();
  state.counters["words"] = count;
}

// ---- English: the dictionary made from the standard list, or from the largest one ----

// A made English dictionary in a mode of its own: 0 from the standard list, 1 from the
// largest; null when the list is not installed.
QuelmMode* english_mode(int which, std::string& why) {
  static QuelmMode* made[2] = {nullptr, nullptr};
  if (made[which]) return made[which];
  const std::string dir = word_list_dir();
  const char* list = which ? "american-english-insane" : "american-english";
  std::string path = dir + "/" + list;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = path + " is not installed";
    return nullptr;
  }
  std::string utf8((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  char tmpl[] = "/tmp/quelm-bench-english-XXXXXX";
  if (!mkdtemp(tmpl)) return nullptr;
  std::string file = std::string(tmpl) + "/.en_dict";
  {
    std::ofstream out(file, std::ios::binary);
    out << dictionary_from_word_list(utf8, 1);
  }
  QuelmMode* m = new QuelmMode(which ? "Large" : "Standard");
  m->delim_flags[0] = CK_SP;
  m->load_dictionary(file.c_str(), DictKind::MAIN);
  unlink(file.c_str());
  rmdir(tmpl);
  made[which] = m;
  return m;
}

// The words of a dictionary's rows, but those with an apostrophe ("Aaron's").
std::vector<std::string> words_of(const Alias* rows, int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; i++)
    if (strchr(rows[i].key, '\'') == nullptr) out.push_back(rows[i].key);
  return out;
}

// 100 MB of English as a model of prose: words of the standard list by Zipf's law (shorter
// words the more used, 4.7 letters on average), one word in fifty a rare one that only the
// largest list holds, one in a hundred misspelled (two letters swapped, or one changed),
// sentences of about fifteen words that begin with a capital.
const std::string& english_text() {
  static std::string text;
  if (!text.empty()) return text;
  std::string why;
  QuelmMode* standard = english_mode(0, why);
  if (!standard) return text;
  std::vector<std::string> common = words_of(standard->main_dict, standard->n_main_dict);
  // Proper nouns are left to the rare words: a text's most used words are in lower case.
  common.erase(std::remove_if(common.begin(), common.end(),
                              [](const std::string& w) { return w[0] >= 'A' && w[0] <= 'Z'; }),
               common.end());
  std::vector<std::string> rare;
  if (QuelmMode* large = english_mode(1, why)) {
    for (const std::string& w : words_of(large->main_dict, large->n_main_dict))
      if (!exbsearch(w.c_str(), int(w.size()), standard->main_dict, standard->n_main_dict))
        rare.push_back(w);
  }
  ZipfWords zipf(common, 4.7, 4242);
  uint64_t& x = zipf.x;
  text.reserve(TEXT_SIZE + 64);
  int column = 0, in_sentence = 0;
  while (text.size() < TEXT_SIZE) {
    uint64_t r = next_random(x);
    std::string w = !rare.empty() && r % 50 == 0 ? rare[(r >> 8) % rare.size()] : zipf.next();
    if (r % 100 == 1 && w.size() >= 3) {
      size_t i = (r >> 16) % (w.size() - 1);
      if (r & 0x100000)
        std::swap(w[i], w[i + 1]);
      else
        w[i] = char('a' + (r >> 24) % 26);
    }
    if (in_sentence == 0 && w[0] >= 'a' && w[0] <= 'z') w[0] = char(w[0] - 32);
    text += w;
    if (++in_sentence >= 15 && r % 3 == 0) {
      text += '.';
      in_sentence = 0;
    }
    end_word(text, column, w.size());
  }
  text.resize(TEXT_SIZE);
  return text;
}

void BM_SpellCheck100MBEnglish(benchmark::State& state) {
  std::string why;
  QuelmMode* m = english_mode(int(state.range(0)), why);
  const std::string& text = english_text();
  if (!m || text.empty()) {
    state.SkipWithError(why.empty() ? "wamerican is not installed" : why.c_str());
    return;
  }
  std::unique_ptr<QuelmWidget> w(widget_with(text, m));
  for (auto _ : state) {
    bool ok = w->spell_check(1, false);
    benchmark::DoNotOptimize(ok);
  }
  state.SetLabel(state.range(0) ? "american-english-insane" : "american-english");
  state.counters["dict_words"] = m->n_main_dict;
  state.counters["distinct"] = double(w->n_words);
  state.counters["misspelled"] = double(w->n_misspelled);
}

// The floor: every word of the same text (its runs of letters) looked up in a hash set of the
// standard dictionary's words.
void BM_HashSetLookup100MBEnglish(benchmark::State& state) {
  std::string why;
  QuelmMode* m = english_mode(0, why);
  const std::string& text = english_text();
  if (!m || text.empty()) {
    state.SkipWithError(why.empty() ? "wamerican is not installed" : why.c_str());
    return;
  }
  std::unordered_set<std::string_view> set;
  set.reserve(size_t(m->n_main_dict) * 2);
  for (int i = 0; i < m->n_main_dict; i++) set.insert(m->main_dict[i].key);
  auto letter = [](unsigned char c) {
    return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c >= 192;
  };
  size_t found = 0, words = 0;
  for (auto _ : state) {
    found = words = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
      while (p < end && !letter(static_cast<unsigned char>(*p))) p++;
      const char* s = p;
      while (p < end && letter(static_cast<unsigned char>(*p))) p++;
      if (p - s < 2) continue;
      words++;
      found += set.count(std::string_view(s, size_t(p - s)));
    }
    benchmark::DoNotOptimize(found);
  }
  state.counters["words"] = double(words);
  state.counters["found"] = double(found);
}

}  // namespace

BENCHMARK(BM_SpellCheck100MB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SpellCheck100MB_Debian)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CheckTypoPerKeystroke)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompletionStage3OneLetter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompletionStage3OneLetter_Debian)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpellCheck100MBEnglish)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HashSetLookup100MBEnglish)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Buffer2Dict)->Arg(10 << 20)->Arg(3000000)->Unit(benchmark::kMillisecond);
