// Option editing: the values the manual shows, the editors with scripted answers, and the
// configuration file's write-back with undo and redo.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/logic/process_state.h"
#include "modes/logic/QuelmMode.h"
#include "modes/logic/option_editing.h"

namespace {

// Looks up the mode option's row by name and gets the text the manual shows for it. The text is
// copied into the returned string while buf is still in scope.
std::string mode_value(QuelmMode& m, const char* option) {
  int row = QuelmMode::get_mode_option_index(option);
  EXPECT_GE(row, 0) << option;
  char buf[1024];
  return m.get_mode_option_value(row, buf);
}

// The low byte holds a line style in bits 0 to 3 and a width in bits 4 to 7. For example, 2u << 4
// | 1u shows as "dash 2". A style number of 0 with a width shows as "solid", and a zero low byte
// adds no bracket.
TEST(OptionValuesShown, ColourTexts) {
  struct {
    unsigned c;
    bool two;
    unsigned c2;
    const char* text;
  } cases[] = {
      {0xff000000u, false, 0, "#ff0000"},
      {0x12345600u, true, 0xabcdef00u, "#123456 #abcdef"},
      {0x00ff0000u | 2u << 4 | 1u, false, 0, "#00ff00 [dash 2]"},
      {0x0000ff00u | 15u << 4 | 4u, false, 0, "#0000ff [dashdotdot 15]"},
      {0x00000000u | 1u << 4, false, 0, "#000000 [solid 1]"},
      // A style number no name has is shown as the plain line.
      {0xffffff00u | 3u << 4 | 9u, false, 0, "#ffffff [solid 3]"},
  };
  for (const auto& c : cases) {
    char buf[32];
    unsigned c2 = c.c2;
    // c2 is passed only for two-colour options, and its text follows the first colour after a
    // space.
    EXPECT_STREQ(c.text, QuelmMode::rgb_option2string(buf, c.c, c.two ? &c2 : nullptr)) << c.text;
  }
}

TEST(OptionValuesShown, ModeOptionValues) {
  QuelmMode m("Test");
  m.suffix = "*.c";
  m.utf8 = true;
  m.priority = 3;
  m.tab_size = 40;
  m.line_spacing_offset = -2;
  m.jump_type = MISSPELL | ACCENTED;
  m.auto_wrap = true;
  m.indent_with_tabs = false;
  m.word_delimiters = " \t\n,;";
  m.colour_delimiters = " \t";  // shorter than the three blanks: nothing shown
  m.user_font_offset[2] = 5;
  m.style_font[0] = 5;              // sans-italic
  m.style_font[3] = (3 << 8) | 10;  // serif-bold, colour entry in the high byte
  struct {
    const char* option;
    const char* value;
  } cases[] = {
      {"suffix", "*.c"},
      {"magic", ""},
      {"charset", "utf8"},
      {"priority", "3"},
      {"tabsize", "40"},
      {"line_spacing_offset", "-2"},
      {"jump_type", "misspell, accented"},
      {"auto_wrap", "true"},
      {"indent_with_tabs", "false"},
      {"word_delimiters", ",;"},
      {"colour_delimiters", ""},
      {"user_font_offset_3", "5"},
      {"text_font", "sans-italic"},
      {"main_dictionary", ""},
      {"keywords", "noedit"},
      {"alias", "noedit"},
      {"paragraph_delimiters", "noedit"},
  };
  // Word delimiters show without their first three characters, so " \t\n,;" shows as ",;", and a
  // value that short shows as empty. user_font_offset[2] is shown under the name
  // user_font_offset_3.
  for (const auto& c : cases) EXPECT_EQ(c.value, mode_value(m, c.option)) << c.option;
  m.utf8 = false;
  m.jump_type = 0;
  // utf8 false shows as "iso-8859", and a jump_type of 0 shows as empty.
  EXPECT_EQ("iso-8859", mode_value(m, "charset"));
  EXPECT_EQ("", mode_value(m, "jump_type"));
  char buf[1024];
  // Rows outside 0 to n_options - 1 show "noedit", as do options with no editable text.
  EXPECT_STREQ("noedit", m.get_mode_option_value(-1, buf));
  EXPECT_STREQ("noedit", m.get_mode_option_value(QuelmMode::n_options, buf));
}

}  // namespace

// ---- Editing with scripted answers, and the file written back ----

#include <sys/stat.h>

#include <deque>
#include <functional>

#include "modes/logic/ModeInfo.h"
#include "modes/logic/mode_services.h"
#include "modes/logic/config_file.h"
#include "modes/logic/editor_settings.h"
#include "modes/logic/option_values.h"
#include "support/test_env.h"
#include "text/logic/widget_options.h"

namespace {

// The windows as a script: answers in order, and a record of what was shown.
struct Script {
  // One scripted answer: the kind of question it must meet, whether it was given (false acts as a
  // cancel), and its text.
  struct Answer {
    OptionQuestion kind;
    bool given;
    std::string text;
  };
  // ask takes answers from the front in order.
  std::deque<Answer> answers;
  // Every question's label and initial value is kept in order; statuses keeps only non-empty
  // texts, so statuses.back() is the last real message.
  std::vector<std::string> labels, initials, statuses;
  // Each pointer handed to show_global_changes_effect; the tests expect the address of the
  // variable that changed.
  std::vector<void*> effects;
  int views = 0, shown = 0, reinstalls = 0, help_updates = 0;
  std::string rgb_answer;  // empty: the chooser is cancelled
  // These are the colours written through c1 and c2 when the chooser is not cancelled.
  unsigned rgb_new1 = 0, rgb_new2 = 0;
};
// The service lambdas capture nothing, so they reach the current script through this pointer;
// TearDown sets it back to null.
Script* script = nullptr;

// Points every option-editing service at s, so that each edit runs without any window.
void install_script(Script& s) {
  script = &s;
  OptionEditingServices& sv = option_editing_services;
  sv.ask = [](OptionQuestion kind, const char* label, const std::string& initial,
              const std::vector<std::string>&, const char*, std::string& answer) {
    script->labels.push_back(label);
    script->initials.push_back(initial);
    // A question with no answer left fails the test and returns false, as a cancel would.
    if (script->answers.empty()) {
      ADD_FAILURE() << "unexpected question: " << label;
      return false;
    }
    Script::Answer a = script->answers.front();
    script->answers.pop_front();
    // The kind of question asked must match the kind the answer was queued for.
    EXPECT_EQ(static_cast<int>(a.kind), static_cast<int>(kind)) << label;
    answer = a.text;
    return a.given;
  };
  sv.status = [](const char* t) {
    if (*t) script->statuses.push_back(t);
  };
  sv.show_global_changes_effect = [](void* v) { script->effects.push_back(v); };
  sv.ensure_view = [](int) { script->views++; };
  sv.show_file = [](int, int) { script->shown++; };
  sv.reinstall_modes = []() { script->reinstalls++; };
  sv.update_help = []() { script->help_updates++; };
  sv.edit_rgb = [](const char*, unsigned* c1, unsigned* c2) -> const char* {
    // An empty rgb_answer returns null, which stands for a cancelled chooser; the colours are left
    // as they were.
    if (script->rgb_answer.empty()) return nullptr;
    *c1 = script->rgb_new1;
    if (c2) *c2 = script->rgb_new2;
    return script->rgb_answer.c_str();
  };
}

class OptionEditing : public ::testing::Test {
 protected:
  // Resets the option tables and sorts them again, so each test sees the same table. The rc file
  // lives in a fresh temporary directory. The config file is not shown, editing is allowed, and a
  // configuration file is in use.
  void SetUp() override {
    process_state::reset_for_tests(process_state::OPTION_TABLES);
    QuelmMode::sort_global_options();
    ConfigFile::reset_for_tests();
    install_script(script_);
    dir_ = quelm_test::make_temp_dir("options");
    rc_ = dir_ + "/.quelmrc";
    QuelmMode::show_config_file = false;
    QuelmMode::allow_edit_config = true;
    EditorSettings::no_quelmrc = false;
  }
  // mode_services is restored from the copy the member initializer took when the fixture was
  // built, before SetUp or a subclass changed it.
  void TearDown() override {
    ConfigFile::reset_for_tests();
    process_state::reset_for_tests(process_state::OPTION_TABLES | process_state::OPTION_VALUES |
                                   process_state::SERVICES);
    mode_services = saved_services_;
    quelm_test::remove_tree(dir_);
    script = nullptr;
  }
  // The rc file with text; option names set at lines (1-based) in it.
  void rc(const std::string& text, std::vector<std::pair<const char*, int>> set = {}) {
    ASSERT_TRUE(quelm_test::write_file(rc_, text));
    ASSERT_EQ(0, QuelmMode::add_included_file(rc_.c_str()));
    for (auto& s : set) {
      int row = QuelmMode::get_global_option_index(s.first);
      ASSERT_GE(row, 0) << s.first;
      QuelmMode::g_options[row].where = make_where(0, s.second);
    }
  }
  void answer(OptionQuestion kind, const char* text) {
    script_.answers.push_back({kind, true, text});
  }
  // The name is copied because edit_global_option takes a mutable char*.
  void edit(const char* name) {
    std::string n = name;
    QuelmMode::edit_global_option(&n[0]);
  }
  std::string file() { return quelm_test::read_file(rc_); }

  Script script_;
  ModeServices saved_services_ = mode_services;
  std::string dir_, rc_;
};

// The first edit copies the file to ".bak" before anything else.
TEST_F(OptionEditing, FirstEditKeepsTheFileInItsBackupAndWritesAtUpdate) {
  const std::string text = "# my settings\n\tfontsize = 14  # big enough\nfoo = 1";
  rc(text, {{"fontsize", 2}});
  WidgetOptions::default_font_size = 14;
  answer(OptionQuestion::NUMBER, "16");
  edit("fontsize");
  EXPECT_EQ(16, WidgetOptions::default_font_size);
  ASSERT_EQ(1u, script_.effects.size());
  EXPECT_EQ(&WidgetOptions::default_font_size, script_.effects[0]);
  EXPECT_EQ("14", script_.initials[0]);
  // The copy holds the file as it was; the file itself is unchanged until the write-back.
  EXPECT_EQ(text, quelm_test::read_file(rc_ + ".bak"));
  EXPECT_EQ(text, file());
  // show_config_file is off: no window is asked for.
  EXPECT_EQ(0, script_.views);
  EXPECT_EQ(0, script_.shown);
  // The write-back replaces the line's value, keeps its leading tab, drops its trailing comment
  // and ends the last line with a newline.
  ConfigFile::update();
  // The indentation stays, the trailing comment goes; a last line gets its newline.
  EXPECT_EQ("# my settings\n\tfontsize = 16\nfoo = 1\n", file());
  // The backup still holds the text from before the first edit.
  EXPECT_EQ(text, quelm_test::read_file(rc_ + ".bak"));
  // Nothing left to write: the file is not written again.
  quelm_test::write_file(rc_, "changed elsewhere\n");
  ConfigFile::update();
  EXPECT_EQ("changed elsewhere\n", file());
}

// The file may change by hand during the run (in the editor itself or elsewhere): each
// write-back puts the edit on the line that holds the option now, in its branch, and keeps
// everything else the file says.
TEST_F(OptionEditing, WriteBackMergesIntoTheFileAsItIsNow) {
  // In each case the edit sets fontsize from 14 to 16.
  const std::string two = "checkpoint_interval = 3\nfontsize = 14\n";
  const std::string branches =
      "if (SCREEN_WIDTH > 2000) {\n  fontsize = 18\n} else {\n  fontsize = 14\n}\n";
  struct {
    const char* what;
    std::string parsed;  // the text read at start-up
    int line;            // where fontsize was set in it
    std::string before;  // the file changed by hand before the edit ("" : not changed)
    std::string after;   // ... and between the edit and the write-back
    std::string expect;
    bool reported;  // the edit is not written, and the user is told
  } cases[] = {
      {"lines added at the top before the edit", two, 2, "# mine\nlist_fontsize = 12\n" + two, "",
       "# mine\nlist_fontsize = 12\ncheckpoint_interval = 3\nfontsize = 16\n", false},
      {"other lines changed after the edit", two, 2, "",
       "checkpoint_interval = 5\nfontsize = 14\nlist_fontsize = 9\n",
       "checkpoint_interval = 5\nfontsize = 16\nlist_fontsize = 9\n", false},
      {"the same line changed by hand before the edit", two, 2,
       "checkpoint_interval = 3\n\tfontsize = 12 # by hand\n", "",
       "checkpoint_interval = 3\n\tfontsize = 16\n", false},
      {"the same line changed by hand after the edit", two, 2, "",
       "checkpoint_interval = 3\nfontsize = 12\n", "checkpoint_interval = 3\nfontsize = 12\n",
       true},
      {"the line removed by hand after the edit", two, 2, "", "checkpoint_interval = 3\n",
       "checkpoint_interval = 3\n", true},
      {"the line removed by hand before the edit", two, 2, "checkpoint_interval = 3\n", "",
       "checkpoint_interval = 3\nfontsize = 16\n", false},
      {"the same line in another branch added above", branches, 4,
       "if (ROOT) {\n  fontsize = 14\n}\n" + branches, "",
       "if (ROOT) {\n  fontsize = 14\n}\nif (SCREEN_WIDTH > 2000) {\n  fontsize = 18\n} else {\n"
       "  fontsize = 16\n}\n",
       false},
      {"a recorded line that holds another option", "a = 1\nfontsize = 14", 1, "", "",
       "a = 1\nfontsize = 16\n", false},
  };
  // Each case starts from fresh tables and files, because the cases share one rc path.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ConfigFile::reset_for_tests();
    process_state::reset_for_tests(process_state::OPTION_TABLES);
    QuelmMode::sort_global_options();
    script_.statuses.clear();
    rc(c.parsed, {{"fontsize", c.line}});
    // Records the text as parsed, the base that hand changes are measured against. The "before"
    // text is written after this, so it counts as a hand change.
    ConfigFile::remember_parsed(rc_, c.parsed);  // as start-up does
    if (!c.before.empty()) {
      ASSERT_TRUE(quelm_test::write_file(rc_, c.before));
    }
    WidgetOptions::default_font_size = 14;
    answer(OptionQuestion::NUMBER, "16");
    edit("fontsize");
    EXPECT_EQ(16, WidgetOptions::default_font_size);
    if (!c.after.empty()) {
      ASSERT_TRUE(quelm_test::write_file(rc_, c.after));
    }
    // A line changed or removed by hand after the edit is left alone. The edit is not written, and
    // a status names the option.
    ConfigFile::update();
    EXPECT_EQ(c.expect, file());
    // Being told means the last status names fontsize.
    bool told =
        !script_.statuses.empty() && script_.statuses.back().find("fontsize") != std::string::npos;
    EXPECT_EQ(c.reported, told);
  }
}

// Hand edits and option edits take turns: every write-back merges, undo included.
TEST_F(OptionEditing, EachWriteBackReadsTheFileAgain) {
  rc("fontsize = 14\nlist_fontsize = 12\n", {{"fontsize", 1}, {"list_fontsize", 2}});
  WidgetOptions::default_font_size = 14;
  answer(OptionQuestion::NUMBER, "16");
  edit("fontsize");
  ConfigFile::update();
  // The hand-added comments move the option lines, and the next write-back has to find them again.
  ASSERT_TRUE(quelm_test::write_file(rc_, "# one\n" + file() + "# two\n"));
  answer(OptionQuestion::NUMBER, "11");
  edit("list_fontsize");
  ConfigFile::update();
  EXPECT_EQ("# one\nfontsize = 16\nlist_fontsize = 11\n# two\n", file());
  ASSERT_TRUE(quelm_test::write_file(rc_, "# zero\n" + file()));
  // Two undos take back both edits, and the update writes 14 and 12 back into the file as it now
  // stands, "# zero" included.
  EXPECT_TRUE(ConfigFile::undo());
  EXPECT_TRUE(ConfigFile::undo());
  ConfigFile::update();
  EXPECT_EQ("# zero\n# one\nfontsize = 14\nlist_fontsize = 12\n# two\n", file());
}

// The copy of the file before the run's first edit is as private as the file.
TEST_F(OptionEditing, BackupCopyKeepsTheFilesMode) {
  // The loop runs once for each file mode, each time on a fresh rc file.
  for (mode_t m : {0600, 0640, 0644}) {
    ConfigFile::reset_for_tests();
    process_state::reset_for_tests(process_state::OPTION_TABLES);
    QuelmMode::sort_global_options();
    rc("fontsize = 14\n", {{"fontsize", 1}});
    ASSERT_EQ(0, chmod(rc_.c_str(), m));
    // A copy left by an earlier run, readable by all, is replaced.
    ASSERT_TRUE(quelm_test::write_file(rc_ + ".bak", "old\n"));
    ASSERT_EQ(0, chmod((rc_ + ".bak").c_str(), 0666));
    WidgetOptions::default_font_size = 14;
    answer(OptionQuestion::NUMBER, "15");
    edit("fontsize");
    struct stat st;
    ASSERT_EQ(0, stat((rc_ + ".bak").c_str(), &st));
    // The backup takes the rc file's mode, not the 0666 of the copy it replaced.
    EXPECT_EQ(m, st.st_mode & 07777) << std::oct << m;
    // The stale backup's text is replaced by the file as it was before this edit.
    EXPECT_EQ("fontsize = 14\n", quelm_test::read_file(rc_ + ".bak"));
    ConfigFile::update();
    ASSERT_EQ(0, stat(rc_.c_str(), &st));
    // The write-back keeps the rc file's own mode.
    EXPECT_EQ(m, st.st_mode & 07777) << std::oct << m;
  }
}

TEST_F(OptionEditing, NothingIsWrittenWithoutAConfigurationFile) {
  rc("fontsize = 14\n", {{"fontsize", 1}});
  // no_quelmrc is set, so the edit is not written and the file stays as it was.
  EditorSettings::no_quelmrc = true;
  WidgetOptions::default_font_size = 14;
  answer(OptionQuestion::NUMBER, "15");
  edit("fontsize");
  ConfigFile::update();
  EXPECT_EQ("fontsize = 14\n", file());
  EditorSettings::no_quelmrc = false;
}

// Two edits are made in turn: 14 to 16, then 16 to 18.
TEST_F(OptionEditing, UndoAndRedoSwapTheLineAndApplyTheValue) {
  rc("fontsize = 14 # old\n", {{"fontsize", 1}});
  WidgetOptions::default_font_size = 14;
  answer(OptionQuestion::NUMBER, "16");
  edit("fontsize");
  answer(OptionQuestion::NUMBER, "18");
  edit("fontsize");
  ASSERT_EQ(18, WidgetOptions::default_font_size);
  // Nothing has been undone yet, so redo fails and says so.
  EXPECT_FALSE(ConfigFile::redo());
  EXPECT_EQ("Nothing more to redo", script_.statuses.back());

  EXPECT_TRUE(ConfigFile::undo());
  EXPECT_EQ(16, WidgetOptions::default_font_size);
  EXPECT_TRUE(ConfigFile::undo());
  EXPECT_EQ(14, WidgetOptions::default_font_size);
  // With both edits undone, the write-back restores the original line, trailing comment included.
  ConfigFile::update();
  EXPECT_EQ("fontsize = 14 # old\n", file());
  EXPECT_FALSE(ConfigFile::undo());
  EXPECT_EQ("Nothing more to undo", script_.statuses.back());

  // Redo once brings back the first edit.
  EXPECT_TRUE(ConfigFile::redo());
  EXPECT_EQ(16, WidgetOptions::default_font_size);
  ConfigFile::update();
  // The redone line is written fresh, without the old comment.
  EXPECT_EQ("fontsize = 16\n", file());

  // A new edit after an undo drops the undone edit from the redo chain.
  answer(OptionQuestion::NUMBER, "20");
  edit("fontsize");
  // The new edit of 20 cleared the redo chain.
  EXPECT_FALSE(ConfigFile::redo());
  EXPECT_TRUE(ConfigFile::undo());
  // Undo steps back through 20 to 16 and then to 14, and a third undo fails.
  EXPECT_EQ(16, WidgetOptions::default_font_size);
  EXPECT_TRUE(ConfigFile::undo());
  EXPECT_EQ(14, WidgetOptions::default_font_size);
  EXPECT_FALSE(ConfigFile::undo());
}

// None of these answers changes a value, so no history, no tracked file and no backup appear.
TEST_F(OptionEditing, UnchangedOrRefusedAnswersWriteNothing) {
  rc("case_sensitive = true\nfontsize = 14\npop_emoji = Alt_L\n",
     {{"case_sensitive", 1}, {"fontsize", 2}, {"pop_emoji", 3}});
  WidgetOptions::case_sensitive = true;
  WidgetOptions::default_font_size = 14;
  // The same value as the current one is no change. The label shows the current value in brackets.
  answer(OptionQuestion::CHOICE, "true");
  edit("case_sensitive");
  EXPECT_EQ("case_sensitive [true]", script_.labels.back());
  // Only "true" or "false" is accepted for a boolean.
  answer(OptionQuestion::CHOICE, "maybe");
  edit("case_sensitive");
  EXPECT_EQ("'true' or 'false' required", script_.statuses.back());
  script_.answers.push_back({OptionQuestion::NUMBER, false, "15"});  // cancelled
  edit("fontsize");
  // 14 equals the current size, and "big" is not a number.
  answer(OptionQuestion::NUMBER, "14");
  edit("fontsize");
  answer(OptionQuestion::NUMBER, "big");
  edit("fontsize");
  // An unknown key name after the prefix is a syntax error.
  answer(OptionQuestion::CHOICE, "Alt_X");
  edit("pop_emoji");
  EXPECT_EQ("Syntax error", script_.statuses.back());
  answer(OptionQuestion::CHOICE, "Nope");
  edit("drag_tab_modifiers");
  EXPECT_EQ("Syntax error", script_.statuses.back());
  // An unknown style name is refused, and the old name pointer is kept.
  script_.answers.push_back({OptionQuestion::TEXT, true, "NoSuchStyle"});
  const char* old_name = QuelmMode::linecomment_name;
  edit("linecomment_name");
  EXPECT_EQ("Unknown line comment style name", script_.statuses.back());
  EXPECT_EQ(old_name, QuelmMode::linecomment_name);
  edit("styles");          // not editable: no question
  edit("no_such_option");  // no question either
  EXPECT_TRUE(script_.answers.empty());
  EXPECT_TRUE(WidgetOptions::case_sensitive);
  EXPECT_EQ(14, WidgetOptions::default_font_size);
  // No history, no tracked file, and the backup is empty or absent.
  EXPECT_EQ(nullptr, ConfigFile::history);
  EXPECT_EQ(0, ConfigFile::n_cf_files);
  EXPECT_FALSE(quelm_test::read_file(rc_ + ".bak").size());
}

// With allow_edit_config off, editing an option asks no question at all.
TEST_F(OptionEditing, EditingCanBeSwitchedOff) {
  rc("fontsize = 14\n", {{"fontsize", 1}});
  QuelmMode::allow_edit_config = false;
  edit("fontsize");  // asks nothing
  EXPECT_TRUE(script_.labels.empty());
  QuelmMode::allow_edit_config = true;
}

TEST_F(OptionEditing, ValuesOfEachKindReachTheLine) {
  // The rc file sets no option, so each first edit appends its line.
  rc("x\n");
  // 0xffe9 is the key whose initial text shows as "Alt_L".
  WidgetOptions::pop_emoji = 0xffe9;
  WidgetOptions::pop_symbol = 0;
  EditorSettings::drag_tab_modifiers = 0x40000;
  WidgetOptions::wheel_normal = 1;
  WidgetOptions::wheel_accel = 2;
  // Options set in no file: each edit appends its line, and the next edit replaces it.
  answer(OptionQuestion::CHOICE, "Ctrl+Shift+Alt_R");
  edit("pop_emoji");
  // The prefixes set bits above the key, here 0x40000 | 0x20000 over 0xffea.
  EXPECT_EQ(0x40000 | 0x20000 | 0xffea, WidgetOptions::pop_emoji);
  EXPECT_EQ("Alt_L", script_.initials.back());
  answer(OptionQuestion::CHOICE, "Shift+Ctrl+Alt_R");  // the same key: nothing
  edit("pop_emoji");
  answer(OptionQuestion::CHOICE, "Shift+Alt");
  edit("drag_tab_modifiers");
  // 0x40000 is shown as "Ctrl".
  EXPECT_EQ("Ctrl", script_.initials.back());
  EXPECT_EQ(0x10000u | 0x80000u, EditorSettings::drag_tab_modifiers);
  // wheel_acceleration takes two numbers in one text: normal, then accel.
  answer(OptionQuestion::TEXT, "3 4");
  edit("wheel_acceleration");
  EXPECT_EQ("1 2", script_.initials.back());
  EXPECT_EQ(3, WidgetOptions::wheel_normal);
  EXPECT_EQ(4, WidgetOptions::wheel_accel);
  answer(OptionQuestion::TEXT, "evince");
  edit("pdf_viewer_cmd");
  EXPECT_STREQ("evince", WidgetOptions::pdf_viewer_cmd);
  answer(OptionQuestion::TEXT, "okular");
  // The second pdf_viewer_cmd edit replaces the line the first one appended.
  edit("pdf_viewer_cmd");
  ConfigFile::update();
  // The appended lines come in the order of each option's first edit.
  EXPECT_EQ(
      "x\npop_emoji = Ctrl+Shift+Alt_R\ndrag_tab_modifiers = Shift+Alt\n"
      "wheel_acceleration = 3 4\npdf_viewer_cmd = okular\n",
      file());
}

TEST_F(OptionEditing, ColourEditsAndBorderColours) {
  rc("misspell_colour = #ff0000\n", {{"misspell_colour", 1}});
  WidgetOptions::misspell_colour = 0xff000000u;
  script_.rgb_answer = "#00ff00";
  script_.rgb_new1 = 0x00ff0000u;
  edit("misspell_colour");
  EXPECT_EQ(0x00ff0000u, WidgetOptions::misspell_colour);
  ASSERT_EQ(1u, script_.effects.size());
  EXPECT_EQ(&WidgetOptions::misspell_colour, script_.effects[0]);
  script_.rgb_answer.clear();  // cancelled: nothing
  edit("misspell_colour");
  EXPECT_EQ(1u, script_.effects.size());
  ConfigFile::update();
  // The colour line is rewritten once, with the accepted green.
  EXPECT_EQ("misspell_colour = #00ff00\n", file());

  // A single colour for an option with a border colour derives the border.
  int row = QuelmMode::get_global_option_index("selection_colour");
  struct {
    const char* value;
    unsigned border;
  } cases[] = {
      {"#ff0000", 0xd4000000u},  // pure red cannot be lighter: darkened
      {"#404040", 0x4c4c4c00u},  // dark grey: lighter
      {"#ffffff", 0xd4d4d400u},  // light: darker
      {"#0000ff", 0x0000d400u},
  };
  for (const auto& c : cases) {
    // unre_global_option applies a value text to a row directly. It returns false for text it
    // cannot read, such as "red". The derived border makes 64 into 76 per channel, and 255 into
    // 212.
    ASSERT_TRUE(QuelmMode::unre_global_option(row, c.value)) << c.value;
    EXPECT_EQ(c.border, WidgetOptions::default_selection_border_colour) << c.value;
  }
  EXPECT_FALSE(QuelmMode::unre_global_option(row, "red"));
}

// The modifier words before the key may come in either order and give the same key.
TEST_F(OptionEditing, PopupKeyPrefixesInEitherOrder) {
  for (const char* text : {"Shift+Ctrl+Alt_L", "Ctrl+Shift+Alt_L"}) {
    int key = 0;
    ASSERT_TRUE(get_modifier_key(key, 0, text, false)) << text;
    EXPECT_EQ(0x40000 | 0x20000 | 0xffe9, key) << text;
  }
}

// ---- Mode options ----

class ModeOptionEditing : public OptionEditing {
 protected:
  // There are three modes: Fundamental, C and C++. The static registry lets the captureless
  // service lambdas reach them, and mode_at returns null outside 0 to 2.
  void SetUp() override {
    OptionEditing::SetUp();
    modes_ = {&fundamental_, &c_, &cpp_};
    fundamental_.name = "Fundamental";
    c_.name = "C";
    cpp_.name = "C++";
    registry = this;
    mode_services.mode_names = []() {
      std::vector<std::string> names;
      for (QuelmMode* m : registry->modes_) names.push_back(m->name);
      return names;
    };
    mode_services.name2mode = [](const char* n) -> QuelmMode* {
      for (QuelmMode* m : registry->modes_)
        if (strcmp(m->name, n) == 0) return m;
      return nullptr;
    };
    mode_services.first_mode = []() { return registry->modes_[0]; };
    mode_services.n_modes = []() { return static_cast<int>(registry->modes_.size()); };
    mode_services.mode_at = [](int i) -> QuelmMode* {
      return i >= 0 && i < static_cast<int>(registry->modes_.size()) ? registry->modes_[i]
                                                                     : nullptr;
    };
  }
  void TearDown() override {
    // The registry is cleared first; the base TearDown then restores the services that read it.
    registry = nullptr;
    OptionEditing::TearDown();
  }
  // Finds the option's row and calls edit_mode_option with a mutable copy of the rc path and the
  // option's recorded line in it.
  void edit_mode(QuelmMode& m, const char* option, int line) {
    int row = QuelmMode::get_mode_option_index(option);
    ASSERT_GE(row, 0) << option;
    std::string f = rc_;
    QuelmMode::edit_mode_option(&m, row, &f[0], line);
  }
  static ModeOptionEditing* registry;
  QuelmMode fundamental_, c_, cpp_;
  std::vector<QuelmMode*> modes_;
};
ModeOptionEditing* ModeOptionEditing::registry = nullptr;

// A mode tabsize of 40 is accepted. C++ inherits C's value and follows the edit; Fundamental keeps
// 8.
TEST_F(ModeOptionEditing, TabsizeWithoutRangeAndHeirsFollow) {
  rc("defmode C\n  tabsize: 4\nend\n");
  c_.tab_size = 4;
  cpp_.tab_size = 4;
  cpp_.inherited_from.tab_size = &c_;  // C++ took its tabsize from C
  fundamental_.tab_size = 8;
  answer(OptionQuestion::NUMBER, "40");
  edit_mode(c_, "tabsize", 2);
  EXPECT_EQ("4", script_.initials.back());
  EXPECT_EQ(40, c_.tab_size);
  EXPECT_EQ(40, cpp_.tab_size);
  EXPECT_EQ(8, fundamental_.tab_size);
  // The modes are reinstalled once for the edit.
  EXPECT_EQ(1, script_.reinstalls);
  ConfigFile::update();
  EXPECT_EQ("defmode C\n  tabsize: 40\nend\n", file());
  // Undo gives the value back to the mode and its heirs.
  EXPECT_TRUE(ConfigFile::undo());
  EXPECT_EQ(4, c_.tab_size);
  EXPECT_EQ(4, cpp_.tab_size);
}

// A recorded line that no longer holds the option: the option's line in its own mode's
// block is changed, never a line of another mode or a line that sets something else.
TEST_F(ModeOptionEditing, TheLineIsFoundInTheModesOwnBlock) {
  const std::string text =
      "defmode Text {\n  tabsize: 2\n}\ndefmode C {\n  suffix: *.c\n"
      "  tabsize: 4\n}\n";
  rc(text);
  c_.tab_size = 4;
  answer(OptionQuestion::NUMBER, "6");
  edit_mode(c_, "tabsize", 5);  // the suffix line
  EXPECT_EQ(6, c_.tab_size);
  ConfigFile::update();
  EXPECT_EQ("defmode Text {\n  tabsize: 2\n}\ndefmode C {\n  suffix: *.c\n  tabsize: 6\n}\n",
            file());
  // A mode that sets it nowhere: nothing is written, and the user is told.
  cpp_.tab_size = 4;
  answer(OptionQuestion::NUMBER, "8");
  // C++ has no block in the file, so its edit is applied but not written.
  edit_mode(cpp_, "tabsize", 6);
  ConfigFile::update();
  EXPECT_EQ("defmode Text {\n  tabsize: 2\n}\ndefmode C {\n  suffix: *.c\n  tabsize: 6\n}\n",
            file());
  ASSERT_FALSE(script_.statuses.empty());
  EXPECT_EQ("Not written: tabsize is set on no line of its mode in " + rc_,
            script_.statuses.back());
}

TEST_F(ModeOptionEditing, ScreenFontKeepsThePdfFont) {
  // text_font holds two fonts, the screen font then the PDF font; the edit replaces only the
  // screen font.
  rc("defmode C\n  text_font: mono serif-bold\nend\n");
  c_.style_font[0] = 0;  // mono
  c_.pdf_font[0] = 10;   // serif-bold
  answer(OptionQuestion::CHOICE, "sans-italic");
  edit_mode(c_, "text_font", 2);
  EXPECT_EQ("mono", script_.initials.back());
  // Only the low byte holds the font; the high byte is for a colour entry.
  EXPECT_EQ(5, c_.style_font[0] & 0xFF);
  ConfigFile::update();
  EXPECT_EQ("defmode C\n  text_font: sans-italic serif-bold\nend\n", file());
  // An unknown font name is refused with a status.
  answer(OptionQuestion::CHOICE, "comic");
  edit_mode(c_, "text_font", 2);
  EXPECT_EQ("Invalid font specification", script_.statuses.back());
}

TEST_F(ModeOptionEditing, OptionSetInNoFileOnlyReports) {
  rc("x\n");
  ::testing::internal::CaptureStderr();
  edit_mode(c_, "auto_wrap", 0);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(rc_ + ":0 (C) auto_wrap\n", err);
  EXPECT_TRUE(script_.labels.empty());
  EXPECT_EQ(0, ConfigFile::n_cf_files);
}

TEST_F(ModeOptionEditing, TextBooleanAndListOptions) {
  rc("defmode C\n auto_wrap: false\n word_delimiters: ,;\n jump_type: misspell\n"
     " charset: iso-8859\n submode: x\nend\n");
  c_.word_delimiters = " \t\n,;";
  c_.jump_type = MISSPELL;
  answer(OptionQuestion::CHOICE, "true");
  edit_mode(c_, "auto_wrap", 2);
  EXPECT_TRUE(c_.auto_wrap);
  answer(OptionQuestion::TEXT, ",;.");
  edit_mode(c_, "word_delimiters", 3);
  EXPECT_EQ(",;", script_.initials.back());
  // The three blanks that are not shown are put back before the answer: ",;." is stored as "
  // \t\n,;.".
  EXPECT_STREQ(" \t\n,;.", c_.word_delimiters);
  answer(OptionQuestion::TEXT, "misspell, bogus");
  edit_mode(c_, "jump_type", 4);
  EXPECT_EQ("Sybtax error", script_.statuses.back());
  answer(OptionQuestion::TEXT, "accented,alt_lang");
  edit_mode(c_, "jump_type", 4);
  // A list without spaces after the comma is read too, and replaces the old flags.
  EXPECT_EQ(ACCENTED | ALT_LANG, c_.jump_type);
  answer(OptionQuestion::CHOICE, "utf8");
  edit_mode(c_, "charset", 5);
  EXPECT_TRUE(c_.utf8);
  ConfigFile::update();
  // Each edited line keeps its single leading space, and "submode: x" is left as it was.
  EXPECT_EQ(
      "defmode C\n auto_wrap: true\n word_delimiters: ,;.\n jump_type: accented,alt_lang\n"
      " charset: utf8\n submode: x\nend\n",
      file());
}

// A line written over a value continued by a backslash would leave the rest of the value as
// a statement of its own, and a value ending with one would take in the next line: the next
// start would read another file or none. Such an edit applies, is not written, and is told.
TEST_F(OptionEditing, ValuesContinuedOverLinesAreNotWrittenOver) {
  struct {
    const char* what;
    std::string text;
    const char* answer;
  } cases[] = {
      {"a value continued in the file",
       "dir_umask = ~/Private(027):\\\n  /tmp(022)\nfontsize = 14\n", "/tmp(077)"},
      {"a value continued after a comment line",
       "dir_umask = ~/Private(027):\\\n# the rest\n  /tmp(022)\nfontsize = 14\n", "/tmp(070)"},
      {"an answer ending with a backslash", "dir_umask = /tmp(022)\nfontsize = 14\n",
       "/tmp(007):\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ConfigFile::reset_for_tests();
    process_state::reset_for_tests(process_state::OPTION_TABLES);
    QuelmMode::sort_global_options();
    script_.statuses.clear();
    rc(c.text, {{"dir_umask", 1}});
    ConfigFile::remember_parsed(rc_, c.text);
    answer(OptionQuestion::TEXT, c.answer);
    edit("dir_umask");
    ASSERT_NE(nullptr, EditorSettings::dir_umask);
    // The answer is applied in memory even though it is not written.
    EXPECT_STREQ(c.answer, EditorSettings::dir_umask);
    ConfigFile::update();
    EXPECT_EQ(c.text, file());
    ASSERT_FALSE(script_.statuses.empty());
    EXPECT_NE(std::string::npos, script_.statuses.back().find("Not written: "));
    EXPECT_NE(std::string::npos, script_.statuses.back().find("dir_umask"));
  }
}

}  // namespace
