// The on-disk undo log of a buffer: one record per change, each with a
// back-pointer, and a Command record opening every step.
#include <cstring>

#include "modes/QuelmMode.h"
#include "widget/QuelmWidget.h"

void QuelmWidget::undo_write_block(int type, int offset, const unsigned char* text, int n,
                                   const unsigned char* attrs) {
  if (monoline || undo_off || !undo_fp) return;
  long here = ftell(undo_fp);
  uint64_t r = here < 0 ? 0 : uint64_t(here);
  int32_t t = type, cl = cur_line, gc = goal_column, off = offset, len = n;
  unsigned char mod = modified;
  const QuelmMode* mm = main_mode;
  fwrite(&t, 4, 1, undo_fp);
  fwrite(&mod, 1, 1, undo_fp);
  fwrite(&cl, 4, 1, undo_fp);
  fwrite(&gc, 4, 1, undo_fp);
  fwrite(&off, 4, 1, undo_fp);
  fwrite(&mm, 8, 1, undo_fp);
  fwrite(&len, 4, 1, undo_fp);
  if (n > 0 && text) {
    if (attrs) {
      // Soft breaks are logged as the spaces they stand for.
      for (int i = 0; i < n; i++) {
        unsigned char c = text[i];
        if (c == '\n' && attrs[i] == StyleAttr::SOFT_BREAK) c = ' ';
        fputc(c, undo_fp);
      }
    } else {
      fwrite(text, 1, size_t(n), undo_fp);
    }
  }
  fwrite(&r, 8, 1, undo_fp);
  fflush(undo_fp);
  long end = ftell(undo_fp);
  undo_end = end < 0 ? 0 : uint64_t(end);
  if (twin) twin->undo_end = undo_end;
}
