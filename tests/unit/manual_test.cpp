// The generated manual: templates filled by a safe filler, the style table, the mode list,
// the keyboard-command chapter, and the values taken from a real configuration.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/logic/process_state.h"
#include "help/manual.h"
#include "help/logic/manual_format.h"
#include "modes/logic/ModeInfo.h"
#include "modes/logic/QuelmMode.h"
#include "modes/logic/dictionary.h"
#include "modes/logic/lexer.h"
#include "modes/mode_registry.h"
#include "modes/logic/statements.h"
#include "shell/QuelmEdit.h"
#include "help/logic/html_parser.h"
#include "support/built_in_prefs.h"
#include "support/test_env.h"
#include "widget/QuelmWidget.h"
#include "widget/mode_services.h"

namespace {

// Starting the output with "[" makes every expected string show that fill_template appends after
// text already in the buffer; for example, "a%sb%sc" with {"1", "2"} becomes "[a1b2c".
std::string filled(const std::string& tmpl, const std::vector<std::string>& values) {
  std::string out = "[";
  manual::fill_template(out, tmpl.data(), tmpl.size(), values);
  return out;
}

// Only a bare "%s" counts as a slot and "%%" is written as a single "%". Any other "%" sequence is
// copied as text. Slots with no value are left empty and values beyond the last slot are dropped.
TEST(ManualFormat, TemplatesAreFilledWithoutPrintf) {
  struct Case {
    std::string tmpl;
    std::vector<std::string> values;
    std::string expected;
    int slots;
  } cases[] = {
      {"a%sb%sc", {"1", "2"}, "[a1b2c", 2},
      {"a%sb%sc", {"1"}, "[a1bc", 2},        // a missing value leaves its slot empty
      {"a%sb", {"1", "2", "3"}, "[a1b", 1},  // extra values are dropped
      {"<a href=#$%%tabsize>%s", {"4"}, "[<a href=#$%tabsize>4", 1},
      {"%d %n %x 100%", {"v"}, "[%d %n %x 100%", 0},  // other conversions are plain text
      {"%%s", {"v"}, "[%s", 0},                       // "%%" then 's', not a slot
      {"%s", {"%s%n"}, "[%s%n", 1},                   // values are never read as formats
      {"", {"v"}, "[", 0},
  };
  // Both checks run on every case, so count_slots must agree with what fill_template replaces:
  // "%%s" counts 0 slots and fills to "[%s".
  for (const Case& c : cases) {
    EXPECT_EQ(filled(c.tmpl, c.values), c.expected) << c.tmpl;
    EXPECT_EQ(manual::count_slots(c.tmpl.data(), c.tmpl.size()), c.slots) << c.tmpl;
  }
}

TEST(ManualFormat, EveryTemplateHasASlotPerValue) {
  // The templates are numbered 1 to 3, so expected[which - 1] holds their slot counts.
  // manual_slot_values must return exactly that many strings, so no slot stays blank and no value
  // is lost.
  const int expected[] = {76, 19, 20};
  for (int which = 1; which <= 3; which++) {
    std::string t = manual_template(which);
    ASSERT_FALSE(t.empty()) << which;
    EXPECT_EQ(manual::count_slots(t.data(), t.size()), expected[which - 1]) << which;
    EXPECT_EQ(manual_slot_values(which).size(), static_cast<size_t>(expected[which - 1]));
  }
}

TEST(ManualFormat, ModeSlotsAreEscaped) {
  // mode_slot_text escapes both the value and the mode name, then joins them as "value (mode:
  // name)".
  EXPECT_EQ(manual::mode_slot_text("8", "Shell"), "8 (mode: Shell)");
  EXPECT_EQ(manual::mode_slot_text("<a & b>", "M<1>"), "&lt;a &amp; b&gt; (mode: M&lt;1&gt;)");
  EXPECT_EQ(manual::html_escape("plain"), "plain");
}

TEST(ManualFormat, HeadCarriesColoursAndVersion) {
  // Colours are packed as 0xRRGGBB00 and the low byte is dropped, so 0x11223300 prints as #112233
  // and 0xfffff000 as #fffff0.
  std::string h = manual::head(0x11223300, 0xfffff000);
  EXPECT_NE(h.find("<body text=#112233 bgcolor=#fffff0>"), std::string::npos);
  EXPECT_NE(h.find("settings</b> (2404.07)"), std::string::npos);
  // rfind landing five characters before the end means the head finishes with exactly one
  // "<br>\n".
  EXPECT_EQ(h.rfind("<br>\n"), h.size() - 5);
}

bool ends_with(const std::string& s, const std::string& tail) {
  // The size check comes first, so the start offset given to compare cannot wrap below zero when
  // tail is longer than s.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Builds the padding unit of the generated tables: n copies of "&nbsp;".
std::string nbsp(int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += "&nbsp;";
  return s;
}

TEST(ManualFormat, StyleTableLeavesOutUnsetStylesAndPadsMissingOptions) {
  // The four flags select, in order, the bare style link and its _font, _colour and _submode
  // links. A row with no flag set is left out, and each absent link is replaced by a run of
  // padding.
  std::vector<manual::StyleRow> rows = {
      {"comment", {true, true, true, true}},
      {"unused", {false, false, false, false}},
      {"keyword", {false, false, true, false}},
      {"a_very_long_style_name", {true, false, false, false}},
  };
  std::string out;
  manual::append_style_table(out, rows);
  EXPECT_EQ(out.find("unused"), std::string::npos);
  // "comment" has 7 letters and is followed by 8 &nbsp; to make 15, the same run an absent name
  // gets in keyword_line. The 22-letter name below still gets one &nbsp;.
  std::string comment_line = "<a href=#$%comment>comment</a>" + nbsp(8) +
                             "<a href=#$%comment_font>comment_font</a>" + nbsp(8) +
                             "<a href=#$%comment_colour>comment_colour</a>" + nbsp(8) +
                             "<a href=#$%comment_submode>comment_submode</a><br>\n";
  EXPECT_NE(out.find(comment_line), std::string::npos) << out;
  std::string keyword_line =
      nbsp(15) + nbsp(20) + "<a href=#$%keyword_colour>keyword_colour</a>" + nbsp(8) + "<br>\n";
  // The leading "\n" pins keyword_line to the start of a row, so its first 35 &nbsp; stand for the
  // absent name and font links and are not the tail of the row before.
  EXPECT_NE(out.find("\n" + keyword_line), std::string::npos) << out;
  std::string long_line = "<a href=#$%a_very_long_style_name>a_very_long_style_name</a>" + nbsp(1) +
                          nbsp(20) + nbsp(18) + "<br>\n";
  EXPECT_NE(out.find(long_line), std::string::npos) << out;
  // After the last row's break come the closing tags, innermost first.
  EXPECT_TRUE(ends_with(out, "<br>\n</font></blockquote></font></tt>\n"));
}

// Modes are listed four per line, with a "<br>" only between lines, so n modes give (n - 1) / 4
// breaks: 5 modes give 1, 8 give 1, 9 give 2 and 20 give 4.
TEST(ManualFormat, ModeListHasFourToALineAndNoBreakAfterTheLastGroup) {
  auto list = [](int n) {
    std::vector<std::string> names;
    for (int i = 0; i < n; i++) names.push_back("M" + std::to_string(i));
    std::string out;
    manual::append_mode_list(out, names);
    return out;
  };
  auto count = [](const std::string& s, const std::string& what) {
    int n = 0;
    // Searching again from p + 1 finds every occurrence of what, each counted once.
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) n++;
    return n;
  };
  struct Case {
    int modes, breaks;
  } cases[] = {{1, 0}, {4, 0}, {5, 1}, {8, 1}, {9, 2}, {20, 4}};
  for (const Case& c : cases) {
    std::string out = list(c.modes);
    EXPECT_EQ(count(out, "<br>"), c.breaks) << c.modes;
    // Each mode gets exactly one link, whatever the number of lines.
    EXPECT_EQ(count(out, "<a href=#$$"), c.modes);
  }
  std::string five = list(5);
  // With five modes, M3 ends the first line with no trailing blank and M4 opens the second after
  // "<br>". The last link keeps its blank, and the list closes with 13 &nbsp; and "</tt>".
  EXPECT_NE(five.find("\t<a href=#$$3>M3</a>\n<br>\t<a href=#$$4>M4</a> \n" + nbsp(13) + "</tt>"),
            std::string::npos)
      << five;
  // Inside a line, each link is followed by a blank, a newline and 13 &nbsp; before the next
  // tab-led link.
  EXPECT_NE(five.find("\t<a href=#$$0>M0</a> \n" + nbsp(13) + "\t<a href=#$$1>"),
            std::string::npos);
}

TEST(ManualFormat, CommandChapterSectionsBindingsAndCut) {
  // A command with empty help is left out. An empty binding gives a bare <kbd>name</kbd>. A mode
  // other than Fundamental adds a red "(name mode)" note, and help text is inserted without
  // escaping.
  std::vector<manual::CommandDoc> docs = {
      {"forward-char", "Moves right.", "^F, Right", 0, "Fundamental"},
      {"silent", "", "^Q", 0, "Fundamental"},  // no help: left out
      {"insert-string", "Inserts.", "", 0, ""},
      {"shell-only", "Runs <b>it</b>.", "^Y", 5, "Shell"},
  };
  std::string out;
  // A false return means the chapter was written in full.
  EXPECT_FALSE(manual::append_command_chapter(out, docs));
  // Headings are numbered "3.n". forward-char is the only entry under 3.1, so 3.2 follows right
  // after its list closes.
  EXPECT_NE(out.find("<b>3.1 Moves</b></font>\n<ul>\n\t<li><a name=forward-char></a>"
                     "<kbd>forward-char&nbsp;&nbsp;&nbsp;<font color=#0000cc>^F, Right</font>"
                     "</kbd><br>Moves right.\n</li>\n</ul>\n<font color=#000080 size=4><b>3.2 "
                     "Insertions / Deletions</b></font>\n<ul>\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("silent"), std::string::npos);
  EXPECT_NE(
      out.find("\t<li><a name=insert-string></a><kbd>insert-string</kbd><br>Inserts.\n</li>\n"),
      std::string::npos);
  EXPECT_NE(out.find("<kbd>shell-only&nbsp;&nbsp;&nbsp;<font color=#0000cc>^Y</font></kbd>"
                     "&nbsp;&nbsp;<font color=#aa0000>(Shell mode)</font><br>Runs <b>it</b>.\n"),
            std::string::npos);

  // A full work buffer cuts the chapter at its end.
  std::string cut(100, 'x');
  // The limit counts the whole buffer, including the 100 characters already in it. A chapter that
  // does not fit is cut to exactly that size and the call returns true.
  EXPECT_TRUE(manual::append_command_chapter(cut, docs, 700));
  EXPECT_EQ(cut.size(), 700u);
}

// ---- Values from a real configuration ----

class Manual : public ::testing::Test {
 protected:
  // SetUp starts the stderr capture after preparing prefs, and TearDown undoes both in reverse
  // order. Resetting MODES there means no test sees modes read by an earlier one.
  void SetUp() override {
    prefs_.prepare();
    ::testing::internal::CaptureStderr();
  }
  void TearDown() override {
    ::testing::internal::GetCapturedStderr();
    process_state::reset_for_tests(process_state::MODES);
    prefs_.restore();
  }
  // The built-in modes, then text read as a configuration after them.
  static void read_text(const std::string& text) {
    // anasyn takes a mutable char buffer ending in NUL, so the text is copied and terminated
    // first.
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back(0);
    QuelmMode::anasyn(buf.data());
  }
  // A command with help text that the Fundamental mode does not bind.
  static const CommandEntry* unbound_command() {
    // all_cmd ends at the row with a null name. The first command with a function and non-empty
    // help that has no key in the default table is returned, or null if every such command is
    // bound.
    for (const CommandEntry* c = QuelmWidget::all_cmd; c->name; c++) {
      if (c->function && c->help && *c->help &&
          QuelmWidget::function_to_key(QuelmWidget::default_trans_table, c->function).empty())
        return c;
    }
    return nullptr;
  }

  quelm_test::BuiltInPrefs prefs_;
};

TEST_F(Manual, UserFontsNoModeSetsShowTheirDefaults) {
  // With no mode setting user_font_3, its slot shows only the default value, with no "(mode: ...)"
  // suffix.
  QuelmEdit::load_prefs(nullptr);
  std::vector<std::string> man3 = manual_slot_values(3);
  ASSERT_EQ(man3.size(), 20u);
  EXPECT_EQ(man3[6], "Courier");  // user_font_3
  EXPECT_EQ(man3[14], "0");       // user_font_offset_3
  // The built-in Fundamental block sets tabsize, and it comes first.
  EXPECT_NE(manual_slot_values(2)[18].find(" (mode: Fundamental)"), std::string::npos);
}

TEST_F(Manual, TabsizeSetOnlyByShellShowsShell) {
  // Nothing before Shell sets tabsize.
  install_mode_services();
  // Fundamental is empty here, so Text is the first mode to set suffix and Shell the only one to
  // set tabsize. Each slot names the first mode that sets the option, and its value is escaped:
  // "*.t<x>" becomes "*.t&lt;x&gt;".
  read_text(
      "defmode Fundamental {\n}\ndefmode Text {\n suffix = *.t<x>\n}\n"
      "defmode Shell {\n tabsize = 8\n suffix = *.sh\n}\n");
  ASSERT_EQ(QuelmEdit::n_modes, 3);
  std::vector<std::string> man2 = manual_slot_values(2);
  ASSERT_EQ(man2.size(), 19u);
  EXPECT_EQ(man2[18], "8 (mode: Shell)");
  EXPECT_EQ(man2[0], manual::NOT_SET_TEXT);         // magic: set by no mode
  EXPECT_EQ(man2[1], "*.t&lt;x&gt; (mode: Text)");  // suffix: the first mode that sets it
  // get_defined_option writes the same text as the manual slot into the caller's buffer and
  // returns non-null when some mode sets the option.
  char out[64];
  int code = QuelmMode::options[QuelmMode::get_mode_option_index("tabsize")].code;
  ASSERT_NE(get_defined_option(code, out, sizeof out), nullptr);
  EXPECT_EQ(std::string(out), man2[18]);
  char tiny[4];
  // A 4-byte buffer holds 3 characters and the terminator, and the call still succeeds.
  ASSERT_NE(get_defined_option(code, tiny, sizeof tiny), nullptr);  // cut to fit
  EXPECT_EQ(strlen(tiny), 3u);
  int magic = QuelmMode::options[QuelmMode::get_mode_option_index("magic")].code;
  // magic is set by no mode, so there is nothing to write and the result is null.
  EXPECT_EQ(get_defined_option(magic, out, sizeof out), nullptr);
}

TEST_F(Manual, GlobalValuesByType) {
  QuelmEdit::load_prefs(nullptr);
  // The globals are set after load_prefs so the expected texts are known. 0x12345600 shows as
  // "123456": the low byte is dropped and no '#' is added.
  WidgetOptions::default_background_colour = 0x12345600;
  // The array is static, so the pointer stored in the global stays valid after the test returns.
  static char cmd[] = "viewer <%s> & exit";
  WidgetOptions::pdf_viewer_cmd = cmd;
  // A null umask is shown as the word "empty" in slot 73.
  EditorSettings::dir_umask = nullptr;
  WidgetOptions::wheel_normal = 3;
  WidgetOptions::wheel_accel = 12;
  std::vector<std::string> v = manual_slot_values(1);
  ASSERT_EQ(v.size(), 76u);
  EXPECT_EQ(v[38], "123456");                        // background, bare hexadecimal
  EXPECT_EQ(v[22], "viewer &lt;%s&gt; &amp; exit");  // pdf_viewer_cmd
  // Either value is accepted, since it comes from the loaded prefs.
  EXPECT_TRUE(v[4] == "true" || v[4] == "false");    // accented_variants_only
  EXPECT_EQ(v[70], "3");                             // wheel_acceleration, normal step
  EXPECT_EQ(v[71], "12");                            // and accelerated
  EXPECT_EQ(v[73], "empty");                         // dir_umask unset
  EXPECT_EQ(v[0][0], '#');                           // misspell_colour as the editor writes it
}

TEST_F(Manual, WholeManualListsStylesModesAndCommandsBoundElsewhere) {
  QuelmEdit::load_prefs(nullptr);
  const CommandEntry* c = unbound_command();
  ASSERT_NE(c, nullptr);
  // ^Y binds the command in the new Extra mode only, so the manual must show the binding with
  // Extra's note.
  read_text(std::string("defmode Extra {\n keytable = ^Y ") + c->name + "\n}\n");
  // Rebuilds the whole manual into html_doc from the current modes and commands.
  update_manual();
  ASSERT_FALSE(html_doc.empty());
  EXPECT_EQ(html_doc.compare(0, 6, "<html>"), 0);
  EXPECT_TRUE(ends_with(html_doc, "\n</li>\n</ul>\n</body>\n</html>\n"));
  EXPECT_NE(html_doc.find("<b>2.4 Mode list</b>"), std::string::npos);
  EXPECT_NE(html_doc.find(">Extra</a>"), std::string::npos);
  // Cutting the search at the item's "</li>" checks that the "(Extra mode)" note belongs to this
  // command and not to another entry.
  std::string item = std::string("<a name=") + c->name + "></a><kbd>" + c->name;
  size_t at = html_doc.find(item);
  ASSERT_NE(at, std::string::npos);
  size_t end = html_doc.find("</li>", at);
  EXPECT_NE(html_doc.substr(at, end - at).find("(Extra mode)"), std::string::npos)
      << html_doc.substr(at, end - at);
  EXPECT_NE(html_doc.find("<b>3.7 Miscellaneous</b>"), std::string::npos);
  EXPECT_EQ(html_doc.find("<a name=prefix>"), std::string::npos);  // the prefix key's row
  EXPECT_NE(html_doc.find("<b>Style specific options"), std::string::npos);
}

// ---- Pictures ----

TEST(ManualPictures, SavedOnceAndNeverOverAnExistingFileOrLink) {
  std::string dir = quelm_test::make_temp_dir("pictures");
  int available = 0;
  // doc_image_bytes reports whether the named picture has data, so available counts the pictures
  // that can be written.
  for (const char* name : doc_image_names) {
    const unsigned char* data;
    size_t size;
    available += doc_image_bytes(name, data, size);
  }
  ASSERT_GE(available, 1);
  // One file is already there, another name is a link to a file elsewhere.
  ASSERT_TRUE(quelm_test::write_file(dir + "/ukflag.png", "mine"));
  std::string target = quelm_test::make_temp_dir("elsewhere") + "/victim";
  ASSERT_TRUE(quelm_test::write_file(target, "keep"));
  // geflag.png is made a link to a file in another directory, so the save must not write through
  // it.
  ASSERT_EQ(symlink(target.c_str(), (dir + "/geflag.png").c_str()), 0);

  testing::internal::CaptureStderr();
  // The first save writes every picture except the two names already present. The second writes
  // none, since each file now exists.
  int first = save_doc_images(dir);
  int second = save_doc_images(dir);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(first, available - 2);
  EXPECT_EQ(second, 0);
  // Both the existing file and the link's target keep their contents.
  EXPECT_EQ(quelm_test::read_file(dir + "/ukflag.png"), "mine");
  EXPECT_EQ(quelm_test::read_file(target), "keep");
  const unsigned char* data;
  size_t size;
  // A picture that was written holds exactly its embedded bytes.
  ASSERT_TRUE(doc_image_bytes("itflag.png", data, size));
  EXPECT_EQ(quelm_test::read_file(dir + "/itflag.png"),
            std::string(reinterpret_cast<const char*>(data), size));
}

TEST(ManualPictures, AnUnwritableDirectoryWarnsForEachPicture) {
  // Appending "/missing" gives a directory that is never created, so every file creation fails.
  std::string dir = quelm_test::make_temp_dir("pictures") + "/missing";
  testing::internal::CaptureStderr();
  EXPECT_EQ(save_doc_images(dir), 0);
  std::string err = testing::internal::GetCapturedStderr();
  // The warning quotes the full path of the picture that could not be created.
  EXPECT_NE(err.find("Warning: cannot create '" + dir + "/ukflag.png'\n"), std::string::npos)
      << err;
}

}  // namespace
