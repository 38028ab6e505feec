// A small list of choices drawn inside an editor widget, over the text, near the word it
// concerns (the spelling alternatives of a word). It is not a toolkit widget: the editor
// widget keeps it in popup_menu while it is up, draws it at the end of its own drawing and
// hands it every key.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class QuelmWidget;

class MenuQuelm {
 public:
  std::vector<std::string> items;  // at most menu_layout::MAX_ITEMS
  int rows = 0;                    // visible rows
  int current = 0;                 // highlighted item
  int first = 0;                   // first item shown
  int x = 0, y = 0;                // top left corner, in the window's coordinates
  int w = 0, h = 0;
  QuelmWidget* owner = nullptr;
  // The word to replace, by its offset in the buffer (the buffer may move while the menu is
  // up), with its text so that a changed buffer is not edited blindly.
  size_t word_at = 0;
  std::string word;
  void (*callback)(int index, MenuQuelm* menu) = nullptr;
  // The editor's reaction to a chosen item, run by the callback of popup_choices' menus.
  void (*chosen)(QuelmWidget* w, size_t word_at, const std::string& word,
                 const std::string& item) = nullptr;

  // Rows, height, width and, when it would not fit, a new y (items, x and y filled first).
  void setsize();
  // Draws the menu; called by the owner's drawing.
  void draw();
  // A key (toolkit key code): 1 while the menu stays up, 0 when it is to be closed.
  int keyboard(int key);
};

// Fills the window's services with the pop-up menu and the colour chooser.
void install_menu_services();
