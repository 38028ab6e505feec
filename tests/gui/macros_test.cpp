// Keyboard macros through the keys of the default table, user commands from defcmd text, and
// the macro file written by save-macro and read back by load-macro.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/logic/process_state.h"
#include "modes/logic/QuelmMode.h"
#include "modes/logic/statements.h"
#include "support/test_env.h"
#include "support/widget_fixture.h"
#include "widget/QuelmWidget.h"

namespace {

using W = QuelmWidget;

class Macros : public quelm_test::WidgetFixture {
 protected:
  void SetUp() override {
    WidgetFixture::SetUp();
    process_state::reset_for_tests(process_state::DISPATCH);
    W::init_command_table();
    process_state::reset_for_tests(process_state::STATEMENTS);
    QuelmMode::exit_on_syntax = false;
    QuelmMode::syntax_error = false;
  }
  void TearDown() override {
    process_state::reset_for_tests(process_state::STATEMENTS | process_state::DISPATCH);
    QuelmMode::exit_on_syntax = true;
    QuelmMode::syntax_error = false;
    WidgetFixture::TearDown();
  }
  void ctrl(char c) { key(c, FL_CTRL); }
  void start() {
    ctrl('x');
    key('(', 0, "(");
  }
  void stop() {
    ctrl('x');
    key(')', 0, ")");
  }
  void exec_with_count(int n) {
    // The count a multiplier would leave; the ^X prefix keeps it.
    w->key_state.numarg = n;
    ctrl('x');
    ctrl('e');
  }
  void define(const std::string& text) {
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back(0);
    QuelmMode::anasyn(buf.data());
    ASSERT_FALSE(QuelmMode::syntax_error) << text;
  }
  bool undo() { return w->undo(1, nullptr); }
};

TEST_F(Macros, RecordingCompactsRunsIntoFewSteps) {
  set_text("|defgh", true);
  start();
  EXPECT_EQ(W::last_message, "Start Macro Collection");
  EXPECT_EQ(w->key_state.recording_macro, 1);
  type("abc");
  ctrl('f');
  ctrl('f');
  ctrl('f');
  stop();
  EXPECT_EQ(W::last_message, "Stop Macro Collection");
  EXPECT_EQ(w->key_state.recording_macro, 0);
  EXPECT_EQ(text(true), "abcdef|gh");
  ASSERT_EQ(W::macro().size(), 2);
  EXPECT_EQ(W::macro().at(0).function, CommandFn(&W::insert_chars));
  EXPECT_EQ(W::macro().at(0).numarg, 3);
  EXPECT_STREQ(static_cast<const char*>(W::macro().at(0).arg()), "abc");
  EXPECT_EQ(W::macro().at(1).function, CommandFn(&W::forward_char));
  EXPECT_EQ(W::macro().at(1).numarg, 3);

  // A run of deletions becomes one kill of their count.
  set_text("|abcd", true);
  start();
  ctrl('d');
  ctrl('d');
  stop();
  ASSERT_EQ(W::macro().size(), 1);
  EXPECT_EQ(W::macro().at(0).function, CommandFn(&W::delete_char_cmd));
  EXPECT_EQ(W::macro().at(0).numarg, -2);
  EXPECT_EQ(text(true), "|cd");
}

// Keys bound with an argument: each recorded step keeps its argument, and the replay does what
// the keys did, however often they were pressed.
TEST_F(Macros, RunsOfStepsWithAStringArgumentReplayWhatWasTyped) {
  define("defcmd angle () {\n\tinsert-string (\"<\");\n}\n");
  // A mode without a table of its own takes the default one.
  QuelmMap* saved = w->main_mode->keymap;
  QuelmMap* table = W::duplicate_keymap(saved ? saved : W::default_trans_table);
  table = W::override_keymap("^T insert-string(xy)\n^Y exec-user-cmd(angle)\n^O insert-string(z)\n",
                             table);
  ASSERT_NE(table, nullptr);
  w->main_mode->keymap = table;
  set_text("|", true);
  start();
  ctrl('t');
  ctrl('t');
  ctrl('y');
  ctrl('y');
  ctrl('t');
  ctrl('o');
  stop();
  EXPECT_EQ(text(true), "xyxy<<xyz|");
  ASSERT_EQ(W::macro().size(), 6);
  const char* want[] = {"xy", "xy", "angle", "angle", "xy", "z"};
  for (int i = 0; i < 6; i++) {
    ASSERT_TRUE(W::macro().at(i).has_string()) << i;
    EXPECT_STREQ(static_cast<const char*>(W::macro().at(i).arg()), want[i]) << i;
  }
  EXPECT_TRUE(w->exec_macro(1, nullptr));
  EXPECT_NE(W::last_message, "Error during macro execution");
  EXPECT_EQ(text(true), "xyxy<<xyzxyxy<<xyz|");
  w->main_mode->keymap = saved;
  W::delete_keymap(table);
}

// A command whose count is no repeat count stays step by step: twice twiddle-chars is no swap,
// twice swap-point-mark no move.
TEST_F(Macros, RunsOfCommandsWithoutARepeatCountStayStepByStep) {
  set_text("ab|cd", true);
  start();
  ctrl('t');
  ctrl('t');
  stop();
  EXPECT_EQ(text(true), "ab|cd");
  ASSERT_EQ(W::macro().size(), 2);
  EXPECT_TRUE(w->exec_macro(1, nullptr));
  EXPECT_EQ(text(true), "ab|cd");
}

TEST_F(Macros, TextOnlyUtf8CanHoldTurnsAnIsoBufferUtf8OnReplay) {
  set_text("|", true);
  w->utf8_mode = 1;  // recorded where it was typed
  start();
  key(0x7d9, 0, "\xCE\xA9");  // an omega, typed
  stop();
  ASSERT_EQ(text(true), "\xCE\xA9|");
  w->utf8_mode = 0;  // replayed in an ISO-8859-15 buffer
  EXPECT_TRUE(w->exec_macro(1, nullptr));
  EXPECT_EQ(w->utf8_mode, 1);
  EXPECT_EQ(W::last_message, "Buffer converted to UTF-8: the inserted text needs it");
}

TEST_F(Macros, StateMessagesAndRefusals) {
  set_text("|x", true);
  stop();
  EXPECT_EQ(W::last_message, "Not in Macro Collection");
  start();
  start();
  EXPECT_EQ(W::last_message, "Already in Macro Collection");
  EXPECT_EQ(w->key_state.recording_macro, 1);
  EXPECT_FALSE(w->exec_macro(1, nullptr));
  EXPECT_EQ(W::last_message, "No macro execution allowed while in collection phase!");
  stop();
  w->read_only = 1;
  EXPECT_FALSE(w->exec_macro(1, nullptr));
  EXPECT_FALSE(w->start_macro_learn(1, nullptr));
  EXPECT_EQ(w->key_state.recording_macro, 0);
  w->read_only = 0;
}

TEST_F(Macros, ExecRunsTheCountTimesEachAnUndoGroup) {
  set_text("|", true);
  start();
  type("ab");
  stop();
  EXPECT_EQ(text(), "ab");
  exec_with_count(3);
  EXPECT_EQ(text(true), "abababab|");
  EXPECT_TRUE(w->exec_macro(0, nullptr));  // no run at all, still a success
  EXPECT_EQ(text(), "abababab");
  ASSERT_TRUE(undo());
  EXPECT_EQ(text(), "ababab");
  ASSERT_TRUE(undo());
  EXPECT_EQ(text(), "abab");
  EXPECT_TRUE(quelm_test::buffer_invariants(w));
}

TEST_F(Macros, AFailingStepEndsTheRunAndKeepsTheMark) {
  set_text("a|bc", true);
  w->the_mark = w->buf_start;
  start();
  ctrl('f');
  stop();
  // The second run has nowhere to go: the rest is not run.
  EXPECT_TRUE(w->exec_macro(5, nullptr));
  EXPECT_EQ(W::last_message, "Error during macro execution");
  EXPECT_EQ(text(true), "abc|");
  EXPECT_EQ(w->the_mark, w->buf_start);
}

TEST_F(Macros, AMacroThatRunsItselfStops) {
  set_text("|", true);
  // Only a loaded or hand-made macro can hold exec-macro.
  W::macro().clear();
  W::macro().append(&W::insert_chars, 1, "x");
  W::macro().append(&W::exec_macro, 1, nullptr);
  EXPECT_TRUE(w->exec_macro(1, nullptr));
  EXPECT_EQ(W::last_message, "Error during macro execution");
  EXPECT_GT(text().size(), 1u);
  EXPECT_LT(text().size(), 100u);
  EXPECT_TRUE(quelm_test::buffer_invariants(w));
}

TEST_F(Macros, UserCommandRunsItsStepsWithTheCallersCount) {
  define(
      "defcmd greet () {\n"
      "\tinsert-string (\"hi \");\n"
      "\tinsert-numarg ();\n"
      "\tforward-char ();\n"
      "}\n");
  set_text("|Z", true);
  char name[] = "greet";
  EXPECT_TRUE(w->exec_user_cmd(7, name));
  EXPECT_EQ(text(true), "hi 7Z|");
  EXPECT_EQ(w->key_state.current_step.function, &W::exec_user_cmd);
  EXPECT_STREQ(static_cast<const char*>(w->key_state.current_step.arg()), "greet");
  // One undo group for the whole command.
  ASSERT_TRUE(undo());
  EXPECT_EQ(text(), "Z");

  char missing[] = "nope";
  EXPECT_FALSE(w->exec_user_cmd(1, missing));
  EXPECT_EQ(W::last_message, "User command not found");

  define("defcmd again () {\n\tinsert-string (\"y\");\n\texec-user-cmd (\"again\");\n}\n");
  char again[] = "again";
  set_text("|", true);
  EXPECT_TRUE(w->exec_user_cmd(1, again));
  EXPECT_GT(text().size(), 1u);
  EXPECT_LT(text().size(), 100u);
}

TEST_F(Macros, UserCommandLeavesTheClipboardAsItWas) {
  define("defcmd grab () {\n\tcopy-buffer ();\n\tinsert-string (\"!\");\n}\n");
  set_text("inner|", true);
  const char* before = "outer text";
  Fl::copy(before, int(strlen(before)), 1);
  Fl::copy(before, int(strlen(before)), 0);
  char name[] = "grab";
  EXPECT_TRUE(w->exec_user_cmd(1, name));
  EXPECT_EQ(text(true), "inner!|");
  EXPECT_EQ(w->capture_paste, 0);
  // What the clipboard holds now comes back through a capture.
  ASSERT_TRUE(w->capture_clipboard(2.0));
  w->capture_paste = 0;
  EXPECT_EQ(W::clipboard_buffer, "outer text");
}

// A step that closes the widget's window ends the run: nothing of the widget is
// touched after it (a sanitizer build reports the use otherwise).
TEST_F(Macros, AStepThatDestroysTheWidgetEndsTheRun) {
  auto saved_hook = W::test_seams.clipboard_sink;
  W::test_seams.clipboard_sink = [](W* gone, const char*, int) { delete gone; };
  define("defcmd vanish () {\n\tcopy ();\n\tinsert-string (\"after\");\n}\n");
  for (bool user_command : {false, true}) {
    SCOPED_TRACE(user_command);
    if (!w) {
      w = new W(0, 0, win->w(), win->h());
      win->add(w);
    }
    set_text("text|", true);
    w->sel_start = w->buf_start;
    w->sel_end = w->buf_end;
    W::macro().clear();
    W::macro().append(&W::copy_cmd, 1, nullptr);
    W::macro().append(&W::insert_chars, 5, "after");
    char name[] = "vanish";
    EXPECT_TRUE(user_command ? w->exec_user_cmd(1, name) : w->exec_macro(3, nullptr));
    w = nullptr;  // deleted by the step
    EXPECT_EQ(win->children(), 0);
  }
  W::test_seams.clipboard_sink = saved_hook;
}

TEST_F(Macros, SaveThenLoadReplaysTheSame) {
  std::string dir = quelm_test::make_temp_dir("macros");
  std::string file = dir + "/m.qm";
  set_text("|one\ntwo\n", true);
  start();
  type("say \"hi\" a\\b ");
  ctrl('e');
  ctrl('d');
  ctrl('d');
  stop();
  const std::string after_recording = text(true);

  std::string path = file;
  EXPECT_TRUE(w->save_macro(1, &path[0]));
  std::string saved = quelm_test::read_file(file);
  EXPECT_EQ(saved.rfind("defcmd saved-macro () {\n", 0), 0u) << saved;
  EXPECT_NE(saved.find("\\\"hi\\\""), std::string::npos) << saved;
  EXPECT_EQ(saved.substr(saved.size() - 2), "}\n");

  std::vector<std::string> before;
  for (int i = 0; i < W::macro().size(); i++)
    before.push_back(std::to_string(W::macro().at(i).numarg));

  W::macro().clear();
  EXPECT_TRUE(w->load_macro(1, &path[0]));
  ASSERT_EQ(W::macro().size(), int(before.size())) << saved;
  EXPECT_EQ(n_user_cmd, 0);  // taken out of the user commands

  set_text("|one\ntwo\n", true);
  EXPECT_TRUE(w->exec_macro(1, nullptr));
  EXPECT_EQ(text(true), after_recording);

  // An earlier saved-macro is not taken by a file that defines none.
  define("defcmd saved-macro () {\n\tforward-char ();\n}\n");
  quelm_test::write_file(dir + "/other.qm", "defcmd other () {\n\tforward-char ();\n}\n");
  std::string other = dir + "/other.qm";
  EXPECT_TRUE(w->load_macro(1, &other[0]));
  EXPECT_EQ(n_user_cmd, 2);
  EXPECT_EQ(W::macro().size(), int(before.size()));
}

// A macro loaded through the prompt leaves the keys that follow to the user: ^X^E runs it
// at once, and typed letters all arrive.
TEST_F(Macros, KeysTypedAfterLoadingThroughThePromptAllCount) {
  static std::string answer;
  answer = quelm_test::make_temp_dir("macros") + "/m.qm";
  quelm_test::write_file(answer, "defcmd saved-macro () {\n\tinsert-string (\"MAC\");\n}\n");
  W::window_services.prompts.text_prompt = [](W*, const char*, bool, std::string& a) {
    a = answer;
    return true;
  };
  set_text("|\n", true);
  EXPECT_TRUE(w->load_macro(1, nullptr));
  W::window_services.prompts.text_prompt = WindowServices().prompts.text_prompt;
  ctrl('x');
  ctrl('e');
  EXPECT_EQ(text(true), "MAC|\n");
  type("ok");
  EXPECT_EQ(text(true), "MACok|\n");
}

// The configuration language cannot end a string with a backslash: such text
// still comes back whole, a lone typed character as well as a run.
TEST_F(Macros, TypedBackslashesSurviveTheFile) {
  std::string file = quelm_test::make_temp_dir("macros") + "/m";
  for (const char* typed : {"end\\", "\\", "\\\\", "q\\\""}) {
    SCOPED_TRACE(typed);
    set_text("|", true);
    start();
    type(typed);
    stop();
    ASSERT_EQ(text(), typed);
    EXPECT_TRUE(w->save_macro(1, &file[0]));
    W::macro().clear();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(w->load_macro(1, &file[0]));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    set_text("<|>", true);
    EXPECT_TRUE(w->exec_macro(1, nullptr));
    EXPECT_EQ(text(), std::string("<") + typed + ">") << quelm_test::read_file(file);
  }
}

TEST_F(Macros, SaveAndLoadFailures) {
  std::string dir = quelm_test::make_temp_dir("macros");
  W::macro().clear();
  std::string path = dir + "/x";
  EXPECT_FALSE(w->save_macro(1, &path[0]));
  EXPECT_EQ(W::last_message, "No macro to save");

  W::macro().append(&W::forward_char, 2, nullptr);
  std::string bad = dir + "/no/such/dir/m";
  EXPECT_FALSE(w->save_macro(1, &bad[0]));
  EXPECT_EQ(W::last_message, "Cannot create '" + bad + "'");
  // A missing file, a directory and a pipe (no writer: opening it must not wait) load nothing.
  std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (std::string name : {bad, dir, fifo}) {
    EXPECT_FALSE(w->load_macro(1, &name[0]));
    EXPECT_EQ(W::last_message, "Cannot open '" + name + "'");
  }
  ASSERT_EQ(W::macro().size(), 1);

  // A syntax error leaves the macro as it was.
  std::string broken = dir + "/broken";
  quelm_test::write_file(broken, "defcmd saved-macro () {\n\tno-such-command (1);\n}\n");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(w->load_macro(1, &broken[0]));
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(QuelmMode::syntax_error);
  ASSERT_EQ(W::macro().size(), 1);
  EXPECT_EQ(W::macro().at(0).numarg, 2);
}

}  // namespace
