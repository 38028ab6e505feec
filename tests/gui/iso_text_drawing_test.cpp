// The bytes 0x80-0x9F of an ISO-8859 buffer on the screen: the Windows-1252 characters they
// stand for, drawn and measured as the same characters of a UTF-8 buffer are (pixels of the
// widget drawn offscreen, point, clicks, the selection and folding), and the five that stand
// for none shown by their code; never the emoji pictures of those codes.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/platform.h"
#include "events_fixture.h"
#include "modes/logic/QuelmMode.h"
#include "support/offscreen.h"

namespace {

using Image = quelm_test::Picture;

// One character as a Windows-1252 file holds it and as the internal code of a UTF-8 buffer
// does (the euro sign and the right quotation mark have codes of their own there).
struct Char {
  std::string iso, utf8;
};

// “Café” – • … ‘x’ € ŠŸ™ with spaces between.
const std::vector<Char> line = {
    {"\x93", "\xE2\x80\x9C"},
    {"C", "C"},
    {"a", "a"},
    {"f", "f"},
    {"\xE9", "\xE9"},
    {"\x94", "\xE2\x80\x9D"},
    {" ", " "},
    {"\x96", "\xE2\x80\x93"},
    {" ", " "},
    {"\x95", "\xE2\x80\xA2"},
    {" ", " "},
    {"\x85", "\xE2\x80\xA6"},
    {" ", " "},
    {"\x91", "\xE2\x80\x98"},
    {"x", "x"},
    {"\x92", "\xB4"},
    {" ", " "},
    {"\x80", "\xA4"},
    {" ", " "},
    {"\x8A", "\xC5\xA0"},
    {"\x9F", "\xC5\xB8"},
    {"\x99", "\xE2\x84\xA2"},
    {" ", " "},
};
constexpr size_t EN_DASH = 7;

struct Call {
  std::string text;
  int x;
  Fl_Color colour;
};
std::vector<Call>* recorded = nullptr;

void record(const char* t, int n, int x, int y) {
  if (recorded) recorded->push_back({std::string(t, size_t(n)), x, fl_color()});
  platform::draw_text(t, n, x, y);
}

class IsoText : public events_test::EventsFixture {
 protected:
  void SetUp() override {
    EventsFixture::SetUp();
    w->has_focus = 0;
    // Blue text on white: ink of the text's colour is any mix of the two, emoji are not.
    w->background = 0xFFFFFF00;
    w->colours[w->style_colour_entry(0)] = 0x0000FF00;
    w->colours[1] = 0xFF000000;
  }
  void TearDown() override {
    recorded = nullptr;
    w->auto_wrap = 0;
    EventsFixture::TearDown();
  }

  // The line in the buffer, as an ISO-8859 buffer or a UTF-8 one holds it, each character
  // `times` times; the offset of each character, and of the end.
  std::vector<size_t> show(bool iso, int times = 1) {
    std::string text;
    std::vector<size_t> at;
    for (int k = 0; k < times; k++)
      for (const Char& c : line) {
        at.push_back(text.size());
        text += iso ? c.iso : c.utf8;
      }
    at.push_back(text.size());
    set_text(text);
    w->utf8_mode = iso ? 0 : 1;
    return at;
  }
  void point_to(size_t offset) {
    w->point = w->buf_start + offset;
    w->attr_point = w->attr_start + offset;
    w->set_cur_line();
  }
  Image render() {
    w->full_redraw = 1;
    return quelm_test::draw_offscreen(w);
  }
  int X0() const { return w->x() + w->gutter_width + 14; }
  int row_top(int row) const {
    return w->y() + w->top_offset + 4 + row * w->line_height + w->main_mode->line_spacing_offset;
  }
  int column(size_t offset) { return w->get_column(w->buf_start, w->buf_start + offset); }

  // The pixels of row 0 between two columns that are not the background.
  std::vector<unsigned> ink(const Image& img, int from, int to) const {
    std::vector<unsigned> out;
    for (int y = row_top(0); y < row_top(0) + w->line_height; y++)
      for (int x = X0() + from; x < X0() + to; x++)
        if (img.at(x, y) != w->background) out.push_back(img.at(x, y));
    return out;
  }
};

// A mix of white and the colour c (0xRRGGBB00, each channel 0 or 0xFF): the ink of text
// drawn in c on white.
bool ink_of(unsigned c, unsigned p) {
  int v[3], full[3], grey = -1;
  for (int k = 0; k < 3; k++) {
    v[k] = int((p >> (24 - 8 * k)) & 0xFF);
    full[k] = int((c >> (24 - 8 * k)) & 0xFF);
  }
  for (int k = 0; k < 3; k++) {
    if (full[k] == 0xFF) {
      if (v[k] < 0xF0) return false;
    } else {
      if (grey >= 0 && std::abs(v[k] - grey) > 3) return false;
      grey = v[k];
    }
  }
  return true;
}

TEST_F(IsoText, Windows1252CharactersAreTextOfTheirStyleAsTheSameCharactersFromUtf8) {
  w->has_focus = 1;
  std::vector<size_t> utf8_at = show(false);
  point_to(utf8_at[EN_DASH]);
  Image from_utf8 = render();
  std::vector<size_t> at = show(true);
  point_to(at[EN_DASH]);
  Image iso = render();
  ASSERT_GT(iso.w, 0);
  ASSERT_EQ(from_utf8.w, iso.w);
  ASSERT_EQ(from_utf8.h, iso.h);
  // The same picture, the cursor on the en dash included.
  int differ = 0;
  for (int y = 0; y < iso.h; y++)
    for (int x = 0; x < iso.w; x++) differ += iso.at(x, y) != from_utf8.at(x, y);
  EXPECT_EQ(0, differ) << "pixels that differ from the UTF-8 buffer's";
  // Each quotation mark is ink of the text's colour where its code's emoji picture would be.
  for (size_t i : {size_t(0), size_t(5), size_t(13), size_t(15)}) {
    std::vector<unsigned> quote = ink(iso, column(at[i]), column(at[i + 1]));
    EXPECT_GT(quote.size(), 2u) << "character " << i << " is drawn";
    for (unsigned p : quote) ASSERT_TRUE(ink_of(0x0000FF00, p)) << i << ": " << std::hex << p;
  }
  std::string dir = std::string(QUELM_BINARY_DIR) + "/artefacts";
  mkdir(dir.c_str(), 0755);
  EXPECT_TRUE(quelm_test::write_png(dir + "/iso_text.png", iso));
}

TEST_F(IsoText, AByteThatStandsForNoCharacterShowsItsCode) {
  std::vector<Call> calls;
  recorded = &calls;
  QuelmWidget::test_seams.draw_text = record;  // the fixture puts the seams back
  set_text("a\x81 b\x9D c|", true);
  ASSERT_EQ(0, w->utf8_mode);
  Image img = render();
  const Fl_Color red = fl_rgb_color(0xFF, 0, 0);
  for (size_t at : {size_t(1), size_t(4)}) {
    const std::string code = at == 1 ? "\\201" : "\\235";
    bool drawn = false;
    for (const Call& c : calls)
      drawn |= c.text == code && c.x == X0() + column(at) && c.colour == red;
    EXPECT_TRUE(drawn) << code << " in the colour of control bytes";
    w->set_style_font(0);
    EXPECT_EQ(int(QuelmWidget::string_width(code.data(), int(code.size())) + 0.5),
              column(at + 1) - column(at));
    std::vector<unsigned> cell = ink(img, column(at), column(at + 1));
    EXPECT_GT(cell.size(), 4u);
    for (unsigned p : cell) ASSERT_TRUE(ink_of(0xFF000000, p)) << code << ": " << std::hex << p;
  }
}

TEST_F(IsoText, PointClicksTheSelectionAndFoldingFollowTheDrawnCharacters) {
  std::vector<size_t> utf8_at = show(false);
  std::vector<int> drawn;
  for (size_t off : utf8_at) drawn.push_back(column(off));
  std::vector<size_t> at = show(true);
  for (size_t i = 0; i < at.size(); i++)
    EXPECT_EQ(drawn[i], column(at[i])) << "column of character " << i;
  // A click in the middle of each character's place puts point on it, and the cursor there.
  for (size_t i = 0; i + 1 < at.size(); i++) {
    int middle = (column(at[i]) + column(at[i + 1])) / 2;
    events_test::fake_now += 10000;  // a click of its own, not a double click
    press(X0() + middle, row_top(0) + w->line_height / 2);
    release(X0() + middle, row_top(0) + w->line_height / 2);
    EXPECT_EQ(at[i], point_offset()) << "click at column " << middle;
    render();
    EXPECT_EQ(column(at[i]), w->point_column);
  }
  // The selection of “Café” ends where the closing quotation mark is drawn.
  int xa, ya, xb, yb;
  bool above;
  ASSERT_TRUE(w->get_selection_pix(xa, ya, xb, yb, above, w->buf_start, w->buf_start + at[6]));
  EXPECT_EQ(0, xa);
  EXPECT_EQ(drawn[6], xb);

  // Folded: the rows break after the characters that those of the UTF-8 buffer break after,
  // and each fits.
  w->size(420, w->h());
  w->auto_wrap = 1;
  auto breaks = [&](const std::vector<size_t>& chars) {
    std::vector<long> out;
    for (int row = 1; row < w->n_lines; row++) {
      size_t b = size_t(w->line_starts[row] - w->buf_start);
      out.push_back(std::find(chars.begin(), chars.end(), b) - chars.begin());
    }
    return out;
  };
  utf8_at = show(false, 6);
  render();
  std::vector<long> utf8_breaks = breaks(utf8_at);
  at = show(true, 6);
  render();
  ASSERT_GT(w->n_lines, 2);
  EXPECT_EQ(utf8_breaks, breaks(at));
  const int fold_width = w->w() - 60;
  for (int row = 0; row < w->n_lines; row++) {
    unsigned char* s = w->line_starts[row];
    EXPECT_LT(w->get_column(s, w->line_starts[row + 1] - 1), fold_width) << "row " << row;
  }
  w->size(800, w->h());
}

}  // namespace
