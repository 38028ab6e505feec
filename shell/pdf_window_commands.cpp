// The export-to-PDF command's window side: the file name from the text argument, the
// platform's chooser or the prompt line's save-file chooser with a proposed name.
// The export itself is in pdf/pdf_export.cpp.
#include <FL/Fl.H>

#include <string>
#include <vector>

#include "pdf/pdf_layout.h"
#include "shell/QuelmEdit.h"
#include "widget/QuelmWidget.h"
#include "widget/file_commands.h"
#include "widget/keys.h"
#include "widget/window_services.h"

bool QuelmWidget::export_to_PDF(int, void* arg) {
  if (file_flags & FF_CIPHER) return export_pdf_reporting("", false);
  std::string name;
  if (!CommandArg::is_key(arg)) {
    name = get_arg(arg);
  } else {
    Fl_Widget_Tracker alive(this);
    if (use_native_fsel) {
      if (const char* got = native_fsel("Export to PDF file", "*.pdf", 0, nullptr)) name = got;
    } else if (parent_edit && parent_edit->prompt) {
      // An untitled buffer has no name to propose.
      std::string proposed = file_name ? pdf_layout::proposed_name(file_name) : std::string();
      std::vector<char> initial(proposed.begin(), proposed.end());
      initial.push_back('\0');
      if (const char* got = parent_edit->pop_save_fs("Export to PDF:", "*.pdf", cur_dir,
                                                     file_name ? initial.data() : nullptr))
        name = got;
    } else {
      std::string answer;
      if (window_services.text_prompt(this, "Export to PDF:", false, answer)) name = answer;
    }
    if (!alive.exists()) return false;
    take_focus();
  }
  if (name.empty()) return false;
  name = file_commands::expand_home(name, home_dir);
  return export_pdf_reporting(name, false);
}

