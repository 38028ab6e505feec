// The key-explanation box: a page of the viewer in popup mode, in a window of its own that
// Return, ^G and Escape hide.
#pragma once

#include <string>

class QuelmWidget;

// Shows the page at (x, y) as wide as width, as tall as its text, in the base size font_size.
// The window is made at first use and reused.
void show_key_explanation(QuelmWidget* w, const std::string& page, int x, int y, int width,
                          int font_size);
