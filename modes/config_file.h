// Configuration files edited from the manual: kept in memory as lines, written back whole,
// with an undo chain of option edits.
#pragma once

#include <memory>
#include <string>
#include <vector>

class ConfigFile;
class QuelmMode;
class QuelmWidget;

// One option edit: the line it changed and the text the next undo or redo puts in place.
struct ConfigUndo {
  ConfigUndo* next = nullptr;  // the older edit
  ConfigFile* file = nullptr;
  QuelmMode* mode = nullptr;  // the mode of a mode option, null for a global option
  int option = 0;             // row of the option in its table
  // Where the value starts in old_line; npos when that text holds none (an appended line's
  // empty predecessor, or a line without '=' or ':').
  std::string::size_type value = std::string::npos;
  std::string old_line;  // the text the next undo or redo puts in place
  int line = 0;          // 1-based
};

class ConfigFile {
 public:
  static constexpr int MAX_FILES = 8;
  static constexpr int MAX_APPENDED = 100;

  // Reads the file and keeps its state before this run's edits in "<path>.bak".
  explicit ConfigFile(const char* path);

  bool cannot_read = false;  // the file could not be read or its copy kept
  bool saved = true;         // nothing to write
  std::string file_name;
  std::vector<std::string> lines;  // without their newlines
  int capacity = 0;                // lines read + MAX_APPENDED
  int index = -1;                  // slot in cf_files

  static ConfigFile* cf_files[MAX_FILES];
  static QuelmWidget* cf_quelm[MAX_FILES];  // the view of each file, or null
  static int n_cf_files;
  static ConfigUndo* history;  // the newest edit
  static ConfigUndo* undoptr;  // the edit the next undo takes back; null when none is left

  int n_lines() const { return static_cast<int>(lines.size()); }

  // Slot of the file in cf_files; with create, opens and registers it on first use. -1 when
  // not registered (create false), unreadable, or when every slot is taken.
  static int name2conf(const char* path, bool create);
  // Replaces line (1-based; 0 appends) by text and records the edit. The line number used
  // (the appended line's for 0), or 0 when nothing was changed.
  int replace_line(int line, const char* text, QuelmMode* mode, int option);
  // The same for the file at path, registered on demand ("error: <path>" on the standard
  // error when it cannot be), then the manual is regenerated and the file shown at the line.
  static bool replace_line(const char* path, int line, const char* text, QuelmMode* mode,
                           int option);
  // Writes every changed file (at quit, on SIGTERM, when the help window is hidden); nothing
  // when running without a configuration file.
  static void update();
  // Writes this file whole; true on success.
  bool write();
  // Shows the file in the configuration window at line (when show_config_file is on).
  void display_config_file(int& line);
  // Take back or redo the last option edit; false (with a status message) when there is none.
  static bool undo();
  static bool redo();

  // Where a line's value starts: past the indentation, the first '=' or ':' and the blanks
  // after it; npos when there is no '=' or ':'.
  static std::string::size_type value_position(const std::string& line);
  // Forgets every file and edit (tests).
  static void reset_for_tests();

 private:
  static void swap_and_apply(ConfigUndo* u);
};
