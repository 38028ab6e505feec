// The prompt line of a window; for now only its option statics, the class grows later.
#pragma once

class Query {
 public:
  // ======== Options (shell/Query_options.cpp; set by the configuration) ========
  static constexpr int N_FSEL_COLOURS = 5;
  // List colours by entry kind: 1 executable, 2 directory, 3 plain file, 4 unmatched name.
  static unsigned int fsel_text_colours[N_FSEL_COLOURS];
  static int list_font_size;
};
