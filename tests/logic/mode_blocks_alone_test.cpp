// Configuration statements and mode blocks with the toolkit-free library alone: no widget, no
// command table, no key table. A block still becomes a whole mode (inheritance, keywords,
// delimiters, colours), the parts that belong to the widget are left out, and defcmd refuses
// every command name since none is known.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/logic/process_state.h"
#include "modes/logic/ModeInfo.h"
#include "modes/logic/QuelmMode.h"
#include "modes/logic/lexer.h"
#include "modes/logic/statements.h"
#include "text/logic/widget_options.h"

namespace {

std::vector<QuelmMode*> registry;

// What the fake key-table services saw and did.
std::vector<std::pair<QuelmMap*, std::string>> keymap_requests;  // base, keytable ("-" for none)
int keymaps_freed = 0;

QuelmMode* by_name(const char* name) {
  for (QuelmMode* m : registry)
    if (strcmp(m->name, name) == 0) return m;
  return nullptr;
}

// The mode services of the logic alone: a list of modes, and blocks made into ModeInfo records
// as the program does; everything else keeps its do-nothing default.
ModeServices logic_services() {
  ModeServices s;
  s.name2mode = by_name;
  s.first_mode = []() { return registry.empty() ? nullptr : registry[0]; };
  s.n_modes = []() { return static_cast<int>(registry.size()); };
  s.add_mode = [](QuelmMode* m) {
    registry.push_back(m);
    return true;
  };
  use_mode_blocks(s);
  return s;
}

class ModeBlocksAlone : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_services_ = mode_services;
    process_state::reset_for_tests(process_state::CONFIGURATION);
    mode_services = logic_services();
    QuelmMode::exit_on_syntax = false;
    QuelmMode::syntax_error = false;
    QuelmMode::config_file = "alone.rc";
    registry.push_back(new QuelmMode("Fundamental", nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     0, 0, 0, nullptr, nullptr, 1, 4, 1));
    ::testing::internal::CaptureStderr();
  }

  void TearDown() override {
    ::testing::internal::GetCapturedStderr();
    for (QuelmMode* m : registry) delete m;
    registry.clear();
    mode_services = saved_services_;
    process_state::reset_for_tests(process_state::CONFIGURATION | process_state::OPTION_VALUES |
                                   process_state::SYNTAX_ERRORS);
  }

  void parse(const std::string& text) {
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back(0);
    QuelmMode::anasyn(copy.data());
  }
  std::string err() {
    std::string e = ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    return e;
  }
  static int style(const char* name) { return QuelmMode::string2style(name); }
  static int lookup(QuelmMode* m, const char* word) {
    return m->intern(word, -1, static_cast<int>(strlen(word)), 0);
  }

  ModeServices saved_services_;
};

TEST_F(ModeBlocksAlone, ABlockBecomesAModeFromItsBaseWithoutAKeyTable) {
  parse(
      "styles = LineCommentStyle, KeywordStyle, StringStyle\n"
      "set words = while KeywordStyle\\\nreturn\n"
      "defmode C {\n"
      "  tabsize = 2\n"
      "  suffix = *.c\n"
      "  keytable = ^T end-of-line\n"
      "  string = \"'\" \"'\" false false false false\n"
      "  keywords = $words\\\n$commands$ KeywordStyle\\\n$cmd_args$ StringStyle\n"
      "}\n"
      "defmode Cpp : C {\n"
      "  suffix = *.cc\n"
      "}\n");
  EXPECT_EQ(err(), "");
  QuelmMode *c = by_name("C"), *cpp = by_name("Cpp");
  ASSERT_TRUE(c && cpp);
  EXPECT_EQ(cpp->base_mode, c);
  EXPECT_EQ(cpp->tab_size, 2);
  EXPECT_EQ(cpp->inherited_from.tab_size, c);
  EXPECT_STREQ(cpp->suffix, "*.cc");
  int st = style("StringStyle"), kw = style("KeywordStyle");
  ASSERT_GT(st, 1);
  EXPECT_STREQ(cpp->op_regex[st], "'");
  EXPECT_EQ(cpp->inherited_from.op_regex[st], c);
  // The keywords: a variable and the argument words are expanded; the command names are the
  // widget's, and without it the list adds none.
  ASSERT_TRUE(c->keyword_table);
  ASSERT_GE(lookup(c, "return"), 0);
  EXPECT_EQ(c->keyword_table[lookup(c, "return")].style, kw);
  ASSERT_GE(lookup(c, "clipboard"), 0);
  EXPECT_EQ(c->keyword_table[lookup(c, "clipboard")].style, st);
  EXPECT_EQ(lookup(c, "forward-char"), -1);
  // Key tables are the widget's: none is made, none is owned.
  EXPECT_EQ(c->keymap, nullptr);
  EXPECT_FALSE(c->owns_keymap);
  EXPECT_EQ(cpp->keymap, nullptr);
  // Colours and fonts start from the option variables.
  EXPECT_EQ(c->style_colour[0], WidgetOptions::default_foreground_colour);
  EXPECT_EQ(c->style_colour[1], WidgetOptions::default_fold_mark_colour);
  EXPECT_EQ(c->user_font[0], WidgetOptions::mono_font);
}

// The mode asks for its key table with its base's table and its own bindings, and frees the one
// it owns with the services that made it, though others were installed since.
TEST_F(ModeBlocksAlone, AnOwnedKeyTableIsFreedByTheServicesThatMadeIt) {
  keymap_requests.clear();
  keymaps_freed = 0;
  mode_services.mode_keymap = [](QuelmMap* base, const char* keytable, bool& owns) {
    keymap_requests.emplace_back(base, keytable ? keytable : "-");
    owns = keytable != nullptr;
    return owns ? new QuelmMap : base;
  };
  mode_services.delete_keymap = [](QuelmMap* table) {
    keymaps_freed++;
    delete table;
  };
  parse("defmode K {\n  keytable = ^T end-of-line\n}\ndefmode P : K {\n  tabsize = 2\n}\n");
  EXPECT_EQ(err(), "");
  QuelmMode *k = by_name("K"), *p = by_name("P");
  ASSERT_TRUE(k && p);
  ASSERT_EQ(keymap_requests.size(), 2u);
  EXPECT_EQ(keymap_requests[0].first, nullptr);  // no base named after ':'
  EXPECT_EQ(keymap_requests[0].second, "^T end-of-line");
  EXPECT_TRUE(k->owns_keymap);
  EXPECT_EQ(keymap_requests[1].first, k->keymap);
  EXPECT_EQ(keymap_requests[1].second, "-");
  EXPECT_EQ(p->keymap, k->keymap);
  EXPECT_FALSE(p->owns_keymap);

  mode_services = logic_services();
  for (QuelmMode*& m : registry) {
    if (m == k || m == p) {
      delete m;
      m = nullptr;
    }
  }
  registry.erase(std::remove(registry.begin(), registry.end(), nullptr), registry.end());
  EXPECT_EQ(keymaps_freed, 1);
}

TEST_F(ModeBlocksAlone, WithoutTheWidgetNoCommandNameIsKnown) {
  parse("defcmd go () {\n  forward-char ();\n}\nset v = w\n");
  EXPECT_EQ(err(), "\033[1;31malone.rc:1: \033[m unknown command: 'forward-char'\n");
  EXPECT_EQ(n_user_cmd, 0);
  EXPECT_STREQ(user_variable_value("v", 1), "w");  // the text after the block is still read
}

}  // namespace
