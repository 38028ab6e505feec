// The encoding of a buffer's text: the one check of every text that comes in, and the changes
// of a buffer between ISO-8859 and UTF-8, which keep every character what it was.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "modes/logic/QuelmMode.h"
#include "widget/QuelmWidget.h"
#include "widget/logic/editing_logic.h"
#include "widget/logic/text_encoding.h"
#include "widget/window_services.h"

namespace {

using W = QuelmWidget;
using Codes = QuelmWidget::TextCodes;

const unsigned char* bytes(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// One-line widgets, binary data shown raw and buffers read without conversion take bytes as
// they come: their encoding is nobody's to decide.
bool decides_encoding(const W& w) {
  return !w.monoline && !w.raw_display && w.utf8_conversion;
}

int line_of(const W& w, size_t off) {
  return 1 + editing::count_newlines(w.buf_start, off);
}

std::string no_character(const W& w, size_t off) {
  char text[96];
  snprintf(text, sizeof text, "byte 0x%02X on line %d stands for no character",
           unsigned(w.buf_start[off]), line_of(w, off));
  return text;
}

// Every position of both views, as offsets, and the offsets the caller holds: they follow the
// rewrite of the bytes at `at`, each replaced by a text longer by grown[i] - grown[i - 1].
class HeldPositions {
 public:
  HeldPositions(W& w, std::initializer_list<size_t*> keep) : w_(w), keep_(keep) {
    hold(w);
    if (w.twin) hold(*w.twin);
  }
  void restore(const std::vector<size_t>& at, const std::vector<size_t>& grown) {
    auto moved = [&](size_t off) {
      // The bytes before off that were replaced move it on; a position at a replaced byte
      // stays before its replacement.
      size_t k = size_t(std::lower_bound(at.begin(), at.end(), off) - at.begin());
      return off + (k ? grown[k - 1] : 0);
    };
    for (const auto& p : pointers_)
      *p.first = p.second == NONE ? nullptr : w_.buf_start + moved(p.second);
    for (size_t* k : keep_) *k = moved(*k);
    for (const View& v : views_) {
      v.w->attr_point = v.w->attr_start + (v.w->point - v.w->buf_start);
      // No newline came or went: the line of each position is the one it was.
      v.w->cur_line = v.cur_line;
      v.w->vshift = v.vshift;
      v.w->sel_kind = v.sel_kind;
    }
  }

 private:
  static constexpr size_t NONE = size_t(-1);
  struct View {
    W* w;
    int cur_line, vshift;
    int sel_kind;
  };
  void hold(W& v) {
    views_.push_back({&v, v.cur_line, v.vshift, v.sel_kind});
    v.each_position(
        [](unsigned char*& p, void* data) {
          auto* self = static_cast<HeldPositions*>(data);
          self->pointers_.push_back({&p, p ? size_t(p - self->w_.buf_start) : NONE});
        },
        this);
  }
  W& w_;
  std::initializer_list<size_t*> keep_;
  std::vector<std::pair<unsigned char**, size_t>> pointers_;
  std::vector<View> views_;
};

// Puts in place of each lone byte 0x80-0x9F at the offsets `at` (in order, none undefined) the
// Windows-1252 character it stands for, through the primitives (undo records, line table,
// colours, the other view), as one change from the first to the last of them.
bool rewrite_c1(W& w, const std::vector<size_t>& at, std::initializer_list<size_t*> keep) {
  const size_t first = at.front(), last = at.back() + 1;
  std::string span, attrs;
  std::vector<size_t> grown(at.size());
  size_t from = first, extra = 0;
  for (size_t i = 0; i < at.size(); i++) {
    const size_t off = at[i];
    span.append(reinterpret_cast<const char*>(w.buf_start + from), off - from);
    attrs.append(reinterpret_cast<const char*>(w.attr_start + from), off - from);
    const std::string code = text_encoding::cp1252_code(w.buf_start[off]);
    span += code;
    attrs.append(code.size(), char(w.attr_start[off]));
    extra += code.size() - 1;
    grown[i] = extra;
    from = off + 1;
  }
  if (!w.can_insert(int64_t(extra))) return false;
  HeldPositions held(w, keep);
  w.move_point(w.buf_start + first);
  w.delete_char(int(last - first));
  w.insert_string(bytes(span), int(span.size()), bytes(attrs));
  // An inserted newline is a hard one: the lines folded in the span stay folded.
  for (size_t i = 0; i < span.size(); i++)
    if (span[i] == '\n' && static_cast<unsigned char>(attrs[i]) == StyleAttr::SOFT_BREAK)
      w.attr_start[first + i] = StyleAttr::SOFT_BREAK;
  held.restore(at, grown);
  return true;
}

}  // namespace

Codes QuelmWidget::own_codes() const {
  // A prompt's text is typed, pasted or picked: decoded from UTF-8.
  if (monoline || utf8_mode) return Codes::EMOJI;
  return Codes::WINDOWS_1252;
}

bool QuelmWidget::text_needs_conversion(const std::string& text, TextCodes codes) const {
  return decides_encoding(*this) && !utf8_mode &&
         text_encoding::needs_utf8(bytes(text), text.size(), codes == Codes::EMOJI);
}

bool QuelmWidget::admit_text(std::string& text, TextCodes codes,
                             std::initializer_list<size_t*> keep) {
  if (!decides_encoding(*this) || text.empty()) return true;
  // The text as a UTF-8 buffer takes it: bytes of ISO-8859 text become their characters.
  auto as_utf8_text = [&](std::string& out) {
    if (codes == Codes::EMOJI) return true;
    size_t bad = 0;
    if (text_encoding::c1_as_cp1252(bytes(text), text.size(), out, &bad)) return true;
    tell("Nothing inserted: byte 0x%02X of the text stands for no character",
         unsigned(static_cast<unsigned char>(text[bad])));
    return false;
  };
  if (utf8_mode) {
    if (codes != Codes::WINDOWS_1252) return true;
    return as_utf8_text(text);
  }
  if (!text_needs_conversion(text, codes)) return true;
  std::string converted = text;
  if (!as_utf8_text(converted)) return false;
  std::string why;
  if (!become_utf8(&why, false, false, keep)) {
    tell("Nothing inserted: the text needs UTF-8, but %s", why.c_str());
    return false;
  }
  text.swap(converted);
  message("Buffer converted to UTF-8: the inserted text needs it");
  return true;
}

bool QuelmWidget::become_utf8(std::string* why, bool own_step, bool file_too,
                              std::initializer_list<size_t*> keep) {
  if (utf8_mode) return true;
  if (!decides_encoding(*this)) {
    // Bytes shown raw or read without conversion: the switch is the user's, as it stands.
    utf8_mode = 1;
    share_file_form();
    return true;
  }
  const size_t len = size_t(buf_end - buf_start);
  std::vector<size_t> at = text_encoding::lone_c1_bytes(buf_start, len);
  for (size_t off : at) {
    if (text_encoding::c1_undefined(buf_start[off])) {
      if (why) *why = no_character(*this, off);
      return false;
    }
  }
  if (!at.empty() && !can_insert(int64_t(at.size()) * 2)) {
    if (why) *why = "the buffer would be too large";
    return false;
  }
  if (own_step) open_undo_step();
  // The form before and after the change go into the log around it: undo and redo bring the
  // encoding back with the text.
  auto name_record = [this]() {
    undo_write_block(FILENAME, int(point - buf_start), bytes(file_name ? file_name : ""),
                     file_name ? int(strlen(file_name)) : 0, nullptr);
  };
  name_record();
  if (!at.empty() && !rewrite_c1(*this, at, keep)) {
    if (why) *why = "the buffer would be too large";
    return false;
  }
  utf8_mode = 1;
  if (file_too) file_flags = (file_flags & (FT_CRLF | FF_GZIP | FF_CIPHER)) | FT_UTF8;
  share_file_form();
  name_record();
  modify_buffer(true);
  window_services.banner.buttons_changed(this);
  return true;
}

bool QuelmWidget::become_iso(std::string* why) {
  if (!utf8_mode) return true;
  size_t at = 0;
  if (decides_encoding(*this) &&
      text_encoding::needs_utf8(buf_start, size_t(buf_end - buf_start), true, &at)) {
    if (why) {
      char text[96];
      snprintf(text, sizeof text, "line %d holds a character that ISO-8859-15 has no byte for",
               line_of(*this, at));
      *why = text;
    }
    return false;
  }
  utf8_mode = 0;
  share_file_form();
  return true;
}

void QuelmWidget::follow_mode_charset() {
  if (!main_mode || !main_mode->utf8 || utf8_mode || !decides_encoding(*this)) return;
  std::string why;
  if (become_utf8(&why))
    message("Buffer converted to UTF-8: the mode's files are UTF-8");
  else
    tell("ISO-8859 text kept in its encoding: %s", why.c_str());
}

void QuelmWidget::tell(const char* format, ...) {
  char text[256];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  message("%s", text);
  fprintf(stderr, "quelm: %s: %s\n", file_name ? file_name : "untitled buffer", text);
}
