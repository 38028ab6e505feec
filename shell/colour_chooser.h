// The modal colour dialog: one toolkit colour chooser per colour, with a swatch of the
// colour being edited and one of the colour it had when the dialog opened.
#pragma once

#include <FL/Fl_Widget.H>

class Fl_Color_Chooser;
class Fl_Window;

// A swatch.
class ColoredRect : public Fl_Widget {
 public:
  unsigned char r = 0, g = 0, b = 0;
  ColoredRect(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) { box(FL_ENGRAVED_FRAME); }
  void draw() override;
};

class ColorChooser {
 public:
  Fl_Color_Chooser* chooser;
  ColoredRect* current_rect;
  ColoredRect* original_rect;
  // At x offset x, on the colour given as fractions 0 to 1 (built inside the current group).
  ColorChooser(int x, double& r, double& g, double& b);
};

// The dialog window while it is up, or null.
extern Fl_Window* the_color_chooser;

// Runs the dialog on (r, g, b), and on (r2, g2, b2) side by side when all three are given:
// 1 when OK was pressed (the bytes then hold the new values), 0 otherwise (bytes unchanged).
int my_color_chooser(const char* title, unsigned char& r, unsigned char& g, unsigned char& b,
                     unsigned char* r2, unsigned char* g2, unsigned char* b2);
