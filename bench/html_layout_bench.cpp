// Cost of laying out a manual-sized page (about 260 KB of HTML, the manual's tags in proportion)
// and of searching its plain-text image for a frequent and a rare word.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "help/logic/html_layout.h"
#include "help/logic/html_parser.h"

namespace {

class FixedMeasurer : public HtmlMeasurer {
 public:
  int text_width(const char*, size_t n, int, int size) const override {
    return static_cast<int>(n) * size / 2;
  }
  int font_height(int, int size) const override { return size + 4; }
  int font_descent(int, int size) const override { return size / 4; }
  bool image_size(const char*, int& w, int& h) const override {
    w = 32, h = 24;
    return true;
  }
};

// Built once with seed 11 until at least 260000 bytes; every section holds six list items
// containing "needle", so that word is frequent.
const std::string& manual_like() {
  static std::string doc;
  if (!doc.empty()) return doc;
  std::mt19937 rng(11);
  auto word = [&] {
    std::string w;
    for (unsigned i = 0, n = 2 + rng() % 8; i < n; i++) w += static_cast<char>('a' + rng() % 26);
    return w;
  };
  doc = "<html><body text=#000000 bgcolor=#ffffff>\n";
  int section = 0;
  while (doc.size() < 260000) {
    doc += "<a name=s" + std::to_string(section) + "></a><font color=#000080 size=4><b>Section " +
           std::to_string(section) + "</b></font><p>\n";
    for (int i = 0; i < 120; i++) {
      unsigned r = rng() % 30;
      if (r == 0)
        doc += "<a href=#$@option_" + word() + ">" + word() + "</a> ";
      else if (r == 1)
        doc += "<tt>" + word() + "</tt> ";
      else
        doc += word() + (i % 12 == 11 ? "\n" : " ");
    }
    doc += "<p>\n<ul>\n";
    for (int i = 0; i < 6; i++)
      doc += "\t<li><kbd>" + word() + "</kbd><br>" + word() + " needle " + word() + "\n</li>\n";
    doc += "</ul>\n";
    section++;
  }
  // "rareword" occurs only here, once, at the very end of the text.
  doc += "rareword</body></html>\n";
  return doc;
}

// Parsing and a first layout at width 810 happen in the constructor, before any timed loop starts.
struct Fixture {
  FixedMeasurer m;
  HtmlPage page;
  Fixture() {
    HtmlParser parser(m);
    page.doc = parser.set_html(manual_like().data(), manual_like().size());
    page.layout(m, 810);
  }
};

void BM_HtmlLayout(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) {
    // The width alternates between 810 and 809 with the iteration count, so no two consecutive
    // layouts are given the same width.
    f.page.layout(f.m, 810 - static_cast<int>(state.iterations() % 2));
    benchmark::DoNotOptimize(f.page.doc_height);
  }
  state.counters["elements"] = static_cast<double>(f.page.doc.size());
}
BENCHMARK(BM_HtmlLayout)->Unit(benchmark::kMillisecond);

void BM_HtmlSearch(benchmark::State& state) {
  Fixture f;
  // Arg 0 searches for the single "rareword", Arg 1 for the frequent "needle".
  const char* pattern = state.range(0) ? "needle" : "rareword";
  int hits = 0;
  for (auto _ : state) {
    hits = f.page.search_forward(pattern, 875);
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = hits;
  // Throughput is measured over the plain text that the search scans, not over the HTML source.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.page.plain_text.size()));
}
BENCHMARK(BM_HtmlSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
