// Every service the editing widget asks of the window around it, in one place, grouped by role:
// prompts and status, the banner, files, the window's layout, the pop-ups, the editor around
// the windows. The defaults (widget/window_services.cpp) do without a window: no prompt
// answers, messages stay in last_message, a dropped file is read into the widget itself. The
// window code installs its own once at start-up (install_window_services in
// shell/window_services.cpp calls one installer per role); tests install what they need.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "widget/QuelmWidget.h"

// A picker shown in the prompt line: a grid of pictures or a list of texts.
struct PickerRequest {
  const char* label = "";
  bool grid = false;       // true: items are Fl_Image*; false: UTF-8 texts (char*)
  void** items = nullptr;  // null-terminated
  void (*pick)(QuelmWidget* w, int index) = nullptr;
  int list_font_boost = 0;  // added to the list's font size while the picker is up
};

// Where a window is and what fitting it to its text needs to know.
struct WindowGeometry {
  int x = 0, y = 0, w = 0, h = 0;  // the window on the screen, its tab bar included
  int tab_bar_h = 0;               // the tab bar's height, shown or hidden (0: none)
  int resize_off = 0;              // the window's width around the text's columns
  int default_h = 0;               // the height of a new window
};

// ---- Prompts and status ----
// Installed by install_prompt_services (shell/window_services.cpp); the prompt line's own
// dialogs (text, choice, pick, key, search, picker) by Query::install_hooks
// (shell/prompt_hooks.cpp).
struct PromptServices {
  PromptServices();  // the defaults

  // Shows a message in the window's status box.
  void (*show_message)(QuelmWidget* w, const char* text);
  // A text in the prompt line (masked when password); false when cancelled.
  bool (*text_prompt)(QuelmWidget* w, const char* prompt, bool password, std::string& answer);
  // The index of the item chosen in the prompt line, or -1 when cancelled.
  int (*choice_prompt)(QuelmWidget* w, const char* prompt, const std::vector<std::string>& items);
  // The same for a choice that opens what it answers: Return with nothing typed answers
  // nothing, only an entry the user typed or clicked.
  int (*pick_prompt)(QuelmWidget* w, const char* prompt, const std::vector<std::string>& items);
  // The cipher key asked as "Key:" (masked); null when cancelled or during start-up.
  const char* (*key_prompt)(QuelmWidget* w);
  // A dialog of the search commands; true with the answer, false when cancelled.
  bool (*search_prompt)(QuelmWidget* w, const QuelmWidget::SearchPrompt& request,
                        std::string& answer);
  // A question answered yes or no: the prompt line offers "Yes", or "No" when yes_by_default
  // is false (a question whose yes may lose text). The default asks through text_prompt: an
  // answer beginning with 'y' or 'Y' is yes.
  bool (*yes_no_prompt)(QuelmWidget* w, const char* question, bool yes_by_default);
  // A name typed, or picked from items, in the prompt line (window-to-tab asks so); false
  // when cancelled or there is no prompt line (the default).
  bool (*name_prompt)(QuelmWidget* w, const char* prompt, const std::vector<std::string>& items,
                      std::string& answer);
  // Opens the emoji (true) or symbol (false) picker (the default: insert_emoji or
  // insert_symbol of the widget).
  void (*picker)(QuelmWidget* w, bool emoji);
  // Runs a picker in the prompt line until the user closes it; every click on an item calls
  // the request's pick with the widget and the item's index, and the picker stays open.
  // The default has no prompt line and returns at once.
  void (*picker_prompt)(QuelmWidget* w, const PickerRequest& request);
  // The prompt line's list takes its font size, as every list question does first.
  void (*measure_list_font)(QuelmWidget* w);
  // A notice the user must acknowledge (the undo log's reset); the default shows a box.
  void (*notice)(const char* text);
};

// ---- The banner: its buttons and the state they show ----
// Installed by install_banner_services (shell/window_banner.cpp).
struct BannerServices {
  BannerServices();  // the defaults

  // The window's banner follows the focus of its pane.
  void (*focus_changed)(QuelmWidget* w, bool focused);
  // Shows or hides the macro indicator.
  void (*macro_indicator)(QuelmWidget* w, bool shown);
  // Redraws the mode button (it shows whether a selection is active).
  void (*mode_button)(QuelmWidget* w);
  // The mode button's label.
  void (*mode_label)(QuelmWidget* w, const char* label);
  // After a mode is installed: the charset, wrap, mode and spelling buttons.
  void (*mode_installed)(QuelmWidget* w);
  // Shows the spelling state (the language's flag or the plain icon).
  void (*show_spelling)(QuelmWidget* w);
  // Whether the window keeps its buffers in Fundamental mode.
  bool (*forces_fundamental)(QuelmWidget* w);
  // Switches whether w's window keeps its buffers in Fundamental mode, keeping in_use to come
  // back to: forced tells the new state, mode the mode to install (null: Fundamental when
  // forced, else the one in use). False when there is no window (the default).
  bool (*switch_fundamental)(QuelmWidget* w, QuelmMode* in_use, bool& forced, QuelmMode*& mode);
  // Marks the buffer unmodified with its tab and banner (the default: modify_buffer(false)).
  void (*reset_modified)(QuelmWidget* w);
  // The banner's buttons show the buffer's state again (insert or replace, wrap), when the
  // window shows w's buffer.
  void (*buttons_changed)(QuelmWidget* w);
  // The same after read-only was switched: the tab and banner show the buffer's state too.
  void (*read_only_changed)(QuelmWidget* w);
};

// ---- Files ----
// Installed by install_file_services (shell/file_services.cpp).
struct FileServices {
  FileServices();  // the defaults

  // Asks the name of a file to read: the platform's chooser titled native_title when
  // use_native_fsel is set, else the prompt line's file chooser labelled label, in the list
  // font, in the buffer's directory. 1 with the name, 0 when cancelled, -1 when there is no
  // chooser (the default: the caller asks through text_prompt).
  int (*choose_file_to_read)(QuelmWidget* w, const char* native_title, const char* label,
                             std::string& name);
  // Asks the name of a file to write: the platform's chooser titled native_title when
  // use_native_fsel is set, else the window's save-file chooser labelled label in the
  // buffer's directory, proposing proposed (null: nothing). 1 with the name, 0 when
  // cancelled, -1 when there is no chooser (the default: the caller asks in the prompt line).
  int (*choose_file_to_write)(QuelmWidget* w, const char* native_title, const char* label,
                              const char* pattern, const char* proposed, std::string& name);
  // Opens a dropped file (the default: read_file with numeric argument 0).
  void (*open_dropped_file)(QuelmWidget* w, const std::string& path);
  // Another buffer than w's (neither w nor its second view) that holds the file name, by the
  // same name or the same device and inode, in any tab of any window; null when none (the
  // default). in_w_window tells whether it is in w's own window.
  QuelmWidget* (*find_other_buffer)(QuelmWidget* w, const char* name, bool& in_w_window);
  // The editor widget that holds the file with this device and inode, or null.
  QuelmWidget* (*already_loaded)(QuelmWidget* asker, uint64_t dev, uint64_t ino);
  // Makes the tab that shows w current; with raise, w's window also comes forward with the
  // pointer and the focus.
  void (*show_buffer)(QuelmWidget* w, bool raise);
  // A file was loaded into w: its window keeps the mode to come back to from forced
  // Fundamental, and the banner shows the buffer when the window shows it.
  void (*file_loaded)(QuelmWidget* w);
  // The number of tabs in w's window, -1 when w is in no window (the prompt line's own
  // line). The default, with no windows at all, counts the widget as its only tab.
  int (*tab_count)(QuelmWidget* w);
  // Moves and sizes w's window (the place a file history record kept).
  void (*place_window)(QuelmWidget* w, int x, int y, int width, int height);
  // Shows w's window.
  void (*show_window)(QuelmWidget* w);
};

// ---- The window's layout: its geometry, tabs, panes and the other windows ----
// Installed by install_layout_services (shell/window_actions.cpp).
struct LayoutServices {
  LayoutServices();  // the defaults

  // Where w's window is; false when w is in no window (the default).
  bool (*window_geometry)(QuelmWidget* w, WindowGeometry& g);
  // The text's font size changed: the window resizes in whole cells of the new font.
  void (*font_size_changed)(QuelmWidget* w);
  // The current pane of window (a widget's parent_edit, kept across a call that may close
  // it), or null when that window has closed or there is none (the default).
  QuelmWidget* (*window_pane)(QuelmEdit* window);
  // A second view of first's buffer, as a pane below it in its window; the new pane takes
  // first's view through copy_view_settings. Nothing when the buffer cannot take another
  // view or there is no window (the default).
  void (*split_view)(QuelmWidget* first);
  // The second view of first's buffer leaves the window, which shows first alone with the
  // focus when either pane had it. asker runs the command: when it is the second view it is
  // freed once its command is over.
  void (*join_views)(QuelmWidget* first, QuelmWidget* asker);
  // A tab drag (button 1 with EditorSettings::drag_tab_modifiers): phase 0 press, 1 drag,
  // 2 release, at the pointer's screen position.
  void (*tab_drag)(QuelmWidget* w, int phase, int x_root, int y_root);
  // Shows the next (true) or previous tab of w's window; false when there is none.
  bool (*select_tab)(QuelmWidget* w, bool next);
  // A new empty tab in w's window, made current: its widget, or null when w has no window.
  QuelmWidget* (*add_tab)(QuelmWidget* w);
  // Closes the tab of w's window that shows w (its buffer goes to its undo log).
  void (*remove_tab)(QuelmWidget* w);
  // Closes w's window or tab. how 1: w's tab alone when it is the current one of several,
  // asking first when w is modified; 0 (and 1 otherwise): the window, asking first when any
  // pane is modified, with every buffer's history record written; 2: the window, without a
  // question or records. A waiting client is answered. True when the window went.
  bool (*close_window)(QuelmWidget* w, int how);
  // A new empty window of the default size.
  void (*new_window)(QuelmWidget* w);
  // w's tab (both views of its buffer) leaves w's window for a new window of its own. False
  // when it did not (w is in no tab).
  bool (*tab_to_window)(QuelmWidget* w);
  // The other windows that can become a tab of w's window (one tab each, no dialog running),
  // each by the base name of its file, or "Window-n" (n counting from 1 in the list). The
  // prompt line's list font is measured when there are some.
  std::vector<std::string> (*windows_to_merge)(QuelmWidget* w);
  // The window listed as name by windows_to_merge closes and its buffer becomes a new tab of
  // w's window (a waiting client is answered). False when there is no such window (any more).
  bool (*merge_window)(QuelmWidget* w, const std::string& name);
  // The names of the other windows as select-window lists them: the base name of the file
  // each shows, or "Untitled Window #n" (n counting from 1 in the list).
  std::vector<std::string> (*other_windows)(QuelmWidget* w);
  // Shows and focuses the first other window listed under name; false when there is none.
  bool (*raise_window)(QuelmWidget* w, const std::string& name);
};

// ---- The pop-ups over the text: the menu and the colour chooser ----
// Installed by install_menu_services (shell/MenuQuelm.cpp).
struct PopupServices {
  PopupServices();  // the defaults

  // A key while the pop-up menu is up; 0 when the menu closed (it frees itself).
  int (*popup_menu_key)(QuelmWidget* w, int keysym);
  // Draws the pop-up menu over the text while the widget's popup_menu is set.
  void (*draw_popup_menu)(QuelmWidget* w);
  // Frees the pop-up menu of a widget that goes away while the menu is up.
  void (*free_popup_menu)(MenuQuelm* menu);
  // Offers items in a pop-up menu over the text, its top left corner at (x, y) in window
  // coordinates, for the word at offset word_at; a choice later runs chosen with the word's
  // offset and text and the chosen item. False when no menu can be shown (the caller asks
  // another way).
  bool (*popup_choices)(QuelmWidget* w, const std::vector<std::string>& items, int x, int y,
                        size_t word_at, const std::string& word,
                        void (*chosen)(QuelmWidget* w, size_t word_at, const std::string& word,
                                       const std::string& item));
  // The colour chooser on one colour, or two when c2 is given (0xRRGGBB00 each): the text of
  // the new value, or null when cancelled or unchanged.
  const char* (*edit_rgb)(const char* label, unsigned* c1, unsigned* c2);
};

// ---- The editor around the windows ----
// Installed by install_editor_services (shell/window_services.cpp); save_state by the saved
// state (saved_state::install) and config_writable by option editing
// (install_option_editing_services), each with the rest of its owner's seams, so that a test
// that installs the windows' services writes no state.
struct EditorServices {
  EditorServices();  // the defaults

  // The clock of click counting in milliseconds (the default: clocks::current_time_ms).
  int64_t (*event_time_ms)();
  // Quits the editor asking about modified buffers, or restarts it without asking (the
  // default does nothing: there is no editor around the widget).
  void (*quit_editor)(QuelmWidget* w, bool restart);
  // Writes the saved state of the windows.
  void (*save_state)();
  // Opens the manual window.
  void (*show_manual)();
  // Shows an HTML page that explains a key in a box at (x, y), width wide and as tall as the
  // page, its text in the base size font_size (the default shows nothing).
  void (*show_explanation)(QuelmWidget* w, const std::string& page, int x, int y, int width,
                           int font_size);
  // The configuration file was made writable: option editing from the manual stops.
  void (*config_writable)(QuelmWidget* w);
};

struct WindowServices {
  PromptServices prompts;
  BannerServices banner;
  FileServices files;
  LayoutServices layout;
  PopupServices popups;
  EditorServices editor;
};
