// The window's part of the file commands, installed with the other window services.
#pragma once

struct FileServices;

// Fills the widget's file services with the window's own: the prompt line's and the
// platform's choosers, opening a dropped file, the search of every tab, the banner after a
// load, the window's tabs and place.
void install_file_services(FileServices& s);
