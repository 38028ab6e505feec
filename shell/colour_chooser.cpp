// The modal colour dialog: its choosers, swatches and buttons, and the loop that runs it.
#include "shell/colour_chooser.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Color_Chooser.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Return_Button.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>

#include <memory>
#include <string>

#include "shell/logic/colour_text.h"
#include "widget/QuelmWidget.h"

Fl_Window* the_color_chooser = nullptr;

namespace {

unsigned char byte_of(double v) {
  if (!(v > 0)) return 0;
  if (v >= 1) return 255;
  return static_cast<unsigned char>(v * 255 + 0.5);
}

void chooser_cb(Fl_Widget* o, void* data) {
  Fl_Color_Chooser* c = static_cast<Fl_Color_Chooser*>(o);
  ColoredRect* swatch = static_cast<ColoredRect*>(data);
  swatch->r = byte_of(c->r());
  swatch->g = byte_of(c->g());
  swatch->b = byte_of(c->b());
  swatch->redraw();
}

void cc_ok_cb(Fl_Widget* o, void* data) {
  *static_cast<int*>(data) = 1;
  o->window()->hide();
}

void cc_cancel_cb(Fl_Widget* o, void* data) {
  *static_cast<int*>(data) = 0;
  o->window()->hide();
}

// The close box does nothing: the dialog ends by OK, Cancel or Ctrl-G.
void nohide_cb(Fl_Widget*, void*) {}

int my_color_handler(int event, Fl_Window* win) {
  if (event == FL_KEYDOWN && win && win == the_color_chooser && Fl::event_length() > 0 &&
      Fl::event_text()[0] == 7) {
    win->hide();
    return 1;
  }
  return Fl::handle_(event, win);
}

}  // namespace

void ColoredRect::draw() {
  if (damage() & FL_DAMAGE_ALL) draw_box();
  fl_color(r, g, b);
  fl_rectf(x() + Fl::box_dx(box()), y() + Fl::box_dy(box()), w() - Fl::box_dw(box()),
           h() - Fl::box_dh(box()));
}

ColorChooser::ColorChooser(int x, double& r, double& g, double& b) {
  chooser = new Fl_Color_Chooser(x + 10, 10, 195, 115);
  current_rect = new ColoredRect(x + 10, 130, 95, 25);
  original_rect = new ColoredRect(x + 110, 130, 95, 25);
  for (ColoredRect* s : {current_rect, original_rect}) {
    s->r = byte_of(r);
    s->g = byte_of(g);
    s->b = byte_of(b);
  }
  chooser->rgb(r, g, b);
  chooser->callback(chooser_cb, current_rect);
  chooser->mode(2);  // hexadecimal
}

int my_color_chooser(const char* title, unsigned char& r, unsigned char& g, unsigned char& b,
                     unsigned char* r2, unsigned char* g2, unsigned char* b2) {
  // A second dialog while one is up (a command from another window) is refused.
  if (the_color_chooser) return 0;
  const bool two = r2 && g2 && b2;
  int result = 0;
  std::string label = title ? title : "";
  Fl_Double_Window win(two ? 420 : 215, 200);
  win.copy_label(label.c_str());
  double d[6] = {r / 255.0, g / 255.0, b / 255.0, 0, 0, 0};
  ColorChooser first(0, d[0], d[1], d[2]);
  std::unique_ptr<ColorChooser> second;
  if (two) {
    d[3] = *r2 / 255.0;
    d[4] = *g2 / 255.0;
    d[5] = *b2 / 255.0;
    second.reset(new ColorChooser(205, d[3], d[4], d[5]));
  }
  Fl_Return_Button ok(10, 165, 95, 25, fl_ok);
  ok.callback(cc_ok_cb, &result);
  Fl_Button cancel(two ? 315 : 110, 165, 95, 25, fl_cancel);
  cancel.callback(cc_cancel_cb, &result);
  win.end();
  win.callback(nohide_cb);
  win.resizable(&win);
  win.set_modal();
  win.hotspot(&win);
  win.show();
  the_color_chooser = &win;
  Fl_Event_Dispatch before = Fl::event_dispatch();
  Fl::event_dispatch(my_color_handler);
  // Bounded waits: the loop looks at the window at least every tenth of a second.
  while (win.shown()) Fl::wait(0.1);
  Fl::event_dispatch(before);
  the_color_chooser = nullptr;
  if (result == 1) {
    r = byte_of(first.chooser->r());
    g = byte_of(first.chooser->g());
    b = byte_of(first.chooser->b());
    if (second) {
      *r2 = byte_of(second->chooser->r());
      *g2 = byte_of(second->chooser->g());
      *b2 = byte_of(second->chooser->b());
    }
  }
  // The choosers and swatches are children of the window, deleted with it.
  return result;
}

namespace {

// The option editor's and insert-colour's chooser: the text of the new value, or null.
const char* edit_rgb(const char* label, unsigned* c1, unsigned* c2) {
  if (!c1) return nullptr;
  colour_text::Rgb a = colour_text::rgb_of(*c1), b = {0, 0, 0};
  if (c2) b = colour_text::rgb_of(*c2);
  int ok = my_color_chooser(label, a.r, a.g, a.b, c2 ? &b.r : nullptr, c2 ? &b.g : nullptr,
                            c2 ? &b.b : nullptr);
  static std::string tmp;
  tmp = colour_text::apply_choice(ok == 1, a, b, c1, c2);
  return tmp.empty() ? nullptr : tmp.c_str();
}

}  // namespace

void install_colour_chooser() {
  QuelmWidget::window_services.popups.edit_rgb = edit_rgb;
}
