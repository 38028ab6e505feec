// Parser of the help viewer's HTML into a flat array of elements, with fonts, colours and links.
#include "help/logic/html_parser.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <unordered_map>

// The only picture names an img src can resolve to. find_image compares the part of the src after
// its last '/' with each of these names.
const char* const doc_image_names[31] = {
    "geflag.png",
    "ukflag.png",
    "itflag.png",
    "ptflag.png",
    "frflag.png",
    "spflag.png",
    "main-window.png",
    "buffer-shape.png",
    "file-selector.png",
    "colour-selector.png",
    "launcher-icon.png",
    "mode-sel.png",
    "emoji-selector.png",
    "symbol-selector.png",
    "ins.png",
    "repl.png",
    "ascii.png",
    "dos.png",
    "awm.png",
    "iso1.png",
    "llm.png",
    "pt_rouge.png",
    "zip.png",
    "crypt.png",
    "zipcrypt.png",
    "std.png",
    "pt_vert.png",
    "pt_bleu.png",
    "nsp.png",
    "unx.png",
    "utf8.png",
};

namespace {

// "#%x": a '#' and hexadecimal digits, as a colour 0xRRGGBB00. Too many digits saturate.
bool parse_colour(const std::string& v, uint32_t& colour) {
  // For example, "#ff0000" gives 0xFF000000. A value without a leading '#', or with no digit after
  // it, is rejected.
  if (v.size() < 2 || v[0] != '#') return false;
  uint64_t n = 0;
  size_t i = 1;
  for (; i < v.size(); i++) {
    char c = v[i];
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : -1;
    if (d < 0) break;
    n = n * 16 + d;
    // n is held at 0xFFFFFFFF once it passes that value. The 32-bit cast after the shift by 8
    // keeps only n's low 24 bits.
    if (n > 0xFFFFFFFFu) n = 0xFFFFFFFFu;
  }
  // Reading stops at the first byte that is not a hex digit, so "#12zz" gives 0x1200.
  if (i == 1) return false;
  colour = static_cast<uint32_t>(n << 8);
  return true;
}

// "%d": an optional sign and decimal digits (text after them is ignored), saturated.
bool parse_int(const std::string& v, int& out) {
  size_t i = 0;
  bool neg = false;
  // A leading '+' or '-' is stepped over; only '-' negates the result.
  if (i < v.size() && (v[i] == '-' || v[i] == '+')) neg = v[i++] == '-';
  long long n = 0;
  size_t start = i;
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; i++) {
    n = n * 10 + (v[i] - '0');
    // The magnitude is held at INT_MAX, so "-99999999999" gives -INT_MAX.
    if (n > INT_MAX) n = INT_MAX;
  }
  // With no digit after the sign, the parse fails and out is left unchanged.
  if (i == start) return false;
  out = static_cast<int>(neg ? -n : n);
  return true;
}

int clamp(int v, int lo, int hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

// Colours that would be unreadable on a dark page, and what they become there.
const uint32_t kDarkRemap[][2] = {
    {0x000080, 0xf0c0a0}, {0x0000cc, 0x50d0f3}, {0x0000f0, 0x70d3a0}, {0x004030, 0x00d0c0},
    {0x007000, 0x00f080}, {0x008000, 0x50ff50}, {0x5a00a0, 0xd060d0}, {0xa00000, 0xc03030},
    {0xa10000, 0xf0b0b0}, {0xaa0000, 0xff5050}, {0xb03110, 0xd0c000},
};

}  // namespace

// Links starting with "$$", "$%" or "$@" are not anchor names, and resolve_links leaves their
// target alone.
bool Block::dollar_link() const {
  return link.size() >= 2 && link[0] == '$' && (link[1] == '$' || link[1] == '%' || link[1] == '@');
}

// One line per newline, plus a final unterminated line. "a\nb" gives 2, and empty text gives 0.
int Preformat::lines() const {
  int n = 0;
  for (char c : text) n += c == '\n';
  if (!text.empty() && text.back() != '\n') n++;
  return n;
}

// The returned pointer is the table's own string, so it outlives src.
const char* Img::find_image(const std::string& src) {
  size_t slash = src.rfind('/');
  std::string base = slash == std::string::npos ? src : src.substr(slash + 1);
  for (const char* name : doc_image_names)
    if (base == name) return name;
  return nullptr;
}

// An unknown src is drawn with a substitute picture, and its offset is ignored. A known picture
// rises by offset pixels above the baseline. A picture the measurer cannot size is 0 by 0.
Img::Img(const std::string& src, int offset, const HtmlMeasurer& m) : Block(KIND_IMG) {
  image_name = find_image(src);
  substitute = image_name == nullptr;
  if (substitute) image_name = "ins.png";
  int iw = 0, ih = 0;
  if (!m.image_size(image_name, iw, ih)) iw = ih = 0;
  w = iw;
  ascent = substitute ? ih : ih + offset;
  descent = 0;
}

// ---- Reading tokens

int HtmlParser::next() {
  int t = lex_.analex(text_);
  // Attribute codes are shifted by HTML_ATTRIBUTE, so the attributes loop can tell them apart from
  // tag codes and tokens by t >= HTML_ATTRIBUTE.
  if (lex_.attribute()) t += HTML_ATTRIBUTE;
  return t;
}

int HtmlParser::skip_blanks(int t) {
  while (t == TOK_BLANK) t = next();
  return t;
}

int HtmlParser::next_nonblank() {
  return skip_blanks(next());
}

// The attributes of a tag, up to its '>': only the first `limit` are looked at.
// Returns the token after them.
int HtmlParser::attributes(int tag, int limit) {
  // A name may come without a value, and is then passed with an empty string. Attributes beyond
  // limit are still read, but dropped.
  int t = next();
  int seen = 0;
  while (t >= HTML_ATTRIBUTE) {
    int name = t - HTML_ATTRIBUTE;
    std::string value;
    t = next();
    if (t == TOK_VALUE) {
      value = text_;
      t = next();
    }
    if (seen++ < limit) attribute(tag, name, value);
  }
  // Consumes the '>' that the lexer leaves for body and font, or a stray one.
  if (t == TOK_GT) t = next();
  return t;
}

void HtmlParser::attribute(int tag, int name, const std::string& value) {
  uint32_t colour;
  int n;
  switch (tag) {
    case HTML_A:
      if (name == HTML_HREF) {
        // The href's first byte is dropped, and an empty href gives an empty link. While in_link_
        // is set, the words and blanks that follow are links.
        link_ = value.empty() ? value : value.substr(1);
        in_link_ = true;
      } else if (name == HTML_NAME) {
        // An anchor records the index of the next element to be added, and ends any open link.
        in_link_ = false;
        anchors_.emplace_back(value, static_cast<int>(doc_.elements.size()));
      }
      break;
    case HTML_BODY:
      if (name == HTML_BGCOLOR) {
        doc_.background = parse_colour(value, colour) ? colour : 0xFFFFFF00;
        uint32_t c = doc_.background;
        // Luminance weighs the 0xRRGGBB00 channels by 0.3, 0.59 and 0.11. Below 0.4 the page is
        // dark and font colours go through remap: #333333 gives 0.2.
        doc_.bg_lum =
            (0.3 * (c >> 24) + 0.59 * ((c >> 16) & 0xFF) + 0.11 * ((c >> 8) & 0xFF)) / 255;
        doc_.dark = doc_.bg_lum < 0.4;
      } else if (name == HTML_TEXT) {
        doc_.foreground = parse_colour(value, colour) ? colour : 0;
        colour_ = doc_.foreground;
      }
      break;
    case HTML_FONT:
      // font_kept_ holds whether the current font tag's state could be pushed. Its attributes
      // change colour and size only when it did.
      if (!font_kept_) break;
      if (name == HTML_COLOR && parse_colour(value, colour))
        colour_ = remap(colour);
      else if (name == HTML_SIZE && parse_int(value, n))
        size_ =
            clamp(clamp(n, -HTML_MAX_SIZE, HTML_MAX_SIZE) + size_, HTML_MIN_SIZE, HTML_MAX_SIZE);
      break;
    case HTML_IMG:
      if (name == HTML_OFFSET)
        img_offset_ = parse_int(value, n) ? clamp(n, -HTML_MAX_OFFSET, HTML_MAX_OFFSET) : 0;
      else if (name == HTML_SRC)
        img_src_ = value;
      break;
    case HTML_BLOCKQUOTE:
      if (name == HTML_OFFSET)
        quote_offset_ = parse_int(value, n) ? clamp(n, -HTML_MAX_OFFSET, HTML_MAX_OFFSET) : 40;
      break;
  }
}

uint32_t HtmlParser::remap(uint32_t colour) const {
  // Colours change only on a dark page, and only for an exact match of the top 24 bits.
  if (!doc_.dark) return colour;
  for (const auto& r : kDarkRemap)
    if (colour >> 8 == r[0]) return r[1] << 8;
  return colour;
}

// ---- Elements

void HtmlParser::add(std::unique_ptr<Block> b) {
  doc_.elements.push_back(std::move(b));
}

// Width and heights of an inline element in the current face (one size larger in italic).
void HtmlParser::measure_inline(Block& b, const char* text, size_t n) {
  int size = size_ + ((face_ & 2) ? 1 : 0);
  b.w = measure_.text_width(text, n, face_, size);
  b.descent = measure_.font_descent(face_, size);
  b.ascent = measure_.font_height(face_, size) - b.descent;
  // Each inline element copies the current link, so resolve_links can give it a target later.
  b.is_link = in_link_;
  if (in_link_) b.link = link_;
}

// Makes the element or state change of token t; returns the token to go on with.
int HtmlParser::elem(int t) {
  int saved;
  switch (t) {
    case HTML_A:
      return attributes(HTML_A, 3);
    case -HTML_A:
      link_.clear();
      in_link_ = false;
      break;
    case HTML_B:
      face_ |= 1;
      break;
    case -HTML_B:
      face_ &= ~1;
      break;
    case HTML_I:
      face_ |= 2;
      break;
    case -HTML_I:
      face_ &= ~2;
      break;
    case HTML_TT:
    case HTML_KBD:
      // tt and kbd switch to faces 4 and 5, and the saved face is restored at the close. When the
      // push fails, the face stays as it is.
      if (push(faces_, face_)) face_ = t == HTML_TT ? 4 : 5;
      break;
    case -HTML_TT:
    case -HTML_KBD:
      if (pop(faces_, saved)) face_ = saved;
      break;
    case HTML_FONT:
      font_kept_ = push(fonts_, FontState{colour_, size_});
      t = attributes(HTML_FONT, 4);
      // Cleared so that the next font tag decides for itself.
      font_kept_ = false;
      return t;
    case -HTML_FONT: {
      FontState f;
      if (pop(fonts_, f)) {
        colour_ = f.colour;
        size_ = f.size;
      }
      break;
    }
    case HTML_BR:
      // br makes a breaker with 0 extra space, and p makes one of the current font size.
      add(std::make_unique<Breaker>(0));
      break;
    case HTML_P:
      add(std::make_unique<Breaker>(size_));
      break;
    case HTML_CENTER:
    case -HTML_CENTER:
      // A marker is added only when the counter accepts the open or close, so an unmatched close
      // makes no element.
      if (t > 0 ? centres_.open() : centres_.close()) add(std::make_unique<Center>(t < 0));
      // Blanks after these block tags are dropped, so they never start a line.
      return next_nonblank();
    case HTML_BLOCKQUOTE:
      quote_offset_ = 40;
      t = attributes(HTML_BLOCKQUOTE, 1);
      if (quotes_.open()) add(std::make_unique<BlockQ>(false, quote_offset_));
      return skip_blanks(t);
    case -HTML_BLOCKQUOTE:
      if (quotes_.close()) add(std::make_unique<BlockQ>(true, 0));
      return next_nonblank();
    case HTML_OL:
    case HTML_UL:
      if (push(counters_, counter_)) {
        // ol numbers from 1, and ul's items carry 0. The outer counter is saved here and restored
        // at the close.
        counter_ = t == HTML_OL ? 1 : 0;
        add(std::make_unique<List>(false));
      }
      return next_nonblank();
    case -HTML_OL:
    case -HTML_UL:
      if (pop(counters_, saved)) {
        counter_ = saved;
        add(std::make_unique<List>(true));
      }
      return next_nonblank();
    case HTML_LI:
      add(std::make_unique<Item>(false, counter_));
      // The number advances only for numbered lists, and stops at INT_MAX.
      if (counter_ > 0 && counter_ < INT_MAX) counter_++;
      return next_nonblank();
    case -HTML_LI:
      add(std::make_unique<Item>(true, 0));
      return next_nonblank();
    case HTML_IMG: {
      img_offset_ = 0;
      img_src_.clear();
      t = attributes(HTML_IMG, 4);
      // Pictures are not links, even inside an a element: only words and blanks are.
      add(std::make_unique<Img>(img_src_, img_offset_, measure_));
      return t;
    }
    case TOK_WORD: {
      auto word = std::make_unique<Word>();
      word->text = text_;
      word->len = static_cast<int>(text_.size());
      word->face = face_;
      word->size = size_;
      word->colour = colour_;
      measure_inline(*word, text_.data(), text_.size());
      add(std::move(word));
      break;
    }
    case TOK_BLANK: {
      auto blank = std::make_unique<Blank>();
      measure_inline(*blank, " ", 1);
      add(std::move(blank));
      break;
    }
    case TOK_PRE: {
      auto pre = std::make_unique<Preformat>();
      pre->text = text_;
      pre->len = static_cast<int>(text_.size());
      // Preformatted text keeps the bold and italic bits and adds 4.
      pre->face = (face_ & 3) + 4;
      pre->size = size_;
      pre->colour = colour_;
      int size = size_ + ((face_ & 2) ? 1 : 0);
      // The widest line: the element's width is what it covers on the page.
      size_t start = 0;
      // The width is that of the widest line, measured line by line between newlines.
      while (start < text_.size()) {
        size_t end = text_.find('\n', start);
        if (end == std::string::npos) end = text_.size();
        int lw = measure_.text_width(text_.data() + start, end - start, pre->face, size);
        if (lw > pre->w) pre->w = lw;
        start = end + 1;
      }
      int height = measure_.font_height(pre->face, size);
      int descent = measure_.font_descent(pre->face, size);
      pre->ascent = height - descent;
      // Descent reaches the last line's bottom: 3 lines of height 16 with descent 4 give ascent 12
      // and descent 44.
      pre->descent = pre->lines() * height - descent;
      add(std::move(pre));
      t = next();
      // One blank token right after the body is dropped.
      return t == TOK_BLANK ? next() : t;
    }
    default:  // html, head, title, body, table, tr, td, closing p, attributes out of place...
      break;
  }
  return next();
}

// Elements until the end of the body.
int HtmlParser::list_elem(int t) {
  while (t != -HTML_BODY && t != -HTML_HTML && t != TOK_END) t = elem(t);
  return t;
}

void HtmlParser::anasynt() {
  // Accepts an optional html, an optional head with an optional title whose contents are skipped,
  // and an optional body. A head without its close is reported and flagged, and parsing goes on.
  int t = next_nonblank();
  if (t == HTML_HTML) t = next_nonblank();
  if (t == HTML_HEAD) {
    t = next_nonblank();
    if (t == HTML_TITLE) {
      while (t != -HTML_TITLE && t != TOK_END) t = next();
      t = next_nonblank();
    }
    if (t == -HTML_HEAD) {
      t = next_nonblank();
    } else {
      fputs("No </head>...\n", stderr);
      doc_.missing_head_end = true;
    }
  }
  // At most 4 body attributes are applied.
  if (t == HTML_BODY) t = skip_blanks(attributes(HTML_BODY, 4));
  t = list_elem(t);
  if (t == -HTML_BODY) t = next_nonblank();
  if (t == -HTML_HTML) t = next_nonblank();
  // Anything left after the closing tags is flagged as a syntax error; the elements already made
  // are kept.
  if (t != TOK_END) {
    fputs("syntax error\n", stderr);
    doc_.syntax_error = true;
  }
}

// Anchor links point at the element made right after their anchor; the first
// anchor of a name wins. An anchor at the very end points at the last element.
// Names go through a hash table: a text of many links and anchors stays linear.
void HtmlParser::resolve_links() {
  int count = static_cast<int>(doc_.elements.size());
  std::unordered_map<std::string, int> first;
  first.reserve(anchors_.size());
  // emplace does not overwrite, so the first anchor of a name is kept.
  for (const auto& a : anchors_) first.emplace(a.first, a.second);
  for (auto& b : doc_.elements) {
    if (!b->is_link || b->dollar_link()) continue;
    auto it = first.find(b->link);
    // A link whose name has no anchor gets -1.
    b->target = it == first.end() ? -1 : it->second < count ? it->second : count - 1;
  }
}

HtmlDocument HtmlParser::set_html(const char* text, size_t len) {
  // Every field is reset, so one parser can read many texts; doc_ is moved out at the end.
  doc_ = HtmlDocument();
  lex_ = HtmlLexer(text, len);
  text_.clear();
  face_ = base_face;
  size_ = clamp(base_size, HTML_MIN_SIZE, HTML_MAX_SIZE);
  colour_ = 0;
  counter_ = 0;
  link_.clear();
  in_link_ = false;
  font_kept_ = false;
  faces_ = {};
  fonts_ = {};
  counters_ = {};
  centres_ = {};
  quotes_ = {};
  anchors_.clear();
  anasynt();
  // Links are resolved only after the whole text is read, so an anchor may come after its link.
  resolve_links();
  anchors_.clear();
  return std::move(doc_);
}
