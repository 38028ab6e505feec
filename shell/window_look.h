// The look of an editor window that the parts inside it draw with: the prompt line and its
// list take their label size and colours from here, not from the window's header.
#pragma once

struct WindowLook {
  int font_size = 0;             // labels of the tab bar, the banner and the prompt
  unsigned foreground = 0;       // their text, 0xRRGGBB00
  unsigned background = 0;       // the window's own colour around them
  unsigned question_colour = 0;  // the label of a yes-or-no question
};

// The look the window's options give now (shell/window_appearance.cpp fills it).
WindowLook window_look();
