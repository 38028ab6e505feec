// The help window under the X server: made once, its search field's keys as typed, hiding and
// showing, and a reload after an option change that keeps the reader's place.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/logic/process_state.h"
#include "help/QuelmHTML.h"
#include "help/logic/html_parser.h"
#include "help/manual.h"
#include "shell/Query.h"
#include "shell/help_window.h"
#include "shell/saved_state.h"
#include "support/test_env.h"
#include "widget/QuelmWidget.h"
#include "widget/logic/picture.h"
#include "text/logic/widget_options.h"

namespace {

const char* const STATUS = "^M first, ^N next, ^P previous, ^G close";

class HelpWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A word the manual holds once: the value of one option.
    static char cmd[] = "zqxviewer";
    WidgetOptions::pdf_viewer_cmd = cmd;
    update_help();
    show_manual_cb(0, nullptr);
    settle();
    field_ = dynamic_cast<QuelmWidget*>(Fl::focus());
    ASSERT_NE(field_, nullptr);
    window_ = field_->window();
  }
  void TearDown() override {
    process_state::reset_for_tests(process_state::OPTION_VALUES);
    update_help();
    if (window_) window_->hide();
    settle();
  }
  static void settle() {
    for (int i = 0; i < 20; i++) Fl::wait(0.01);
  }
  // One key typed into the search field.
  void key(int keysym, int state = 0, const char* text = "") {
    Fl::focus(field_);
    Fl::e_keysym = keysym;
    Fl::e_state = state;
    static char buf[8];
    strncpy(buf, text, sizeof buf - 1);
    Fl::e_text = buf;
    Fl::e_length = int(strlen(buf));
    Fl::handle(FL_KEYBOARD, window_);
  }
  void search(const char* text) {
    field_->value(reinterpret_cast<const unsigned char*>(text));
    key(FL_Enter, 0, "\r");
  }

  QuelmWidget* field_ = nullptr;
  Fl_Window* window_ = nullptr;
};

TEST_F(HelpWindowTest, MadeOnceWithItsPromptAsUserData) {
  ASSERT_NE(window_, nullptr);
  EXPECT_STREQ(window_->label(), "Quelm Documentation");
  EXPECT_EQ(window_->w(), 810);
  ASSERT_NE(help_query(), nullptr);
  EXPECT_EQ(window_->user_data(), help_query());
  EXPECT_STREQ(help_status_text(), STATUS);
  show_manual_cb(-1, nullptr);
  EXPECT_EQ(Fl::focus() ? Fl::focus()->window() : nullptr, window_);  // the same window
  EXPECT_EQ(get_help_topline(), 0);
}

TEST_F(HelpWindowTest, SearchFieldKeys) {
  search("no-such-word-in-the-manual");
  EXPECT_STREQ(help_status_text(), "No match");
  search("zqxviewer");
  EXPECT_STREQ(help_status_text(), "1 occurrence found");
  key('n', FL_CTRL, "\x0e");
  EXPECT_STREQ(help_status_text(), STATUS);
  search("the");
  std::string many = help_status_text();
  EXPECT_NE(many.find(" occurrences found"), std::string::npos) << many;
  // An empty field searches nothing and leaves the message.
  search("");
  EXPECT_EQ(help_status_text(), many);

  // Scrolling keys.
  key(FL_Home);
  key(FL_Down);
  EXPECT_EQ(get_help_topline(), 20);
  key(FL_Down);
  key(FL_Up);
  EXPECT_EQ(get_help_topline(), 20);
  key(FL_Page_Down);
  EXPECT_GT(get_help_topline(), 400);
  key(FL_Home);
  EXPECT_EQ(get_help_topline(), 0);
  key(FL_Up);
  EXPECT_EQ(get_help_topline(), 0);
  key(FL_End);
  int end = get_help_topline();
  EXPECT_GT(end, 1000);
  key(FL_Down);
  EXPECT_EQ(get_help_topline(), end);  // not past the end
}

// The field keeps the last search selected, as a prompt shows its initial text: a new word
// typed replaces it, after a search, after ^N, and when the window comes back.
TEST_F(HelpWindowTest, ANewSearchReplacesTheLastOne) {
  auto type = [this](const char* word) {
    for (const char* c = word; *c; c++) {
      char one[2] = {*c, 0};
      key(*c, 0, one);
    }
  };
  auto field_text = [this] {
    return std::string(reinterpret_cast<const char*>(field_->buf_start),
                       size_t(field_->buf_end - field_->buf_start));
  };
  type("zqxviewer");
  key(FL_Enter, 0, "\r");
  EXPECT_STREQ(help_status_text(), "1 occurrence found");
  type("Undo");
  EXPECT_EQ(field_text(), "Undo");
  key(FL_Enter, 0, "\r");
  std::string found = help_status_text();
  EXPECT_NE(found.find("found"), std::string::npos) << found;
  key('n', FL_CTRL, "\x0e");
  type("zqxviewer");
  EXPECT_EQ(field_text(), "zqxviewer");
  key('g', FL_CTRL, "\x07");
  show_manual_cb(-1, nullptr);
  settle();
  type("Undo");
  EXPECT_EQ(field_text(), "Undo");
  key(FL_Enter, 0, "\r");
  EXPECT_NE(std::string(help_status_text()).find("found"), std::string::npos);
}

TEST_F(HelpWindowTest, ControlGHidesAndTheWindowComesBackAtItsPlace) {
  key(FL_Page_Down);
  key(FL_Page_Down);
  int top = get_help_topline();
  ASSERT_GT(top, 0);
  key('g', FL_CTRL, "\x07");
  EXPECT_FALSE(window_->visible());
  EXPECT_EQ(get_help_topline(), -1);
  show_manual_cb(-1, nullptr);
  settle();
  EXPECT_EQ(get_help_topline(), top);
  show_manual_cb(40, nullptr);
  EXPECT_EQ(get_help_topline(), 40);
  // Esc hides too, though the field's key table reads it as a prefix.
  key(FL_Escape, 0, "\x1b");
  EXPECT_FALSE(window_->visible());
}

TEST_F(HelpWindowTest, ReloadAfterAnOptionChangeKeepsThePlace) {
  for (int i = 0; i < 6; i++) key(FL_Page_Down);
  settle();
  int top = get_help_topline();
  ASSERT_GT(top, 1000);
  static char other[] = "zqxother";
  WidgetOptions::pdf_viewer_cmd = other;
  update_help();
  settle();
  EXPECT_NE(html_doc.find("zqxother"), std::string::npos);
  // The element that was at the top is brought back into view. When a picture stood partly
  // above the top, the place moves by up to that picture's height.
  int tallest = 0;
  for (const char* name : doc_image_names) {
    const unsigned char* data;
    size_t size;
    RgbaPicture pic;
    if (doc_image_bytes(name, data, size) && decode_png(data, size, pic))
      tallest = std::max(tallest, pic.h);
  }
  EXPECT_NEAR(get_help_topline(), top, 60 + tallest);
  search("zqxother");
  EXPECT_STREQ(help_status_text(), "1 occurrence found");
}

// The viewer of the help window.
QuelmHTML* viewer_in(Fl_Group* g) {
  for (int i = 0; g && i < g->children(); i++) {
    if (QuelmHTML* v = dynamic_cast<QuelmHTML*>(g->child(i))) return v;
    if (QuelmHTML* v = viewer_in(g->child(i)->as_group())) return v;
  }
  return nullptr;
}

// Whether the whole line of element i, its tallest word included, shows in the viewer.
bool line_shown(QuelmHTML* v, int i) {
  const int y = v->element(i)->y, bottom = v->topline() + v->h();
  for (int j = 0; j < v->n_elements(); j++) {
    const Block* b = v->element(j);
    if (b->inline_kind() && b->y == y && (b->y - b->ascent < v->topline() || b->y > bottom))
      return false;
  }
  return true;
}

// Links of the contents, clicked as a reader does, and a search: each brings its heading,
// in its large letters, wholly below the search bar.
TEST_F(HelpWindowTest, LinksAndSearchesShowTheHeadingWhole) {
  QuelmHTML* v = viewer_in(window_);
  ASSERT_NE(v, nullptr);
  auto mouse = [&](int event, int x, int y) {
    Fl::e_x = x;
    Fl::e_y = y;
    Fl::e_x_root = x + window_->x();
    Fl::e_y_root = y + window_->y();
    Fl::e_keysym = FL_Button + 1;
    Fl::e_state = event == FL_RELEASE || event == FL_MOVE ? 0 : FL_BUTTON1;
    v->handle(event);
  };
  for (const char* anchor : {"ch1", "tabs", "ch2"}) {
    SCOPED_TRACE(anchor);
    key(FL_Home);
    settle();
    int link = -1;
    for (int i = 0; i < v->n_elements() && link < 0; i++)
      if (v->element(i)->is_link && v->element(i)->link == anchor) link = i;
    ASSERT_GE(link, 0);
    const Block& b = *v->element(link);
    const int x = v->x() + b.x + b.w / 2, y = v->y() + b.y - v->topline() - b.ascent / 2;
    mouse(FL_MOVE, x, y);
    mouse(FL_PUSH, x, y);
    mouse(FL_RELEASE, x, y);
    settle();
    ASSERT_GT(v->topline(), 0);
    EXPECT_TRUE(line_shown(v, b.target)) << "top " << v->topline();
  }
  // Found while its baseline shows but its top is cut off: brought down whole.
  int heading = -1;
  for (int i = 0; i < v->n_elements(); i++)
    if (v->element(i)->kind == KIND_WORD && static_cast<Word*>(v->element(i))->text == "Keyboard")
      heading = i;  // the last one: the chapter's heading
  ASSERT_GE(heading, 0);
  const Block* h = v->element(heading);
  v->topline(h->y - 8);
  settle();
  search("Keyboard commands");
  ASSERT_GE(v->current_hit(), 0);
  EXPECT_TRUE(line_shown(v, v->hits()[size_t(v->current_hit())].first)) << "top " << v->topline();
}

TEST_F(HelpWindowTest, TheSavedStateKeepsTheWindowsPlaceAndReopensIt) {
  show_manual_cb(120, nullptr);
  settle();
  saved_state::save_state(StateSave::PLAIN);
  std::string path = saved_state::file_path();
  std::string text = quelm_test::read_file(path);
  char expected[80];
  snprintf(expected, sizeof expected, "help_location = 120 %d %d\n", window_->x(), window_->y());
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), expected);

  // Hidden: nothing to reopen.
  key('g', FL_CTRL, "\x07");
  saved_state::save_state(StateSave::PLAIN);
  text = quelm_test::read_file(path);
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), "help_location = -1 0 0\n");

  // Read back, the window opens at the saved offset and place.
  ASSERT_TRUE(quelm_test::write_file(path, "help_location = 60 30 40\n"));
  FILE* f = fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  saved_state::restore_state(f, true);
  fclose(f);
  settle();
  EXPECT_EQ(get_help_topline(), 60);
  EXPECT_EQ(window_->x(), 30);
  EXPECT_EQ(window_->y(), 40);
  unlink(path.c_str());
}

}  // namespace
