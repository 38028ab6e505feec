// The widget's services without a window: what the widget does when no window offers more.
#include "widget/window_services.h"

#include <FL/fl_ask.H>

#include "base/logic/clock.h"

// The one shared set of services: each group's constructor fills it with the defaults below, and
// every call through it uses whatever the window code or a test has put in since.
WindowServices QuelmWidget::window_services;

// The prompts all answer as if cancelled (false, -1 or null), so each caller takes its cancel
// path. Messages go nowhere. notice passes its text through "%s", so a '%' in it is printed as is.
PromptServices::PromptServices()
    : show_message([](QuelmWidget*, const char*) {}),
      text_prompt([](QuelmWidget*, const char*, bool, std::string&) { return false; }),
      choice_prompt([](QuelmWidget*, const char*, const std::vector<std::string>&) { return -1; }),
      pick_prompt([](QuelmWidget*, const char*, const std::vector<std::string>&) { return -1; }),
      key_prompt([](QuelmWidget*) -> const char* { return nullptr; }),
      search_prompt(
          [](QuelmWidget*, const QuelmWidget::SearchPrompt&, std::string&) { return false; }),
      yes_no_prompt([](QuelmWidget* w, const char* question, bool) {
        std::string answer;
        // The call goes through the installed text_prompt, looked up at call time. A window's
        // prompt line therefore answers the question once it is installed, while the default makes
        // every question answer no. yes_by_default is not used here.
        if (!QuelmWidget::window_services.prompts.text_prompt(w, question, false, answer))
          return false;
        // For example, "yes" or "Y" gives true, but "no", "ok" or an empty answer gives false.
        return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
      }),
      name_prompt([](QuelmWidget*, const char*, const std::vector<std::string>&, std::string&) {
        return false;
      }),
      picker([](QuelmWidget* w, bool emoji) { emoji ? w->insert_emoji() : w->insert_symbol(); }),
      picker_prompt([](QuelmWidget*, const PickerRequest&) {}),
      measure_list_font([](QuelmWidget*) {}),
      notice([](const char* text) { fl_choice("%s", "Close", nullptr, nullptr, text); }) {}

// There is no banner to update, so each service does nothing except reset_modified. That one still
// clears the buffer's modified flag, so saving and quitting see the right state without a window.
BannerServices::BannerServices()
    : focus_changed([](QuelmWidget*, bool) {}),
      macro_indicator([](QuelmWidget*, bool) {}),
      mode_button([](QuelmWidget*) {}),
      mode_label([](QuelmWidget*, const char*) {}),
      mode_installed([](QuelmWidget*) {}),
      show_spelling([](QuelmWidget*) {}),
      forces_fundamental([](QuelmWidget*) { return false; }),
      switch_fundamental([](QuelmWidget*, QuelmMode*, bool&, QuelmMode*&) { return false; }),
      reset_modified([](QuelmWidget* w) { w->modify_buffer(false); }),
      buttons_changed([](QuelmWidget*) {}),
      read_only_changed([](QuelmWidget*) {}) {}

// Both choosers return -1, which is neither a name nor a cancel, so the caller asks for the name
// itself. tab_count returns 1, so the widget counts as its own single tab.
FileServices::FileServices()
    : choose_file_to_read([](QuelmWidget*, const char*, const char*, std::string&) { return -1; }),
      choose_file_to_write([](QuelmWidget*, const char*, const char*, const char*, const char*,
                              std::string&) { return -1; }),
      open_dropped_file([](QuelmWidget* w, const std::string& path) {
        // read_file takes a non-const char*, hence the cast. The string must stay alive for the
        // whole call.
        w->read_file(0, const_cast<char*>(path.c_str()));
      }),
      find_other_buffer([](QuelmWidget*, const char*, bool&) -> QuelmWidget* { return nullptr; }),
      already_loaded([](QuelmWidget*, uint64_t, uint64_t) -> QuelmWidget* { return nullptr; }),
      show_buffer([](QuelmWidget*, bool) {}),
      file_loaded([](QuelmWidget*) {}),
      tab_count([](QuelmWidget*) { return 1; }),
      place_window([](QuelmWidget*, int, int, int, int) {}),
      show_window([](QuelmWidget*) {}) {}

// With no window, window_geometry returns false and add_tab returns null. Every other layout
// change is ignored.
LayoutServices::LayoutServices()
    : window_geometry([](QuelmWidget*, WindowGeometry&) { return false; }),
      font_size_changed([](QuelmWidget*) {}),
      window_pane([](QuelmEdit*) -> QuelmWidget* { return nullptr; }),
      split_view([](QuelmWidget*) {}),
      join_views([](QuelmWidget*, QuelmWidget*) {}),
      tab_drag([](QuelmWidget*, int, int, int) {}),
      select_tab([](QuelmWidget*, bool) { return false; }),
      add_tab([](QuelmWidget*) -> QuelmWidget* { return nullptr; }),
      remove_tab([](QuelmWidget*) {}),
      close_window([](QuelmWidget*, int) { return false; }),
      new_window([](QuelmWidget*) {}),
      tab_to_window([](QuelmWidget*) { return false; }),
      windows_to_merge([](QuelmWidget*) { return std::vector<std::string>(); }),
      merge_window([](QuelmWidget*, const std::string&) { return false; }),
      other_windows([](QuelmWidget*) { return std::vector<std::string>(); }),
      raise_window([](QuelmWidget*, const std::string&) { return false; }) {}

// popup_menu_key returns 0, meaning the menu is closed. popup_choices returns false, so the caller
// offers the items another way. edit_rgb returns null, which counts as cancelled.
PopupServices::PopupServices()
    : popup_menu_key([](QuelmWidget*, int) { return 0; }),
      draw_popup_menu([](QuelmWidget*) {}),
      free_popup_menu([](MenuQuelm*) {}),  // no menu is made without a window
      popup_choices([](QuelmWidget*, const std::vector<std::string>&, int, int, size_t,
                       const std::string&,
                       void (*)(QuelmWidget*, size_t, const std::string&, const std::string&)) {
        return false;
      }),
      edit_rgb([](const char*, unsigned*, unsigned*) -> const char* { return nullptr; }) {}

// Only the clock is real, so click counting still works without a window. Quitting, saving state
// and showing pages do nothing.
EditorServices::EditorServices()
    : event_time_ms([] { return clocks::current_time_ms(); }),
      quit_editor([](QuelmWidget*, bool) {}),
      save_state([] {}),
      show_manual([] {}),
      show_explanation([](QuelmWidget*, const std::string&, int, int, int, int) {}),
      config_writable([](QuelmWidget*) {}) {}

// The widget's test seams, shared in the same way as window_services.
TestSeams QuelmWidget::test_seams;
