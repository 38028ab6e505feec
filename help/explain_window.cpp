// The key-explanation box: one window per process, made at first use, showing the page that
// explain-key builds in a viewer in popup mode.
#include "help/explain_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>

#include "help/QuelmHTML.h"

namespace {

class ExplainWindow : public Fl_Double_Window {
 public:
  QuelmHTML* view;
  std::string page;  // the viewer shows this text: it lives as long as the window shows it
  ExplainWindow(int x, int y, int w, int h)
      : Fl_Double_Window(x, y, w, h, "Key binding documentation") {
    view = new QuelmHTML(0, 0, w, h);
    view->popup = 1;
    end();
    resizable(view);
  }
  int handle(int event) override {
    if (event == FL_KEYBOARD && Fl::event_key() == FL_Escape) {
      hide();
      return 1;
    }
    return Fl_Double_Window::handle(event);
  }
};

ExplainWindow* explain_window = nullptr;

}  // namespace

void show_key_explanation(QuelmWidget* w, const std::string& page, int x, int y, int width,
                          int font_size) {
  (void)w;
  if (width < 40) width = 40;
  if (!explain_window) {
    Fl_Group* current = Fl_Group::current();
    Fl_Group::current(nullptr);
    explain_window = new ExplainWindow(x, y, width, 120);
    Fl_Group::current(current);
  }
  ExplainWindow* win = explain_window;
  win->resize(x, y, width, win->h());
  win->view->base_size = font_size > 0 ? font_size : 14;
  win->page = page;
  win->view->set_html(win->page.c_str());
  int height = win->view->doc_height() + 4;
  if (height < 40) height = 40;
  win->resize(x, y, width, height);
  win->show();
  Fl::focus(win->view);
}
