// Colouring a loaded text in steps, the widget's side: the load begins the pass, a view colours
// what it draws, the program's idle time colours the rest and settles the buffer, and whatever
// changes the buffer or reads its colours first has them made (the pass is in
// modes/logic/colouring.cpp).
#include <FL/Fl.H>

#include <algorithm>
#include <memory>
#include <vector>

#include "base/logic/process_state.h"
#include "modes/logic/QuelmMode.h"
#include "widget/QuelmWidget.h"
#include "widget/logic/page_layout.h"

namespace {

constexpr long STEP_BYTES = 1 << 20;  // coloured in one idle call: a few milliseconds
constexpr long MARGIN = 1 << 16;      // coloured beyond what is asked: the automaton reads ahead

// The sizes tests lower, as the process starts with them.
const size_t start_steps_from = QuelmWidget::colour_in_steps_from;
const size_t start_draw_reach = QuelmWidget::draw_reach;
const process_state::Reset sizes_reset(process_state::COLOURING, [] {
  QuelmWidget::colour_in_steps_from = start_steps_from;
  QuelmWidget::draw_reach = start_draw_reach;
});

// The views of the buffers coloured in steps, until their buffers are settled.
struct Loaded {
  std::unique_ptr<Fl_Widget_Tracker> view;
  bool settling = false;  // its settling pass was begun
  QuelmWidget* widget() const { return static_cast<QuelmWidget*>(view->widget()); }
};
std::vector<Loaded> loaded;
// The view of the buffer loaded while another one's pass was under way (it parked): the one
// whose colouring may have to begin again when that pass ends.
std::unique_ptr<Fl_Widget_Tracker> successor;

// The bytes a view draws: its page, and the miniature beside it after a wheel scroll.
bool shows(QuelmWidget* v, const unsigned char* from, const unsigned char* to) {
  if (!v->visible_r() || !v->buf_start || v->lines_dirty || v->n_lines < 1) return v->visible_r();
  int first = std::clamp(v->vshift - v->h() / 2, 0, v->n_lines);
  int last = std::clamp(v->vshift + v->visible_lines + v->h() / 2 + 2, 0, v->n_lines);
  return from < v->line_starts[last] && to >= v->line_starts[first];
}

void redraw_views(const unsigned char* start, const unsigned char* from, const unsigned char* to) {
  for (const Loaded& l : loaded) {
    QuelmWidget* w = l.widget();
    if (!w || w->buf_start != start) continue;
    if (shows(w, from, to)) w->redraw();
    if (w->twin && shows(w->twin, from, to)) w->twin->redraw();
  }
}

// Stops the steps of the views of the buffer at start (its colouring is over).
void forget_views(const unsigned char* start) {
  loaded.erase(std::remove_if(loaded.begin(), loaded.end(),
                              [start](const Loaded& l) {
                                return !l.widget() || l.widget()->buf_start == start;
                              }),
               loaded.end());
}

void when_idle(void*) {
  // A buffer whose colouring must begin again (see QuelmMode::take_colouring_restart).
  const unsigned int again = QuelmMode::take_colouring_restart();
  if (again != QuelmMode::NO_BUFFER && successor) {
    auto* w = static_cast<QuelmWidget*>(successor->widget());
    successor.reset();
    if (w && w->quelm_id == again) {
      w->colour_loaded_text();
      w->redraw();
      if (w->twin) w->twin->redraw();
      return;
    }
  }
  const unsigned char* start = QuelmMode::colouring_buffer();
  const unsigned char *from = nullptr, *to = nullptr;
  if (QuelmMode::colour_some(STEP_BYTES, from, to)) {
    redraw_views(start, from, to);
    if (!QuelmMode::colouring_pending()) {
      // A settling pass that ran to its end is not begun again.
      loaded.erase(std::remove_if(loaded.begin(), loaded.end(),
                                  [start](const Loaded& l) {
                                    return l.settling && l.widget() &&
                                           l.widget()->buf_start == start;
                                  }),
                   loaded.end());
    }
    return;
  }
  // Nothing under way: a buffer to settle (again, when something gave its pass up); the one
  // whose pass is parked waits for it.
  for (size_t i = loaded.size(); i-- > 0;) {
    QuelmWidget* w = loaded[i].widget();
    if (w && QuelmMode::colouring_parked(w->buf_start)) continue;
    // Another buffer waits for the parked pass to end: settling it now would finish that pass
    // at once, in idle time, before its settling is even known to be needed.
    if (w && QuelmMode::colouring_parked_for_another(w->quelm_id)) continue;
    if (w && w->main_mode &&
        w->main_mode->start_settling(w->quelm_id, w->buf_start, w->attr_start, w->buf_end)) {
      loaded[i].settling = true;
      return;
    }
    loaded.erase(loaded.begin() + long(i));
  }
  // Then the pass that gave way to the buffer loaded after it.
  for (const Loaded& l : loaded) {
    QuelmWidget* w = l.widget();
    if (w && QuelmMode::colouring_parked(w->buf_start)) {
      const unsigned char* text = w->buf_start;
      if (QuelmMode::colour_parked_some(STEP_BYTES, from, to)) redraw_views(text, from, to);
      // Its buffer is not settled: the next buffer's colouring came after it.
      if (!QuelmMode::colouring_parked(text)) forget_views(text);
      return;
    }
  }
  // A parked pass whose views are gone ends at once (the next call begins what it asks again).
  if (QuelmMode::colouring_parked()) {
    QuelmMode::finish_parked_colouring();
    return;
  }
  Fl::remove_idle(when_idle);
}

}  // namespace

void QuelmWidget::colour_loaded_text() {
  if (!main_mode) return;
  if (size_t(buf_end - buf_start) < colour_in_steps_from)
    main_mode->filter_buffer(this, buf_start, attr_start, buf_end);
  else
    main_mode->start_filter_buffer(this);
  // Whatever pass is parked now gave way to this text (loading it finished any other one).
  if (QuelmMode::colouring_parked()) successor = std::make_unique<Fl_Widget_Tracker>(this);
  colour_rest_in_steps();
}

void QuelmWidget::colour_rest_in_steps() {
  if (!buf_start || !QuelmMode::colouring_pending(buf_start)) return;
  bool known = false;
  for (Loaded& l : loaded) {
    if (l.widget() == this) {
      l.settling = false;
      known = true;
    }
  }
  if (!known) {
    loaded.push_back(Loaded{});
    loaded.back().view = std::make_unique<Fl_Widget_Tracker>(this);
  }
  if (!Fl::has_idle(when_idle)) Fl::add_idle(when_idle);
}

bool QuelmWidget::colouring_in_steps() {
  return Fl::has_idle(when_idle);
}

void QuelmWidget::colours_before_edit(const unsigned char* from, const unsigned char* to) {
  if (!monoline && buf_start && QuelmMode::colouring_parked(buf_start))
    QuelmMode::finish_parked_colouring();
  if (monoline || !buf_start || !QuelmMode::colouring_pending(buf_start)) return;
  QuelmMode::colouring_before_edit(buf_start, from, to);
}

void QuelmWidget::colours_for_page() {
  if (monoline || !buf_start) return;
  const bool parked = QuelmMode::colouring_parked(buf_start);
  if (!parked && !QuelmMode::colouring_pending(buf_start)) return;
  set_cur_line();
  make_lines();
  const int rows = page_layout::rows_in(h(), std::max(1, line_height));
  const int last = std::max(vshift, cur_line) + rows + h() / 2 + 2;
  const unsigned char* upto = line_starts[std::clamp(last, 0, n_lines)];
  const unsigned char* pos =
      parked ? QuelmMode::parked_position() : QuelmMode::colouring_position();
  if (pos && upto - pos > long(draw_reach)) return;
  colours_needed(upto);
}

void QuelmWidget::colours_needed(const unsigned char* upto) {
  if (!monoline && buf_start && QuelmMode::colouring_parked(buf_start))
    QuelmMode::colour_parked_through(buf_start,
                                     upto && buf_end - upto > MARGIN ? upto + MARGIN : nullptr);
  if (monoline || !buf_start || !QuelmMode::colouring_pending(buf_start)) return;
  if (upto)
    QuelmMode::colour_through(buf_start, buf_end - upto > MARGIN ? upto + MARGIN : buf_end);
  else
    QuelmMode::finish_colouring();
}
