// Lexer of the help viewer's small HTML: tags, attributes, words, blanks and pre bodies as tokens.
// No toolkit header here.
#pragma once

#include <cstddef>
#include <string>

// Tokens other than tag and attribute codes (codes 1-31 from QuelmHTML_tags, negated
// for a closing tag). A pre element's body comes as one token with the pre code.
enum HtmlToken {
  TOK_GT = 0,      // a '>' the parser sees (after body and font attributes, or stray)
  TOK_PRE = 22,    // the whole body of a pre element (text given)
  TOK_END = 32,    // end of the text
  TOK_WORD = 33,   // a word (text given)
  TOK_VALUE = 34,  // an attribute value (text given)
  TOK_BLANK = 35,  // a run of blanks, tabs and newlines
};

// Codes of the tag and attribute names (the table QuelmHTML_tags, sorted by name).
enum HtmlCode {
  HTML_A = 1,
  HTML_B,
  HTML_BGCOLOR,
  HTML_BLOCKQUOTE,
  HTML_BODY,
  HTML_BR,
  HTML_CENTER,
  HTML_COLOR,
  HTML_FACE,
  HTML_FONT,
  HTML_HEAD,
  HTML_HREF,
  HTML_HTML,
  HTML_I,
  HTML_IMG,
  HTML_KBD,
  HTML_LI,
  HTML_NAME,
  HTML_OFFSET,
  HTML_OL,
  HTML_P,
  HTML_PRE,
  HTML_SIZE,
  HTML_SRC,
  HTML_TABLE,
  HTML_TD,
  HTML_TEXT,
  HTML_TITLE,
  HTML_TR,
  HTML_TT,
  HTML_UL
};

struct HtmlTag {
  const char* name;
  int code;
};
extern const HtmlTag QuelmHTML_tags[31];

// The code of a tag or attribute name, 0 when the table lacks it (names are exact, lower case).
int get_code(const char* name, size_t n);
int get_code(const char* name);

// A pre body longer than this is dropped and the text after it read as ordinary text.
constexpr size_t MAX_PRE_BODY = 8190;

// Reads tokens from text[0, len), stopping at len or at the first NUL, whichever
// comes first: no read ever goes past either.
class HtmlLexer {
 public:
  HtmlLexer(const char* text, size_t len) : p_(text), len_(text ? len : 0) {}

  // The next token; words, values and pre bodies are put in text (cleared for others).
  int analex(std::string& text);
  // The last code token named an attribute, not a tag.
  bool attribute() const { return attribute_; }
  // Bytes consumed so far.
  size_t position() const { return pos_; }

 private:
  enum State { TEXT, ATTRIBUTE, VALUE, PRE };

  bool at_end(size_t i) const { return i >= len_ || p_[i] == 0; }
  char at(size_t i) const { return at_end(i) ? '\0' : p_[i]; }
  static bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
  void skip_blanks();
  void entity(std::string& out);
  int tag(std::string& text);
  int attribute_name();
  int value(std::string& text);
  int pre_body(std::string& text);

  const char* p_;
  size_t len_;
  size_t pos_ = 0;
  State state_ = TEXT;
  bool attribute_ = false;
};
