// The prompt line of a window: a label and a one-line editor run as a modal dialog.
#pragma once

#include <FL/Fl_Box.H>
#include <FL/Fl_Pack.H>

#include <cstdint>
#include <string>
#include <vector>

#include "base/logic/filename_match.h"
#include "modes/logic/editor_settings.h"

class FileList;
class QuelmEdit;
class QuelmWidget;
class Fl_Window;

enum QueryType { NUMBER = 0, TEXT, INCREMENTAL, BARE_INDEX, FILE_NAME, CHOICE, IMAGE_GRID };

// The list's font with its measures (ascent, descent, height taken from the toolkit;
// shell/prompt_lists.cpp).
struct ListFont {
  int face = 1;  // bold sans
  int size = 12;
  int ascent = 0, descent = 0, height = 0;
  void measure(int new_size);
};

class Query : public Fl_Pack, public PromptOptions {
 public:
  // Options: fsel_text_colours and list_font_size (PromptOptions, modes/logic/editor_settings.h).

  // ======== The prompt line (shell/Query.cpp) ========
  static constexpr int MAX_ENTRIES = 512;
  static constexpr int POOL_SIZE = 32768;
  static constexpr int WORK_POOL_SIZE = 16384;
  static constexpr int ANSWER_SIZE = 1024;
  static constexpr int MAX_SHOWN_NAME = 64;  // a listed name is shown cut to this
  static constexpr char dir_sep = '/';

  // Entry kinds: the first byte of a listed text entry.
  enum EntryKind { EXECUTABLE = 1, DIRECTORY = 2, PLAIN = 3, UNMATCHED = 4 };

  typedef void (*Callback)(Query*, const char* answer_or_null);
  typedef void (*Passthrough)(QuelmWidget*, int);

  Fl_Box* label_box = nullptr;
  std::string dir;         // directory of a FILE_NAME dialog
  bool has_dir = false;    // false: the remembered current directory
  void** items = nullptr;  // CHOICE: char*; IMAGE_GRID: Fl_Image*; null-terminated
  unsigned char* entries[MAX_ENTRIES] = {};
  char answer[ANSWER_SIZE] = {};
  int result = 255;
  std::string suffixes;
  bool has_suffixes = false;
  int n_entries = 0;
  int visible_rows = 0;
  int rows_per_column = 0;
  int columns = 1;
  int cell_w = 10, cell_h = 4;
  ListFont list_font;
  // Added to list_font_size while a dialog that asks for a larger list runs (the symbol
  // picker); the next dialog measures the font again.
  int list_font_boost = 0;
  int list_w = 0, list_h = 0;
  bool running = false;
  bool first_key = false;
  bool hidden = false;
  FileList* file_list = nullptr;
  QuelmWidget* edit_line = nullptr;
  QueryType type = TEXT;
  bool confirm_unique = false;
  bool case_sensitive = false;
  bool index_mode = false;
  bool cancelled = false;
  int first_row = 0;
  QuelmEdit* owner = nullptr;
  Callback callback = nullptr;
  Passthrough passthrough = nullptr;
  // The editor widget that asked (handed to passthrough); null when none.
  QuelmWidget* client = nullptr;
  // An index CHOICE answered from its line, as the other prompts are: the line shows, what is
  // typed narrows the list (a name matches by its start, a path also by its base name), and
  // Return answers the entry the line selects (one named as the line reads, or the only one
  // left). With an empty line Return answers the first entry, unless pick_needed: then
  // nothing is answered until the user picks.
  bool typed_pick = false;
  bool pick_needed = false;
  // The caller's item of each listed entry (entries are in the caller's order in index mode).
  std::vector<int> entry_item;
  int item_of_entry(int i) const {
    return i >= 0 && size_t(i) < entry_item.size() ? entry_item[size_t(i)] : i;
  }

  Query(int x, int y, int w, int h, QuelmEdit* owner);
  ~Query() override;

  // Runs one dialog and returns the answer: a text (pointer to answer, or for
  // FILE_NAME to abspath's result), null when cancelled; in index mode the
  // index, -1 when cancelled. Returns null (-1) at once while a dialog runs.
  intptr_t show(const char* label, QueryType type, const char* suffixes, const char* initial,
                bool confirm_unique, bool case_sensitive, const char* dir, void** items,
                bool index_mode);
  // The same for a text answer and for an index answer.
  const char* ask(const char* label, QueryType type, const char* initial = nullptr,
                  const char* dir = nullptr, const char* suffixes = nullptr,
                  bool confirm_unique = false, bool case_sensitive = false);
  int ask_index(const char* label, QueryType type, void** items);
  // A question in yes_no_colour with "Yes" filled in ("No" when yes_by_default is false: a
  // question whose yes may lose text); true only for an answer beginning with 'y' or 'Y'.
  // The question stands on a background it reads on with at least MIN_QUESTION_CONTRAST (the
  // WCAG's level for text).
  static constexpr double MIN_QUESTION_CONTRAST = 4.5;
  bool ask_yes_no(const char* question, bool yes_by_default = true);

  void show() override;
  void hide() override;
  void confirm();
  // Return in a typed_pick dialog: confirms with the entry the line selects; false (the
  // dialog stays, the status line says why) when it selects none.
  bool confirm_typed_pick();
  void cancel();

  // dir + '/' + name made absolute and normalised ('~' and "~user" expanded);
  // null dir: the daemon's start directory; both null: that directory.
  // The result lives in a static buffer overwritten by every call; null when
  // it would not fit in a path.
  static char* abspath(const char* dir, const char* name);

  void set_label(const char* label);
  void set_dialog_type(QueryType t);

  // The line's text and its replacement (without running the change callback).
  std::string line_text() const;
  void set_line(const char* text, bool select_all = false);

  // The prompt of the window that holds widget (its top-level window), or null.
  static Query* of_window(const Fl_Window* window);
  static Query* of_widget(const Fl_Widget* widget);
  // Points an editor pane's drawing at this prompt's running and hidden flags,
  // so that the text keeps still while the prompt opens and closes. The pane
  // must live no longer than the prompt (both belong to the same window).
  void attach_pane(QuelmWidget* pane);

  // ======== Typing and completion (shell/prompt_typing.cpp; the rules in
  // shell/logic/file_completion.h) ========
  void key_pressed(int key);
  void add_char();
  void quelm_keystroke(QuelmWidget* widget, int key);
  // Shows answer in the line with what completion added after the first `typed` bytes
  // selected and the cursor before it: a typed character replaces the addition, and
  // completion of the new text brings back what still agrees with it.
  void show_completion(size_t typed);
  // Accepts what completion added: the cursor goes to the end of the line, nothing is
  // selected. False when the line no longer shows it as it was.
  bool take_completion();
  // Whether the line (the name), as a file name, names a directory.
  bool line_names_directory();
  bool names_directory(const std::string& name);

  // ======== The lists (shell/prompt_lists.cpp) ========
  // Lists dir for names beginning with prefix; prefix becomes the common prefix
  // of every match. -1 when the directory is unreadable.
  int list_files(const char* dir, std::string& prefix, bool with_parent);
  int list_items(std::string& prefix);
  int list_images();
  int make_sorted_list(unsigned char** work, int n, int max_width);

  void pop_list();
  void hide_list();

  static bool filename_match(const char* pattern, const char* name) {
    return ::filename_match::match(pattern ? pattern : "", name ? name : "");
  }
  static bool match_suffixes(const char* patterns, const char* name) {
    return ::filename_match::match_suffixes(patterns ? patterns : "", name ? name : "");
  }
  // The plain directory lister of the grep command: names and inode numbers of
  // the entries of dir that are not directories (at most 512 names, pool of
  // 32,768 bytes). -1 when unreadable.
  static int list_files(const char* dir, char** names, int* inodes, char* pool);

  // ======== The widget's prompts (shell/prompt_hooks.cpp) ========
  // Points the widget's prompt line dialogs (text, choice, pick, cipher key, search, picker:
  // WindowServices::prompts) at the prompt line.
  static void install_hooks();

 private:
  std::vector<unsigned char> pool;  // POOL_SIZE bytes while the type lists text entries
  bool setting_line = false;        // the change callback ignores our own edits
  bool typing = false;              // a key command of the line is running
  // The line as the last completion left it, and where its addition begins (-1: none).
  std::string completed_line;
  int tail_from = -1;

  friend void modified_cb(QuelmWidget*, int, int, int);
  friend int my_handler(int, Fl_Window*);
};

// The event dispatch of a running dialog: events of the prompt's window go to
// the prompt, all others are handled as usual.
int my_handler(int event, Fl_Window* window);
// The line's callbacks: a change of its text, and a key its key table hands over
// (shell/prompt_typing.cpp).
void modified_cb(QuelmWidget* widget, int inserted, int count, int key);
void quelm_keystroke_cb(QuelmWidget* widget, int key);
