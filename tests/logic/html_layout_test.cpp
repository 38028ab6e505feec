// Layout of the help viewer's page over a fake measurer: lines, wrapping, centring, lists,
// block quotes and pre text; the plain-text image; search with highlights and navigation;
// scroll limits and the lift's geometry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "help/logic/html_layout.h"
#include "help/logic/html_parser.h"

namespace {

// Every byte is size / 2 wide; the font is size + 4 high with a descent of size / 4.
// At the base size 14: 7 pixels a byte, ascent 15, descent 3, lines 18 apart.
class FakeMeasurer : public HtmlMeasurer {
 public:
  int text_width(const char*, size_t n, int, int size) const override {
    return static_cast<int>(n) * (size / 2);
  }
  int font_height(int, int size) const override { return size + 4; }
  int font_descent(int, int size) const override { return size / 4; }
  bool image_size(const char* name, int& w, int& h) const override {
    if (strcmp(name, "ins.png") == 0) {
      w = 20, h = 16;
    } else {
      w = 100, h = 50;
    }
    return true;
  }
};

struct Laid {
  FakeMeasurer m;
  HtmlPage page;
  std::string html;
  Laid(const std::string& body, int width) : html("<html><body>" + body + "</body></html>") {
    HtmlParser parser(m);
    page.doc = parser.set_html(html.c_str(), html.size());
    page.layout(m, width);
  }
  Block& at(size_t i) { return *page.doc[i]; }
  // The element holding a word, by its text (the n-th of that text).
  int word(const std::string& text, int n = 0) {
    for (size_t i = 0; i < page.doc.size(); i++)
      if (page.doc[i]->kind == KIND_WORD && static_cast<Word*>(page.doc[i])->text == text &&
          n-- == 0)
        return static_cast<int>(i);
    return -1;
  }
  Block& w(const std::string& text, int n = 0) { return *page.doc[word(text, n)]; }
  // "x,y" of every word, in order.
  std::string word_positions() {
    std::string out;
    for (auto& p : page.doc.elements)
      if (p->kind == KIND_WORD) {
        if (!out.empty()) out += ' ';
        out +=
            static_cast<Word&>(*p).text + "@" + std::to_string(p->x) + "," + std::to_string(p->y);
      }
    return out;
  }
};

TEST(HtmlLayout, PlacesWordsOnLinesAndWraps) {
  struct Case {
    const char* body;
    int width;
    const char* positions;
  } cases[] = {
      // The right limit is width - 12 (lift) - 6; the pen starts at 6; baselines 18 apart.
      {"aaa bbb ccc", 400, "aaa@6,15 bbb@34,15 ccc@62,15"},
      // bbb ends at 55, the blank after it would pass 60: the blank is dropped, ccc wraps.
      {"aaa bbb ccc", 78, "aaa@6,15 bbb@34,15 ccc@6,33"},
      // A word wider than the line still goes on a line of its own.
      {"aaa bbbbbbbbbbbbbbbbbbbb ccc", 78, "aaa@6,15 bbbbbbbbbbbbbbbbbbbb@6,33 ccc@6,51"},
      // br ends the line; p adds the current size as space.
      {"aaa<br>bbb<p>ccc", 400, "aaa@6,15 bbb@6,33 ccc@6,65"},
      // Every block element ends the line, even an empty one.
      {"aaa<br><br>bbb", 400, "aaa@6,15 bbb@6,51"},
      // A blank at the start of a line is dropped: the text after a break is not indented.
      {"aaa<br>\n bbb", 400, "aaa@6,15 bbb@6,33"},
      // A block quote indents by its offset (40 by default) until its end.
      {"<blockquote offset=20>aaa</blockquote>bbb", 400, "aaa@26,33 bbb@6,51"},
      {"<blockquote>aaa</blockquote>", 400, "aaa@46,33"},
      // A centred line is shifted by half of the free width: (382 - 27) / 2 = 177.
      {"<center>aaa</center>bbb", 400, "aaa@183,33 bbb@6,51"},
  };
  for (const Case& c : cases) {
    Laid l(c.body, c.width);
    EXPECT_EQ(l.word_positions(), c.positions) << c.body << " width " << c.width;
  }
}

TEST(HtmlLayout, TallElementLowersItsWholeLine) {
  Laid l("aaa <img src=/tmp/geflag.png> bbb<br>ccc", 800);
  int img = -1;
  for (size_t i = 0; i < l.page.doc.size(); i++)
    if (l.at(i).kind == KIND_IMG) img = static_cast<int>(i);
  ASSERT_GE(img, 0);
  // The picture rises 50 above its baseline: the line's baseline moves down by 50 - 15.
  EXPECT_EQ(l.w("aaa").y, 50);
  EXPECT_EQ(l.at(img).y, 50);
  EXPECT_EQ(l.at(img).x, 34);
  EXPECT_EQ(l.w("bbb").y, 50);
  // The next line starts below the tall line's ascent and descent.
  EXPECT_EQ(l.w("ccc").y, 50 + 50 + 3);
}

TEST(HtmlLayout, ListsIndentAndPlaceTheirMarks) {
  Laid l("<ul><li>aaa</li><li>bbb<ol><li>ccc</li></ol></li></ul>ddd", 800);
  std::vector<Block*> items;
  for (auto& p : l.page.doc.elements)
    if (p->kind == KIND_ITEM && !p->end_marker()) items.push_back(p.get());
  ASSERT_EQ(items.size(), 3u);
  // ul: an empty line (to 33), 4 up; li: another line, 6 up; the item 16 left of the margin.
  EXPECT_EQ(items[0]->x, 30);
  EXPECT_EQ(items[0]->y, 41);
  EXPECT_EQ(items[0]->descent, 1);  // list depth
  EXPECT_EQ(l.w("aaa").x, 46);
  EXPECT_EQ(l.w("aaa").y, 41);
  EXPECT_EQ(items[2]->descent, 2);
  EXPECT_EQ(items[2]->x, 70);
  EXPECT_EQ(l.w("ccc").x, 86);
  EXPECT_EQ(static_cast<Item*>(items[2])->number, 1);
  EXPECT_EQ(l.w("ddd").x, 6);
  EXPECT_GT(l.w("ddd").y, l.w("ccc").y);
}

TEST(HtmlLayout, PreformatTakesAllItsLines) {
  Laid l("<pre>a\nb\n</pre>c", 400);
  ASSERT_EQ(l.at(0).kind, KIND_PREFORMAT);
  // Baseline 33 after an empty first line; the text after it goes below its whole box.
  EXPECT_EQ(l.at(0).y, 33);
  EXPECT_EQ(l.at(0).ascent + l.at(0).descent, 48);
  EXPECT_EQ(l.w("c").y, 33 + 48);
  EXPECT_EQ(l.page.doc_height, l.w("c").y + 3);
}

TEST(HtmlLayout, PlainTextBreaksLinesWhereTheLayoutDoes) {
  Laid l("aaa bbb ccc<br>ddd <b>e</b>&lt;f<pre>x y\n</pre>", 78);
  // The blank that ended the first line becomes its newline.
  EXPECT_EQ(l.page.plain_text, "\naaa bbb\nccc\nddd e<f\nx y\n");
  EXPECT_EQ(static_cast<Word&>(l.w("ccc")).text_pos, 9);
  // A width change rebuilds it.
  l.page.layout(l.m, 400);
  EXPECT_EQ(l.page.plain_text, "\naaa bbb ccc\nddd e<f\nx y\n");
  // A no-break space ending a word stays in the word's text.
  Laid n("aaa&nbsp;<br>bbb", 400);
  EXPECT_EQ(n.page.plain_text, "\naaa \nbbb");
}

TEST(HtmlLayout, DocumentShorterThanTheViewNeverScrolls) {
  Laid l("aaa<br>bbb", 400);
  EXPECT_EQ(l.page.doc_height, 33 + 3);
  for (int t : {-50, 1, 20, 1000}) {
    EXPECT_FALSE(l.page.scroll_to(t, 200)) << t;
    EXPECT_EQ(l.page.topline, 0);
  }
  EXPECT_EQ(l.page.max_topline(36), 0);
}

TEST(HtmlLayout, ScrollIsClampedToTheDocument) {
  std::string body;
  for (int i = 0; i < 100; i++) body += "line" + std::to_string(i) + "<br>";
  Laid l(body, 400);
  int h = l.page.doc_height;
  EXPECT_EQ(h, 99 * 18 + 15 + 3);
  struct {
    int to, expect;
  } cases[] = {{-1, 0}, {0, 0}, {500, 500}, {h - 300, h - 300}, {h, h - 300}, {1 << 30, h - 300}};
  for (auto c : cases) {
    l.page.scroll_to(c.to, 300);
    EXPECT_EQ(l.page.topline, c.expect) << c.to;
  }
}

// A page of 60 lines where "needle" stands on lines 2, 30 and 50.
struct Haystack : Laid {
  static std::string body() {
    std::string b;
    for (int i = 0; i < 60; i++)
      b += (i == 2 || i == 30 || i == 50 ? "some needle here" : "plain words only") +
           std::string("<br>");
    return b;
  }
  Haystack() : Laid(body(), 800) {}
  int baseline(int line) { return 15 + 18 * line; }
};

TEST(HtmlLayout, SearchMarksTheFirstHitInViewAndNavigateCycles) {
  Haystack s;
  const int view = 100;
  // The view starts at line 20: the first hit at or after it is the one on line 30.
  s.page.topline = s.baseline(20) - 15;
  s.page.first_visible = s.page.first_visible_at(s.page.topline, view);
  ASSERT_GE(s.page.first_visible, 0);
  EXPECT_EQ(s.page.search_forward("needle", view), 3);
  ASSERT_EQ(s.page.current_hit, 1);
  int current = s.page.hits[1].first;
  EXPECT_EQ(s.page.doc[current]->y, s.baseline(30));
  EXPECT_TRUE(s.page.doc[current]->current_hit);
  // Line 30 was below the view: the view moves so that the hit stands 40 below its top.
  EXPECT_EQ(s.page.topline, s.baseline(30) - 40);
  Word& w = static_cast<Word&>(*s.page.doc[current]);
  EXPECT_EQ(w.hit_start, 0);
  EXPECT_EQ(w.hit_end, 6);
  for (int i = 0; i < 3; i++) {
    s.page.navigate(true, view);
    int cur = s.page.hits[s.page.current_hit].first;
    EXPECT_TRUE(s.page.box_inside(cur, view));
    // Only the current hit carries the mark.
    int marked = 0;
    for (auto& p : s.page.doc.elements) marked += p->current_hit;
    EXPECT_EQ(marked, 1);
  }
  EXPECT_EQ(s.page.current_hit, 1);
  s.page.navigate(false, view);
  EXPECT_EQ(s.page.current_hit, 0);
  s.page.navigate(false, view);
  EXPECT_EQ(s.page.current_hit, 2);
}

TEST(HtmlLayout, SearchWithoutAViewStartsAtTheFirstHit) {
  Haystack s;
  EXPECT_EQ(s.page.search_forward("needle", 200), 3);
  EXPECT_EQ(s.page.current_hit, 0);
  EXPECT_EQ(s.page.topline, 0);  // line 2 is in view already
}

TEST(HtmlLayout, PatternBlanksAreCleanedAsTheSearchFieldGivesThem) {
  EXPECT_EQ(HtmlPage::clean_pattern("  \tsome\tneedle  "), "some needle");
  EXPECT_EQ(HtmlPage::clean_pattern(" \t "), "");
  Haystack a, b;
  EXPECT_EQ(a.page.search_forward(" \t some\tneedle", 200), 3);
  EXPECT_EQ(b.page.search_forward("some needle", 200), 3);
  for (size_t i = 0; i < a.page.hits.size(); i++) {
    EXPECT_EQ(a.page.hits[i].first, b.page.hits[i].first);
    EXPECT_EQ(a.page.hits[i].last, b.page.hits[i].last);
  }
}

TEST(HtmlLayout, HitOverSeveralWordsCoversTheBlanksBetween) {
  Laid l("xx some needle here yy", 800);
  EXPECT_EQ(l.page.search_forward("me needle he", 300), 1);
  HtmlHit hit = l.page.hits[0];
  EXPECT_EQ(hit.first, l.word("some"));
  EXPECT_EQ(hit.last, l.word("here"));
  struct {
    const char* word;
    int start, end;
  } expect[] = {{"xx", 0, 0}, {"some", 2, 4}, {"needle", 0, 6}, {"here", 0, 2}, {"yy", 0, 0}};
  for (auto e : expect) {
    EXPECT_EQ(l.w(e.word).hit_start, e.start) << e.word;
    EXPECT_EQ(l.w(e.word).hit_end, e.end) << e.word;
  }
  for (int i = hit.first; i <= hit.last; i++)
    if (l.at(i).kind == KIND_BLANK) {
      EXPECT_EQ(l.at(i).hit_start, 0);
      EXPECT_EQ(l.at(i).hit_end, 1);
    }
  // The blank before the hit is not covered.
  EXPECT_EQ(l.at(hit.first - 1).hit_end, 0);
}

TEST(HtmlLayout, SearchEdgeCases) {
  Laid l("abc abc<pre>abc inside\n</pre>", 800);
  // Occurrences in pre text make no hit.
  EXPECT_EQ(l.page.search_forward("inside", 300), 0);
  EXPECT_EQ(l.page.current_hit, -1);
  // Case matters; occurrences do not overlap.
  EXPECT_EQ(l.page.search_forward("ABC", 300), 0);
  EXPECT_EQ(l.page.search_forward("abc", 300), 2);
  // An empty pattern finds nothing and leaves the hits as they were.
  EXPECT_EQ(l.page.search_forward("  ", 300), 0);
  EXPECT_EQ(l.page.hits.size(), 2u);
  // A new search clears the old highlights.
  EXPECT_EQ(l.page.search_forward("bc", 300), 2);
  EXPECT_EQ(l.w("abc").hit_start, 1);
  std::string long_pattern(257, 'a');
  EXPECT_EQ(l.page.search_forward(long_pattern.c_str(), 300), 0);
  EXPECT_EQ(l.w("abc").hit_end, 0);
  // A pattern that shares no byte with the last one still uses a clean skip table.
  EXPECT_EQ(l.page.search_forward("c a", 300), 1);
  EXPECT_EQ(l.page.search_forward("ab", 300), 2);
}

TEST(HtmlLayout, HitFarInALongWordStillShows) {
  std::string word(300, 'x');
  word += "end";
  Laid l(word, 800);
  EXPECT_EQ(l.page.search_forward("xend", 300), 1);
  Block& b = l.at(0);
  EXPECT_LT(b.hit_start, b.hit_end);
}

TEST(HtmlLayout, LiftGeometry) {
  HtmlPage p;
  p.doc_height = 1000;
  p.topline = 0;
  LiftBox l = p.lift_box(208);  // track of 200
  EXPECT_EQ(l.start, 0);
  EXPECT_EQ(l.length, 41);  // 208 / 1000 * 200
  p.topline = 792;          // the end
  l = p.lift_box(208);
  EXPECT_EQ(l.start, 158);
  EXPECT_EQ(l.length, 41);
  // A very long document: the lift never gets shorter than 6.
  p.doc_height = 1000000;
  p.topline = 0;
  EXPECT_EQ(p.lift_box(208).length, 6);
}

TEST(HtmlLayout, LiftPressPagesTowardsThePointerThenGrabs) {
  HtmlPage p;
  p.doc_height = 2000;
  int offset = -1;
  // The lift covers 0..20 of a 200 track: a press at 10 grabs it where it is.
  EXPECT_TRUE(p.lift_press(10, 208, offset));
  EXPECT_EQ(offset, 9);
  EXPECT_EQ(p.topline, 0);
  // Far below: one page down, and then the lift is still far: no grab.
  EXPECT_FALSE(p.lift_press(190, 208, offset));
  EXPECT_EQ(p.topline, 208);
  // Within reach after one page: grabbed.
  p.topline = 0;
  EXPECT_TRUE(p.lift_press(60, 208, offset));
  EXPECT_EQ(p.topline, 208);
  // Dragging moves by the document's scale, clamped.
  EXPECT_TRUE(p.lift_drag(offset + 100, offset, 208));
  EXPECT_EQ(p.topline, 1000);
  p.lift_drag(offset + 1000, offset, 208);
  EXPECT_EQ(p.topline, 2000 - 208);
  p.lift_drag(offset - 50, offset, 208);
  EXPECT_EQ(p.topline, 0);
}

TEST(HtmlLayout, MixColour) {
  EXPECT_EQ(mix_colour(0xF0101000, 0xFFFFFF00, 150), 0xF0101000u);
  EXPECT_EQ(mix_colour(0xF0101000, 0xFFFFFF00, 0), 0xFFFFFF00u);
  EXPECT_EQ(mix_colour(0x96000000, 0x00960000, 50), 0x32640000u);
  EXPECT_EQ(mix_colour(0x12345600, 0, 999), 0x12345600u);
}

TEST(HtmlLayout, EmptyAndMalformedDocumentsLayOutSafely) {
  for (const char* body :
       {"", "</ul></ul></li>", "<blockquote offset=-4000>x", "<center><center>"}) {
    Laid l(body, 10);
    EXPECT_GE(l.page.doc_height, 0) << body;
    EXPECT_EQ(l.page.search_forward("x", 100) >= 0, true);
  }
}

}  // namespace
