// Syntax colouring of buffers by their mode.
#include "modes/QuelmMode.h"

void QuelmMode::filter_buffer(QuelmWidget*, unsigned char*, unsigned char*, unsigned char*) {}

void QuelmMode::filter_curline(QuelmWidget*, unsigned char*, unsigned char*, unsigned char*,
                               unsigned char*) {}
