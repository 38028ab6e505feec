// Real X key presses and clicks (sent with xdotool) through the widget's event handler.
#include <gtest/gtest.h>

#include <FL/x.H>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/widget_fixture.h"
#include "base/logic/process_state.h"
#include "widget/QuelmWidget.h"
#include "text/logic/keys.h"

namespace {

using W = QuelmWidget;

class EventsXKeys : public quelm_test::WidgetFixture {
 protected:
  void SetUp() override {
    WidgetFixture::SetUp();
    process_state::reset_for_tests(process_state::EVENTS | process_state::DISPATCH);
  }
  void TearDown() override {
    process_state::reset_for_tests(process_state::EVENTS | process_state::DISPATCH);
    WidgetFixture::TearDown();
  }
  // Runs xdotool while the toolkit keeps handling events, so that each event is
  // handled when it comes (click timing reads the clock as events are handled).
  bool xdotool(const std::string& args) {
    std::string cmd = "exec xdotool " + args + " >/dev/null 2>&1";
    pid_t pid = fork();
    if (pid == 0) {
      execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    if (pid < 0) return false;
    int status = 0;
    for (int i = 0; i < 1000; i++) {
      if (waitpid(pid, &status, WNOHANG) == pid)
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
      Fl::wait(0.005);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
  }
  std::string wid() { return std::to_string(static_cast<unsigned long>(fl_xid(win))); }
  // The key code a real key press gives, by its name, seen through explain-key
  // (which runs nothing); "" when no code reached the dispatcher.
  std::string code_name(const char* keys) {
    w->key_state.explain_next_key = 1;
    w->key_state.pending_state = W::PENDING_NONE;
    w->key_state.echo_text[0] = '\0';
    if (!xdotool("windowfocus --sync " + wid() + " key --clearmodifiers " + keys))
      return "xdotool failed";
    for (int i = 0; i < 100 && !w->key_state.echo_text[0]; i++) Fl::wait(0.02);
    w->key_state.explain_next_key = 0;
    return w->key_state.echo_text;
  }
};

TEST_F(EventsXKeys, KeyCodesFromRealKeyPresses) {
  if (system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool missing";
  Fl::focus(w);
  struct Case {
    const char* keys;
    int code;
  } cases[] = {
      {"shift+Tab", 141},   {"ctrl+shift+Tab", 264},  {"ctrl+1", 353},
      {"alt+shift+a", 'A'}, {"super+1", 305},         {"shift+Home", 157},
      {"ctrl+End", 156},    {"ctrl+minus", 149},      {"ctrl+period", 147},
      {"KP_Enter", 13},     {"shift+BackSpace", 263}, {"ctrl+shift+v", 277},
      {"shift+space", 159}, {"Delete", 127},
  };
  for (const Case& c : cases) EXPECT_EQ(code_name(c.keys), key_name(c.code)) << c.keys;
  EXPECT_EQ(code_name("Shift_L"), "");  // a modifier alone gives no code
}

TEST_F(EventsXKeys, RealDoubleClickSelectsAWordAndTypingReplacesIt) {
  if (system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool missing";
  set_text("|hello world", true);
  // Wait for the first drawing: it places the rows that clicks are read against.
  w->gutter_width = -12345;
  w->redraw();
  for (int i = 0; i < 300 && w->gutter_width == -12345; i++) Fl::wait(0.01);
  ASSERT_NE(w->gutter_width, -12345) << "the widget was never drawn";
  ASSERT_TRUE(xdotool("windowfocus --sync " + wid()));
  for (int i = 0; i < 20; i++) Fl::wait(0.01);
  w->last_event = 0;  // the focus came from the test, not from a click
  // "world" starts at column 6 of the first row.
  int x = 4 + w->get_column(w->buf_start, w->buf_start + 8);
  int y = 4 + w->line_height / 2;
  ASSERT_TRUE(
      xdotool("mousemove --window " + wid() + " " + std::to_string(x) + " " + std::to_string(y)));
  for (int i = 0; i < 5; i++) Fl::wait(0.01);
  // Each click is handled before the next is sent: presses handled in one batch would
  // share a time stamp, which starts a new click. The interval is widened so that a
  // slow machine (or the sanitizers) cannot split the double click; its timing is
  // tested with a replaceable clock elsewhere.
  QuelmWidget::click_interval = 2000;
  ASSERT_TRUE(xdotool("click --clearmodifiers 1"));
  for (int i = 0; i < 5; i++) Fl::wait(0.01);
  ASSERT_TRUE(xdotool("click --clearmodifiers 1"));
  for (int i = 0; i < 100 && !(w->sel_kind && w->sel_start != w->sel_end); i++) Fl::wait(0.02);
  for (int i = 0; i < 10; i++) Fl::wait(0.02);
  ASSERT_TRUE(w->sel_start && w->sel_end);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(w->sel_start), size_t(w->sel_end - w->sel_start)),
            "world");
  ASSERT_TRUE(xdotool("windowfocus --sync " + wid() + " key --clearmodifiers x"));
  for (int i = 0; i < 100 && text() == "hello world"; i++) Fl::wait(0.02);
  EXPECT_EQ(text(true), "hello x|");
}

}  // namespace
