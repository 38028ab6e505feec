// The prompt line's options, with their values before any configuration is read.
#include "shell/Query.h"

unsigned int Query::fsel_text_colours[Query::N_FSEL_COLOURS] = {0, 0xd0000000, 0x0000f000,
                                                                0x30303000, 0xd030d000};
int Query::list_font_size = 12;
