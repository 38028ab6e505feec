// The installer of the program's mode services, above both the mode code that asks for them
// (modes/logic/mode_services.h) and the widget that answers some of them.
#pragma once

// Installs the program's services: the registry of EditorSettings, ModeInfo for mode blocks,
// the dictionary code, the toolkit's fonts and the widget's command table
// (widget/mode_services.cpp). Start-up does it once; tests and benchmarks do it in their set-up.
void install_mode_services();
