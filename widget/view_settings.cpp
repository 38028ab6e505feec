// Commands of the view that ask little of the window: moving between panes and tabs, the font
// size, insert or replace, read only, wrap. What the window shows of them it does through
// WindowServices.
#include <FL/Fl.H>

#include <string>
#include <vector>

#include "modes/logic/QuelmMode.h"
#include "widget/QuelmWidget.h"
#include "widget/window_services.h"

// Focus moves to the other pane only when a twin exists; the command returns false in both cases.
bool QuelmWidget::toggle_pane(int, void*) {
  if (twin) twin->take_focus();
  return false;
}

bool QuelmWidget::select_next_tab(int, void*) {
  // The true argument asks the layout for the following tab. When select_tab finds none, the user
  // is told and false is returned.
  if (window_services.layout.select_tab(this, true)) return true;
  message("No next tab");
  return false;
}

bool QuelmWidget::select_prev_tab(int, void*) {
  if (window_services.layout.select_tab(this, false)) return true;
  message("No previous tab");
  return false;
}

// The widget's own size is set first, so that the layout already sees the new size when it is told
// of the change.
void QuelmWidget::set_font_size(int size) {
  set_font_size_1(size);
  window_services.layout.font_size_changed(this);
}

bool QuelmWidget::change_fontsize(int, void* arg) {
  int step = 1;
  // Run from a key, the size always grows by one. With a text argument, a leading '+' grows it and
  // anything else shrinks it: "+2" gives +1, while "-" or an empty string gives -1.
  if (!CommandArg::is_key(arg)) {
    std::string a = get_arg(arg);
    step = !a.empty() && a[0] == '+' ? 1 : -1;
  }
  set_font_size(font_size + step);
  message("font size = %d", font_size);
  return true;
}

bool QuelmWidget::toggle_replace_mode(int, void*) {
  // Only this pane's flag flips. The twin keeps its own mode, and the banner redraws its buttons.
  replace_mode = !replace_mode;
  window_services.banner.buttons_changed(this);
  message(replace_mode ? "Replace mode" : "Insert mode");
  return false;
}

bool QuelmWidget::toggle_read_only(int, void*) {
  read_only = !read_only;
  // Both panes are kept at the same read-only state.
  if (twin) twin->read_only = read_only;
  window_services.banner.read_only_changed(this);
  message(read_only ? "Read only buffer" : "Read/Write buffer");
  // Only the change to writable is reported for a config file; making it read only reports
  // nothing.
  if (is_config_file && !read_only) window_services.editor.config_writable(this);
  return false;
}

void QuelmWidget::toggle_wrap() {
  // The first view holds the wrap state for both panes, whichever pane ran the command. The new
  // value is the inverse of the first view's flag and is copied to the twin.
  QuelmWidget* first = is_second_view && twin ? twin : this;
  unsigned char v = !first->auto_wrap;
  first->auto_wrap = v;
  if (first->twin) first->twin->auto_wrap = v;
  // Folded lines are undone only when wrapping is turned off. Both panes then restart at
  // horizontal offset 0 and are marked for a full refresh.
  if (!v) first->unfold_buffer();
  first->hscroll = 0;
  first->need_refresh = 1;
  if (first->twin) {
    first->twin->hscroll = 0;
    first->twin->need_refresh = 1;
  }
  window_services.banner.buttons_changed(first);
  first->redraw();
  if (first->twin) first->twin->redraw();
}

bool QuelmWidget::toggle_auto_mode(int, void*) {
  QuelmWidget* first = is_second_view && twin ? twin : this;
  bool forced = false;
  QuelmMode* m = nullptr;
  // The banner decides whether to switch. It reports through forced which case applies, and may
  // supply the mode in m. A false result leaves everything unchanged.
  if (!window_services.banner.switch_fundamental(this, first->main_mode, forced, m)) return false;
  if (forced) {
    // With no mode supplied, forcing falls back to fundamental_mode, and enabling auto mode falls
    // back to the first view's current main mode.
    if (!m) m = fundamental_mode;
    message("Fundamental mode forced");
  } else {
    if (!m) m = first->main_mode;
    message("Auto mode enabled");
  }
  // When there is still no mode, the command ends successfully without touching the panes.
  if (!m) return true;
  first->set_mode(m, true);
  if (first->twin) first->twin->set_mode(m, false);
  first->follow_mode_charset();
  // The whole buffer, from buf_start to buf_end, is coloured again under the new mode.
  m->colorise_buffer(first->buf_start, first->attr_start, first->buf_end, 0, true);
  first->redraw();
  if (first->twin) first->twin->redraw();
  return true;
}

bool QuelmWidget::select_window(int, void* arg) {
  std::vector<std::string> names = window_services.layout.other_windows(this);
  if (names.empty()) return false;
  std::string answer;
  // A text argument names the window directly and skips the prompt.
  if (!CommandArg::is_key(arg)) {
    answer = get_arg(arg);
    take_focus();
  } else {
    // The tracker tells whether this widget was deleted while the prompt was open. Without it,
    // take_focus could run on a freed widget.
    Fl_Widget_Tracker alive(this);
    int k = window_services.prompts.choice_prompt(this, "Select Window:", names);
    if (!alive.exists()) return false;
    take_focus();
    // An out-of-range choice, such as -1, leaves answer empty, so the command returns false.
    if (k >= 0 && size_t(k) < names.size()) answer = names[size_t(k)];
  }
  if (answer.empty()) return false;
  return window_services.layout.raise_window(this, answer);
}
