// Fuzz target: any bytes parsed, laid out at a width taken from the input, searched for a
// pattern taken from it, navigated and scrolled; positions, hits and the plain-text image must
// stay consistent. Run with the parser's dictionary and its messages closed:
//   html_layout_fuzz -dict=tests/fuzz/html_parser_fuzz.dict -close_fd_mask=2 corpus
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "help/logic/html_layout.h"
#include "help/logic/html_parser.h"

namespace {

// Fixed metrics, so layout needs no fonts: a run of n bytes at size s is n * (s / 2 + 1) wide (5
// bytes at size 12 give 35), a line is s + 3 high and the descent is s / 4.
class Measurer : public HtmlMeasurer {
 public:
  int text_width(const char*, size_t n, int, int size) const override {
    return static_cast<int>(n) * (size / 2 + 1);
  }
  int font_height(int, int size) const override { return size + 3; }
  int font_descent(int, int size) const override { return size / 4; }
  // Every image is found, three units wide per name byte and 12 high, so "a.png" gives 15 by 12.
  bool image_size(const char* name, int& w, int& h) const override {
    w = static_cast<int>(strlen(name)) * 3;
    h = 12;
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  // The first byte sets both the lift press point (0 to 63) and the layout width (0 to 1020 in
  // steps of 4); the second sets the drag target and the visible height.
  const int press = data[0] % 64, drag = data[1];
  int width = data[0] * 4;
  int visible = data[1] * 4;
  // Up to 15 bytes after the three header bytes form the search pattern, and they stay part of the
  // page text too.
  size_t plen = data[2] % 16;
  data += 3;
  size -= 3;
  if (plen > size) plen = size;
  std::string pattern(reinterpret_cast<const char*>(data), plen);
  std::unique_ptr<char[]> buf(new char[size ? size : 1]);
  memcpy(buf.get(), data, size);

  static Measurer m;
  HtmlParser parser(m);
  HtmlPage page;
  page.doc = parser.set_html(buf.get(), size);
  page.layout(m, width);
  if (page.doc_height < 0) __builtin_trap();
  for (auto& b : page.doc.elements)
    if (b->kind == KIND_WORD) {
      const Word& w = static_cast<const Word&>(*b);
      if (w.text_pos < 0 ||
          static_cast<size_t>(w.text_pos) + w.text.size() > page.plain_text.size() ||
          page.plain_text.compare(w.text_pos, w.text.size(), w.text) != 0)
        __builtin_trap();
    }
  page.first_visible = page.first_visible_at(page.topline, visible);
  int n = page.search_forward(pattern.c_str(), visible);
  if (n != static_cast<int>(page.hits.size()) && n != 0) __builtin_trap();
  // Each hit spans elements first to last inside the document, and its first element holds a
  // non-empty marked range.
  for (const HtmlHit& h : page.hits) {
    if (h.first < 0 || h.last < h.first || h.last >= static_cast<int>(page.doc.size()))
      __builtin_trap();
    if (page.doc[h.first]->hit_start == page.doc[h.first]->hit_end) __builtin_trap();
  }
  // i % 3 != 0 gives false, true, true, false, so navigation goes both ways.
  for (int i = 0; i < 4; i++) {
    page.navigate(i % 3 != 0, visible);
    if (page.topline < 0 || page.topline > page.max_topline(visible)) __builtin_trap();
  }
  int grab = 0;
  // grab carries state from the press to the drag, so a drag follows only a press that lift_press
  // accepts.
  if (page.lift_press(press, visible, grab)) page.lift_drag(drag, grab, visible);
  if (page.topline < 0 || page.topline > page.max_topline(visible)) __builtin_trap();
  LiftBox l = page.lift_box(visible);
  if (l.length < 0) __builtin_trap();
  return 0;
}
