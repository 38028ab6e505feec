// The colouring entry points that take the widget: its buffer's number, directory and status
// line go to the toolkit-free colouring (modes/logic/colouring.cpp). They read the widget, so
// they live with it, above the modes.
#include "modes/logic/QuelmMode.h"
#include "widget/QuelmWidget.h"

namespace {

void widget_message(void* w, const char* text) {
  static_cast<QuelmWidget*>(w)->message("%s", text);
}

}  // namespace

void QuelmMode::filter_buffer(QuelmWidget* w, unsigned char* start, unsigned char* attr,
                              unsigned char* end) {
  if (!w) return;
  filter_text(w->quelm_id, w->cur_dir, start, attr, end, widget_message, w);
}

void QuelmMode::start_filter_buffer(QuelmWidget* w) {
  if (!w) return;
  start_filter_text(w->quelm_id, w->cur_dir, w->buf_start, w->attr_start, w->buf_end,
                    widget_message, w, true);
}

void QuelmMode::filter_edit(QuelmWidget* w, unsigned char* start, unsigned char* attr,
                            unsigned char* end, unsigned char* from, unsigned char* to,
                            bool in_steps) {
  if (!w) return;
  filter_range(w->quelm_id, w->cur_dir, start, attr, end, from, to, widget_message, w, in_steps);
}

void QuelmMode::filter_curline(QuelmWidget* w, unsigned char* point, unsigned char* attr_point,
                               unsigned char* end, unsigned char* start, unsigned char* from,
                               unsigned char* to) {
  if (!point || !attr_point || !start || point < start) return;
  filter_line(point, start, attr_point - (point - start), end, from, to,
              w ? w->quelm_id : NO_BUFFER);
}
