// The window's services to the file commands: the prompt line's and the platform's choosers
// for reading and writing, opening a dropped file, the search of every tab of every window for
// a buffer that holds a file, showing that buffer, the banner after a load, and the window's
// tabs and place for open-file.
#include "shell/file_services.h"

#include <sys/stat.h>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/x.H>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/platform.h"
#include "shell/QuelmEdit.h"
#include "shell/Query.h"
#include "shell/tabs.h"
#include "widget/QuelmWidget.h"

namespace {

// The live window of a pane, or null.
QuelmEdit* window_of(QuelmWidget* w) {
  QuelmEdit* e = w ? w->parent_edit : nullptr;
  return QuelmEdit::is_live(e) ? e : nullptr;
}

// The platform's chooser when asked for, else the prompt line's file chooser in the list font,
// in the buffer's directory.
int choose_file_to_read(QuelmWidget* w, const char* native_title, const char* label,
                        std::string& name) {
  const char* got = nullptr;
  QuelmEdit* e = w->parent_edit;
  if (QuelmWidget::use_native_fsel) {
    got = native_fsel(native_title, "*", 0, nullptr);
  } else if (e && e->prompt) {
    e->prompt->list_font.measure(Query::list_font_size);
    got = e->prompt->ask(label, FILE_NAME, nullptr, w->cur_dir, "*");
  } else {
    return -1;
  }
  if (!got) return 0;
  name = got;
  return 1;
}

void open_dropped_file(QuelmWidget* w, const std::string& path) {
  QuelmEdit* e = window_of(w);
  QuelmWidget* target = e && e->widget ? e->widget : w;
  // As read-file: a further tab of the window.
  target->read_file(0, const_cast<char*>(path.c_str()));
}

// The platform's chooser when asked for, else the prompt line's save-file chooser.
int choose_file_to_write(QuelmWidget* w, const char* native_title, const char* label,
                         const char* pattern, const char* proposed, std::string& name) {
  const char* got = nullptr;
  if (QuelmWidget::use_native_fsel) {
    got = native_fsel(native_title, pattern, 0, nullptr);
  } else if (w->parent_edit && w->parent_edit->prompt) {
    std::vector<char> initial;
    if (proposed) initial.assign(proposed, proposed + strlen(proposed) + 1);
    got = w->parent_edit->pop_save_fs(label, pattern, w->cur_dir,
                                      proposed ? initial.data() : nullptr);
  } else {
    return -1;
  }
  if (!got) return 0;
  name = got;
  return 1;
}

// The same file: the same name, or the same device and inode.
bool same_file(const char* a, const char* b, const struct stat* st_b) {
  if (!a || !b) return false;
  if (strcmp(a, b) == 0) return true;
  struct stat st_a;
  return st_b && stat(a, &st_a) == 0 && st_a.st_dev == st_b->st_dev && st_a.st_ino == st_b->st_ino;
}

// Another buffer (not w's, which both of w's views share) showing the file name, in any tab of
// any window. A pane in no window (the prompt line's) looks for none.
QuelmWidget* find_other_buffer(QuelmWidget* w, const char* name, bool& in_w_window) {
  in_w_window = false;
  if (!w->parent_edit) return nullptr;
  struct stat st;
  const struct stat* stp = stat(name, &st) == 0 ? &st : nullptr;
  for (QuelmEdit* e = QuelmEdit::the_windows; e; e = e->next) {
    for (int i = 0; i < e->n_tabs(); i++) {
      TabBtn* t = e->tab_at(i);
      QuelmWidget* o = t ? t->widget : nullptr;
      if (!o || o == w || o == w->twin) continue;
      if (same_file(o->file_name, name, stp)) {
        in_w_window = e == w->parent_edit;
        return o;
      }
    }
  }
  return nullptr;
}

// The tab of w made current; with raise, its window shown with the pointer and the focus
// (another window now holds the user's file).
void show_buffer(QuelmWidget* w, bool raise) {
  QuelmEdit* e = window_of(w);
  if (!e) return;
  if (TabBtn* t = e->tab_of(w)) t->set_current();
  if (!raise || !e->window) return;
  e->window->show();
  if (fl_display && e->window->shown())
    platform::focus_new_window(fl_display, static_cast<unsigned long>(fl_xid(e->window)));
}

// The window keeps the loaded buffer's mode to come back to from forced Fundamental, and its
// banner follows when it shows the buffer.
void file_loaded(QuelmWidget* w) {
  QuelmEdit* e = window_of(w);
  if (!e) return;
  e->saved_mode = w->main_mode;
  if (e->widget == w || e->widget == w->twin) e->set_icons();
  if (e->window) e->window->redraw();
}

// The number of tabs of w's window; -1 for a pane in no window.
int tab_count(QuelmWidget* w) {
  QuelmEdit* e = window_of(w);
  return e ? e->n_tabs() : -1;
}

void place_window(QuelmWidget* w, int x, int y, int width, int height) {
  QuelmEdit* e = window_of(w);
  if (!e || !e->window) return;
  // A window fitted to its text keeps within the screen.
  QuelmEdit::keep_on_screen(x, y, width, height);
  e->window->resize(x, y, width, height);
}

void show_window(QuelmWidget* w) {
  QuelmEdit* e = window_of(w);
  if (e && e->window) e->window->show();
}

// The first buffer in any tab of any window whose file has this device and inode.
QuelmWidget* already_loaded(QuelmWidget*, uint64_t dev, uint64_t ino) {
  for (QuelmEdit* e = QuelmEdit::the_windows; e; e = e->next) {
    for (int i = 0; i < e->n_tabs(); i++) {
      QuelmWidget* w = e->tab_at(i)->widget;
      struct stat st;
      if (w && w->file_name && stat(w->file_name, &st) == 0 && uint64_t(st.st_dev) == dev &&
          uint64_t(st.st_ino) == ino)
        return w;
    }
  }
  return nullptr;
}

}  // namespace

void install_file_services(FileServices& s) {
  s.choose_file_to_read = choose_file_to_read;
  s.choose_file_to_write = choose_file_to_write;
  s.open_dropped_file = open_dropped_file;
  s.find_other_buffer = find_other_buffer;
  s.already_loaded = already_loaded;
  s.show_buffer = show_buffer;
  s.file_loaded = file_loaded;
  s.tab_count = tab_count;
  s.place_window = place_window;
  s.show_window = show_window;
}
