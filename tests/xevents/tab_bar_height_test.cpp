// A window manager that fits heights to a window's size steps gives a window its height back
// when its second tab closes: opening and closing a tab leaves the window as it was.
#include <gtest/gtest.h>

#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include "support/window_fixture.h"

namespace {

bool redirect_refused = false;
int note_refusal(Display*, XErrorEvent*) {
  redirect_refused = true;
  return 0;
}

// Plays a window manager for one window, on a connection of its own: it takes the window's
// resize requests and fits each height to the size steps it knows, as a manager does; the
// steps it knows are those of the last change of the size hints it has heard of, in the order
// the server tells it of requests and changes.
class StepFittingManager {
 public:
  explicit StepFittingManager(Window xid) : xid_(xid) {
    d_ = XOpenDisplay(nullptr);
    if (!d_) return;
    XErrorHandler old = XSetErrorHandler(note_refusal);
    redirect_refused = false;
    XSelectInput(d_, DefaultRootWindow(d_), SubstructureRedirectMask);
    XSelectInput(d_, xid_, PropertyChangeMask);
    XSync(d_, False);
    XSetErrorHandler(old);
    if (redirect_refused) {
      XCloseDisplay(d_);
      d_ = nullptr;
      return;
    }
    read_hints();
    // A manager fits the window when it takes it.
    XWindowAttributes at;
    XGetWindowAttributes(d_, xid_, &at);
    resize(at.width, fit(at.height));
  }
  ~StepFittingManager() {
    if (!d_) return;
    XSelectInput(d_, DefaultRootWindow(d_), 0);
    XCloseDisplay(d_);
  }
  bool ok() const { return d_ != nullptr; }

  // Serves what the program asked until it has been quiet a while; the height it gave.
  int serve() {
    for (int quiet = 0; quiet < 20;) {
      Fl::flush();
      XFlush(fl_display);
      XSync(d_, False);
      if (!XPending(d_)) {
        quiet++;
        Fl::wait(0.01);
        continue;
      }
      quiet = 0;
      XEvent ev;
      XNextEvent(d_, &ev);
      if (ev.type == ConfigureRequest && ev.xconfigurerequest.window == xid_) {
        resize(ev.xconfigurerequest.width, fit(ev.xconfigurerequest.height));
      } else if (ev.type == PropertyNotify && ev.xproperty.atom == XA_WM_NORMAL_HINTS) {
        read_hints();
        XWindowAttributes at;
        XGetWindowAttributes(d_, xid_, &at);
        if (fit(at.height) != at.height) resize(at.width, fit(at.height));
      } else if (ev.type == MapRequest) {
        XMapWindow(d_, ev.xmaprequest.window);
      }
    }
    XWindowAttributes at;
    XGetWindowAttributes(d_, xid_, &at);
    return at.height;
  }

 private:
  void read_hints() {
    XSizeHints h;
    long supplied = 0;
    base_ = 0;
    step_ = 1;
    if (!XGetWMNormalHints(d_, xid_, &h, &supplied)) return;
    if (h.flags & PBaseSize)
      base_ = h.base_height;
    else if (h.flags & PMinSize)
      base_ = h.min_height;
    if ((h.flags & PResizeInc) && h.height_inc > 0) step_ = h.height_inc;
  }
  int fit(int height) const {
    return height <= base_ ? height : base_ + (height - base_) / step_ * step_;
  }
  void resize(int width, int height) {
    XResizeWindow(d_, xid_, unsigned(width), unsigned(height));
    XSync(d_, False);
  }

  Display* d_ = nullptr;
  Window xid_;
  int base_ = 0, step_ = 1;
};

class TabBarHeight : public quelm_test::WindowFixture {};

TEST_F(TabBarHeight, OpeningAndClosingATabKeepsTheWindowsHeight) {
  QuelmEdit* e = make_window(100, 100, 600, 400);
  settle();
  StepFittingManager wm(fl_xid(e->window));
  if (!wm.ok()) GTEST_SKIP() << "another window manager runs";
  const int h0 = wm.serve();
  for (int round = 0; round < 2; round++) {
    QuelmEdit::add_tab(e->plus_button, e, nullptr);
    EXPECT_EQ(wm.serve(), h0 + e->tab_bar->h()) << "a second tab, round " << round;
    e->remove_tab(e->current_tab);
    EXPECT_EQ(wm.serve(), h0) << "back to one tab, round " << round;
  }
}

}  // namespace
