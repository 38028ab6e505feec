// Editing options from the manual: the editors of global and mode options.
#include <cstdio>

#include "modes/QuelmMode.h"

bool QuelmMode::allow_edit_config = true;

void QuelmMode::edit_global_option(char* name) { (void)name; }

void QuelmMode::edit_mode_option(QuelmMode* mode, int row, char* file, int line) {
  (void)mode, (void)row, (void)file, (void)line;
}

char* QuelmMode::get_mode_option_value(int row, char* buf) {
  (void)row;
  buf[0] = 0;
  return buf;
}

char* QuelmMode::rgb_option2string(char* buf, unsigned int c, unsigned int* c2) {
  if (c2)
    snprintf(buf, 32, "#%6.6x #%6.6x", c >> 8, *c2 >> 8);
  else
    snprintf(buf, 32, "#%6.6x", c >> 8);
  return buf;
}
