// Files dropped on the launch icon through the X drag-and-drop protocol, as a file manager
// sends them: the test is the drag source on a connection of its own.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/x.H>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "shell/QuelmEdit.h"
#include "shell/launch_icon.h"
#include "support/test_env.h"
#include "support/window_fixture.h"
#include "widget/QuelmWidget.h"

namespace {

// The source side of one drop: offers text/uri-list, answers the target's request for it.
class DragSource {
 public:
  // Opens its own display connection, makes a 1x1 window and takes the XdndSelection with it, so
  // that the target's requests for the dropped data come to this object; if the display cannot be
  // opened, d_ stays null and ok() is false.
  explicit DragSource(std::string uris) : uris_(std::move(uris)) {
    d_ = XOpenDisplay(nullptr);
    if (!d_) return;
    win_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
    selection_ = atom("XdndSelection");
    uri_list_ = atom("text/uri-list");
    XSetSelectionOwner(d_, selection_, win_, CurrentTime);
    XSync(d_, False);
  }
  ~DragSource() {
    if (!d_) return;
    XDestroyWindow(d_, win_);
    XCloseDisplay(d_);
  }
  // True only while the display is open and this window still owns the drop selection.
  bool ok() const { return d_ && XGetSelectionOwner(d_, selection_) == win_; }

  // Enter, move to (x, y) on the root window, release; true when the target accepted the
  // drop and said it finished.
  bool drop_on(Window target, int x, int y) {
    // The second value puts protocol version 5 in the top byte; its bit 0 is clear, so the target
    // reads the offered types from the last three values, here text/uri-list alone.
    send(target, "XdndEnter", {long(win_), 5L << 24, long(uri_list_), 0, 0});
    // The root position is packed with x in the high 16 bits and y in the low ones: (300, 200)
    // gives 300 << 16 | 200 = 19661000.
    send(target, "XdndPosition",
         {long(win_), 0, (long(x) << 16) | long(y), CurrentTime, long(atom("XdndActionCopy"))});
    long accepted = -1;
    // status_ starts at -1, so any XdndStatus reply ends this wait, whatever its flags.
    if (!serve_until([&] { return status_ >= 0; })) return false;
    accepted = status_;
    // Bit 0 of the status flags says the target will accept; without it no XdndDrop is sent.
    if (!(accepted & 1)) return false;
    send(target, "XdndDrop", {long(win_), 0, CurrentTime, 0, 0});
    return serve_until([&] { return finished_; });
  }
  bool served() const { return served_; }

  // The window a drag source drops on at (x, y) of the root window: the innermost one there
  // that says it takes drops (XdndAware); 0 when none does.
  Window aware_window_at(int x, int y) {
    // found keeps the deepest XdndAware window met so far while the walk goes down through the
    // children under the point.
    Window root = DefaultRootWindow(d_), at = root, found = 0;
    Atom aware = atom("XdndAware");
    // The walk stops at 16 levels, or sooner when the point has no child window at the current
    // level.
    for (int depth = 0; depth < 16; depth++) {
      Window child = 0;
      int cx, cy;
      if (!XTranslateCoordinates(d_, root, at, x, y, &cx, &cy, &child) || !child) break;
      at = child;
      Atom type = None;
      int format = 0;
      unsigned long n = 0, after = 0;
      unsigned char* data = nullptr;
      // Reads at most one long; a type of None means the window has no such property.
      if (XGetWindowProperty(d_, at, aware, 0, 1, False, AnyPropertyType, &type, &format, &n,
                             &after, &data) == Success &&
          type != None)
        found = at;
      if (data) XFree(data);
    }
    return found;
  }

 private:
  Atom atom(const char* name) { return XInternAtom(d_, name, False); }
  // The memset leaves unused values zero; at most five values are copied, and XFlush sends the
  // message before the caller starts waiting.
  void send(Window target, const char* type, std::vector<long> data) {
    XEvent ev;
    memset(&ev, 0, sizeof ev);
    ev.xclient.type = ClientMessage;
    ev.xclient.window = target;
    ev.xclient.message_type = atom(type);
    ev.xclient.format = 32;
    for (size_t i = 0; i < 5 && i < data.size(); i++) ev.xclient.data.l[i] = data[i];
    XSendEvent(d_, target, False, NoEventMask, &ev);
    XFlush(d_);
  }
  // Runs both sides (the toolkit's loop and this connection) until done() or 10 s.
  template <typename Done>
  bool serve_until(Done done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      // Fl::wait lets the editor handle its side of the exchange; then every event waiting on this
      // connection is handled.
      Fl::wait(0.01);
      while (XPending(d_)) {
        XEvent ev;
        XNextEvent(d_, &ev);
        handle(ev);
      }
    }
    return true;
  }
  void handle(const XEvent& ev) {
    if (ev.type == ClientMessage) {
      // data.l[1] holds the status flags that drop_on tests.
      if (ev.xclient.message_type == atom("XdndStatus")) status_ = ev.xclient.data.l[1];
      if (ev.xclient.message_type == atom("XdndFinished")) finished_ = true;
    } else if (ev.type == SelectionRequest) {
      const XSelectionRequestEvent& rq = ev.xselectionrequest;
      XEvent reply;
      memset(&reply, 0, sizeof reply);
      reply.xselection.type = SelectionNotify;
      reply.xselection.requestor = rq.requestor;
      reply.xselection.selection = rq.selection;
      reply.xselection.target = rq.target;
      reply.xselection.time = rq.time;
      reply.xselection.property = None;
      // Only a request for the drop selection that names a property gets the URI list, written as
      // 8-bit data; otherwise the reply keeps property None, which tells the requestor the
      // conversion was refused.
      if (rq.selection == selection_ && rq.property != None) {
        XChangeProperty(d_, rq.requestor, rq.property, rq.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(uris_.data()), int(uris_.size()));
        reply.xselection.property = rq.property;
        served_ = true;
      }
      // A reply is sent in either case, so the requestor is never left waiting.
      XSendEvent(d_, rq.requestor, False, NoEventMask, &reply);
      XFlush(d_);
    }
  }

  std::string uris_;
  Display* d_ = nullptr;
  Window win_ = 0;
  Atom selection_ = 0, uri_list_ = 0;
  // -1 until the target's first XdndStatus arrives.
  long status_ = -1;
  bool finished_ = false;
  bool served_ = false;
};

class LaunchIconDrop : public quelm_test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    QuelmEdit::def_width = 500;
    QuelmEdit::def_height = 400;
  }
  static int count_windows() {
    int n = 0;
    // Counts the windows by walking the_windows through each window's next link.
    for (QuelmEdit* e = QuelmEdit::the_windows; e; e = e->next) n++;
    return n;
  }
};

TEST_F(LaunchIconDrop, FilesDroppedOnTheIconOpenInOneWindow) {
  std::string dir = quelm_test::make_temp_dir("icondrop");
  std::vector<std::string> names = {dir + "/one.txt", dir + "/two words.txt"};
  for (const std::string& n : names) ASSERT_TRUE(quelm_test::write_file(n, "text of " + n + "\n"));
  // The second name has a space, sent percent-encoded as %20; the test later expects the decoded
  // path in file_name. Lines end in CRLF, as text/uri-list asks.
  std::string uris = "file://" + names[0] + "\r\nfile://" + dir + "/two%20words.txt\r\n";

  Fl_Double_Window* icon = make_launch_icon(48, 48, 10, 10);
  icon->show();
  // Waits up to one second for the icon to be mapped.
  for (int i = 0; i < 100 && !icon->shown(); i++) Fl::wait(0.01);
  settle();
  ASSERT_TRUE(icon->shown());
  int before = count_windows();

  DragSource source(uris);
  ASSERT_TRUE(source.ok());
  // The drop point is 24 pixels right of and below the icon's corner.
  const int x = icon->x() + 24, y = icon->y() + 24;
  Window target = source.aware_window_at(x, y);
  // Checks that the innermost XdndAware window at the point is the icon's own X window, so a real
  // drag source would drop there.
  ASSERT_EQ(target, fl_xid(icon)) << "a drag source sees no drop target on the icon";
  EXPECT_TRUE(source.drop_on(target, x, y)) << "the icon did not take the drop";
  EXPECT_TRUE(source.served());
  settle();
  ASSERT_EQ(count_windows(), before + 1);
  // The test reads the head of the_windows as the window the drop opened.
  QuelmEdit* e = QuelmEdit::the_windows;
  ASSERT_EQ(e->n_tabs(), 2) << "the dropped files are not in the new window";
  for (int i = 0; i < 2; i++) {
    QuelmWidget* w = e->tab_at(i)->widget;
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->file_name, nullptr);
    EXPECT_EQ(std::string(w->file_name), names[size_t(i)]);
  }
  delete icon;
}

}  // namespace
