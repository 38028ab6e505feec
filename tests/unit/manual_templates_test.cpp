// The manual's three templates: the generator fills their slots in a fixed order, and the viewer
// understands only a small set of tags, so a slip in the prose shows up here rather than as a
// manual that shifts every value by one or loses its text.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "modes/logic/QuelmMode.h"
#include "resources/resources.h"
#include "widget/logic/command_tables.h"

namespace {

// Returns an empty string when no resource has this name; otherwise the bytes are copied with
// their full size, so the text does not stop at an embedded NUL byte.
std::string template_text(const char* name) {
  const Resource* r = find_resource(name);
  if (!r) return std::string();
  return std::string(reinterpret_cast<const char*>(r->data), r->size);
}

// The values that follow each "%s", in order, are the options whose links precede it.
struct Slots {
  // The number of "%s" conversions found.
  int count = 0;
  // Each entry holds up to 40 characters of context, starting 20 before the stray percent, so the
  // failure message shows where it sits.
  std::vector<std::string> bad;  // percent signs that are neither %s nor %%
};

// Scans byte by byte. Each '%' also consumes the byte after it, so "50%% %s" yields one slot. The
// "%%" is skipped as a pair, and the 's' after a "%%" is never read as the start of a conversion.
Slots scan_slots(const std::string& t) {
  Slots s;
  for (size_t i = 0; i < t.size(); i++) {
    if (t[i] != '%') continue;
    // A '%' that ends the text has no next byte; it is given '\0' and so lands in bad.
    char next = i + 1 < t.size() ? t[i + 1] : '\0';
    if (next == 's') {
      s.count++;
    } else if (next != '%') {
      s.bad.push_back(t.substr(i > 20 ? i - 20 : 0, 40));
    }
    // Skipping the partner byte here is what stops "%%s" from counting as a literal percent
    // followed by a slot.
    i++;  // the second byte of "%s" or "%%"
  }
  return s;
}

// The text of an attribute value (no quotes in this HTML), "#$%%" read as the generator's
// output "#$%".
std::string value_at(const std::string& t, size_t pos) {
  // The value runs to the first space, tab, newline or '>'; with none of these it runs to the end
  // of the text.
  size_t end = t.find_first_of(" \t\n>", pos);
  std::string v = t.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
  size_t p;
  while ((p = v.find("%%")) != std::string::npos) v.erase(p, 1);
  return v;
}

// Collects the value of every "attribute=" occurrence. The search resumes one byte past each hit.
std::vector<std::string> values_of(const std::string& t, const char* attribute) {
  std::vector<std::string> out;
  std::string key = std::string(attribute) + "=";
  for (size_t p = t.find(key); p != std::string::npos; p = t.find(key, p + 1)) {
    char before = p ? t[p - 1] : ' ';
    // Only an attribute at the start of the text or after whitespace counts, so looking for
    // "name=" does not pick up a longer attribute that ends in "name=".
    if (before != ' ' && before != '\t' && before != '\n') continue;
    out.push_back(value_at(t, p + key.size()));
  }
  return out;
}

// The index into this array also selects the expected slot count and the fill order in the tests
// below.
const char* const kTemplates[] = {"manual/man1.html", "manual/man2.html", "manual/man3.html"};

struct ManualTemplates : ::testing::Test {
  // Runs once before the suite. It sorts the global options and builds the command table that the
  // option-index lookups and the all_cmd walk below read.
  static void SetUpTestSuite() {
    QuelmMode::sort_global_options();
    CommandTables::init_command_table();
  }
};

TEST_F(ManualTemplates, EachHasItsSlotsAndNoOtherConversion) {
  // The slot counts for man1, man2 and man3, in the same order as kTemplates.
  const int expected[] = {76, 19, 20};
  for (int i = 0; i < 3; i++) {
    std::string t = template_text(kTemplates[i]);
    // A missing resource comes back as an empty string, so this stops the test before it scans
    // nothing.
    ASSERT_FALSE(t.empty()) << kTemplates[i];
    Slots s = scan_slots(t);
    EXPECT_EQ(expected[i], s.count) << kTemplates[i];
    // Every stray percent is reported separately, and the loop keeps going after each one.
    for (const std::string& b : s.bad)
      ADD_FAILURE() << kTemplates[i] << ": stray % in \"" << b << "\"";
  }
}

// Each slot is shown right after the link of its option: the links, read in order, must be the
// generator's order of values.
TEST_F(ManualTemplates, OptionLinksBeforeTheSlotsFollowTheFillOrder) {
  // clang-format off
  const std::vector<std::vector<std::string>> order = {
      {"misspell_colour", "accented_colour", "mult_spell_colour", "alt_lang_colour",
       "accented_variants_only", "strict_accent_check", "show_launch_icon",
       "launch_icon_geometry", "always_show_tab", "show_config_file", "alias_prefix",
       "use_native_fsel", "case_sensitive", "fsel_case_sensitive", "highlight_all_found",
       "scroll_full_screen", "follow_mouse", "select_do_copy", "killstack_to_clipboard",
       "multiple_edit", "warp_pointer", "near_pointer", "pdf_viewer_cmd", "pdf_hmargin",
       "pdf_vmargin", "pdf_fontsize", "pdf_frame", "pdf_page_num", "num_columns", "num_lines",
       "x_resize_off", "y_resize_off", "adjust_offset", "fontsize", "list_fontsize",
       "help_fontsize", "gui_fontsize", "query_fontsize", "background", "foreground",
       "mono_background", "mono_foreground", "gui_background", "inactive_gui_background",
       "gui_foreground", "active_tab_colour", "long_line_colour", "fold_mark_colour",
       "yes_no_colour", "highlight_colour", "selection_colour", "mono_selection_colour",
       "fsel_exec_colour", "fsel_dir_colour", "fsel_file_colour", "fsel_match_colour",
       "lift_always_visible", "lift_width", "lift_background", "lift_colour",
       "active_lift_colour", "lift_motion_colour", "follow_mouse_modifiers",
       "drag_tab_modifiers", "pop_emoji", "pop_symbol", "click_interval", "linecomment_name",
       "blockcomment_name", "shape_timeout", "wheel_acceleration", "wheel_acceleration",
       "checkpoint_interval", "dir_umask", "info_path", "info_delay"},
      {"magic", "suffix", "priority", "auto_spell_check", "infer_language", "language_recheck",
       "main_dictionary", "alt_dictionary", "user_dictionary", "jump_type", "word_delimiters",
       "stop_on_comment", "wrap_column", "charset", "auto_wrap", "display_line_number",
       "line_spacing_offset", "indent_with_tabs", "tabsize"},
      {"text_font", "process_command", "colour_delimiters", "include_directive", "user_font_1",
       "user_font_2", "user_font_3", "user_font_4", "user_font_5", "user_font_6", "user_font_7",
       "user_font_8", "user_font_offset_1", "user_font_offset_2", "user_font_offset_3",
       "user_font_offset_4", "user_font_offset_5", "user_font_offset_6", "user_font_offset_7",
       "user_font_offset_8"}};
  // clang-format on
  for (int i = 0; i < 3; i++) {
    std::string t = template_text(kTemplates[i]);
    std::vector<std::string> got;
    // Stays empty until the first option link, so a slot that comes before any link records "" and
    // fails the comparison.
    std::string last;  // the option of the nearest option link before the read position
    for (size_t p = 0; p < t.size(); p++) {
      // Reads from the '#' onward. value_at turns "#$%%x" into "#$%x", so dropping three
      // characters leaves the bare option name for both kinds of link.
      if (t.compare(p, 8, "href=#$@") == 0 || t.compare(p, 9, "href=#$%%") == 0) {
        last = value_at(t, p + 5).substr(3);
      } else if (t.compare(p, 2, "%%") == 0) {
        p++;
      } else if (t.compare(p, 2, "%s") == 0) {
        got.push_back(last);
        p++;
      }
    }
    EXPECT_EQ(order[i], got) << kTemplates[i];
  }
}

// Option links open the option editors, anchor links jump within the manual: each must name
// something that exists.
TEST_F(ManualTemplates, EveryLinkNamesAnOptionAnAnchorOrACommand) {
  // Command names that have help text, plus every name= value in all three templates, become valid
  // targets, so a link may point into another template.
  std::set<std::string> anchors = {"kbcom"};
  // The table ends at the first entry with a null name.
  for (const CommandEntry* c = CommandTables::all_cmd; c->name; c++)
    if (c->help && *c->help) anchors.insert(c->name);
  std::string all;
  for (const char* name : kTemplates) all += template_text(name);
  for (const std::string& a : values_of(all, "name")) anchors.insert(a);

  int n_global = 0, n_mode = 0;
  // Because values_of collapses "%%", a mode-option link reads "#$%" here. The first href that
  // does not start with '#' stops the test.
  for (const std::string& href : values_of(all, "href")) {
    ASSERT_GE(href.size(), 2u) << href;
    ASSERT_EQ('#', href[0]) << href;
    if (href.compare(1, 2, "$@") == 0) {
      EXPECT_GE(QuelmMode::get_global_option_index(href.c_str() + 3), 0) << href;
      n_global++;
    } else if (href.compare(1, 2, "$%") == 0) {
      EXPECT_GE(QuelmMode::get_mode_option_index(href.c_str() + 3), 0) << href;
      n_mode++;
    } else {
      EXPECT_TRUE(anchors.count(href.substr(1))) << "no anchor for " << href;
    }
  }
  // These lower bounds make the test fail if option links disappear from the templates, even when
  // every remaining link resolves.
  EXPECT_GE(n_global, 75);
  EXPECT_GE(n_mode, 39);
}

// Only the tags the viewer knows have any effect; an unknown one, or a quoted attribute value,
// would silently show wrong.
TEST_F(ManualTemplates, UsesOnlyTagsAndPicturesTheViewerKnows) {
  const std::set<std::string> tags = {"a",   "b",   "blockquote", "br",    "center", "font",
                                      "i",   "img", "kbd",        "li",    "ol",     "p",
                                      "pre", "tt",  "ul",         "table", "tr",     "td"};
  // A picture's src must be "/tmp/" followed by one of these names; substr(5) strips that prefix.
  const std::set<std::string> pictures = {"geflag.png",
                                          "ukflag.png",
                                          "itflag.png",
                                          "ptflag.png",
                                          "frflag.png",
                                          "spflag.png",
                                          "main-window.png",
                                          "buffer-shape.png",
                                          "file-selector.png",
                                          "colour-selector.png",
                                          "launcher-icon.png",
                                          "mode-sel.png",
                                          "emoji-selector.png",
                                          "symbol-selector.png",
                                          "ins.png",
                                          "repl.png",
                                          "ascii.png",
                                          "dos.png",
                                          "awm.png",
                                          "iso1.png",
                                          "llm.png",
                                          "pt_rouge.png",
                                          "zip.png",
                                          "crypt.png",
                                          "zipcrypt.png",
                                          "std.png",
                                          "pt_vert.png",
                                          "pt_bleu.png",
                                          "nsp.png",
                                          "unx.png",
                                          "utf8.png"};
  for (const char* name : kTemplates) {
    std::string t = template_text(name);
    bool in_pre = false;
    for (size_t p = t.find('<'); p != std::string::npos; p = t.find('<', p + 1)) {
      size_t q = p + 1;
      // For a closing tag, the '/' is skipped so that "</b>" and "<b>" yield the same name.
      if (q < t.size() && t[q] == '/') q++;
      size_t e = t.find_first_of(" \t\n>", q);
      // A '<' with no whitespace or '>' after it ends the scan for all templates.
      ASSERT_NE(std::string::npos, e) << name << ": unclosed tag at " << p;
      std::string tag = t.substr(q, e - q);
      // t[p + 1] is '/' only for "</pre>", so in_pre turns on at "<pre>" and off at "</pre>".
      // Between them, every other '<' is skipped as text.
      if (tag == "pre") in_pre = t[p + 1] != '/';
      if (in_pre && tag != "pre") continue;  // a pre body is text
      EXPECT_TRUE(tags.count(tag)) << name << ": unknown tag <" << t.substr(p, 20);
      size_t close = t.find('>', p);
      // The span from '<' to the next '>' must hold no double quote. With no '>' at all, the span
      // runs to the end of the text.
      EXPECT_EQ(std::string::npos, t.substr(p, close - p).find('"'))
          << name << ": quoted attribute in " << t.substr(p, close - p);
    }
    for (const std::string& src : values_of(t, "src")) {
      // find returning 0 means the value starts with "/tmp/".
      EXPECT_EQ(0u, src.find("/tmp/")) << src;
      EXPECT_TRUE(pictures.count(src.substr(5))) << name << ": unknown picture " << src;
    }
  }
}

// The generated parts of the manual follow each template: a font, list or quote left open would
// colour, indent or enlarge everything after it, so every template closes what it opens, in order.
TEST_F(ManualTemplates, EachTemplateClosesWhatItOpensInOrder) {
  // Tags outside this set, such as br, p, img and the table tags, are not tracked for closing.
  const std::set<std::string> paired = {"a",  "b",  "i",  "tt",         "kbd",    "font",
                                        "ul", "ol", "li", "blockquote", "center", "pre"};
  for (const char* name : kTemplates) {
    std::string t = template_text(name);
    std::vector<std::string> open;
    for (size_t p = t.find('<'); p != std::string::npos; p = t.find('<', p + 1)) {
      bool closing = p + 1 < t.size() && t[p + 1] == '/';
      size_t q = p + (closing ? 2 : 1);
      size_t e = t.find_first_of(" \t\n>", q);
      ASSERT_NE(std::string::npos, e) << name;
      std::string tag = t.substr(q, e - q);
      // While a pre is open, everything up to its own "</pre>" is body text and is left untracked.
      if (!open.empty() && open.back() == "pre" && !(closing && tag == "pre")) continue;
      if (!paired.count(tag)) continue;
      if (!closing) {
        open.push_back(tag);
      } else {
        ASSERT_FALSE(open.empty()) << name << ": </" << tag << "> with nothing open at " << p;
        // A mismatch stops the scan. For example, "<b><i></b>" fails at "</b>" because "i" is on
        // top of the stack.
        ASSERT_EQ(open.back(), tag) << name << ": </" << tag << "> closes <" << open.back()
                                    << "> near \"" << t.substr(p > 60 ? p - 60 : 0, 80) << "\"";
        open.pop_back();
      }
    }
    // Anything still on the stack was never closed; the message names the innermost such tag.
    EXPECT_TRUE(open.empty()) << name << ": <" << (open.empty() ? "" : open.back())
                              << "> left open";
  }
}

}  // namespace
