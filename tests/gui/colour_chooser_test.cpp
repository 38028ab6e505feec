// The modal colour dialog, driven from timers while its loop waits: OK, Cancel, Ctrl-G and
// the close box, the two swatches, the pair of colours, and insert-colour through it.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Color_Chooser.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>

#include <functional>
#include <string>
#include <vector>

#include "shell/MenuQuelm.h"
#include "shell/colour_chooser.h"
#include "support/widget_fixture.h"
#include "widget/window_services.h"

namespace {

using Step = std::function<void()>;

// The parts of the open dialog, found by their kinds in the order they were built.
struct Parts {
  std::vector<Fl_Color_Chooser*> choosers;
  std::vector<ColoredRect*> swatches;  // current, original (and again for a second colour)
  Fl_Button* ok = nullptr;
  Fl_Button* cancel = nullptr;
};

Parts parts() {
  Parts p;
  Fl_Window* win = the_color_chooser;
  if (!win) return p;
  for (int i = 0; i < win->children(); i++) {
    Fl_Widget* c = win->child(i);
    if (auto* cc = dynamic_cast<Fl_Color_Chooser*>(c))
      p.choosers.push_back(cc);
    else if (auto* s = dynamic_cast<ColoredRect*>(c))
      p.swatches.push_back(s);
    else if (auto* r = dynamic_cast<Fl_Return_Button*>(c))
      p.ok = r;
    else if (auto* b = dynamic_cast<Fl_Button*>(c))
      p.cancel = b;
  }
  return p;
}

class ColourChooser : public quelm_test::WidgetFixture {
 protected:
  void SetUp() override {
    WidgetFixture::SetUp();
    install_menu_services();
  }
  void TearDown() override {
    Fl::remove_timeout(tick, this);
    WidgetFixture::TearDown();
  }
  // Runs the steps one per tick while the dialog waits; a dialog still up two seconds after
  // the last step is closed by Cancel and the test fails.
  static void tick(void* data) {
    auto* t = static_cast<ColourChooser*>(data);
    if (!the_color_chooser || !the_color_chooser->shown()) {
      if (++t->idle > 300) return;  // not up yet
    } else if (t->next < t->steps.size()) {
      t->steps[t->next++]();
    } else if (++t->idle > 200) {
      t->timed_out = true;
      Parts p = parts();
      if (p.cancel) p.cancel->do_callback();
      return;
    }
    Fl::repeat_timeout(0.01, tick, data);
  }
  void script(std::vector<Step> s) {
    steps = std::move(s);
    next = 0;
    idle = 0;
    timed_out = false;
    Fl::remove_timeout(tick, this);
    Fl::add_timeout(0.01, tick, this);
  }
  // Moves a chooser as the user would (its callback follows).
  static void move(Fl_Color_Chooser* c, double r, double g, double b) {
    c->rgb(r, g, b);
    c->do_callback();
  }
  // A key with text, through the toolkit's dispatch, to the dialog.
  static void key_to_dialog(int keysym, const char* text, int state) {
    Fl::e_keysym = keysym;
    Fl::e_state = state;
    Fl::e_text = const_cast<char*>(text);
    Fl::e_length = int(strlen(text));
    Fl::handle(FL_KEYDOWN, the_color_chooser);
    Fl::e_state = 0;
  }
  std::vector<Step> steps;
  size_t next = 0;
  int idle = 0;
  bool timed_out = false;
};

TEST_F(ColourChooser, CancelCtrlGAndCloseBoxKeepTheColour) {
  for (int how = 0; how < 2; how++) {
    SCOPED_TRACE(how);
    unsigned char r = 10, g = 20, b = 30;
    bool close_box_kept = false;
    unsigned char orig[3] = {0, 0, 0}, cur[3] = {0, 0, 0};
    script({[&] { move(parts().choosers.at(0), 1.0, 0.5, 0.0); },
            [&] {
              Parts p = parts();
              cur[0] = p.swatches.at(0)->r, cur[1] = p.swatches[0]->g, cur[2] = p.swatches[0]->b;
              orig[0] = p.swatches.at(1)->r, orig[1] = p.swatches[1]->g, orig[2] = p.swatches[1]->b;
              the_color_chooser->do_callback();  // the window's close box
              close_box_kept = the_color_chooser->shown();
            },
            [&] {
              if (how == 0)
                parts().cancel->do_callback();
              else
                key_to_dialog('g', "\x07", FL_CTRL);
            }});
    EXPECT_EQ(my_color_chooser("Choose colour", r, g, b, nullptr, nullptr, nullptr), 0);
    EXPECT_FALSE(timed_out);
    EXPECT_TRUE(close_box_kept);
    EXPECT_EQ(int(r), 10);
    EXPECT_EQ(int(g), 20);
    EXPECT_EQ(int(b), 30);
    // The current swatch followed the chooser; the original kept the starting colour.
    EXPECT_EQ(int(cur[0]), 255);
    EXPECT_EQ(int(cur[1]), 128);
    EXPECT_EQ(int(cur[2]), 0);
    EXPECT_EQ(int(orig[0]), 10);
    EXPECT_EQ(int(orig[1]), 20);
    EXPECT_EQ(int(orig[2]), 30);
    EXPECT_EQ(the_color_chooser, nullptr);
  }
}

TEST_F(ColourChooser, OkTakesBothColoursOfAPair) {
  unsigned char r = 0, g = 0, b = 0, r2 = 255, g2 = 255, b2 = 255;
  int width = 0;
  script({[&] {
            Parts p = parts();
            width = the_color_chooser->w();
            move(p.choosers.at(0), 0.2, 0.4, 0.6);
            move(p.choosers.at(1), 1.0, 0.0, 0.0);
          },
          [&] { parts().ok->do_callback(); }});
  EXPECT_EQ(my_color_chooser("pair", r, g, b, &r2, &g2, &b2), 1);
  EXPECT_FALSE(timed_out);
  EXPECT_EQ(width, 420);
  EXPECT_EQ(int(r), 51);
  EXPECT_EQ(int(g), 102);
  EXPECT_EQ(int(b), 153);
  EXPECT_EQ(int(r2), 255);
  EXPECT_EQ(int(g2), 0);
  EXPECT_EQ(int(b2), 0);
}

TEST_F(ColourChooser, InsertColourReplacesTheLinesColour) {
  set_text("fold_mark_colour #102030 #405060 tail|", true);
  script(
      {[&] { move(parts().choosers.at(1), 1.0, 1.0, 1.0); }, [&] { parts().ok->do_callback(); }});
  EXPECT_TRUE(w->insert_colour(1, nullptr));
  EXPECT_FALSE(timed_out);
  EXPECT_EQ(text(true), "fold_mark_colour #102030 #ffffff| tail");
  // Unchanged: nothing is inserted.
  set_text("x #abcdef|", true);
  script({[&] { parts().ok->do_callback(); }});
  EXPECT_FALSE(w->insert_colour(1, nullptr));
  EXPECT_EQ(text(true), "x #abcdef|");
}

}  // namespace
