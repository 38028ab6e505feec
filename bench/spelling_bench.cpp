// Benchmarks of spelling and completion: the check of a 100 MB text against a 350,000-word
// list, the check of the word being typed, the language-dictionary stage of completion with a
// one-letter prefix, and the buffer's word list.
//
// The word list is made up (350,000 distinct words) unless the Debian lists wfrench, wamerican
// and wngerman are installed: the rows named "Debian" then use them, turned into Latin-1 and
// sorted in the dictionaries' order; without them those rows are skipped.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "modes/QuelmMode.h"
#include "modes/completion.h"
#include "modes/dictionary.h"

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

// A text of `size` bytes drawn from the list as prose is: word frequencies follow Zipf's law
// (the r-th most used word comes 1/r as often as the first), shorter words tend to be the more
// used ones, and one word in ten is misspelled. How strongly length decides the rank is chosen
// so that words have 6.1 letters on average (about 14 million words in 100 MB).
std::string make_text(const std::vector<std::string>& words, size_t size) {
  uint64_t x = 12345;
  std::vector<double> noise(words.size());
  for (double& n : noise) n = double(next_random(x) % 1000000) / 1000000.0;
  std::vector<double> cdf(words.size());
  double total = 0;
  for (size_t r = 0; r < cdf.size(); r++) cdf[r] = total += 1.0 / double(r + 1);
  for (double& c : cdf) c /= total;
  std::vector<const std::string*> by_rank(words.size());
  auto rank = [&](double spread) {
    std::vector<size_t> order(words.size());
    for (size_t i = 0; i < order.size(); i++) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return double(words[a].size()) + spread * noise[a] <
             double(words[b].size()) + spread * noise[b];
    });
    for (size_t i = 0; i < order.size(); i++) by_rank[i] = &words[order[i]];
  };
  auto pick = [&]() {
    double u = double(next_random(x) % 1000000007) / 1000000007.0;
    size_t r = size_t(std::lower_bound(cdf.begin(), cdf.end(), u) - cdf.begin());
    return by_rank[std::min(r, by_rank.size() - 1)];
  };
  double spread = 0, best = 1e9;
  for (double sp = 0; sp <= 40; sp += 2) {
    rank(sp);
    double sum = 0;
    for (int i = 0; i < 20000; i++) sum += double(pick()->size());
    double miss = std::fabs(sum / 20000 - 6.1);
    if (miss < best) best = miss, spread = sp;
  }
  rank(spread);
  std::string text;
  text.reserve(size + 64);
  int column = 0;
  while (text.size() < size) {
    std::string w = *pick();
    if (x % 10 == 0) w[x % w.size()] = 'q';
    text += w;
    column += int(w.size()) + 1;
    if (column > 72) {
      text += '\n';
      column = 0;
    } else {
      text += ' ';
    }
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

}  // namespace

BENCHMARK(BM_SpellCheck100MB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SpellCheck100MB_Debian)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CheckTypoPerKeystroke)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompletionStage3OneLetter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompletionStage3OneLetter_Debian)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Buffer2Dict)->Arg(10 << 20)->Arg(3000000)->Unit(benchmark::kMillisecond);
