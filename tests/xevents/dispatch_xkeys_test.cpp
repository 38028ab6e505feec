// Real X key events (sent with xdotool) reach the dispatcher as the right key codes.
#include <gtest/gtest.h>

#include <FL/x.H>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/widget_fixture.h"
#include "base/logic/process_state.h"
#include "widget/QuelmWidget.h"

namespace {

class DispatchXKeys : public quelm_test::WidgetFixture {
 protected:
  // The name of the key code that a real key press gives, seen through explain-key
  // (which runs nothing); "" when no code reached the dispatcher.
  std::string code_name(const char* keys) {
    w->key_state.explain_next_key = 1;
    w->key_state.pending_state = QuelmWidget::PENDING_NONE;
    w->key_state.echo_text[0] = '\0';
    char cmd[256];
    snprintf(cmd, sizeof cmd, "xdotool windowfocus --sync %lu key --clearmodifiers %s",
             static_cast<unsigned long>(fl_xid(win)), keys);
    if (system(cmd) != 0) return "xdotool failed";
    for (int i = 0; i < 100 && !w->key_state.echo_text[0]; i++) Fl::wait(0.02);
    w->key_state.explain_next_key = 0;
    return w->key_state.echo_text;
  }
};

TEST_F(DispatchXKeys, KeyCodesFromRealEvents) {
  if (system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool missing";
  Fl::focus(w);
  struct Case {
    const char* keys;
    const char* name;
  } cases[] = {
      {"ctrl+f", "^F"},       {"ctrl+shift+a", "Shift-^A"},
      {"alt+h", "Meta-H"},    {"super+h", "Meta-H"},
      {"alt+1", "Meta-1"},    {"shift+Return", "Shift-^M"},
      {"ctrl+Left", "^Left"}, {"x", "x"},
      {"Escape", "Esc-"},
  };
  for (const Case& c : cases) EXPECT_EQ(code_name(c.keys), c.name) << c.keys;
  // A function key gives no code at all.
  EXPECT_EQ(code_name("F1"), "");
  process_state::reset_for_tests(process_state::DISPATCH);
}

}  // namespace
