// Configuration statements: option assignments, variables, conditionals, includes, user commands
// and mode blocks, with their diagnostics.
#include <gtest/gtest.h>

#include <pwd.h>

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/logic/process_state.h"
#include "modes/logic/QuelmMode.h"
#include "modes/logic/config_env.h"
#include "modes/logic/lexer.h"
#include "support/environment_scope.h"
#include "modes/logic/option_values.h"
#include "modes/logic/statements.h"
#include "support/test_env.h"

namespace {

// What a mode block handed over, recorded in place of the mode-definitions code.
struct FakeMode {
  std::string name, base;
  std::vector<std::pair<std::string, std::string>> assignments;
  bool processed = false;
};
std::vector<FakeMode*> made_modes;
std::vector<std::string> styles_values;

// The record is returned as an opaque ModeInfo pointer; the other fakes cast it back to FakeMode
// to store what the statements code hands them. A null base is recorded as "(none)".
ModeInfo* fake_create(const char* name, const char* base) {
  FakeMode* m = new FakeMode;
  m->name = name;
  m->base = base ? base : "(none)";
  made_modes.push_back(m);
  return reinterpret_cast<ModeInfo*>(m);
}
void fake_assign(ModeInfo* mode, const char* option, char* value) {
  reinterpret_cast<FakeMode*>(mode)->assignments.emplace_back(option, value);
}
void fake_post_process(ModeInfo* mode) {
  reinterpret_cast<FakeMode*>(mode)->processed = true;
}
void fake_destroy(ModeInfo*) {}  // the test keeps the records to look at them
void fake_get_styles(char* value) {
  styles_values.push_back(value);
}

ConfigEnvironment fixed_environment() {
  ConfigEnvironment env;
  env.os_type = "Linux";
  env.user_name = "ann";
  return env;
}

// The value of every option variable, to put back after a test.
std::string red(const std::string& file, int line, const std::string& msg) {
  // Builds one diagnostic as the statements code prints it, with the file name included, since
  // included files are reported under their own path.
  return "\033[1;31m" + file + ":" + std::to_string(line) + ": \033[m " + msg + "\n";
}

class ConfigStatements : public ::testing::Test {
 protected:
  void SetUp() override {
    // The option tables and statement state are reset, and then each mode service is replaced by a
    // recording fake, so that defmode blocks and styles can be inspected.
    process_state::reset_for_tests(process_state::OPTION_TABLES | process_state::STATEMENTS);
    QuelmMode::exit_on_syntax = false;
    QuelmMode::syntax_error = false;
    QuelmMode::config_file = "test.rc";
    saved_services_ = mode_services;
    mode_services.create = fake_create;
    mode_services.mode_assign = fake_assign;
    mode_services.post_process = fake_post_process;
    mode_services.destroy = fake_destroy;
    mode_services.get_styles = fake_get_styles;
    ::testing::internal::CaptureStderr();
  }

  void TearDown() override {
    // capturing_ is false only in the death test, which has already ended the capture itself.
    if (capturing_) ::testing::internal::GetCapturedStderr();
    mode_services = saved_services_;
    // fake_destroy keeps the records, so they are freed here after the test has read them.
    for (FakeMode* m : made_modes) delete m;
    made_modes.clear();
    styles_values.clear();
    process_state::reset_for_tests(process_state::OPTION_TABLES | process_state::STATEMENTS |
                                   process_state::OPTION_VALUES | process_state::SYNTAX_ERRORS);
    reset_config_strings();
  }

  // Parses text (copied, so that it is writable) as the rc file does.
  void parse(const std::string& text) {
    std::vector<char> buf(text.begin(), text.end());
    // The NUL added here is where the lexer stops.
    buf.push_back(0);
    QuelmMode::anasyn(buf.data());
  }

  // What was written on stderr since the last call.
  std::string err() {
    std::string s = ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    return s;
  }

  static const GOptionRec& row(const char* name) {
    int i = QuelmMode::get_global_option_index(name);
    EXPECT_GE(i, 0) << name;
    // A missing option already fails the test through EXPECT_GE; row 0 is then used so that the
    // index stays inside the table.
    return QuelmMode::g_options[i < 0 ? 0 : i];
  }
  static int int_option(const char* name) { return *row(name).int_var(); }
  static unsigned colour(const char* name) { return *row(name).colour_var(); }
  static unsigned colour2(const char* name) { return *row(name).colour_var2(); }
  static bool bool_option(const char* name) { return *row(name).bool_var(); }
  static const char* string_option(const char* name) { return *row(name).string_var(); }

  ModeServices saved_services_;
  EnvironmentScope env_{fixed_environment()};  // conditions see this, not the test process
  bool capturing_ = true;
};

// ---- Option assignments, by type ----

TEST_F(ConfigStatements, ValuesOfEachOptionType) {
  parse(
      "fontsize: 16\n"
      "pdf_fontsize = 9\n"
      "wheel_acceleration = 3 7\n"
      "background = #102030\n"
      "selection_colour = #010203 #040506\n"
      "misspell_colour = #ff0000 [dash 2]\n"
      "case_sensitive = false\n"
      "multiple_edit = true\n"
      "pdf_viewer_cmd = evince --\n"
      "dir_umask = /tmp(022):/home/ann(077)\n"
      "pop_emoji = Shift+Alt_R\n"
      "pop_symbol = Ctrl+Shift+Meta_L\n"
      "drag_tab_modifiers = Ctrl+Shift\n"
      "follow_mouse_modifiers = Alt Meta\n");
  EXPECT_EQ(err(), "");
  EXPECT_FALSE(QuelmMode::syntax_error);
  EXPECT_EQ(int_option("fontsize"), 16);
  EXPECT_EQ(int_option("pdf_fontsize"), 9);
  EXPECT_EQ(*row("wheel_acceleration").int_var(), 3);
  EXPECT_EQ(*row("wheel_acceleration").int_var2(), 7);
  // A colour's red, green and blue bytes sit in the top three bytes of the value, and the low byte
  // holds the line style and width. For example, "[dash 2]" gives 0x21 there.
  EXPECT_EQ(colour("background"), 0x10203000u);
  EXPECT_EQ(colour("selection_colour"), 0x01020300u);
  EXPECT_EQ(colour2("selection_colour"), 0x04050600u);
  EXPECT_EQ(colour("misspell_colour"), 0xff000021u);
  EXPECT_FALSE(bool_option("case_sensitive"));
  EXPECT_TRUE(bool_option("multiple_edit"));
  EXPECT_STREQ(string_option("pdf_viewer_cmd"), "evince --");
  EXPECT_STREQ(string_option("dir_umask"), "/tmp(022):/home/ann(077)");
  EXPECT_EQ(popup_key_variable(true), 0x20000 | 0xffea);
  EXPECT_EQ(popup_key_variable(false), 0x60000 | 0xffe7);
  EXPECT_EQ(*row("drag_tab_modifiers").modifiers_var(), 0x50000u);
  EXPECT_EQ(*row("follow_mouse_modifiers").modifiers_var(), 0x480000u);
}

TEST_F(ConfigStatements, BadValuesAreReportedAndLeaveTheOption) {
  // Errors in a value come after its newline was read (line 1); errors in tokens before (0).
  struct Case {
    const char* text;
    std::vector<std::pair<int, const char*>> messages;
  } cases[] = {
      {"fontsize = big\n", {{1, "integer value expected, got: 'big'"}}},
      {"fontsize = 16 18\n", {{1, "only one value expected, got two: '16 18'"}}},
      {"case_sensitive = yes\n", {{1, "Value must be 'true' or 'false', got: 'yes'"}}},
      {"background = red\n", {{1, "Bad colour specification (#rrggbb), got: 'red'"}}},
      {"background = #111111 #222222\n",
       {{1, "Only one colour expected, but two provided: '#111111 #222222'"}}},
      {"misspell_colour = #ff0000 [wavy 2]\n",
       {{1, "Bad line style specification: 'wavy' (solid, dash, dot, dashdot, dashdotdot)\n"}}},
      {"info_path = /tmp(022):/usr\n",
       {{1, "Bad syntax for \"info_path\", got: '/tmp(022):/usr'"}}},
      {"drag_tab_modifiers = Ctrl+Hyper\n", {{1, "unknown keyboard modifier: Hyper"}}},
      {"pop_emoji = Alt\n",
       {{1, "bad modifier spec. [Shift+][Ctrl+][Meta_L|Meta_R|Alt_L|Alt_R] got: 'Alt'"}}},
      {"no_such_option = 3\n", {{1, "unknown global option: 'no_such_option'"}}},
      {"fontsize 16\n",
       {{0, "syntax error: '=' or ':' expected, got <integer>: '16'"},
        {1, "integer value expected, got: ''"}}},
      // An if directly against its '(' is an identifier.
      {"if(1 == 1) { }\n",
       {{0, "syntax error: '=' or ':' expected, got (: '('"}, {1, "unknown global option: 'if'"}}},
      {"\"text\"\n", {{0, "syntax error"}}},
      {"$x = 1\n", {{0, "syntax error"}, {1, "unknown global option: 'x'"}}},
      {"} = 1\n", {{0, "syntax error"}, {0, "syntax error"}, {0, "syntax error"}}},
  };
  for (const Case& c : cases) {
    parse(c.text);
    std::string expected;
    for (const auto& m : c.messages) expected += red("test.rc", m.first, m.second);
    EXPECT_EQ(err(), expected) << c.text;
  }
  EXPECT_TRUE(QuelmMode::syntax_error);
  // "fontsize = big" left the option unchanged, and "16 18" then stored its first number.
  EXPECT_EQ(int_option("fontsize"), 16);  // the first number of "16 18" is kept
  EXPECT_EQ(string_option("info_path"), nullptr);
}

TEST_F(ConfigStatements, IntegerValuesSaturate) {
  parse("fontsize = 99999999999\npdf_fontsize = -99999999999\n");
  EXPECT_EQ(err(), "");
  EXPECT_EQ(int_option("fontsize"), INT_MAX);
  EXPECT_EQ(int_option("pdf_fontsize"), INT_MIN);
}

TEST_F(ConfigStatements, DerivedBorderColourStaysInItsBytes) {
  // A dark colour whose strong component cannot grow within its byte gets a darker border:
  // each component divided by 1.2.
  parse("highlight_colour = #fa0a00\nselection_colour = #ffffff\n");
  EXPECT_EQ(err(), "");
  // 0xfa/1.2 is 208, which is 0xd0, and 0x0a/1.2 is 8, so the border is 0xd00800 in the top bytes.
  // 0xff/1.2 is 212, which is 0xd4, for each component of the white colour.
  EXPECT_EQ(colour2("highlight_colour"), 0xd0080000u);
  // A light colour gets a darker one: each component divided by 1.2.
  EXPECT_EQ(colour2("selection_colour"), 0xd4d4d400u);
  EXPECT_EQ(derived_border_colour(0x00000000u), 0u);
}

TEST_F(ConfigStatements, LineWidthStaysInItsNibble) {
  parse("misspell_colour = #ff0000 [dot 40]\n");
  EXPECT_EQ(err(), "");
  // A width of 40 is clamped to 15, so the low byte is 0xf2 for dot width 15 rather than spilling
  // into the blue byte.
  EXPECT_EQ(colour("misspell_colour"), 0xff0000f2u);  // not spilled into the blue byte
}

TEST_F(ConfigStatements, PopupKeyAlreadyUsedIsReportedButTaken) {
  parse("pop_emoji = Shift+Alt_R\npop_symbol = Shift+Alt_R\n");
  EXPECT_EQ(err(), red("test.rc", 2, "Popup key 'Shift+Alt_R' already used."));
  EXPECT_EQ(popup_key_variable(false), 0x20000 | 0xffea);
}

TEST_F(ConfigStatements, WhereRecordsFileAndLine) {
  // Index 0 in the included-file table is the file that line records refer to while this text is
  // parsed.
  ASSERT_EQ(QuelmMode::add_included_file("/home/ann/.quelmrc"), 0);
  parse("# comment\n\nfontsize = 16\nbackground = #000000");
  EXPECT_EQ(err(), "");
  const char* file = nullptr;
  // The recorded line is 1-based here, because the line counter has passed the option's newline
  // when the value is stored.
  EXPECT_EQ(QuelmMode::get_global_option_ln("fontsize", file), 3);
  EXPECT_STREQ(file, "/home/ann/.quelmrc");
  // The last line, without its newline, is still line 4.
  EXPECT_EQ(QuelmMode::get_global_option_ln("background", file), 4);
  EXPECT_EQ(QuelmMode::get_global_option_ln("foreground", file), 0);
}

TEST_F(ConfigStatements, StylesGoToTheModeCodeOnce) {
  parse("styles = KeywordStyle, StringStyle (QuoteStyle)\nstyles = OtherStyle\n");
  // Only the first value reaches get_styles; the second is reported and dropped.
  EXPECT_EQ(err(), red("test.rc", 2, "the option 'styles' can be given only once"));
  ASSERT_EQ(styles_values.size(), 1u);
  EXPECT_EQ(styles_values[0], "KeywordStyle, StringStyle (QuoteStyle)");
}

// ---- Variables ----

TEST_F(ConfigStatements, SetKeepsLinesAndDropsCommentLines) {
  parse(
      "set words = alpha \\\n"
      "# a comment line\n"
      "beta \\\n"
      "gamma\n"
      "set words2 = one\n"
      "set words = again\n");
  EXPECT_EQ(err(), "");
  // The second argument is the length of the name, and lookup compares whole names, so "word" with
  // length 4 does not find "words".
  EXPECT_STREQ(user_variable_value("words2", 6), "one");
  EXPECT_STREQ(user_variable_value("words", 5), "again");  // the latest definition
  // A redefinition adds a new entry rather than replacing the old one; lookup returns the latest,
  // and the count here is 3 after two distinct names.
  EXPECT_EQ(user_variable_count(), 3);
  parse("set first = alpha \\\n# c\nbeta \\\ngamma\n");
  // In a set value, comment lines inside a continuation are dropped and each backslash-newline
  // becomes a newline.
  EXPECT_STREQ(user_variable_value("first", 5), "alpha \nbeta \ngamma");
  EXPECT_EQ(user_variable_value("word", 4), nullptr);
}

TEST_F(ConfigStatements, SetErrorsAndTheVariableLimit) {
  parse("set = 3\nset x 3\n");
  EXPECT_EQ(err(), red("test.rc", 0, "syntax error: set var = value") +
                       red("test.rc", 1, "syntax error: param = val"));
  // A missing '=' is taken as present: x is set, to the empty rest of its line.
  EXPECT_EQ(user_variable_count(), 1);
  EXPECT_STREQ(user_variable_value("x", 1), "");
  process_state::reset_for_tests(process_state::STATEMENTS);
  std::string text;
  for (int i = 0; i <= MAX_VARIABLES; i++) text += "set v" + std::to_string(i) + " = x\n";
  parse(text);
  // The variable past the limit is refused and reported on its own line, MAX_VARIABLES + 1. The
  // message shows the limit as 127.
  EXPECT_EQ(err(), red("test.rc", MAX_VARIABLES + 1, "too many variables (max = 127): v127"));
  EXPECT_EQ(user_variable_count(), MAX_VARIABLES);
  EXPECT_EQ(user_variable_value("v127", 4), nullptr);
}

// ---- Conditionals ----

TEST_F(ConfigStatements, TakenAndUntakenBranches) {
  ASSERT_EQ(QuelmMode::add_included_file("/rc"), 0);
  // Untaken branches are still read through to their end, but nothing in them is applied: no
  // option, mode, user command or variable.
  parse(
      "fontsize = 10\n"
      "if (SYSTEM == Linux) {\n"
      "  pdf_fontsize = 8\n"
      "} else {\n"
      "  fontsize = 30\n"
      "  defmode Never { suffix = *.x\n }\n"
      "  defcmd never () { forward-char (); }\n"
      "  set never = 1\n"
      "}\n"
      "if (USER == \"bob\") help_fontsize = 1\n"
      "else if (USER == \"ann\") help_fontsize = 2\n"
      "else help_fontsize = 3\n"
      "if (1 == 2) {\n if (1 == 1) {\n gui_fontsize = 5\n } else {\n gui_fontsize = 6\n }\n}\n");
  EXPECT_EQ(err(), "");
  EXPECT_EQ(int_option("fontsize"), 10);
  const char* file = nullptr;
  EXPECT_EQ(QuelmMode::get_global_option_ln("fontsize", file), 1);  // where unchanged too
  EXPECT_EQ(int_option("pdf_fontsize"), 8);
  EXPECT_EQ(int_option("help_fontsize"), 2);
  // Inside an untaken branch, neither branch of a nested if is applied.
  EXPECT_NE(int_option("gui_fontsize"), 5);
  EXPECT_NE(int_option("gui_fontsize"), 6);
  EXPECT_TRUE(made_modes.empty());
  EXPECT_EQ(n_user_cmd, 0);
  EXPECT_EQ(user_variable_value("never", 5), nullptr);
}

TEST_F(ConfigStatements, IfDiagnostics) {
  // The missing '(' is reported, but the condition is still read and its branch taken, so fontsize
  // becomes 11.
  parse("if  1 == 1) fontsize = 11\n");
  EXPECT_EQ(err(), red("test.rc", 0, "syntax error: if: '(' missing"));
  EXPECT_EQ(int_option("fontsize"), 11);
  // At the end of the text, the condition and the if each report what is missing.
  parse("if (1 == 1");
  EXPECT_EQ(err(), red("test.rc", 0, "boolean connector ('&&' or '||') or ')' expected") +
                       red("test.rc", 0, "syntax error: if ')' missing, got: ''"));
}

TEST_F(ConfigStatements, UnclosedBlockIsReported) {
  parse("if (1 == 1) {\nfontsize = 13\n");
  // The missing '}' is reported after both newlines have been read, and the block's assignment
  // still applies.
  EXPECT_EQ(err(), red("test.rc", 2, "'}' expected, got: 'EOF'"));
  EXPECT_EQ(int_option("fontsize"), 13);
}

// Builds n nested if blocks, each with a true condition, around inner.
std::string nested_ifs(int n, const std::string& inner) {
  std::string text;
  for (int i = 0; i < n; i++) text += "if (1 == 1) {\n";
  text += inner;
  for (int i = 0; i < n; i++) text += "}\n";
  return text;
}

TEST_F(ConfigStatements, NestingUpToTheLimit) {
  // A nesting of exactly MAX_STATEMENT_DEPTH levels is accepted, and the text after it is still
  // read.
  parse(nested_ifs(MAX_STATEMENT_DEPTH, "fontsize = 17\n") + "pdf_fontsize = 7\n");
  EXPECT_EQ(err(), "");
  EXPECT_EQ(int_option("fontsize"), 17);
  EXPECT_EQ(int_option("pdf_fontsize"), 7);
}

TEST_F(ConfigStatements, NestingPastTheLimitGivesUpTheText) {
  parse(nested_ifs(MAX_STATEMENT_DEPTH + 1, "fontsize = 17\n") + "pdf_fontsize = 7\n");
  // One level too deep is reported once, on the line of the innermost if, and all the remaining
  // text is given up, including the assignment after the blocks.
  EXPECT_EQ(err(), red("test.rc", MAX_STATEMENT_DEPTH, "statements nested too deeply (max = 64)"));
  EXPECT_NE(int_option("fontsize"), 17);
  EXPECT_NE(int_option("pdf_fontsize"), 7);
  // A very deep text neither exhausts the stack nor reports more than once; an else chain
  // counts as nesting too.
  process_state::reset_for_tests(process_state::STATEMENTS);
  std::string chain = "if (1 == 2) fontsize = 1\n";
  for (int i = 0; i < 100000; i++) chain += "else if (1 == 2) fontsize = 1\n";
  // This text has 200000 bare braces, then 100000 nested ifs, then an else-if chain of 100000
  // links. The test only checks that the depth message appears, and that the parse returns.
  parse(std::string(200000, '{') + "\n" + nested_ifs(100000, "") + chain);
  std::string e = err();
  EXPECT_NE(e.find("statements nested too deeply (max = 64)"), std::string::npos);
  // The next text is read normally.
  parse("fontsize = 18\n");
  EXPECT_EQ(int_option("fontsize"), 18);
}

// ---- Includes ----

class ConfigStatementsIncludes : public ConfigStatements {
 protected:
  void SetUp() override {
    ConfigStatements::SetUp();
    // Each include test works in its own temporary directory, so that files beside the including
    // file can be created.
    dir_ = quelm_test::make_temp_dir("includes");
  }
  std::string dir_;
};

TEST_F(ConfigStatementsIncludes, FoundBesideTheIncludingFile) {
  ASSERT_EQ(mkdir((dir_ + "/sub").c_str(), 0700), 0);
  ASSERT_TRUE(quelm_test::write_file(dir_ + "/sub/inc.rc", "fontsize = 21\ninclude deeper.rc\n"));
  ASSERT_TRUE(quelm_test::write_file(dir_ + "/sub/deeper.rc", "\npdf_fontsize = 22\n"));
  std::string rc = dir_ + "/main.rc";
  ASSERT_EQ(QuelmMode::add_included_file(rc.c_str()), 0);
  QuelmMode::config_file = QuelmMode::included_files[0];
  // An include path is resolved from the including file's directory: "sub/./inc.rc" is recorded as
  // dir_/sub/inc.rc, and the "deeper.rc" inside it is found in sub.
  parse("help_fontsize = 20\ninclude sub/./inc.rc\ngui_fontsize = 19\nbad_option = 1\n");
  EXPECT_EQ(err(), red(rc, 4, "unknown global option: 'bad_option'"));
  EXPECT_EQ(int_option("fontsize"), 21);
  EXPECT_EQ(int_option("pdf_fontsize"), 22);
  ASSERT_EQ(QuelmMode::n_included_files, 3);
  EXPECT_EQ(std::string(QuelmMode::included_files[1]), dir_ + "/sub/inc.rc");
  EXPECT_EQ(std::string(QuelmMode::included_files[2]), dir_ + "/sub/deeper.rc");
  const char* file = nullptr;
  EXPECT_EQ(QuelmMode::get_global_option_ln("pdf_fontsize", file), 2);
  EXPECT_EQ(std::string(file), dir_ + "/sub/deeper.rc");
  EXPECT_EQ(QuelmMode::get_global_option_ln("fontsize", file), 1);
  EXPECT_EQ(std::string(file), dir_ + "/sub/inc.rc");
  // An option set after the include belongs to the including file, not the last one read.
  EXPECT_EQ(QuelmMode::get_global_option_ln("gui_fontsize", file), 3);
  EXPECT_EQ(std::string(file), rc);
  EXPECT_STREQ(QuelmMode::config_file, rc.c_str());  // the stack is back where it began
  // cfsp back at cf_stack + INCLUDE_STACK_SIZE means every include was popped.
  EXPECT_EQ(QuelmMode::cfsp, QuelmMode::cf_stack + QuelmMode::INCLUDE_STACK_SIZE);
}

TEST_F(ConfigStatementsIncludes, MissingFilesAndDirectoriesAreReported) {
  std::string rc = dir_ + "/main.rc";
  QuelmMode::config_file = rc.c_str();
  // A missing file, a directory and "~/" under HOME each produce one message naming the path that
  // was tried.
  parse("include missing.rc\ninclude " + dir_ + "\ninclude ~/nothing-here.rc\n");
  const char* home = getenv("HOME");
  EXPECT_EQ(err(), red(rc, 1, "cannot open include file: " + dir_ + "/missing.rc") +
                       red(rc, 2, "cannot open include file: " + dir_) +
                       red(rc, 3,
                           "cannot open include file: " + std::string(home ? home : "") +
                               "/nothing-here.rc"));
}

// "~user/" is that user's home, "~/" the home of the password database when HOME is unset; an
// unknown user is no expansion (the name is found beside the including file).
TEST_F(ConfigStatementsIncludes, TildeNamesAHomeDirectory) {
  const passwd* pw = getpwuid(getuid());
  ASSERT_TRUE(pw && pw->pw_name && pw->pw_dir);
  // When the home directory is "/", the expected path starts directly with "/nothing-here-q.rc".
  std::string me = pw->pw_name, home = pw->pw_dir == std::string("/") ? "" : pw->pw_dir;
  std::string rc = dir_ + "/main.rc";
  QuelmMode::config_file = rc.c_str();
  parse("include ~" + me + "/nothing-here-q.rc\ninclude ~no-such-user-q/x.rc\n");
  EXPECT_EQ(err(), red(rc, 1, "cannot open include file: " + home + "/nothing-here-q.rc") +
                       red(rc, 2, "cannot open include file: " + dir_ + "/~no-such-user-q/x.rc"));

  const char* saved = getenv("HOME");
  std::string saved_home = saved ? saved : "";
  unsetenv("HOME");
  parse("include ~/nothing-here-q.rc\n");
  // HOME is put back only if it was set before the test.
  if (saved) setenv("HOME", saved_home.c_str(), 1);
  EXPECT_EQ(err(), red(rc, 1, "cannot open include file: " + home + "/nothing-here-q.rc"));
}

TEST_F(ConfigStatementsIncludes, IncludeLimitStopsASelfInclude) {
  std::string rc = dir_ + "/self.rc";
  ASSERT_TRUE(quelm_test::write_file(rc, "include self.rc\nfontsize = 23\n"));
  ASSERT_EQ(QuelmMode::add_included_file(rc.c_str()), 0);
  QuelmMode::config_file = QuelmMode::included_files[0];
  parse("include self.rc\n");
  EXPECT_EQ(err(), red(rc, 1, "too many configuration files (max = 64): " + rc));
  EXPECT_EQ(QuelmMode::n_included_files, MAX_CONFIG_FILES);
  EXPECT_EQ(int_option("fontsize"), 23);
  EXPECT_EQ(QuelmMode::cfsp, QuelmMode::cf_stack + QuelmMode::INCLUDE_STACK_SIZE);
}

TEST_F(ConfigStatementsIncludes, IncludeInsideAModeBlockSetsGlobalOptions) {
  ASSERT_TRUE(
      quelm_test::write_file(dir_ + "/g.rc", "fontsize = 24\ndefmode Inner { tabsize = 2\n}\n"));
  std::string rc = dir_ + "/main.rc";
  QuelmMode::config_file = rc.c_str();
  // The included file's fontsize goes to the global table, and its defmode Inner becomes a second
  // mode with no nesting error. Outer records only its own two assignments.
  parse("defmode Outer {\nsuffix = *.o\ninclude g.rc\nmagic = ^o\n}\n");
  EXPECT_EQ(err(), "");
  EXPECT_EQ(int_option("fontsize"), 24);
  ASSERT_EQ(made_modes.size(), 2u);
  EXPECT_EQ(made_modes[0]->name, "Outer");
  EXPECT_EQ(made_modes[0]->assignments,
            (std::vector<std::pair<std::string, std::string>>{{"suffix", "*.o"}, {"magic", "^o"}}));
  EXPECT_EQ(made_modes[1]->name, "Inner");
  EXPECT_TRUE(made_modes[0]->processed && made_modes[1]->processed);
}

TEST_F(ConfigStatementsIncludes, WholeFileThroughAnasyn) {
  std::string rc = dir_ + "/file.rc";
  ASSERT_TRUE(quelm_test::write_file(rc, "fontsize = 25\nset v = w\n"));
  FILE* f = fopen(rc.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // This overload of anasyn reads the whole open file, rather than a text already in memory.
  QuelmMode::anasyn(f);
  fclose(f);
  EXPECT_EQ(err(), "");
  EXPECT_EQ(int_option("fontsize"), 25);
  EXPECT_STREQ(user_variable_value("v", 1), "w");
}

TEST_F(ConfigStatements, IncludeStackPushOnAFullStack) {
  QuelmMode::config_file = "outer";
  config_line_number = 5;
  // Each push saves the current file and line; the line is changed after each push, so that each
  // pop can be checked for restoring it.
  for (int i = 0; i < QuelmMode::INCLUDE_STACK_SIZE; i++) {
    ASSERT_TRUE(QuelmMode::push_config_file(("f" + std::to_string(i)).c_str()));
    config_line_number = i + 100;
  }
  EXPECT_FALSE(QuelmMode::push_config_file("too-many"));
  EXPECT_STREQ(QuelmMode::config_file, "f63");
  QuelmMode::pop_config_file();  // the refused push: nothing to restore
  EXPECT_STREQ(QuelmMode::config_file, "f63");
  QuelmMode::pop_config_file();
  EXPECT_STREQ(QuelmMode::config_file, "f62");
  EXPECT_EQ(config_line_number, 162);
  for (int i = 1; i < QuelmMode::INCLUDE_STACK_SIZE; i++) QuelmMode::pop_config_file();
  EXPECT_STREQ(QuelmMode::config_file, "outer");
  EXPECT_EQ(config_line_number, 5);
  QuelmMode::pop_config_file();  // an extra pop changes nothing
  EXPECT_STREQ(QuelmMode::config_file, "outer");
}

// ---- User commands ----

TEST_F(ConfigStatements, DefcmdSteps) {
  parse(
      "defcmd my-cmd () {\n"
      "  forward-char ();\n"
      "  insert-string (\"a\\\"b\");\n"
      "  forward-char (3);\n"
      "  goto-line (\"12\");\n"
      "}\n");
  EXPECT_EQ(err(), "");
  ASSERT_EQ(n_user_cmd, 1);
  EXPECT_STREQ(user_cmd[0].name, "my-cmd");
  // The step list ends with a step whose function is null. A step without an argument has numarg 1
  // and no string, and an integer argument is stored as numarg.
  const MacroStep* s = user_cmd[0].steps;
  EXPECT_EQ(s[0].function, lookup_config_command("forward-char"));
  EXPECT_NE(s[0].function, nullptr);
  EXPECT_EQ(s[0].numarg, 1);
  EXPECT_EQ(s[0].arg, nullptr);
  EXPECT_EQ(s[1].function, lookup_config_command("insert-string"));
  EXPECT_EQ(s[1].numarg, 3);
  EXPECT_STREQ(static_cast<const char*>(s[1].arg), "a\"b");
  EXPECT_EQ(s[2].numarg, 3);
  EXPECT_EQ(s[2].arg, nullptr);
  EXPECT_EQ(s[3].numarg, 0);
  EXPECT_STREQ(static_cast<const char*>(s[3].arg), "12");
  EXPECT_EQ(s[4].function, nullptr);
}

TEST_F(ConfigStatements, DefcmdUnknownCommandRefusesTheDefinition) {
  // One unknown command refuses the whole definition, and it is reported on the line where the
  // command was read.
  parse("defcmd bad () {\n forward-char ();\n no-such-command ();\n}\n");
  EXPECT_EQ(err(), red("test.rc", 2, "unknown command: 'no-such-command'"));
  EXPECT_EQ(n_user_cmd, 0);
}

TEST_F(ConfigStatements, DefcmdMissingTokens) {
  struct Case {
    const char* text;
    const char* message;
    bool defined;  // a missing separator is taken as present
  } cases[] = {
      {"defcmd () { }\n", "'<ident>' expected, got: '('", false},
      {"defcmd a ( { forward-char (); }\n", "')' expected, got: '{'", true},
      {"defcmd b () forward-char (); }\n", "'{' expected, got: 'forward-char'", true},
      {"defcmd c () { forward-char () }\n", "';' expected, got: '}'", true},
      {"defcmd d () { forward-char (x); }\n", "string, integer or ')' expected, got: 'x'", false},
      {"defcmd e () { forward-char ();", "'}' expected, got: 'EOF'", true},
      {"defcmd f () { 12 (); }\n", "'<ident>' expected, got: '12'", false},
  };
  for (const Case& c : cases) {
    process_state::reset_for_tests(process_state::STATEMENTS);
    parse(c.text);
    std::string e = err();
    // Only the first message line of each case is compared with the expected diagnostic.
    EXPECT_EQ(e.substr(0, e.find('\n') + 1), red("test.rc", 0, c.message)) << c.text;
    EXPECT_EQ(n_user_cmd, c.defined ? 1 : 0) << c.text;
  }
}

TEST_F(ConfigStatements, DefcmdStepLimit) {
  auto define = [](const char* name, int steps) {
    std::string text = "defcmd " + std::string(name) + " () {\n";
    for (int i = 0; i < steps; i++) text += "forward-char ();\n";
    return text + "}\n";
  };
  parse(define("longest", MAX_USER_CMD_STEPS));
  EXPECT_EQ(n_user_cmd, 1);
  // A command with two steps more than the limit is reported at the step past the limit and is not
  // defined. The command defined before it keeps exactly MAX_USER_CMD_STEPS steps.
  parse(define("too-long", MAX_USER_CMD_STEPS + 2));
  EXPECT_EQ(err(), red("test.rc", MAX_USER_CMD_STEPS + 1, "user command too long (> 255)"));
  EXPECT_EQ(n_user_cmd, 1);
  int n = 0;
  while (user_cmd[0].steps[n].function) n++;
  EXPECT_EQ(n, MAX_USER_CMD_STEPS);
}

TEST_F(ConfigStatements, UserCommandTableLimit) {
  std::string text;
  for (int i = 0; i <= MAX_USER_CMDS; i++) text += "defcmd c" + std::to_string(i) + " () { }\n";
  parse(text);
  // The command past the table limit, c256, is refused and reported on line MAX_USER_CMDS.
  EXPECT_EQ(err(), red("test.rc", MAX_USER_CMDS, "too many user commands (max = 256): c256"));
  EXPECT_EQ(n_user_cmd, MAX_USER_CMDS);
}

// ---- Mode blocks ----

TEST_F(ConfigStatements, ModeBlockAssignmentsReachTheModeCode) {
  // A continued value in a mode block keeps its backslash-newline, unlike set. A defcmd inside the
  // block is added to the global command table.
  parse(
      "defmode C : Fundamental {\n"
      "  suffix = *.c *.h\n"
      "  tabsize: 4\n"
      "  keywords = if \\\n"
      "     else\n"
      "  defcmd in-mode () { forward-char (); }\n"
      "}\n"
      "defmode Plain suffix = *.txt\n");
  // Without a '{', the defmode is reported but still creates a mode, which receives the rest of
  // its line as one assignment.
  EXPECT_EQ(err(), red("test.rc", 7, "syntax error: defmode name [: name] { ... }"));
  ASSERT_EQ(made_modes.size(), 2u);
  EXPECT_EQ(made_modes[0]->name, "C");
  EXPECT_EQ(made_modes[0]->base, "Fundamental");
  EXPECT_EQ(made_modes[0]->assignments,
            (std::vector<std::pair<std::string, std::string>>{
                {"suffix", "*.c *.h"}, {"tabsize", "4"}, {"keywords", "if \\\n     else"}}));
  EXPECT_TRUE(made_modes[0]->processed);
  EXPECT_EQ(n_user_cmd, 1);  // global all the same
  EXPECT_EQ(made_modes[1]->base, "(none)");
  EXPECT_EQ(made_modes[1]->assignments.size(), 1u);
  // Mode options do not reach the global table.
  EXPECT_EQ(QuelmMode::get_global_option_index("suffix"), -1);
}

TEST_F(ConfigStatements, ModeBlockDiagnostics) {
  // A nameless block creates no mode. A missing base name is reported, but M is still created. The
  // defmode nested inside N is reported, O is not created, and magic still goes to N.
  parse("defmode {\n}\ndefmode M : {\n}\ndefmode N {\ndefmode O { tabsize = 3\n}\nmagic = x\n}\n");
  EXPECT_EQ(err(), red("test.rc", 0, "defmode: name expected, got: '{'") +
                       red("test.rc", 2, "defmode: base mode name expected, got: '{'") +
                       red("test.rc", 5, "Cannot nest 'defmode'"));
  ASSERT_EQ(made_modes.size(), 2u);  // the nameless block defines nothing
  EXPECT_EQ(made_modes[0]->name, "M");
  EXPECT_EQ(made_modes[1]->name, "N");
  EXPECT_EQ(made_modes[1]->assignments,
            (std::vector<std::pair<std::string, std::string>>{{"magic", "x"}}));
}

TEST_F(ConfigStatements, WithoutModeCodeABlockIsReadAndDropped) {
  // With a default-constructed ModeServices, defmode blocks and styles are read without any
  // message, while global options still apply.
  mode_services = ModeServices();
  parse("defmode M {\nsuffix = *.m\n}\nfontsize = 26\nstyles = AStyle\n");
  EXPECT_EQ(err(), "");
  EXPECT_EQ(int_option("fontsize"), 26);
}

// ---- Diagnostics that end the program ----

TEST_F(ConfigStatements, ErrorsEndTheProgramWhenAsked) {
  ::testing::internal::GetCapturedStderr();  // the death test reads the child's stderr itself
  capturing_ = false;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  QuelmMode::exit_on_syntax = true;
  EXPECT_EXIT(parse("fontsize = 16\nfontsize = x\nfontsize = y\n"), ::testing::ExitedWithCode(1),
              "test.rc:2: .* integer value expected, got: 'x'");
  EXPECT_EXIT(parse("defcmd c () { nothing (); }\n"), ::testing::ExitedWithCode(1),
              "unknown command: 'nothing'");
  EXPECT_EXIT(parse("include /nonexistent/dir/x.rc\n"), ::testing::ExitedWithCode(1),
              "cannot open include file: /nonexistent/dir/x.rc");
  QuelmMode::exit_on_syntax = false;
}

}  // namespace
