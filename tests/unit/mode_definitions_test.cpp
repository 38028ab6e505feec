// Mode definitions: defmode text through the statement parser into ModeInfo and QuelmMode, with
// styles, inheritance, delimiter rows, keyword tables, key tables and the diagnostics.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/list_registry.h"
#include "base/logic/process_state.h"
#include "modes/logic/ModeInfo.h"
#include "modes/logic/QuelmMode.h"
#include "modes/logic/lexer.h"
#include "modes/logic/statements.h"
#include "widget/QuelmWidget.h"

namespace {

// Modes in the order the parser registers them, with Fundamental kept at index 0.
std::vector<QuelmMode*> registry;
std::vector<QuelmMode*> replaced;  // modes made from them keep pointers into them: freed last

// Linear search by name. It returns null for a mode that was never registered.
QuelmMode* test_name2mode(const char* name) {
  for (QuelmMode* m : registry)
    if (strcmp(m->name, name) == 0) return m;
  return nullptr;
}
QuelmMode* test_first_mode() {
  return registry.empty() ? nullptr : registry[0];
}
int test_n_modes() {
  return static_cast<int>(registry.size());
}
// A Fundamental arriving when the registry is not empty takes slot 0, so registry[0] is always the
// latest Fundamental. Other modes are appended, and the call always reports success.
bool test_add_mode(QuelmMode* m) {
  if (strcmp(m->name, "Fundamental") == 0 && !registry.empty()) {
    replaced.push_back(registry[0]);
    registry[0] = m;
  } else {
    registry.push_back(m);
  }
  return true;
}
// Only this one font name is known, at index 40. Every other name gives -1.
int test_font_index(const char* name) {
  return strcmp(name, "Times New Roman Italic") == 0 ? 40 : -1;
}
// Attributes are twice the font index, so font 40 gives 80, as user_font_attr checks.
int test_font_attributes(int font) {
  return font * 2;
}

// Styles take codes in order from 2, and a name in parentheses shares the code of the style before
// it: LineCommentStyle 2, BlockCommentStyle 3 with its two aliases, then KeywordStyle 4 through
// ClassStyle 7. The trailing backslash joins the two lines.
const char* const STYLES =
    "styles = LineCommentStyle, BlockCommentStyle (VerbatimStyle, ArgumentStyle),\\\n"
    "  KeywordStyle, StringStyle, TypeStyle, ClassStyle\n";

class ModeDefinitions : public ::testing::Test {
 protected:
  void SetUp() override {
    // mode_services is saved before install_list_registry replaces it and is restored in TearDown.
    saved_services_ = mode_services;
    process_state::reset_for_tests(process_state::CONFIGURATION);
    install_list_registry({test_name2mode, test_first_mode, test_n_modes, test_add_mode,
                           test_font_index, test_font_attributes});
    // With exit_on_syntax off, syntax errors are only reported, so tests can read the messages
    // from stderr.
    QuelmMode::exit_on_syntax = false;
    QuelmMode::syntax_error = false;
    QuelmMode::config_file = "test.rc";
    // The built-in Fundamental, as the preference loader makes it.
    registry.push_back(new QuelmMode("Fundamental", nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     0, 0, 0, nullptr, nullptr, 1, 4, 1));
    ::testing::internal::CaptureStderr();
  }

  void TearDown() override {
    ::testing::internal::GetCapturedStderr();
    // Modes in replaced are deleted after those in registry.
    for (QuelmMode* m : registry) delete m;
    registry.clear();
    for (QuelmMode* m : replaced) delete m;
    replaced.clear();
    mode_services = saved_services_;
    // Clears configuration, option values and syntax errors, so a loop can call TearDown then
    // SetUp to start each case from a fresh state.
    process_state::reset_for_tests(process_state::CONFIGURATION | process_state::OPTION_VALUES |
                                   process_state::SYNTAX_ERRORS);
    reset_config_strings();
  }

  void parse(const std::string& text) {
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back(0);
    QuelmMode::anasyn(copy.data());
  }
  // Returns what was written since the last call and restarts the capture, so each call sees only
  // new output.
  std::string err() {
    std::string e = ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    return e;
  }
  static int style(const char* name) { return QuelmMode::string2style(name); }
  static QuelmMode* mode(const char* name) { return test_name2mode(name); }
  // The slot of word in m's hashed keywords, or -1.
  static int lookup(QuelmMode* m, const char* word) {
    // A second argument of -1 only looks the word up and never inserts it. The random table test
    // checks this against a model.
    return m->intern(word, -1, static_cast<int>(strlen(word)), 0);
  }

  ModeServices saved_services_;
};

// ---- Styles ----

TEST_F(ModeDefinitions, StylesTakeCodesInOrderWithTheirAliasesAndFourOptionsEach) {
  parse(STYLES);
  EXPECT_EQ(err(), "");
  // Codes follow the list order, and aliases take their group's code.
  EXPECT_EQ(style("LineCommentStyle"), 2);
  EXPECT_EQ(style("BlockCommentStyle"), 3);
  EXPECT_EQ(style("VerbatimStyle"), 3);
  EXPECT_EQ(style("ArgumentStyle"), 3);
  EXPECT_EQ(style("KeywordStyle"), 4);
  EXPECT_EQ(style("ClassStyle"), 7);
  EXPECT_EQ(QuelmMode::n_style_code, 8);
  // Code 3 holds BlockCommentStyle, VerbatimStyle and ArgumentStyle, and ArgumentStyle sorts
  // first.
  EXPECT_STREQ(QuelmMode::style2string(3), "ArgumentStyle");  // first of the code in name order
  EXPECT_STREQ(QuelmMode::style2string(0), "StandardStyle");
  EXPECT_STREQ(QuelmMode::style2string(1), "..wrap_mark..");
  EXPECT_STREQ(QuelmMode::style2string(20), "??");
  for (const char* option :
       {"keyword_colour", "keyword_font", "keyword_submode", "keyword", "line_comment",
        "line_comment_colour", "verbatim_font", "argument_submode", "block_comment"}) {
    EXPECT_GE(QuelmMode::get_mode_option_index(option), 0) << option;
  }
  int row = QuelmMode::get_mode_option_index("keyword_colour");
  // Option codes count user styles from 0, so KeywordStyle, code 4, gives STYLE_COLOUR_CODE + 2.
  EXPECT_EQ(QuelmMode::options[row].code, STYLE_COLOUR_CODE + 4 - 2);
  // The names stay sorted in strictly ascending order, which also rules out duplicates.
  for (int i = 1; i < QuelmMode::n_style_names; i++) {
    EXPECT_LT(strcmp(QuelmMode::style_names[i - 1].name, QuelmMode::style_names[i].name), 0);
  }
}

TEST_F(ModeDefinitions, BadStyleListsAreReported) {
  struct {
    const char* value;
    const char* message;
  } cases[] = {
      {"KeywordStyle, Keyword", "got 'Keyword'"},
      {"Style", "got 'Style'"},
      {"Key-wordStyle", "got 'Key-wordStyle'"},
      {"KeywordStyle (Kw_Style)", "got 'Kw_Style'"},
      {"AliasStyle", "duplicate option name: 'alias'\nProbable cause: a style name clash"},
      {"KeywordStyle, KeywordStyle", "duplicate style name: 'KeywordStyle'"},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    parse(std::string("styles = ") + c.value + "\n");
    std::string e = err();
    EXPECT_NE(e.find(c.message), std::string::npos) << c.value << " gave " << e;
  }
  // The rest of the list after a bad name is ignored; the groups before it stay.
  TearDown();
  SetUp();
  // KeywordStyle takes code 2 and "bad" ends the list, so StringStyle is never read and
  // n_style_code is 3.
  parse("styles = KeywordStyle, bad, StringStyle\n");
  EXPECT_NE(err().find("a style name must be made of letters or digits ending with 'Style'"),
            std::string::npos);
  EXPECT_EQ(QuelmMode::n_style_code, 3);
  // Thirty styles fit, the thirty-first does not.
  TearDown();
  SetUp();
  std::string many = "styles = ";
  // 31 names are written, but only the first 30 are taken, with codes 2 to 31. That makes
  // n_style_code 32 and gives S29xStyle code 31.
  for (int i = 0; i < 31; i++) many += "S" + std::to_string(i) + "xStyle,";
  many.pop_back();
  parse(many + "\n");
  EXPECT_NE(err().find("too many styles (max = 30)"), std::string::npos);
  EXPECT_EQ(QuelmMode::n_style_code, 32);
  EXPECT_EQ(style("S29xStyle"), 31);
}

TEST_F(ModeDefinitions, AnUnknownStyleNameIsReportedAndListsTheValidOnesOnce) {
  parse(STYLES);
  err();
  // An unknown name maps to 0, StandardStyle.
  EXPECT_EQ(style("NopeStyle"), 0);
  std::string e = err();
  EXPECT_NE(e.find("Bad style name: NopeStyle"), std::string::npos);
  // The valid names are listed sorted, four per line, without the fixed wrap-mark entry.
  EXPECT_NE(e.find("\nValid styles are:\n  ArgumentStyle     BlockCommentStyle ClassStyle        "
                   "KeywordStyle     \n"),
            std::string::npos)
      << e;
  EXPECT_EQ(e.find("..wrap_mark.."), std::string::npos);
  EXPECT_EQ(style("OtherStyle"), 0);
  e = err();
  EXPECT_NE(e.find("Bad style name: OtherStyle"), std::string::npos);
  // The list of valid styles is printed only with the first unknown name.
  EXPECT_EQ(e.find("Valid styles"), std::string::npos);
  // Even while diagnostics end the program, a bad style name does not.
  QuelmMode::exit_on_syntax = true;
  // The call returns 0 even though exit_on_syntax is set.
  EXPECT_EQ(style("ThirdStyle"), 0);
  QuelmMode::exit_on_syntax = false;
}

TEST_F(ModeDefinitions, CommentStylesAreFoundByNameOrByTheirOptions) {
  // Before any styles are read, neither comment style exists, so the check fails and says so.
  EXPECT_FALSE(QuelmMode::check_comment_style(true));
  EXPECT_NE(err().find("Line and/or Block comments styles are not identified as such."),
            std::string::npos);
  parse(STYLES);
  EXPECT_TRUE(QuelmMode::check_comment_style(true));
  EXPECT_EQ(err(), "");
  // With STYLES, the styles named LineCommentStyle and BlockCommentStyle are found, with codes 2
  // and 3.
  EXPECT_EQ(QuelmMode::line_comment_idx, 2);
  EXPECT_EQ(QuelmMode::block_comment_idx, 3);

  TearDown();
  SetUp();
  // linecomment_name and blockcomment_name pick any defined styles as the comment styles.
  parse(
      "styles = HashStyle, SlashStyle\nlinecomment_name = HashStyle\n"
      "blockcomment_name = SlashStyle\n");
  EXPECT_TRUE(QuelmMode::check_comment_style(false));
  EXPECT_EQ(QuelmMode::line_comment_idx, 2);
  EXPECT_EQ(QuelmMode::block_comment_idx, 3);
}

// ---- Inheritance ----

const char* const FUNDAMENTAL =
    "defmode Fundamental {\n"
    "  tabsize = 3\n"
    "  display_line_number = true\n"
    "  word_delimiters = ,;\n"
    "  line_comment = \"//\" \"$\" true false false false\n"
    "  block_comment = \"/\\*\" \"\\*/\" true true false false\n"
    "  string = \"\\\"\" \"\\\"\" true true true false\n"
    "  keyword_colour = #ff0000 #00ff00\n"
    "  keyword_font = mono-bold serif-italic\n"
    "  string_submode = Text\n"
    "  user_font_1 = Times New Roman Italic\n"
    "  user_font_offset_1 = 2\n"
    "  line_spacing_offset = 3\n"
    "  paragraph_delimiters = \"^$\" not-par\n"
    "}\n";

TEST_F(ModeDefinitions, ABlockWithOnlyASuffixInheritsEverythingFromFundamental) {
  // A row gives the opening and closing expressions and then four flags. The tests show the first
  // three set HL_OP, HL_CL and CK_SP, and the fourth sets NESTED.
  parse(std::string(STYLES) + FUNDAMENTAL + "defmode Text {\n suffix = *.txt\n}\n");
  EXPECT_EQ(err(), "");
  ASSERT_EQ(registry.size(), 2u);
  QuelmMode* f = mode("Fundamental");
  QuelmMode* t = mode("Text");
  ASSERT_TRUE(f && t);
  EXPECT_EQ(f, registry[0]);  // the block replaced the built-in one
  int kw = style("KeywordStyle"), lc = style("LineCommentStyle"), st = style("StringStyle");
  EXPECT_STREQ(t->suffix, "*.txt");
  EXPECT_STREQ(t->op_regex[lc], "//");
  // The expression is copied per mode, while paragraph_delimiters below is the same pointer as in
  // Fundamental.
  EXPECT_NE(t->op_regex[lc], f->op_regex[lc]);  // a copy
  EXPECT_STREQ(t->cl_regex[lc], "$");
  EXPECT_EQ(t->delim_flags[lc], HL_OP);
  EXPECT_EQ(t->delim_flags[st], HL_OP | HL_CL | CK_SP);
  // "#ff0000 #00ff00" sets the screen and pdf colours, each packed as 0xRRGGBB00.
  EXPECT_EQ(t->style_colour[kw], 0xff000000u);
  EXPECT_EQ(t->pdf_colour[kw], 0x00ff0000u);
  // The style code sits in the high byte of the screen font: KeywordStyle 4 with font 1 gives
  // 0x401.
  EXPECT_EQ(t->style_font[kw], (kw << 8) | 1);
  EXPECT_EQ(t->pdf_font[kw], 9u);
  EXPECT_EQ(t->tab_size, 3);
  EXPECT_TRUE(t->display_line_number);
  // Given delimiters are appended after blank, tab and newline.
  EXPECT_STREQ(t->word_delimiters, " \t\n,;");
  EXPECT_EQ(t->line_spacing_offset, 3);
  EXPECT_EQ(t->paragraph_delimiters, f->paragraph_delimiters);
  EXPECT_STREQ(t->submode_name[st], "Text");
  EXPECT_TRUE(t->has_quote_style);
  EXPECT_EQ(t->jump_type, 127);
  EXPECT_EQ(t->priority, 5);
  // Where the values came from.
  EXPECT_EQ(t->inherited_from.op_regex[lc], f);
  EXPECT_EQ(t->inherited_from.screen_colour[kw], f);
  EXPECT_EQ(t->inherited_from.tab_size, f);
  EXPECT_EQ(t->inherited_from.word_delimiters, f);
  EXPECT_EQ(f->inherited_from.op_regex[lc], nullptr);
  EXPECT_EQ(f->inherited_from.tab_size, nullptr);
  // Fundamental's user fonts become the defaults of every later block, which keeps them marked
  // as defaults.
  EXPECT_EQ(f->user_font[0], 40);
  EXPECT_EQ(f->user_font_offset[0], 2);
  EXPECT_EQ(f->user_font_attr[0], 80);
  EXPECT_EQ(f->user_font_flag[0], 0);
  EXPECT_EQ(QuelmMode::st_user_font[0], 40);
  EXPECT_EQ(t->user_font[0], 40);
  EXPECT_EQ(t->user_font_offset[0], 2);
  EXPECT_EQ(t->user_font_flag[0], 1);
  EXPECT_EQ(t->user_font_offset_flag[0], 1);
}

TEST_F(ModeDefinitions, TheFixedEntriesOfTheStyleTable) {
  parse(std::string(STYLES) + FUNDAMENTAL + "defmode Text {\n text_font = sans serif\n}\n");
  QuelmMode* t = mode("Text");
  ASSERT_TRUE(t);
  // Entry 0 is StandardStyle and entry 1 is the wrap mark, filled from the widget's fixed colours.
  EXPECT_EQ(t->style_colour[0], QuelmWidget::default_foreground_colour);
  EXPECT_EQ(t->style_colour[1], QuelmWidget::default_fold_mark_colour);
  EXPECT_EQ(t->pdf_colour[0], 0u);
  EXPECT_EQ(t->pdf_colour[1], 0xd00090u << 8);
  EXPECT_EQ(t->style_font[0], 4);  // sans, colour entry 0
  EXPECT_EQ(t->pdf_font[0], 8u);
  // Entry 1 has code 1 in the high byte and font 0.
  EXPECT_EQ(t->style_font[1], 0x100);
  EXPECT_EQ(t->delim_flags[0], CK_SP);
}

TEST_F(ModeDefinitions, ABaseNamedAfterAColonGivesItsValuesAndItsKeyTable) {
  std::string fundamental = FUNDAMENTAL;
  // size() - 2 is just before the closing "}\n", so the binding goes inside Fundamental's block.
  fundamental.insert(fundamental.size() - 2, "  keytable = ^Y toggle-read-only\n");
  // The backslash continues the keytable line, so ^X^T is a second binding of C.
  parse(std::string(STYLES) + fundamental +
        "defmode C {\n"
        "  tabsize = 8\n"
        "  keytable = ^T end-of-line\\\n"
        "^X^T beginning-of-line\n"
        "  keyword = \"a\" \"b\" false false false true extra words\n"
        "}\n"
        "defmode Cpp : C {\n  suffix = *.cc\n}\n"
        "defmode Plain {\n  suffix = *.p\n}\n"
        "defmode German : C {\n  string = \"\" \"\" false false false false\n}\n");
  EXPECT_EQ(err(), "");
  QuelmMode *c = mode("C"), *cpp = mode("Cpp"), *plain = mode("Plain"), *ger = mode("German");
  ASSERT_TRUE(c && cpp && plain && ger);
  // A name after ':' sets base_mode, and that base gives both the values and the key table.
  // Without ':', base_mode stays null.
  EXPECT_EQ(cpp->base_mode, c);
  EXPECT_EQ(plain->base_mode, nullptr);
  EXPECT_EQ(cpp->tab_size, 8);
  EXPECT_EQ(plain->tab_size, 3);  // from Fundamental
  // The key table: C's own copy with its bindings; Cpp shares it; Plain has the default one.
  ASSERT_TRUE(c->keymap);
  // Bindings go into C's own copy of the table, which C owns, and the default table keeps ^T
  // unchanged.
  EXPECT_NE(c->keymap, QuelmWidget::default_trans_table);
  EXPECT_TRUE(c->owns_keymap);
  const CommandFn eol = &QuelmWidget::end_of_line;
  const CommandFn bol = &QuelmWidget::beginning_of_line;
  EXPECT_TRUE(QuelmWidget::find_keymap_entry(c->keymap, "^T")->function == eol);
  EXPECT_TRUE(QuelmWidget::find_keymap_entry(c->keymap, "^X^T")->function == bol);
  EXPECT_FALSE(QuelmWidget::find_keymap_entry(QuelmWidget::default_trans_table, "^T")->function ==
               eol);
  // Cpp uses C's table without owning it.
  EXPECT_EQ(cpp->keymap, c->keymap);
  EXPECT_FALSE(cpp->owns_keymap);
  // Without ':' the default table, even though the other defaults come from Fundamental.
  EXPECT_NE(registry[0]->keymap, QuelmWidget::default_trans_table);
  EXPECT_EQ(plain->keymap, QuelmWidget::default_trans_table);
  // Extra words after the fourth flag are ignored.
  int kw = style("KeywordStyle"), st = style("StringStyle");
  EXPECT_STREQ(cpp->op_regex[kw], "a");
  // Flags false false false true give NESTED alone.
  EXPECT_EQ(cpp->delim_flags[kw], NESTED);
  EXPECT_EQ(cpp->inherited_from.op_regex[kw], c);
  // A row given empty is the block's own: no expressions, not the base's.
  EXPECT_EQ(ger->op_regex[st], nullptr);
  EXPECT_EQ(ger->cl_regex[st], nullptr);
  EXPECT_EQ(ger->inherited_from.op_regex[st], nullptr);
}

TEST_F(ModeDefinitions, AModeWithoutAnyBaseTakesTheDefaults) {
  // With the built-in Fundamental gone, the constructor has no base, so -1 and null arguments fall
  // back to the widget's defaults.
  delete registry[0];
  registry.clear();
  QuelmMode m("Lone", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr, nullptr, nullptr, nullptr, -1, -1, -1, nullptr, nullptr, -1, -1, -1);
  EXPECT_STREQ(m.word_delimiters, " \t\n");
  EXPECT_STREQ(m.colour_delimiters, " \t\n");
  EXPECT_EQ(m.tab_size, QuelmWidget::default_tab_equiv);
  EXPECT_TRUE(m.indent_with_tabs);
  EXPECT_FALSE(m.display_line_number);
  EXPECT_EQ(m.jump_type, 15);
  EXPECT_EQ(m.keymap, QuelmWidget::default_trans_table);
  EXPECT_EQ(m.keyword_table, nullptr);
  EXPECT_FALSE(m.utf8);
  // "utf8" in the charset position turns utf8 on.
  QuelmMode u("U", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr, "utf8", nullptr, -1, -1, -1, nullptr, nullptr, -1, -1, -1);
  EXPECT_TRUE(u.utf8);
}

// ---- Option values ----

TEST_F(ModeDefinitions, ValuesOutOfRangeAreReportedAndLeftUnset) {
  struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"priority = 12", "Mode M: priority out of range [0-9]: 12, reset to 5."},
      {"tabsize = 0", "tab equivalent out of range [0, 24] : 0"},
      {"tabsize = 25", "tab equivalent out of range [0, 24] : 25"},
      {"auto_wrap = yes", "Value must be 'true' or 'false', got : 'yes'"},
      {"jump_type = misspell, bogus", "unknown spelling type: 'bogus'"},
      {"line_spacing_offset = 5", "line spacing offset out of range [-4, +4] : 5"},
      {"user_font_offset_2 = -6", "font size offset out of range [-5, +5] : -6"},
      {"user_font_3 = Nofont", "user_font_3: unknown font 'Nofont'"},
      {"keyword_font = nofont", "Bad font name: 'nofont'"},
      {"keyword_colour = red", "Bad colour specification: 'red' (should be: #rrggbb [#rrggbb])"},
      {"keyword = \"a\" \"b\" true false true",
       "Syntax error in open/close attr definition: '\"a\" \"b\" true false true ... '"},
      {"keyword = true true true true", "Syntax error in open/close attr definition"},
      {"nonsense = 1", "Unkown keyword: 'nonsense'."},
  };
  // Each bad line runs in a fresh state, and the value is left unset, so the mode keeps the
  // defaults checked below, including Fundamental's tab size of 4.
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    parse(std::string(STYLES) + "defmode M {\n" + c.line + "\n}\n");
    std::string e = err();
    EXPECT_NE(e.find(c.message), std::string::npos) << c.line << " gave " << e;
    QuelmMode* m = mode("M");
    ASSERT_TRUE(m) << c.line;
    int kw = style("KeywordStyle");
    EXPECT_EQ(m->priority, 5) << c.line;
    EXPECT_EQ(m->tab_size, 4) << c.line;  // Fundamental's
    EXPECT_FALSE(m->auto_wrap) << c.line;
    EXPECT_EQ(m->line_spacing_offset, 0) << c.line;
    EXPECT_EQ(m->user_font_offset[1], 0) << c.line;
    EXPECT_EQ(m->op_regex[kw], nullptr) << c.line;
  }
  // The values that fail with a fixed result.
  parse(
      "defmode J {\n jump_type = accented, bogus\n keyword_font = nofont\n"
      " keyword_colour = red\n}\n");
  QuelmMode* j = mode("J");
  ASSERT_TRUE(j);
  EXPECT_EQ(j->jump_type, 0xFF);
  EXPECT_EQ(j->style_font[style("KeywordStyle")] & 0xFF, 0);
  EXPECT_EQ(j->style_colour[style("KeywordStyle")], 0u);
}

TEST_F(ModeDefinitions, ValuesInRange) {
  // Numbers take C prefixes: "0x3" is hexadecimal 3 and "070" is octal 56, since 7 × 8 = 56.
  parse(std::string(STYLES) +
        "defmode M {\n"
        " priority = 0x3\n"
        " tabsize = 24\n"
        " wrap_column = 070\n"
        " jump_type = misspell, accented\n"
        " auto_wrap = true\n"
        " indent_with_tabs = false\n"
        " stop_on_comment = true\n"
        " infer_language = false\n"
        " line_spacing_offset = -4\n"
        " user_font_offset_8 = +5\n"
        " process_command = make -j\n"
        " colour_delimiters = ()\n"
        " charset = utf8\n"
        "}\n");
  EXPECT_EQ(err(), "");
  QuelmMode* m = mode("M");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->priority, 3);
  EXPECT_EQ(m->tab_size, 24);
  EXPECT_EQ(m->wrap_column, 56);
  EXPECT_EQ(m->jump_type, MISSPELL | ACCENTED);
  EXPECT_TRUE(m->auto_wrap);
  EXPECT_FALSE(m->indent_with_tabs);
  EXPECT_TRUE(m->stop_on_comment);
  EXPECT_FALSE(m->infer_language);
  EXPECT_EQ(m->line_spacing_offset, -4);
  // user_font_offset_8 fills index 7, and its flag 0 marks the block's own value.
  EXPECT_EQ(m->user_font_offset[7], 5);
  EXPECT_EQ(m->user_font_offset_flag[7], 0);
  EXPECT_STREQ(m->process_command, "make -j");
  EXPECT_STREQ(m->colour_delimiters, " \t\n()");
  EXPECT_TRUE(m->utf8);
  // Where each option was set: the mode's slot in the registry.
  const char* file = nullptr;
  int row = -1;
  EXPECT_EQ(QuelmMode::get_mode_option_ln("tabsize", file, row, 1), 5);
}

TEST_F(ModeDefinitions, ParagraphDelimiters) {
  // Each entry is a quoted expression followed by its kind, and backslashes at line ends join the
  // three entries.
  parse(std::string(STYLES) +
        "defmode M {\n"
        " paragraph_delimiters = \"^[ \\t]*[0-9]+\\.\" par-ind\\\n"
        "\"^$\" not-par\\\n"
        "\"^*\\\"x\" par-noind\n"
        "}\n");
  EXPECT_EQ(err(), "");
  QuelmMode* m = mode("M");
  ASSERT_TRUE(m && m->paragraph_delimiters);
  const ParagraphDelimiter* p = m->paragraph_delimiters;
  EXPECT_STREQ(p[0].regex, "[ \t]*[0-9]+\\.");
  EXPECT_EQ(p[0].kind, PAR_IND);
  // The stored expressions differ from the written ones: "^$" is stored as "[ \t]*$".
  EXPECT_STREQ(p[1].regex, "[ \t]*$");
  EXPECT_EQ(p[1].kind, NOT_PAR);
  EXPECT_STREQ(p[2].regex, "[ \t]*\\\"x");
  EXPECT_EQ(p[2].kind, PAR_NOIND);
  // A null regex ends the array.
  EXPECT_EQ(p[3].regex, nullptr);
  // A numbered line is a paragraph start.
  EXPECT_EQ(QuelmMode::re_match(p[0].regex, "  12. x"), 5);

  struct {
    const char* value;
    const char* message;
  } bad[] = {
      {"\"x\" par-ind ", "syntax error in paragraph_delimiters: 0 '\"x\" par-ind '"},
      {"\"x\" par-indent", "syntax error in paragraph_delimiters: 2"},
      {"\"x par-ind", "syntax error in paragraph_delimiters: 1"},
      {"x par-ind", "syntax error in paragraph_delimiters: 0"},
      {"\"[x\" par-ind", "Mode 'B', paragraph_delimiters #1: ill formed regexpr"},
  };
  // Each malformed row is reported, and the block keeps Fundamental's delimiters.
  for (const auto& c : bad) {
    parse(std::string("defmode B {\n paragraph_delimiters = ") + c.value + "\n}\n");
    std::string e = err();
    EXPECT_NE(e.find(c.message), std::string::npos) << c.value << " gave " << e;
    QuelmMode* b = registry.back();
    EXPECT_EQ(b->paragraph_delimiters, registry[0]->paragraph_delimiters) << c.value;  // inherited
  }
  // An empty list (the parser never hands one over from a file) is an empty array.
  ModeInfo info("E", nullptr);
  char empty[] = "";
  // An empty value gives an array holding only the terminating entry.
  info.mode_assign("paragraph_delimiters", empty);
  ASSERT_TRUE(info.paragraph_delimiters);
  EXPECT_EQ(info.paragraph_delimiters[0].regex, nullptr);
}

// ---- Keywords ----

TEST_F(ModeDefinitions, KeywordListsFillTheHashedWordsAndThePatternSlots) {
  // Each line is a word and its style, optionally followed by a second style and a marker. A
  // quoted word is an expression, $name expands a variable, and $name$ expands a generated list.
  parse(std::string(STYLES) +
        "set more = for KeywordStyle\\\ndo\n"
        "defmode M {\n"
        " colour_delimiters = ()-><\n"
        " keywords = while KeywordStyle\\\n"
        "int TypeStyle ClassStyle >\\\n"
        "long\\\n"
        "struct KeywordStyle ClassStyle -\\\n"
        "const TypeStyle TypeStyle <\\\n"
        "\"[0-9]+\" StringStyle\\\n"
        "\"0x[0-9]\" StringStyle\\\n"
        "\"#[a-z]\\(x\\)\" StringStyle\\\n"
        "-> KeywordStyle\\\n"
        "a\\ b KeywordStyle\\\n"
        "$more\\\n"
        "+ KeywordStyle\\\n"
        "$cmd_args$ ClassStyle\n"
        "}\n");
  EXPECT_EQ(err(), "");
  QuelmMode* m = mode("M");
  ASSERT_TRUE(m && m->keyword_table);
  int kw = style("KeywordStyle"), ty = style("TypeStyle"), cl = style("ClassStyle"),
      st = style("StringStyle");
  KeywordEntry* t = m->keyword_table;
  auto entry = [&](const char* w) -> KeywordEntry* {
    int s = lookup(m, w);
    return s < 0 ? nullptr : &t[s];
  };
  ASSERT_TRUE(entry("while"));
  EXPECT_EQ(entry("while")->style, kw);
  // A word with no second style stores KEYWORD_NO_MARKER as aux.
  EXPECT_EQ(entry("while")->aux, KEYWORD_NO_MARKER);
  EXPECT_EQ(entry("int")->style, ty);
  // The marker sets aux from the second style: ">" stores it as is, "-" adds 100 and "<" negates
  // it, as int, struct and const show.
  EXPECT_EQ(entry("int")->aux, cl);
  ASSERT_TRUE(entry("long"));
  EXPECT_EQ(entry("long")->style, ty);  // no style of its own: the one before
  EXPECT_EQ(entry("struct")->aux, cl + 100);
  EXPECT_EQ(entry("const")->aux, -ty);
  EXPECT_EQ(entry("for")->style, kw);  // from the variable
  ASSERT_TRUE(entry("do"));
  ASSERT_TRUE(entry("a b"));  // the escape is gone
  EXPECT_EQ(entry("clipboard")->style, cl);
  EXPECT_EQ(entry("nothing"), nullptr);
  int plus = m->get_one_char_keyword('+');
  ASSERT_GE(plus, 0);
  EXPECT_EQ(t[plus].style, kw);
  // '-' was never listed as a word, so it has no one-character entry, while '+' does.
  EXPECT_EQ(m->get_one_char_keyword('-'), -1);
  // A literal with delimiters: in the hashed part with flag 1, reached through a placeholder.
  ASSERT_TRUE(entry("->"));
  EXPECT_EQ(entry("->")->flag, 1);
  // The pattern slots: longest first, the unbounded ones last, then the free ones.
  KeywordEntry* pat = t + QuelmMode::KEYWORD_HASH_SIZE;
  EXPECT_EQ(pat[0].word, nullptr);  // "C-style" of $cmd_args$ holds a '-'
  EXPECT_EQ(pat[0].len, 7);
  EXPECT_STREQ(pat[1].word, "0x[0-9]");
  // len is the length of the matched text, not of the pattern: "0x[0-9]" matches 3 characters.
  EXPECT_EQ(pat[1].len, 3);
  EXPECT_STREQ(pat[2].word, "#[a-z]\\(x\\)");
  EXPECT_EQ(pat[2].len, 3);
  EXPECT_EQ(pat[2].style, st);
  EXPECT_EQ(pat[3].word, nullptr);  // "a b" holds a blank
  EXPECT_EQ(pat[3].len, 3);
  // A literal holding a delimiter or blank takes a pattern slot with a null word and a hashed
  // entry with flag 1.
  EXPECT_EQ(pat[4].word, nullptr);  // "->"
  EXPECT_EQ(pat[4].len, 2);
  EXPECT_EQ(pat[4].style, kw);
  EXPECT_STREQ(pat[5].word, "[0-9]+");
  EXPECT_EQ(pat[5].len, -1);
  EXPECT_EQ(pat[5].style, st);
  EXPECT_EQ(pat[6].len, -2);
  EXPECT_EQ(entry("C-style")->flag, 1);
  EXPECT_EQ(entry("a b")->flag, 1);
}

TEST_F(ModeDefinitions, KeywordListDiagnostics) {
  parse(STYLES);
  err();
  QuelmMode* m = registry[0];
  // Each bad line is reported on its own and the rest of the list is still read.
  m->make_keyword_table(
      "good NopeStyle\n"
      "\"[ab\" KeywordStyle\n"
      "\"\\(\\)\" KeywordStyle\n"
      "x KeywordStyle TypeStyle ?\n"
      "$nolist$ KeywordStyle\n");
  std::string e = err();
  EXPECT_NE(e.find("Bad style name: NopeStyle"), std::string::npos) << e;
  EXPECT_NE(e.find("Ill formed regexpr: [ab\n"), std::string::npos) << e;
  EXPECT_NE(e.find("Null length regexpr: \\(\\)\n"), std::string::npos) << e;
  EXPECT_NE(e.find("Syntax...\n"), std::string::npos) << e;
  EXPECT_NE(e.find("unknown list name: $nolist$"), std::string::npos) << e;
  ASSERT_GE(lookup(m, "good"), 0);
  // A bad style name falls back to 0.
  EXPECT_EQ(m->keyword_table[lookup(m, "good")].style, 0);  // StandardStyle
  // An unknown marker is reported, but x is still entered.
  EXPECT_GE(lookup(m, "x"), 0);
}

TEST_F(ModeDefinitions, GeneratedListsExpandToOneEntryPerItem) {
  parse(STYLES);
  QuelmMode* m = registry[0];
  m->make_keyword_table(
      "$commands$ KeywordStyle\n$std_fonts$ TypeStyle\n$glob_opts$ ClassStyle\n"
      "$var_names$ StringStyle\n$plain_styles$ StringStyle\n$alias_styles$ TypeStyle\n"
      "$list_parm$ ClassStyle\n$loc_opts$ StringStyle\n$cst_values$ ClassStyle\n");
  EXPECT_EQ(err(), "");
  // Hidden commands are never entered. Every other command name with a fixed length, as re_length
  // reports it, must be found.
  for (const CommandEntry* row = QuelmWidget::all_cmd; row->name; row++) {
    if (row->kinds & CommandKind::HIDDEN) {
      EXPECT_EQ(lookup(m, row->name), -1) << row->name;  // no command to name
      continue;
    }
    bool fixed = false;
    // re_length takes a mutable buffer, so it is given a copy.
    std::vector<char> w(row->name, row->name + strlen(row->name) + 1);
    QuelmMode::re_length(w.data(), fixed);
    if (fixed) {
      EXPECT_GE(lookup(m, row->name), 0) << row->name;
    }
  }
  EXPECT_EQ(m->keyword_table[lookup(m, "mono-bold-italic")].style, style("TypeStyle"));
  EXPECT_GE(lookup(m, "user_font_8"), 0);
  EXPECT_GE(lookup(m, "fold_mark_colour"), 0);
  EXPECT_GE(lookup(m, "SCREEN_HEIGHT_IN"), 0);
  EXPECT_GE(lookup(m, "KeywordStyle"), 0);
  EXPECT_EQ(m->keyword_table[lookup(m, "VerbatimStyle")].style, style("TypeStyle"));
  // Generated style lists leave out the fixed wrap-mark entry.
  EXPECT_EQ(lookup(m, "..wrap_mark.."), -1);
  EXPECT_GE(lookup(m, "$commands$"), 0);
  EXPECT_GE(lookup(m, "keyword_colour"), 0);
  EXPECT_GE(lookup(m, "dashdotdot"), 0);
}

TEST_F(ModeDefinitions, TheKeywordHashAndItsProbeChains) {
  // The hash of a one-byte word.
  for (int c = 0; c < 256; c++) {
    char w = static_cast<char>(c);
    int want = (static_cast<signed char>(w) ^ 187) % 4096;
    if (want < 0) want += 4096;
    EXPECT_EQ(QuelmMode::hash(&w, 1), want) << c;
  }
  // For "ab": 97 ^ 187 = 218, 218 × 17 = 3706, and 3706 ^ 98 = 3608, which is already below 4096.
  EXPECT_EQ(QuelmMode::hash("ab", 2), ((('b') ^ ((('a') ^ 187) * 17)) % 4096));
  // Two words on the same chain: removing the first does not hide the second.
  QuelmMode* m = registry[0];
  std::string a = "w0", b;
  int ha = QuelmMode::hash(a.data(), 2);
  // Searches for a word whose hash equals that of "w0", so both words share one probe chain.
  for (int i = 1; i < 100000 && b.empty(); i++) {
    std::string c = "w" + std::to_string(i);
    if (QuelmMode::hash(c.data(), static_cast<int>(c.size())) == ha) b = c;
  }
  ASSERT_FALSE(b.empty());
  int sa = m->intern(a.data(), 2, 2, 0);
  int sb = m->intern(b.data(), 3, static_cast<int>(b.size()), 0);
  ASSERT_GE(sa, 0);
  ASSERT_GE(sb, 0);
  // The second word of a chain lands 41 slots after the first.
  EXPECT_EQ(sb, (sa + 41) % 4096);
  // Interning a word already present returns its slot, whatever the second argument.
  EXPECT_EQ(m->intern(a.data(), 5, 2, 0), sa);  // already there
  m->remove_keyword(sa);
  EXPECT_EQ(lookup(m, a.c_str()), -1);
  // Removing the first word still leaves the second reachable through the chain.
  EXPECT_EQ(lookup(m, b.c_str()), sb);
  // The word re-entered takes its old slot, and the last argument is stored as the entry's flag.
  EXPECT_EQ(m->intern("w0", 7, 2, -1), sa);  // the removed slot is taken again
  EXPECT_EQ(m->keyword_table[sa].flag, -1);
  EXPECT_EQ(lookup(m, b.c_str()), sb);
}

TEST_F(ModeDefinitions, AFullKeywordTableStopsTheList) {
  parse(STYLES);
  err();
  std::string list;
  // 4100 words are more than the 4096 hashed slots.
  for (int i = 0; i < 4100; i++) list += "k" + std::to_string(i) + " KeywordStyle\n";
  QuelmMode* m = registry[0];
  m->make_keyword_table(list.c_str());
  EXPECT_NE(err().find("Too many keywords in the table (max 4096).\n"), std::string::npos);
  // k0 to k4095 fill the table, and every later word is rejected.
  EXPECT_GE(lookup(m, "k4095"), 0);
  EXPECT_EQ(lookup(m, "k4096"), -1);
  EXPECT_EQ(m->intern("one-more", 2, 8, 0), -1);
}

// Words entered, looked up and removed at random, up to a full table and back, are found
// exactly where they were entered, and absent ones nowhere (look-ups of absent words are
// answered without walking the table).
TEST_F(ModeDefinitions, TheKeywordTableHoldsExactlyWhatWasEntered) {
  QuelmMode m("Table");
  std::map<std::string, int> model;
  std::mt19937 rng(2026);
  bool full = false;
  auto word = [&] {
    // 7000 different words can exceed the 4096 slots, so the table can fill up.
    int n = int(rng() % 7000);
    return n < 26 ? std::string(1, char('a' + n)) : "w" + std::to_string(n);
  };
  for (int step = 0; step < 60000; step++) {
    const std::string w = word();
    const int len = int(w.size());
    const auto it = model.find(w);
    // Spells of entering (the table fills up) and of removing.
    switch (rng() % (step % 20000 < 12000 ? 2 : 6)) {
      case 0: {
        int slot = m.intern(w.data(), 2, len, -1);
        if (it != model.end()) {
          ASSERT_EQ(slot, it->second) << w;
        } else if (model.size() == size_t(QuelmMode::KEYWORD_HASH_SIZE)) {
          ASSERT_EQ(slot, -1) << w;
        } else {
          ASSERT_GE(slot, 0) << w;
          model[w] = slot;
          full |= model.size() == size_t(QuelmMode::KEYWORD_HASH_SIZE);
        }
        break;
      }
      case 1:
        ASSERT_EQ(m.intern(w.data(), -1, len, 0), it == model.end() ? -1 : it->second) << w;
        // An absent single-letter word must also be missing from the one-character entries.
        if (len == 1 && it == model.end()) {
          ASSERT_EQ(m.get_one_char_keyword(w[0]), -1);
        }
        break;
      default:
        if (it != model.end()) {
          m.remove_keyword(it->second);
          model.erase(it);
        }
    }
  }
  // The table must have been full at least once, so the refusal case was exercised.
  EXPECT_TRUE(full);
  for (const auto& [w, slot] : model) {
    EXPECT_EQ(m.intern(w.data(), -1, int(w.size()), 0), slot) << w;
  }
}

TEST_F(ModeDefinitions, ExpandedListsAreBounded) {
  // The blanks after a replaced name are dropped, so the style goes into the variable.
  parse(std::string(STYLES) + "set big = " + std::string(40000, 'x') + " KeywordStyle\n" +
        "defmode M {\n keywords = $big\\\n$big\n}\n"
        "defmode N {\n keywords = $big\n}\n");
  std::string e = err();
  // M's two expansions of more than 40000 bytes each exceed 65536, so its whole list is dropped.
  // N's single expansion fits.
  EXPECT_NE(e.find("Mode 'M': keyword list longer than 65536 bytes, ignored."), std::string::npos)
      << e;
  ASSERT_TRUE(mode("M") && mode("N"));
  EXPECT_EQ(mode("M")->keyword_table, nullptr);
  EXPECT_GE(lookup(mode("N"), std::string(40000, 'x').c_str()), 0);
}

TEST_F(ModeDefinitions, TheFoldingCodeSeesTheLineCommentOpening) {
  parse(std::string(STYLES) + FUNDAMENTAL);
  QuelmMode* f = registry[0];
  std::string text = "// note";
  const unsigned char* t = reinterpret_cast<const unsigned char*>(text.data());
  // The range must begin with Fundamental's opening "//".
  EXPECT_TRUE(QuelmMode::line_comment_opens(f, t, t + text.size()));
  // One byte holds only half of "//", so the range is too short.
  EXPECT_FALSE(QuelmMode::line_comment_opens(f, t, t + 1));  // bounded by its range
  EXPECT_FALSE(QuelmMode::line_comment_opens(f, t + 1, t + text.size()));
  // A null mode never opens a comment.
  EXPECT_FALSE(QuelmMode::line_comment_opens(nullptr, t, t + text.size()));
}

// Without the program's services a block is read and checked, its mode is built from the
// defaults and then dropped, since no registry keeps it (the sanitizers see any leak).
TEST_F(ModeDefinitions, WithoutServicesAFinishedModeIsDroppedNotLeaked) {
  // With empty services there is no registry to keep the finished mode.
  mode_services = ModeServices();
  ModeInfo info("Lone", "Fundamental");
  char words[] = "if else";
  info.mode_assign("keywords", words);
  // post_process returns null.
  EXPECT_EQ(info.post_process(), nullptr);
  parse(std::string(STYLES) + "defmode D {\n tab_size = 3\n}\n");
  // A block parsed without services leaves no mode that can be found by name.
  EXPECT_EQ(mode("D"), nullptr);
}

}  // namespace
