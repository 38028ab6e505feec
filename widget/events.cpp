// Mouse, keyboard and clipboard events of the editing widget.
#include "widget/QuelmWidget.h"

int QuelmWidget::handle(int event) { return Fl_Widget::handle(event); }
