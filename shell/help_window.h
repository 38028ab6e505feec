// The help window: the generated manual in the viewer, with a search field and the prompt
// in which option editors ask their questions.
#pragma once

#include <cstdio>

class Query;
class QuelmWidget;

// Makes the help window on first use. With a stream, writes the manual to it; otherwise
// scrolls to top (when 0 or more) and shows the window.
void show_manual_cb(int top, FILE* stream);
// Regenerates the manual and shows it again at the same place (after every option change).
void update_help();
// Shows the manual again with the base size of the option help_fontsize.
void set_help_fontsize();
// Applies the lift options to the viewer.
void set_help_sbattr();
// The viewer's scroll offset, -1 when the help window is not made or not shown.
int get_help_topline();
// The text of the help window's status line.
void help_status_label(const char* text);
// The status line's text; "" before the window is made.
const char* help_status_text();
// The help window's prompt, null before the window is made.
Query* help_query();
// Writes the manual's pictures to /tmp.
void save_images();

// The search field's keys (^G, Return, ^N, ^P, undo and redo of option edits, scrolling).
void keystroke_cb(QuelmWidget* field, int key);
// Where the help window is on the screen; false when it is not made or not shown.
bool help_window_place(int& x, int& y);
// Moves the help window, keeping its size (the saved state's restore).
void move_help_window(int x, int y);
