// The window's services to the file commands: the search of every tab of every window for a
// buffer that holds a file.
#include "shell/file_services.h"

#include <sys/stat.h>

#include <cstdint>

#include "shell/QuelmEdit.h"
#include "shell/tabs.h"
#include "widget/QuelmWidget.h"

namespace {

// The first buffer in any tab of any window whose file has this device and inode.
QuelmWidget* already_loaded(QuelmWidget*, uint64_t dev, uint64_t ino) {
  for (QuelmEdit* e = QuelmEdit::the_windows; e; e = e->next) {
    for (int i = 0; i < e->n_tabs(); i++) {
      QuelmWidget* w = e->tab_at(i)->widget;
      struct stat st;
      if (w && w->file_name && stat(w->file_name, &st) == 0 && uint64_t(st.st_dev) == dev &&
          uint64_t(st.st_ino) == ino)
        return w;
    }
  }
  return nullptr;
}

}  // namespace

void install_file_services(WindowServices& s) {
  s.already_loaded = already_loaded;
}
