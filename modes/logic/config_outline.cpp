// The outline of a configuration text: which option each line sets and in which branch.
#include "modes/logic/config_outline.h"

#include <algorithm>
#include <cctype>

namespace config_outline {

namespace {

constexpr int MAX_DEPTH = 64;  // blocks nested deeper are passed over a line at a time

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}
bool is_word_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '+' || c == '-';
}

class Scanner {
 public:
  explicit Scanner(const std::vector<std::string>& lines) : out_(lines.size()) {
    for (const std::string& l : lines) {
      starts_.push_back(text_.size());
      text_ += l;
      text_ += '\n';
    }
  }

  std::vector<Line> run() {
    for (;;) {
      skip_space();
      if (at_end()) break;
      if (peek() == '}') {  // a stray closing brace
        pos_++;
        continue;
      }
      statement(std::string(), 0);
    }
    return std::move(out_);
  }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  char peek(size_t ahead = 0) const {
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
  }
  size_t line_of(size_t at) const {
    return size_t(std::upper_bound(starts_.begin(), starts_.end(), at) - starts_.begin()) - 1;
  }

  // Blanks, newlines and comments between tokens.
  void skip_space() {
    while (!at_end()) {
      char c = peek();
      if (is_blank(c) || c == '\n' || c == '\r') {
        pos_++;
      } else if (c == '#') {
        while (!at_end() && peek() != '\n') pos_++;
      } else {
        break;
      }
    }
  }
  void skip_blanks() {
    while (!at_end() && is_blank(peek())) pos_++;
  }
  void skip_line() {
    while (!at_end() && peek() != '\n') pos_++;
    if (!at_end()) pos_++;
  }
  std::string word() {
    size_t from = pos_;
    while (!at_end() && is_word_char(peek())) pos_++;
    return text_.substr(from, pos_ - from);
  }
  // A keyword counts only before a blank or a newline, as the lexer reads it.
  bool keyword_follows() const {
    char c = peek();
    return c == ' ' || c == '\t' || c == '\n';
  }
  void skip_string() {
    pos_++;  // the opening quote
    while (!at_end() && peek() != '"' && peek() != '\n') {
      if (peek() == '\\' && peek(1) == '"') pos_++;
      pos_++;
    }
    if (peek() == '"') pos_++;
  }
  // An option value: to the first newline not after a backslash; comment lines right after
  // a continued line belong to the value.
  void rest_of_line() {
    while (!at_end() && (is_blank(peek()) || peek() == '\n')) pos_++;
    size_t start = pos_;
    while (!at_end()) {
      if (peek() != '\n') {
        pos_++;
        continue;
      }
      if (pos_ == start || text_[pos_ - 1] != '\\') break;
      pos_++;
      while (peek() == '#') skip_line();
    }
    if (!at_end()) pos_++;
  }
  // The text of a condition from its '(' to the matching ')', blanks outside strings dropped.
  std::string condition() {
    std::string c;
    int depth = 0;
    while (!at_end()) {
      char ch = peek();
      if (ch == '"') {
        size_t from = pos_;
        skip_string();
        c += text_.substr(from, pos_ - from);
        continue;
      }
      pos_++;
      if (is_blank(ch) || ch == '\n' || ch == '\r') continue;
      c += ch;
      if (ch == '(') depth++;
      if (ch == ')' && --depth <= 0) break;
    }
    return c;
  }

  // A block { statements } or one statement: the parts of if, else and defmode.
  void part(const std::string& branch, int depth) {
    if (depth >= MAX_DEPTH) {  // too deep to follow: the rest of the line is passed over
      skip_line();
      return;
    }
    skip_space();
    if (peek() != '{') {
      if (!at_end() && peek() != '}') statement(branch, depth);
      return;
    }
    pos_++;
    for (;;) {
      skip_space();
      if (at_end()) return;
      if (peek() == '}') {
        pos_++;
        return;
      }
      statement(branch, depth);
    }
  }
  void nested_part(const std::string& branch, const std::string& frame, int depth) {
    part(branch.empty() ? frame : branch + '\n' + frame, depth + 1);
  }

  // One statement; moves past at least one byte.
  void statement(const std::string& branch, int depth) {
    const size_t start = pos_;
    if (peek() == '{') {  // a block where no statement expects one: read through it
      part(branch, depth + 1);
      return;
    }
    std::string w = word();
    if (w.empty()) {
      if (peek() == '"')
        skip_string();
      else
        skip_line();
      if (pos_ == start) pos_++;
      return;
    }
    const bool kw = keyword_follows();
    if (kw && w == "if") {
      skip_space();
      std::string cond = peek() == '(' ? condition() : std::string();
      nested_part(branch, "if" + cond + " then", depth);
      const size_t after = pos_;
      skip_space();
      std::string next = word();
      if (next == "else" && (keyword_follows() || peek() == '{'))
        nested_part(branch, "if" + cond + " else", depth);
      else
        pos_ = after;
    } else if (kw && w == "defmode") {
      skip_blanks();
      std::string frame = "defmode " + word();
      skip_blanks();
      if (peek() == ':') {
        pos_++;
        skip_space();
        frame += ":" + word();
      }
      nested_part(branch, frame, depth);
    } else if (kw && w == "defcmd") {
      // Steps are no options: pass over the body, strings hiding braces.
      while (!at_end() && peek() != '{') {
        if (peek() == '"')
          skip_string();
        else
          pos_++;
      }
      int level = 0;
      while (!at_end()) {
        char c = peek();
        if (c == '"') {
          skip_string();
          continue;
        }
        pos_++;
        if (c == '{') level++;
        if (c == '}' && --level <= 0) break;
      }
    } else if (kw && (w == "set" || w == "include")) {
      if (w == "set") {
        skip_blanks();
        word();
        skip_blanks();
        if (peek() == '=') pos_++;
      }
      rest_of_line();
    } else {
      // An assignment: the name, '=' or ':', the value.
      size_t name_line = line_of(start);
      skip_blanks();
      char c = peek();
      if ((c == '=' && peek(1) != '=') || c == ':') {
        pos_++;
        bool first_on_line = true;
        for (size_t i = starts_[name_line]; i < start; i++)
          if (!is_blank(text_[i])) first_on_line = false;
        if (first_on_line && name_line < out_.size()) {
          out_[name_line].option = w;
          out_[name_line].branch = branch;
        }
        rest_of_line();
      } else {
        skip_line();  // not a statement this scan can read
      }
    }
  }

  std::string text_;
  std::vector<size_t> starts_;
  std::vector<Line> out_;
  size_t pos_ = 0;
};

}  // namespace

std::vector<Line> outline(const std::vector<std::string>& lines) {
  return Scanner(lines).run();
}

std::string assigned_option(const std::string& line) {
  size_t p = 0;
  while (p < line.size() && is_blank(line[p])) p++;
  size_t from = p;
  while (p < line.size() && is_word_char(line[p])) p++;
  if (p == from) return std::string();
  std::string name = line.substr(from, p - from);
  while (p < line.size() && is_blank(line[p])) p++;
  if (p >= line.size()) return std::string();
  if ((line[p] == '=' && (p + 1 >= line.size() || line[p + 1] != '=')) || line[p] == ':')
    return name;
  return std::string();
}

static bool frame_names_mode(const std::string& frame, const std::string* mode) {
  static const std::string prefix = "defmode ";
  if (frame.compare(0, prefix.size(), prefix) != 0) return false;
  if (!mode) return true;
  std::string name = frame.substr(prefix.size());
  name = name.substr(0, name.find(':'));
  return name == *mode;
}

static bool any_frame(const std::string& branch, const std::string* mode) {
  size_t from = 0;
  while (from <= branch.size() && !branch.empty()) {
    size_t nl = branch.find('\n', from);
    if (nl == std::string::npos) nl = branch.size();
    if (frame_names_mode(branch.substr(from, nl - from), mode)) return true;
    from = nl + 1;
  }
  return false;
}

bool in_mode_block(const std::string& branch, const std::string& mode) {
  return any_frame(branch, &mode);
}

bool in_any_mode_block(const std::string& branch) {
  return any_frame(branch, nullptr);
}

}  // namespace config_outline
