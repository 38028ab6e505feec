// Drawing of the page: gutter, text rows, cursor and scrolling.
#include <FL/fl_draw.H>

#include "widget/QuelmWidget.h"

void QuelmWidget::draw() {
  fl_color(Fl_Color(background));
  fl_rectf(x(), y(), w(), h());
}
