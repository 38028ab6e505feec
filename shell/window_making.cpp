// Window making: the windows that a client's request, or the command line at start, opens its
// files in, and the clients that wait for them.
#include "shell/window_making.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/logic/file_history.h"
#include "base/logic/paths.h"
#include "shell/QuelmEdit.h"
#include "shell/daemon.h"
#include "shell/daemon_internal.h"
#include "widget/QuelmWidget.h"

namespace quelmd {

// ---------------------------------------------------------------- windows

// A window of def_width x def_height, placed near the pointer when the option
// asks for it, otherwise where the toolkit puts it.
QuelmEdit* empty_window(Waiter client) {
  int x = -1, y = 0;
  if (QuelmEdit::nw_near_pointer) {
    Fl::get_mouse(x, y);
    x -= QuelmEdit::def_width;
    y -= QuelmEdit::def_height / 3;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
  }
  QuelmEdit* e = new QuelmEdit(QuelmEdit::def_width, QuelmEdit::def_height, client, x, y, nullptr);
  if (e->window) e->window->show();
  if (QuelmEdit::nw_warp_pointer) {
    new_win = e;
    new_win_moves_pointer = true;
  }
  return e;
}

// Lets the new window be drawn before the next request (bounded: never waits
// for an event that may not come).
void settle() {
  Fl::flush();
  Fl::check();
  Fl::flush();
}

namespace {

int clamp_int(long long v, int lo, int hi) {
  return v < lo ? lo : v > hi ? hi : int(v);
}

}  // namespace

QuelmEdit* load_files(const wire::Filereq* files, int n, bool fundamental, Waiter client,
                      bool* cancelled) {
  if (cancelled) *cancelled = false;
  if (n < 1 || !files) return nullptr;
  QuelmEdit* win = nullptr;
  const std::string history = file_history::history_file(QuelmWidget::home_dir);
  const int32_t now = file_history::now_seconds();
  for (int i = 0; i < n; i++) {
    const wire::Filereq& rec = files[i];
    int width = QuelmEdit::def_width, height = QuelmEdit::def_height;
    if (rec.w != -1 && rec.h != -1 && QuelmEdit::def_nlin > 0 && QuelmEdit::def_ncol > 0) {
      long long hh = (long long)(QuelmEdit::def_height - QuelmEdit::def_y_resize_off) * rec.h /
                         QuelmEdit::def_nlin +
                     QuelmEdit::def_y_resize_off;
      long long ww = (long long)(QuelmEdit::def_width - QuelmEdit::def_x_resize_off) * rec.w /
                         QuelmEdit::def_ncol +
                     QuelmEdit::def_x_resize_off;
      height = clamp_int(hh, 1, 32000);
      width = clamp_int(ww, 1, 32000);
    }
    int x = -1, y = 0;
    if (rec.x != 0 && rec.y != 0) {
      x = rec.x > 0 ? rec.x - 1
                    : clamp_int((long long)QuelmEdit::scr_w - width + rec.x + 1, -32000, 32000);
      y = rec.y > 0 ? rec.y - 1
                    : clamp_int((long long)QuelmEdit::scr_h - height + rec.y + 1, -32000, 32000);
    }
    if (rec.path[0] == '\0') continue;
    const std::optional<std::string> abs = paths::resolve(start_dir, nullptr, rec.path);
    if (!abs) continue;
    std::string path = *abs;

    int64_t position = 0, mark = 0;
    int32_t top = 0;
    file_history::FileInfo info;
    if (file_history::lookup(history, path, now, info)) {
      position = info.position;
      mark = info.the_mark;
      top = info.vshift;
      if (rec.x == 0) {
        x = clamp_int(info.x, -32000, 32000);
        y = clamp_int(info.y, -32000, 32000);
      }
      if (rec.w == -1 && info.w > 0 && info.h > 0) {
        width = clamp_int(info.w, 1, 32000);
        height = clamp_int(info.h, 1, 32000);
      }
    }

    if (!win) {
      if (x < 0 && QuelmEdit::nw_near_pointer) {
        Fl::get_mouse(x, y);
        x -= QuelmEdit::def_width;
        y -= QuelmEdit::def_height / 3;
        if (x < 0) x = 0;
        if (y < 0) y = 0;
      }
      win = new QuelmEdit(width, height, client, x, y, nullptr);
      if (QuelmEdit::nw_warp_pointer) {
        new_win = win;
        new_win_moves_pointer = true;
      }
      if (fundamental) win->fundamental = true;
      QuelmEdit::win_closed = false;
      QuelmWidget* w = win->widget;
      bool ok = w->open_without_history(0, const_cast<char*>(path.c_str()), false);
      // A key prompt cancelled: the open is, and the window made for it goes again.
      if (!ok && QuelmWidget::open_cancelled && QuelmEdit::is_live(win) && win->widget)
        QuelmWidget::window_services.layout.close_window(win->widget, 2);
      if (QuelmEdit::win_closed && !QuelmEdit::is_live(win)) {
        // The window closed during its own load (a refused key, say): the
        // request ends here. A waiting client went with it.
        new_win = nullptr;
        if (cancelled) *cancelled = true;
        return nullptr;
      }
      if (ok && win->widget) win->widget->restore_place(position, top, std::max<int64_t>(0, mark));
      if (win->window) win->window->show();
    } else {
      bool ok = win->widget->open_without_history(0, const_cast<char*>(path.c_str()), true);
      if (!QuelmEdit::is_live(win)) {
        // Closed while a further file loaded: what was opened stays closed.
        if (cancelled) *cancelled = true;
        return nullptr;
      }
      // read_file made the new tab current.
      if (ok && win->widget) win->widget->restore_place(position, top, std::max<int64_t>(0, mark));
    }
  }
  if (win && startup_seams.save_state) startup_seams.save_state(StateSave::PLAIN);
  return win;
}

// ---------------------------------------------------------------- waiting clients

std::vector<Waiter> take_every_waiter() {
  std::vector<Waiter> taken;
  for (QuelmEdit* e = QuelmEdit::the_windows; e; e = e->next) {
    if (!e->waiter.waits()) continue;
    Waiter client = e->waiter;
    // Every window of the same request forgets it: it is taken, and so told "go", once.
    for (QuelmEdit* o = QuelmEdit::the_windows; o; o = o->next)
      if (o->waiter == client) o->waiter = Waiter();
    taken.push_back(client);
  }
  return taken;
}

}  // namespace quelmd
