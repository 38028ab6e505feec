// The help viewer's document elements (Block and its kinds) and the parser that makes them from
// HTML text. No toolkit header here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "help/logic/html_lexer.h"

class HtmlMeasurer;

// Element kinds; kinds below BREAKER are inline (placed on lines by the layout).
enum BlockKind : uint8_t {
  KIND_WORD = 2,
  KIND_IMG = 3,
  KIND_BLANK = 4,
  KIND_BREAKER = 6,
  KIND_CENTER = 7,
  KIND_LIST = 8,
  KIND_ITEM = 9,
  KIND_BLOCKQ = 10,
  KIND_PREFORMAT = 13,
};

// One element of a document, in reading order. Nesting (lists, block quotes,
// centring) is a start marker and an end marker (ascent 1) around the content.
// Drawing belongs to the viewer, which draws by kind.
struct Block {
  int32_t x = 0, y = 0;  // left edge and baseline in document pixels (layout)
  int32_t w = 0;         // width; for a BlockQ start marker its indent
  int32_t ascent = 0;    // 1 on an end marker; for a Breaker the extra space
  int32_t descent = 0;   // for an Item start marker the list depth (layout)
  uint8_t kind;
  uint8_t current_hit = 0;
  uint8_t hit_start = 0, hit_end = 0;  // part of the text a search hit covers; equal = none
  uint8_t is_link = 0;                 // inside an a element with an href
  // The link as written after the '#': a text beginning "$$", "$%" or "$@" is an
  // option or mode link; any other names an anchor, resolved into target.
  std::string link;
  int target = -1;  // anchor links: index of the anchor's element; -1 when not found

  explicit Block(uint8_t k) : kind(k) {}
  virtual ~Block() = default;
  bool inline_kind() const { return kind < KIND_BREAKER; }
  bool end_marker() const { return ascent == 1; }
  // The link opens an option editor or a wall chart rather than an anchor.
  bool dollar_link() const;
  // Appends the element's text to the viewer's plain-text image.
  virtual void to_string(std::string& out) { (void)out; }
};

struct Word : Block {
  std::string text;
  int len = 0;          // bytes of text
  int text_pos = 0;     // where to_string put the text in the plain-text image
  int face = 0;         // toolkit font number
  int size = 0;         // points (drawn one larger when italic)
  uint32_t colour = 0;  // 0xRRGGBB00

  Word() : Block(KIND_WORD) {}
  void to_string(std::string& out) override {
    text_pos = static_cast<int>(out.size());
    out += text;
  }

 protected:
  explicit Word(uint8_t k) : Block(k) {}
};

// The body of a pre element: several lines, drawn one font height apart.
struct Preformat : Word {
  Preformat() : Word(KIND_PREFORMAT) {}
  // Lines to draw: each newline ends one, and text after the last newline is one more.
  int lines() const;
};

struct Img : Block {
  const char* image_name;  // the built-in picture shown (from doc_image_names)
  bool substitute;         // src named no built-in picture: the banner's ins.png stands in
  // Width and heights from the picture; the offset raises it (not for the stand-in).
  Img(const std::string& src, int offset, const HtmlMeasurer& m);
  // The picture for src: its base name when built in, else null.
  static const char* find_image(const std::string& src);
  void to_string(std::string& out) override { out += ' '; }
};

struct Blank : Block {
  Blank() : Block(KIND_BLANK) {}
  void to_string(std::string& out) override { out += ' '; }
};

struct Breaker : Block {
  explicit Breaker(int space) : Block(KIND_BREAKER) { ascent = space; }
};
struct Center : Block {
  explicit Center(bool end) : Block(KIND_CENTER) { ascent = end; }
};
struct List : Block {
  explicit List(bool end) : Block(KIND_LIST) { ascent = end; }
};
struct Item : Block {
  int number;  // 0 in a ul list, else the item's number
  Item(bool end, int n) : Block(KIND_ITEM), number(n) { ascent = end; }
};
struct BlockQ : Block {
  BlockQ(bool end, int indent) : Block(KIND_BLOCKQ) {
    ascent = end;
    w = indent;
  }
};

// The 31 built-in pictures a document may show, by base name.
extern const char* const doc_image_names[31];

// Font and picture measures, given by the viewer (the toolkit's fonts) or by tests.
class HtmlMeasurer {
 public:
  virtual ~HtmlMeasurer() = default;
  virtual int text_width(const char* text, size_t n, int face, int size) const = 0;
  virtual int font_height(int face, int size) const = 0;
  virtual int font_descent(int face, int size) const = 0;
  // Size of a built-in picture; false when it cannot be had (then 0 x 0).
  virtual bool image_size(const char* name, int& w, int& h) const = 0;
};

// Search highlight colours: as compiled, and on a dark page.
constexpr uint32_t SELECT_COLOUR_CUR = 0xFF90FF00, SELECT_COLOUR = 0xFFFF0000;
constexpr uint32_t DARK_SELECT_COLOUR_CUR = 0x8A4E8A00, DARK_SELECT_COLOUR = 0x70700000;

// A parsed document.
struct HtmlDocument {
  std::vector<std::unique_ptr<Block>> elements;
  uint32_t background = 0xFFFFFF00;  // page colour 0xRRGGBB00
  uint32_t foreground = 0;           // text colour given by the body
  double bg_lum = 1.0;               // luminance of the page colour, 0 to 1
  bool dark = false;                 // bg_lum below 0.4
  bool missing_head_end = false;     // "No </head>..." was reported
  bool syntax_error = false;         // text followed </body> or </html>: show without layout
  size_t size() const { return elements.size(); }
  Block* operator[](size_t i) const { return elements[i].get(); }
};

// Nesting deeper than this (font, tt/kbd, lists, centring, block quotes) is ignored,
// opening and matching closing tag alike.
constexpr int HTML_STACK_DEPTH = 34;
// Font sizes stay within this range whatever relative sizes a document piles up.
constexpr int HTML_MIN_SIZE = 1, HTML_MAX_SIZE = 128;
// Picture offsets and block-quote indents are held to this many pixels either way.
constexpr int HTML_MAX_OFFSET = 4096;

// The parser state of one document; the viewer keeps one and calls set_html.
class HtmlParser {
 public:
  explicit HtmlParser(const HtmlMeasurer& m) : measure_(m) {}
  int base_face = 8;   // serif
  int base_size = 14;  // points

  // Builds the elements of text[0, len) (the text ends earlier at a NUL). Errors
  // go to standard error ("No </head>...\n", "syntax error\n") and are flagged.
  HtmlDocument set_html(const char* text, size_t len);

 private:
  template <class T>
  struct Stack {
    T v[HTML_STACK_DEPTH];
    int n = 0;
    int dropped = 0;  // opening tags past the depth, whose closing tags are ignored too
  };
  template <class T>
  static bool push(Stack<T>& s, T x) {
    if (s.n < HTML_STACK_DEPTH) {
      s.v[s.n++] = x;
      return true;
    }
    s.dropped++;
    return false;
  }
  // True with the value when the closing tag matches a kept opening tag.
  template <class T>
  static bool pop(Stack<T>& s, T& x) {
    if (s.dropped > 0) {
      s.dropped--;
      return false;
    }
    if (s.n == 0) return false;
    x = s.v[--s.n];
    return true;
  }
  struct Depth {
    int n = 0, dropped = 0;
    bool open() { return n < HTML_STACK_DEPTH ? (++n, true) : (++dropped, false); }
    bool close() { return dropped > 0 ? (--dropped, false) : (n > 0 ? (--n, true) : false); }
  };
  struct FontState {
    uint32_t colour;
    int size;
  };

  int next();
  int next_nonblank();
  int skip_blanks(int t);
  void anasynt();
  int list_elem(int t);
  int elem(int t);
  int attributes(int tag, int limit);
  void attribute(int tag, int name, const std::string& value);
  void add(std::unique_ptr<Block> b);
  void measure_inline(Block& b, const char* text, size_t n);
  void resolve_links();
  uint32_t remap(uint32_t colour) const;

  const HtmlMeasurer& measure_;
  HtmlDocument doc_;
  HtmlLexer lex_{nullptr, 0};
  std::string text_;  // text of the last token
  int face_ = 8, size_ = 14;
  uint32_t colour_ = 0;
  int counter_ = 0;  // list item counter
  std::string link_;
  bool in_link_ = false;
  Stack<int> faces_;
  Stack<FontState> fonts_;
  Stack<int> counters_;
  Depth centres_, quotes_;
  std::vector<std::pair<std::string, int>> anchors_;
  int img_offset_ = 0;
  std::string img_src_;
  int quote_offset_ = 40;
  bool font_kept_ = false;  // the font tag being read was within the depth
};

// Attribute name tokens come from the parser's reader offset by this, so that an
// attribute is never taken for a tag of the same code.
constexpr int HTML_ATTRIBUTE = 64;
