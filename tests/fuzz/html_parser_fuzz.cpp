// Fuzz target: any bytes through the help viewer's HTML lexer and parser, checking that reads stay
// in the text and the elements are sound. Run with its dictionary, and with the parser's messages
// on standard error closed:
//   html_parser_fuzz -dict=tests/fuzz/html_parser_fuzz.dict -close_fd_mask=2 corpus
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "help/logic/html_lexer.h"
#include "help/logic/html_parser.h"

namespace {

class Measurer : public HtmlMeasurer {
 public:
  int text_width(const char*, size_t n, int face, int size) const override {
    if (face < 0 || face > 15 || size < HTML_MIN_SIZE || size > HTML_MAX_SIZE + 1) __builtin_trap();
    return static_cast<int>(n) * (size / 2 + 1);
  }
  int font_height(int, int size) const override { return size + 3; }
  int font_descent(int, int size) const override { return size / 4; }
  bool image_size(const char* name, int& w, int& h) const override {
    w = static_cast<int>(strlen(name));
    h = 12;
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exactly the input's bytes, no terminator: any read past them shows under ASan.
  std::unique_ptr<char[]> buf(new char[size ? size : 1]);
  memcpy(buf.get(), data, size);

  // The lexer: every token but the end moves forward, and the end stays the end.
  HtmlLexer lex(buf.get(), size);
  std::string text;
  size_t tokens = 0, before = 0;
  for (;;) {
    int t = lex.analex(text);
    size_t pos = lex.position();
    if (pos > size) __builtin_trap();
    if (t == TOK_END) {
      if (lex.analex(text) != TOK_END) __builtin_trap();
      break;
    }
    if (pos <= before && t != TOK_VALUE) __builtin_trap();  // an empty value takes no byte
    if ((t == TOK_WORD) && text.empty()) __builtin_trap();
    before = pos;
    if (++tokens > 2 * size + 2) __builtin_trap();
  }

  static Measurer m;
  HtmlParser parser(m);
  HtmlDocument d = parser.set_html(buf.get(), size);
  if (d.size() > size) __builtin_trap();
  int centre = 0, quote = 0, list = 0;
  std::string image;
  for (const auto& b : d.elements) {
    switch (b->kind) {
      case KIND_WORD:
      case KIND_PREFORMAT: {
        const Word& w = static_cast<const Word&>(*b);
        if (w.len != static_cast<int>(w.text.size()) || (w.text.empty() && b->kind == KIND_WORD))
          __builtin_trap();
        if (w.size < HTML_MIN_SIZE || w.size > HTML_MAX_SIZE) __builtin_trap();
        break;
      }
      case KIND_CENTER:
        centre += b->end_marker() ? -1 : 1;
        break;
      case KIND_BLOCKQ:
        quote += b->end_marker() ? -1 : 1;
        if (b->w < -HTML_MAX_OFFSET || b->w > HTML_MAX_OFFSET) __builtin_trap();
        break;
      case KIND_LIST:
        list += b->end_marker() ? -1 : 1;
        break;
      case KIND_IMG:
      case KIND_BLANK:
      case KIND_BREAKER:
      case KIND_ITEM:
        break;
      default:
        __builtin_trap();
    }
    if (centre < 0 || quote < 0 || list < 0) __builtin_trap();
    if (centre > HTML_STACK_DEPTH || quote > HTML_STACK_DEPTH || list > HTML_STACK_DEPTH)
      __builtin_trap();
    if (b->target < -1 || b->target >= static_cast<int>(d.size())) __builtin_trap();
    if (b->target >= 0 && (!b->is_link || b->dollar_link())) __builtin_trap();
    b->to_string(image);
  }
  if (image.size() > 4 * size + 1) __builtin_trap();
  return 0;
}
