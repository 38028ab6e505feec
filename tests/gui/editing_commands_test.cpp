// The editing commands on a shown widget: a table of cases (text with | for
// point and ^ for the mark, command, arguments, expected text, result, message
// and top of the kill stack), each also undone in one step.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "modes/logic/QuelmMode.h"
#include "support/key_names.h"
#include "support/widget_fixture.h"
#include "widget/QuelmWidget.h"

namespace {

using quelm_test::BACKSPACE;
using quelm_test::buffer_invariants;
using quelm_test::ctrl_key;
using quelm_test::TAB;

// Holds the last block the widget handed to the kill clipboard sink. top_of_kill_stack clears it
// before each request, so text left from an earlier request can never pass for the current top.
std::string captured_kill;
// Installed as kill_clipboard_sink in SetUp. It copies exactly n bytes, so the block needs no
// terminating zero and may contain zero bytes.
void capture_kill(QuelmWidget*, const unsigned char* text, int n) {
  captured_kill.assign(reinterpret_cast<const char*>(text), size_t(n));
}

// Packs a key code into the void* argument slot that every command takes. read_step and recorded
// later tell such values apart from strings with CommandArg::is_key and read them back with
// CommandArg::key.
void* kc(int k) {
  return reinterpret_cast<void*>(static_cast<uintptr_t>(k));
}
// Passes a string as the command argument. The const is cast away only so that a literal fits the
// void* parameter.
void* str(const char* s) {
  return const_cast<char*>(s);
}

// One row of the table. load parses before, and setup runs after load but before the command. The
// command is called as fn(n, arg), and its result, its text with point, its message and the kill
// stack are then checked before one undo.
struct Case {
  const char* name;
  const char* before;  // | point, ^ mark
  CommandFn fn;
  // The count, or for replace_char and replace_string the typed key ('\'' or '-'). The pairs for
  // those two travel in arg.
  int n;
  void* arg;
  const char* after;  // with | at point
  bool result;
  const char* message;   // null: not checked
  const char* kill_top;  // null: the kill stack must not change
  // Runs after load and before the snapshot that undo is compared against. Changes it makes to
  // modes are reset at the end of run.
  std::function<void(QuelmWidget*)> setup = nullptr;
};

// Each test starts on the widget w from WidgetFixture in a plain mode, with kills captured in
// captured_kill. TearDown puts back every hook and static that these tests change.
class EditingCommands : public quelm_test::WidgetFixture {
 protected:
  // The hooks as other pieces installed them, put back after each test.
  decltype(QuelmWidget::test_seams.kill_clipboard_sink) saved_sink = nullptr;
  decltype(QuelmWidget::window_services.popups.edit_rgb) saved_rgb_hook = nullptr;
  decltype(QuelmWidget::window_services.prompts.choice_prompt) saved_choice_hook = nullptr;

  void SetUp() override {
    WidgetFixture::SetUp();
    // The cases are written for a mode with the plain defaults (spaces for indentation), not
    // for the configured Fundamental.
    static QuelmMode plain("Plain");
    // Both mode and main_mode point at the static plain mode, which outlives every test that keeps
    // the pointer. The with_tabs setup changes main_mode, and run sets it back afterwards.
    w->mode = w->main_mode = &plain;
    saved_sink = QuelmWidget::test_seams.kill_clipboard_sink;
    saved_rgb_hook = QuelmWidget::window_services.popups.edit_rgb;
    saved_choice_hook = QuelmWidget::window_services.prompts.choice_prompt;
    QuelmWidget::test_seams.kill_clipboard_sink = capture_kill;
  }
  // TearDown also clears statics that single tests set: pcmd and auto_accent from
  // AutoCorrectionRevert, and block_comment_idx from BlockCommentContinuation. An early return
  // after a failed assertion therefore can't carry them into the next test.
  void TearDown() override {
    QuelmWidget::test_seams.kill_clipboard_sink = saved_sink;
    QuelmWidget::window_services.popups.edit_rgb = saved_rgb_hook;
    QuelmWidget::window_services.prompts.choice_prompt = saved_choice_hook;
    QuelmWidget::pcmd = nullptr;
    QuelmWidget::auto_accent = 0;
    QuelmMode::block_comment_idx = 0;
    WidgetFixture::TearDown();
  }

  // Puts text with | (point) and ^ (mark) in a buffer with an empty undo log.
  void load(const std::string& marked) {
    // Worked examples: "a^bc|d" gives t "abc|d" with mark 1, and point ends at offset 3, so the
    // mark stays before the b. "a|b^cd" gives t "a|bcd" with mark 3, and since 3 > point 1 it
    // becomes 2, just after the b.
    std::string t;
    long mark = -1;
    for (char c : marked) {
      if (c == '^')
        mark = long(t.size());
      else
        t += c;
    }
    // set_text with true takes the | out and places point there, so point_offset() below is an
    // offset into the stripped text, and the mark has to be corrected to match.
    set_text(t, true);
    if (mark >= 0) {
      size_t p = point_offset();
      if (size_t(mark) > p) mark--;  // the | before the ^ was counted
      w->the_mark = w->buf_start + mark;
    }
    // An empty undo log makes the single undo in run stop at the loaded text. Clearing
    // kill_lines_state keeps a kill from the previous case from counting as a first press.
    // Clearing last_message lets a "" message check mean that this command set none.
    w->reset_undo_log();
    w->kill_lines_state = 0;
    QuelmWidget::last_message.clear();
  }

  // Runs a command. Through a local copy of w: GCC's vptr sanitizer miscompiles
  // ->* applied straight to a member of the fixture.
  bool call(CommandFn fn, int n, void* arg) {
    QuelmWidget* target = w;
    return (target->*fn)(n, arg);
  }

  // Asks the widget to send its top kill block to the sink, which is capture_kill during these
  // tests. "<empty>" marks a refusal, so an empty stack can be told apart from an empty block.
  std::string top_of_kill_stack() {
    captured_kill.clear();
    if (!w->top_ks_to_clipb()) return "<empty>";
    return captured_kill;
  }

  // The order matters: load, then setup, then the snapshot of text and attributes, then the
  // command and its checks, then one undo compared against the snapshot. Because the snapshot
  // comes after setup, the setup's own changes never count against undo.
  void run(const Case& c) {
    SCOPED_TRACE(c.name);
    load(c.before);
    QuelmMode* saved_mode = w->main_mode;
    if (c.setup) c.setup(w);
    std::string start = text();
    // The attribute bytes are snapshotted as well, because the undo must also restore the
    // attributes the command changed.
    std::vector<unsigned char> start_attrs(w->attr_start, w->attr_end);
    // cur_killed_blk is compared only when kill_top is null, and there it proves that the command
    // pushed nothing onto the kill stack.
    uint64_t stack = QuelmWidget::cur_killed_blk;
    bool r = call(c.fn, c.n, c.arg);
    EXPECT_EQ(r, c.result);
    // text(true) shows point as | so that the expected strings can state where point ends up.
    EXPECT_EQ(text(true), c.after);
    // A null message skips the check, while "" requires that no message was set, because load
    // cleared it.
    if (c.message) {
      EXPECT_EQ(QuelmWidget::last_message, c.message);
    }
    if (c.kill_top) {
      EXPECT_EQ(top_of_kill_stack(), c.kill_top);
    } else {
      EXPECT_EQ(QuelmWidget::cur_killed_blk, stack) << "the kill stack changed";
    }
    EXPECT_TRUE(buffer_invariants(w));
    // One undo step takes the whole command back, attributes included.
    w->read_only = 0;
    // The result of undo is not checked. A refused row passes as long as the text is still the
    // snapshot, whether or not undo found a step to take back.
    w->undo(1, nullptr);
    EXPECT_EQ(text(), start) << "after undo";
    EXPECT_EQ(std::vector<unsigned char>(w->attr_start, w->attr_end), start_attrs);
    EXPECT_TRUE(buffer_invariants(w));
    // All the rows share one widget within TableOfCases, so flags turned on by setup lambdas
    // (replace, word replace, UTF-8) must be off again before the next row.
    w->replace_mode = w->word_replace_mode = w->utf8_mode = 0;
    w->main_mode = saved_mode;
  }
};

// insert_chars is the function behind insert-string. InsertFontname, ReplacementsRecordTheirSteps
// and recorded() compare recorded steps against this pointer.
const CommandFn INSERT_STRING = &QuelmWidget::insert_chars;

// Static, so the pointer stored in main_mode stays valid after the setup lambda returns. Setting
// indent_with_tabs again on every call changes nothing.
QuelmMode* tabs_mode() {
  static QuelmMode mode("Tabs");
  mode.indent_with_tabs = true;
  return &mode;
}

// The table, built outside the test body so that its frame stays small.
std::vector<Case> table_of_cases() {
  // Setup lambdas run after load. utf8 makes the multi-byte rows count a sequence as one
  // character, and with_tabs switches indentation to tabs.
  auto utf8 = [](QuelmWidget* w) { w->utf8_mode = 1; };
  auto with_tabs = [](QuelmWidget* w) { w->main_mode = tabs_mode(); };
  auto push_kill = [](QuelmWidget* w) {
    // Puts the 4 bytes "KILL" on the kill stack, so the yank row inserts known text and its
    // kill_top check reads it back.
    w->write_killed_block(reinterpret_cast<const unsigned char*>("KILL"), 4, nullptr);
  };
  // Some of the less obvious rows: delete-char with n 1 does not touch the kill stack, but n 3 on
  // "a|bcde" removes "bcd" and pushes it. With n -2 it still removes forward, here "bc", and
  // pushes that. The replace-char and replace-string rows pass the key as n and the pairs as arg.
  // Re-indent with "-" narrows the indentation and is refused when a line has too little.
  return {
      {"insert-string", "ab|c", INSERT_STRING, 2, str("xy"), "abxy|c", true, "", nullptr},
      {"insert-string whole text", "|c", INSERT_STRING, 0, str("xyz"), "xyz|c", true, "", nullptr},
      {"insert-string without text", "a|", INSERT_STRING, 1, kc('x'), "a|", false, "", nullptr},
      {"insert-numarg", "a|b", &QuelmWidget::insert_numarg, -42, kc(0), "a-42|b", true, "",
       nullptr},
      {"insert-line-number", "a\nb\nc|d", &QuelmWidget::insert_line_number, 1, kc(0), "a\nb\nc3|d",
       true, "", nullptr},
      {"delete-char one", "a|bcd", &QuelmWidget::delete_char_cmd, 1, kc(ctrl_key('d')), "a|cd",
       true, "", nullptr},
      {"delete-char three to the kill stack", "a|bcde", &QuelmWidget::delete_char_cmd, 3,
       kc(ctrl_key('d')), "a|e", true, "", "bcd"},
      {"delete-char negative is a kill", "a|bcde", &QuelmWidget::delete_char_cmd, -2,
       kc(ctrl_key('d')), "a|de", true, "", "bc"},
      {"delete-char at the end", "ab|", &QuelmWidget::delete_char_cmd, 1, kc(ctrl_key('d')), "ab|",
       false, "End of Buffer", nullptr},
      {"delete-char too many", "a|bc", &QuelmWidget::delete_char_cmd, 3, kc(ctrl_key('d')), "a|bc",
       false, "End of Buffer", nullptr},
      {"delete-char a UTF-8 sequence",
       "|\xE2\x82\xAC"
       "b",
       &QuelmWidget::delete_char_cmd, 1, kc(ctrl_key('d')), "|b", true, "", nullptr, utf8},
      {"rubout-char", "abc|d", &QuelmWidget::rubout_char, 1, kc(BACKSPACE), "ab|d", true, "",
       nullptr},
      {"rubout-char two", "abc|d", &QuelmWidget::rubout_char, 2, kc(BACKSPACE), "a|d", true, "",
       "bc"},
      {"rubout-char at the start", "|ab", &QuelmWidget::rubout_char, 1, kc(BACKSPACE), "|ab", false,
       "Beginning of Buffer", nullptr},
      {"rubout-char a UTF-8 sequence", "a\xC3\xA9|", &QuelmWidget::rubout_char, 1, kc(BACKSPACE),
       "a|", true, "", nullptr, utf8},
      {"delete-word", "|foo bar",
       static_cast<bool (QuelmWidget::*)(int, void*)>(&QuelmWidget::delete_word), 1, kc(0), "| bar",
       true, "", "foo"},
      {"delete-word at the end", "foo|",
       static_cast<bool (QuelmWidget::*)(int, void*)>(&QuelmWidget::delete_word), 1, kc(0), "foo|",
       false, "End of Buffer", nullptr},
      {"rubout-word", "foo bar|",
       static_cast<bool (QuelmWidget::*)(int, void*)>(&QuelmWidget::rubout_word), 1, kc(0), "foo |",
       true, "", "bar"},
      {"rubout-word at the start", "|foo",
       static_cast<bool (QuelmWidget::*)(int, void*)>(&QuelmWidget::rubout_word), 1, kc(0), "|foo",
       false, "Beginning of Buffer", nullptr},
      {"capitalise-word mid word", "hel|lo", &QuelmWidget::capitalise_word, 1, kc(0), "Hel|lo",
       true, "", nullptr},
      {"capitalise-word back to lower", "Hel|lo", &QuelmWidget::capitalise_word, 1, kc(0), "hel|lo",
       true, "", nullptr},
      {"capitalise-word on a blank", "a| b", &QuelmWidget::capitalise_word, 1, kc(0), "a| b", false,
       "", nullptr},
      {"capitalise-word not a letter", "1a|b", &QuelmWidget::capitalise_word, 1, kc(0), "1a|b",
       false, "", nullptr},
      {"capitalise-word never the division sign",
       "\xF7"
       "a|b",
       &QuelmWidget::capitalise_word, 1, kc(0),
       "\xF7"
       "a|b",
       false, "", nullptr},
      {"capitalise-word not a raw sequence", "\xC3\xA9|x", &QuelmWidget::capitalise_word, 1, kc(0),
       "\xC3\xA9|x", false, "", nullptr, utf8},
      {"lower-case-word", "|HeLLo World", &QuelmWidget::lower_case_word, 1, kc(0), "hello| World",
       true, "", nullptr},
      {"upper-case-word accents", "x |\xE9t\xE9 y", &QuelmWidget::upper_case_word, 1, kc(0),
       "x \xC9T\xC9| y", true, "", nullptr},
      {"upper-case-word keeps the signs",
       "|a\xD7"
       "b\xF7"
       "c",
       &QuelmWidget::upper_case_word, 1, kc(0),
       "A\xD7"
       "B\xF7"
       "C|",
       true, "", nullptr},
      {"upper-case-word stops at the buffer end", "ab|   ", &QuelmWidget::upper_case_word, 1, kc(0),
       "ab   |", true, "", nullptr},
      {"upper-case-word nothing to change", "|ABC d", &QuelmWidget::upper_case_word, 1, kc(0),
       "ABC| d", true, "", nullptr},
      {"upper-case-word skips raw sequences", "|x\xC3\xA9y", &QuelmWidget::upper_case_word, 1,
       kc(0), "X\xC3\xA9Y|", true, "", nullptr, utf8},
      {"new-line", "ab|c", &QuelmWidget::new_line, 2, kc(KeyCodes::RETURN), "ab\n\n|c", true, "",
       nullptr},
      {"new-line none", "ab|c", &QuelmWidget::new_line, 0, kc(KeyCodes::RETURN), "ab|c", true, "",
       nullptr},
      {"open-line", "ab|c", &QuelmWidget::open_line, 2, kc(ctrl_key('o')), "ab|\n\nc", true, "",
       nullptr},
      {"twiddle-chars", "ab|c", &QuelmWidget::twiddle_chars, 1, kc(ctrl_key('t')), "ba|c", true, "",
       nullptr},
      {"twiddle-chars one byte", "a|bc", &QuelmWidget::twiddle_chars, 1, kc(ctrl_key('t')), "a|bc",
       false, "", nullptr},
      {"twiddle-chars over a line feed", "a\nb|", &QuelmWidget::twiddle_chars, 1, kc(ctrl_key('t')),
       "a\nb|", false, "", nullptr},
      {"twiddle-chars UTF-8", "x\xC3\xA9|", &QuelmWidget::twiddle_chars, 1, kc(ctrl_key('t')),
       "\xC3\xA9x|", true, "", nullptr, utf8},
      // Two characters right after a line feed swap, in UTF-8 as in bytes.
      {"twiddle-chars after a line feed", "x\nab|", &QuelmWidget::twiddle_chars, 1,
       kc(ctrl_key('t')), "x\nba|", true, "", nullptr},
      {"twiddle-chars UTF-8 after a line feed", "x\n\xC3\xA9\xC3\xBC|", &QuelmWidget::twiddle_chars,
       1, kc(ctrl_key('t')), "x\n\xC3\xBC\xC3\xA9|", true, "", nullptr, utf8},
      {"self-insert", "a|b", &QuelmWidget::self_insert, 3, kc('x'), "axxx|b", true, "", nullptr},
      {"self-insert replace mode", "a|bcd", &QuelmWidget::self_insert, 2, kc('x'), "axx|d", true,
       "", nullptr, [](QuelmWidget* w) { w->replace_mode = 1; }},
      {"self-insert replace mode at a line end", "a|\nb", &QuelmWidget::self_insert, 1, kc('x'),
       "ax|\nb", true, "", nullptr, [](QuelmWidget* w) { w->replace_mode = 1; }},
      {"self-insert word replace", "a|b c", &QuelmWidget::self_insert, 2, kc('x'), "axx| c", true,
       "", nullptr, [](QuelmWidget* w) { w->word_replace_mode = 1; }},
      {"self-replace", "a|bc", &QuelmWidget::self_replace, 1, kc('x'), "ax|c", true, "", nullptr},
      {"tabulation", "a|b", &QuelmWidget::tabulation, 2, kc(TAB), "a\t\t|b", true, "", nullptr},
      {"insert-octal", "a|b", &QuelmWidget::insert_octal, 1, kc(ctrl_key('q')), "a|b", false,
       "Octal:", nullptr},
      {"clear-buffer", "ab|c", &QuelmWidget::clear_buffer, 1, kc(0), "|", true, "", nullptr},
      {"wipe-point-mark", "a^bc|d", &QuelmWidget::wipe_point_mark, 1, kc(0), "a|d", true,
       "2 chars removed", "bc"},
      {"wipe-point-mark mark after point", "a|b^cd", &QuelmWidget::wipe_point_mark, 1, kc(0),
       "a|cd", true, "1 char removed", "b"},
      {"wipe-point-mark empty region", "a^|b", &QuelmWidget::wipe_point_mark, 1, kc(0), "a|b",
       false, "", nullptr},
      {"emacs-kill-line", "abc|def\nxyz", &QuelmWidget::emacs_kill_lines, 1, kc(ctrl_key('k')),
       "abc|\nxyz", true, "3 chars removed", "def"},
      {"emacs-kill-line two lines", "a|bc\nd\nxyz", &QuelmWidget::emacs_kill_lines, 2,
       kc(ctrl_key('k')), "|xyz", true, "6 chars removed", "abc\nd\n"},
      {"kill-end-of-line on a line feed", "abc|\nxyz", &QuelmWidget::kill_lines, 1,
       kc(ctrl_key('k')), "abc|xyz", true, "1 char removed", "\n"},
      {"kill-end-of-line at the end", "abc|", &QuelmWidget::kill_lines, 1, kc(ctrl_key('k')),
       "abc|", false, "0 char removed", nullptr},
      {"delete-lines", "ab|c\nde\nf", &QuelmWidget::delete_lines, 2, kc(0), "|f", true,
       "7 chars removed", "abc\nde\n"},
      {"delete-begline", "x\nab|c", &QuelmWidget::delete_beg_line, 1, kc(0), "x\n|c", true, "",
       nullptr},
      {"delete-begline at a line start", "x\n|abc", &QuelmWidget::delete_beg_line, 1, kc(0),
       "x\n|abc", false, "", nullptr},
      {"yank", "a|b", &QuelmWidget::yank_cmd, 1, kc(ctrl_key('y')), "aKILL|b", true, "", "KILL",
       push_kill},
      {"replace-char pair", "abe|", &QuelmWidget::replace_char, '\'',
       str("e\xE9\xE9"
           "e"),
       "ab\xE9|", true, "", nullptr},
      {"replace-char pair back", "ab\xE9|", &QuelmWidget::replace_char, '\'',
       str("e\xE9\xE9"
           "e"),
       "abe|", true, "", nullptr},
      {"replace-char no pair inserts the key", "abx|", &QuelmWidget::replace_char, '\'',
       str("e\xE9\xE9"
           "e"),
       "abx'|", true, "", nullptr},
      {"replace-char unpaired last byte", "abq|", &QuelmWidget::replace_char, '\'', str("eXq"),
       "abq'|", true, "", nullptr},
      {"replace-string", "a--|", &QuelmWidget::replace_string, '-',
       str("\"--\" \"\xAD\" \"->\" \"\xBB\""), "a\xAD|", true, "", nullptr},
      {"replace-string first pair wins", "ae|", &QuelmWidget::replace_string, '\'',
       str("\"e\" \"\xE9\" \"\xE9\" \"e\""), "a\xE9|", true, "", nullptr},
      {"replace-string no match", "ab|", &QuelmWidget::replace_string, '-', str("\"--\" \"\xAD\""),
       "ab-|", true, "", nullptr},
      {"replace-string open quote", "a--|", &QuelmWidget::replace_string, '-', str("\"--\" \"\xAD"),
       "a--|", false, "", nullptr},
      {"re-indent", "^ab\ncd\n|ef", &QuelmWidget::reindent, 1, kc(0), "        ab\n        cd\n|ef",
       true, "", nullptr},
      {"re-indent mark later", "|ab\n\ncd^", &QuelmWidget::reindent, 1, kc(0),
       "        |ab\n\n        cd", true, "", nullptr},
      {"re-indent decrease", "^        ab\n\n        cd|", &QuelmWidget::reindent, 1, str("-"),
       "ab\n\ncd|", true, "", nullptr},
      {"re-indent decrease refused", "^        ab\ncd|", &QuelmWidget::reindent, 1, str("-"),
       "        ab\ncd|", false, "", nullptr},
      {"re-indent empty region", "a^|b", &QuelmWidget::reindent, 1, kc(0), "a|b", false, "",
       nullptr},
      {"new-line-indent", "    ab|", &QuelmWidget::new_line_indent, 1, kc(KeyCodes::RETURN),
       "    ab\n    |", true, "", nullptr},
      {"new-line-indent blank line", "ab\n    |", &QuelmWidget::new_line_indent, 1,
       kc(KeyCodes::RETURN), "ab\n\n|", true, "", nullptr},
      {"new-line-indent blanks after point go", "  ab|   cd", &QuelmWidget::new_line_indent, 1,
       kc(KeyCodes::RETURN), "  ab\n  |cd", true, "", nullptr},
      {"new-line-indent in the leading blanks", "  |ab", &QuelmWidget::new_line_indent, 1,
       kc(KeyCodes::RETURN), "\n  |ab", true, "", nullptr},
      {"new-line-indent C", "if (x) {|", &QuelmWidget::new_line_indent, 1, str("C"),
       "if (x) {\n        |", true, "", nullptr},
      {"new-line-indent C keyword", "  while (x)|", &QuelmWidget::new_line_indent, 1, str("C"),
       "  while (x)\n          |", true, "", nullptr},
      {"new-line-indent plus", "  ab|", &QuelmWidget::new_line_indent, 1, str("+"),
       "  ab\n          |", true, "", nullptr},
      {"new-line-indent minus", "          ab|", &QuelmWidget::new_line_indent, 1, str("-"),
       "          ab\n  |", true, "", nullptr},
      {"new-line-indent minus below zero", "ab|", &QuelmWidget::new_line_indent, 1, str("-"),
       "ab\n|", true, "", nullptr},
      {"new-line-indent tabs in a spaces mode", "\t\tab|", &QuelmWidget::new_line_indent, 1,
       kc(KeyCodes::RETURN), "\t\tab\n                |", true, "", nullptr},
      {"new-line-indent with tabs", "\t\t  ab|", &QuelmWidget::new_line_indent, 1,
       kc(KeyCodes::RETURN), "\t\t  ab\n\t\t  |", true, "", nullptr, with_tabs},
      {"re-indent with tabs", "^ab\ncd|", &QuelmWidget::reindent, 1, kc(0), "\tab\n\tcd|", true, "",
       nullptr, with_tabs},
      {"indent-line", "{\n    |x", &QuelmWidget::C_indent_line, 1, kc(TAB), "{\n\t|x", true, "",
       nullptr},
      {"indent-line already right", "{\n\tx|y", &QuelmWidget::C_indent_line, 1, kc(TAB), "{\n\t|xy",
       true, "", nullptr},
      {"indent-line after if", "if (a)\n|x", &QuelmWidget::C_indent_line, 1, kc(TAB),
       "if (a)\n\t|x", true, "", nullptr},
      {"indent-line top level", "  x|", &QuelmWidget::C_indent_line, 1, kc(TAB), "|x", true, "",
       nullptr},
      {"flasher-parenthesis", "(a\nb|", &QuelmWidget::flasher_parenthesis, 1, kc(')'), "(a\nb)|",
       true, "", nullptr},
      {"flasher-parenthesis no opener", "ab|", &QuelmWidget::flasher_parenthesis, 1, kc(']'),
       "ab]|", true, "", nullptr},
      {"flasher-parenthesis other key", "a|", &QuelmWidget::flasher_parenthesis, 1, kc('x'), "ax|",
       true, "", nullptr},
      {"copy without a selection", "a|b", &QuelmWidget::copy_cmd, 1, kc(0), "a|b", false,
       "No selection.", nullptr},
      {"copy-buffer", "a|b", &QuelmWidget::copy_buffer, 1, kc(0), "a|b", false,
       "Buffer copied to the clipboard", nullptr},
  };
}

// All the rows run inside one test. SCOPED_TRACE in run names the failing row, and load resets the
// widget state between rows.
TEST_F(EditingCommands, TableOfCases) {
  for (const Case& c : table_of_cases()) run(c);
}

// Every command here refuses a read-only buffer silently and changes nothing.
TEST_F(EditingCommands, ReadOnlyRefusals) {
  // Every command in this list is called with count 2 and key 'x' on a read-only buffer. Each must
  // return false, leave the text and point unchanged and set no message.
  const CommandFn fns[] = {
      &QuelmWidget::insert_chars,       &QuelmWidget::insert_numarg,
      &QuelmWidget::insert_line_number, &QuelmWidget::delete_char_cmd,
      &QuelmWidget::rubout_char,        &QuelmWidget::capitalise_word,
      &QuelmWidget::lower_case_word,    &QuelmWidget::upper_case_word,
      &QuelmWidget::new_line,           &QuelmWidget::twiddle_chars,
      &QuelmWidget::new_line_indent,    &QuelmWidget::open_line,
      &QuelmWidget::self_replace,       &QuelmWidget::self_insert,
      &QuelmWidget::tabulation,         &QuelmWidget::insert_octal,
      &QuelmWidget::clear_buffer,       &QuelmWidget::wipe_point_mark,
      &QuelmWidget::emacs_kill_lines,   &QuelmWidget::kill_lines,
      &QuelmWidget::delete_lines,       &QuelmWidget::delete_beg_line,
      &QuelmWidget::yank_cmd,           &QuelmWidget::yank_previous,
      &QuelmWidget::replace_char,       &QuelmWidget::replace_string,
      &QuelmWidget::insert_colour,      &QuelmWidget::paste_cmd,
      &QuelmWidget::reindent,
  };
  // read_only is cleared at the end of every pass, so the next load starts on a writable buffer.
  for (size_t i = 0; i < sizeof fns / sizeof fns[0]; i++) {
    SCOPED_TRACE(i);
    // The mark is at the start so that the region commands (wipe_point_mark, reindent) get a
    // non-empty region. Any refusal must then come from read_only alone.
    load("^Hello wo|rld\nline two");
    w->read_only = 1;
    EXPECT_FALSE(call(fns[i], 2, kc('x')));
    EXPECT_EQ(text(true), "Hello wo|rld\nline two");
    EXPECT_EQ(QuelmWidget::last_message, "");
    w->read_only = 0;
  }
}

// The selection covers bytes 1 to 3 ("bc"). self_insert removes it and then inserts x, so the
// result is "ax|d". The single undo shows that the removal and the insertion are one step.
TEST_F(EditingCommands, SelectionIsDeletedFirst) {
  load("a|bcd");
  w->sel_start = w->buf_start + 1;
  w->sel_end = w->buf_start + 3;
  w->sel_kind = 1;
  EXPECT_TRUE(w->self_insert(1, kc('x')));
  EXPECT_EQ(text(true), "ax|d");
  EXPECT_TRUE(w->undo(1, nullptr));
  EXPECT_EQ(text(), "abcd");
}

// With a selection active, delete-char removes only the selection. The d after it stays.
TEST_F(EditingCommands, DeleteCharWithSelectionDeletesOnlyIt) {
  load("a|bcd");
  w->sel_start = w->buf_start + 1;
  w->sel_end = w->buf_start + 3;
  w->sel_kind = 1;
  EXPECT_TRUE(w->delete_char_cmd(1, kc(ctrl_key('d'))));
  EXPECT_EQ(text(true), "a|d");
}

// Both presses merge into one kill-stack block, and both are taken back by a single undo.
TEST_F(EditingCommands, EmacsKillLineTwiceThenYank) {
  load("abc|def\nnext");
  EXPECT_TRUE(w->emacs_kill_lines(1, kc(ctrl_key('k'))));
  EXPECT_EQ(text(true), "abc|\nnext");
  EXPECT_EQ(w->kill_lines_state, 1);
  // The second press, with kill_lines_state at 1, takes the whole line: the "abc" before point as
  // well as the line feed. Point moves to the line start and the kill stack holds the two parts as
  // the single block "abcdef\n".
  EXPECT_TRUE(w->emacs_kill_lines(1, kc(ctrl_key('k'))));
  EXPECT_EQ(text(true), "|next");
  EXPECT_EQ(top_of_kill_stack(), "abcdef\n");
  EXPECT_EQ(w->kill_lines_state, 0);
  EXPECT_TRUE(w->yank_cmd(1, kc(ctrl_key('y'))));
  EXPECT_EQ(text(true), "abcdef\n|next");
  // The two kills are one step, the yank another.
  EXPECT_TRUE(w->undo(1, nullptr));
  EXPECT_EQ(text(), "next");
  EXPECT_TRUE(w->undo(1, nullptr));
  EXPECT_EQ(text(true), "abc|def\nnext");
}

// With kill-end-of-line the second press takes only the line feed and keeps "abc". Its kill still
// joins the first, giving "def\n", and one undo restores both.
TEST_F(EditingCommands, KillEndOfLineTwiceTakesTheLineFeed) {
  load("abc|def\nxyz");
  EXPECT_TRUE(w->kill_lines(1, kc(ctrl_key('k'))));
  EXPECT_EQ(text(true), "abc|\nxyz");
  EXPECT_TRUE(w->kill_lines(1, kc(ctrl_key('k'))));
  EXPECT_EQ(text(true), "abc|xyz");
  EXPECT_EQ(top_of_kill_stack(), "def\n");
  EXPECT_TRUE(w->undo(1, nullptr));
  EXPECT_EQ(text(true), "abc|def\nxyz");
}

// After the first kill, point is at the buffer end, so the second emacs kill has nothing to take.
// It returns false and drops kill_lines_state back to 0.
TEST_F(EditingCommands, SecondKillRefusals) {
  load("abc|def");  // the first kill leaves point at the buffer end
  EXPECT_TRUE(w->emacs_kill_lines(1, kc(ctrl_key('k'))));
  EXPECT_FALSE(w->emacs_kill_lines(1, kc(ctrl_key('k'))));
  EXPECT_EQ(w->kill_lines_state, 0);
  EXPECT_EQ(text(true), "abc|");
  load("abc|def\nx");
  EXPECT_TRUE(w->kill_lines(1, kc(ctrl_key('k'))));
  // A second kill-end-of-line with count 3 is refused and leaves the line feed in place.
  EXPECT_FALSE(w->kill_lines(3, kc(ctrl_key('k'))));
  EXPECT_EQ(text(true), "abc|\nx");
}

// Decreasing the indentation is refused because "cd" has none. The checks show that the refusal
// leaves no trace: the text, the mark and the position in the undo log are unchanged, and
// no_close_record is back to 0.
TEST_F(EditingCommands, ReindentRefusalLeavesEverything) {
  load("x\n^        ab\ncd|\ny");
  // undo_point is a position in the undo log, so an equal value afterwards means nothing was
  // logged.
  uint64_t log = w->undo_point();
  unsigned char* mark = w->the_mark;
  EXPECT_FALSE(w->reindent(1, str("-")));
  EXPECT_EQ(text(true), "x\n        ab\ncd|\ny");
  EXPECT_EQ(w->the_mark, mark);
  EXPECT_EQ(w->undo_point(), log);
  EXPECT_EQ(w->no_close_record, 0);
}

// With count 1 the kill stack is untouched. With count 3, "bcd" is both removed and pushed, so the
// yank that follows inserts it back before "ef".
TEST_F(EditingCommands, DeleteCharKillsOnlyFromTwo) {
  load("|abcdef");
  uint64_t before = QuelmWidget::cur_killed_blk;
  EXPECT_TRUE(w->delete_char_cmd(1, kc(ctrl_key('d'))));
  EXPECT_EQ(QuelmWidget::cur_killed_blk, before);
  EXPECT_TRUE(w->delete_char_cmd(3, kc(ctrl_key('d'))));
  EXPECT_EQ(text(true), "|ef");
  EXPECT_TRUE(w->yank_cmd(1, kc(ctrl_key('y'))));
  EXPECT_EQ(text(true), "bcd|ef");
}

// Each self_insert call is its own step. Undo with count 5 against only 2 steps still succeeds: it
// empties the text and reports the bottom of the stack. redo(1) then brings back only the first
// insertion.
TEST_F(EditingCommands, UndoCountPastTheBottom) {
  load("|");
  EXPECT_TRUE(w->self_insert(1, kc('a')));
  EXPECT_TRUE(w->self_insert(1, kc('b')));
  EXPECT_EQ(text(), "ab");
  QuelmWidget::last_message.clear();
  EXPECT_TRUE(w->undo(5, nullptr));
  EXPECT_EQ(text(), "");
  EXPECT_EQ(QuelmWidget::last_message, "Bottom of Undo Stack");
  EXPECT_TRUE(w->redo(1, nullptr));
  EXPECT_EQ(text(), "a");
}

TEST_F(EditingCommands, AutoCorrectionRevert) {
  // The corrector turned the typed "ete" into "\xE9t\xE9".
  auto corrected = [this](const char* text, int length) {
    load(text);
    strcpy(QuelmWidget::auto_corrected, "ete");
    // In the first two uses the corrected text is the three bytes just before point, so the length
    // is 3.
    QuelmWidget::auto_corrected_length = length;
    QuelmWidget::auto_accent = 1;
    QuelmWidget::pcmd = &QuelmWidget::self_insert;
  };
  corrected("x \xE9t\xE9|", 3);
  // A letter typed after the correction puts back the typed form and then inserts itself, and it
  // clears auto_accent.
  EXPECT_TRUE(w->self_insert(1, kc('s')));
  EXPECT_EQ(text(true), "x etes|");
  EXPECT_EQ(QuelmWidget::auto_accent, 0);
  EXPECT_TRUE(w->undo(1, nullptr));  // one step takes back the letter and the revert
  EXPECT_EQ(text(), "x \xE9t\xE9");

  corrected("x \xE9t\xE9|", 3);
  // A space keeps the corrected bytes, inserts itself and still clears the pending correction.
  EXPECT_TRUE(w->self_insert(1, kc(' ')));
  EXPECT_EQ(text(true), "x \xE9t\xE9 |");
  EXPECT_EQ(QuelmWidget::auto_accent, 0);

  // A record longer than the text before point is not applied.
  corrected("\xE9t\xE9|", 40);
  // Only 3 bytes stand before point, fewer than the recorded 40, so the bytes stay and the letter
  // is appended.
  EXPECT_TRUE(w->self_insert(1, kc('s')));
  EXPECT_EQ(text(true), "\xE9t\xE9s|");
  EXPECT_EQ(QuelmWidget::auto_accent, 0);

  // Only right after a self-insert.
  corrected("\xE9t\xE9|", 3);
  // The previous command is not self_insert, so no revert happens.
  QuelmWidget::pcmd = &QuelmWidget::forward_char;
  EXPECT_TRUE(w->self_insert(1, kc('s')));
  EXPECT_EQ(text(true), "\xE9t\xE9s|");
}

TEST_F(EditingCommands, BlockCommentContinuation) {
  // The local C mode gets its block comment at index 3 through op_regex and cl_regex, and
  // block_comment_idx selects that index. The mode lives only for this test, so main_mode is
  // restored before the test returns.
  QuelmMode c_mode("C");
  c_mode.op_regex[3] = "/\\*";
  c_mode.cl_regex[3] = "\\*/";
  QuelmMode* saved = w->main_mode;
  w->main_mode = &c_mode;
  QuelmMode::block_comment_idx = 3;
  // The attributes are set by hand below: colouring must not redo them.
  QuelmMode::stop_filtering = true;
  struct {
    const char* before;
    const char* after;
  } cases[] = {
      {"/* first\n * second|\n */", "/* first\n * second\n * |\n */"},
      {"  /* first|\n */", "  /* first\n   *|\n */"},
      {" *|\n */", " *\n *|\n */"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    load(c.before);
    // The value 3 matches the index given to op_regex, cl_regex and block_comment_idx. Every byte,
    // point included, therefore counts as inside the comment.
    memset(w->attr_start, 3, size_t(w->attr_end - w->attr_start));  // all inside the comment
    EXPECT_TRUE(w->new_line_indent(1, kc(KeyCodes::RETURN)));
    EXPECT_EQ(text(true), c.after);
  }
  // Outside the comment style nothing is added.
  load(" * x|\n");
  EXPECT_TRUE(w->new_line_indent(1, kc(KeyCodes::RETURN)));
  EXPECT_EQ(text(true), " * x\n |\n");
  w->main_mode = saved;
  QuelmMode::block_comment_idx = 0;
  QuelmMode::stop_filtering = false;
}

// The new line copies all 3000 spaces. In the Plain mode indentation stays as spaces, and no tabs
// are substituted.
TEST_F(EditingCommands, NewLineIndentDeepIndentation) {
  std::string deep(3000, ' ');
  load(deep + "x|");
  EXPECT_TRUE(w->new_line_indent(1, kc(KeyCodes::RETURN)));
  EXPECT_EQ(text(true), deep + "x\n" + deep + "|");
}

// What the fake colour popup was last given: the label, the first colour, whether a second colour
// was asked for, and that second colour.
std::string rgb_label;
unsigned rgb_c1, rgb_c2;
bool rgb_two;
const char* rgb_answer;
// Stands in for edit_rgb. It records its arguments and returns rgb_answer, where null acts as a
// cancelled popup.
const char* fake_rgb(const char* label, unsigned* c1, unsigned* c2) {
  rgb_label = label;
  rgb_c1 = *c1;
  rgb_two = c2 != nullptr;
  rgb_c2 = c2 ? *c2 : 0;
  return rgb_answer;
}

// In c1 the hex digits after # appear shifted left by 8 bits: "#ff0000" gives 0xff000000 and
// "#abc" gives 0xabc00. A line with two colours asks for both and replaces both. With no colour
// the label is "Choose colour" and the answer goes in at point. A null answer returns false and
// changes nothing.
TEST_F(EditingCommands, InsertColour) {
  QuelmWidget::window_services.popups.edit_rgb = fake_rgb;
  struct {
    const char* before;
    const char* answer;
    const char* after;
    bool result;
    const char* label;
    unsigned c1;
    bool two;
  } cases[] = {
      {"fg_colour #ff0000|", "#010203", "fg_colour #010203|", true, "fg_colour", 0xff000000u,
       false},
      {"x #ff0000 #00ff00 tail|", "#010203 #040506", "x #010203 #040506| tail", true, "x",
       0xff000000u, true},
      {"a # b|", "#010203", "a # b#010203|", true, "Choose colour", 0x80808000u, false},
      {"opt #abc rest|", "#010203", "opt #010203| rest", true, "opt", 0xabc00u, false},
      {"opt #ff0000|", nullptr, "opt #ff0000|", false, "opt", 0xff000000u, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    load(c.before);
    rgb_answer = c.answer;
    EXPECT_EQ(w->insert_colour(1, kc(0)), c.result);
    EXPECT_EQ(text(true), c.after);
    EXPECT_EQ(rgb_label, c.label);
    EXPECT_EQ(rgb_c1, c.c1);
    EXPECT_EQ(rgb_two, c.two);
    if (c.result) {
      EXPECT_TRUE(w->undo(1, nullptr));
      // The expected text after undo is the case's own start text with its | removed.
      EXPECT_EQ(text(), std::string(c.before).erase(std::string(c.before).find('|'), 1));
    }
  }
}

std::vector<std::string> offered;
int font_choice;
// Stands in for choice_prompt. It checks the prompt, keeps the offered names for the test and
// returns font_choice, where -1 acts as a cancel.
int fake_choice(QuelmWidget*, const char* prompt, const std::vector<std::string>& items) {
  EXPECT_STREQ(prompt, "Choose Font:");
  offered = items;
  return font_choice;
}
// The dispatcher's current step of w, as the last command left it.
CommandFn step_fn;
// Filled by read_step from the dispatcher's current step.
int step_n;
std::string step_arg;
// Reads the step the last command left for the dispatcher. step_arg becomes "" when there is no
// function, "<key N>" for a key argument, and the string itself otherwise.
void read_step(QuelmWidget* w) {
  const OwnedStep& s = w->key_state.current_step;
  step_fn = s.function;
  step_n = s.numarg;
  const void* arg = s.arg();
  step_arg = !s.function               ? ""
             : CommandArg::is_key(arg) ? "<key " + std::to_string(CommandArg::key(arg)) + ">"
                                       : static_cast<const char*>(arg);
}

// A cancelled choice returns false and inserts nothing, but the list must already have been
// offered. The last name is then chosen, inserted at point, and recorded as an insert-string step
// with the name's length as count and the name as argument.
TEST_F(EditingCommands, InsertFontname) {
  QuelmWidget::window_services.prompts.choice_prompt = fake_choice;
  load("a|b");
  font_choice = -1;
  EXPECT_FALSE(w->insert_fontname(1, kc(0)));
  EXPECT_EQ(text(true), "a|b");
  ASSERT_FALSE(offered.empty());
  font_choice = int(offered.size()) - 1;
  EXPECT_TRUE(w->insert_fontname(1, kc(0)));
  EXPECT_EQ(text(true), "a" + offered.back() + "|b");
  read_step(w);
  EXPECT_EQ(step_fn, INSERT_STRING);
  EXPECT_EQ(step_n, int(offered.back().size()));
  EXPECT_EQ(step_arg, offered.back());
}

// tabulation leaves self_insert as the current step, with its count 3 and the TAB key it was
// given.
TEST_F(EditingCommands, TabulationIsReplayedAsTyping) {
  load("|");
  EXPECT_TRUE(w->tabulation(3, kc(TAB)));
  read_step(w);
  EXPECT_EQ(step_fn, &QuelmWidget::self_insert);
  EXPECT_EQ(step_n, 3);
  EXPECT_EQ(step_arg, "<key 9>");
}

std::string published;
// Stands in for clipboard_sink and keeps exactly the n bytes published.
void fake_publish(QuelmWidget*, const char* utf8, int n) {
  published.assign(utf8, size_t(n));
}

// The selection is given end first (3, then 1), and copy still publishes "bc". copy_buffer
// publishes the whole buffer even when read-only and sets its message, yet returns false, as the
// table row also expects.
TEST_F(EditingCommands, CopyAndCopyBuffer) {
  auto saved = QuelmWidget::test_seams.clipboard_sink;
  QuelmWidget::test_seams.clipboard_sink = fake_publish;
  load("a|bcd");
  w->sel_start = w->buf_start + 3;
  w->sel_end = w->buf_start + 1;
  EXPECT_TRUE(w->copy_cmd(1, kc(0)));
  EXPECT_EQ(published, "bc");
  EXPECT_EQ(text(true), "a|bcd");
  w->read_only = 1;  // copying changes nothing, so a read-only buffer allows it
  EXPECT_FALSE(w->copy_buffer(1, kc(0)));
  EXPECT_EQ(published, "abcd");
  EXPECT_EQ(QuelmWidget::last_message, "Buffer copied to the clipboard");
  QuelmWidget::test_seams.clipboard_sink = saved;
}

// The steps in the macro buffer, by name, count and argument.
std::vector<std::string> recorded() {
  std::vector<std::string> out;
  const MacroRecorder& m = QuelmWidget::macro();
  for (int i = 0; i < m.size(); i++) {
    CommandFn fn = m.at(i).function;
    const void* arg = m.at(i).arg();
    const CommandFn backward = &QuelmWidget::backward_char;
    const char* name = fn == backward                        ? "backward-char"
                       : fn == &QuelmWidget::delete_char_cmd ? "delete-char"
                       : fn == &QuelmWidget::self_insert     ? "self-insert"
                       : fn == INSERT_STRING                 ? "insert-string"
                                                             : "?";
    std::string a = CommandArg::is_key(arg) ? std::to_string(CommandArg::key(arg))
                                            : std::string(static_cast<const char*>(arg));
    out.push_back(std::string(name) + " " + std::to_string(m.at(i).numarg) + " " + a);
  }
  return out;
}

// With recording on, replace_char on "ae|" records backward-char 1 and delete-char 1, and leaves
// self_insert with the replacement byte as the current step. replace_string on "a--|" records
// backward-char 2 and delete-char -2, and leaves insert-string "=" with count 1.
TEST_F(EditingCommands, ReplacementsRecordTheirSteps) {
  w->key_state.recording_macro = 1;
  QuelmWidget::macro().clear();
  load("ae|");
  EXPECT_TRUE(w->replace_char('\'', str("e\xE9")));
  read_step(w);
  // The last step is left to the dispatcher, which appends the current step.
  EXPECT_EQ(recorded(), (std::vector<std::string>{"backward-char 1 0", "delete-char 1 0"}));
  EXPECT_EQ(step_fn, &QuelmWidget::self_insert);
  EXPECT_EQ(step_arg, "<key 233>");
  QuelmWidget::macro().clear();
  load("a--|");
  EXPECT_TRUE(w->replace_string('-', str("\"--\" \"=\"")));
  read_step(w);
  EXPECT_EQ(recorded(), (std::vector<std::string>{"backward-char 2 0", "delete-char -2 0"}));
  EXPECT_EQ(step_fn, INSERT_STRING);
  EXPECT_EQ(step_n, 1);
  EXPECT_EQ(step_arg, "=");
  // Not recording: nothing is recorded and the current step is left alone.
  w->key_state.recording_macro = 0;
  QuelmWidget::macro().clear();
  // Clearing the current step first means that a null step_fn afterwards proves replace_char did
  // not set one.
  w->key_state.current_step.clear();
  load("ae|");
  EXPECT_TRUE(w->replace_char('\'', str("e\xE9")));
  read_step(w);
  EXPECT_TRUE(recorded().empty());
  EXPECT_EQ(step_fn, nullptr);
  QuelmWidget::macro().clear();
}

}  // namespace

namespace {

// The same commands reached through keys and the default key table.
class EditingCommandsKeys : public quelm_test::WidgetFixture {
 protected:
  // Sends the letter with the control modifier through the fixture's key(), so it goes through the
  // default key table.
  void ctrl(char c) { key(c, FL_CTRL); }
  // Escape works as a prefix: the key sent after it picks the word command, as in esc() followed
  // by key('u').
  void esc() { key(FL_Escape); }
  // Unlike EditingCommands::load this one parses no mark and leaves kill_lines_state alone.
  void load(const std::string& t) {
    set_text(t, true);
    w->reset_undo_log();
    QuelmWidget::last_message.clear();
  }
};

// Each key is one undo step: the first ctrl('_') removes only the line feed, and the second undoes
// the twiddle. Control-Q followed by the octal digits 101 inserts 'A'.
TEST_F(EditingCommandsKeys, TypingAndEditingKeys) {
  load("|");
  type("one two");
  EXPECT_EQ(text(true), "one two|");
  ctrl('h');  // rubout-char
  EXPECT_EQ(text(true), "one tw|");
  ctrl('t');  // twiddle-chars
  EXPECT_EQ(text(true), "one wt|");
  key(FL_Enter);
  EXPECT_EQ(text(true), "one wt\n|");
  ctrl('_');  // undo: the line feed goes, one key one step
  EXPECT_EQ(text(), "one wt");
  ctrl('_');
  EXPECT_EQ(text(), "one tw");
  ctrl('q');  // octal entry
  type("101");
  EXPECT_EQ(text(true), "one twA|");
  ctrl('a');
  ctrl('k');  // kill-end-of-line twice: the line with its line feed
  EXPECT_EQ(text(true), "|");
  ctrl('y');
  EXPECT_EQ(text(true), "one twA|");
}

// Escape then 'l' turns "world" to lower case, which it already is, and only moves point past it.
// The two ctrl('k') presses form one step, so a single undo brings back the line and its line
// feed.
TEST_F(EditingCommandsKeys, CaseAndLineKillsByKey) {
  load("|hello world\nnext");
  esc();
  key('u');  // upper-case-word
  EXPECT_EQ(text(true), "HELLO| world\nnext");
  esc();
  key('l');
  EXPECT_EQ(text(true), "HELLO world|\nnext");
  ctrl('a');
  ctrl('d');  // delete-char
  EXPECT_EQ(text(true), "|ELLO world\nnext");
  ctrl('k');
  ctrl('k');
  EXPECT_EQ(text(true), "|next");
  ctrl('_');
  EXPECT_EQ(text(true), "|ELLO world\nnext");
}

// The mark is set directly, three characters back from the end, after "abc". Control-E then moves
// point to the end, so Control-W removes "def" and reports its count.
TEST_F(EditingCommandsKeys, WordLineAndRegionKeys) {
  load("alpha beta gamma|");
  esc();
  ctrl('h');  // rubout-word
  EXPECT_EQ(text(true), "alpha beta |");
  ctrl('a');
  esc();
  key('d');  // delete-word
  EXPECT_EQ(text(true), "| beta ");
  esc();
  key('c');  // capitalise-word: on a blank, nothing
  EXPECT_EQ(text(true), "| beta ");
  ctrl('o');  // open-line
  EXPECT_EQ(text(true), "|\n beta ");
  ctrl('r');  // delete-lines
  EXPECT_EQ(text(true), "| beta ");
  ctrl('e');
  ctrl('\\');  // delete-begline
  EXPECT_EQ(text(true), "|");
  type("abcdef");
  ctrl('b');
  ctrl('b');
  ctrl('b');
  w->set_the_mark(1, kc(0));
  ctrl('e');
  ctrl('w');  // wipe-point-mark
  EXPECT_EQ(text(true), "abc|");
  EXPECT_EQ(QuelmWidget::last_message, "3 chars removed");
}

}  // namespace

namespace {

// Seeded random runs of commands: every command that changes the text is
// exactly one undo step, and undoing them one by one walks back through
// every text seen, to the first.
TEST_F(EditingCommands, RandomRunsUndoStepByStep) {
  // Each entry is a command with its fixed argument. The count is drawn at random on every step.
  struct Cmd {
    CommandFn fn;
    void* arg;
  };
  const CommandFn delete_word = static_cast<CommandFn>(&QuelmWidget::delete_word);
  const CommandFn rubout_word = static_cast<CommandFn>(&QuelmWidget::rubout_word);
  const CommandFn replace = static_cast<CommandFn>(&QuelmWidget::replace_string);
  const Cmd cmds[] = {
      {&QuelmWidget::self_insert, kc('x')},
      {&QuelmWidget::self_insert, kc(' ')},
      {&QuelmWidget::self_insert, kc('{')},
      {&QuelmWidget::new_line, kc(KeyCodes::RETURN)},
      {&QuelmWidget::open_line, kc(ctrl_key('o'))},
      {&QuelmWidget::delete_char_cmd, kc(ctrl_key('d'))},
      {&QuelmWidget::rubout_char, kc(BACKSPACE)},
      {delete_word, kc(0)},
      {rubout_word, kc(0)},
      {&QuelmWidget::capitalise_word, kc(0)},
      {&QuelmWidget::lower_case_word, kc(0)},
      {&QuelmWidget::upper_case_word, kc(0)},
      {&QuelmWidget::twiddle_chars, kc(0)},
      {&QuelmWidget::new_line_indent, kc(KeyCodes::RETURN)},
      {&QuelmWidget::new_line_indent, str("C")},
      {&QuelmWidget::new_line_indent, str("-")},
      {&QuelmWidget::C_indent_line, kc(TAB)},
      {&QuelmWidget::tabulation, kc(TAB)},
      {&QuelmWidget::emacs_kill_lines, kc(ctrl_key('k'))},
      {&QuelmWidget::kill_lines, kc(ctrl_key('k'))},
      {&QuelmWidget::delete_lines, kc(0)},
      {&QuelmWidget::delete_beg_line, kc(0)},
      {&QuelmWidget::yank_cmd, kc(ctrl_key('y'))},
      {&QuelmWidget::wipe_point_mark, kc(0)},
      {&QuelmWidget::replace_char, str("xy yx")},
      {replace, str("\"xx\" \"Z\"")},
      {&QuelmWidget::reindent, kc(0)},
      {&QuelmWidget::reindent, str("-")},
      {&QuelmWidget::insert_numarg, kc(0)},
      {&QuelmWidget::insert_line_number, kc(0)},
      {&QuelmWidget::self_replace, kc('r')},
  };
  const size_t n_cmds = sizeof cmds / sizeof cmds[0];
  // Eight seeds, each a deterministic run of 300 steps. A failure is reproducible from the seed
  // shown by SCOPED_TRACE.
  for (unsigned seed = 1; seed <= 8; seed++) {
    SCOPED_TRACE(seed);
    // The multiplication spreads the small seeds apart. rnd is a linear congruential step that
    // returns bits above the lowest eight, reduced modulo m.
    unsigned state = seed * 2654435761u;
    auto rnd = [&state](unsigned m) {
      state = state * 1103515245u + 12345u;
      return (state >> 8) % m;
    };
    // The start text mixes tabs, braces, words of each case, multi-byte sequences and a lone high
    // byte. utf8_mode alternates between seeds, so the same commands run both byte-wise and as
    // UTF-8.
    load("int f() {\n\tif (a) {\n  b = c;\n\t}\n}\nword Word WORD \xC3\xA9t\xE2\x82\xAC\xE9\n");
    w->utf8_mode = seed % 2;
    std::vector<std::string> seen{text()};
    std::vector<std::string> what{"start"};
    for (int step = 0; step < 300; step++) {
      size_t len = size_t(w->buf_end - w->buf_start);
      // Point and mark may fall anywhere from 0 to len inclusive, including inside a multi-byte
      // sequence.
      w->move_point(w->buf_start + rnd(unsigned(len) + 1));
      w->the_mark = w->buf_start + rnd(unsigned(len) + 1);
      w->kill_lines_state = 0;  // as the dispatcher does between different commands
      // One step in eight gets a random selection, possibly reversed or empty. The other steps
      // clear it, so no selection lingers from an earlier step.
      if (rnd(8) == 0) {        // sometimes a selection, which the frame deletes first
        w->sel_start = w->buf_start + rnd(unsigned(len) + 1);
        w->sel_end = w->buf_start + rnd(unsigned(len) + 1);
        w->sel_kind = 1;
      } else {
        w->sel_start = w->sel_end = nullptr;
        w->sel_kind = 0;
      }
      const Cmd& c = cmds[rnd(unsigned(n_cmds))];
      // replace_char and replace_string take the typed key as their count, so they get '\''. Every
      // other command gets a count from 1 to 3.
      int n = c.fn == &QuelmWidget::replace_char || c.fn == replace ? '\'' : int(rnd(3)) + 1;
      uint64_t log_before = w->undo_point();
      call(c.fn, n, c.arg);
      ASSERT_TRUE(buffer_invariants(w)) << "step " << step;
      // A lone Command record (37 bytes) opens a step that changed nothing.
      uint64_t logged = w->undo_point() - log_before;
      // When the log grew by at most one Command record, the text must be unchanged. Otherwise the
      // new text is recorded as a state to come back to, with a description for the failure
      // message.
      if (logged <= 37) {
        ASSERT_EQ(text(), seen.back()) << "an unlogged change by command " << &c - cmds;
      } else {
        seen.push_back(text());
        what.push_back("command " + std::to_string(&c - cmds) + " n " + std::to_string(n) + " at " +
                       std::to_string(point_offset()));
      }
    }
    // Undoing one step at a time from the last recorded state must land on each earlier text in
    // turn, down to the loaded one.
    for (size_t i = seen.size() - 1; i > 0; i--) {
      ASSERT_TRUE(w->undo(1, nullptr)) << "undo to state " << i - 1;
      ASSERT_EQ(text(), seen[i - 1])
          << "undoing " << what[i] << " to state " << i - 1 << " from [" << seen[i] << "]";
    }
  }
}

}  // namespace

namespace {

// A second view of the buffer follows every command of the first.
TEST_F(EditingCommands, TwinViewFollows) {
  load("one |two\nthree");
  // The twin is built with w as its last argument and shares w's buffer, as the check on buf_start
  // shows. Its point and attribute point start at the end, away from w's edits.
  QuelmWidget* twin = new QuelmWidget(0, 0, 400, 300, false, w);
  twin->point = twin->buf_end;
  twin->attr_point = twin->attr_end;
  // Trace: "one |two" becomes "one xx|two", and then the new line at column 0 gives "one
  // xx\n|two". The kill removes "two". Upper-casing the next word is then undone, which leaves
  // "one xx\n|\nthree".
  EXPECT_TRUE(w->self_insert(2, kc('x')));
  EXPECT_TRUE(w->new_line_indent(1, kc(KeyCodes::RETURN)));
  EXPECT_TRUE(w->kill_lines(1, kc(ctrl_key('k'))));
  EXPECT_TRUE(w->upper_case_word(1, kc(0)));
  EXPECT_TRUE(w->undo(1, nullptr));
  EXPECT_TRUE(buffer_invariants(w));
  EXPECT_TRUE(buffer_invariants(twin));
  EXPECT_EQ(twin->buf_start, w->buf_start);
  EXPECT_EQ(text(true), "one xx\n|\nthree");
  // The twin is deleted here, before the fixture tears down w.
  delete twin;
}

// A one-line widget keeps its text on one line and has no undo log.
TEST_F(EditingCommands, OneLineWidget) {
  // The true flag makes a one-line widget. Return puts the byte \xA0 where a line feed would go,
  // so the text stays "a\xA0b" on one line. A two-line emacs kill is refused.
  QuelmWidget one(0, 0, 200, 20, true);
  EXPECT_TRUE(one.self_insert(1, kc('a')));
  EXPECT_TRUE(one.new_line(1, kc(KeyCodes::RETURN)));
  EXPECT_TRUE(one.self_insert(1, kc('b')));
  EXPECT_EQ(
      std::string(reinterpret_cast<char*>(one.buf_start), size_t(one.buf_end - one.buf_start)),
      "a\xA0"
      "b");
  EXPECT_FALSE(one.emacs_kill_lines(2, kc(ctrl_key('k'))));
  EXPECT_TRUE(buffer_invariants(&one));
}

}  // namespace
