// Cost of lexing and parsing a large generated HTML document (about 4 MB, the manual's tags in
// proportion) into elements.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "help/logic/html_lexer.h"
#include "help/logic/html_parser.h"

namespace {

class FixedMeasurer : public HtmlMeasurer {
 public:
  int text_width(const char*, size_t n, int, int size) const override {
    // Width grows linearly with byte count and font size, so parse time never includes real font
    // measurement: 10 bytes at size 12 give 10 * 12 / 2 = 60.
    return static_cast<int>(n) * size / 2;
  }
  int font_height(int, int size) const override { return size + 4; }
  int font_descent(int, int size) const override { return size / 4; }
  bool image_size(const char*, int& w, int& h) const override {
    // Every image reports as found at 32 by 24, so the src path never has to exist.
    w = 32, h = 24;
    return true;
  }
};

// Sections of prose with links, lists, fonts, entities and pre blocks, like the manual's.
const std::string& document() {
  // Built on the first call and returned as is afterwards, so both parse benchmarks share one
  // document and its generation stays outside their timed loops.
  static std::string doc;
  if (!doc.empty()) return doc;
  // A fixed seed makes the document identical on every run, so timings compare across runs.
  std::mt19937 rng(7);
  auto word = [&] {
    std::string w;
    // Each word has 2 to 9 lowercase letters.
    for (unsigned i = 0, n = 2 + rng() % 8; i < n; i++) w += static_cast<char>('a' + rng() % 26);
    return w;
  };
  doc = "<html>\n<head>\n<title>Bench</title>\n</head>\n<body text=#000000 bgcolor=#ffffff>\n";
  int section = 0;
  // Whole sections are added until the size reaches 4 << 20 = 4194304 bytes, so the last section
  // can carry it somewhat past that.
  while (doc.size() < (size_t(4) << 20)) {
    doc += "<a name=s" + std::to_string(section) + "></a><font color=#000080 size=4><b>Section " +
           std::to_string(section) + "</b></font><p>\n";
    for (int para = 0; para < 4; para++) {
      for (int i = 0; i < 60; i++) {
        // Values 0 to 4 each pick a tagged or escaped word about once in 40 words; the other 35 in
        // 40 are plain words, with a line feed after every twelfth.
        unsigned r = rng() % 40;
        if (r == 0)
          doc += "<a href=#$@option_" + word() + ">" + word() + "</a> ";
        else if (r == 1)
          doc += "<a href=#s" + std::to_string(rng() % (section + 1)) + ">" + word() + "</a> ";
        else if (r == 2)
          doc += "<tt>" + word() + "</tt> ";
        else if (r == 3)
          doc += "&lt;" + word() + "&gt; ";
        else if (r == 4)
          doc += "<i>" + word() + "</i> ";
        else
          doc += word() + (i % 12 == 11 ? "\n" : " ");
      }
      doc += "<p>\n";
    }
    doc += "<ul>\n";
    for (int i = 0; i < 5; i++)
      doc += "\t<li><kbd>" + word() + "</kbd><br>" + word() + " " + word() + "\n</li>\n";
    doc += "</ul>\n<pre>\n";
    for (int i = 0; i < 6; i++) doc += "    " + word() + " = " + word() + ";\n";
    doc += "</pre>\n<img src=/tmp/zip.png offset=2> <blockquote>" + word() + "</blockquote>\n";
    section++;
  }
  doc += "</body>\n</html>\n";
  return doc;
}

void BM_HtmlLex(benchmark::State& state) {
  const std::string& doc = document();
  std::string text;
  for (auto _ : state) {
    // A new lexer per iteration restarts at byte 0; text is reused across calls to analex.
    HtmlLexer lex(doc.data(), doc.size());
    size_t tokens = 0;
    while (lex.analex(text) != TOK_END) tokens++;
    // Keeps the token count live so the lexing loop is not dropped as unused.
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}
BENCHMARK(BM_HtmlLex)->Unit(benchmark::kMillisecond);

void BM_HtmlParse(benchmark::State& state) {
  const std::string& doc = document();
  FixedMeasurer m;
  // One parser serves every iteration; each set_html call yields a whole new document.
  HtmlParser parser(m);
  size_t elements = 0;
  for (auto _ : state) {
    HtmlDocument d = parser.set_html(doc.data(), doc.size());
    elements = d.size();
    benchmark::DoNotOptimize(d.elements.data());
  }
  // Reports the element count of the last parse, which is the same in every iteration since the
  // input is the same.
  state.counters["elements"] = static_cast<double>(elements);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}
BENCHMARK(BM_HtmlParse)->Unit(benchmark::kMillisecond);

// About 1 MB of anchors, each followed by a link to an earlier one: link resolution
// must stay linear in the number of links and anchors.
void BM_HtmlManyAnchors(benchmark::State& state) {
  std::string doc;
  // Anchor n<i> is followed by a link to n<i/2>: i = 7 links to n3, which appears earlier, and i =
  // 0 links to its own anchor.
  for (int i = 0; doc.size() < (size_t(1) << 20); i++)
    doc += "<a name=n" + std::to_string(i) + "></a><a href=#n" + std::to_string(i / 2) + ">x</a>";
  FixedMeasurer m;
  HtmlParser parser(m);
  for (auto _ : state) {
    HtmlDocument d = parser.set_html(doc.data(), doc.size());
    benchmark::DoNotOptimize(d.elements.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}
BENCHMARK(BM_HtmlManyAnchors)->Unit(benchmark::kMillisecond);

}  // namespace
