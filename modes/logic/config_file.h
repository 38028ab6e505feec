// Configuration files edited from the manual: the text each file had when the configuration
// was read, with the run's option edits, and an undo chain of those edits. A write-back reads
// the file as it is then and puts each pending edit on the line that holds its option, so that
// whatever else was changed in the file meanwhile stays.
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

  // Reads the file and keeps its state before this run's edits in "<path>.bak" (with the
  // file's own mode). The lines are the text that was parsed at start-up, when it is known,
  // so that the line numbers recorded then still name the same lines.
  explicit ConfigFile(const char* path);

  bool cannot_read = false;  // the file could not be read or its copy kept
  bool saved = true;         // nothing to write
  std::string file_name;
  // The text as parsed, with this run's edits; line numbers of edits and undo records
  // refer to it. Without their newlines.
  std::vector<std::string> lines;
  int capacity = 0;  // lines read + MAX_APPENDED
  int index = -1;    // slot in cf_files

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
  // Reads the file as it is now, puts each edit not yet written on the line that holds its
  // option (a line that no longer reads as it did is left alone, and the edit reported),
  // and writes the file through the safe writer; true on success.
  bool write();
  // Shows the file in the configuration window at line (when show_config_file is on).
  void display_config_file(int& line);
  // Take back or redo the last option edit; false (with a status message) when there is none.
  static bool undo();
  static bool redo();

  // Where a line's value starts: past the indentation, the first '=' or ':' and the blanks
  // after it; npos when there is no '=' or ':'.
  static std::string::size_type value_position(const std::string& line);
  // Keeps the text of a configuration file as the parser read it (at start-up and for each
  // include): the line numbers recorded by the parse refer to it.
  static void remember_parsed(const std::string& path, const std::string& text);
  // Forgets every file and edit (tests).
  static void reset_for_tests();

 private:
  static void swap_and_apply(ConfigUndo* u);
  // The line (0-based) of lines that an edit of option name at line (1-based, as recorded at
  // start-up) replaces; -1 to append; -2 when a mode option is on no line of its mode.
  int edited_line(int line, const std::string& name, const QuelmMode* mode) const;
  // Learns what line k reads as in the file now, before an edit is made on it.
  void look_up_on_disk(int k);
  // What each line of lines reads as in the file, as far as this run knows (what was last
  // read there or written); on_disk_ false for an appended line not in the file (yet).
  std::vector<std::string> disk_;
  std::vector<char> on_disk_;
};
