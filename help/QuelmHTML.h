// The program's document viewer: shows a parsed HTML document, scrolls it with the keys, the
// wheel and a fading lift, follows links and highlights search hits. It serves the help
// window and, in popup mode, the key-explanation box.
#pragma once

#include <FL/Fl_Widget.H>

#include <cstdint>
#include <memory>
#include <vector>

#include "help/logic/html_layout.h"
#include "help/logic/html_parser.h"

class Fl_Menu_Button;
struct Fl_Menu_Item;
class QuelmMode;

class QuelmHTML : public Fl_Widget {
 public:
  QuelmHTML(int x, int y, int w, int h);
  ~QuelmHTML() override;

  // ---- Document ----
  // Parses text and lays it out. The text stays the caller's and must outlive the document.
  void set_html(char* text);
  void set_html(const char* text) { set_html(const_cast<char*>(text)); }
  // Lays the elements out for the widget's width (and rebuilds the plain-text image).
  void layout();
  // Rebuilds the plain-text image alone.
  void convert();

  int base_face = 8;   // face of the text outside any tag
  int base_size = 14;  // size of that text: the help window sets it from help_fontsize

  const HtmlDocument& document() const { return page.doc; }
  int n_elements() const { return static_cast<int>(page.doc.size()); }
  Block* element(int i) const { return page.doc[i]; }
  int doc_height() const { return page.doc_height; }
  int layout_width() const { return page.layout_width; }
  uint32_t background() const { return page.doc.background; }
  const std::string& plain_text() const { return page.plain_text; }

  // ---- Scrolling ----
  int topline() const { return page.topline; }
  // Scrolls to t (clamped to the document), showing the lift for a moment.
  void topline(int t);
  // Height of the widget that its window shows: the scroll limits and the lift use it.
  int visible_height() const;
  // Index of the first word or picture drawn at the top (set by every draw), -1 when none.
  int first_visible() const { return page.first_visible; }
  // The element to bring back after a reload: set mark_index (the first visible element's
  // index before the reload), reload, then gomark().
  int mark_index = 0;
  void gomark();

  // ---- Search ----
  // Highlights every occurrence of pattern; the number of hits.
  int search_forward(char* pattern);
  int search_forward(const char* pattern) { return search_forward(const_cast<char*>(pattern)); }
  // The next or previous hit becomes current.
  void navigate(bool forward);
  int current_hit() const { return page.current_hit; }
  const std::vector<HtmlHit>& hits() const { return page.hits; }

  // ---- Lift ----
  uint8_t lift_always_visible = 0;
  uint32_t lift_background = 0, lift_colour = 0xF0101000, active_lift_colour = 0x30FF3000,
           lift_motion_colour = 0x5050FF00;
  int lift_width = 12;
  int lift_reveal = 0;     // 0-150: how far the lift is faded in
  uint8_t lift_shown = 0;  // full strength after a scroll, for half a second
  // Takes lift_always_visible from the editor's option.
  void set_lift_visibility();
  static void sb_handler(void* data);
  // 1 pointer away from the lift column, 0 on it, 2 lift grabbed (shared by all viewers).
  static int lift_highlight, prev_lift_highlight;

  // ---- Links and pointer ----
  Block* hovered_link = nullptr;
  // The key-explanation box: Return or ^G hides its window.
  uint8_t popup = 0;
  // x and y relative to the widget.
  void button_pressed(int button, int x, int y);
  void button_released(int button, int x, int y);
  void mouse_drag(int button, int x, int y);
  Fl_Menu_Button* modes_menu = nullptr;

  // What links do: the option editors of the manual, and the wall chart of the n-th
  // registered mode (installed by the window code; null does nothing). Tests replace them.
  struct LinkActions {
    void (*edit_global_option)(char* name);
    void (*edit_mode_option)(QuelmMode* mode, int row, char* file, int line);
    void (*open_wall_chart)(int n);
  };
  static LinkActions link_actions;

  // Search highlights: the current hit and the others (switched on a dark page).
  static uint32_t select_colour_cur, select_colour;

  void draw() override;
  int handle(int event) override;

 private:
  class Measurer;
  void scroll(int t);
  void wheel(int dy);
  void key(int keysym);
  void pointer_moved(int x, int y);
  int link_at(int x, int y) const;
  bool link_allowed(const Block& b) const;
  void follow_link(Block& b);
  void press_mode_option(const std::string& name);
  bool on_lift_column(int x) const;
  void draw_lift();
  void draw_element(const Block& b, int dy);
  void build_modes_menu();

  std::unique_ptr<Measurer> measurer_;
  std::unique_ptr<HtmlParser> parser_;
  HtmlPage page;
  char* text_ = nullptr;
  bool pressed_on_lift_ = false;
  bool lift_grabbed_ = false;
  int grab_offset_ = 0;
  std::vector<Fl_Menu_Item> popup_menu_content;
  // A "$%" link pressed while one mode defines its option: edited at the release.
  struct PendingEdit {
    QuelmMode* mode = nullptr;
    int row = -1;
    const char* file = nullptr;
    int line = 0;
  } pending_;
};
