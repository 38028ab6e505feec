// open-file's window side: the history's choice and the window's place. The file commands
// themselves are in widget/file_window_commands.cpp.
#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>

#include <algorithm>
#include <string>
#include <vector>

#include "shell/QuelmEdit.h"
#include "shell/Query.h"
#include "base/file_history.h"
#include "widget/QuelmWidget.h"

bool QuelmWidget::open_file(int, void*) {
  QuelmEdit* e = parent_edit;
  if (!e) return false;
  int tabs = e->n_tabs();
  if (tabs != 1) {
    message("more than one tab (%d)", tabs);
    return false;
  }
  std::vector<file_history::FileInfo> records =
      file_history::read(file_history::history_file(home_dir));
  if (records.empty()) {
    message("History empty");
    return false;
  }
  std::vector<std::string> names;
  for (const auto& r : records) names.push_back(r.path);
  int k = -1;
  {
    if (e->prompt) e->prompt->list_font.measure(Query::list_font_size);
    Fl_Widget_Tracker alive(this);
    k = window_services.choice_prompt(this, "History", names);
    if (!alive.exists() || !QuelmEdit::is_live(e)) return false;
    take_focus();
  }
  if (k < 0 || size_t(k) >= records.size()) return false;
  const file_history::FileInfo& rec = records[size_t(k)];
  if (e->window && rec.w > 0 && rec.h > 0) e->window->resize(rec.x, rec.y, rec.w, rec.h);
  if (!load_file_cmd(1, const_cast<char*>(rec.path.c_str()))) {
    if (e->window) e->window->show();
    return true;
  }
  // Where the file was left: point, the top line, the mark.
  size_t len = size_t(buf_end - buf_start);
  size_t at = size_t(std::max<int64_t>(0, std::min<int64_t>(rec.position, int64_t(len))));
  point = buf_start + at;
  attr_point = attr_start + at;
  set_cur_line();
  size_t mark = size_t(std::max<int64_t>(0, std::min<int64_t>(rec.the_mark, int64_t(len))));
  the_mark = buf_start + mark;
  vshift = std::max(0, rec.vshift);
  keep_point_visible = 1;
  if (e->window) e->window->show();
  redraw();
  return true;
}
