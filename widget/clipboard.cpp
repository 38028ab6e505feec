// The widget and the clipboard: publishing selections, pasting, capturing the clipboard, drops.
#include <FL/Fl.H>
#include <FL/fl_ask.H>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "base/platform.h"
#include "widget/QuelmWidget.h"
#include "widget/logic/text_encoding.h"
#include "widget/window_services.h"

std::string QuelmWidget::clipboard_buffer;
size_t QuelmWidget::max_paste_bytes = size_t(256) << 20;

namespace {

using W = QuelmWidget;

// Counts the pastes captured, so that a waiter sees its own arrive.
unsigned long captured_pastes = 0;

}  // namespace

void QuelmWidget::copy_to_clipboard(const unsigned char* p, int n) {
  copy_to_clipboard(p, n, own_codes());
}

void QuelmWidget::copy_to_clipboard(const unsigned char* p, int n, TextCodes codes) {
  if (!p || n <= 0) return;
  // One selection at a time: the last owner's goes away.
  W* other = selection_owner;
  if (other && other != this && other->sel_start && other->sel_end &&
      other->sel_start != other->sel_end) {
    other->sel_start = other->sel_end = nullptr;
    other->sel_kind = 0;
    other->redraw();
  }
  selection_owner = this;
  // Soft breaks are spaces for every other program; the buffer keeps them.
  std::vector<unsigned char> plain(p, p + n);
  if (p >= buf_start && p + n <= buf_end) {
    const unsigned char* attrs = attr_start + (p - buf_start);
    for (int i = 0; i < n; i++)
      if (plain[size_t(i)] == '\n' && attrs[i] == StyleAttr::SOFT_BREAK) plain[size_t(i)] = ' ';
  }
  // An emoji takes four bytes in UTF-8. The bytes 0x80-0x9F of an ISO-8859 buffer go to other
  // programs as the characters they stand for in its file, not as the emoji of those codes.
  std::vector<unsigned char> utf8(size_t(n) * 4 + 1);
  int len = codes == TextCodes::WINDOWS_1252
                ? int(text_encoding::iso_bytes_to_utf8(plain.data(), utf8.data(), size_t(n)))
                : iso2utf8(plain.data(), utf8.data(), n);
  if (len <= 0) return;
  publish_clipboard_text(reinterpret_cast<const char*>(utf8.data()), len);
}

void QuelmWidget::publish_clipboard_text(const char* utf8, int len) {
  if (test_seams.clipboard_sink) {
    test_seams.clipboard_sink(this, utf8, len);
    return;
  }
  Fl::copy(utf8, len, 1);
  Fl::copy(utf8, len, 0);
}

void QuelmWidget::copy_selection_by_rule() {
  bool shift_only = event_state == FL_SHIFT;
  if (select_do_copy == shift_only) return;
  if (!sel_start || !sel_end || sel_start == sel_end) return;
  unsigned char* lo = std::clamp(std::min(sel_start, sel_end), buf_start, buf_end);
  unsigned char* hi = std::clamp(std::max(sel_start, sel_end), buf_start, buf_end);
  copy_to_clipboard(lo, int(hi - lo));
}

void QuelmWidget::paste(const char* text, int len) {
  if (!text || len <= 0) return;
  std::vector<unsigned char> code(size_t(len) + 1);
  int n = utf2iso(reinterpret_cast<const unsigned char*>(text), code.data(), len);
  // The insert takes a NUL-ended text: a NUL in the paste would cut the rest.
  code.resize(size_t(std::max(n, 0)));
  code.erase(std::remove(code.begin(), code.end(), 0), code.end());
  n = int(code.size());
  code.push_back(0);
  // insert-string admits the text (the encoding it needs) before it goes in.
  if (n > 0 && insert_chars(n, code.data())) keep_point_visible = 1;
  if (change_callback) change_callback(this, 1, 0, 0);
  redraw();
}

void QuelmWidget::paste_refused(Fl_Widget* requestor, const std::string& why) {
  if (W* qw = dynamic_cast<W*>(requestor))
    qw->message("%s", why.c_str());
  else
    fl_beep();
}

void QuelmWidget::paste_event(const char* text, int len) {
  if (key_state.explain_shown || !text || len <= 0) return;
  if (drop_pending) {
    drop_pending = 0;
    std::vector<std::string> files = platform::decode_uri_list(text, size_t(len));
    for (const std::string& path : files) window_services.files.open_dropped_file(this, path);
    redraw();
    return;
  }
  if (capture_paste) {
    clipboard_buffer.assign(text, size_t(len));
    captured_pastes++;
    return;
  }
  paste(text, len);
}

bool QuelmWidget::capture_clipboard(double seconds) {
  clipboard_buffer.clear();
  capture_paste = 1;
  unsigned long before = captured_pastes;
  Fl_Widget_Tracker alive(this);
  // Our own selection comes back at once; another program's answers later.
  Fl::paste(*this, 1);
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (captured_pastes == before && !alive.deleted() && std::chrono::steady_clock::now() < end)
    Fl::wait(0.01);
  return captured_pastes != before;
}

// ---- Commands ----

bool QuelmWidget::copy_cmd(int, void*) {
  if (!sel_start || !sel_end || sel_start == sel_end) {
    message("No selection.");
    return false;
  }
  unsigned char* lo = std::clamp(std::min(sel_start, sel_end), buf_start, buf_end);
  unsigned char* hi = std::clamp(std::max(sel_start, sel_end), buf_start, buf_end);
  copy_to_clipboard(lo, int(hi - lo));
  return true;
}

bool QuelmWidget::paste_cmd(int, void*) {
  if (read_only) return false;
  Fl::paste(*this, 1);
  return true;
}

bool QuelmWidget::copy_buffer(int, void*) {
  copy_to_clipboard(buf_start, int(buf_end - buf_start));
  message("Buffer copied to the clipboard");
  return false;
}
