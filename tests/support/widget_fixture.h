// A QuelmWidget in a shown window, with helpers that inject events through
// the toolkit's event state. Include <gtest/gtest.h> before this header.
#pragma once

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <string>

#include "widget/QuelmWidget.h"
#include "widget/test_seams.h"
#include "widget/window_services.h"

namespace quelm_test {

class WidgetFixture : public ::testing::Test {
 protected:
  Fl_Window* win = nullptr;
  QuelmWidget* w = nullptr;

  void SetUp() override;
  void TearDown() override;

  // Replaces the buffer's text; "|" in the text marks point (when mark_point is set).
  void set_text(const std::string& text, bool mark_point = false);
  // The buffer's text, with "|" at point when asked.
  std::string text(bool mark_point = false) const;
  size_t point_offset() const { return size_t(w->point - w->buf_start); }

  // Sends one key event to the focused widget.
  int key(int keysym, int state = 0, const char* text = nullptr);
  // Types text as a series of plain key events.
  void type(const std::string& s);
  // Presses and releases a mouse button at widget-relative coordinates.
  void click(int x, int y, int button = 1, int clicks = 0, int state = 0);
  // Lets the toolkit process pending work (bounded).
  static void settle();
  // The bytes of the kill stack's file as they stand (empty when it cannot be read).
  static std::string kill_stack_file();
};

// Waits (at most seconds) until the X server has mapped and exposed a shown window, then
// lets the toolkit draw it. A few Fl::check calls are not enough on a busy machine, and
// what drawing computes (the lines a view shows, where they are) stays unset until then.
bool wait_for_expose(Fl_Window* win, double seconds = 10.0);

// Checks the buffer invariants of a view: sentinels, positions in range, attributes.
::testing::AssertionResult buffer_invariants(const QuelmWidget* w);

}  // namespace quelm_test
