// The splash shown at start, the About window, the credits window it opens, and the saving of
// the manual as HTML from it.
#pragma once

#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>

#include <cstdio>
#include <string>

class Fl_Widget;

extern const char* const _quelm_version;  // "Version: 2404.07"

// The About window's class: Ctrl-G hides it, d opens the manual.
class DblWin : public Fl_Double_Window {
 public:
  DblWin(int w, int h, const char* title) : Fl_Double_Window(w, h, title) {}
  DblWin(int x, int y, int w, int h, const char* title) : Fl_Double_Window(x, y, w, h, title) {}
  int handle(int event) override;
};

// A one-line message box whose text, when wider than the box, shows with its middle left out
// ("Saved in /home/u/…/Quelm.html"): both ends stay readable, and the label keeps the whole
// text (shown whole as the tooltip too).
class FittingBox : public Fl_Box {
 public:
  FittingBox(int x, int y, int w, int h) : Fl_Box(x, y, w, h) {}
  // The text as drawn: the label, or its two ends around "…" when it does not fit.
  std::string shown() const;
  void draw() override;
};

// Shows the About window, built on first use (centred on the screen when data is not null
// then); later calls show the same window where it is, with its status line cleared.
void about_cb(Fl_Widget* w, void* data);
// Shows the credits window (built on first use); close_credits_cb hides it.
void credits_cb(Fl_Widget* w, void* data);
void close_credits_cb(Fl_Widget* w, void* data);
// Writes the manual to Quelm.html in the home directory and its pictures to /tmp; button is
// the "Save HTML" button, data the status box that reports where. The button is deactivated
// either way.
void save_manual_cb(Fl_Widget* button, void* data);
// A window callback that ignores the window manager's close request.
void close_cb(Fl_Widget* w, void* data);
// Timer callback: hides the splash window given as data.
void splash_handler(void* data);
// Builds and shows the splash window.
Fl_Double_Window* make_splash();

// The credits window's text (two blank lines, one line per author with the role, a blank
// line, the toolkit and the PDF library).
extern const char* const credits_text;
// Whether the credits window is drawn reversed (black, white letters): the editor's text is
// brighter than its background.
bool credits_reversed(unsigned foreground, unsigned background);

// The windows as made so far (null before their first showing): for tests.
Fl_Double_Window* about_window();
FittingBox* about_status();
Fl_Double_Window* credits_window();
Fl_Double_Window* splash_window();
// Where save_manual_cb writes (formed on first use, kept).
const std::string& manual_path();

// Points the daemon's start-up at the splash, the About window and the launch icon.
void install_about();
