// The window's file choosers: the prompt line's question for a file to write, which confirms
// an overwrite, and the platform's chooser.
#include "shell/QuelmEdit.h"

#include <FL/Fl.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "shell/Query.h"
#include "text/logic/types.h"

// ---- The save prompt and the file chooser ----

const char* QuelmEdit::pop_save_fs(const char* label, const char* pattern, char* dir,
                                   char* initial) {
  static std::string chosen;
  if (!prompt) return nullptr;
  Fl_Widget_Tracker alive(prompt);
  prompt->list_font.measure(Query::list_font_size);
  const char* name = prompt->ask(label, FILE_NAME, initial, dir, pattern);
  // The dialog runs the event loop: this window may have been closed meanwhile.
  if (!name || !alive.exists() || !is_live(this)) return nullptr;
  chosen = name;
  struct stat st;
  // Nothing can be under a missing folder or under a file (ENOTDIR): no question; the writer
  // then says why it cannot write there.
  if (stat(chosen.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR)) {
    // Anything there (also a file we may not read) is only replaced when the user says so.
    if (!prompt->ask_yes_no("File exists, overwrite it? [Y/n]")) return nullptr;
  }
  return chosen.c_str();
}

const char* native_fsel(const char* title, const char* filter, int, const char*) {
  static Fl_Native_File_Chooser* chooser = nullptr;
  static std::string chosen;
  if (!chooser) chooser = new Fl_Native_File_Chooser();
  chooser->title(title ? title : "");
  chooser->type(Fl_Native_File_Chooser::BROWSE_FILE);
  if (filter) chooser->filter(filter);
  chooser->preset_file("");
  switch (chooser->show()) {
    case -1:
      fprintf(stderr, "ERROR: %s\n", chooser->errmsg());
      return nullptr;
    case 1:
      return nullptr;
    default:
      break;
  }
  const char* f = chooser->filename();
  if (!f || !*f) return nullptr;
  chosen = f;
  return chosen.c_str();
}
