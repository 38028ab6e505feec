// The packs that lay out a window, its banner and its tab bar; the tabs; the pane splitter.
#pragma once

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Pack.H>
#include <FL/Fl_Window.H>

#include <string>

class QuelmEdit;
class QuelmWidget;

// A text as a label shows it: '@' would start a symbol and, on buttons, '&' a shortcut.
std::string label_escape(const char* text, bool button);

// A pack that lays out its visible children one after the other (spacing between them), each
// across the pack's whole breadth. A visible resizable child takes the room the others leave;
// without one, the pack takes the size of its children and tells its parent the new size.
class OK_Pack : public Fl_Pack {
 public:
  OK_Pack(int x, int y, int w, int h, const char* label = nullptr) : Fl_Pack(x, y, w, h, label) {}
  void draw() override;
  // Places the children now (draw does it too).
  void layout();

 protected:
  bool fit_to_children = true;  // false: the pack keeps the length its parent gives it
};

// A pack whose own resize moves and sizes only itself: its children follow at the next draw.
class My_Pack : public OK_Pack {
 public:
  My_Pack(int x, int y, int w, int h, const char* label = nullptr) : OK_Pack(x, y, w, h, label) {}
  void resize(int x, int y, int w, int h) override;
};

// One tab: its label button and its close box.
class TabBtn : public My_Pack {
 public:
  Fl_Button* close_button = nullptr;
  Fl_Button* label_button = nullptr;
  bool active = false;
  QuelmEdit* window = nullptr;
  Fl_Color tab_colour = 95;
  QuelmWidget* widget = nullptr;

  TabBtn(const char* label, int h);
  void draw() override;
  // Makes this tab the window's current one.
  void set_current();
  // The label (copied) and the tab's width from it.
  void set_label(const char* text);
  const char* label_text() const { return label_.c_str(); }
  // The width of the label area (the tab less its close box).
  int label_width() const;

 private:
  std::string label_;
};

// The tab bar: tabs then the plus button; presses and drags of tabs.
class My_TabGroup : public OK_Pack {
 public:
  int drag_dx = 0, drag_dy = 0;
  Fl_Window* drag_window = nullptr;
  Fl_Widget* drag_box = nullptr;
  TabBtn* pressed_tab = nullptr;
  bool dragging = false;

  My_TabGroup(int x, int y, int w, int h);
  ~My_TabGroup() override;
  void draw() override;
  int handle(int event) override;
  void resize(int x, int y, int w, int h) override;
  // Places the children as a pack does, shifted left as far as it takes to show the current
  // tab (and the plus button after it) when they do not all fit.
  void layout();
  // The pixels of the row of tabs hidden on the left of the bar.
  int scroll() const { return scroll_; }
  // Tabs lie (partly) beyond the bar's left or right end: a mark at that end tells it, and a
  // press on the mark brings the nearest of them.
  bool hides_left() const { return scroll_ > 0; }
  bool hides_right() const { return length_ - scroll_ > w(); }
  static constexpr int MARK_WIDTH = 12;
  // The tab whose label area holds x (window coordinates), or null.
  TabBtn* inside(int x);
  // Where a drop at root (x, y) lands: 2 on no window, 1 on another window (found), 0 on
  // source. Windows whose prompt runs take no drops (they count as no window... see .cpp).
  static int where(int x, int y, QuelmEdit*& found, QuelmEdit* source);
  // The drag window's colour for the pointer at root (x, y).
  Fl_Color drag_colour(int x, int y, QuelmEdit* source, TabBtn* tab);
  // Ends a drag (hides and frees the drag window).
  void end_drag();

  // A tab press, drag or release at root coordinates (the bar's events and the panes' tab
  // drags go through here): phase 0 press, 1 drag, 2 release.
  void press(TabBtn* tab, int x_root, int y_root);
  void drag(int x_root, int y_root);
  void release(int x_root, int y_root);

 private:
  int push_x_ = 0, push_y_ = 0;
  bool threshold_ = false;
  int scroll_ = 0;
  int length_ = 0;  // of the row of children laid out end to end
  // Of the tabs beyond the bar's left (side -1) or right (1) end, even in part, the nearest;
  // the first or the last tab when none is (only the plus button is hidden).
  TabBtn* hidden_tab(int side);
  void draw_mark(int side);
};

// The bar between the two panes of a split tab.
class My_Box : public Fl_Box {
 public:
  int push_y = 0, box_y = 0, upper_h = 0, lower_y = 0, lower_h = 0;
  QuelmWidget* upper = nullptr;
  QuelmWidget* lower = nullptr;
  static constexpr int MIN_PANE = 25;

  My_Box(int x, int y, int w, int h) : Fl_Box(x, y, w, h) {}
  int handle(int event) override;
  // Moves the bar by d pixels from where the press left it; false when a pane would get
  // lower than MIN_PANE.
  bool move_by(int d);
};
