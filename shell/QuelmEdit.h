// An editor window: tab bar, prompt line and its list, the pane(s) of the current tab, and the
// banner of status buttons.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "modes/logic/editor_settings.h"
#include "base/logic/file_history.h"
#include "shell/waiter.h"

class QuelmMode;
class QuelmWidget;
class Query;
class FileList;
class Fl_Double_Window;
class Fl_Button;
class Fl_Box;
class Fl_Image;
class Fl_Widget;
class My_Pack;
class My_TabGroup;
class TabBtn;
class My_Box;

// The options, the environment and the mode registry are EditorSettings statics.
class QuelmEdit : public EditorSettings {
 public:
  // ======== The window (shell/QuelmEdit.cpp, shell/window_banner.cpp,
  // shell/window_appearance.cpp, shell/tabs.cpp, shell/window_actions.cpp,
  // shell/file_choosers.cpp) ========
  Fl_Double_Window* window = nullptr;
  My_Pack* outer_pack = nullptr;  // tab bar, prompt, list, pane(s), banner
  My_Pack* banner = nullptr;
  Query* prompt = nullptr;
  FileList* file_list = nullptr;
  QuelmWidget* widget = nullptr;  // the current tab's pane (the upper one when split)
  Fl_Button* modified_button = nullptr;
  Fl_Button* charset_button = nullptr;
  Fl_Button* line_ends_button = nullptr;
  Fl_Button* spelling_button = nullptr;
  Fl_Button* replace_button = nullptr;
  Fl_Button* storage_button = nullptr;
  Fl_Box* status_line = nullptr;
  Fl_Box* macro_box = nullptr;
  Fl_Button* wrap_button = nullptr;
  Fl_Button* mode_button = nullptr;
  My_TabGroup* tab_bar = nullptr;
  Fl_Button* plus_button = nullptr;
  TabBtn* current_tab = nullptr;
  My_Box* splitter = nullptr;  // null until the first split
  QuelmWidget* search_widget = nullptr;
  std::string mode_label;  // the mode button's label
  Waiter waiter;           // a client waiting for the window to close
  bool fundamental = false;
  bool no_tab_moves = false;
  QuelmMode* saved_mode = nullptr;
  int id = 0;
  QuelmEdit* next = nullptr;
  std::string message_text;  // the status box's label
  std::string title_text;    // the window's label
  int x_resize_off = 0;
  int y_resize_off = 0;

  // Every window, newest first.
  static QuelmEdit* the_windows;
  // The window whose text last had the keyboard; null once it is closed. The saved state names
  // it, so that a restart gives the keyboard back to it.
  static QuelmEdit* keyboard_window;
  static int orig_id;
  // The size of a default window in pixels (set at start-up from the cell size).
  static int def_width, def_height;
  // True from process start until just before the main loop.
  static bool at_startup;
  // Set whenever a window is closed (a load that closed its own window stops).
  static bool win_closed;

  // Banner pictures, in this order (loaded once, never freed).
  enum IconIndex {
    ICON_NSP = 0,
    ICON_PT_ROUGE,
    ICON_PT_VERT,
    ICON_PT_BLEU,
    ICON_ASCII,
    ICON_ISO1,
    ICON_UTF8,
    ICON_DOS,
    ICON_UNX,
    ICON_AWM,
    ICON_LLM,
    ICON_INS,
    ICON_REPL,
    ICON_ZIP,
    ICON_CRYPT,
    ICON_ZIPCRYPT,
    ICON_STD,
    ICON_ML,
    N_ICONS
  };
  static constexpr int N_FLAGS = 6;  // fr, uk, ge, sp, pt, it
  static Fl_Image* icons_pix[N_ICONS];
  static Fl_Image* lang_flag[N_FLAGS];
  static Fl_Image* del_tab;  // a tab's close box
  static Fl_Image* new_tab;  // the plus button
  static void load_pictures();

  // w x h at (x, y) (x -1: the toolkit places it), with a waiting client (or -1: nobody),
  // adopting the buffer of an existing widget when adopt is given (the caller then deletes
  // adopt, which hands the buffer over).
  QuelmEdit(int w, int h, Waiter client, int x, int y, QuelmWidget* adopt);
  ~QuelmEdit();
  QuelmEdit(const QuelmEdit&) = delete;
  QuelmEdit& operator=(const QuelmEdit&) = delete;

  // The banner's buttons, status box, mode button and macro box, w wide (the constructor,
  // shell/window_banner.cpp).
  void build_banner(int w);
  void set_modified(bool modified);
  void reset_modified();
  void set_icons();
  void show_check_spelling();
  void set_gui_background(unsigned int colour);
  void change_gui_foreground();
  void change_gui_fontsize();
  // The status box's text (QuelmWidget::message writes here).
  void set_status(const char* text);
  // A text wider than the status box wraps: the banner grows to as many rows as it needs (up
  // to a third of the window) and shrinks back for a text that fits. Called when the text,
  // the window's width or the banner's font changes.
  void fit_status();
  void set_title(const char* text);  // null: "Type esc-esc for help"
  void set_mode_label(const char* label);
  // Size range in whole cells of the text font (with or without the tab bar).
  void apply_size_range();
  // The window whose toolkit window is w, or null.
  static QuelmEdit* of_window(const Fl_Widget* w);
  // The file history sorted oldest first (or newest first). Without count it is
  // listed on standard error and nothing is returned; with count, the records
  // are returned and their number stored there (empty when there is no history).
  static std::vector<file_history::FileInfo> show_file_info(bool oldest_first, int* count);
  static bool is_live(const QuelmEdit* e);  // still in the_windows
  // Unlinks e from the_windows (nothing when it is not there).
  static void unlink(QuelmEdit* e);
  int n_tabs() const;
  // Every pane of every tab (a split tab gives two).
  void each_pane(const std::function<void(QuelmWidget*)>& fn) const;
  // The view settings of old's buffer given to nw, a new view built on it (adoption).
  static void adopt_settings(QuelmWidget* nw, QuelmWidget* old);
  // The callbacks of every tab's widget: the banner and the tab follow the buffer's flag
  // and name.
  static void modif_callback(QuelmWidget* w, bool modified);
  static void title_callback(QuelmWidget* w);
  TabBtn* tab_at(int i) const;
  TabBtn* tab_of(const QuelmWidget* w) const;

  // Tabs (shell/tabs.cpp): a new tab before `before` (the plus button appends) holding a new
  // widget, or one built on adopt's buffer. Returns the new tab's widget.
  static QuelmWidget* add_tab(Fl_Widget* before, QuelmEdit* win, QuelmWidget* adopt);
  void remove_tab(TabBtn* tab);
  bool select_tab(bool forward);
  // The drag window of a tab drag at root (x, y); returns its button.
  Fl_Widget* make_drag_icon(int x, int y, TabBtn* tab);
  // A second pane of w's buffer is removed (the window shows one pane); returns the first view.
  static QuelmWidget* join_panes(QuelmWidget* w);
  // Takes a tab out of the bar (at least one stays): the next tab becomes current, the bar
  // hides at one tab; the tab's panes leave the window (the caller deletes them), the tab is
  // freed later.
  void detach_tab(TabBtn* tab);
  // A tab of source dropped at root (x, y): torn off into a new window, moved to another
  // window, or nothing.
  static void drop_tab(QuelmEdit* source, TabBtn* tab, int x_root, int y_root);
  // A default-size window at (x, y) adopting w's buffer.
  static QuelmEdit* new_window(int x, int y, QuelmWidget* adopt);
  // Moves a window the program places (and cuts one larger than the screen) into the work
  // area of the screen under its centre, or of the first screen when none is.
  static void keep_on_screen(int& x, int& y, int& w, int& h);
  // A read-only window showing the key bindings of a mode.
  static QuelmEdit* make_wall_chart(QuelmMode* mode);
  // The prompt of this window is running a dialog.
  bool prompt_running() const;

  // Asks in this window's prompt for a file name to write; a name that exists is confirmed
  // first. Null when cancelled or refused.
  const char* pop_save_fs(const char* label, const char* pattern, char* dir, char* initial);

  // Called with a window about to be deleted (so that nobody keeps a pointer to it).
  typedef void (*ClosingListener)(QuelmEdit*);
  static void add_closing_listener(ClosingListener fn);
  // Sends "go" to a waiting client unless another window has the same one, and lets it go;
  // the client is then forgotten by this window.
  void release_client();
  // Another program destroyed this window's X window: a close the user was not asked about.
  // The tabs whose buffers hold unsaved changes stay, in the new X window the toolkit gives a
  // window still shown, and the user is told so; the other tabs close. A window left with
  // nothing to keep closes whole (a waiting client gets its "go").
  void closed_by_other_client();
  // The file history's records of this window's tabs, as its closing writes them.
  void history_records(std::vector<file_history::FileInfo>& out) const;
  // Records the files of every window in the file history, in one write: the windows
  // that close when the program ends.
  static void record_every_window();
  // Deletes a window at once (its toolkit window with its tabs); listeners first.
  static void destroy(QuelmEdit* e);
  // Deletes every window (tests).
  static void destroy_all_for_tests();
};

// The platform's file chooser: the chosen path (valid until the next call), or null
// (shell/file_choosers.cpp).
const char* native_fsel(const char* title, const char* filter, int, const char*);

// Points every role of the widget's WindowServices (prompts and status, banner, files, layout,
// pop-ups, the editor) at the window code, each through its own installer (start-up and tests).
void install_window_services();
