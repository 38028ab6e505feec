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

#include "shell/QuelmEdit.h"
#include "shell/Query.h"
#include "shell/tabs.h"
#include "modes/ModeInfo.h"
#include "widget/QuelmWidget.h"

namespace quelm_test {

class WindowFixture : public ::testing::Test {
 protected:
  std::vector<std::function<void()>> steps;
  size_t next_step = 0;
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
    QuelmWidget::reset_events_for_tests();
    QuelmWidget::window_services = WindowServices();  // the services without a window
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

  // Runs the steps one per tick of a timer while a dialog's loop waits.
  static void tick(void* data) {
    auto* t = static_cast<WindowFixture*>(data);
    if (t->next_step < t->steps.size()) {
      t->steps[t->next_step++]();
      Fl::repeat_timeout(0.05, tick, data);
    } else if (t->next_step++ < t->steps.size() + 40) {
      Fl::repeat_timeout(0.05, tick, data);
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
