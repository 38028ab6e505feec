// Quitting and restarting the editor: the window code knows the other windows and the daemon.
#include "widget/QuelmWidget.h"
#include "widget/window_services.h"

bool QuelmWidget::quit_the_editor(int, void*) {
  window_services.editor.quit_editor(this, false);
  return false;
}

bool QuelmWidget::restart_the_editor(int, void*) {
  window_services.editor.quit_editor(this, true);
  return false;
}
