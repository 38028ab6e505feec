// Lexer of the help viewer's HTML: a state machine over the bytes that never reads past its text.
#include "help/logic/html_lexer.h"

#include <cstring>

const HtmlTag QuelmHTML_tags[31] = {
    {"a", 1},       {"b", 2},     {"bgcolor", 3}, {"blockquote", 4}, {"body", 5},  {"br", 6},
    {"center", 7},  {"color", 8}, {"face", 9},    {"font", 10},      {"head", 11}, {"href", 12},
    {"html", 13},   {"i", 14},    {"img", 15},    {"kbd", 16},       {"li", 17},   {"name", 18},
    {"offset", 19}, {"ol", 20},   {"p", 21},      {"pre", 22},       {"size", 23}, {"src", 24},
    {"table", 25},  {"td", 26},   {"text", 27},   {"title", 28},     {"tr", 29},   {"tt", 30},
    {"ul", 31},
};

int get_code(const char* name, size_t n) {
  int lo = 0, hi = 30;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    const char* t = QuelmHTML_tags[mid].name;
    size_t tn = strlen(t);
    int c = memcmp(name, t, n < tn ? n : tn);
    if (c == 0) c = n < tn ? -1 : (n > tn ? 1 : 0);
    if (c == 0) return QuelmHTML_tags[mid].code;
    if (c < 0)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  return 0;
}

int get_code(const char* name) {
  return name ? get_code(name, strlen(name)) : 0;
}

namespace {

struct Entity {
  const char* name;  // compared with its ';'
  const char* text;
};
const Entity kEntities[] = {
    {"nbsp;", " "},          {"lt;", "<"}, {"gt;", ">"}, {"amp;", "&"},
    {"le;", "\xE2\x89\xA4"},  // U+2264
    {"ge;", "\xE2\x89\xA5"},  // U+2265
};

// Longest name worth keeping: anything longer is not in the table.
constexpr size_t MAX_NAME = 16;

}  // namespace

void HtmlLexer::skip_blanks() {
  while (!at_end(pos_) && is_blank(p_[pos_])) pos_++;
}

// At '&': appends the replacement of a known entity and steps over it; an unknown
// one loses only its '&', its name is read on as text.
void HtmlLexer::entity(std::string& out) {
  pos_++;
  for (const Entity& e : kEntities) {
    size_t n = strlen(e.name), i = 0;
    while (i < n && !at_end(pos_ + i) && p_[pos_ + i] == e.name[i]) i++;
    if (i == n) {
      out += e.text;
      pos_ += n;
      return;
    }
  }
}

int HtmlLexer::analex(std::string& text) {
  text.clear();
  attribute_ = false;
  for (;;) {
    switch (state_) {
      case ATTRIBUTE: {
        skip_blanks();
        if (at_end(pos_)) return TOK_END;
        if (p_[pos_] == '>') {
          pos_++;
          state_ = TEXT;
          return TOK_GT;
        }
        return attribute_name();
      }
      case VALUE:
        return value(text);
      case PRE: {
        int t = pre_body(text);
        if (t != TOK_END) return t;
        continue;  // body dropped: read on as text
      }
      case TEXT:
        break;
    }
    if (at_end(pos_)) return TOK_END;
    char c = p_[pos_];
    if (is_blank(c)) {
      skip_blanks();
      return TOK_BLANK;
    }
    if (c == '<') return tag(text);
    if (c == '>') {
      pos_++;
      return TOK_GT;
    }
    // A word: up to the end, a blank or '<'; '>' belongs to it; entities replaced.
    while (!at_end(pos_)) {
      c = p_[pos_];
      if (is_blank(c) || c == '<') break;
      if (c == '&')
        entity(text);
      else {
        text += c;
        pos_++;
      }
    }
    if (!text.empty()) return TOK_WORD;
    // An unknown entity alone before a blank or a tag makes no word.
  }
}

// At '<': the tag's code, negated when closing; 0 for a name the table lacks.
int HtmlLexer::tag(std::string& text) {
  pos_++;
  bool closing = false;
  if (at(pos_) == '/') {
    closing = true;
    pos_++;
  }
  size_t start = pos_;
  while (!at_end(pos_) && p_[pos_] != '>' && !is_blank(p_[pos_])) pos_++;
  if (at_end(pos_)) return TOK_END;  // cut tag at the end of the text
  size_t n = pos_ - start;
  int code = n <= MAX_NAME ? get_code(p_ + start, n) : 0;
  if (!closing && code == HTML_PRE) {
    // Attributes of pre mean nothing: step over them to the '>'.
    while (!at_end(pos_) && p_[pos_] != '>') pos_++;
    if (at_end(pos_)) return TOK_END;
    pos_++;
    if (at(pos_) == '\n') pos_++;
    state_ = PRE;
    return pre_body(text) == TOK_PRE ? TOK_PRE : analex(text);
  }
  int result = closing ? -code : code;
  if (p_[pos_] == '>') {
    // body and font leave their '>' for the parser, which reads attributes up to it.
    if (closing || (code != HTML_BODY && code != HTML_FONT)) pos_++;
    return result;
  }
  skip_blanks();
  state_ = ATTRIBUTE;
  return result;
}

// In a tag: an attribute name up to '=', a blank or '>'; its value comes next.
int HtmlLexer::attribute_name() {
  size_t start = pos_;
  while (!at_end(pos_) && p_[pos_] != '=' && p_[pos_] != '>' && !is_blank(p_[pos_])) pos_++;
  size_t n = pos_ - start;
  int code = n <= MAX_NAME ? get_code(p_ + start, n) : 0;
  skip_blanks();
  if (at(pos_) == '=') {
    pos_++;
    skip_blanks();
  }
  state_ = VALUE;
  attribute_ = true;
  return code;
}

// An attribute value up to a blank or '>' (left for the next call). Quotes are plain bytes.
int HtmlLexer::value(std::string& text) {
  while (!at_end(pos_) && p_[pos_] != '>' && !is_blank(p_[pos_])) text += p_[pos_++];
  state_ = ATTRIBUTE;
  return TOK_VALUE;
}

// The body of a pre element up to "</pre>" (or the end of the text), entities
// replaced. A body over MAX_PRE_BODY bytes is dropped and reading goes on in the
// text state from where it stopped: then TOK_END is returned to ask the caller to
// read on (a real end of text is seen again by the text state).
int HtmlLexer::pre_body(std::string& text) {
  text.clear();
  static const char kEnd[] = "</pre>";
  while (!at_end(pos_)) {
    if (p_[pos_] == '<') {
      size_t i = 0;
      while (i < 6 && at(pos_ + i) == kEnd[i]) i++;
      if (i == 6) {
        pos_ += 6;
        state_ = TEXT;
        return TOK_PRE;
      }
    }
    if (p_[pos_] == '&')
      entity(text);
    else
      text += p_[pos_++];
    if (text.size() > MAX_PRE_BODY) {
      text.clear();
      state_ = TEXT;
      return TOK_END;
    }
  }
  // No "</pre>": the body runs to the end of the text.
  state_ = TEXT;
  return TOK_PRE;
}
