// The window's services to the editing widget: install_window_services() fills every role of
// WindowServices, each from its own installer; the prompts and status and the editor around
// the windows (the event clock, quitting, the manual, a key's explanation) are here.
#include <FL/Fl.H>

#include <cstdint>
#include <string>
#include <vector>

#include "base/logic/clock.h"
#include "base/platform.h"
#include "help/QuelmHTML.h"
#include "help/explain_window.h"
#include "shell/MenuQuelm.h"
#include "shell/QuelmEdit.h"
#include "shell/Query.h"
#include "shell/daemon.h"
#include "shell/file_services.h"
#include "shell/help_window.h"
#include "shell/window_actions.h"
#include "shell/window_banner.h"
#include "widget/QuelmWidget.h"

namespace {

// The live window of a pane, or null (a pane being freed has none).
QuelmEdit* window_of(QuelmWidget* w) {
  QuelmEdit* e = w ? w->parent_edit : nullptr;
  return QuelmEdit::is_live(e) ? e : nullptr;
}

void status_sink(QuelmWidget* w, const char* text) {
  if (QuelmEdit* e = window_of(w)) e->set_status(text);
}

// The prompt line's question (it offers "Yes", or "No"); without one, the text prompt's.
bool yes_no_prompt(QuelmWidget* w, const char* question, bool yes_by_default) {
  QuelmEdit* e = w->parent_edit;
  if (!e || !e->prompt) return WindowServices().prompts.yes_no_prompt(w, question, yes_by_default);
  Fl_Widget_Tracker alive(w);
  bool yes = e->prompt->ask_yes_no(question, yes_by_default);
  if (alive.exists()) w->take_focus();
  return yes;
}

void measure_list_font(QuelmWidget* w) {
  QuelmEdit* e = window_of(w);
  if (e && e->prompt) e->prompt->list_font.measure(Query::list_font_size);
}

// The prompt line's choice, answered by the text of the line: a name typed or picked.
bool name_prompt(QuelmWidget* w, const char* prompt, const std::vector<std::string>& names,
                 std::string& answer) {
  QuelmEdit* e = window_of(w);
  if (!e || !e->prompt) return false;
  std::vector<void*> items;
  for (const std::string& n : names) items.push_back(const_cast<char*>(n.c_str()));
  items.push_back(nullptr);
  Fl_Widget_Tracker alive(w);
  Query* q = e->prompt;
  q->client = w;
  const char* got = reinterpret_cast<const char*>(
      q->show(prompt, CHOICE, nullptr, nullptr, false, false, nullptr, items.data(), false));
  if (!alive.exists() || !QuelmEdit::is_live(e)) return false;
  q->client = nullptr;
  q->items = nullptr;  // the list dies here
  Fl::focus(w);
  if (!got) return false;
  answer = got;
  return true;
}

// Click counting reads the X server's time of the press, not the time it was handled: clicks
// that wait in a queue keep their real interval. Other calls (and events made up by tests)
// read the time of day, moved into the server's clock by the offset seen at the first press.
int64_t event_clock() {
  const int64_t now = clocks::current_time_ms();
  static bool have_offset = false;
  static int64_t offset = 0;
  long long x = platform::x_button_event_time_ms();
  if (x < 0) return now;
  if (!have_offset) {
    have_offset = true;
    offset = now - x;
  }
  return x + offset;
}

// A "$$n" link of the manual: the wall chart of the n-th registered mode.
void open_wall_chart(int n) {
  if (n >= 0 && n < QuelmEdit::n_modes && QuelmEdit::the_modes[n])
    QuelmEdit::make_wall_chart(QuelmEdit::the_modes[n]);
}

// Quitting asks about modified buffers; restarting does not.
void quit_editor(QuelmWidget* w, bool restart) {
  quelmd::quit_quelmd(restart, w->parent_edit, restart);
}

// The prompt line's dialogs come from the prompt line; the window adds its status box, its
// question, its name choice and the measure of its list.
void install_prompt_services(PromptServices& s) {
  Query::install_hooks();
  s.show_message = status_sink;
  s.yes_no_prompt = yes_no_prompt;
  s.name_prompt = name_prompt;
  s.measure_list_font = measure_list_font;
}

void install_editor_services(EditorServices& s) {
  s.event_time_ms = event_clock;
  s.quit_editor = quit_editor;
  s.show_manual = [] { show_manual_cb(-1, nullptr); };
  s.show_explanation = show_key_explanation;
}

}  // namespace

void install_window_services() {
  WindowServices& s = QuelmWidget::window_services;
  install_prompt_services(s.prompts);
  install_banner_services(s.banner);
  install_file_services(s.files);
  install_layout_services(s.layout);
  // The pop-up menu over the text and the colour chooser.
  install_menu_services();
  install_editor_services(s.editor);
  QuelmHTML::link_actions.open_wall_chart = open_wall_chart;
}
