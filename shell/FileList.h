// The completion list under a prompt line: names or pictures in columns, with a lift.
#pragma once

#include <FL/Fl_Box.H>

class Query;

class FileList : public Fl_Box {
 public:
  int lift_state = 0;  // 0 away from the lift, 1 over it, 2 grabbed
  Query* query = nullptr;

  FileList(int x, int y, int w, int h, Query* q = nullptr);

  void draw() override;
  int handle(int event) override;
  void mouse_moved(int x, int y);
  void mouse_drag(int x, int y);
  void button_pressed(int x, int y);
  void button_released(int x, int y);

  // The hovered cell (column offset and visible row), shared by every list.
  static int prev_c, prev_l;
  static int button;       // mouse button held, 0 after a release
  static int lift_offset;  // pointer to lift top when the lift was grabbed
  static void clear_hover() { prev_c = prev_l = -1; }

  // Geometry, in window pixels.
  int list_left() const;
  int list_right() const;
  bool scrolls() const;
  // The lift's start and length along the track.
  void lift_span(double& start, double& length) const;
  bool in_lift_zone(int x, int y) const;
  // The entry under (x, y), with its visible row and column; -1 when none.
  int entry_at(int x, int y, int* row = nullptr, int* col = nullptr) const;
  // Width in pixels of entry i as drawn.
  int entry_width(int i) const;
};
