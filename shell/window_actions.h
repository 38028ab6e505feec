// The window's part of the window and tab commands, installed with the other window services.
#pragma once

struct LayoutServices;

// Fills the widget's layout services with the window's own: its geometry and tabs, the
// splitter and the panes, closing, making and merging windows, the other windows.
void install_layout_services(LayoutServices& s);
