// A window with a prompt line over an editor pane (and, when asked, its file list between
// them), and scripts of steps that a timer runs one by one while a dialog's loop waits.
// Include <gtest/gtest.h> before this header.
#pragma once

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/logic/process_state.h"
#include "shell/FileList.h"
#include "shell/Query.h"
#include "widget/QuelmWidget.h"

namespace quelm_test {

class PromptScript : public ::testing::Test {
 protected:
  // A step returns false to be run again at the next tick (a wait); one that returns nothing
  // is done once it has run.
  class Step {
   public:
    template <class F, class = std::enable_if_t<!std::is_same<std::decay_t<F>, Step>::value>>
    Step(F f) : run_(as_step(std::move(f))) {}
    bool operator()() const { return run_(); }

   private:
    template <class F>
    static std::function<bool()> as_step(F f) {
      if constexpr (std::is_void<decltype(f())>::value)
        return [f]() mutable {
          f();
          return true;
        };
      else
        return f;
    }
    std::function<bool()> run_;
  };
  Fl_Window* win = nullptr;
  Query* q = nullptr;
  FileList* list = nullptr;  // with file_list_height only
  QuelmWidget* editor = nullptr;
  int file_list_height = 0;  // set before SetUp for a file list under the line
  std::vector<Step> steps;
  size_t next_step = 0;
  int idle_ticks = 0;
  bool timed_out = false;

  void SetUp() override {
    process_state::reset_for_tests(process_state::WIDGET | process_state::DISPATCH);
    win = new Fl_Window(100, 100, 800, 600, "prompt test");
    q = new Query(0, 0, 800, 24, nullptr);
    if (file_list_height > 0) {
      list = new FileList(0, 24, 800, file_list_height, q);
      q->file_list = list;
    }
    editor = new QuelmWidget(0, 24 + file_list_height, 800, 576 - file_list_height);
    win->end();
    win->show();
    Query::install_hooks();
    Fl::focus(editor);
    for (int i = 0; i < 5; i++) Fl::check();
  }
  void TearDown() override {
    Fl::remove_timeout(tick, this);
    delete win;  // null when a test deleted it
    for (int i = 0; i < 5; i++) Fl::check();
    process_state::reset_for_tests(process_state::WIDGET | process_state::DISPATCH |
                                   process_state::SERVICES);
  }

  // One step per tick; a dialog still open two seconds after the last step is
  // cancelled and the test fails.
  static void tick(void* data) {
    auto* t = static_cast<PromptScript*>(data);
    if (t->next_step < t->steps.size() && t->steps[t->next_step]()) {
      t->next_step++;
    } else if (++t->idle_ticks > 400) {
      if (t->q && t->q->running) {
        t->timed_out = true;
        t->q->cancel();
      }
      return;
    }
    Fl::repeat_timeout(0.005, tick, data);
  }
  void script(std::vector<Step> s) {
    steps = std::move(s);
    next_step = 0;
    idle_ticks = 0;
    timed_out = false;
    Fl::remove_timeout(tick, this);
    Fl::add_timeout(0.005, tick, this);
  }

  // A key event to the focused widget of the window.
  void send_key(int keysym, int state = 0, const char* text = nullptr) {
    static char buf[16];
    Fl::e_keysym = keysym;
    Fl::e_state = state;
    if (text) {
      snprintf(buf, sizeof buf, "%s", text);
    } else if (keysym >= 32 && keysym < 127 && !(state & (FL_CTRL | FL_ALT | FL_META))) {
      buf[0] = char(keysym);
      buf[1] = 0;
    } else {
      buf[0] = 0;
    }
    Fl::e_text = buf;
    Fl::e_length = int(strlen(buf));
    Fl::handle(FL_KEYBOARD, win);
    Fl::e_state = 0;
  }
  Step type(const std::string& s) {
    return [this, s] {
      for (char c : s) {
        char t[2] = {c, 0};
        if (c == '\t')
          send_key(FL_Tab, 0, "\t");
        else
          send_key((unsigned char)c, 0, t);
      }
      return true;
    };
  }
  Step ret() { return key_step(FL_Enter, 0, "\r"); }
  Step ctrl(char c) { return key_step(c, FL_CTRL); }
  Step backspace() { return key_step(FL_BackSpace, 0, "\b"); }
  Step key_step(int keysym, int state = 0, const char* text = nullptr) {
    return [this, keysym, state, text] {
      send_key(keysym, state, text);
      return true;
    };
  }
  Step check(std::function<void()> f) {
    return [f] {
      f();
      return true;
    };
  }
  // Waits until the prompt runs a dialog with this label: several ticks may
  // fall due at once, before a dialog that ended has given way to the next.
  Step dialog(const std::string& label) {
    return [this, label] {
      return q->running && q->label_box->label() && label == q->label_box->label();
    };
  }

  // The editor's text; "|" marks point.
  void set_text(const std::string& text) {
    std::string t = text;
    size_t at = t.find('|');
    if (at != std::string::npos) t.erase(at, 1);
    editor->undo_off = 1;
    editor->clear_buffer();
    editor->insert_string(reinterpret_cast<const unsigned char*>(t.data()), int(t.size()));
    editor->undo_off = 0;
    editor->move_point(editor->buf_start + (at == std::string::npos ? 0 : at));
    editor->the_mark = editor->buf_start;
    editor->found_start = editor->found_end = nullptr;
    editor->found_state = -1;
    editor->modified = 0;
  }
  std::string text(bool mark_point = false) const {
    std::string t(reinterpret_cast<const char*>(editor->buf_start),
                  size_t(editor->buf_end - editor->buf_start));
    if (mark_point) t.insert(size_t(editor->point - editor->buf_start), "|");
    return t;
  }
  size_t point() const { return size_t(editor->point - editor->buf_start); }
};

}  // namespace quelm_test
