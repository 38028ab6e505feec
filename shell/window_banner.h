// Internal to the window's own files: the few banner helpers that construction and the
// appearance code share with shell/window_banner.cpp.
#pragma once

#include "shell/logic/banner_icons.h"

class Fl_Button;
class Fl_Widget;
class QuelmEdit;
class QuelmWidget;
struct BannerServices;

// The buffer's flags as the banner's rules read them.
banner::BufferState state_of(const QuelmWidget* w);
// The width of a banner picture (the font size when it is missing).
int icon_width(int index);
// Shows the picture icons_pix[index] on b, which takes its width.
void set_button_icon(Fl_Button* b, int index);
// The live window of a button's callback: data when it is still a window, else the window the
// button is in; null without one or without a pane.
QuelmEdit* edit_of(Fl_Widget* w, void* data);

// Fills the banner's services to the widget: the buttons, mode label and focus follow its pane.
void install_banner_services(BannerServices& s);
