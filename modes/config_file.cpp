#include "modes/config_file.h"

void ConfigFile::update() {}
bool ConfigFile::undo() { return false; }
bool ConfigFile::redo() { return false; }
