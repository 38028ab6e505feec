// The windows' side of option editing from the manual (shell/option_editing_services.cpp).
#pragma once

// Points option editing's services at the help window, the colour chooser and the editor
// windows; also makes a configuration file's writable view stop option editing, and writes
// edited configuration files back at quit and on SIGTERM.
void install_option_editing_services();
