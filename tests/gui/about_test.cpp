// The splash, the About and credits windows, the manual saved from About, and the launch icon:
// its size and picture, its click, its right click and the files dropped on it.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Image.H>
#include <FL/fl_draw.H>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "base/logic/process_state.h"
#include "shell/QuelmEdit.h"
#include "shell/about.h"
#include "shell/daemon.h"
#include "shell/help_window.h"
#include "shell/launch_icon.h"
#include "shell/tabs.h"
#include "support/offscreen.h"
#include "support/test_env.h"
#include "support/window_fixture.h"
#include "widget/QuelmWidget.h"

namespace {

// The help window, when it is made and shown.
Fl_Window* shown_help_window() {
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
    if (w->label() && std::string(w->label()) == "Quelm Documentation" && w->visible()) return w;
  return nullptr;
}

class About : public quelm_test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    QuelmEdit::scr_w = 1920;
    QuelmEdit::scr_h = 1080;
    QuelmEdit::def_width = 500;
    QuelmEdit::def_height = 400;
  }
  void TearDown() override {
    if (Fl_Window* help = shown_help_window()) help->hide();
    if (about_window()) about_window()->hide();
    if (credits_window()) credits_window()->hide();
    WindowFixture::TearDown();
  }
  static int count_windows() {
    int n = 0;
    for (QuelmEdit* e = QuelmEdit::the_windows; e; e = e->next) n++;
    return n;
  }
  static int key(Fl_Widget* target, const char* text) {
    Fl::e_text = const_cast<char*>(text);
    Fl::e_length = int(strlen(text));
    Fl::e_keysym = static_cast<unsigned char>(text[0]);
    return target->handle(FL_KEYBOARD);
  }
  static Drop* drop_of(Fl_Double_Window* icon) { return static_cast<Drop*>(icon->child(0)); }
};

// The About window: built once, centred at first on a first run, then kept where it is;
// Ctrl-G hides it and d (or the "User Manual" button) opens the manual.
TEST_F(About, CentredOnceThenStaysWhereItWasPutAndAnswersItsKeys) {
  about_cb(nullptr, reinterpret_cast<void*>(1));
  settle();
  Fl_Double_Window* about = about_window();
  ASSERT_NE(about, nullptr);
  EXPECT_STREQ(about->label(), "About Quelm");
  EXPECT_EQ(about->w(), 360);
  EXPECT_EQ(about->h(), 300);
  EXPECT_EQ(about->x(), (1920 - 360) / 2);
  EXPECT_EQ(about->y(), (1080 - 600) / 2);
  EXPECT_TRUE(about->shown() && about->visible());

  ASSERT_EQ(shown_help_window(), nullptr);
  EXPECT_EQ(key(about, "d"), 0);
  Fl_Window* help = shown_help_window();
  ASSERT_NE(help, nullptr);
  help->hide();
  EXPECT_TRUE(about->visible());
  EXPECT_EQ(key(about, "\x07"), 0);
  EXPECT_FALSE(about->visible());

  // Moved by the user, shown again from the launch icon's right click: the same window, in
  // its new place, with its status line cleared.
  about->position(140, 160);
  about_status()->label("Saved in somewhere");
  about_cb(nullptr, nullptr);
  settle();
  EXPECT_EQ(about_window(), about);
  EXPECT_TRUE(about->visible());
  EXPECT_EQ(about->x(), 140);
  EXPECT_EQ(about->y(), 160);
  EXPECT_STREQ(about_status()->label(), "");

  // Its buttons, by label.
  std::vector<std::string> labels;
  for (int i = 0; i < about->children(); i++)
    if (Fl_Button* b = dynamic_cast<Fl_Button*>(about->child(i))) {
      labels.push_back(b->label());
      if (std::string(b->label()) == "User Manual") b->do_callback();
    }
  EXPECT_EQ(labels, (std::vector<std::string>{"Credits", "User Manual", "Save HTML"}));
  EXPECT_NE(shown_help_window(), nullptr);
}

// The credits window follows the editor's colours: dark text on a light ground gives the
// white window, light text on a dark ground the black one.
TEST_F(About, CreditsFollowTheEditorColours) {
  struct Case {
    unsigned fg, bg;
    bool reversed;
  } cases[] = {
      {0x00000000, 0xffffff00, false}, {0xffffff00, 0x00000000, true},
      {0x00ff0000, 0xff000000, true},  // green outweighs red
      {0x0000ff00, 0x00ff0000, false}, {0x80808000, 0x80808000, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(credits_reversed(c.fg, c.bg), c.reversed) << std::hex << c.fg << " on " << c.bg;

  credits_cb(nullptr, nullptr);
  settle();
  Fl_Double_Window* credits = credits_window();
  ASSERT_NE(credits, nullptr);
  EXPECT_STREQ(credits->label(), "Contributors");
  EXPECT_EQ(credits->w(), 400);
  EXPECT_EQ(credits->h(), 140);
  bool rev = credits_reversed(QuelmWidget::default_foreground_colour,
                              QuelmWidget::default_background_colour);
  EXPECT_EQ(credits->color(), Fl_Color(rev ? 56 : 255));
  Fl_Box* text = static_cast<Fl_Box*>(credits->child(0));
  ASSERT_NE(text->image(), nullptr) << "the backdrop picture";
  EXPECT_EQ(text->image()->w(), 400);
  EXPECT_NE(std::string(text->label()).find("FLTK 1.3.8"), std::string::npos);
  EXPECT_NE(std::string(text->label()).find("Haru 2.3.0"), std::string::npos);
  Fl_Button* close = static_cast<Fl_Button*>(credits->child(1));
  EXPECT_STREQ(close->label(), "Close");
  close->do_callback();
  EXPECT_FALSE(credits->visible());
  credits_cb(nullptr, nullptr);
  EXPECT_EQ(credits_window(), credits);
  EXPECT_TRUE(credits->visible());
}

// "Save HTML": a home that does not exist refuses, says why and still deactivates the
// button; once it exists the manual is written there.
TEST_F(About, SaveHtmlWritesQuelmHtmlInTheHomeDirectory) {
  std::string home = quelm_test::make_temp_dir("home") + "/later";
  QuelmWidget::home_dir = home;
  ASSERT_EQ(manual_path(), home + "/Quelm.html");
  process_state::reset_for_tests(process_state::HOME);  // the path, once formed, is kept

  Fl_Box status(0, 0, 10, 10);
  Fl_Button first(0, 0, 10, 10, "Save HTML");
  save_manual_cb(&first, &status);
  EXPECT_FALSE(first.active());
  EXPECT_STREQ(first.label(), "Save HTML");
  EXPECT_EQ(std::string(status.label()).rfind("Cannot save " + home + "/Quelm.html", 0), 0u)
      << status.label();

  ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
  Fl_Button second(0, 0, 10, 10, "Save HTML");
  save_manual_cb(&second, &status);
  EXPECT_FALSE(second.active());
  EXPECT_STREQ(second.label(), "Saved");
  EXPECT_EQ(std::string(status.label()), "Saved in " + home + "/Quelm.html");
  struct stat st;
  EXPECT_EQ(stat((home + "/Quelm.html").c_str(), &st), 0);
}

// The About window's status line: "Saved in <path>" after "Save HTML", and texts wider than the
// window (a deep home, names in UTF-8), which show both their ends around "…" inside the box
// while the label and the tooltip keep the whole text. A text that fits shows as it is.
TEST_F(About, TheSavedInLineFitsTheWindowWithItsMiddleLeftOut) {
  about_cb(nullptr, reinterpret_cast<void*>(1));
  settle();
  FittingBox* status = about_status();
  ASSERT_NE(status, nullptr);
  EXPECT_LE(status->x() + status->w(), about_window()->w());
  for (int i = 0; i < about_window()->children(); i++) {
    Fl_Button* b = dynamic_cast<Fl_Button*>(about_window()->child(i));
    if (b && std::string(b->label()) == "Save HTML") b->do_callback();
  }
  const std::string saved = "Saved in " + manual_path();
  EXPECT_EQ(std::string(status->label()), saved);
  EXPECT_EQ(std::string(status->tooltip() ? status->tooltip() : ""), saved);

  const std::string deep = "/home/someone/" + std::string(6 * 30, 'd') + "/Quelm.html";
  std::string accented = "/home/\xc3\xa9l\xc3\xa8ve/";
  for (int i = 0; i < 60; i++) accented += "\xc3\xa9";
  accented += "/x@y/Quelm.html";
  struct Case {
    std::string text;
    bool whole;  // shown as it is
  } cases[] = {{saved, saved.size() < 30},
               {"Saved in /h/Quelm.html", true},
               {"Saved in " + deep, false},
               {"Cannot save " + deep + ": No space left", false},
               {"Saved in " + accented, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    status->copy_label(c.text.c_str());
    // As drawn: the letters keep inside the box's margins, none cut off at its edges.
    {
      const quelm_test::Picture img = quelm_test::draw_offscreen(about_window());
      int left = img.w, right = -1;
      for (int y = status->y(); y < status->y() + status->h(); y++)
        for (int x = status->x(); x < std::min(img.w, status->x() + status->w()); x++) {
          const unsigned p = img.at(x, y);
          if ((p >> 24) + ((p >> 16) & 255) + ((p >> 8) & 255) > 3 * 128)
            left = std::min(left, x), right = std::max(right, x);
        }
      EXPECT_GE(left, status->x() + 2);
      EXPECT_LE(right, std::min(about_window()->w(), status->x() + status->w()) - 3);
    }
    const std::string shown = status->shown();
    fl_font(status->labelfont(), status->labelsize());
    EXPECT_LE(fl_width(shown.c_str()), status->w() - 6);
    if (c.whole) {
      EXPECT_EQ(shown, c.text);
      continue;
    }
    const size_t cut = shown.find("\u2026");
    ASSERT_NE(cut, std::string::npos) << shown;
    EXPECT_EQ(c.text.compare(0, cut, shown, 0, cut), 0) << shown;
    const size_t tail = shown.size() - cut - 3;
    EXPECT_EQ(c.text.compare(c.text.size() - tail, tail, shown, cut + 3, tail), 0) << shown;
    EXPECT_GT(cut, 10u) << shown;
    EXPECT_GT(tail, 10u) << shown;
    // Cut between characters, never inside one.
    for (size_t i = 0; i < shown.size();) {
      const unsigned char b = static_cast<unsigned char>(shown[i]);
      size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
      ASSERT_GT(n, 0u) << "a character cut at byte " << i << " of " << shown;
      for (size_t k = 1; k < n; k++)
        ASSERT_EQ(static_cast<unsigned char>(shown[i + k]) & 0xC0, 0x80) << shown;
      i += n;
    }
  }
}

// The splash: 300 x 234 over the middle of the screen, the picture with the version over it;
// the timer's handler hides it.
TEST_F(About, SplashShowsThePictureAndTheVersionThenHides) {
  Fl_Double_Window* splash = make_splash();
  settle();
  ASSERT_NE(splash, nullptr);
  EXPECT_EQ(splash->w(), 300);
  EXPECT_EQ(splash->h(), 234);
  EXPECT_EQ(splash->x(), (1920 - 300) / 2);
  EXPECT_EQ(splash->y(), (1080 - 424) / 2);
  EXPECT_FALSE(splash->border());
  Fl_Button* b = static_cast<Fl_Button*>(splash->child(0));
  EXPECT_STREQ(b->label(), "Version: 2404.07");
  EXPECT_EQ(b->labelcolor(), fl_rgb_color(0, 0, 0xBB));
  ASSERT_NE(b->image(), nullptr);
  EXPECT_EQ(b->image()->w(), 300);
  EXPECT_EQ(b->image()->h(), 224);
  splash_handler(splash);
  EXPECT_FALSE(splash->visible());
  delete splash;
}

// The icon's size, picture and place follow the geometry.
TEST_F(About, LaunchIconSizeAndPictureFollowTheGeometry) {
  struct Case {
    int w, h, size;
    int picture;  // the picture drawn from: 32 or 48 pixels
  } cases[] = {{100, 100, 64, 48}, {40, 40, 40, 48}, {20, 20, 20, 32}, {-1, -1, 32, 32},
               {33, 33, 33, 48},   {32, 32, 32, 32}, {10, 65, 64, 48}, {0, 0, 32, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    LaunchIconPlace p = launch_icon_place(c.w, c.h, 0, 0, 1920, 1080);
    EXPECT_EQ(p.size, c.size);
    EXPECT_EQ(p.large_picture, c.picture == 48);
    Fl_Double_Window* icon = make_launch_icon(c.w, c.h, 10, 20);
    EXPECT_EQ(icon->w(), c.size);
    EXPECT_EQ(icon->h(), c.size);
    Fl_Image* img = drop_of(icon)->image();
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->w(), c.size);
    EXPECT_EQ(img->h(), c.size);
    delete icon;
  }
  struct Place {
    int x, y, px, py;
  } places[] = {{10, 20, 9, 19},
                {0, 0, -1, -1},
                {1, 1, 0, 0},
                {-10, -20, 1920 - 10 - 32 - 1, 1080 - 20 - 32 - 1}};
  for (const Place& p : places) {
    LaunchIconPlace got = launch_icon_place(-1, -1, p.x, p.y, 1920, 1080);
    EXPECT_EQ(got.x, p.px) << p.x;
    EXPECT_EQ(got.y, p.py) << p.y;
  }
}

// A click opens an empty default window; the right button shows the About window.
TEST_F(About, LaunchIconClickOpensAWindowAndRightClickShowsAbout) {
  Fl_Double_Window* icon = make_launch_icon(-1, -1, 10, 10);
  icon->show();
  settle();
  int before = count_windows();
  drop_of(icon)->do_callback();
  settle();
  ASSERT_EQ(count_windows(), before + 1);
  EXPECT_EQ(QuelmEdit::the_windows->window->w(), 500);
  EXPECT_EQ(QuelmEdit::the_windows->window->h(), 400);

  if (about_window()) about_window()->hide();
  Fl::e_keysym = FL_Button + FL_RIGHT_MOUSE;
  EXPECT_EQ(drop_of(icon)->handle(FL_PUSH), 1);
  EXPECT_EQ(drop_of(icon)->handle(FL_RELEASE), 1);
  settle();
  ASSERT_NE(about_window(), nullptr);
  EXPECT_TRUE(about_window()->visible());
  EXPECT_EQ(count_windows(), before + 1) << "no editor window from the right button";
  delete icon;
}

// Three files dropped on the icon open one window with three tabs, in order; a paste that
// does not follow a drop, and dropped text that names no file, open nothing.
TEST_F(About, ThreeDroppedFilesOpenOneWindowWithThreeTabs) {
  std::string dir = quelm_test::make_temp_dir("drop");
  std::vector<std::string> names = {dir + "/one.txt", dir + "/two words.txt", dir + "/three.c"};
  for (const std::string& n : names) ASSERT_TRUE(quelm_test::write_file(n, "text of " + n + "\n"));
  std::string uris = "file://" + names[0] + "\r\nfile://" + dir + "/two%20words.txt\r\n" +
                     "file://" + names[2] + "\r\n";
  Fl_Double_Window* icon = make_launch_icon(48, 48, 10, 10);
  Drop* drop = drop_of(icon);
  int before = count_windows();

  auto paste = [&](const std::string& text) {
    Fl::e_text = const_cast<char*>(text.c_str());
    Fl::e_length = int(text.size());
    return drop->handle(FL_PASTE);
  };
  paste(uris);  // not armed: an ordinary paste
  EXPECT_EQ(count_windows(), before);

  EXPECT_EQ(drop->handle(FL_DND_ENTER), 1);
  EXPECT_EQ(drop->handle(FL_DND_DRAG), 1);
  EXPECT_EQ(drop->handle(FL_DND_RELEASE), 1);
  EXPECT_EQ(drop->armed, 1);
  EXPECT_EQ(paste(uris), 1);
  EXPECT_EQ(drop->armed, 0);
  settle();
  ASSERT_EQ(count_windows(), before + 1);
  QuelmEdit* e = QuelmEdit::the_windows;
  ASSERT_EQ(e->n_tabs(), 3);
  for (int i = 0; i < 3; i++) {
    QuelmWidget* w = e->tab_at(i)->widget;
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->file_name, nullptr);
    EXPECT_EQ(std::string(w->file_name), names[size_t(i)]);
    std::string text(reinterpret_cast<char*>(w->buf_start), size_t(w->buf_end - w->buf_start));
    EXPECT_EQ(text, "text of " + names[size_t(i)] + "\n");
  }

  drop->handle(FL_DND_RELEASE);
  paste("some dropped prose\n");
  EXPECT_EQ(drop->armed, 0);
  EXPECT_EQ(count_windows(), before + 1);
  delete icon;
}

// The start-up seams are the About window, the splash and the icon.
TEST_F(About, StartUpShowsTheseWindows) {
  install_about();
  credits_cb(nullptr, nullptr);  // as the help window's "Credits" button does
  ASSERT_NE(credits_window(), nullptr);
  EXPECT_TRUE(credits_window()->visible());
  ASSERT_TRUE(startup_seams.show_about && startup_seams.show_splash && startup_seams.hide_splash &&
              startup_seams.show_launch_icon);
  startup_seams.show_launch_icon(20, 20, 5, 5);
  ASSERT_NE(launch_icon_window(), nullptr);
  EXPECT_TRUE(launch_icon_window()->visible());
  EXPECT_EQ(launch_icon_window()->w(), 20);
  startup_seams.show_splash();
  ASSERT_NE(splash_window(), nullptr);
  EXPECT_TRUE(splash_window()->visible());
  startup_seams.hide_splash();
  EXPECT_FALSE(splash_window()->visible());
  startup_seams.show_about();
  EXPECT_TRUE(about_window()->visible());
  launch_icon_window()->hide();
}

}  // namespace
