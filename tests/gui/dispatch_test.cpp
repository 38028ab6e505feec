// Key dispatch on a shown widget: numeric arguments, prefix keys, octal entry,
// repeat-command, macro recording, after-command duties and the status commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "base/logic/process_state.h"
#include "help/QuelmHTML.h"
#include "help/explain_window.h"
#include "modes/logic/ModeInfo.h"
#include "modes/logic/QuelmMode.h"
#include "support/widget_fixture.h"
#include "widget/QuelmWidget.h"
#include "widget/window_services.h"

namespace {

using W = QuelmWidget;

class Dispatch : public quelm_test::WidgetFixture {
 protected:
  void SetUp() override {
    WidgetFixture::SetUp();
    process_state::reset_for_tests(process_state::DISPATCH);
    W::init_command_table();
    W::home_dir = "/home/u";
  }
  void TearDown() override {
    process_state::reset_for_tests(process_state::DISPATCH);
    W::fundamental_mode->keymap = nullptr;
    WidgetFixture::TearDown();
  }
  void ctrl(char c) { key(c, FL_CTRL); }
  void esc() { key(FL_Escape); }
  size_t at() const { return point_offset(); }
};

TEST_F(Dispatch, MultiplierAndTypedDigitsGiveTheNumericArgument) {
  set_text("|" + std::string(200, 'x'), true);
  ctrl('u');
  EXPECT_EQ(W::last_message, "Esc-4");
  ctrl('u');
  EXPECT_EQ(W::last_message, "Esc-16");
  EXPECT_EQ(w->key_state.numarg, 16);
  ctrl('f');
  EXPECT_EQ(at(), 16u);
  EXPECT_EQ(w->key_state.numarg, 1);

  esc();
  EXPECT_EQ(W::last_message, "Esc-");
  type("123");
  EXPECT_EQ(W::last_message, "Esc-123");
  ctrl('f');
  EXPECT_EQ(at(), 16u + 123u);
  EXPECT_EQ(w->key_state.numarg, 1);
  EXPECT_EQ(w->key_state.pending_state, W::PENDING_NONE);

  esc();
  type("12");
  ctrl('b');
  EXPECT_EQ(at(), 16u + 123u - 12u);
  EXPECT_TRUE(quelm_test::buffer_invariants(w));
}

TEST_F(Dispatch, NumericArgumentSaturates) {
  set_text("|abc", true);
  for (int i = 0; i < 20; i++) ctrl('u');
  EXPECT_EQ(w->key_state.numarg, INT_MAX);
  ctrl('l');  // center-curline takes any row: a harmless command for a huge argument
  EXPECT_EQ(w->key_state.numarg, 1);

  esc();
  type("9999999999999");
  EXPECT_EQ(w->key_state.numarg, INT_MAX);
  EXPECT_EQ(W::last_message, "Esc-2147483647");
  ctrl('l');
  EXPECT_EQ(w->key_state.numarg, 1);
}

TEST_F(Dispatch, OctalEntryInsertsTheCode) {
  struct Case {
    const char* keys;
    const char* inserted;
  } cases[] = {
      {"101", "A"},  // three octal digits
      {"x", "x"},    // any other key at once
      {"7x", "x"},   // digits before another key are dropped
      {"060", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    set_text("|", true);
    ctrl('q');
    EXPECT_EQ(W::last_message, "Octal:");
    EXPECT_EQ(w->key_state.pending_state, W::PENDING_OCTAL);
    type(c.keys);
    EXPECT_EQ(text(), c.inserted);
    EXPECT_EQ(w->key_state.pending_state, W::PENDING_NONE);
    EXPECT_EQ(w->key_state.numarg, 1);
  }
  set_text("|", true);
  ctrl('q');
  type("10");
  EXPECT_EQ(W::last_message, "Octal: 10");
  ctrl('a');  // ^Q 1 0 ^A: the key itself
  EXPECT_EQ(text(), "\x01");
}

TEST_F(Dispatch, PrefixKeyEchoesItsNameAndLooksUpTheNextKeyInItsTable) {
  set_text("one two\nthree|", true);
  ctrl('x');
  EXPECT_EQ(W::last_message, "^X");
  EXPECT_EQ(w->key_state.pending_state, W::PENDING_PREFIX);
  EXPECT_STREQ(w->key_state.echo_text, "^X");
  key('=');  // ^X = line-counter
  EXPECT_EQ(W::last_message, "2 lines (2), 3 words, 13 bytes");
  EXPECT_EQ(w->key_state.pending_state, W::PENDING_NONE);

  ctrl('x');
  key('z');  // not bound under ^X
  EXPECT_EQ(W::last_message, "Invalid Command");
  key('=');  // a plain key again: inserted, not a line count
  EXPECT_EQ(text(), "one two\nthree=");
}

TEST_F(Dispatch, RepeatCommandReplaysTheLastStepWithItsArgument) {
  set_text("|" + std::string(100, 'x'), true);
  ctrl('u');
  ctrl('f');
  EXPECT_EQ(at(), 4u);
  ctrl('c');  // once, with the stored argument 4
  EXPECT_EQ(at(), 8u);
  ctrl('u');
  ctrl('c');  // four times
  EXPECT_EQ(at(), 24u);
  EXPECT_EQ(w->key_state.current_step.function, CommandFn(&W::forward_char));
  EXPECT_EQ(w->key_state.current_step.numarg, 4);

  // A step that fails stops the repetition.
  set_text("ab|c", true);
  ctrl('u');
  ctrl('f');
  EXPECT_EQ(at(), 2u);
  EXPECT_NE(W::last_message, "");
}

TEST_F(Dispatch, RepeatCommandAfterAFailedSearchSaysSearchFails) {
  w->set_current_step(&W::forward_search_cmd, 1, nullptr);
  EXPECT_FALSE(w->repeat_command(1, nullptr));
  EXPECT_EQ(W::last_message, "Search Fails");
  w->set_current_step(nullptr, 0, nullptr);
  EXPECT_FALSE(w->repeat_command(1, nullptr));
}

TEST_F(Dispatch, StepsAreRecordedWhileRecording) {
  set_text("|xyz-xyz", true);
  W::macro().clear();
  w->key_state.recording_macro = 1;
  type("ab");
  EXPECT_EQ(W::macro().size(), 2) << W::last_message;
  ctrl('u');  // the multiplier itself is no step
  ctrl('f');
  ctrl('q');  // octal entry: only the character it gives is a step
  type("101");
  ASSERT_EQ(W::macro().size(), 4);
  EXPECT_EQ(W::macro().at(0).function, &W::self_insert);
  EXPECT_EQ(CommandArg::key(W::macro().at(1).arg()), 'b');
  EXPECT_EQ(W::macro().at(2).function, CommandFn(&W::forward_char));
  EXPECT_EQ(W::macro().at(2).numarg, 4);
  EXPECT_EQ(CommandArg::key(W::macro().at(3).arg()), 'A');
  EXPECT_EQ(w->key_state.recording_macro, 1);

  // Outside recording nothing is appended, octal entry included.
  w->key_state.recording_macro = 0;
  type("c");
  ctrl('q');
  type("x");
  EXPECT_EQ(W::macro().size(), 4);
}

TEST_F(Dispatch, MacroOverflowStopsTheRecording) {
  set_text("|", true);
  W::macro().clear();
  w->key_state.recording_macro = 1;
  for (int i = 0; i < MacroRecorder::MAX_STEPS; i++) w->key_to_command('a');
  EXPECT_EQ(W::macro().size(), MacroRecorder::MAX_STEPS);
  EXPECT_EQ(w->key_state.recording_macro, 1);
  w->key_to_command('a');
  EXPECT_EQ(W::last_message, "Too much commands in macro");
  EXPECT_EQ(w->key_state.recording_macro, 0);
  EXPECT_EQ(W::macro().size(), 0);
  // The room is checked for the editing commands' own steps too.
  w->key_state.recording_macro = 1;
  for (int i = 0; i < MacroRecorder::MAX_STEPS + 5; i++)
    w->record_step(&W::self_insert, 1, CommandArg::from_key('z'));
  EXPECT_EQ(w->key_state.recording_macro, 0);
  EXPECT_EQ(W::macro().size(), 0);
}

TEST_F(Dispatch, BindingsWithArgumentsStoreTheirStep) {
  W::fundamental_mode->keymap =
      W::override_keymap("^T exec-user-cmd(my-cmd)\n^Y insert-string(hello)\n^O replace-char(ab)\n",
                         W::duplicate_keymap(W::default_trans_table));
  set_text("|", true);
  esc();
  type("5");
  ctrl('t');  // runs with the numeric argument, and is replayed with it
  EXPECT_EQ(w->key_state.current_step.function, &W::exec_user_cmd);
  EXPECT_EQ(w->key_state.current_step.numarg, 5);
  EXPECT_STREQ(static_cast<const char*>(w->key_state.current_step.arg()), "my-cmd");

  ctrl('y');  // insert-string with an argument runs in the dispatcher
  EXPECT_EQ(text(true), "hello|");
  EXPECT_EQ(w->key_state.current_step.function, &W::insert_chars);
  EXPECT_EQ(w->key_state.current_step.numarg, 5);

  ctrl('o');  // other bindings: the key code as numeric argument
  EXPECT_EQ(w->key_state.current_step.function, &W::replace_char);
  EXPECT_EQ(w->key_state.current_step.numarg, 15);
  W::delete_keymap(W::fundamental_mode->keymap);
}

TEST_F(Dispatch, AltAndSuperBothGiveMeta) {
  set_text("|", true);
  for (int state : {FL_ALT, FL_META}) {
    w->key_state.explain_next_key = 1;  // explain the key, run nothing
    w->key_state.echo_text[0] = '\0';
    key('h', state);
    EXPECT_STREQ(w->key_state.echo_text, "Meta-H");
  }
  w->key_state.explain_next_key = 1;
  w->key_state.echo_text[0] = '\0';
  key('1', FL_ALT);
  EXPECT_STREQ(w->key_state.echo_text, "Meta-1");
  EXPECT_EQ(text(), "");
}

TEST_F(Dispatch, ExplainKeyDescribesAKeySequenceWithoutRunningIt) {
  W::window_services.editor.show_explanation = show_key_explanation;
  set_text("ab|c", true);
  esc();
  key('?');
  EXPECT_EQ(w->key_state.explain_next_key, 1);
  ctrl('x');
  EXPECT_EQ(W::last_message, "^X");
  ctrl('f');
  EXPECT_STREQ(w->key_state.echo_text, "^X^F");
  EXPECT_EQ(w->key_state.explain_next_key, 0);
  Fl_Window* box = nullptr;
  for (Fl_Window* x = Fl::first_window(); x; x = Fl::next_window(x))
    if (x->label() && strcmp(x->label(), "Key binding documentation") == 0) box = x;
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->shown());
  EXPECT_EQ(box->w(), win->w());
  // The page in the viewer, in popup mode, as tall as its text.
  ASSERT_EQ(box->children(), 1);
  QuelmHTML* view = dynamic_cast<QuelmHTML*>(box->child(0));
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->popup);
  EXPECT_NE(view->plain_text().find("(Escape, Return or ^G to close this window)"),
            std::string::npos);
  EXPECT_EQ(box->h(), std::max(40, view->doc_height() + 4));
  // Return hides it.
  Fl::focus(view);
  Fl::e_keysym = FL_Enter;
  Fl::e_text = const_cast<char*>("\r");
  Fl::e_length = 1;
  Fl::handle(FL_KEYBOARD, box);
  EXPECT_FALSE(box->shown());
  Fl::focus(w);
  EXPECT_EQ(text(true), "ab|c");
  EXPECT_EQ(w->key_state.explain_shown, 1);
  // The timer clears it after shape_timeout.
  int old_timeout = W::shape_timeout;
  W::shape_timeout = 1;
  esc();
  key('?');
  ctrl('l');
  for (int i = 0; i < 50 && w->key_state.explain_shown; i++) Fl::wait(0.01);
  EXPECT_EQ(w->key_state.explain_shown, 0);
  // A widget gone before its timer fires is left alone.
  esc();
  key('?');
  ctrl('l');
  delete w;
  w = nullptr;
  for (int i = 0; i < 10; i++) Fl::wait(0.01);
  W::shape_timeout = old_timeout;
  W::window_services.editor.show_explanation = WindowServices().editor.show_explanation;
}

TEST_F(Dispatch, SearchHitsLastOneMoreCommand) {
  set_text("ab|c", true);
  w->found_state = 1;
  w->found_start = w->buf_start;
  w->found_end = w->buf_start + 1;
  ctrl('l');
  EXPECT_EQ(w->found_state, 0);
  EXPECT_NE(w->found_start, nullptr);
  ctrl('l');
  EXPECT_EQ(w->found_state, -1);
  EXPECT_EQ(w->found_start, nullptr);
}

TEST_F(Dispatch, SelectionAndWordReplaceLastOnlyWhileAsked) {
  set_text("abc|def", true);
  w->sel_start = w->buf_start;
  w->sel_end = w->buf_start + 2;
  w->sel_kind = 1;
  w->keep_selection = 1;
  ctrl('l');
  EXPECT_EQ(w->sel_kind, 1);
  EXPECT_EQ(w->keep_selection, 0);
  ctrl('l');
  EXPECT_EQ(w->sel_kind, 0);

  w->word_replace_mode = 1;
  ctrl('l');
  EXPECT_EQ(w->word_replace_mode, 0);
  EXPECT_EQ(W::last_message, "Leaving word replace submode");
}

TEST_F(Dispatch, PendingYankIsLoggedWhenAnotherCommandRuns) {
  set_text("ab|", true);
  w->write_killed_block(reinterpret_cast<const unsigned char*>("cd"), 2, nullptr);
  w->yank_previous(1, nullptr);  // its undo record waits for the next command
  ASSERT_EQ(text(true), "abcd|");
  EXPECT_EQ(w->last_yank_length, 2);
  w->modified = 0;
  ctrl('l');
  EXPECT_EQ(w->last_yank_length, 0);
  EXPECT_EQ(w->modified, 1);
  ctrl('_');  // undo takes the yanked text away
  EXPECT_EQ(text(true), "ab|");
}

TEST_F(Dispatch, AutoSaveKeepsItsOwnCount) {
  static int saves = 0;
  saves = 0;
  auto* real_auto_save = W::test_seams.auto_save;
  W::test_seams.auto_save = [](W*) {
    saves++;
    return true;
  };
  int old = W::checkpoint_interval;
  W::checkpoint_interval = 40;
  set_text("|", true);
  for (int i = 0; i < 39; i++) w->key_to_command('a');
  EXPECT_EQ(saves, 0);
  w->key_to_command('a');
  EXPECT_EQ(saves, 1);  // the re-check's restarts every 15 edits do not hide the interval
  EXPECT_EQ(w->autosave_count, 0);
  W::test_seams.auto_save = real_auto_save;
  W::checkpoint_interval = old;
}

TEST_F(Dispatch, ACommandThatDeletesItsWidgetStopsTheDispatcher) {
  // A one-line widget hands ^G to its owner, which closes it at once.
  win->begin();
  QuelmWidget* line = new QuelmWidget(0, 0, 200, 20, true);
  win->end();
  line->keystroke_callback = [](QuelmWidget* self, int) { delete self; };
  Fl_Widget_Tracker alive(line);
  int children = win->children();
  line->key_to_command('G' & 0x1f);  // ^G
  EXPECT_FALSE(alive.exists());
  EXPECT_EQ(win->children(), children - 1);
}

TEST_F(Dispatch, UnboundCommandAndDebug) {
  EXPECT_FALSE(w->invalid_command(1, nullptr));
  EXPECT_EQ(W::last_message, "Invalid Command");
  EXPECT_FALSE(w->debug(1, nullptr));
}

// ---- Status commands ----

TEST_F(Dispatch, LineCounterCountsLinesWordsAndBytes) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"|", "1 lines (1), 0 words, 0 bytes"},
      {"hello world|", "1 lines (1), 2 words, 11 bytes"},
      {"a\n|b\n", "3 lines (2), 2 words, 4 bytes"},
      {"(one) 'two' \"three\"|", "1 lines (1), 3 words, 19 bytes"},
      {"x2 y-z a_b|", "1 lines (1), 1 words, 10 bytes"},  // digits and '-' do not end a word
      {"\xe9t\xe9 ok.|", "1 lines (1), 2 words, 7 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    set_text(c.text, true);
    EXPECT_FALSE(w->line_counter(1, nullptr));
    EXPECT_EQ(W::last_message, c.expected);
  }
  // Folded: soft breaks are no lines.
  set_text("one two three|", true);
  w->attr_start[3] = StyleAttr::SOFT_BREAK;
  w->buf_start[3] = '\n';
  w->auto_wrap = 1;
  w->lines_dirty = 1;
  w->line_counter(1, nullptr);
  EXPECT_EQ(W::last_message, "1 lines (1), 3 words, 13 bytes");
  w->auto_wrap = 0;
}

TEST_F(Dispatch, WordCounterCountsTheRegionOrTheSelection) {
  set_text("x one two three y", false);
  w->the_mark = w->buf_start + 2;  // after a blank
  w->point = w->buf_start + 15;    // on the blank after "three"
  w->attr_point = w->attr_start + 15;
  w->word_counter(1, nullptr);
  EXPECT_EQ(W::last_message, "3 words in the region");

  w->point = w->buf_start + 14;  // on the last letter: "three" is not followed by a blank
  w->attr_point = w->attr_start + 14;
  w->word_counter(1, nullptr);
  EXPECT_EQ(W::last_message, "2 words in the region");

  w->sel_start = w->buf_end;  // to the end of the text: the sentinel ends the last word
  w->sel_end = w->buf_start + 10;
  w->word_counter(1, nullptr);
  EXPECT_EQ(W::last_message, "2 words in the selection");
  w->sel_start = w->sel_end = nullptr;
}

TEST_F(Dispatch, CenterCurlinePlacesPointsLine) {
  std::string t;
  for (int i = 0; i < 200; i++) t += "line\n";
  set_text(t, false);
  w->point = w->buf_start + 5 * 100;  // line 100
  w->attr_point = w->attr_start + 5 * 100;
  w->visible_lines = 30;
  struct Case {
    int n;
    int vshift;
  } cases[] = {{1, 85}, {4, 100}, {16, 71}, {7, 93}, {500, 71}, {-3, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_TRUE(w->center_curline(c.n, nullptr));
    EXPECT_EQ(w->vshift, c.vshift);
  }
  w->point = w->buf_start + 10;  // line 2: the page cannot start before the text
  w->attr_point = w->attr_start + 10;
  w->center_curline(16, nullptr);
  EXPECT_EQ(w->vshift, 0);
}

TEST_F(Dispatch, CopyCommandsReportWhatTheyCopied) {
  set_text("abc|def\nx", true);
  EXPECT_TRUE(w->copy_line(1, nullptr));
  EXPECT_EQ(W::last_message, "3 chars copied");
  set_text("abcdef|\nx", true);
  EXPECT_FALSE(w->copy_line(1, nullptr));
  EXPECT_EQ(W::last_message, "0 char copied");

  set_text("a|bc", true);
  w->the_mark = w->buf_start + 2;
  EXPECT_TRUE(w->copy_point_mark(1, nullptr));
  EXPECT_EQ(W::last_message, "1 char copied");
  W::last_message = "before";
  w->the_mark = w->point;
  EXPECT_FALSE(w->copy_point_mark(1, nullptr));
  EXPECT_EQ(W::last_message, "before");
  EXPECT_EQ(w->kill_to_clipboard, 0);
}

TEST_F(Dispatch, SmallStatusCommands) {
  set_text("ab|c", true);
  w->modified = 1;
  w->unmodify_buffer(1, nullptr);
  EXPECT_EQ(w->modified, 0);
  w->modified = 1;
  w->read_only = 1;
  w->unmodify_buffer(1, nullptr);
  EXPECT_EQ(w->modified, 1);
  w->read_only = 0;

  EXPECT_TRUE(w->octal_display(1, nullptr));
  EXPECT_EQ(w->raw_display, 1);
  EXPECT_TRUE(w->octal_display(1, nullptr));
  EXPECT_EQ(w->raw_display, 0);

  // Without a prompt line, set-crypt-key asks nothing and claims nothing.
  W::forget_crypt_key();
  W::last_message.clear();
  EXPECT_FALSE(w->set_crypt_key(1, nullptr));
  EXPECT_EQ(W::last_message, "");
  EXPECT_EQ(W::crypt_key[0], 0);
  W::window_services.prompts.text_prompt = [](W*, const char* prompt, bool password,
                                              std::string& answer) {
    EXPECT_STREQ(prompt, "Crypt key:");
    EXPECT_TRUE(password);
    answer = "secret";
    return true;
  };
  w->set_crypt_key(1, nullptr);
  EXPECT_NE(W::crypt_key[0], 0);
  EXPECT_EQ(W::last_message, "Crypt key set");
  W::window_services.prompts.text_prompt = [](W*, const char*, bool, std::string&) {
    return false;
  };
  W::last_message.clear();
  w->set_crypt_key(1, nullptr);  // cancelled: nothing
  EXPECT_EQ(W::last_message, "");
  W::window_services.prompts.text_prompt = WindowServices().prompts.text_prompt;
  W::forget_crypt_key();
}

TEST_F(Dispatch, MessagesInAOneLineWidgetLeaveTheStatusLine) {
  win->begin();
  QuelmWidget* line = new QuelmWidget(0, 0, 200, 20, true);
  win->end();
  W::last_message = "kept";
  line->message("Invalid Command");
  EXPECT_EQ(W::last_message, "kept");
  std::string longer(400, 'm');
  w->message("%s", longer.c_str());
  EXPECT_EQ(W::last_message.size(), 255u);
}

TEST_F(Dispatch, SetCurdirAndTildeAbbreviateOnlyTheWholeHomeDirectory) {
  struct Case {
    const char* home;
    const char* file;
    const char* cur_dir;  // expected
    const char* base;
  } cases[] = {
      {"/home/u", "/home/u/src/a.c", "~/src", "a.c"},
      {"/home/u", "/home/u/a.c", "~", "a.c"},
      {"/home/u", "/tmp/a.c", "/tmp", "a.c"},
      {"/home/u", "/home/user2/x", "/home/user2", "x"},
      {"/home/u/", "/home/u/src/a.c", "~/src", "a.c"},
      {"/", "/etc/passwd", "/etc", "passwd"},
      {"/home/u", "/a.c", "/", "a.c"},
      {"/home/u", "a.c", "~", "a.c"},  // no "/": cur_dir unchanged
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    W::home_dir = c.home;
    strcpy(w->cur_dir, "~");
    free(w->file_name);
    w->file_name = strdup(c.file);
    char* base = w->set_curdir();
    EXPECT_STREQ(w->cur_dir, c.cur_dir);
    EXPECT_STREQ(base, c.base);
  }
  // A directory too long for cur_dir is left out, never cut.
  std::string deep = "/tmp/" + std::string(300, 'd') + "/f";
  free(w->file_name);
  w->file_name = strdup(deep.c_str());
  strcpy(w->cur_dir, "/before");
  EXPECT_STREQ(w->set_curdir(), "f");
  EXPECT_STREQ(w->cur_dir, "/before");
  free(w->file_name);
  w->file_name = nullptr;

  struct TildeCase {
    const char* home;
    const char* path;
    const char* expected;
  } tilde_cases[] = {
      {"/home/u", "/home/u/x/y", "~/x/y"},
      {"/home/u", "/home/u", "~"},
      {"/home/u", "/home/user2/x", "/home/user2/x"},
      {"/", "/etc", "/etc"},
      {"", "/etc", "/etc"},
  };
  for (const TildeCase& c : tilde_cases) {
    SCOPED_TRACE(c.path);
    W::home_dir = c.home;
    std::string buf = c.path;
    char* p = &buf[0];
    W::tilde(p);
    EXPECT_STREQ(p, c.expected);
  }
}

TEST_F(Dispatch, KillStackCommands) {
  set_text("|", true);
  W::cur_killed_blk = 0;  // an empty stack
  EXPECT_FALSE(w->copy_top_kstack(1, nullptr));
  EXPECT_EQ(W::last_message, "Empty kill-stack or too big to put into the clipboard");

  w->write_killed_block(reinterpret_cast<const unsigned char*>("first"), 5, nullptr);
  w->write_killed_block(reinterpret_cast<const unsigned char*>("second"), 6, nullptr);
  w->read_only = 1;
  w->pop_kill_stack(1, nullptr);  // refused in a read-only buffer
  w->read_only = 0;
  EXPECT_EQ(w->yank(1), 6);
  set_text("|", true);
  w->pop_kill_stack(1, nullptr);
  EXPECT_EQ(w->yank(1), 5);
  EXPECT_EQ(text(), "first");
}

TEST_F(Dispatch, SelectModeAppliesTheChosenMode) {
  static int applied = -2;
  static int answer = 1;
  applied = -2;
  const ModeServices saved = mode_services;
  mode_services.mode_names = [] { return std::vector<std::string>{"Fundamental", "C", "HTML"}; };
  W::window_services.prompts.choice_prompt = [](W*, const char* prompt,
                                                const std::vector<std::string>& items) {
    EXPECT_STREQ(prompt, "Select Mode:");
    EXPECT_EQ(items.size(), 3u);
    return answer;
  };
  mode_services.apply_mode = [](W*, int index) { applied = index; };
  set_text("ab|c", true);
  w->attr_start[0] = 0x20 | 3;  // a spelling mark on style 3
  EXPECT_TRUE(w->select_mode(1, nullptr));
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(w->attr_start[0], 3);  // marks off: all marks cleared
  answer = -1;                     // cancelled
  applied = -2;
  EXPECT_FALSE(w->select_mode(1, nullptr));
  EXPECT_EQ(applied, -2);
  answer = 7;  // no such mode: the first one
  EXPECT_TRUE(w->select_mode(1, nullptr));
  EXPECT_EQ(applied, 0);
  mode_services.mode_names = saved.mode_names;
  W::window_services.prompts.choice_prompt = WindowServices().prompts.choice_prompt;
  mode_services.apply_mode = saved.apply_mode;
}

}  // namespace

namespace {

// A character outside the internal code is typed whole, not as its first byte,
// and a recorded macro replays it whole.
TEST_F(Dispatch, TypedCharacterOutsideTheCodeIsInsertedWhole) {
  set_text("a|b", true);
  key(0x7e1, 0, "\xCE\xB1");  // Greek small alpha
  EXPECT_EQ("a\xCE\xB1|b", text(true));
  key('c');
  EXPECT_EQ(
      "a\xCE\xB1"
      "c|b",
      text(true))
      << "a plain key after it is one byte again";
  bool changed = false;
  EXPECT_TRUE(w->undo_block(changed));
  EXPECT_TRUE(w->undo_block(changed));
  EXPECT_EQ("ab", text());
}

// The emoji the internal code keeps in one byte (0x80-0x9F) share those codes with the arrows
// and the other special keys: typed, each goes in as itself and moves nothing.
TEST_F(Dispatch, TypedEmojiOfTheCodeIsInsertedNotRunAsAnArrow) {
  w->utf8_mode = 1;
  const struct {
    const char* utf8;
    unsigned char code;  // its byte of the internal code, also the code of a special key
  } cases[] = {
      {"\xF0\x9F\x98\x80", 0x80},  // grinning face, the code of Left
      {"\xF0\x9F\x98\x82", 0x82},  // tears of joy, the code of Up
      {"\xF0\x9F\x8E\x82", 0x85},  // birthday cake
      {"\xF0\x9F\x98\xAF", 0x9F},  // hushed face, the last
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.code));
    set_text("a\nb|c", true);
    key(0x1000000 + 0x1F600, 0, c.utf8);
    EXPECT_EQ("a\nb" + std::string(1, char(c.code)) + "|c", text(true));
  }
  // A plain arrow key is still the arrow.
  set_text("ab|", true);
  key(FL_Left);
  EXPECT_EQ("a|b", text(true));
}

}  // namespace
