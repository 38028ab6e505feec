// The emoji and symbol pickers in the prompt line: a picture grid or a list that stays open
// while its items are clicked.
#include <FL/Fl.H>

#include <algorithm>
#include <vector>

#include "shell/Query.h"
#include "shell/prompt_hooks.h"
#include "widget/QuelmWidget.h"
#include "widget/window_services.h"

namespace {

// The pickers open now, each with the widget that asked (its tracker forgets a widget
// freed while the picker is up) and the widget's own pick.
struct OpenPicker {
  Fl_Widget_Tracker* asker;
  void (*pick)(QuelmWidget*, int);
};
std::vector<OpenPicker>& open_pickers() {
  static std::vector<OpenPicker> list;
  return list;
}

// The prompt's click on item i, for the widget that asked: only a widget that still lives
// gets it.
void picker_click(QuelmWidget* client, int i) {
  if (!client) return;
  for (const OpenPicker& p : open_pickers()) {
    if (p.asker->widget() == client) {
      p.pick(client, i);
      return;
    }
  }
}

void prompt_line_picker(QuelmWidget* w, const PickerRequest& r) {
  Query* q = Query::of_widget(w);
  if (!q || q->edit_line == w || q->running || !r.items || !r.pick) return;
  Fl_Widget_Tracker alive(q), asker(w);
  open_pickers().push_back({&asker, r.pick});
  q->client = w;
  q->passthrough = picker_click;
  // A list font already very small stays as it is.
  q->list_font_boost = Query::list_font_size < -6 ? 0 : r.list_font_boost;
  // A click answers at once, through the passthrough, and leaves the list up.
  q->show(r.label, r.grid ? IMAGE_GRID : CHOICE, nullptr, nullptr, true, false, nullptr, r.items,
          true);
  auto& list = open_pickers();
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&asker](const OpenPicker& p) { return p.asker == &asker; }),
             list.end());
  if (!alive.exists()) return;
  q->passthrough = nullptr;
  q->client = nullptr;
  q->items = nullptr;  // the caller's list dies with its picker
  q->list_font_boost = 0;
  if (asker.exists()) Fl::focus(w);
}

}  // namespace

void install_picker_prompt() {
  QuelmWidget::window_services.prompts.picker_prompt = prompt_line_picker;
}
