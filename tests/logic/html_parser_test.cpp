// HTML lexer and parser of the help viewer: tokens, element arrays for every tag and entity,
// fonts, colours, links and anchors, malformed and unclosed input, and the nesting bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "help/logic/html_lexer.h"
#include "help/logic/html_parser.h"

namespace {

// Measures that are easy to check by hand: every byte is size/2 wide (one more in
// bold faces), the font is size + 4 high with a descent of size / 4.
class FakeMeasurer : public HtmlMeasurer {
 public:
  int text_width(const char*, size_t n, int face, int size) const override {
    return static_cast<int>(n) * (size / 2 + (face & 1));
  }
  int font_height(int, int size) const override { return size + 4; }
  int font_descent(int, int size) const override { return size / 4; }
  bool image_size(const char* name, int& w, int& h) const override {
    if (strcmp(name, "ins.png") == 0) {
      w = 20, h = 16;
      return true;
    }
    w = 100, h = 50;
    return true;
  }
};

// The text in a buffer of exactly its size: a read past it shows under ASan.
struct Exact {
  std::unique_ptr<char[]> bytes;
  size_t n;
  explicit Exact(const std::string& s) : bytes(new char[s.size() ? s.size() : 1]), n(s.size()) {
    memcpy(bytes.get(), s.data(), n);
  }
};

std::string lex_all(const std::string& html) {
  Exact e(html);
  HtmlLexer lex(e.bytes.get(), e.n);
  std::string out, text;
  for (int guard = 0; guard < 1000; guard++) {
    int t = lex.analex(text);
    if (!out.empty()) out += ' ';
    if (lex.attribute())
      out += "@" + std::to_string(t);
    else if (t == TOK_END) {
      out += "$";
      return out;
    } else if (t == TOK_WORD)
      out += "w:" + text;
    else if (t == TOK_VALUE)
      out += "v:" + text;
    else if (t == TOK_BLANK)
      out += "_";
    else if (t == TOK_GT)
      out += ">";
    else if (t == TOK_PRE)
      out += "pre:" + text;
    else
      out += std::to_string(t);
  }
  return out + " (no end)";
}

// One short form per element: words quoted, blanks '_', markers with [ and ].
std::string dump(const HtmlDocument& d) {
  std::string out;
  for (const auto& p : d.elements) {
    const Block& b = *p;
    if (!out.empty()) out += ' ';
    const char* end = b.end_marker() ? "]" : "[";
    switch (b.kind) {
      case KIND_WORD:
        out += '"' + static_cast<const Word&>(b).text + '"';
        break;
      case KIND_PREFORMAT:
        out += "P\"" + static_cast<const Preformat&>(b).text + '"';
        break;
      case KIND_BLANK:
        out += '_';
        break;
      case KIND_IMG:
        out += std::string("IMG(") + static_cast<const Img&>(b).image_name + ")";
        break;
      case KIND_BREAKER:
        out += "BR" + std::to_string(b.ascent);
        break;
      case KIND_CENTER:
        out += std::string("C") + end;
        break;
      case KIND_LIST:
        out += std::string("L") + end;
        break;
      case KIND_ITEM:
        out += b.end_marker() ? std::string("I]")
                              : "I" + std::to_string(static_cast<const Item&>(b).number) + "[";
        break;
      case KIND_BLOCKQ:
        out += b.end_marker() ? std::string("Q]") : "Q" + std::to_string(b.w) + "[";
        break;
      default:
        out += "?";
    }
  }
  return out;
}

class HtmlParserTest : public ::testing::Test {
 protected:
  FakeMeasurer m;
  HtmlParser parser{m};
  HtmlDocument parse(const std::string& html) {
    Exact e(html);
    return parser.set_html(e.bytes.get(), e.n);
  }
  std::string elements(const std::string& html) { return dump(parse(html)); }
  // Element i as a word; a blank stand-in (and a failure) when it is none.
  const Word& word(const HtmlDocument& d, size_t i) {
    static const Word none;
    bool ok = i < d.size() && (d[i]->kind == KIND_WORD || d[i]->kind == KIND_PREFORMAT);
    EXPECT_TRUE(ok) << "element " << i << " of " << dump(d);
    return ok ? static_cast<const Word&>(*d[i]) : none;
  }
  // The first word of that text.
  const Word& find(const HtmlDocument& d, const std::string& text) {
    for (size_t i = 0; i < d.size(); i++)
      if (d[i]->kind == KIND_WORD && static_cast<const Word&>(*d[i]).text == text)
        return word(d, i);
    return word(d, d.size());
  }
};

TEST(HtmlLexer, TagTableIsSortedAndFound) {
  for (int i = 0; i < 31; i++) {
    EXPECT_EQ(QuelmHTML_tags[i].code, i + 1);
    if (i) {
      EXPECT_LT(strcmp(QuelmHTML_tags[i - 1].name, QuelmHTML_tags[i].name), 0);
    }
    EXPECT_EQ(get_code(QuelmHTML_tags[i].name), i + 1);
  }
  EXPECT_EQ(get_code("aa"), 0);
  EXPECT_EQ(get_code(""), 0);
  EXPECT_EQ(get_code("B"), 0);  // names are exact
  EXPECT_EQ(get_code("uls"), 0);
  EXPECT_EQ(get_code("body", 3), get_code("bod"));
}

TEST(HtmlLexer, Tokens) {
  struct Case {
    const char* html;
    const char* tokens;
  } cases[] = {
      {"", "$"},
      {"ab cd", "w:ab _ w:cd $"},
      {" \t\n x", "_ w:x $"},
      {"a>b<b>c", "w:a>b 2 w:c $"},
      {"> x", "> _ w:x $"},
      {"<b></b>", "2 -2 $"},
      {"<unknown>x", "> w:x $"},  // code 0, the same as a '>'
      {"<body>x", "5 > w:x $"},   // body and font leave '>' for the parser
      {"<font color=#ff0000>x", "10 @8 v:#ff0000 > w:x $"},
      {"<a  href=#x name=y>z", "1 @12 v:#x @18 v:y > w:z $"},
      {"<a href #x>z", "1 @12 v:#x > w:z $"},  // blanks stand for '='
      {"<td nowrap>", "26 @0 v: > $"},
      {"<a href=\"#x\">", "1 @12 v:\"#x\" > $"},  // quotes are plain bytes
      {"a&lt;b", "w:a<b $"},
      {"&amp;&gt;", "w:&> $"},
      {"&nbsp;&nbsp;", "w:   $"},
      {"&le;&ge;", "w:\xE2\x89\xA4\xE2\x89\xA5 $"},
      {"&foo;", "w:foo; $"},
      {"&lt", "w:lt $"},   // without its ';' the name is text
      {"& x", "_ w:x $"},  // a lone '&' makes no word
      {"x&", "w:x $"},
      {"<pre>\na\nb\n</pre> x", "pre:a\nb\n _ w:x $"},
      {"<pre>&lt;x&gt;</pre>", "pre:<x> $"},
      {"<pre class=x>\nq</pre>", "pre:q $"},
      {"<pre>open", "pre:open $"},  // runs to the end of the text
      {"</pre>", "-22 $"},
      {"<", "$"},
      {"</", "$"},
      {"<b", "$"},
      {"<a href=", "1 @12 v: $"},
      {"<a href", "1 @12 v: $"},
      {"x\xC3\xA9y", "w:x\xC3\xA9y $"},
  };
  for (const auto& c : cases) EXPECT_EQ(lex_all(c.html), c.tokens) << c.html;
}

TEST(HtmlLexer, StopsAtNulAndAtTheLength) {
  const char text[] = "ab\0cd";
  std::string t;
  HtmlLexer lex(text, sizeof text - 1);
  EXPECT_EQ(lex.analex(t), TOK_WORD);
  EXPECT_EQ(t, "ab");
  EXPECT_EQ(lex.analex(t), TOK_END);
  EXPECT_EQ(lex.analex(t), TOK_END);
  HtmlLexer part("abcdef", 3);
  EXPECT_EQ(part.analex(t), TOK_WORD);
  EXPECT_EQ(t, "abc");
  HtmlLexer none(nullptr, 10);
  EXPECT_EQ(none.analex(t), TOK_END);
}

TEST(HtmlLexer, LongPreBodyIsDroppedAndReadAsText) {
  std::string body(MAX_PRE_BODY, 'x');
  EXPECT_EQ(lex_all("<pre>" + body + "</pre>"), "pre:" + body + " $");
  // One byte more: the collected part is dropped, the rest is read as text.
  std::string tokens = lex_all("<pre>" + body + "yz w</pre>");
  EXPECT_EQ(tokens, "w:z _ w:w -22 $");
}

TEST_F(HtmlParserTest, ElementsOfEachTag) {
  struct Case {
    const char* html;
    const char* elements;
  } cases[] = {
      {"", ""},
      {"a b", "\"a\" _ \"b\""},
      {"<html><head><title>T i t l e</title></head><body>x</body></html>", "\"x\""},
      {"<html>\n<body>\nx\n</body>\n</html>\n", "\"x\" _"},
      {"a<br>b<p>c</p>d", "\"a\" BR0 \"b\" BR14 \"c\" \"d\""},
      {"<center> a </center> b", "C[ \"a\" _ C] \"b\""},
      {"<blockquote> q </blockquote>", "Q40[ \"q\" _ Q]"},
      {"<blockquote offset=10>q</blockquote>", "Q10[ \"q\" Q]"},
      {"<blockquote offset=x>q</blockquote>", "Q40[ \"q\" Q]"},
      {"<blockquote size=3 offset=10>q</blockquote>", "Q40[ \"q\" Q]"},  // one attribute read
      {"<ul> <li> a </li> <li>b</ul>", "L[ I0[ \"a\" _ I] I0[ \"b\" L]"},
      {"<ol><li>a<li>b<li>c</ol>", "L[ I1[ \"a\" I2[ \"b\" I3[ \"c\" L]"},
      {"<ul><li>a<ol><li>b<li>c</ol><li>d</ul>",
       "L[ I0[ \"a\" L[ I1[ \"b\" I2[ \"c\" L] I0[ \"d\" L]"},
      {"<ol><li>a<ul><li>b</ul><li>c</ol>", "L[ I1[ \"a\" L[ I0[ \"b\" L] I2[ \"c\" L]"},
      {"<img src=/tmp/ukflag.png>", "IMG(ukflag.png)"},
      {"<img src=nothing.png offset=3> x", "IMG(ins.png) _ \"x\""},
      {"<img>x", "IMG(ins.png) \"x\""},
      {"<pre>\nl1\nl2\n</pre> after", "P\"l1\nl2\n\" \"after\""},
      {"<b>x</b> <i>y</i> <tt>z</tt> <kbd>k</kbd>", "\"x\" _ \"y\" _ \"z\" _ \"k\""},
      {"<font color=#ff0000 size=+2>r</font>", "\"r\""},
      {"<table><tr><td>t</td></tr></table>", "\"t\""},
      {"<a href=#x>l</a><a name=x></a>n", "\"l\" \"n\""},
      {"a&lt;b", "\"a<b\""},
      {"a &foo; b", "\"a\" _ \"foo;\" _ \"b\""},
      {"<unknown attr=1>x</unknown>", "\"x\""},
      {"<font b=1 i=1>x</font>", "\"x\""},  // attribute names are never tags
  };
  for (const auto& c : cases) EXPECT_EQ(elements(c.html), c.elements) << c.html;
}

TEST_F(HtmlParserTest, EntitiesInWords) {
  HtmlDocument d = parse("a&lt;b &le; &ge; &amp;&gt; x&nbsp;y &foo;");
  ASSERT_EQ(d.size(), 11u);
  EXPECT_EQ(word(d, 0).text, "a<b");
  EXPECT_EQ(word(d, 0).len, 3);
  EXPECT_EQ(word(d, 2).text, "\xE2\x89\xA4");
  EXPECT_EQ(word(d, 4).text, "\xE2\x89\xA5");
  EXPECT_EQ(word(d, 6).text, "&>");
  EXPECT_EQ(word(d, 8).text, "x y");
  EXPECT_EQ(word(d, 10).text, "foo;");
}

TEST_F(HtmlParserTest, FacesSizesAndMeasures) {
  HtmlDocument d = parse("a <b>b <i>c</b> d</i> <tt>e <b>f</b></tt> <kbd>g</kbd> h");
  std::vector<int> faces;
  for (size_t i = 0; i < d.size(); i += 2) faces.push_back(word(d, i).face);
  EXPECT_EQ(faces, (std::vector<int>{8, 9, 11, 10, 4, 5, 5, 8}));
  const Word& a = word(d, 0);
  EXPECT_EQ(a.size, 14);
  EXPECT_EQ(a.w, 7);
  EXPECT_EQ(a.descent, 3);
  EXPECT_EQ(a.ascent, 15);
  // Italic words are measured one size larger.
  const Word& c = word(d, 4);
  EXPECT_EQ(c.size, 14);
  EXPECT_EQ(c.w, 8);
  EXPECT_EQ(c.ascent, 19 - 3);
  // A blank has the width of " " and the heights of the font.
  EXPECT_EQ(d[1]->kind, KIND_BLANK);
  EXPECT_EQ(d[1]->w, 7);
  EXPECT_EQ(d[1]->ascent, 15);

  parser.base_size = 20;
  parser.base_face = 0;
  d = parse("x <font size=-4>y <font size=10>z</font> w</font> v");
  EXPECT_EQ(word(d, 0).size, 20);
  EXPECT_EQ(word(d, 0).face, 0);
  EXPECT_EQ(word(d, 2).size, 16);
  EXPECT_EQ(word(d, 4).size, 26);
  EXPECT_EQ(word(d, 6).size, 16);
  EXPECT_EQ(word(d, 8).size, 20);
  EXPECT_EQ(dump(parse("a<p>b")), "\"a\" BR20 \"b\"");  // p's space is the current size
}

TEST_F(HtmlParserTest, FontSizesStayInRange) {
  HtmlDocument d = parse("<font size=-1000>a</font><font size=99999999999>b</font>");
  EXPECT_EQ(word(d, 0).size, HTML_MIN_SIZE);
  EXPECT_EQ(word(d, 1).size, HTML_MAX_SIZE);
  std::string deep;
  for (int i = 0; i < 30; i++) deep += "<font size=+20>";
  d = parse(deep + "x");
  EXPECT_EQ(word(d, 0).size, HTML_MAX_SIZE);
}

TEST_F(HtmlParserTest, ColoursAndBody) {
  HtmlDocument d = parse("<body text=#102030 bgcolor=#fffff0>a <font color=#a00000>b</font> c");
  EXPECT_EQ(d.background, 0xFFFFF000u);
  EXPECT_EQ(d.foreground, 0x10203000u);
  EXPECT_FALSE(d.dark);
  EXPECT_EQ(word(d, 0).colour, 0x10203000u);
  EXPECT_EQ(word(d, 2).colour, 0xA0000000u);  // stays on a light page
  EXPECT_EQ(word(d, 4).colour, 0x10203000u);

  d = parse(
      "<body bgcolor=#000000 text=#ffffff>a <font color=#a00000>b</font>"
      "<font color=#123456>c</font><font color=#aa0000>d</font>");
  EXPECT_TRUE(d.dark);
  EXPECT_NEAR(d.bg_lum, 0.0, 1e-9);
  EXPECT_EQ(word(d, 2).colour, 0xC0303000u);  // remapped on a dark page
  EXPECT_EQ(word(d, 3).colour, 0x12345600u);  // not in the table
  EXPECT_EQ(word(d, 4).colour, 0xFF505000u);

  // Unparsable values fall back: white page, black text; a bad font colour keeps the colour.
  d = parse("<body bgcolor=red text=blue>a<font color=green>b</font>");
  EXPECT_EQ(d.background, 0xFFFFFF00u);
  EXPECT_EQ(d.foreground, 0u);
  EXPECT_EQ(word(d, 1).colour, 0u);
  // Luminance of a mid grey: 0x808080 is 0.502, light.
  d = parse("<body bgcolor=#808080>x");
  EXPECT_NEAR(d.bg_lum, 128.0 / 255, 1e-9);
  EXPECT_FALSE(d.dark);
  d = parse("<body bgcolor=#404040>x");
  EXPECT_TRUE(d.dark);
  d = parse("<body bgcolor=#ffffffffffffff>x");  // too many digits saturate
  EXPECT_EQ(d.background, 0xFFFFFF00u);
}

TEST_F(HtmlParserTest, LinksAndAnchors) {
  HtmlDocument d = parse(
      "<a href=#$@case_sensitive>opt</a> <a href=#target>go there</a> "
      "<a href=#missing>lost</a> <a href=#$$3>chart</a> <a href=#$%tabsize>mode</a> "
      "<a name=target></a>here <a href=#target><img src=ins.png></a>");
  ASSERT_EQ(dump(d),
            "\"opt\" _ \"go\" _ \"there\" _ \"lost\" _ \"chart\" _ \"mode\" _ \"here\" _ "
            "IMG(ins.png)");
  EXPECT_TRUE(d[0]->is_link);
  EXPECT_EQ(d[0]->link, "$@case_sensitive");
  EXPECT_TRUE(d[0]->dollar_link());
  EXPECT_EQ(d[0]->target, -1);
  EXPECT_FALSE(d[1]->is_link);  // after </a>
  // Both words and the blank between them are inside the link; each points at "here".
  for (size_t i : {2, 3, 4}) {
    EXPECT_TRUE(d[i]->is_link) << i;
    EXPECT_EQ(d[i]->target, 12) << i;
  }
  EXPECT_EQ(word(d, 12).text, "here");
  EXPECT_TRUE(d[6]->is_link);
  EXPECT_EQ(d[6]->target, -1);  // missing anchor
  EXPECT_EQ(d[8]->link, "$$3");
  EXPECT_EQ(d[10]->link, "$%tabsize");
  EXPECT_TRUE(d[10]->dollar_link());
  EXPECT_FALSE(d[14]->is_link);  // pictures are never links

  // A name inside a link ends it; an anchor at the very end points at the last element.
  d = parse("<a href=#e>a <a name=n>b</a> <a href=#n>c</a> <a href=#e>d</a><a name=e>");
  EXPECT_TRUE(d[0]->is_link);
  EXPECT_FALSE(d[2]->is_link);
  EXPECT_EQ(d[4]->target, 2);
  EXPECT_EQ(d[6]->target, static_cast<int>(d.size()) - 1);
  // Only the first three attributes of a count; an empty href drops nothing.
  d = parse("<a href=>x</a>");
  EXPECT_TRUE(d[0]->is_link);
  EXPECT_EQ(d[0]->link, "");
}

TEST_F(HtmlParserTest, PreformatMeasures) {
  HtmlDocument d = parse("<i><pre>\nab\nabcd\n</pre></i> x");
  // Only a blank right after the pre element is skipped.
  ASSERT_EQ(dump(d), "P\"ab\nabcd\n\" _ \"x\"");
  const Word& p = word(d, 0);
  EXPECT_EQ(p.kind, KIND_PREFORMAT);
  EXPECT_EQ(p.face, 6);  // fixed-width italic
  EXPECT_EQ(p.size, 14);
  EXPECT_EQ(static_cast<const Preformat&>(p).lines(), 2);
  EXPECT_EQ(p.w, 4 * 7);  // the widest line, at size 15
  EXPECT_EQ(p.ascent, 19 - 3);
  EXPECT_EQ(p.descent, 2 * 19 - 3);
  // A last line without a newline counts as a line.
  d = parse("<pre>a\nb</pre>");
  EXPECT_EQ(static_cast<const Preformat&>(*d[0]).lines(), 2);
  EXPECT_EQ(d[0]->descent, 2 * 18 - 3);
}

TEST_F(HtmlParserTest, ImagesAndOffsets) {
  HtmlDocument d = parse(
      "<img src=/tmp/geflag.png offset=4><img offset=x src=utf8.png>"
      "<img src=foo.png offset=9><img src=zip.png offset=-999999>");
  ASSERT_EQ(dump(d), "IMG(geflag.png) IMG(utf8.png) IMG(ins.png) IMG(zip.png)");
  EXPECT_EQ(d[0]->w, 100);
  EXPECT_EQ(d[0]->ascent, 54);
  EXPECT_EQ(d[0]->descent, 0);
  EXPECT_EQ(d[1]->ascent, 50);
  EXPECT_TRUE(static_cast<const Img&>(*d[2]).substitute);
  EXPECT_EQ(d[2]->ascent, 16);  // no offset for the stand-in
  EXPECT_EQ(d[2]->w, 20);
  EXPECT_EQ(d[3]->ascent, 50 - HTML_MAX_OFFSET);
  for (const char* name : doc_image_names) EXPECT_EQ(Img::find_image(name), name);
  EXPECT_EQ(Img::find_image("a/b/"), nullptr);
}

TEST_F(HtmlParserTest, DocumentStructureAndErrors) {
  testing::internal::CaptureStderr();
  HtmlDocument d = parse("<html><head><title>t</title> <body>x</body></html>");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "No </head>...\n");
  EXPECT_TRUE(d.missing_head_end);
  EXPECT_FALSE(d.syntax_error);
  EXPECT_EQ(dump(d), "\"x\"");

  testing::internal::CaptureStderr();
  d = parse("<body>x</body> trailing");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "syntax error\n");
  EXPECT_TRUE(d.syntax_error);
  EXPECT_EQ(dump(d), "\"x\"");

  testing::internal::CaptureStderr();
  d = parse("x</html><b>");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "syntax error\n");

  // A title that never closes swallows the rest.
  testing::internal::CaptureStderr();
  d = parse("<head><title>x y z");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "No </head>...\n");
  EXPECT_EQ(d.size(), 0u);

  testing::internal::CaptureStderr();
  d = parse("<html>\n<head>\n</head>\n<body>\nx\n</body>\n</html>\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(d.syntax_error);
  EXPECT_EQ(dump(d), "\"x\" _");
}

TEST_F(HtmlParserTest, UnclosedAndStrayTags) {
  struct Case {
    const char* html;
    const char* elements;
  } cases[] = {
      {"</ul></ol></center></blockquote>x", "\"x\""},  // closings with no opening make nothing
      {"</li>x", "I] \"x\""},
      {"<ul><li>a", "L[ I0[ \"a\""},
      {"<center>a", "C[ \"a\""},
      {"</font></tt></kbd></b></i></a>x", "\"x\""},
      {"<b>a <i", "\"a\" _"},
      {"a <", "\"a\" _"},
      {"<pre>abc", "P\"abc\""},
      {"<a href=#x", ""},
      {"<font color=#ff0000", ""},
      {"<img src=zip.png", "IMG(zip.png)"},
      {"<<b>>", ""},  // a tag named "<b", then a stray '>'
  };
  for (const auto& c : cases) EXPECT_EQ(elements(c.html), c.elements) << c.html;
  HtmlDocument d = parse("</tt>a<tt>b</tt></tt>c");
  EXPECT_EQ(word(d, 0).face, 8);
  EXPECT_EQ(word(d, 1).face, 4);
  EXPECT_EQ(word(d, 2).face, 8);
}

TEST_F(HtmlParserTest, NestingPastTheDepthIsIgnored) {
  const int deep = HTML_STACK_DEPTH + 6;
  std::string open, close;
  for (int i = 0; i < deep; i++) open += "<ul>", close += "</ul>";
  HtmlDocument d = parse(open + "<li>x" + close + "<li>y");
  int starts = 0, ends = 0;
  for (const auto& b : d.elements)
    if (b->kind == KIND_LIST) (b->end_marker() ? ends : starts)++;
  EXPECT_EQ(starts, HTML_STACK_DEPTH);
  EXPECT_EQ(ends, HTML_STACK_DEPTH);

  // Fonts: sizes pushed past the depth do not change the size, and their closings
  // do not pop the kept levels.
  open.clear(), close.clear();
  for (int i = 0; i < deep; i++) open += "<font size=+1>", close += "</font>";
  d = parse(open + "a" + close + "b");
  EXPECT_EQ(word(d, 0).size, 14 + HTML_STACK_DEPTH);
  EXPECT_EQ(word(d, 1).size, 14);

  open.clear(), close.clear();
  for (int i = 0; i < deep; i++) open += "<tt><b>", close += "</tt>";
  d = parse(open + "a" + close + "b");
  EXPECT_EQ(word(d, 0).face, 5);
  EXPECT_EQ(word(d, 1).face, 8);

  for (const char* tag : {"center", "blockquote", "ol"}) {
    std::string o, c;
    for (int i = 0; i < deep; i++)
      o += std::string("<") + tag + ">", c += std::string("</") + tag + ">";
    d = parse(o + "x" + c + c);
    int level = 0, max_level = 0;
    for (const auto& b : d.elements) {
      if (b->kind == KIND_WORD) continue;
      level += b->end_marker() ? -1 : 1;
      EXPECT_GE(level, 0) << tag;
      if (level > max_level) max_level = level;
    }
    EXPECT_EQ(level, 0) << tag;
    EXPECT_EQ(max_level, HTML_STACK_DEPTH) << tag;
  }
}

TEST_F(HtmlParserTest, PlainTextImage) {
  HtmlDocument d = parse("ab <img src=zip.png> cd<br><pre>p\n</pre>");
  std::string out;
  for (const auto& b : d.elements) b->to_string(out);
  EXPECT_EQ(out, "ab   cdp\n");
  EXPECT_EQ(word(d, 0).text_pos, 0);
  EXPECT_EQ(word(d, 4).text_pos, 5);
  EXPECT_EQ(word(d, 6).text_pos, 7);
}

TEST_F(HtmlParserTest, ParserStateIsResetBetweenDocuments) {
  HtmlDocument d = parse("<body bgcolor=#000000 text=#ffffff><b><font size=+5><a href=#x>a");
  EXPECT_TRUE(d.dark);
  d = parse("b");
  EXPECT_FALSE(d.dark);
  EXPECT_EQ(d.background, 0xFFFFFF00u);
  EXPECT_EQ(word(d, 0).face, 8);
  EXPECT_EQ(word(d, 0).size, 14);
  EXPECT_EQ(word(d, 0).colour, 0u);
  EXPECT_FALSE(d[0]->is_link);
}

// The frame of the generated manual: head, a dark body, the mode list and one command entry.
TEST_F(HtmlParserTest, ManualFrame) {
  const std::string html =
      "<html>\n<head>\n<title>Quelm online documentation</title>\n</head>\n"
      "<body text=#e0e0e0 bgcolor=#202020>\n<center>\n<font color=#000080 size=5>\n"
      "<b>Quelm online documentation and settings</b> (2404.07)\n</font>\n</center>\n<br>\n"
      "<font color=#000080 size=4><b>2.4 Mode list</b></font><font color=#007000><tt><p>\n"
      "\t<a href=#$$0>Fundamental</a> \n\t<a href=#$$1>C</a>\n<br></tt></font><p>\n"
      "<a name=kbcom></a><font color=#000080 size=5><b>3. Keyboard commands</b></font><p>\n"
      "<font color=#000080 size=4><b>3.1 Moves</b></font>\n<ul>\n"
      "\t<li><a name=forward-char></a><kbd>forward-char&nbsp;&nbsp;&nbsp;<font "
      "color=#0000cc>^F</font></kbd><br>Move one character &lt;forward&gt;\n</li>\n"
      "</ul>\n</body>\n</html>\n";
  testing::internal::CaptureStderr();
  HtmlDocument d = parse(html);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(d.syntax_error);
  EXPECT_TRUE(d.dark);
  EXPECT_EQ(d.foreground, 0xE0E0E000u);
  // Blanks after tags that are not markers stay (the layout drops those at a line start).
  EXPECT_EQ(dump(d),
            "C[ _ \"Quelm\" _ \"online\" _ \"documentation\" _ \"and\" _ \"settings\" _ "
            "\"(2404.07)\" _ _ C] BR0 _ \"2.4\" _ \"Mode\" _ \"list\" BR14 _ \"Fundamental\" _ "
            "\"C\" _ BR0 BR14 _ \"3.\" _ \"Keyboard\" _ \"commands\" BR14 _ \"3.1\" _ \"Moves\" _ "
            "L[ I0[ \"forward-char   \" \"^F\" BR0 \"Move\" _ \"one\" _ \"character\" _ "
            "\"<forward>\" _ I] L]");
  // Title words are bold at size 14 + 5 in the remapped dark-page colour.
  const Word& title = find(d, "Quelm");
  EXPECT_EQ(title.face, 9);
  EXPECT_EQ(title.size, 19);
  EXPECT_EQ(title.colour, 0xF0C0A000u);
  const Word& fundamental = find(d, "Fundamental");
  EXPECT_EQ(fundamental.text, "Fundamental");
  EXPECT_EQ(fundamental.face, 4);
  EXPECT_EQ(fundamental.colour, 0x00F08000u);
  EXPECT_EQ(fundamental.link, "$$0");
  EXPECT_TRUE(fundamental.dollar_link());
  const Word& keys = find(d, "^F");
  EXPECT_EQ(keys.text, "^F");
  EXPECT_EQ(keys.face, 5);
  EXPECT_EQ(keys.colour, 0x50D0F300u);
  EXPECT_EQ(find(d, "Move").colour, 0xE0E0E000u);  // back to the page's text colour
}

TEST_F(HtmlParserTest, ElementCountStaysWithinTheText) {
  // Every element consumes at least one byte of text, the bound the viewer relies on.
  for (const char* html : {"a b c d", "<li><li><li>", "<br><br>", "<p><p>x", "&lt;&lt; &gt;",
                           "<img><img>", "<center></center><center>"}) {
    HtmlDocument d = parse(html);
    EXPECT_LE(d.size(), strlen(html)) << html;
  }
}

}  // namespace
