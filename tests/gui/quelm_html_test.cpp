// The document viewer under the X server: drawing (links, grey option links, highlights),
// scrolling with keys and the wheel, links followed on hover, press and release, the lift, and
// a width change that keeps the top element in place.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>

#include <string>
#include <vector>

#include "base/logic/process_state.h"
#include "help/QuelmHTML.h"
#include "modes/logic/QuelmMode.h"
#include "modes/logic/editor_settings.h"
#include "modes/logic/options.h"
#include "support/offscreen.h"
#include "text/logic/widget_options.h"

namespace {

std::vector<std::string> edited_globals;
std::vector<int> wall_charts;
struct ModeEdit {
  QuelmMode* mode;
  int row;
  std::string file;
  int line;
};
std::vector<ModeEdit> mode_edits;

class Viewer : public ::testing::Test {
 protected:
  Fl_Double_Window* win = nullptr;
  QuelmHTML* v = nullptr;
  std::string html;

  void SetUp() override {
    win = new Fl_Double_Window(100, 100, 400, 300, "viewer test");
    v = new QuelmHTML(0, 0, 400, 300);
    win->end();
    win->resizable(v);
    win->show();
    settle();
    edited_globals.clear();
    wall_charts.clear();
    mode_edits.clear();
    QuelmHTML::link_actions.edit_mode_option = [](QuelmMode* m, int row, char* file, int line) {
      mode_edits.push_back({m, row, file ? file : "", line});
    };
    QuelmHTML::link_actions.edit_global_option = [](char* name) { edited_globals.push_back(name); };
    QuelmHTML::link_actions.open_wall_chart = [](int n) { wall_charts.push_back(n); };
    QuelmMode::allow_edit_config = true;
  }
  void TearDown() override {
    process_state::reset_for_tests(process_state::SERVICES);
    QuelmMode::allow_edit_config = true;
    delete win;
    win = nullptr;
    for (int i = 0; i < 3; i++) Fl::check();
  }
  // Lets the toolkit map, expose and draw the window (bounded).
  void settle() {
    for (int i = 0; i < 200; i++) {
      Fl::wait(0.005);
      if (win && win->shown() && !win->damage() && i >= 2) break;
    }
  }
  void show(const std::string& body) {
    html = "<html><body text=#000000 bgcolor=#ffffff>" + body + "</body></html>";
    v->set_html(html.c_str());
    v->redraw();
    settle();
  }
  int key(int keysym, int state = 0) {
    Fl::focus(v);
    Fl::e_keysym = keysym;
    Fl::e_state = state;
    Fl::e_text = const_cast<char*>("");
    Fl::e_length = 0;
    return Fl::handle(FL_KEYBOARD, win);
  }
  void wheel(int dy, int state = 0) {
    Fl::e_x = 100;
    Fl::e_y = 100;
    Fl::e_dx = 0;
    Fl::e_dy = dy;
    Fl::e_state = state;
    v->handle(FL_MOUSEWHEEL);
  }
  void mouse(int event, int x, int y) {
    Fl::e_x = x;
    Fl::e_y = y;
    Fl::e_x_root = x + win->x();
    Fl::e_y_root = y + win->y();
    Fl::e_keysym = FL_Button + 1;
    Fl::e_state = event == FL_RELEASE || event == FL_MOVE ? 0 : FL_BUTTON1;
    v->handle(event);
  }
  void click(int x, int y) {
    mouse(FL_MOVE, x, y);
    mouse(FL_PUSH, x, y);
    mouse(FL_RELEASE, x, y);
  }
  // A point inside an element's box, in window coordinates.
  void centre_of(const Block& b, int& x, int& y) {
    x = v->x() + b.x + b.w / 2;
    y = v->y() + b.y - v->topline() - b.ascent / 2;
  }
  int word(const std::string& text) {
    for (int i = 0; i < v->n_elements(); i++)
      if (v->element(i)->kind == KIND_WORD && static_cast<Word*>(v->element(i))->text == text)
        return i;
    return -1;
  }
  // The widget as drawn, as RGB bytes.
  std::vector<unsigned char> pixels() { return quelm_test::draw_offscreen(v).rgb; }
  int count_colour(const std::vector<unsigned char>& px, uint32_t colour) {
    int n = 0;
    for (size_t i = 0; i + 2 < px.size(); i += 3)
      n += px[i] == (colour >> 24) && px[i + 1] == ((colour >> 16) & 0xFF) &&
           px[i + 2] == ((colour >> 8) & 0xFF);
    return n;
  }
  std::string long_body(int lines) {
    std::string b;
    for (int i = 0; i < lines; i++) b += "line " + std::to_string(i) + "<br>\n";
    return b;
  }
};

TEST_F(Viewer, ShortDocumentNeverScrollsNorShowsTheLift) {
  show("a short page");
  EXPECT_LT(v->doc_height(), v->h());
  for (int k : {FL_Down, FL_Page_Down, FL_End}) {
    key(k);
    EXPECT_EQ(v->topline(), 0);
  }
  wheel(3);
  EXPECT_EQ(v->topline(), 0);
  EXPECT_EQ(v->lift_shown, 0);
  std::vector<unsigned char> px = pixels();
  EXPECT_EQ(count_colour(px, v->lift_colour), 0);
}

// Bullets are black on a light page and take the text colour on a dark one, where black
// would not show.
TEST_F(Viewer, BulletsShowOnLightAndDarkPages) {
  const std::string list = "<ul><li>one<li>two</ul></body></html>";
  // Blue text: the only black pixels are the bullets'.
  html = "<html><body text=#0000ff bgcolor=#ffffff>" + list;
  v->set_html(html.c_str());
  settle();
  EXPECT_GT(count_colour(pixels(), 0x00000000), 0);
  html = "<html><body text=#e0e0e0 bgcolor=#101010>" + list;
  v->set_html(html.c_str());
  settle();
  EXPECT_EQ(count_colour(pixels(), 0x00000000), 0);
}

TEST_F(Viewer, KeysScrollWithinTheDocument) {
  show(long_body(200));
  int max = v->doc_height() - v->h();
  ASSERT_GT(max, 1000);
  struct {
    int key, expect;
  } steps[] = {{FL_Down, 20},       {FL_Down, 40},   {FL_Up, 20},   {FL_Up, 0},     {FL_Up, 0},
               {FL_Page_Down, 280}, {FL_Page_Up, 0}, {FL_End, max}, {FL_Down, max}, {FL_Home, 0}};
  for (auto s : steps) {
    EXPECT_EQ(key(s.key), 1);
    EXPECT_EQ(v->topline(), s.expect) << s.key;
  }
  // Escape is left to the window; other keys are taken without effect.
  EXPECT_EQ(v->handle((Fl::e_keysym = FL_Escape, FL_KEYBOARD)), 0);
  EXPECT_EQ(key('x'), 1);
  EXPECT_EQ(v->topline(), 0);
  // A scroll shows the lift at full strength for a moment.
  key(FL_Down);
  EXPECT_EQ(v->lift_shown, 1);
  for (int i = 0; i < 100 && v->lift_shown; i++) Fl::wait(0.01);
  EXPECT_EQ(v->lift_shown, 0);
}

TEST_F(Viewer, WheelStepsAndShift) {
  show(long_body(200));
  wheel(-1);  // at the top: nothing
  EXPECT_EQ(v->topline(), 0);
  EXPECT_EQ(v->lift_shown, 0);
  wheel(1);
  EXPECT_EQ(v->topline(), 20);
  wheel(1, FL_SHIFT);
  EXPECT_EQ(v->topline(), 100);
  wheel(-1, FL_SHIFT);
  EXPECT_EQ(v->topline(), 20);
  wheel(-1, FL_SHIFT);  // up past the top: to the top
  EXPECT_EQ(v->topline(), 0);
}

TEST_F(Viewer, LinksFollowedOnRelease) {
  show("<a href=#$@fontsize>fontsize</a> <a href=#$$2>chart</a> <a href=#far>jump</a>" +
       long_body(100) + "<a name=far></a>target here<br>" + long_body(40));
  int x, y;
  // An option link opens the option's editor.
  centre_of(*v->element(word("fontsize")), x, y);
  mouse(FL_MOVE, x, y);
  ASSERT_NE(v->hovered_link, nullptr);
  EXPECT_EQ(v->hovered_link->link, "$@fontsize");
  mouse(FL_PUSH, x, y);
  EXPECT_TRUE(edited_globals.empty());  // not before the release
  mouse(FL_RELEASE, x, y);
  ASSERT_EQ(edited_globals.size(), 1u);
  EXPECT_EQ(edited_globals[0], "fontsize");
  // A release outside the pressed link does nothing.
  centre_of(*v->element(word("chart")), x, y);
  mouse(FL_MOVE, x, y);
  mouse(FL_PUSH, x, y);
  mouse(FL_RELEASE, x, v->y() + 250);
  EXPECT_TRUE(wall_charts.empty());
  click(x, y);
  ASSERT_EQ(wall_charts.size(), 1u);
  EXPECT_EQ(wall_charts[0], 2);
  // An anchor link brings its target 14 pixels below the top.
  centre_of(*v->element(word("jump")), x, y);
  click(x, y);
  int target = word("target");
  ASSERT_GE(target, 0);
  EXPECT_EQ(v->topline(), v->element(target)->y - 14);
  EXPECT_EQ(edited_globals.size(), 1u);
  // Plain text is no link.
  v->topline(0);
  settle();
  centre_of(*v->element(word("line")), x, y);
  mouse(FL_MOVE, x, y);
  EXPECT_EQ(v->hovered_link, nullptr);
}

// A link that starts a list item is found over its whole box, above its baseline too,
// where the item's marker (on the baseline, without height) lies below the pointer.
TEST_F(Viewer, LinkInAListItemIsFoundOverItsWholeBox) {
  show("<ul><li><a href=#$@fontsize>fontsize</a><li>two</ul>");
  const Block& b = *v->element(word("fontsize"));
  int x = v->x() + b.x + b.w / 2;
  for (int above : {1, b.ascent / 2, b.ascent - 1}) {
    mouse(FL_MOVE, x, v->y() + b.y - v->topline() - above);
    EXPECT_EQ(v->hovered_link, &b) << above << " pixels above the baseline";
  }
  click(x, v->y() + b.y - v->topline() - b.ascent / 2);
  ASSERT_EQ(edited_globals.size(), 1u);
  EXPECT_EQ(edited_globals[0], "fontsize");
}

TEST_F(Viewer, OptionLinksDrawnGreyAndInertWhileEditingIsOff) {
  show(
      "<a href=#$@fontsize>fontsize</a> <a href=#$%tabsize>tabsize</a>"
      " <a href=#here>anchor</a><a name=here></a>");
  std::vector<unsigned char> px = pixels();
  // Underlines in the link colour under all three links.
  int on = count_colour(px, 0x0000D000);
  EXPECT_GT(on, v->element(word("anchor"))->w);
  QuelmMode::allow_edit_config = false;
  px = pixels();
  // Only the anchor link keeps its underline.
  int off = count_colour(px, 0x0000D000);
  EXPECT_LT(off, on);
  EXPECT_GE(off, v->element(word("anchor"))->w);
  int x, y;
  centre_of(*v->element(word("fontsize")), x, y);
  click(x, y);
  EXPECT_EQ(v->hovered_link, nullptr);
  EXPECT_TRUE(edited_globals.empty());
  centre_of(*v->element(word("anchor")), x, y);
  mouse(FL_MOVE, x, y);
  EXPECT_NE(v->hovered_link, nullptr);
}

TEST_F(Viewer, ModeOptionLinkEditsTheOneDefiningModeOnRelease) {
  // Two registered modes; only the second sets tabsize, at line 12 of the rc file.
  process_state::reset_for_tests(process_state::OPTION_TABLES);
  QuelmMode::add_included_file("/home/u/.quelmrc");
  QuelmMode first, second;
  QuelmMode* saved[2] = {EditorSettings::the_modes[0], EditorSettings::the_modes[1]};
  int saved_n = EditorSettings::n_modes;
  EditorSettings::the_modes[0] = &first;
  EditorSettings::the_modes[1] = &second;
  EditorSettings::n_modes = 2;
  int row = QuelmMode::get_mode_option_index("tabsize");
  ASSERT_GE(row, 0);
  QuelmMode::alloc_md_line_num();
  QuelmMode::set_mode_option_where(1, row, make_where(0, 12));

  show("<a href=#$%tabsize>tabsize</a> and <a href=#$%wrap_column>wrap_column</a>");
  int x, y;
  centre_of(*v->element(word("tabsize")), x, y);
  mouse(FL_MOVE, x, y);
  mouse(FL_PUSH, x, y);
  EXPECT_TRUE(mode_edits.empty());  // the edit waits for the release
  mouse(FL_RELEASE, x, y);
  ASSERT_EQ(mode_edits.size(), 1u);
  EXPECT_EQ(mode_edits[0].mode, &second);
  EXPECT_EQ(mode_edits[0].row, row);
  EXPECT_EQ(mode_edits[0].file, "/home/u/.quelmrc");
  EXPECT_EQ(mode_edits[0].line, 12);
  // No mode sets wrap_column: nothing to edit.
  centre_of(*v->element(word("wrap_column")), x, y);
  click(x, y);
  EXPECT_EQ(mode_edits.size(), 1u);

  EditorSettings::the_modes[0] = saved[0];
  EditorSettings::the_modes[1] = saved[1];
  EditorSettings::n_modes = saved_n;
  process_state::reset_for_tests(process_state::OPTION_TABLES);
}

TEST_F(Viewer, SearchHighlightsAndNavigates) {
  show("one needle<br>" + long_body(60) + "two needle<br>" + long_body(60) + "three needle");
  std::vector<unsigned char> before = pixels();
  EXPECT_EQ(count_colour(before, QuelmHTML::select_colour_cur), 0);
  EXPECT_EQ(v->search_forward(const_cast<char*>(" needle")), 3);
  EXPECT_EQ(v->current_hit(), 0);
  std::vector<unsigned char> after = pixels();
  EXPECT_GT(count_colour(after, QuelmHTML::select_colour_cur), 10);
  v->navigate(true);
  EXPECT_EQ(v->current_hit(), 1);
  int first = v->hits()[1].first;
  EXPECT_EQ(v->topline(), v->element(first)->y - 40);
  v->navigate(true);
  v->navigate(true);
  EXPECT_EQ(v->current_hit(), 0);
  EXPECT_EQ(v->search_forward(const_cast<char*>("absent")), 0);
  EXPECT_EQ(v->current_hit(), -1);
}

TEST_F(Viewer, WidthChangeKeepsTheTopElementInPlace) {
  std::string body;
  for (int i = 0; i < 80; i++)
    body += "para" + std::to_string(i) + " with several words that wrap when narrow<p>";
  show(body);
  v->topline(1500);
  v->redraw();
  settle();
  int top = v->first_visible();
  ASSERT_GE(top, 0) << v->topline() << " " << v->doc_height();
  int offset = v->element(top)->y - v->topline();
  std::string name = static_cast<Word*>(v->element(top))->text;
  win->size(250, 300);
  v->redraw();
  settle();
  EXPECT_EQ(v->layout_width(), 250);
  EXPECT_EQ(v->element(top)->y - v->topline(), offset) << name;
}

TEST_F(Viewer, MarkBroughtBackAfterReload) {
  show(long_body(200));
  v->topline(2000);
  v->redraw();
  settle();
  v->mark_index = v->first_visible();
  int index = v->mark_index;
  show(long_body(200));  // a reload starts at the top
  EXPECT_EQ(v->topline(), 0);
  v->gomark();
  EXPECT_TRUE(v->element(index)->y > v->topline() && v->element(index)->y < v->topline() + 300);
}

TEST_F(Viewer, LiftGrabbedAndDragged) {
  show(long_body(300));
  v->lift_always_visible = 1;
  int lx = v->w() - 8;
  // A press far below the lift pages down.
  mouse(FL_PUSH, lx, 250);
  EXPECT_EQ(v->topline(), 300);
  mouse(FL_RELEASE, lx, 250);
  EXPECT_EQ(QuelmHTML::lift_highlight, 1);
  v->topline(0);
  // On the lift: grabbed, then dragged down by half the track.
  mouse(FL_PUSH, lx, 10);
  EXPECT_EQ(QuelmHTML::lift_highlight, 2);
  mouse(FL_DRAG, lx, 10 + 146);
  EXPECT_NEAR(v->topline(), v->doc_height() / 2, v->doc_height() / 100 + 1);
  mouse(FL_RELEASE, lx, 10 + 146);
  EXPECT_EQ(QuelmHTML::lift_highlight, 1);
  std::vector<unsigned char> px = pixels();
  EXPECT_GT(count_colour(px, v->lift_colour), 20);
}

TEST_F(Viewer, PopupHidesItsWindowOnReturnOrCtrlG) {
  show("explained");
  v->popup = 1;
  EXPECT_EQ(v->handle(FL_FOCUS), 1);
  for (const char* text : {"\r", "\007"}) {
    win->show();
    settle();
    Fl::e_keysym = text[0] == '\r' ? FL_Enter : 'g';
    Fl::e_text = const_cast<char*>(text);
    Fl::e_length = 1;
    EXPECT_EQ(v->handle(FL_KEYBOARD), 1);
    EXPECT_FALSE(win->shown()) << int(text[0]);
  }
  win->show();
  Fl::e_keysym = FL_Down;
  Fl::e_text = const_cast<char*>("");
  Fl::e_length = 0;
  EXPECT_EQ(v->handle(FL_KEYBOARD), 0);
  EXPECT_TRUE(win->shown());
}

}  // namespace
