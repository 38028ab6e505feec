// The window's part of the window and tab commands, installed with the other window services.
#pragma once

struct WindowServices;

// Fills the "Windows and tabs" entries of s with the window's own: its geometry and tabs, the
// splitter and the panes, closing, making and merging windows.
void install_window_actions(WindowServices& s);
