// Editor windows made for a test, with the window services installed, and dialogs answered
// from timers. Include <gtest/gtest.h> first.
#pragma once

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>

#include <functional>
#include <string>
#include <vector>

#include "base/logic/process_state.h"
#include "shell/QuelmEdit.h"
#include "shell/Query.h"
#include "shell/tabs.h"
#include "modes/logic/ModeInfo.h"
#include "widget/QuelmWidget.h"

namespace quelm_test {

class WindowFixture : public ::testing::Test {
 protected:
  std::vector<std::function<void()>> steps;
  size_t next_step = 0;
  int idle_ticks = 0;
  ModeServices saved_mode_services_;

  void SetUp() override {
    install_window_services();
    saved_mode_services_ = mode_services;
    QuelmEdit::at_startup = false;
    QuelmEdit::always_show_tab = false;
  }
  void TearDown() override {
    Fl::remove_timeout(tick, this);
    QuelmEdit::destroy_all_for_tests();
    // The services without a window, the options and the home as the process starts, and
    // the sizes start-up would measure.
    process_state::reset_for_tests(process_state::OPTION_VALUES | process_state::EVENTS |
                                   process_state::SERVICES | process_state::SCREEN |
                                   process_state::HOME);
    mode_services = saved_mode_services_;
  }

  static void settle() {
    for (int i = 0; i < 10; i++) Fl::wait(0.01);
  }
  QuelmEdit* make_window(int x = 60, int y = 60, int w = 700, int h = 500) {
    QuelmEdit* e = new QuelmEdit(w, h, -1, x, y, nullptr);
    settle();
    return e;
  }
  static std::string status(QuelmEdit* e) {
    return e->status_line->label() ? e->status_line->label() : "";
  }
  static void set_text(QuelmWidget* w, const std::string& t) {
    w->undo_off = 1;
    w->clear_buffer();
    w->insert_string(reinterpret_cast<const unsigned char*>(t.data()), int(t.size()));
    w->undo_off = 0;
  }

  // Whether the prompt of some window runs its dialog.
  static bool dialog_running() {
    for (QuelmEdit* e = QuelmEdit::the_windows; e; e = e->next)
      if (e->prompt && e->prompt->running) return true;
    return false;
  }
  // Runs the steps one per tick of a timer, each while a dialog's loop waits: a step that
  // follows one which ended a dialog waits for the next dialog to run, however late the
  // ticks come on a busy machine (had it run at once, its answer would go nowhere and the
  // dialog it was meant for would wait for ever). Each tick is timed from the last one's
  // end, so that two never run in one pass of the loop.
  static void tick(void* data) {
    auto* t = static_cast<WindowFixture*>(data);
    if (t->next_step < t->steps.size()) {
      // Ten seconds without a dialog: the step runs anyway, and the test fails on what it sees.
      if (!dialog_running() && ++t->idle_ticks <= 200) {
        Fl::add_timeout(0.05, tick, data);
        return;
      }
      t->idle_ticks = 0;
      t->steps[t->next_step++]();
      Fl::add_timeout(0.05, tick, data);
    } else if (++t->idle_ticks <= 40) {
      Fl::add_timeout(0.05, tick, data);
    } else {
      // Two seconds after the last answer a dialog still runs: end it, and fail.
      for (QuelmEdit* e = QuelmEdit::the_windows; e; e = e->next) {
        if (e->prompt && e->prompt->running) {
          ADD_FAILURE() << "a dialog was still running";
          e->prompt->cancel();
        }
      }
    }
  }
  void answer_later(std::vector<std::function<void()>> s) {
    steps = std::move(s);
    next_step = 0;
    idle_ticks = 0;
    Fl::remove_timeout(tick, this);  // the steps of an earlier dialog are over
    Fl::add_timeout(0.1, tick, this);
  }
  // Types text into the running prompt of e, then Return.
  static void type_in_prompt(QuelmEdit* e, const std::string& text) {
    Query* q = e->prompt;
    q->set_line(text.c_str());
    q->confirm();
  }
};

}  // namespace quelm_test
