#include "shell/QuelmEdit.h"

QuelmEdit* QuelmEdit::make_wall_chart(QuelmMode* mode) {
  (void)mode;
  return nullptr;
}
