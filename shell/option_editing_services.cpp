// What option editing asks of the windows: questions in the help window's prompt, the colour
// chooser, the configuration window that shows the edited files, and making a changed option
// visible in every window. install_option_editing_services() puts them in place.
#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/platform.h"
#include "modes/logic/QuelmMode.h"
#include "modes/logic/config_file.h"
#include "modes/logic/option_editing.h"
#include "shell/QuelmEdit.h"
#include "shell/Query.h"
#include "shell/daemon.h"
#include "shell/help_window.h"
#include "shell/option_editing_services.h"
#include "widget/window_services.h"

namespace {

// The window showing the edited configuration files (one tab per file), and a tracker of each
// file's view: the user may close them.
QuelmEdit* the_config_window = nullptr;
// A tracker that no longer exists means that slot's view widget was deleted.
std::unique_ptr<Fl_Widget_Tracker> view_tracker[ConfigFile::MAX_FILES];

// Returns false when there is no help prompt, when it is already asking something, when the prompt
// is deleted during show, or when show returns 0. For a file name, initial and pattern go in the
// file arguments; for other kinds, initial is the starting text.
bool ask(OptionQuestion kind, const char* label, const std::string& initial,
         const std::vector<std::string>& items, const char* pattern, std::string& answer) {
  Query* q = help_query();
  if (!q || q->running) return false;
  q->list_font.measure(Query::list_font_size);
  std::vector<char*> list;
  // A null-terminated array pointing into items; it is passed only for CHOICE and stays valid only
  // during the show call.
  for (const std::string& s : items) list.push_back(const_cast<char*>(s.c_str()));
  list.push_back(nullptr);
  // Any kind not named here is asked as TEXT.
  QueryType type = kind == OptionQuestion::NUMBER      ? NUMBER
                   : kind == OptionQuestion::FILE_NAME ? FILE_NAME
                   : kind == OptionQuestion::CHOICE    ? CHOICE
                                                       : TEXT;
  bool file = type == FILE_NAME;
  // The prompt may be deleted while show runs, so it is checked through the tracker before r is
  // used.
  Fl_Widget_Tracker alive(q);
  intptr_t r = q->show(label, type, file ? pattern : nullptr, file ? nullptr : initial.c_str(),
                       false, false, file ? initial.c_str() : nullptr,
                       type == CHOICE ? reinterpret_cast<void**>(list.data()) : nullptr, false);
  if (!alive.exists() || !r) return false;
  answer = reinterpret_cast<const char*>(r);
  return true;
}

const char* edit_rgb(const char* label, unsigned* c1, unsigned* c2) {
  return QuelmWidget::window_services.popups.edit_rgb(label, c1, c2);
}

// The view of slot i, or null when it was closed.
QuelmWidget* view_of(int i) {
  if (i < 0 || i >= ConfigFile::MAX_FILES) return nullptr;
  // The slot is cleared when its tracker says the widget is gone, or when the widget's window is
  // no longer live. Later calls then see null rather than a stale pointer.
  if (!view_tracker[i] || !view_tracker[i]->exists()) ConfigFile::cf_quelm[i] = nullptr;
  QuelmWidget* w = ConfigFile::cf_quelm[i];
  if (w && !QuelmEdit::is_live(w->parent_edit)) w = ConfigFile::cf_quelm[i] = nullptr;
  return w;
}

void ensure_view(int i) {
  // Nothing happens for a slot outside the edited files, or for one that still has a view.
  if (i < 0 || i >= ConfigFile::n_cf_files || view_of(i)) return;
  QuelmWidget* w = nullptr;
  // The first view makes a new window and uses its initial widget. Later views are added as tabs
  // of that window, as long as it is still live.
  if (!QuelmEdit::is_live(the_config_window)) {
    the_config_window = QuelmEdit::new_window(-1, 0, nullptr);
    if (!the_config_window) return;
    w = the_config_window->widget;
    if (the_config_window->window) the_config_window->window->show();
  } else {
    w = QuelmEdit::add_tab(nullptr, the_config_window, nullptr);
  }
  if (!w) return;
  // Views are read only and marked as configuration files; show_file lifts read_only only while it
  // loads.
  w->read_only = 1;
  w->is_config_file = 1;
  ConfigFile::cf_quelm[i] = w;
  view_tracker[i].reset(new Fl_Widget_Tracker(w));
}

void show_file(int i, int line) {
  if (i < 0 || i >= ConfigFile::n_cf_files) return;
  ensure_view(i);
  QuelmWidget* w = view_of(i);
  if (!w) return;
  w->read_only = 0;
  // load_file_cmd takes a non-const char*, so a local copy of the name is passed.
  std::string path = ConfigFile::cf_files[i]->file_name;
  w->load_file_cmd(0, const_cast<char*>(path.c_str()));
  // The view may be gone after loading, so it is checked again before it is used.
  if (!view_of(i)) return;
  w->numarg_given = 1;
  w->goto_line(line, nullptr);
  w->numarg_given = 0;
  // The freshly loaded text is not marked as changed, neither in the widget nor in its window.
  w->modified = 0;
  w->read_only = 1;
  w->is_config_file = 1;
  if (QuelmEdit* e = w->parent_edit) {
    e->set_modified(false);
    if (e->window) e->window->redraw();
  }
  w->redraw();
  // The keyboard goes back to the manual, where the edit was made.
  if (Query* q = help_query())
    if (Fl_Window* top = q->top_window()) top->show();
}

void redraw_current(QuelmEdit* e) {
  if (e->widget) e->widget->redraw();
}

void show_global_changes_effect(void* var) {
  using WO = WidgetOptions;
  // The changed option is known by its address; every window is visited and only the branch for
  // that variable acts. The GUI background options do nothing here.
  for (QuelmEdit* e = QuelmEdit::the_windows; e; e = e->next) {
    if (var == &QuelmEdit::gui_font_size) {
      e->change_gui_fontsize();
    } else if (var == &QuelmEdit::gui_foreground) {
      e->change_gui_foreground();
    } else if (var == &QuelmEdit::gui_background || var == &QuelmEdit::inactive_gui_background) {
      // shown as windows are made
    } else if (var == &WO::default_monoline_font_size || var == &WO::mono_background_colour ||
               var == &WO::mono_foreground_colour) {
      // The monoline options apply only to a window's prompt edit line; windows without one are
      // skipped.
      QuelmWidget* line = e->prompt ? e->prompt->edit_line : nullptr;
      if (!line) continue;
      if (var == &WO::default_monoline_font_size)
        line->set_font_size_1(WO::default_monoline_font_size);
      if (var == &WO::mono_background_colour) line->background = WO::mono_background_colour;
      if (var == &WO::mono_foreground_colour) line->colours[0] = WO::mono_foreground_colour;
      line->redraw();
    } else if (var == &QuelmEdit::help_font_size) {
      set_help_fontsize();
    } else if (var == &WO::lift_width || var == &WO::lift_motion_colour ||
               var == &WO::lift_background || var == &WO::lift_colour ||
               var == &WO::lift_always_visible || var == &WO::active_lift_colour) {
      // This is called once for each window, and that window's current widget is redrawn.
      set_help_sbattr();
      redraw_current(e);
    } else {
      // All remaining options apply to every pane of windows that have a tab bar.
      if (!e->tab_bar) continue;
      e->each_pane([var](QuelmWidget* w) {
        if (var == &WO::default_background_colour) {
          w->background = WO::default_background_colour;
        } else if (var == &WO::default_foreground_colour) {
          w->colours[0] = WO::default_foreground_colour;
        } else if (var == &WO::default_fold_mark_colour) {
          w->colours[1] = WO::default_fold_mark_colour;
        } else if (var == &WO::default_font_size) {
          w->set_font_size(WO::default_font_size);
        } else if (var == &WO::default_selection_colour) {
          w->selection_colour = WO::default_selection_colour;
          w->selection_border_colour = WO::default_selection_border_colour;
        } else if (var == &WO::default_highlight_colour) {
          w->highlight_colour = WO::default_highlight_colour;
          w->highlight_border_colour = WO::default_highlight_border_colour;
        } else {
          const unsigned* marks[4] = {&WO::misspell_colour, &WO::mult_spell_colour,
                                      &WO::accented_colour, &WO::alt_lang_colour};
          for (int k = 0; k < 4; k++) {
            if (var != marks[k]) continue;
            // The low byte holds the line style and the rest the colour, stored at index k + 1.
            // For example, 0xFF000003 gives colour 0xFF000000 and style 3.
            w->mark_colours[k + 1] = *marks[k] & ~0xFFu;
            w->mark_line_styles[k + 1] = *marks[k] & 0xFF;
          }
        }
        w->redraw();
      });
    }
  }
}

void reinstall_modes() {
  for (QuelmEdit* e = QuelmEdit::the_windows; e; e = e->next) {
    if (!e->tab_bar) continue;
    e->each_pane([](QuelmWidget* w) {
      // The mode is set again with its second argument true, which applies its current settings to
      // the pane.
      if (w->mode) w->set_mode(w->mode, true);
      w->redraw();
    });
  }
}

std::vector<std::string> toolkit_fonts() {
  static std::vector<std::string> names;
  static bool listed = false;
  // The list is built once and kept. When the display cannot be opened, an empty list is returned
  // and the next call tries again.
  if (listed || !platform::open_display()) return names;
  listed = true;
  int n = Fl::set_fonts("*-");
  size_t total = 0;
  for (int i = 0; i < n; i++) {
    int attr = 0;
    const char* name = Fl::get_font_name(static_cast<Fl_Font>(i), &attr);
    std::string s = name ? name : "";
    // The list is cut when the names would pass 64 bytes a font on average.
    total += s.size() + 1;
    // With 10 fonts the names may take at most 640 bytes, counting one extra byte per name.
    if (total > size_t(64) * static_cast<size_t>(n)) break;
    names.push_back(s);
  }
  return names;
}

void config_writable(QuelmWidget*) {
  // The widget is ignored; configuration editing is switched off for all.
  QuelmMode::allow_edit_config = false;
}

void window_closing(QuelmEdit* e) {
  // The config window is forgotten here, so the next ensure_view makes a new one.
  if (e == the_config_window) the_config_window = nullptr;
}

}  // namespace

// Fills option_editing_services with the functions above, and registers the hooks for writing the
// configuration back and for closing windows.
void install_option_editing_services() {
  OptionEditingServices& s = option_editing_services;
  s.ask = ask;
  s.edit_rgb = edit_rgb;
  s.status = help_status_label;
  s.update_help = update_help;
  s.ensure_view = ensure_view;
  s.show_file = show_file;
  s.show_global_changes_effect = show_global_changes_effect;
  s.reinstall_modes = reinstall_modes;
  s.toolkit_fonts = toolkit_fonts;
  QuelmWidget::window_services.editor.config_writable = config_writable;
  startup_seams.write_back_config = ConfigFile::update;
  QuelmEdit::add_closing_listener(window_closing);
}
