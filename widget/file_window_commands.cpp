// The file commands as the user runs them: the name from the text argument or asked of the
// window, the refusals, a file open in another buffer, the load into this pane or a new tab,
// and the look-up of the buffer that holds a file. What the window does for them (choosers,
// tabs, the banner) it does through WindowServices; the buffer's own work is in
// widget/file_commands.cpp.
#include <sys/stat.h>

#include <cstdint>

#include "widget/QuelmWidget.h"
#include "widget/window_services.h"

// ---- The buffer of a file already open ----

QuelmWidget* QuelmWidget::already_loaded_file(uint64_t dev, uint64_t ino) {
  return window_services.already_loaded(nullptr, dev, ino);
}

QuelmWidget* QuelmWidget::already_loaded(const char* name, int) {
  // An inode number alone names a file only within its device: the name gives both.
  struct stat st;
  if (!name || stat(name, &st) != 0) return nullptr;
  return already_loaded_file(uint64_t(st.st_dev), uint64_t(st.st_ino));
}
