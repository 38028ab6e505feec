// The widget's services without a window: what the widget does when no window offers more.
#include "widget/window_services.h"

#include <FL/fl_ask.H>

#include "base/logic/clock.h"

WindowServices QuelmWidget::window_services;

WindowServices::WindowServices()
    : show_message([](QuelmWidget*, const char*) {}),
      text_prompt([](QuelmWidget*, const char*, bool, std::string&) { return false; }),
      choice_prompt([](QuelmWidget*, const char*, const std::vector<std::string>&) { return -1; }),
      pick_prompt([](QuelmWidget*, const char*, const std::vector<std::string>&) { return -1; }),
      key_prompt([](QuelmWidget*) -> const char* { return nullptr; }),
      search_prompt(
          [](QuelmWidget*, const QuelmWidget::SearchPrompt&, std::string&) { return false; }),
      edit_rgb([](const char*, unsigned*, unsigned*) -> const char* { return nullptr; }),
      notice([](const char* text) { fl_choice("%s", "Close", nullptr, nullptr, text); }),
      open_dropped_file([](QuelmWidget* w, const std::string& path) {
        w->read_file(0, const_cast<char*>(path.c_str()));
      }),
      tab_drag([](QuelmWidget*, int, int, int) {}),
      popup_menu_key([](QuelmWidget*, int) { return 0; }),
      draw_popup_menu([](QuelmWidget*) {}),
      free_popup_menu([](MenuQuelm*) {}),  // no menu is made without a window
      popup_choices([](QuelmWidget*, const std::vector<std::string>&, int, int, size_t,
                       const std::string&,
                       void (*)(QuelmWidget*, size_t, const std::string&, const std::string&)) {
        return false;
      }),
      picker([](QuelmWidget* w, bool emoji) { emoji ? w->insert_emoji() : w->insert_symbol(); }),
      picker_prompt([](QuelmWidget*, const PickerRequest&) {}),
      focus_changed([](QuelmWidget*, bool) {}),
      event_time_ms([] { return clocks::current_time_ms(); }),
      macro_indicator([](QuelmWidget*, bool) {}),
      mode_button([](QuelmWidget*) {}),
      mode_label([](QuelmWidget*, const char*) {}),
      mode_installed([](QuelmWidget*) {}),
      show_spelling([](QuelmWidget*) {}),
      forces_fundamental([](QuelmWidget*) { return false; }),
      switch_fundamental([](QuelmWidget*, QuelmMode*, bool&, QuelmMode*&) { return false; }),
      reset_modified([](QuelmWidget* w) { w->modify_buffer(false); }),
      buttons_changed([](QuelmWidget*) {}),
      read_only_changed([](QuelmWidget*) {}),
      font_size_changed([](QuelmWidget*) {}),
      already_loaded([](QuelmWidget*, uint64_t, uint64_t) -> QuelmWidget* { return nullptr; }),
      select_tab([](QuelmWidget*, bool) { return false; }),
      other_windows([](QuelmWidget*) { return std::vector<std::string>(); }),
      raise_window([](QuelmWidget*, const std::string&) { return false; }),
      current_widget([](QuelmWidget*) -> QuelmWidget* { return nullptr; }),
      add_tab([](QuelmWidget*) -> QuelmWidget* { return nullptr; }),
      remove_tab([](QuelmWidget*) {}),
      save_state([] {}),
      show_manual([] {}),
      show_explanation([](QuelmWidget*, const std::string&, int, int, int, int) {}),
      config_writable([](QuelmWidget*) {}),
      choose_file_to_read([](QuelmWidget*, const char*, const char*, std::string&) { return -1; }),
      yes_no_prompt([](QuelmWidget* w, const char* question, bool) {
        std::string answer;
        if (!QuelmWidget::window_services.text_prompt(w, question, false, answer)) return false;
        return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
      }),
      find_other_buffer([](QuelmWidget*, const char*, bool&) -> QuelmWidget* { return nullptr; }),
      show_buffer([](QuelmWidget*, bool) {}),
      file_loaded([](QuelmWidget*) {}),
      tab_count([](QuelmWidget*) { return 1; }),
      place_window([](QuelmWidget*, int, int, int, int) {}),
      show_window([](QuelmWidget*) {}),
      choose_file_to_write([](QuelmWidget*, const char*, const char*, const char*, const char*,
                              std::string&) { return -1; }),
      quit_editor([](QuelmWidget*, bool) {}),
      window_geometry([](QuelmWidget*, WindowGeometry&) { return false; }),
      measure_list_font([](QuelmWidget*) {}),
      window_pane([](QuelmEdit*) -> QuelmWidget* { return nullptr; }),
      split_view([](QuelmWidget*) {}),
      join_views([](QuelmWidget*, QuelmWidget*) {}),
      close_window([](QuelmWidget*, int) { return false; }),
      new_window([](QuelmWidget*) {}),
      tab_to_window([](QuelmWidget*) { return false; }),
      windows_to_merge([](QuelmWidget*) { return std::vector<std::string>(); }),
      name_prompt([](QuelmWidget*, const char*, const std::vector<std::string>&, std::string&) {
        return false;
      }),
      merge_window([](QuelmWidget*, const std::string&) { return false; }) {}
TestSeams QuelmWidget::test_seams;
