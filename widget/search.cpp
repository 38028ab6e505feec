// Searching the buffer: plain search with folding, regular expressions line by
// line, substitution, and the emoji and non-ASCII scans.
#include <algorithm>
#include <cstring>
#include <map>

#include "base/logic/process_state.h"
#include "base/logic/utf8_chars.h"
#include "widget/QuelmWidget.h"
#include "widget/logic/page_layout.h"
#include "widget/logic/plain_search.h"
#include "text/logic/regex.h"

const unsigned char (&QuelmWidget::_iso2ascii)[256] = plain_search::iso2ascii;
std::string QuelmWidget::search_pattern;
std::string QuelmWidget::regexp_pattern;

namespace {

const char* const NOT_FOUND = "Regular expression not found";

// A byte 0x80-0xBF that continues a complete UTF-8 sequence begun before it: the
// text keeps characters outside the internal code as such sequences, and their
// continuation bytes share their values with the emoji codes.
bool inside_sequence(const QuelmWidget& w, const unsigned char* q) {
  return !w.raw_display && utf8_chars::inside(w.buf_start, q, w.buf_end);
}

// The codes 0x80-0x9F are emoji in a UTF-8 buffer only: an ISO-8859 buffer's are the
// Windows-1252 characters it shows.
bool is_emoji_at(const QuelmWidget& w, const unsigned char* p) {
  return *p >= CharCode::EMOJI_FIRST && *p <= CharCode::EMOJI_LAST &&
         w.own_codes() == QuelmWidget::TextCodes::EMOJI && !inside_sequence(w, p);
}

// The program compiled last, run over the piece from point to the end of its line,
// then over each following line: null with the match, else the error text.
// Pieces end at each line feed, so that no match spans lines and `$` matches at a
// line's end; a last empty line after the final line feed is not searched.
const char* find_forward(const QuelmWidget& w, const unsigned char* from,
                         const unsigned char*& start, const unsigned char*& end) {
  const unsigned char* piece = from;
  const unsigned char* const text_end = w.buf_end;
  const std::string& prefix = regex::literal_prefix();
  if (!prefix.empty()) {
    // Every match begins with these bytes: only the lines that hold them are tried,
    // each from its start (or from `from` on the first line), as the plain loop
    // below would try them.
    while (piece < text_end) {
      const unsigned char* hit = plain_search::find_exact(
          piece, size_t(text_end - piece), reinterpret_cast<const unsigned char*>(prefix.data()),
          prefix.size());
      if (!hit) break;
      const void* nl = memrchr(piece, '\n', size_t(hit - piece));
      const unsigned char* line = nl ? static_cast<const unsigned char*>(nl) + 1 : piece;
      const unsigned char* eol =
          static_cast<const unsigned char*>(memchr(hit, '\n', size_t(text_end - hit)));
      if (!eol) eol = text_end;
      if (const unsigned char* r = regex::re_exec(line, eol, start)) {
        end = r;
        return nullptr;
      }
      if (regex::last_status() == regex::ExecStatus::TOO_COMPLEX) return regex::GAVE_UP;
      if (eol == text_end) break;
      piece = eol + 1;
    }
    return NOT_FOUND;
  }
  while (piece < text_end) {
    const unsigned char* eol =
        static_cast<const unsigned char*>(memchr(piece, '\n', size_t(text_end - piece)));
    if (!eol) eol = text_end;
    if (const unsigned char* r = regex::re_exec(piece, eol, start)) {
      end = r;
      return nullptr;
    }
    if (regex::last_status() == regex::ExecStatus::TOO_COMPLEX) return regex::GAVE_UP;
    if (eol == text_end) break;
    piece = eol + 1;
  }
  return NOT_FOUND;
}

// The same backwards: the piece from the start of point's line up to point, then
// each earlier line whole; the leftmost match of the first piece that has one.
const char* find_backward(const QuelmWidget& w, const unsigned char*& start,
                          const unsigned char*& end) {
  const unsigned char* const text_start = w.buf_start;
  auto line_start = [text_start](const unsigned char* p) {
    const void* nl = memrchr(text_start, '\n', size_t(p - text_start));
    return nl ? static_cast<const unsigned char*>(nl) + 1 : text_start;
  };
  const unsigned char* piece_end = w.point;
  const unsigned char* piece = line_start(piece_end);
  for (;;) {
    if (const unsigned char* r = regex::re_exec(piece, piece_end, start)) {
      end = r;
      return nullptr;
    }
    if (regex::last_status() == regex::ExecStatus::TOO_COMPLEX) return regex::GAVE_UP;
    if (piece <= text_start) return NOT_FOUND;
    piece_end = piece - 1;
    piece = line_start(piece_end);
  }
}

}  // namespace

// ---------------------------------------------------------------- plain search

unsigned char* QuelmWidget::forward_search(const unsigned char* pattern, unsigned char* from,
                                           unsigned char* limit) {
  if (!pattern || !from || !limit || !buf_start) return nullptr;
  from = std::clamp(from, buf_start, buf_end);
  limit = std::clamp(limit, buf_start, buf_end);
  size_t n = strnlen(reinterpret_cast<const char*>(pattern), plain_search::MAX_PATTERN + 1);
  return const_cast<unsigned char*>(
      plain_search::forward(pattern, n, from, limit, search_case_sensitive));
}

unsigned char* QuelmWidget::backward_search(const unsigned char* pattern, unsigned char* from,
                                            unsigned char* limit) {
  if (!pattern || !from || !limit || !buf_start) return nullptr;
  from = std::clamp(from, buf_start, buf_end);
  limit = std::clamp(limit, buf_start, buf_end);
  size_t n = strnlen(reinterpret_cast<const char*>(pattern), plain_search::MAX_PATTERN + 1);
  return const_cast<unsigned char*>(
      plain_search::backward(pattern, n, from, limit, buf_end, search_case_sensitive));
}

// ---------------------------------------------------------------- regular expressions

// Compiles the expression of a buffer search; an empty one is the last one searched for,
// compiled again: the engine may hold another's (a magic text, an alias key) meanwhile. The
// expression is remembered as searched in remember, when given.
static const char* compile_search_pattern(const char* pattern, QuelmWidget* remember) {
  if (!pattern || !*pattern) {
    if (QuelmWidget::regexp_pattern.empty()) return regex::NO_PREVIOUS;
    return regex::my_re_comp(QuelmWidget::regexp_pattern.c_str());
  }
  const char* err = regex::my_re_comp(pattern);
  if (!err && remember) remember->set_pattern(QuelmWidget::regexp_pattern, pattern);
  return err;
}

const char* QuelmWidget::forward_re_search(const char* pattern, unsigned char*& match_start) {
  if (const char* err = compile_search_pattern(pattern, this)) return err;
  const unsigned char* start = nullptr;
  const unsigned char* end = nullptr;
  if (const char* err = find_forward(*this, point, start, end)) return err;
  match_start = buf_start + (start - buf_start);
  forward_char(int(end - point));
  return nullptr;
}

const char* QuelmWidget::backward_re_search(const char* pattern, unsigned char*& match_end) {
  if (const char* err = compile_search_pattern(pattern, this)) return err;
  const unsigned char* start = nullptr;
  const unsigned char* end = nullptr;
  if (const char* err = find_backward(*this, start, end)) return err;
  match_end = buf_start + (end - buf_start);
  backward_char(int(point - start));
  return nullptr;
}

bool QuelmWidget::forw_re_sub(const unsigned char* pattern, const unsigned char* tmpl,
                              const unsigned char*& subst, int& match_len, int& subst_len) {
  if (compile_search_pattern(reinterpret_cast<const char*>(pattern), nullptr)) return false;
  if (regex::set_template(reinterpret_cast<const char*>(tmpl))) return false;
  const unsigned char* start = nullptr;
  const unsigned char* end = nullptr;
  if (find_forward(*this, point, start, end)) return false;
  size_t n = 0;
  const char* text = regex::_dosub(start, end, &n);
  if (n > size_t(MAX_BUFFER_SIZE)) return false;  // could never be inserted
  subst = reinterpret_cast<const unsigned char*>(text);
  match_len = int(end - start);
  subst_len = int(n);
  forward_char(int(end - point));
  return true;
}

const char* QuelmWidget::re_find_from(const unsigned char* from, const unsigned char*& start,
                                      const unsigned char*& end) {
  if (!regex::has_program()) return regex::NO_PREVIOUS;
  if (!from || from < buf_start || from > buf_end) return NOT_FOUND;
  return find_forward(*this, from, start, end);
}

bool QuelmWidget::inside_utf8_sequence(const unsigned char* p) const {
  return p > buf_start && p < buf_end && inside_sequence(*this, p);
}

// ---------------------------------------------------------------- scans

bool QuelmWidget::non_ascii_search(bool forward) {
  if (forward) {
    for (unsigned char* p = point; p < buf_end; p++) {
      if (*p < 0x80 || inside_sequence(*this, p)) continue;
      int n = raw_display ? 0 : page_layout::utf8_sequence_length(p, buf_end);
      goto_location(p + (n ? n : 1));
      return true;
    }
    return false;
  }
  for (unsigned char* p = point; p > buf_start;) {
    p--;
    if (*p < 0x80 || inside_sequence(*this, p)) continue;
    goto_location(p);
    return true;
  }
  return false;
}

bool QuelmWidget::search_forward_emoji(int, void*) {
  if (point < buf_end)
    for (unsigned char* p = point + 1; p < buf_end; p++)
      if (is_emoji_at(*this, p)) {
        goto_location(p);
        need_refresh = 1;
        return true;
      }
  message("No emoji found.");
  return false;
}

bool QuelmWidget::search_backward_emoji(int, void*) {
  for (unsigned char* p = point; p > buf_start;) {
    p--;
    if (is_emoji_at(*this, p)) {
      goto_location(p);
      need_refresh = 1;
      return true;
    }
  }
  message("No emoji found.");
  return false;
}

namespace {

// A pattern while it holds a private value: that value, and the one the state keeps instead.
struct HeldBack {
  std::string secret;
  std::string kept;
};
std::map<const std::string*, HeldBack>& held_back() {
  static std::map<const std::string*, HeldBack> held;
  return held;
}

// The search patterns and the tables of both kinds of search.
void reset_search() {
  QuelmWidget::search_pattern.clear();
  QuelmWidget::regexp_pattern.clear();
  held_back().clear();
  regex::reset();
  plain_search::reset_tables();
}

const process_state::Reset search_reset(process_state::WIDGET | process_state::SEARCH,
                                        reset_search);

}  // namespace

// ---------------------------------------------------------------- private patterns

// Whether value holds, or lies within, a private value that a pattern holds now.
static bool shares_private_pattern(const std::string& value) {
  if (value.empty()) return false;
  for (const auto& h : held_back()) {
    const std::string& secret = h.second.secret;
    if (*h.first != secret || secret.empty()) continue;
    if (value.find(secret) != std::string::npos || secret.find(value) != std::string::npos)
      return true;
  }
  return false;
}

void QuelmWidget::set_pattern(std::string& pattern, const std::string& value) {
  auto& held = held_back();
  auto it = held.find(&pattern);
  // A value that replaced the private one meanwhile (the state read back, a reset) is not it.
  const bool holds_secret = it != held.end() && it->second.secret == pattern;
  if (text_is_private() || prompt_text_private || shares_private_pattern(value)) {
    std::string kept = holds_secret ? it->second.kept : pattern;
    held[&pattern] = {value, std::move(kept)};
  } else if (it != held.end()) {
    held.erase(it);
  }
  pattern = value;
}

const std::string& QuelmWidget::pattern_to_keep(const std::string& pattern) {
  auto it = held_back().find(&pattern);
  return it != held_back().end() && it->second.secret == pattern ? it->second.kept : pattern;
}
