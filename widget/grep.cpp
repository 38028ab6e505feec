// grep-file: searches the files of the buffer's directory and opens those that match.
#include <FL/Fl.H>

#include <string>
#include <vector>

#include "base/logic/filename_match.h"
#include "modes/logic/QuelmMode.h"
#include "widget/QuelmWidget.h"
#include "widget/logic/grep_files.h"
#include "text/logic/regex.h"

namespace {

using W = QuelmWidget;

// The buffer's current directory, with "~" for the home directory.
std::string directory_of(const W& w) {
  std::string d = w.cur_dir;
  if (d == "~" || d.rfind("~/", 0) == 0) d = W::home_dir + d.substr(1);
  if (d.empty()) d = "/";
  return d;
}

// Point to the start of line index (0-based), as goto-line does.
void show_line(W* w, int index) {
  w->make_lines();
  const unsigned char given = w->numarg_given;
  w->numarg_given = 1;  // line 1 is a line asked for, not the default argument
  w->goto_line(index + 1, nullptr);
  w->numarg_given = given;
  w->keep_point_visible = 1;
  w->redraw();
}

}  // namespace

bool QuelmWidget::grep_file(int n, void* arg) {
  // The second view of a split window hands the command to the first.
  if (is_second_view && twin) return twin->grep_file(n, arg);
  std::string pattern;
  if (!CommandArg::is_key(arg)) {
    pattern = get_arg(arg);
  } else {
    SearchPrompt request;
    request.label = "Grep Regexpr:";
    request.initial = pregex.c_str();
    Fl_Widget_Tracker alive(this);
    bool ok = window_services.prompts.search_prompt(this, request, pattern);
    if (alive.deleted() || !ok) return false;
    set_current_step(&QuelmWidget::grep_file, n, pattern.c_str());
  }
  if (pattern.size() > MAX_PATTERN_TEXT) pattern.resize(MAX_PATTERN_TEXT);
  if (!pattern.empty()) pregex = pattern;
  if (const char* err = regex::my_re_comp(pregex.c_str())) {
    message("Error: %s", err);
    return false;
  }
  const char* suffixes =
      main_mode && main_mode->suffix && *main_mode->suffix ? main_mode->suffix : nullptr;
  std::vector<grep_files::Match> matches;
  grep_files::scan(
      directory_of(*this),
      [suffixes](const char* name) {
        return !suffixes || filename_match::match_suffixes(suffixes, name);
      },
      matches);
  if (matches.empty()) {
    message("No match found.");
    return false;
  }
  Fl_Widget_Tracker alive(this);
  for (const grep_files::Match& m : matches) {
    // A buffer that already holds the file shows it; else it opens in a new tab.
    QuelmWidget* holder = already_loaded_file(m.dev, m.ino);
    if (!holder) {
      read_file(1, const_cast<char*>(m.path.c_str()));
      if (alive.deleted()) return false;
      holder = already_loaded_file(m.dev, m.ino);
    }
    if (holder) show_line(holder, m.line);
  }
  const int count = int(matches.size());
  message("%d match%s found.", count, count != 1 ? "es" : "");
  return true;
}
