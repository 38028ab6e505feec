// The file commands' window side: names from the text argument, the platform's
// chooser or the prompt line; the search of every tab for a file open twice; new
// tabs for read-file; the banner after a load. The work on the buffer itself is
// in widget/file_commands.cpp.
#include <sys/stat.h>
#include <unistd.h>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/x.H>

#include <cerrno>
#include <cstring>
#include <string>

#include "modes/QuelmMode.h"
#include "shell/QuelmEdit.h"
#include "shell/Query.h"
#include "base/file_history.h"
#include "base/platform.h"
#include "shell/tabs.h"
#include "widget/QuelmWidget.h"

namespace {

const char* base_name(const char* name) {
  if (!name) return "";
  const char* slash = strrchr(name, '/');
  return slash ? slash + 1 : name;
}

bool is_text_arg(const void* arg) {
  return !CommandArg::is_key(arg);
}

// The name a file command works on: its text argument, else the platform's chooser
// (use_native_fsel) or the window's prompt line, else the widget's text prompt.
// False when there is none.
bool file_name_for(QuelmWidget* w, void* arg, const char* label, const char* title,
                   std::string& name) {
  name.clear();
  if (is_text_arg(arg)) {
    name = QuelmWidget::get_arg(arg);
    return !name.empty();
  }
  QuelmEdit* e = w->parent_edit;
  const char* got = nullptr;
  Fl_Widget_Tracker alive(w);
  if (QuelmWidget::use_native_fsel) {
    got = native_fsel(title, "*", 0, nullptr);
    if (got) name = got;
  } else if (e && e->prompt) {
    e->prompt->list_font.measure(Query::list_font_size);
    got = e->prompt->ask(label, FILE_NAME, nullptr, w->cur_dir, "*");
    if (got) name = got;
  } else {
    std::string answer;
    if (QuelmWidget::window_services.text_prompt(w, label, false, answer)) name = answer;
  }
  if (!alive.exists()) return false;
  w->take_focus();
  return !name.empty();
}

// A question answered with 'y' or 'Y' (the prompt line offers "Yes").
bool ask_yes_no(QuelmWidget* w, const char* question) {
  QuelmEdit* e = w->parent_edit;
  if (e && e->prompt) {
    Fl_Widget_Tracker alive(w);
    bool yes = e->prompt->ask_yes_no(question);
    if (alive.exists()) w->take_focus();
    return yes;
  }
  std::string answer;
  if (!QuelmWidget::window_services.text_prompt(w, question, false, answer))
    return false;
  return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

// The same file: the same name, or the same device and inode.
bool same_file(const char* a, const char* b, const struct stat* st_b) {
  if (!a || !b) return false;
  if (strcmp(a, b) == 0) return true;
  struct stat st_a;
  return st_b && stat(a, &st_a) == 0 && st_a.st_dev == st_b->st_dev && st_a.st_ino == st_b->st_ino;
}

struct Found {
  QuelmEdit* window = nullptr;
  TabBtn* tab = nullptr;
  QuelmWidget* widget = nullptr;
};

// Another buffer (not w's, which both of w's views share) showing the file name, in any
// tab of any window.
Found find_other_buffer(QuelmWidget* w, const char* name) {
  Found f;
  struct stat st;
  const struct stat* stp = stat(name, &st) == 0 ? &st : nullptr;
  for (QuelmEdit* e = QuelmEdit::the_windows; e && !f.widget; e = e->next) {
    for (int i = 0; i < e->n_tabs(); i++) {
      TabBtn* t = e->tab_at(i);
      QuelmWidget* o = t ? t->widget : nullptr;
      if (!o || o == w || o == w->twin) continue;
      if (same_file(o->file_name, name, stp)) {
        f.window = e;
        f.tab = t;
        f.widget = o;
        break;
      }
    }
  }
  return f;
}

void set_read_only(QuelmWidget* w, bool ro) {
  w->read_only = ro;
  if (w->twin) w->twin->read_only = ro;
}

// Shows w's window with its pointer and focus (another window now holds the user's file).
void bring_forward(QuelmEdit* e) {
  if (!e || !e->window) return;
  e->window->show();
  if (fl_display && e->window->shown())
    platform::focus_new_window(fl_display, static_cast<unsigned long>(fl_xid(e->window)));
}

// The first registered mode, for raw loads.
QuelmMode* first_mode() {
  if (QuelmEdit::n_modes > 0 && QuelmEdit::the_modes[0]) return QuelmEdit::the_modes[0];
  return QuelmWidget::fundamental_mode;
}

}  // namespace

// load-file once the name is known: refusals, the file open elsewhere, then the load.
static bool load_named_file(QuelmWidget* w, const std::string& name, int n) {
  errno = 0;
  FILE* fp = QuelmWidget::open_regular_file(name.c_str());
  if (!fp) {
    if (errno == EISDIR || errno == ENODEV) {
      w->message("Not a regular file: %s", base_name(name.c_str()));
      return false;
    }
    if (n != 0 || errno != ENOENT) {
      w->message("File not found: %s", base_name(name.c_str()));
      return false;
    }
  }
  QuelmEdit* e = w->parent_edit;
  bool shared = false;
  if (e) {
    Found other = find_other_buffer(w, name.c_str());
    if (other.widget) {
      if (!QuelmWidget::multiple_edit) {
        if (fp) fclose(fp);
        if (other.window == e) {
          other.tab->set_current();
        } else {
          // The window of this command is closed after the command: it is still running here.
          // The toolkit frees this window's widgets later: this one may go on to the end.
          if (n == 0) w->close_window(0, nullptr);
          other.tab->set_current();
          bring_forward(other.window);
          other.widget->message("File already being edited here!");
        }
        return false;
      }
      shared = true;
    }
  }
  set_read_only(w, shared || (fp && access(name.c_str(), W_OK) != 0));
  QuelmMode* forced = n == 4 ? first_mode() : nullptr;
  bool ok = w->load_opened_file(name.c_str(), fp, n, forced);
  if (fp) fclose(fp);
  e = w->parent_edit;
  if (QuelmEdit::is_live(e)) {
    e->saved_mode = w->main_mode;
    if (e->widget == w || e->widget == w->twin) e->set_icons();
    if (e->window) e->window->redraw();
  }
  if (ok && shared) {
    const char* title = base_name(w->file_name);
    w->message("File '%s' already being edited", title);
  }
  return ok;
}

bool QuelmWidget::load_file_cmd(int n, void* arg) {
  std::string name;
  if (!file_name_for(this, arg, "Open File:", "Open File", name)) return false;
  if (!is_text_arg(arg)) do_save_state = true;
  return load_named_file(this, name, n);
}

bool QuelmWidget::load_same_file(int n, void* arg) {
  if (!file_name) return load_file_cmd(n, nullptr);
  (void)arg;
  std::string copy = file_name;
  return load_named_file(this, copy, n);
}

bool QuelmWidget::read_file(int n, void* arg) {
  // The first view of a buffer reads files; a second view hands over to it.
  if (is_second_view && twin) return twin->read_file(n, arg);
  std::string name;
  if (!file_name_for(this, arg, "Find File:", "Find File", name)) return false;
  if (n != 0) {
    errno = 0;
    FILE* fp = open_regular_file(name.c_str());
    if (!fp) {
      message(errno == EISDIR || errno == ENODEV ? "Not a regular file: %s" : "File not found: %s",
              base_name(name.c_str()));
      return false;
    }
    fclose(fp);
  }
  QuelmEdit* e = parent_edit;
  if (!e || (!file_name && n != 0 && buf_end == buf_start)) return load_named_file(this, name, n);
  QuelmWidget* nw = QuelmEdit::add_tab(e->plus_button, e, nullptr);
  if (!nw) return false;
  bool ok = load_named_file(nw, name, n);
  if (!ok && n != 0 && QuelmEdit::is_live(e)) {
    // The new tab goes again (not the current one: a file open elsewhere made that current).
    if (TabBtn* t = e->tab_of(nw)) e->remove_tab(t);
  }
  return ok || n == 0;
}

bool QuelmWidget::insert_file(int, void* arg) {
  if (read_only) return false;
  std::string name;
  if (!file_name_for(this, arg, "Insert File:", "Insert File", name)) return false;
  errno = 0;
  FILE* fp = open_regular_file(name.c_str());
  if (!fp) {
    message(errno == EISDIR || errno == ENODEV ? "Not a regular file: %s" : "File not found: %s",
            base_name(name.c_str()));
    return false;
  }
  bool ok = insert_opened_file(fp, name.c_str());
  fclose(fp);
  return ok;
}

bool QuelmWidget::write_file(int, void* arg) {
  std::string name;
  if (is_text_arg(arg)) {
    name = get_arg(arg);
  } else if (use_native_fsel) {
    Fl_Widget_Tracker alive(this);
    const char* got = native_fsel("Write File", "*", 0, nullptr);
    if (!alive.exists()) return false;
    if (got) name = got;
    take_focus();
  } else if (parent_edit && parent_edit->prompt) {
    Fl_Widget_Tracker alive(this);
    const char* got = parent_edit->pop_save_fs("Write File:", "*", cur_dir, nullptr);
    if (!alive.exists()) return false;
    if (got) name = got;
    take_focus();
  } else {
    std::string answer;
    if (window_services.text_prompt(this, "Write File:", false, answer)) name = answer;
  }
  if (name.empty()) return false;
  save_buffer_to(name.c_str(), true);
  if (parent_edit && (parent_edit->widget == this || parent_edit->widget == twin))
    parent_edit->set_icons();
  // false on success too: the result macros have always seen
  return false;
}

bool QuelmWidget::save_same_file(int n, void*) {
  if (!file_name) return write_file(n, nullptr);
  if (read_only) {
    // A copy of a file open elsewhere, or a load that failed: the file is not this text.
    message("Read only buffer");
    return false;
  }
  if (changed_on_disk() && !ask_yes_no(this, "Modified by another app, overwrite? [Y/n]")) {
    message("File not overwritten");
    return false;
  }
  if (!file_name) return false;  // the buffer changed hands during the question
  std::string name = file_name;
  save_buffer_to(name.c_str(), false);
  // false on success too: the result macros have always seen
  return false;
}

bool QuelmWidget::process_buffer(int, void*) {
  return run_process_command();
}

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
  if (!load_named_file(this, rec.path, 1)) {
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
