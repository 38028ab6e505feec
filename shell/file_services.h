// The window's part of the file commands, installed with the other window services.
#pragma once

struct WindowServices;

// Fills the "Files" entries of s (and the look-up of a file already open) with the window's
// own: the prompt line and the platform's chooser, the search of every tab, the banner.
void install_file_services(WindowServices& s);
