// Word counts of the line-counter and word-counter commands.
#include "widget/logic/word_count.h"

#include <cstring>

#include "base/logic/utf8_chars.h"

namespace word_count {

namespace {

bool prose_letter(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 192 || c == '_';
}
bool prose_start(unsigned char c) {
  return c && strchr("\t\n \"'(", c);
}
bool prose_end(unsigned char c) {
  return c && strchr("\t\n !\"'),.;?", c);
}
bool blank(unsigned char c) {
  return c == '\t' || c == '\n' || c == ' ';
}

}  // namespace

int prose_words(const unsigned char* begin, const unsigned char* end, unsigned char before,
                unsigned char after) {
  int count = 0;
  bool in_word = false;
  unsigned char prev = before;
  for (const unsigned char* p = begin;;) {
    bool last = p >= end;
    unsigned char c = last ? after : *p;
    // A character kept as UTF-8 counts as one: a letter when it is one of another script, else
    // a sign that neither begins nor ends a word (none of its bytes is « or ?).
    const int k = last ? 1 : utf8_chars::char_length(p, end);
    if (k > 1) c = utf8_chars::letter(p, k) ? 'a' : 0x7F;
    p += k;
    if (in_word && !prose_letter(c)) {
      if (prose_end(c)) count++;
      in_word = false;
    }
    if (last) break;
    if (!in_word && prose_letter(c) && prose_start(prev)) in_word = true;
    prev = c;
  }
  return count;
}

int blank_words(const unsigned char* begin, const unsigned char* end, unsigned char before) {
  int count = 0;
  bool in_word = false;
  unsigned char prev = before;
  for (const unsigned char* p = begin; p < end; p++) {
    unsigned char c = *p;
    if (c > 32) {
      if (!in_word && blank(prev)) in_word = true;
    } else {
      if (in_word && blank(c)) count++;
      in_word = false;
    }
    prev = c;
  }
  return count;
}

int hard_lines(const unsigned char* begin, const unsigned char* end, const unsigned char* attrs,
               unsigned char soft_break) {
  int n = 1;
  for (const unsigned char* p = begin; p < end;) {
    const void* nl = memchr(p, '\n', size_t(end - p));
    if (!nl) break;
    const unsigned char* q = static_cast<const unsigned char*>(nl);
    if (attrs[q - begin] != soft_break) n++;
    p = q + 1;
  }
  return n;
}

}  // namespace word_count
