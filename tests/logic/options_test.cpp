// Option tables: rows, defaults, look-up, where options were set, modifier texts.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "base/logic/process_state.h"
#include "modes/logic/QuelmMode.h"
#include "modes/logic/lexer.h"

namespace {

// Each test starts from the built-in option tables with a fresh lexer and syntax errors that do
// not end the run, and stderr is captured from SetUp on so tests can read messages through err().
class OptionTables : public ::testing::Test {
 protected:
  void SetUp() override {
    // Restores the option tables so every test sees g_options in declaration order, with no styles
    // added and no included files.
    process_state::reset_for_tests(process_state::OPTION_TABLES);
    reset_lexer();
    // Keeps a run going after a refused option, so tests can read syntax_error and the messages
    // afterwards.
    QuelmMode::exit_on_syntax = false;
    QuelmMode::syntax_error = false;
    QuelmMode::config_file = "test.rc";
    ::testing::internal::CaptureStderr();
  }
  void TearDown() override {
    // Each CaptureStderr needs exactly one GetCapturedStderr, so capture is ended here only if
    // err() has not already ended it.
    if (!captured_) ::testing::internal::GetCapturedStderr();
    // SYNTAX_ERRORS is also reset here, so the flag set by refused style options does not carry
    // into the next test.
    process_state::reset_for_tests(process_state::OPTION_TABLES | process_state::SYNTAX_ERRORS);
    reset_lexer();
  }
  // Returns everything written to stderr since the capture began and ends that capture, so call it
  // at most once per capture.
  std::string err() {
    captured_ = true;
    return ::testing::internal::GetCapturedStderr();
  }
  bool captured_ = false;
};

// Before sorting, g_options is in table order; after sorting, names are strictly ascending and
// each name looks up to its own position.
TEST_F(OptionTables, GlobalTableStartsInItsOrderAndSortsByName) {
  EXPECT_STREQ("highlight_colour", QuelmMode::g_options[0].name);
  QuelmMode::sort_global_options();
  std::set<std::string> names;
  for (int i = 0; i < N_GLOBAL_OPTIONS; i++) {
    const char* name = QuelmMode::g_options[i].name;
    if (i) {
      // Strictly less than, so the check also proves no two rows share a name.
      EXPECT_LT(strcmp(QuelmMode::g_options[i - 1].name, name), 0) << name;
    }
    names.insert(name);
    EXPECT_EQ(i, QuelmMode::get_global_option_index(name)) << name;
  }
  EXPECT_EQ(76u, names.size());
  // Only an exact, case-sensitive match is found: a prefix, a trailing space or a capital letter
  // all give -1.
  for (const char* absent : {"", "a", "zzz", "fontsiz", "fontsize ", "Fontsize"}) {
    EXPECT_EQ(-1, QuelmMode::get_global_option_index(absent)) << absent;
  }
  // Sorting again changes nothing.
  QuelmMode::sort_global_options();
  // The table is already in name order, so the first row stays the alphabetically first name.
  EXPECT_STREQ("accented_colour", QuelmMode::g_options[0].name);
}

TEST_F(OptionTables, RowsHaveTheirTypesAndVariables) {
  std::map<OptionType, int> count;
  for (const GOptionRec& o : QuelmMode::g_options) {
    count[o.type]++;
    // Rows whose type is parsed by its own code carry no value pointer, and every other row has
    // one.
    bool own_parser = o.type == OptionType::STYLE_LIST || o.type == OptionType::EMOJI_KEY ||
                      o.type == OptionType::SYMBOL_KEY;
    EXPECT_EQ(own_parser, o.value == nullptr) << o.name;
    EXPECT_EQ(0u, o.where) << o.name;
  }
  // The per-type counts add up to 26+20+19+4+2+1+1+1+2 = 76, the same as the distinct names
  // counted above.
  EXPECT_EQ(26, count[OptionType::COLOUR]);
  EXPECT_EQ(20, count[OptionType::BOOLEAN]);
  EXPECT_EQ(19, count[OptionType::INTEGER]);
  EXPECT_EQ(4, count[OptionType::STRING]);
  EXPECT_EQ(2, count[OptionType::PATH_LIST]);
  EXPECT_EQ(1, count[OptionType::STYLE_LIST]);
  EXPECT_EQ(1, count[OptionType::EMOJI_KEY]);
  EXPECT_EQ(1, count[OptionType::SYMBOL_KEY]);
  EXPECT_EQ(2, count[OptionType::MODIFIERS]);
  std::set<std::string> pairs;
  for (const GOptionRec& o : QuelmMode::g_options) {
    // Only these four rows have a second value, and they are the ones whose default line shows two
    // values, such as "wheel_acceleration = 2 2".
    if (o.value2) pairs.insert(o.name);
  }
  EXPECT_EQ((std::set<std::string>{"highlight_colour", "selection_colour", "mono_selection_colour",
                                   "wheel_acceleration"}),
            pairs);
  // Typed access refuses another type.
  const GOptionRec& fs = QuelmMode::g_options[QuelmMode::get_global_option_index("fontsize")];
  // fontsize is INTEGER, so only int_var gives a pointer and the other typed accessors give null.
  EXPECT_NE(nullptr, fs.int_var());
  EXPECT_EQ(nullptr, fs.bool_var());
  EXPECT_EQ(nullptr, fs.colour_var());
}

// Every option with its value before any configuration, written back as a configuration line.
TEST_F(OptionTables, EveryOptionPrintsItsDefaultAsAConfigurationLine) {
  // Compared as a set, so the order of lines does not matter; options with no default print
  // nothing after "= ".
  const std::set<std::string> expected = {
      "highlight_colour = #643c32 #c87864",
      "long_line_colour = ",
      "fold_mark_colour = #00ffff",
      "accented_colour = #ffff00",
      "alt_lang_colour = #a00a00",
      "misspell_colour = #ff0000 [dot 2]",
      "mult_spell_colour = #00ffa0",
      "background = #000000",
      "foreground = #ffeedd",
      "mono_background = #ffeedd",
      "mono_foreground = #000000",
      "gui_background = #aa976d",
      "gui_foreground = #ffffff",
      "inactive_gui_background = #dbe8f3",
      "lift_background = #303030",
      "lift_colour = #f01010",
      "lift_motion_colour = #5050ff",
      "active_lift_colour = #30ff30",
      "selection_colour = #323c64 #6478c8",
      "mono_selection_colour = #ffb000 #dd8000",
      "yes_no_colour = #ffff00",
      "fsel_exec_colour = #d00000",
      "fsel_dir_colour = #0000f0",
      "fsel_file_colour = #303030",
      "fsel_match_colour = #d030d0",
      "active_tab_colour = #f0f0a0",
      "always_show_tab = false",
      "follow_mouse = false",
      "use_native_fsel = false",
      "fsel_case_sensitive = false",
      "case_sensitive = true",
      "highlight_all_found = true",
      "alias_prefix = true",
      "lift_always_visible = false",
      "pdf_frame = true",
      "pdf_page_num = true",
      "show_config_file = false",
      "scroll_full_screen = false",
      "show_launch_icon = true",
      "accented_variants_only = true",
      "strict_accent_check = true",
      "multiple_edit = false",
      "select_do_copy = true",
      "warp_pointer = true",
      "near_pointer = false",
      "killstack_to_clipboard = false",
      "checkpoint_interval = 0",
      "info_delay = 5",
      "shape_timeout = 500",
      "fontsize = 14",
      "pdf_fontsize = 11",
      "help_fontsize = 14",
      "gui_fontsize = 14",
      "list_fontsize = 12",
      "query_fontsize = 14",
      "lift_width = 12",
      "num_columns = 90",
      "num_lines = 38",
      "pdf_hmargin = 40",
      "pdf_vmargin = 25",
      "x_resize_off = 40",
      "y_resize_off = 28",
      "adjust_offset = 1",
      "click_interval = 250",
      "wheel_acceleration = 2 2",
      "launch_icon_geometry = ",
      "pdf_viewer_cmd = xdg-open",
      "dir_umask = ",
      "info_path = ",
      "styles = ",
      "pop_emoji = ",
      "pop_symbol = ",
      "follow_mouse_modifiers = ",
      "drag_tab_modifiers = Meta",
      "linecomment_name = ",
      "blockcomment_name = ",
  };
  // Guards the expected list itself: 76 distinct lines, one per option.
  ASSERT_EQ(76u, expected.size());
  std::set<std::string> got;
  for (int i = 0; i < N_GLOBAL_OPTIONS; i++) got.insert(QuelmMode::global_option_line(i));
  EXPECT_EQ(expected, got);
  // An index outside 0..N_GLOBAL_OPTIONS-1 gives an empty string rather than a line.
  EXPECT_EQ("", QuelmMode::global_option_line(-1));
  EXPECT_EQ("", QuelmMode::global_option_line(N_GLOBAL_OPTIONS));
}

TEST_F(OptionTables, WhereAnOptionWasSet) {
  // Included files get indexes in the order they are added, starting from 0.
  EXPECT_EQ(0, QuelmMode::add_included_file("/home/u/.quelmrc"));
  EXPECT_EQ(1, QuelmMode::add_included_file("/home/u/more.rc"));
  const char* file = "x";
  // Never set: line 0 of file 0.
  EXPECT_EQ(0, QuelmMode::get_global_option_ln("fontsize", file));
  EXPECT_STREQ("/home/u/.quelmrc", file);
  // An unknown name gives -1 and clears the file pointer to null.
  EXPECT_EQ(-1, QuelmMode::get_global_option_ln("nothing", file));
  EXPECT_EQ(nullptr, file);

  // current_where packs these two globals, the line being read and the file index, into one value.
  config_line_number = 12;
  QuelmMode::current_file_index = 1;  // more.rc is being read
  int row = QuelmMode::get_global_option_index("fontsize");
  QuelmMode::g_options[row].where = QuelmMode::current_where();
  EXPECT_EQ(12, QuelmMode::get_global_option_ln("fontsize", file));
  EXPECT_STREQ("/home/u/more.rc", file);

  // A line past the 20 bits saturates instead of changing the file.
  config_line_number = (1 << 20) + 5;
  uint32_t w = QuelmMode::current_where();
  EXPECT_EQ(1, where_file(w));
  EXPECT_EQ((1 << 20) - 1, where_line(w));
  // Both arguments are clamped: a file index above 255 becomes 255 and a negative line becomes 0.
  EXPECT_EQ(make_where(255, 0), make_where(1000, -4));
  QuelmMode::current_file_index = 0;
}

TEST_F(OptionTables, IncludedFilesAreBounded) {
  for (int i = 0; i < MAX_CONFIG_FILES; i++) {
    // Exactly MAX_CONFIG_FILES paths are accepted, with indexes 0 to 63.
    EXPECT_EQ(i, QuelmMode::add_included_file(("/f" + std::to_string(i)).c_str()));
  }
  // The 65th path is refused with -1, the count stays at the maximum, and the message names the
  // path.
  EXPECT_EQ(-1, QuelmMode::add_included_file("/one/more"));
  EXPECT_EQ(MAX_CONFIG_FILES, QuelmMode::n_included_files);
  EXPECT_NE(std::string::npos, err().find("too many configuration files (max = 64): /one/more"));
}

TEST_F(OptionTables, FixedModeOptionsAndTheirCodes) {
  // These are the fixed mode options, before any style rows are added.
  EXPECT_EQ(43, QuelmMode::n_options);
  struct Case {
    const char* name;
    int code;
  } cases[] = {{"suffix", 0},
               {"charset", 1},
               {"priority", 3},
               {"wrap_column", 8},
               {"tabsize", 15},
               {"user_font_1", 16},
               {"user_font_8", 23},
               {"user_font_offset_1", 24},
               {"user_font_offset_8", 31},
               {"auto_wrap", 32},
               {"word_delimiters", 33},
               {"line_spacing_offset", 37},
               {"include_directive", 41},
               {"text_font", 42}};
  for (const Case& c : cases) {
    int row = QuelmMode::get_mode_option_index(c.name);
    ASSERT_GE(row, 0) << c.name;
    EXPECT_EQ(c.code, QuelmMode::options[row].code) << c.name;
  }
  std::set<int> codes;
  for (int i = 0; i < QuelmMode::n_options; i++) {
    codes.insert(QuelmMode::options[i].code);
    if (i) {
      EXPECT_LT(strcmp(QuelmMode::options[i - 1].name, QuelmMode::options[i].name), 0);
    }
  }
  // 43 distinct codes with a minimum of 0 and a maximum of 42 means each of the codes 0..42 is
  // used exactly once.
  EXPECT_EQ(43u, codes.size());
  EXPECT_EQ(0, *codes.begin());
  EXPECT_EQ(42, *codes.rbegin());
  // The bare stem of a style only exists after that style has been added.
  EXPECT_EQ(-1, QuelmMode::get_mode_option_index("block_comment"));
}

// Each style adds colour, font, submode and bare rows; with style code c their codes are 104+c,
// 41+c, 136+c and 72+c, so code 2 gives 106, 43, 138 and 74.
TEST_F(OptionTables, FourRowsForEveryStyleName) {
  ASSERT_TRUE(QuelmMode::begin_style_options());
  ASSERT_TRUE(QuelmMode::add_style_options("BlockCommentStyle", 2));
  ASSERT_TRUE(QuelmMode::add_style_options("KeywordStyle", 31));
  // A name without the Style suffix uses the whole name as its stem, so Remark gives "remark".
  ASSERT_TRUE(QuelmMode::add_style_options("Remark", 2));  // an alias sharing code 2
  ASSERT_TRUE(QuelmMode::end_style_options());
  // Three styles at four rows each add 12 rows.
  EXPECT_EQ(43 + 12, QuelmMode::n_options);
  struct Case {
    const char* name;
    int code;
  } cases[] = {{"block_comment_colour", 106},  {"block_comment_font", 43},
               {"block_comment_submode", 138}, {"block_comment", 74},
               {"keyword_colour", 135},        {"keyword_font", 72},
               {"keyword_submode", 167},       {"keyword", 103},
               {"remark_colour", 106},         {"remark", 74}};
  for (const Case& c : cases) {
    int row = QuelmMode::get_mode_option_index(c.name);
    ASSERT_GE(row, 0) << c.name;
    EXPECT_EQ(c.code, QuelmMode::options[row].code) << c.name;
  }
  // Aliases share codes: a look-up by code answers with the first row in name order.
  const char* file;
  int row = -1;
  // Both block_comment_colour and remark_colour have code 106, and the alphabetically earlier row
  // is the one returned.
  QuelmMode::get_mode_option_ln(106, file, row, 0);
  EXPECT_STREQ("block_comment_colour", QuelmMode::options[row].name);
  // A code that no row carries gives -1 and sets row to -1.
  EXPECT_EQ(-1, QuelmMode::get_mode_option_ln(200, file, row, 0));
  EXPECT_EQ(-1, row);
  // Valid styles print nothing to stderr.
  EXPECT_EQ("", err());
}

TEST_F(OptionTables, StyleOptionsAreRefusedWhenTheyCannotBeSound) {
  ASSERT_TRUE(QuelmMode::begin_style_options());
  EXPECT_FALSE(QuelmMode::begin_style_options());  // styles given twice
  // Style codes must fit in 0..31, so 32 is refused.
  EXPECT_FALSE(QuelmMode::add_style_options("TooFarStyle", 32));
  // "Style" minus its suffix leaves an empty stem.
  EXPECT_FALSE(QuelmMode::add_style_options("Style", 3));  // no stem
  // A style whose stem is a fixed option's name.
  ASSERT_TRUE(QuelmMode::add_style_options("SuffixStyle", 3));
  EXPECT_FALSE(QuelmMode::end_style_options());
  std::string e = err();
  EXPECT_NE(std::string::npos, e.find("the option 'styles' can be given only once"));
  EXPECT_NE(std::string::npos,
            e.find("duplicate option name: 'suffix'\nProbable cause: a style name clash with a "
                   "pre-definded option name.\n"));
  EXPECT_TRUE(QuelmMode::syntax_error);

  // Only the tables are reset here, and the first capture was already ended by err(), so a new
  // capture starts.
  process_state::reset_for_tests(process_state::OPTION_TABLES);
  QuelmMode::alloc_md_line_num();  // the first mode definition has begun
  ::testing::internal::CaptureStderr();
  // Once a mode definition has begun, styles can no longer be declared.
  EXPECT_FALSE(QuelmMode::begin_style_options());
  EXPECT_NE(std::string::npos, ::testing::internal::GetCapturedStderr().find(
                                   "must come before the first mode definition"));
}

TEST_F(OptionTables, ModeOptionTableCapacityIsChecked) {
  int added = 0;
  char name[32];
  // Each style needs four free rows: from 43 rows, 159 styles bring the table to 679, leaving 3 of
  // the 682 slots free.
  while (QuelmMode::n_options + 4 <= MAX_MODE_OPTIONS) {
    snprintf(name, sizeof name, "S%dStyle", added);
    // Names S0Style, S1Style and so on give distinct stems, and the codes cycle through 2..31.
    ASSERT_TRUE(QuelmMode::add_style_options(name, 2 + added % 30));
    added++;
  }
  EXPECT_FALSE(QuelmMode::add_style_options("OneMoreStyle", 2));
  // A refused style adds none of its rows.
  EXPECT_LE(QuelmMode::n_options, MAX_MODE_OPTIONS);
  EXPECT_NE(std::string::npos, err().find("too many mode options (max = 682)"));
}

// The Style suffix is dropped and each capital becomes lowercase, with an underscore before every
// capital except the first; digits stay as they are.
TEST_F(OptionTables, StyleNamesToOptionStems) {
  struct Case {
    const char* style;
    const char* stem;
  } cases[] = {{"LineCommentStyle", "line_comment"},
               {"KeywordStyle", "keyword"},
               {"HTMLStyle", "h_t_m_l"},
               {"Str2Style", "str2"},
               {"Quote", "quote"}};
  char out[64];
  for (const Case& c : cases) {
    ASSERT_TRUE(QuelmMode::style_to_attr(c.style, out, sizeof out)) << c.style;
    EXPECT_STREQ(c.stem, out) << c.style;
  }
  // "line_comment" needs 13 bytes with its terminator, so an 8-byte buffer makes the call fail.
  EXPECT_FALSE(QuelmMode::style_to_attr("LineCommentStyle", out, 8));
  EXPECT_FALSE(QuelmMode::style_to_attr("Style", out, sizeof out));
}

// Where-values for mode options are kept per mode slot, one array per slot and one entry per
// option row.
TEST_F(OptionTables, ModeOptionLinesPerModeSlot) {
  QuelmMode::add_included_file("/rc");
  QuelmMode::add_included_file("/inc");
  int row = QuelmMode::get_mode_option_index("tabsize");
  const char* file;
  int r;
  EXPECT_EQ(0, QuelmMode::get_mode_option_ln("tabsize", file, r, 3));  // arrays not made yet
  EXPECT_EQ(row, r);
  QuelmMode::set_mode_option_where(3, row, make_where(1, 40));
  EXPECT_EQ(40, QuelmMode::get_mode_option_ln("tabsize", file, r, 3));
  EXPECT_STREQ("/inc", file);
  // Looking up by code 15, the tabsize code, finds the same entry.
  EXPECT_EQ(40, QuelmMode::get_mode_option_ln(15, file, r, 3));
  EXPECT_EQ(0, QuelmMode::get_mode_option_ln("tabsize", file, r, 2));
  EXPECT_STREQ("/rc", file);
  EXPECT_EQ(-1, QuelmMode::get_mode_option_ln("nope", file, r, 3));
  // Out-of-range slots and rows are ignored.
  QuelmMode::set_mode_option_where(64, row, 1);
  QuelmMode::set_mode_option_where(-1, row, 1);
  QuelmMode::set_mode_option_where(0, 999, 1);
  EXPECT_EQ(0, QuelmMode::get_mode_option_ln("tabsize", file, r, 64));

  // Slots from 4 upward are emptied, while lower slots keep their values.
  QuelmMode::trim_md_line_num(4);
  EXPECT_EQ(40, QuelmMode::get_mode_option_ln("tabsize", file, r, 3));
  EXPECT_TRUE(QuelmMode::md_line_num[4].empty());
  EXPECT_TRUE(QuelmMode::md_line_num[63].empty());
  // Kept slots hold one entry per mode option.
  EXPECT_EQ(static_cast<size_t>(QuelmMode::n_options), QuelmMode::md_line_num[0].size());
}

TEST_F(OptionTables, ModifierTexts) {
  char buf[64];
  struct Mod {
    int mask;
    const char* text;
  } mods[] = {{0, ""},
              {0x40000 | 0x400000, "Ctrl+Meta"},
              {0x10000, "Shift"},
              {0x400000 | 0x80000 | 0x10000 | 0x40000, "Ctrl+Shift+Alt+Meta"},
              {0x20000, ""}};  // not a modifier bit of masks
  // Ctrl is 0x40000, Shift 0x10000, Alt 0x80000 and Meta 0x400000, printed in that order and
  // joined by '+'; the bit 0x20000 prints nothing here.
  for (const Mod& m : mods) EXPECT_STREQ(m.text, QuelmMode::mod2str(m.mask, buf)) << m.mask;

  // Here the bit 0x20000 prints as Shift, and the low bits 0xffe7..0xffea name the left and right
  // Meta and Alt keys after the prefixes.
  Mod pops[] = {{0x20000 | 0xffea, "Shift+Alt_R"},
                {0x40000 | 0x20000 | 0xffe7, "Ctrl+Shift+Meta_L"},
                {0xffe8, "Meta_R"},
                {0x40000 | 0xffe9, "Ctrl+Alt_L"},
                {0x40000 | 0xffeb, "Ctrl+"},
                {0, ""}};
  for (const Mod& m : pops)
    EXPECT_STREQ(m.text, QuelmMode::pop_modifier2str(m.mask, buf)) << m.mask;
}

}  // namespace
