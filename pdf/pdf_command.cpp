// The export-to-PDF command: the file name from the text argument or asked through the
// window (its chooser, or the prompt line with a proposed name). The export itself is in
// pdf_export.cpp.
#include <FL/Fl.H>

#include <string>

#include "base/logic/paths.h"
#include "pdf/logic/pdf_layout.h"
#include "widget/QuelmWidget.h"
#include "text/logic/keys.h"
#include "widget/window_services.h"

bool QuelmWidget::export_to_PDF(int, void* arg) {
  if (file_flags & FF_CIPHER) return export_pdf_reporting("", false);
  std::string name;
  if (!CommandArg::is_key(arg)) {
    name = get_arg(arg);
  } else {
    Fl_Widget_Tracker alive(this);
    // An untitled buffer has no name to propose.
    const std::string proposed = file_name ? pdf_layout::proposed_name(file_name) : std::string();
    std::string chosen;
    int got = window_services.files.choose_file_to_write(
        this, "Export to PDF file", "Export to PDF:", "*.pdf",
        file_name ? proposed.c_str() : nullptr, chosen);
    if (got > 0) {
      name = chosen;
    } else if (got < 0) {
      std::string answer;
      if (window_services.prompts.text_prompt(this, "Export to PDF:", false, answer)) name = answer;
    }
    if (!alive.exists()) return false;
    take_focus();
  }
  if (name.empty()) return false;
  name = paths::expand_home(name, home_dir);
  return export_pdf_reporting(name, false);
}
