// The file commands as the user runs them: the name from the text argument or asked of the
// window, the refusals, a file open in another buffer, the load into this pane or a new tab,
// open-file's choice from the history, and the look-up of the buffer that holds a file. What
// the window does for them (choosers, tabs, the banner) it does through WindowServices; the
// buffer's own work is in widget/file_commands.cpp.
#include <sys/stat.h>
#include <unistd.h>

#include <FL/Fl.H>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/logic/file_history.h"
#include "modes/logic/mode_services.h"
#include "widget/QuelmWidget.h"
#include "widget/window_services.h"

namespace {

const char* base_name(const char* name) {
  if (!name) return "";
  const char* slash = strrchr(name, '/');
  return slash ? slash + 1 : name;
}

bool is_text_arg(const void* arg) {
  return !CommandArg::is_key(arg);
}

// The name a file command works on: its text argument, else the window's chooser, else the
// text prompt. False when there is none.
bool file_name_for(QuelmWidget* w, void* arg, const char* label, const char* title,
                   std::string& name) {
  name.clear();
  if (is_text_arg(arg)) {
    name = QuelmWidget::get_arg(arg);
    return !name.empty();
  }
  Fl_Widget_Tracker alive(w);
  std::string got;
  int chosen = QuelmWidget::window_services.files.choose_file_to_read(w, title, label, got);
  if (chosen < 0) {
    std::string answer;
    if (QuelmWidget::window_services.prompts.text_prompt(w, label, false, answer)) name = answer;
  } else if (chosen > 0) {
    name = got;
  }
  if (!alive.exists()) return false;
  w->take_focus();
  return !name.empty();
}

void set_read_only(QuelmWidget* w, bool ro) {
  w->read_only = ro;
  if (w->twin) w->twin->read_only = ro;
}

// The first registered mode, for raw loads.
QuelmMode* first_mode() {
  QuelmMode* m = mode_services.first_mode();
  return m ? m : QuelmWidget::fundamental_mode;
}

// The message of a file that open_regular_file refused (errno tells why).
void say_unopened(QuelmWidget* w, const std::string& name) {
  w->message(errno == EISDIR || errno == ENODEV ? "Not a regular file: %s" : "File not found: %s",
             base_name(name.c_str()));
}

// load-file once the name is known: refusals, the file open elsewhere, then the load. opened,
// when given, is the file already open (and checked) by the caller; it is taken.
bool load_named_file(QuelmWidget* w, const std::string& name, int n, FILE* opened = nullptr) {
  WindowServices& window = QuelmWidget::window_services;
  QuelmWidget::open_cancelled = false;
  errno = 0;
  FILE* fp = opened ? opened : QuelmWidget::open_regular_file(name.c_str());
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
  bool shared = false;
  bool in_w_window = false;
  if (QuelmWidget* other = window.files.find_other_buffer(w, name.c_str(), in_w_window)) {
    if (!QuelmWidget::multiple_edit) {
      if (fp) fclose(fp);
      if (in_w_window) {
        window.files.show_buffer(other, false);
      } else {
        // The window of this command is closed after the command: it is still running here.
        // The toolkit frees this window's widgets later: this one may go on to the end.
        if (n == 0) w->close_window(0, nullptr);
        window.files.show_buffer(other, true);
        other->message("File already being edited here!");
      }
      return false;
    }
    shared = true;
  }
  // The key of an enciphered file is settled before the buffer changes: cancelled, the
  // buffer still shows what it showed, under its own name.
  bool typed = false;
  Fl_Widget_Tracker alive(w);
  QuelmWidget::KeyCheck key =
      n == 4 ? QuelmWidget::KeyCheck::PLAIN : w->check_key(fp, name.c_str(), typed);
  if (key == QuelmWidget::KeyCheck::CANCELLED) {
    if (fp) fclose(fp);
    QuelmWidget::open_cancelled = true;
    if (alive.exists()) w->message("Key needed: %s not opened", base_name(name.c_str()));
    return false;
  }
  set_read_only(w, shared || (fp && access(name.c_str(), W_OK) != 0));
  QuelmMode* forced = n == 4 ? first_mode() : nullptr;
  bool ok = w->load_opened_file(name.c_str(), fp, n, forced);
  if (fp) fclose(fp);
  if (key == QuelmWidget::KeyCheck::DOUBTFUL) {
    if (ok) {
      w->keep_doubtful_key();
      w->message("The key may be wrong: saving %s asks first", base_name(name.c_str()));
    }
    // A key typed for this file alone is not tried on the next one.
    if (typed) QuelmWidget::forget_crypt_key();
  } else if (ok && !shared && n != 4 && alive.exists()) {
    w->take_back_guard_copy();
    if (alive.exists()) w->note_newer_auto_save_copy(name.c_str());
  }
  window.files.file_loaded(w);
  if (ok && shared) w->message("File '%s' already being edited", base_name(w->file_name));
  return ok;
}

// load_named_file into a buffer that starts with this file: no undo records, and none kept
// from before (an empty untitled buffer may have some), so that undo stops at the loaded text.
bool load_as_new_buffer(QuelmWidget* w, const std::string& name, int n, FILE* opened = nullptr) {
  Fl_Widget_Tracker alive(w);
  w->push_undo_off();
  w->undo_off = 1;
  bool ok = load_named_file(w, name, n, opened);
  if (alive.exists()) w->pop_undo_off();
  return ok;
}

}  // namespace

// ---- Loading, reading and inserting ----

bool QuelmWidget::open_cancelled = false;

bool QuelmWidget::open_without_history(int n, char* name, bool new_tab) {
  if (new_tab) return read_file(n, name);  // a new tab is loaded without history
  Fl_Widget_Tracker alive(this);
  push_undo_off();
  undo_off = 1;
  bool ok = load_file_cmd(n, name);
  if (alive.exists()) pop_undo_off();
  return ok;
}

bool QuelmWidget::load_file_cmd(int n, void* arg) {
  std::string name;
  if (!file_name_for(this, arg, "Open File:", "Open File", name)) return false;
  if (!is_text_arg(arg)) do_save_state = true;
  return load_named_file(this, name, n);
}

QuelmWidget* QuelmWidget::load_checked_file(FILE* fp, const char* name, bool new_tab) {
  if (!fp || !name) {
    if (fp) fclose(fp);
    return nullptr;
  }
  QuelmWidget* target = this;
  if (new_tab) {
    if (is_second_view && twin) return twin->load_checked_file(fp, name, true);
    target = window_services.layout.add_tab(this);
    if (!target) {
      fclose(fp);
      return nullptr;
    }
  }
  Fl_Widget_Tracker alive(target);
  if (load_as_new_buffer(target, name, 0, fp) && alive.exists()) return target;
  if (new_tab && alive.exists()) window_services.layout.remove_tab(target);
  return nullptr;
}

bool QuelmWidget::load_same_file(int n, void*) {
  if (!file_name) return load_file_cmd(n, nullptr);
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
      say_unopened(this, name);
      return false;
    }
    fclose(fp);
  }
  // An empty untitled buffer takes the file itself; else a new tab of the window does, when
  // there is a window.
  if (!file_name && n != 0 && buf_end == buf_start) return load_as_new_buffer(this, name, n);
  QuelmWidget* nw = window_services.layout.add_tab(this);
  if (!nw) return load_named_file(this, name, n);
  Fl_Widget_Tracker tab_alive(nw);
  bool ok = load_as_new_buffer(nw, name, n);
  const bool cancelled = open_cancelled;
  // The new tab goes again (not the current one: a file open elsewhere made that current).
  if (!ok && (n != 0 || cancelled) && tab_alive.exists()) window_services.layout.remove_tab(nw);
  open_cancelled = cancelled;
  return ok || (n == 0 && !cancelled);
}

bool QuelmWidget::insert_file(int, void* arg) {
  if (read_only) return false;
  std::string name;
  if (!file_name_for(this, arg, "Insert File:", "Insert File", name)) return false;
  errno = 0;
  FILE* fp = open_regular_file(name.c_str());
  if (!fp) {
    say_unopened(this, name);
    return false;
  }
  bool ok = insert_opened_file(fp, name.c_str());
  fclose(fp);
  return ok;
}

// ---- Saving ----

bool QuelmWidget::write_file(int, void* arg) {
  std::string name;
  if (is_text_arg(arg)) {
    name = get_arg(arg);
  } else {
    Fl_Widget_Tracker alive(this);
    std::string got;
    int chosen = window_services.files.choose_file_to_write(this, "Write File", "Write File:", "*",
                                                            nullptr, got);
    if (chosen < 0) {
      std::string answer;
      if (window_services.prompts.text_prompt(this, "Write File:", false, answer)) name = answer;
    } else {
      if (!alive.exists()) return false;
      if (chosen > 0) name = got;
      take_focus();
    }
  }
  if (name.empty()) return false;
  save_buffer_to(name.c_str(), true);
  window_services.banner.buttons_changed(this);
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
  if (changed_on_disk()) {
    Fl_Widget_Tracker alive(this);
    bool yes = window_services.prompts.yes_no_prompt(
        this, "Modified by another app, overwrite? [Y/n]", true);
    if (!alive.exists()) return false;
    if (!yes) {
      message("File not overwritten");
      return false;
    }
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

// ---- Opening a file of the history ----

bool QuelmWidget::open_file(int, void*) {
  int tabs = window_services.files.tab_count(this);
  if (tabs < 0) return false;  // the prompt line's own line opens nothing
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
  window_services.prompts.measure_list_font(this);
  Fl_Widget_Tracker alive(this);
  // Only the entry the user typed or clicked replaces the buffer.
  int k = window_services.prompts.pick_prompt(this, "History", names);
  if (!alive.exists() || window_services.files.tab_count(this) < 0) return false;
  take_focus();
  if (k < 0 || size_t(k) >= records.size()) return false;
  const file_history::FileInfo& rec = records[size_t(k)];
  if (rec.w > 0 && rec.h > 0) window_services.files.place_window(this, rec.x, rec.y, rec.w, rec.h);
  if (!load_as_new_buffer(this, rec.path, 1)) {
    window_services.files.show_window(this);
    return true;
  }
  // Where the file was left: point (at the end when the file has shrunk), the top line, the mark.
  const int64_t len = buf_end - buf_start;
  restore_place(std::min(rec.position, len), rec.vshift, std::max<int64_t>(0, rec.the_mark));
  keep_point_visible = 1;
  window_services.files.show_window(this);
  return true;
}

// ---- The buffer of a file already open ----

QuelmWidget* QuelmWidget::already_loaded_file(uint64_t dev, uint64_t ino) {
  return window_services.files.already_loaded(nullptr, dev, ino);
}

QuelmWidget* QuelmWidget::already_loaded(const char* name, int) {
  // An inode number alone names a file only within its device: the name gives both.
  struct stat st;
  if (!name || stat(name, &st) != 0) return nullptr;
  return already_loaded_file(uint64_t(st.st_dev), uint64_t(st.st_ino));
}
