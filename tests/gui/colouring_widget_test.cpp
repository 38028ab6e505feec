// Syntax colouring through the widget: the editing primitives colour the line of point while
// typing, and the whole buffer when a newline comes or goes or the carried style changes; a
// larger file opened is coloured in steps, and its first Return colours only its lines.
#include <gtest/gtest.h>

#include <FL/Fl_Image_Surface.H>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/logic/process_state.h"
#include "modes/logic/QuelmMode.h"
#include "support/built_in_prefs.h"
#include "support/offscreen.h"
#include "support/test_env.h"
#include "support/widget_fixture.h"
#include "widget/logic/picture.h"

namespace {

class ColouringWidget : public quelm_test::WidgetFixture {
 protected:
  QuelmMode mode_{"Comments"};
  QuelmMode* saved_main_ = nullptr;
  QuelmMode* saved_mode_ = nullptr;

  void SetUp() override {
    WidgetFixture::SetUp();
    process_state::reset_for_tests(process_state::COLOURING);
    QuelmMode::n_style_code = 3;
    mode_.op_regex[2] = "/\\*";
    mode_.cl_regex[2] = "\\*/";
    mode_.delim_flags[2] = HL_OP | HL_CL;
    saved_main_ = w->main_mode;
    saved_mode_ = w->mode;
    w->main_mode = w->mode = &mode_;
  }
  void TearDown() override {
    w->main_mode = saved_main_;
    w->mode = saved_mode_;
    process_state::reset_for_tests(process_state::MODE_DEFINITIONS | process_state::COLOURING);
    WidgetFixture::TearDown();
  }
  // The style of each byte: '.' none, 'B' the comment.
  std::string styles() const {
    std::string s;
    for (unsigned char* a = w->attr_start; a < w->attr_start + (w->buf_end - w->buf_start); a++)
      s += (*a & 0x1F) == 2 ? 'B' : '.';
    return s;
  }
};

TEST_F(ColouringWidget, TypingAnOpeningColoursTheRestAndTypingTheCloseEndsIt) {
  set_text("|ab\ncd\n", true);
  w->main_mode->filter_buffer(w, w->buf_start, w->attr_start, w->buf_end);
  EXPECT_EQ(styles(), "......");
  type("/*");
  EXPECT_EQ(text(true), "/*|ab\ncd\n");
  EXPECT_EQ(styles(), "BBBBBBBB");
  type("*/");
  EXPECT_EQ(styles(), "BBBB......");
  // A newline typed inside the comment colours the whole buffer again.
  w->move_point(w->buf_start + 2);
  type("\n");
  EXPECT_EQ(text(), "/*\n*/ab\ncd\n");
  EXPECT_EQ(styles(), "BBBBB......");
  EXPECT_TRUE(quelm_test::buffer_invariants(w));
}

// A C file of the built-in configuration, large enough to be coloured in steps.
class ColouringInSteps : public quelm_test::WidgetFixture {
 protected:
  void SetUp() override {
    WidgetFixture::SetUp();
    prefs_.load();
    process_state::reset_for_tests(process_state::COLOURING);
    QuelmWidget::colour_in_steps_from = 4096;
    dir_ = quelm_test::make_temp_dir("steps");
    // Names declared after some of their uses: a second whole colouring colours those uses.
    std::string text;
    for (int i = 0; text.size() < 300000; i++) {
      text += "static Count" + std::to_string(i % 400) + " total(struct node" +
              std::to_string((i + 3) % 400) + "* n) { /* sum */ return \"" + std::to_string(i) +
              "\"; }\n";
      text += "typedef unsigned long Count" + std::to_string(i % 400) + ";\n";
      text += "struct node" + std::to_string(i % 400) + " { int x; };\n";
    }
    path_ = dir_ + "/big.c";
    ASSERT_TRUE(quelm_test::write_file(path_, text));
  }
  void TearDown() override {
    w->set_mode(QuelmWidget::fundamental_mode, false);
    process_state::reset_for_tests(process_state::MODES);
    w->set_mode(QuelmWidget::fundamental_mode, false);
    process_state::reset_for_tests(process_state::COLOURING);
    prefs_.restore();
    WidgetFixture::TearDown();
  }
  bool open(QuelmWidget* v) { return open(v, path_); }
  static bool open(QuelmWidget* v, const std::string& path) {
    return v->open_without_history(1, const_cast<char*>(path.c_str()), false);
  }
  static void draw(QuelmWidget* v) {
    Fl_Image_Surface surface(v->w(), v->h());
    surface.draw(v);
    Fl_Display_Device::display_device()->set_current();
  }
  static std::vector<unsigned char> attrs(QuelmWidget* v) {
    return std::vector<unsigned char>(v->attr_start, v->attr_start + (v->buf_end - v->buf_start));
  }
  static void idle() {
    for (int i = 0; i < 100000 && QuelmWidget::colouring_in_steps(); i++) Fl::check();
  }
  // The colours of the file as before, in a buffer of its own: the load's whole colouring, and
  // the one the first Return then made.
  void colours_before(std::vector<unsigned char>& loaded, std::vector<unsigned char>& settled) {
    colours_before(path_, loaded, settled);
  }
  static void colours_before(const std::string& path, std::vector<unsigned char>& loaded,
                             std::vector<unsigned char>& settled) {
    QuelmWidget::colour_in_steps_from = size_t(-1);
    QuelmWidget* ref = new QuelmWidget(0, 0, 300, 200);
    ASSERT_TRUE(open(ref, path));
    ASSERT_EQ(std::string(ref->main_mode->name), "C");
    loaded = attrs(ref);
    ref->main_mode->filter_buffer(ref, ref->buf_start, ref->attr_start, ref->buf_end);
    settled = attrs(ref);
    delete ref;
    QuelmWidget::colour_in_steps_from = 4096;
  }
  static int style_of(const char* name) { return QuelmMode::string2style(name); }
  quelm_test::BuiltInPrefs prefs_;
  std::string dir_, path_;
};

TEST_F(ColouringInSteps, TheFirstPageFirstTheRestWhenIdleAndTheFirstReturnOnlyItsLines) {
  std::vector<unsigned char> loaded, settled;
  colours_before(loaded, settled);
  ASSERT_NE(loaded, settled);
  ASSERT_TRUE(open(w));
  EXPECT_TRUE(QuelmMode::colouring_pending(w->buf_start));
  // What a draw shows is coloured first, as the whole colouring colours it.
  Fl_Image_Surface surface(w->w(), w->h());
  surface.draw(w);
  Fl_Display_Device::display_device()->set_current();
  const size_t page = size_t(w->line_starts[w->visible_lines] - w->buf_start);
  ASSERT_GT(page, 100u);
  EXPECT_TRUE(QuelmMode::colouring_pending(w->buf_start));
  EXPECT_EQ(memcmp(w->attr_start, loaded.data(), page), 0);
  // The idle time colours the rest, then settles it.
  idle();
  EXPECT_FALSE(QuelmMode::colouring_pending());
  EXPECT_EQ(attrs(w), settled);
  EXPECT_EQ(w->undo_end, 0u);

  // The first Return colours its lines only: a byte far below keeps what was put there.
  const size_t last = size_t(w->buf_end - w->buf_start) - 2;
  w->attr_start[last] ^= 0x03;
  const unsigned char poked = w->attr_start[last];
  w->move_point(w->line_starts[2] + 5);
  key(FL_Enter, 0, "\r");
  const size_t moved = size_t(w->buf_end - w->buf_start) - 2 - last;
  ASSERT_GT(moved, 0u);
  EXPECT_EQ(w->attr_start[last + moved], poked);
  EXPECT_TRUE(quelm_test::buffer_invariants(w));
}

// Whatever changes the buffer or reads its colours before the idle time has coloured it gets
// the colours it would have had: a key, a whole colouring of another buffer, a closed buffer.
TEST_F(ColouringInSteps, AKeyBeforeTheIdleTimeFindsTheBufferColoured) {
  std::vector<unsigned char> loaded, settled;
  colours_before(loaded, settled);
  ASSERT_TRUE(open(w));
  w->move_point(w->buf_end);
  key(FL_End, FL_CTRL);  // any key: the buffer is coloured whole first
  EXPECT_FALSE(QuelmMode::colouring_pending(w->buf_start));
  EXPECT_EQ(attrs(w), loaded);

  // A buffer that goes while it is coloured takes its colouring with it.
  QuelmWidget* other = new QuelmWidget(0, 0, 100, 100);
  win->add(other);
  ASSERT_TRUE(QuelmWidget::colouring_in_steps());
  w->clear_buffer();
  ASSERT_TRUE(open(other));
  EXPECT_TRUE(QuelmMode::colouring_pending(other->buf_start));
  Fl::delete_widget(other);
  Fl::check();
  EXPECT_FALSE(QuelmMode::colouring_pending());
  idle();
  EXPECT_FALSE(QuelmWidget::colouring_in_steps());
}

// Keys typed at once after the load go through the colouring under way instead of waiting for
// all of it: one behind where it has come colours its own lines, one far ahead of it nothing
// yet. The idle time then makes the rest, and the colours are those of the edited file loaded
// and coloured whole.
TEST_F(ColouringInSteps, KeysTypedAtOnceAheadOfAndBehindTheColouringLeaveItUnderWay) {
  QuelmWidget::draw_reach = 16384;
  ASSERT_TRUE(open(w));
  Fl_Image_Surface surface(w->w(), w->h());
  surface.draw(w);
  Fl_Display_Device::display_device()->set_current();
  ASSERT_TRUE(QuelmMode::colouring_pending(w->buf_start));
  // Behind: a Return in the third line.
  w->move_point(w->line_starts[2] + 5);
  key(FL_Enter, 0, "\r");
  EXPECT_TRUE(QuelmMode::colouring_pending(w->buf_start));
  // Far ahead: a letter in the third line from the end.
  w->make_lines();
  w->move_point(w->line_starts[w->n_lines - 3] + 4);
  key('q', 0, "q");
  EXPECT_TRUE(QuelmMode::colouring_pending(w->buf_start));
  idle();
  EXPECT_FALSE(QuelmMode::colouring_pending());
  const std::string edited(reinterpret_cast<const char*>(w->buf_start),
                           size_t(w->buf_end - w->buf_start));
  ASSERT_TRUE(quelm_test::write_file(path_, edited));
  std::vector<unsigned char> loaded, settled;
  colours_before(loaded, settled);
  EXPECT_EQ(attrs(w), settled);
  EXPECT_TRUE(quelm_test::buffer_invariants(w));
}

// A page far beyond where the colouring has come (a window restored at its place in a large
// file) is drawn without waiting for the colouring of everything before it; the idle time then
// colours the rest, as a whole colouring does.
TEST_F(ColouringInSteps, APageFarAheadOfTheColouringIsDrawnAtOnceAndColouredWhenIdle) {
  QuelmWidget::draw_reach = 16384;
  std::vector<unsigned char> loaded, settled;
  colours_before(loaded, settled);
  ASSERT_TRUE(open(w));
  w->make_lines();
  w->goto_location(w->line_starts[w->n_lines - 5]);
  Fl_Image_Surface surface(w->w(), w->h());
  surface.draw(w);
  Fl_Display_Device::display_device()->set_current();
  ASSERT_TRUE(QuelmMode::colouring_pending(w->buf_start));
  EXPECT_LT(QuelmMode::colouring_position(), w->line_starts[w->vshift]);
  idle();
  EXPECT_FALSE(QuelmMode::colouring_pending());
  EXPECT_EQ(attrs(w), settled);
}

// A second file opened while the first is still coloured in steps does not wait for the rest of
// the first one's colouring: that goes on when idle (and for the first one's page when it is
// drawn again), and both end with the colours, lines and search hits of opening the first and
// then the second coloured at once (the second one settled).
TEST_F(ColouringInSteps, ASecondFileOpenedAtOnceLeavesTheFirstOneColouredLater) {
  std::string text;
  for (int i = 0; text.size() < 200000; i++)
    text += "struct leaf" + std::to_string(i % 300) + " * grow(leaf" + std::to_string(i % 300) +
            " x) { return x; }\n";
  const std::string second = dir_ + "/second.c";
  ASSERT_TRUE(quelm_test::write_file(second, text));
  std::vector<unsigned char> loaded, settled, loaded2, settled2;
  colours_before(loaded, settled);
  colours_before(second, loaded2, settled2);
  QuelmWidget* ref = new QuelmWidget(0, 0, 300, 200);
  ASSERT_TRUE(open(ref));
  ASSERT_TRUE(ref->do_forward_search("node17 "));
  const long hit = long(ref->point - ref->buf_start);
  ref->make_lines();
  const int lines = ref->n_lines;
  delete ref;

  ASSERT_TRUE(open(w));
  draw(w);
  ASSERT_TRUE(QuelmMode::colouring_pending(w->buf_start));
  QuelmWidget* other = new QuelmWidget(0, 0, 300, 200);
  win->add(other);
  ASSERT_TRUE(open(other, second));
  // The first one's pass gave way: most of its text is not coloured yet.
  EXPECT_TRUE(QuelmMode::colouring_parked(w->buf_start));
  EXPECT_TRUE(QuelmMode::colouring_pending(other->buf_start));
  EXPECT_LT(QuelmMode::parked_position() - w->buf_start, long(loaded.size()) / 2);
  draw(other);
  const size_t page = size_t(other->line_starts[other->visible_lines] - other->buf_start);
  EXPECT_EQ(memcmp(other->attr_start, loaded2.data(), page), 0);
  // The first one drawn again further on: its page is coloured as at once.
  w->make_lines();
  w->goto_location(w->line_starts[w->n_lines / 8]);
  draw(w);
  const size_t from = size_t(w->line_starts[w->vshift] - w->buf_start);
  const size_t to = size_t(w->line_starts[w->vshift + w->visible_lines] - w->buf_start);
  EXPECT_EQ(memcmp(w->attr_start + from, loaded.data() + from, to - from), 0);
  EXPECT_TRUE(QuelmMode::colouring_parked(w->buf_start));
  idle();
  EXPECT_FALSE(QuelmMode::colouring_parked());
  EXPECT_FALSE(QuelmMode::colouring_pending());
  EXPECT_EQ(attrs(w), loaded);
  EXPECT_EQ(attrs(other), settled2);
  w->make_lines();
  EXPECT_EQ(w->n_lines, lines);
  w->move_point(w->buf_start);
  ASSERT_TRUE(w->do_forward_search("node17 "));
  EXPECT_EQ(long(w->point - w->buf_start), hit);
  EXPECT_TRUE(quelm_test::buffer_invariants(w));
  EXPECT_TRUE(quelm_test::buffer_invariants(other));
  Fl::delete_widget(other);
  Fl::check();
}

// Keys typed in a one-line prompt (a search, a line number) right after a large file is opened
// do not wait for its colouring: the prompt shows no colours, and the colouring goes on under
// way, ending as at once.
TEST_F(ColouringInSteps, APromptTypedInAtOnceLeavesTheColouringUnderWay) {
  std::vector<unsigned char> loaded, settled;
  colours_before(loaded, settled);
  ASSERT_TRUE(open(w));
  draw(w);
  ASSERT_TRUE(QuelmMode::colouring_pending(w->buf_start));
  QuelmWidget* prompt = new QuelmWidget(0, 0, 200, 20, true);
  win->add(prompt);
  Fl::focus(prompt);
  for (const char* c : {"n", "o", "d", "e"}) {
    Fl::e_keysym = c[0];
    Fl::e_state = 0;
    Fl::e_text = const_cast<char*>(c);
    Fl::e_length = 1;
    Fl::handle(FL_KEYBOARD, win);
  }
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(prompt->buf_start),
                        size_t(prompt->buf_end - prompt->buf_start)),
            "node");
  EXPECT_TRUE(QuelmMode::colouring_pending(w->buf_start));
  idle();
  EXPECT_EQ(attrs(w), settled);
  Fl::delete_widget(prompt);
  Fl::check();
}

// When the first file's text after the point where its colouring gave way restyles a listed
// keyword ("struct typedef": the marker names a keyword), a colouring at once would have
// coloured the second file with that style: the second one is coloured again, and both end
// as at once.
TEST_F(ColouringInSteps, AKeywordRestyledLateInTheFirstFileColoursTheSecondOneAgain) {
  std::string first = quelm_test::read_file(path_);
  first += "struct typedef x;\n";
  ASSERT_TRUE(quelm_test::write_file(path_, first));
  std::string text;
  for (int i = 0; text.size() < 100000; i++)
    text += "typedef struct twig" + std::to_string(i % 50) + " Twig" + std::to_string(i % 50) +
            "; /* typedef */\n";
  const std::string second = dir_ + "/second.c";
  ASSERT_TRUE(quelm_test::write_file(second, text));
  // At once: the first file, then the second one settled.
  QuelmWidget::colour_in_steps_from = size_t(-1);
  QuelmWidget* ref = new QuelmWidget(0, 0, 300, 200);
  ASSERT_TRUE(open(ref));
  QuelmMode* c = ref->main_mode;
  const int slot = c->intern("typedef", -1, 7, 0);
  ASSERT_GE(slot, 0);
  const std::vector<unsigned char> loaded = attrs(ref);
  QuelmWidget* ref2 = new QuelmWidget(0, 0, 300, 200);
  ASSERT_TRUE(open(ref2, second));
  ref2->main_mode->filter_buffer(ref2, ref2->buf_start, ref2->attr_start, ref2->buf_end);
  const std::vector<unsigned char> settled2 = attrs(ref2);
  const int restyled = c->keyword_table[slot].style;
  delete ref;
  delete ref2;
  // The keyword as listed again.
  c->keyword_table[slot].style = style_of("KeywordStyle");
  QuelmMode::colour_epoch++;
  ASSERT_NE(restyled, c->keyword_table[slot].style);
  QuelmWidget::colour_in_steps_from = 4096;

  ASSERT_TRUE(open(w));
  draw(w);
  QuelmWidget* other = new QuelmWidget(0, 0, 300, 200);
  win->add(other);
  ASSERT_TRUE(open(other, second));
  ASSERT_TRUE(QuelmMode::colouring_parked(w->buf_start));
  draw(other);
  idle();
  EXPECT_EQ(c->keyword_table[slot].style, restyled);
  EXPECT_EQ(attrs(w), loaded);
  EXPECT_EQ(attrs(other), settled2);
  Fl::delete_widget(other);
  Fl::check();
}

// A Return typed while the idle time settles the buffer (a name declared at its end colours
// uses all through it) gives the settling up and needs the whole buffer coloured again: that
// colouring goes in steps too, and ends as the edited text loaded and coloured whole.
TEST_F(ColouringInSteps, AReturnWhileTheBufferIsSettledColoursItAgainInSteps) {
  std::string text;
  for (int i = 0; text.size() < 300000; i++)
    text += "static Late" + std::to_string(i % 7) + " f" + std::to_string(i) + "(int x);\n";
  for (int i = 0; i < 7; i++) text += "typedef int Late" + std::to_string(i) + ";\n";
  ASSERT_TRUE(quelm_test::write_file(path_, text));
  ASSERT_TRUE(open(w));
  draw(w);
  for (int i = 0; i < 100000 && QuelmMode::colouring_pending(); i++) Fl::check();
  Fl::check();
  ASSERT_TRUE(QuelmMode::colouring_pending(w->buf_start)) << "no settling pass under way";
  w->move_point(w->line_starts[2] + 5);
  key(FL_Enter, 0, "\r");
  EXPECT_TRUE(QuelmMode::colouring_pending(w->buf_start));
  EXPECT_LT(QuelmMode::colouring_position() - w->buf_start, (w->buf_end - w->buf_start) / 2);
  idle();
  EXPECT_FALSE(QuelmMode::colouring_pending());
  const std::string edited(reinterpret_cast<const char*>(w->buf_start),
                           size_t(w->buf_end - w->buf_start));
  ASSERT_TRUE(quelm_test::write_file(path_, edited));
  std::vector<unsigned char> loaded, settled;
  colours_before(loaded, settled);
  ASSERT_NE(loaded, settled);
  EXPECT_EQ(attrs(w), settled);
  EXPECT_TRUE(quelm_test::buffer_invariants(w));
}

// A UTF-8 text file of the built-in configuration's Text mode, whose quotations run from « to »,
// drawn as the window draws it.
class ColouredText : public quelm_test::WidgetFixture {
 protected:
  void SetUp() override {
    WidgetFixture::SetUp();
    prefs_.load();
    process_state::reset_for_tests(process_state::COLOURING);
    dir_ = quelm_test::make_temp_dir("text");
  }
  void TearDown() override {
    w->set_mode(QuelmWidget::fundamental_mode, false);
    process_state::reset_for_tests(process_state::MODES);
    w->set_mode(QuelmWidget::fundamental_mode, false);
    process_state::reset_for_tests(process_state::COLOURING);
    prefs_.restore();
    WidgetFixture::TearDown();
  }
  // Pixels of the given row of text, right of pixel column x (from the text's left edge), whose
  // colour is the quotation's: olive, its red and green alike and well above its blue (drawn
  // text on white blends towards white; plain text is grey, red, green and blue alike).
  int quote_pixels(const quelm_test::Picture& img, int row, int x) const {
    const int left = w->gutter_width + 14 + x;
    const int top = w->top_offset + 4 + row * w->line_height;
    int n = 0;
    for (int y = top; y < top + w->line_height; y++)
      for (int i = left; i < w->w() - 20; i++) {
        const unsigned p = img.at(i, y);
        const int r = int(p >> 24), g = int((p >> 16) & 0xFF), b = int((p >> 8) & 0xFF);
        n += std::abs(r - g) < 0x28 && r > b + 0x30 && g > b + 0x30;
      }
    return n;
  }
  quelm_test::BuiltInPrefs prefs_;
  std::string dir_;
};

// The flag of France is kept as its UTF-8 bytes F0 9F 87 AB F0 9F 87 B7, the first of which
// holds 0xAB, the code of «: the text after it is drawn as plain text, not as a quotation,
// while a real « still opens one.
TEST_F(ColouredText, TextAfterAFlagIsNoQuotation) {
  const std::string path = dir_ + "/flag.txt";
  ASSERT_TRUE(quelm_test::write_file(
      path, "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7 bonjour tout le monde\n\xC2\xAB oui \xC2\xBB\n"));
  ASSERT_TRUE(w->open_without_history(1, const_cast<char*>(path.c_str()), false));
  ASSERT_EQ(std::string(w->main_mode->name), "Text");
  ASSERT_TRUE(w->utf8_mode);
  ASSERT_EQ(w->buf_start[3], 0xAB);  // the flag stays UTF-8 in the buffer
  for (int i = 0; i < 1000 && QuelmWidget::colouring_in_steps(); i++) Fl::check();
  w->full_redraw = 1;
  const quelm_test::Picture img = quelm_test::draw_offscreen(w);
  ASSERT_GT(img.w, 0);
  // Past the flag and its blank.
  const int after_flag = w->get_column(w->buf_start, w->buf_start + 9);
  EXPECT_EQ(quote_pixels(img, 0, after_flag), 0);
  EXPECT_GT(quote_pixels(img, 1, 0), 20);  // the real quotation is drawn in its colour
}

// The same in the PDF, which takes the colours of the text from the same colouring: a page of
// the flag and its text shows nothing in the quotation's colour, a page of a quotation does.
TEST_F(ColouredText, ThePdfOfTextAfterAFlagHasNoQuotation) {
  if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "poppler-utils is not installed (scripts/setup installs it)";
  auto olive_in_pdf_of = [&](const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name + ".txt", pdf = dir_ + "/" + name + ".pdf";
    EXPECT_TRUE(quelm_test::write_file(path, text));
    EXPECT_TRUE(w->open_without_history(1, const_cast<char*>(path.c_str()), false));
    EXPECT_EQ(std::string(w->main_mode->name), "Text");
    for (int i = 0; i < 1000 && QuelmWidget::colouring_in_steps(); i++) Fl::check();
    EXPECT_TRUE(w->export_to_PDF(pdf.c_str()));
    const std::string stem = dir_ + "/" + name;
    EXPECT_EQ(std::system(("pdftoppm -png -r 100 -f 1 -l 1 -singlefile '" + pdf + "' '" + stem +
                           "' 2>/dev/null")
                              .c_str()),
              0);
    const std::string png = quelm_test::read_file(stem + ".png");
    RgbaPicture pic;
    EXPECT_TRUE(decode_png(reinterpret_cast<const unsigned char*>(png.data()), png.size(), pic));
    int n = 0;
    for (size_t i = 0; i + 3 < pic.pixels.size(); i += 4) {
      const int r = pic.pixels[i], g = pic.pixels[i + 1], b = pic.pixels[i + 2];
      n += std::abs(r - g) < 0x28 && r > b + 0x30 && g > b + 0x30;
    }
    return n;
  };
  EXPECT_EQ(olive_in_pdf_of("flag", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7 bonjour tout le monde\n"), 0);
  EXPECT_GT(olive_in_pdf_of("quote", "\xC2\xAB oui bonjour tout le monde \xC2\xBB\n"), 20);
}

}  // namespace
