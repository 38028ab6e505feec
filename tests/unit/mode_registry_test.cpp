// Mode registry, preference loading and mode choice: the built-in configuration text, the rc
// file written from it, registration rules, magic search and the choice among candidates.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/logic/process_state.h"
#include "modes/logic/ModeInfo.h"
#include "modes/logic/QuelmMode.h"
#include "modes/logic/config_env.h"
#include "modes/logic/dictionary.h"
#include "modes/logic/lexer.h"
#include "modes/mode_registry.h"
#include "modes/logic/statements.h"
#include "resources/resources.h"
#include "shell/QuelmEdit.h"
#include "support/built_in_prefs.h"
#include "support/test_env.h"
#include "widget/QuelmWidget.h"
#include "widget/logic/editing_logic.h"
#include "widget/mode_services.h"

namespace {

std::string builtin_text() {
  const Resource* r = find_resource("quelmrc");
  return r ? std::string(reinterpret_cast<const char*>(r->data), r->size) : std::string();
}

// The binding of a key sequence, looked up without changing the table (find_keymap_entry
// makes the entry ready for a new binding).
const KeyCommand* binding(const QuelmMap* table, const char* keys) {
  const KeyCommand* k = nullptr;
  for (const char* p = keys; *p && table;) {
    int code = QuelmWidget::next_key(p);
    k = table->at(code);
    if (!k) return nullptr;
    table = k->function == &QuelmWidget::prefix ? static_cast<const QuelmMap*>(k->arg) : nullptr;
  }
  return k;
}

// The modes of the built-in text, in their order.
const std::vector<std::string> BUILTIN_MODES = {
    "Fundamental", "C",        "C++",  "CUDA",   "Objective-C++", "Shell",    "C-Shell",
    "Python",      "XML",      "Text", "German", "LaTex",         "Bibtex",   "MarkDown",
    "Mail",        "Makefile", "SED",  "HTML",   "QUELM",         "WallChart"};

class ModeRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    // Alias tables are built as in the program, but no dictionary files are read here: the
    // modes that name one keep no rows.
    prefs_.prepare();
    ::testing::internal::CaptureStderr();
  }

  void TearDown() override {
    ::testing::internal::GetCapturedStderr();
    process_state::reset_for_tests(process_state::MODES | process_state::SCREEN |
                                   process_state::HOME);
    prefs_.restore();
  }

  std::string err() {
    std::string s = ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    return s;
  }
  static std::vector<std::string> registered() {
    std::vector<std::string> names;
    for (int i = 0; i < QuelmEdit::n_modes; i++) names.push_back(QuelmEdit::the_modes[i]->name);
    return names;
  }
  static QuelmMode* mode(const char* name) { return QuelmEdit::name2mode(name); }
  // The chosen mode's name for a file name and head, as set_mode chooses without a dictionary.
  static std::string choose(const char* name, const std::string& head, bool have_head = true) {
    std::vector<QuelmMode*> c = mode_candidates(
        name, reinterpret_cast<const unsigned char*>(head.data()), head.size(), have_head);
    QuelmMode* m = pick_by_priority(c);
    return m ? m->name : "(first)";
  }

  quelm_test::BuiltInPrefs prefs_;
};

// ---- The built-in text ----

TEST_F(ModeRegistry, TheBuiltInTextParsesWithoutDiagnosticAndRegistersEveryMode) {
  EXPECT_TRUE(QuelmEdit::load_prefs(nullptr));
  EXPECT_EQ(err(), "Using the built-in configuration file ...\n");
  EXPECT_FALSE(QuelmMode::syntax_error);
  EXPECT_EQ(registered(), BUILTIN_MODES);

  // Every defmode of the text is registered under its own name.
  std::istringstream lines(builtin_text());
  std::string line;
  int blocks = 0;
  while (std::getline(lines, line)) {
    if (line.compare(0, 8, "defmode ") != 0) continue;
    std::string name = line.substr(8, line.find_first_of(" {", 8) - 8);
    EXPECT_NE(mode(name.c_str()), nullptr) << name;
    blocks++;
  }
  EXPECT_EQ(blocks, static_cast<int>(BUILTIN_MODES.size()));

  // Fundamental of the text replaced the built-in one, and its table is the default.
  QuelmMode* f = QuelmEdit::the_modes[0];
  EXPECT_EQ(QuelmWidget::fundamental_mode, f);
  EXPECT_TRUE(f->display_line_number);
  EXPECT_EQ(f->keymap, QuelmWidget::default_trans_table);
  EXPECT_FALSE(f->owns_keymap);
  ASSERT_NE(QuelmWidget::mono_mode, nullptr);
  EXPECT_STREQ(QuelmWidget::mono_mode->name, "MonoLine");
  EXPECT_EQ(QuelmWidget::mono_mode->keymap, QuelmWidget::mono_trans_table);
  EXPECT_EQ(mode("MonoLine"), nullptr);  // never registered

  // Bases, sub-modes and a few settings the editor relies on.
  EXPECT_EQ(mode("C++")->base_mode, mode("C"));
  EXPECT_EQ(mode("MarkDown")->base_mode, mode("LaTex"));
  int string_style = QuelmMode::string2style("StringStyle");
  int math_style = QuelmMode::string2style("MathStyle");
  EXPECT_EQ(f->submode[string_style], mode("Text"));
  EXPECT_EQ(mode("LaTex")->submode[math_style], mode("LaTex"));
  EXPECT_EQ(mode("C-Shell")->priority, 4);
  EXPECT_TRUE(mode("Text")->auto_wrap);
  EXPECT_EQ(mode("Text")->wrap_column, 70);
  EXPECT_TRUE(mode("Mail")->utf8);
  EXPECT_NE(mode("C")->keyword_table, nullptr);
  EXPECT_EQ(QuelmMode::line_comment_idx, 2);
  EXPECT_EQ(QuelmMode::block_comment_idx, 3);
  EXPECT_NE(QuelmWidget::long_line_colour, 0xFFFFFFFFu);
  EXPECT_STREQ(f->word_delimiters, " \t\n\\!\";:.,~}*()[]=+-|@$%&?<>'`");
  EXPECT_GE(mode("C")->intern("while", -1, 5, 0), 0);
  EXPECT_GE(mode("C++")->intern("namespace", -1, 9, 0), 0);
  // Bindings of Fundamental's key table, and C's own table built on it.
  QuelmWidget::init_command_table();
  struct {
    QuelmMap* table;
    const char* keys;
    const char* command;
    const char* arg;
  } bindings[] = {
      {f->keymap, "^S^S", "forward-search", nullptr},
      // ^S is bound to default-search before it becomes a prefix: its other keys begin
      // an incremental search with themselves.
      {f->keymap, "^Sf", "default-search", nullptr},
      {f->keymap, "^S{", "find-opening-brace", nullptr},
      {f->keymap, "$^O", "exec-user-cmd", "open-prev-line"},
      {f->keymap, "$$U", "prev-line", "selection"},
      {f->keymap, "^A", "beginning-of-line", nullptr},  // from the default table
      {mode("C")->keymap, "^M", "new-line-indent", "C"},
      {mode("C")->keymap, "^S^R", "backward-search", nullptr},
  };
  for (const auto& b : bindings) {
    const KeyCommand* k = binding(b.table, b.keys);
    const CommandEntry** row =
        QuelmWidget::intern(b.command, static_cast<int>(strlen(b.command)), true);
    ASSERT_TRUE(k && row) << b.keys;
    EXPECT_TRUE(k->function == (*row)->function) << b.keys;
    if (b.arg) {
      EXPECT_STREQ(static_cast<const char*>(k->arg), b.arg) << b.keys;
    }
  }
  EXPECT_GT(mode("C")->n_aliases, 0);
  EXPECT_GT(mode("LaTex")->n_aliases, 0);
  EXPECT_STREQ(mode("C")->include_directive, "^#include[ \t]*\"\\([^\"]*\\)\"");
}

// The light display (-alt-display) and the dark one.
// Completion takes the word before point from the last word delimiter on: a plain alias key
// holding one of its mode's delimiters could never be typed as that word, and would never
// expand.
TEST_F(ModeRegistry, EveryPlainAliasKeyOfTheBuiltInModesCanBeTypedAsAWord) {
  ASSERT_TRUE(QuelmEdit::load_prefs(nullptr));
  for (const std::string& name : BUILTIN_MODES) {
    QuelmMode* m = mode(name.c_str());
    ASSERT_NE(m, nullptr) << name;
    for (int i = 0; m->aliases && i < m->n_aliases && m->aliases[i].key; i++) {
      const Alias& a = m->aliases[i];
      if (a.flag) continue;  // an expression is matched against the word, not typed whole
      for (const char* c = a.key; *c; c++)
        EXPECT_FALSE(editing::is_delimiter(m->word_delimiters, static_cast<unsigned char>(*c)))
            << name << ": alias '" << a.key << "' holds the delimiter '" << *c << "'";
    }
  }
}

TEST_F(ModeRegistry, TheDisplayBranchesOfTheBuiltInText) {
  for (bool light : {false, true}) {
    QuelmEdit::alt_display = light;
    QuelmEdit::load_prefs(nullptr);
    EXPECT_FALSE(QuelmMode::syntax_error);
    EXPECT_EQ(QuelmWidget::default_background_colour, light ? 0xffffff00u : 0x00000000u);
    EXPECT_EQ(QuelmWidget::default_foreground_colour, light ? 0x00000000u : 0xffeedd00u);
    // The Linux branch: the desktop's own opener, which every desktop has.
    EXPECT_EQ(QuelmWidget::pdf_viewer_cmd ? std::string(QuelmWidget::pdf_viewer_cmd) : "",
              "xdg-open");
    process_state::reset_for_tests(process_state::CONFIGURATION);
  }
}

TEST_F(ModeRegistry, EveryCommandTheBuiltInTextNamesExists) {
  QuelmWidget::init_command_table();
  auto exists = [](const std::string& name) {
    return QuelmWidget::intern(name.data(), static_cast<int>(name.size()), true) != nullptr;
  };
  std::istringstream lines(builtin_text());
  std::string line;
  bool in_keytable = false, in_defcmd = false;
  std::set<std::string> user_commands, called_user_commands;
  int bindings = 0, steps = 0;
  while (std::getline(lines, line)) {
    size_t k = line.find("keytable = ");
    std::string binding;
    if (k != std::string::npos) {
      in_keytable = true;
      binding = line.substr(k + 11);
    } else if (in_keytable) {
      binding = line;
    }
    if (in_keytable) {
      bool more = !binding.empty() && binding.back() == '\\';
      if (more) binding.pop_back();
      // "<keys> <command>[(argument)]"
      size_t sp = binding.find(' ');
      ASSERT_NE(sp, std::string::npos) << line;
      std::string command = binding.substr(sp + 1);
      std::string arg;
      size_t paren = command.find('(');
      if (paren != std::string::npos) {
        arg = command.substr(paren + 1, command.rfind(')') - paren - 1);
        command.resize(paren);
      }
      EXPECT_TRUE(exists(command)) << "key binding: " << line;
      if (command == "exec-user-cmd") called_user_commands.insert(arg);
      bindings++;
      in_keytable = more;
      continue;
    }
    size_t first = line.find_first_not_of(' ');
    if (first != std::string::npos && line.compare(first, 7, "defcmd ") == 0) {
      in_defcmd = true;
      user_commands.insert(line.substr(first + 7, line.find(' ', first + 7) - first - 7));
      continue;
    }
    if (in_defcmd) {
      if (line.find_first_not_of(' ') != std::string::npos &&
          line.substr(line.find_first_not_of(' ')) == "}") {
        in_defcmd = false;
        continue;
      }
      size_t b = line.find_first_not_of(' ');
      std::string command = line.substr(b, line.find(' ', b) - b);
      EXPECT_TRUE(exists(command)) << "user command step: " << line;
      steps++;
    }
  }
  EXPECT_GT(bindings, 40);
  EXPECT_GT(steps, 5);
  EXPECT_EQ(user_commands, (std::set<std::string>{"open-prev-line", "episodes", "boldify-word"}));
  for (const std::string& c : called_user_commands)
    EXPECT_TRUE(user_commands.count(c)) << "exec-user-cmd of an undefined command: " << c;

  // The parser agrees: both user commands are defined, and no binding was refused.
  QuelmEdit::load_prefs(nullptr);
  std::string e = err();
  EXPECT_EQ(e.find("Unknown command"), std::string::npos) << e;
  EXPECT_EQ(n_user_cmd, 3);
}

// ---- Bindings and colouring of the built-in text ----

// Whether a command makes use of a string argument as a binding hands it over. The argument is
// compared cleaned (leading blanks and quotes dropped), as the commands read it; a command that
// is not listed takes no string argument at all.
bool argument_accepted(const std::string& command, const char* raw) {
  std::string arg = QuelmWidget::get_arg(raw);
  static const std::map<std::string, std::set<std::string>> keywords = {
      {"new-line-indent", {"C", "+", "-"}}, {"re-indent", {"+", "-"}},
      {"change-fontsize", {"+", "-"}},      {"forward-char", {"selection"}},
      {"backward-char", {"selection"}},     {"next-line", {"selection"}},
      {"prev-line", {"selection"}},         {"copy-line", {"clipboard"}},
      {"copy-point-mark", {"clipboard"}},   {"expand-alias", {"from_alias_table"}},
      {"adjust-window-size", {"awm"}},
  };
  auto k = keywords.find(command);
  if (k != keywords.end()) return k->second.count(arg) != 0;
  // Texts: inserted as they stand, the byte a command types, or the answer a prompt would get
  // (query-replace takes any text as the choice of its expression form).
  static const std::set<std::string> texts = {"insert-string",
                                              "self-insert",
                                              "self-replace",
                                              "replace-string",
                                              "query-replace",
                                              "forward-search",
                                              "backward-search",
                                              "forward-regexp-search",
                                              "backward-regexp-search",
                                              "grep-file",
                                              "load-file",
                                              "open-file",
                                              "read-file",
                                              "insert-file",
                                              "write-file",
                                              "save-macro",
                                              "load-macro",
                                              "replace-char"};
  if (texts.count(command)) return raw[0] != 0;
  if (command == "exec-user-cmd") {
    for (int i = 0; i < n_user_cmd; i++)
      if (user_cmd[i].name && arg == user_cmd[i].name) return true;
    return false;
  }
  return false;
}

std::string command_name(CommandFn f) {
  for (const CommandEntry* e = QuelmWidget::all_cmd; e->name; e++)
    if (e->function == f) return e->name;
  return "?";
}

// Every binding below table that hands its command a string argument: keys, command, argument.
void string_bindings(const QuelmMap* table, const std::string& keys,
                     std::vector<std::vector<std::string>>& out, int depth = 0) {
  if (!table || depth > 4) return;
  for (int code = 0; code < KeyCodes::N_KEYS; code++) {
    const KeyCommand* k = table->at(code);
    if (!k || !k->function || !k->arg) continue;
    std::string name = keys + key_name(code);
    if (k->function == &QuelmWidget::prefix)
      string_bindings(static_cast<const QuelmMap*>(k->arg), name, out, depth + 1);
    else
      out.push_back({name, command_name(k->function), static_cast<const char*>(k->arg)});
  }
}

TEST_F(ModeRegistry, EveryArgumentOfEveryBuiltInBindingIsOneItsCommandAccepts) {
  ASSERT_TRUE(QuelmEdit::load_prefs(nullptr));
  ASSERT_EQ(registered(), BUILTIN_MODES);
  int checked = 0;
  std::vector<QuelmMode*> modes;
  for (int i = 0; i < QuelmEdit::n_modes; i++) modes.push_back(QuelmEdit::the_modes[i]);
  modes.push_back(QuelmWidget::mono_mode);
  for (QuelmMode* m : modes) {
    std::vector<std::vector<std::string>> found;
    string_bindings(m->keymap, "", found);
    for (const auto& b : found) {
      EXPECT_TRUE(argument_accepted(b[1], b[2].c_str()))
          << m->name << ": " << b[0] << " " << b[1] << "(" << b[2] << ")";
      checked++;
    }
  }
  EXPECT_GT(checked, 100);  // 20 modes share Fundamental's nine

  // Return in C indents C-wise, in Python and HTML plainly.
  const KeyCommand* ret = binding(mode("C")->keymap, "^M");
  ASSERT_TRUE(ret && ret->arg);
  EXPECT_STREQ(static_cast<const char*>(ret->arg), "C");
}

TEST_F(ModeRegistry, TheConfigurationModeSwitchesToItselfInsideItsStrings) {
  ASSERT_TRUE(QuelmEdit::load_prefs(nullptr));
  int switch_style = QuelmMode::string2style("SwitchStyle");
  ASSERT_GT(switch_style, 1);
  EXPECT_EQ(mode("QUELM")->submode[switch_style], mode("QUELM"));
  EXPECT_EQ(mode("C")->submode[switch_style], mode("Text"));  // inherited from Fundamental
}

// The colouring that a built-in mode gives a text, one style code per byte.
std::vector<int> colouring(QuelmMode* m, const std::string& text, unsigned id) {
  std::vector<unsigned char> t(text.begin(), text.end()), a(text.size(), 0);
  m->filter_text(id, "/nonexistent-quelm-dir", t.data(), a.data(), t.data() + t.size(), nullptr,
                 nullptr);
  return std::vector<int>(a.begin(), a.end());
}

// One character per style code: '.' none, '~' the fold mark, then 2-9 and a-v.
char code_letter(int code) {
  static const char letters[] = "..23456789abcdefghijklmnopqrstuv";
  code &= 0x1F;
  return code == 1 ? '~' : letters[code];
}

// Each line of text, then the letter of each of its bytes (newline included); a legend of the
// codes met comes first.
std::string render_codes(const std::string& text, const std::vector<int>& codes) {
  std::set<int> met;
  for (int c : codes) met.insert(c & 0x1F);
  std::string out;
  for (int c : met) {
    if (c < 2) continue;
    out += std::string("# ") + code_letter(c) + ":";
    for (int i = 0; i < QuelmMode::n_style_names; i++)
      if (QuelmMode::style_names[i].code == c)
        out += std::string(" ") + QuelmMode::style_names[i].name;
    out += "\n";
  }
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    std::size_t stop = nl == std::string::npos ? text.size() : nl + 1;
    std::string line = text.substr(start, (nl == std::string::npos ? stop : nl) - start);
    std::replace(line.begin(), line.end(), '\t', ' ');
    out += "  " + line + "\n  ";
    for (std::size_t i = start; i < stop; i++) out += code_letter(codes[i]);
    out += "\n";
    start = stop;
  }
  return out;
}

// Constructs named by the rows of the built-in modes, each coloured in the style of its row, and
// what follows it back in no style.
TEST_F(ModeRegistry, EachDelimiterRowOfTheBuiltInModesOpensAndCloses) {
  ASSERT_TRUE(QuelmEdit::load_prefs(nullptr));
  struct Case {
    const char* mode;
    const char* text;
    const char* piece;  // found in text; every byte of it has the style
    const char* style;
    const char* after;  // found after piece; every byte of it has no style
  } cases[] = {
      {"LaTex", "a {b} c\n", "{b}", "TypeStyle", " c\n"},
      {"LaTex", "a \\[x\\] b\n", "\\[x\\]", "BlockCommentStyle", " b\n"},
      {"LaTex", "a $x$ b\n", "$x$", "MathStyle", " b\n"},
      {"LaTex", "\\emph x\nplain words\n", "\\emph", "CommandStyle", " x\nplain words\n"},
      {"LaTex", "\\emph\nplain\n", "\\emph", "CommandStyle", "\nplain\n"},
      {"LaTex", "\\begin{verbatim}\n{a} $b$\n\\end{verbatim} c\n",
       "\\begin{verbatim}\n{a} $b$\n\\end{verbatim}", "CcodeStyle", " c\n"},
      {"LaTex", "a ``b'' c\n", "``b''", "QuoteStyle", " c\n"},
      {"LaTex", "a % b\nc\n", "% b", "LineCommentStyle", "\nc\n"},
      {"HTML", "<!-- c -->\nx\n", "<!-- c -->", "BlockCommentStyle", "\nx\n"},
      {"HTML", "<pre>x</pre>\ny\n", "<pre>x</pre>", "LineCommentStyle", "\ny\n"},
      {"HTML", "a &amp; b\n", "&amp;", "ConstantStyle", " b\n"},
      {"HTML", "<b>x\n", "<b>", "KeywordStyle", "x\n"},
      {"Makefile", "CC = gcc\n# c\nall:\n", "CC = gcc", "VariableStyle", "\n"},
      {"Makefile", "CC = gcc\n# c\nall:\n", "# c", "LineCommentStyle", "\nall:\n"},
      {"Makefile", "X = a \\\n\tb\ny\n", "X = a \\\n\tb", "VariableStyle", "\ny\n"},
      {"Makefile", "X = $(Y)\nw\n", "$(Y)", "ExtensionStyle", "\nw\n"},
      {"Shell", "echo ${HOME} x\n", "${HOME}", "ExtensionStyle", " x\n"},
      {"Shell", "A=(b c) x\n", "A=(b c)", "VariableStyle", " x\n"},
      {"Shell", "echo 'a' x\n", "'a'", "ConstantStyle", " x\n"},
      {"MarkDown", "a **b** c\n", "**b**", "BoldStyle", " c\n"},
      {"MarkDown", "a [b] c\n", "[b]", "RefStyle", " c\n"},
      {"MarkDown", "# T\nx\n", "# T", "TitleStyle", "\nx\n"},
      {"XML", "<!x> y\n", "<!x>", "BlockCommentStyle", " y\n"},
      {"SED", "s/a/ b\n", "s/a/", "StringStyle", " b\n"},
  };
  unsigned id = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + ": " + c.text);
    QuelmMode* m = mode(c.mode);
    ASSERT_TRUE(m);
    std::string text = c.text;
    std::vector<int> codes = colouring(m, text, id++);
    int want = QuelmMode::string2style(c.style);
    ASSERT_GT(want, 1);
    std::size_t at = text.find(c.piece);
    ASSERT_NE(at, std::string::npos);
    std::size_t end = at + strlen(c.piece);
    std::string got = render_codes(text, codes);
    for (std::size_t i = at; i < end; i++) ASSERT_EQ(codes[i] & 0x1F, want) << i << "\n" << got;
    std::size_t after = text.find(c.after, end);
    ASSERT_EQ(after, end);
    for (std::size_t i = after; i < after + strlen(c.after); i++)
      ASSERT_EQ(codes[i] & 0x1F, 0) << i << "\n" << got;
  }
}

// A few lines of each built-in mode's language with every construct its rows and keyword
// markers name, coloured as its golden file shows: a row that never opens or never closes shows
// up here.
TEST_F(ModeRegistry, EachBuiltInModeColoursItsSampleAsItsGoldenFile) {
  ASSERT_TRUE(QuelmEdit::load_prefs(nullptr));
  unsigned id = 1000;
  for (const std::string& name : BUILTIN_MODES) {
    SCOPED_TRACE(name);
    QuelmMode* m = mode(name.c_str());
    ASSERT_TRUE(m);
    std::string dir = std::string(QUELM_TEST_DATA) + "/colouring/builtin/";
    std::string text = quelm_test::read_file(dir + name + ".sample");
    ASSERT_FALSE(text.empty());
    std::string got = render_codes(text, colouring(m, text, id++));
    std::string want = quelm_test::read_file(dir + name + ".golden");
    if (got != want) {
      std::string out = std::string(QUELM_BINARY_DIR) + "/" + name + ".golden";
      quelm_test::write_file(out, got);
      ADD_FAILURE() << "colouring of " << name << ".sample differs from its golden file; the new "
                    << "one is " << out << ":\n"
                    << got;
    }
  }
}

// ---- The rc file ----

TEST_F(ModeRegistry, AMissingRcFileIsWrittenFromTheBuiltInTextWithTheSameBytes) {
  std::string dir = quelm_test::make_temp_dir("rc");
  std::string rc = dir + "/.quelmrc";
  EXPECT_FALSE(QuelmEdit::load_prefs(rc.c_str()));
  EXPECT_EQ(err(), "No configuration file has been found;\nA standard one has been written in: '" +
                       rc + "'\n");
  EXPECT_FALSE(QuelmMode::syntax_error);
  EXPECT_EQ(quelm_test::read_file(rc), builtin_text());
  EXPECT_EQ(registered(), BUILTIN_MODES);
  EXPECT_STREQ(QuelmMode::included_files[0], rc.c_str());

  // The next start reads the file that is there now, silently.
  process_state::reset_for_tests(process_state::CONFIGURATION);
  EXPECT_TRUE(QuelmEdit::load_prefs(rc.c_str()));
  EXPECT_EQ(err(), "");
  EXPECT_EQ(registered(), BUILTIN_MODES);
}

TEST_F(ModeRegistry, AnExistingRcFileIsReadAndNeverRewritten) {
  std::string dir = quelm_test::make_temp_dir("rc");
  std::string rc = dir + "/.quelmrc";
  const std::string mine =
      "styles = LineCommentStyle, BlockCommentStyle\nfontsize = 19\n"
      "defmode Text {\n suffix = *.txt\n}\ndefmode Text {\n suffix = *.text\n}\n";
  ASSERT_TRUE(quelm_test::write_file(rc, mine));
  EXPECT_TRUE(QuelmEdit::load_prefs(rc.c_str()));
  EXPECT_EQ(quelm_test::read_file(rc), mine);
  EXPECT_EQ(registered(), (std::vector<std::string>{"Fundamental", "Text", "Text-1"}));
  EXPECT_EQ(QuelmWidget::default_font_size, 19);
}

TEST_F(ModeRegistry, WithoutAnRcPathNothingIsWritten) {
  std::string dir = quelm_test::make_temp_dir("norc");
  QuelmWidget::home_dir = dir;
  QuelmEdit::no_quelmrc = true;
  EXPECT_TRUE(
      QuelmEdit::load_prefs(QuelmEdit::no_quelmrc ? nullptr : QuelmEdit::rc_file_path().c_str()));
  QuelmEdit::no_quelmrc = false;
  struct stat st;
  EXPECT_NE(stat((dir + "/.quelmrc").c_str(), &st), 0);
  EXPECT_EQ(registered(), BUILTIN_MODES);

  // Where the rc file is: .quelmrc, or .quelmrc-debug in debug runs.
  EXPECT_EQ(QuelmEdit::rc_file_path(), dir + "/.quelmrc");
  QuelmWidget::debug_mode = true;
  EXPECT_EQ(QuelmEdit::rc_file_path(), dir + "/.quelmrc-debug");
}

// ---- Registration ----

TEST_F(ModeRegistry, DuplicateNamesShareOneCounterAndNextModeCycles) {
  QuelmEdit::load_prefs(nullptr);
  err();
  std::string text =
      "defmode Text {\n}\ndefmode Text {\n}\ndefmode C {\n}\n"
      "defmode Fundamental {\n keytable = ^Y toggle-read-only\n}\n";
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back(0);
  QuelmMode* c_before = mode("C");
  QuelmMap* old_default = QuelmWidget::default_trans_table;
  QuelmMode::anasyn(buf.data());
  EXPECT_NE(mode("Text-1"), nullptr);
  EXPECT_NE(mode("Text-2"), nullptr);
  EXPECT_NE(mode("C-3"), nullptr);
  EXPECT_EQ(QuelmEdit::n_modes, static_cast<int>(BUILTIN_MODES.size()) + 3);
  // A Fundamental block with a key table replaces slot 0 and makes its table the default; the
  // modes built before keep the old table, which stays alive.
  QuelmMode* f = QuelmEdit::the_modes[0];
  EXPECT_EQ(QuelmWidget::fundamental_mode, f);
  EXPECT_EQ(QuelmWidget::default_trans_table, f->keymap);
  EXPECT_NE(f->keymap, old_default);
  EXPECT_FALSE(f->owns_keymap);
  EXPECT_EQ(c_before->keymap, mode("C")->keymap);
  EXPECT_NE(binding(old_default, "^A")->function, nullptr);

  EXPECT_EQ(QuelmEdit::next_mode(QuelmEdit::the_modes[0]), QuelmEdit::the_modes[1]);
  EXPECT_EQ(QuelmEdit::next_mode(QuelmEdit::the_modes[QuelmEdit::n_modes - 1]),
            QuelmEdit::the_modes[0]);
  EXPECT_EQ(QuelmEdit::next_mode(QuelmWidget::mono_mode), QuelmEdit::the_modes[0]);
  EXPECT_EQ(QuelmEdit::name2mode("Tex"), nullptr);  // exact names only
}

TEST_F(ModeRegistry, AFullRegistryEndsTheProgram) {
  QuelmEdit::load_prefs(nullptr);
  err();
  static std::vector<std::string> names;
  for (int i = 0; i < QuelmEdit::MAX_MODES; i++) names.push_back("M" + std::to_string(i));
  ::testing::internal::GetCapturedStderr();  // a death test reads the child's stderr itself
  EXPECT_EXIT(
      {
        for (int i = 0; i < QuelmEdit::MAX_MODES; i++)
          QuelmEdit::add_mode(new QuelmMode(names[i].c_str()));
      },
      ::testing::ExitedWithCode(1), "Too much modes defined \\(max = 64\\)");
  ::testing::internal::CaptureStderr();
}

// ---- Mode choice ----

TEST_F(ModeRegistry, ChoiceBySuffixMagicAndPriority) {
  QuelmEdit::load_prefs(nullptr);
  err();
  struct Case {
    const char* name;
    std::string head;
    const char* chosen;
  } cases[] = {
      {"/src/a.c", "int x;\n", "C"},
      {"/src/a.cc", "", "C++"},
      {"/src/a.cc.gz", "", "C++"},  // .gz after each pattern of the list
      {"/src/a.h.gz", "class A {\n", "C++"},
      // *.h: C and C++ both match; the magic keeps the one whose pattern is in the head.
      {"/src/a.h", "class A {\n};\n", "C++"},
      {"/src/a.h", "  char c;\n", "C"},
      // Neither magic matches: both stay, equal priorities, the later one wins.
      {"/src/a.h", "int x;\n", "C++"},
      // Text and German match .txt: without a spelling contest, Text's stronger priority.
      {"/doc/a.txt", "hello\n", "Text"},
      {"/doc/TODO", "x\n", "Text"},
      {"/src/Makefile", "all:\n", "Makefile"},
      // No suffix: the magic of the head.
      {"/bin/script", "#!/bin/bash\necho\n", "Shell"},
      {"/bin/script", "#!/bin/csh\n", "C-Shell"},  // both match; priority 4 wins
      {"/doc/page", "<?xml version=\"1.0\"?>\n", "XML"},
      {"/doc/paper", "\\documentclass{article}\n\\begin {document}\n", "LaTex"},
      {"/doc/nothing", "plain words\n", "(first)"},
  };
  for (const Case& c : cases) EXPECT_EQ(choose(c.name, c.head), c.chosen) << c.name;
  // Without a head no magic is tried.
  EXPECT_EQ(choose("/bin/script", "", false), "(first)");
}

TEST_F(ModeRegistry, MagicLineRanges) {
  bool ranged = true;
  std::string head = "first line\nsecond line\nthird\n";
  auto h = reinterpret_cast<const unsigned char*>(head.data());
  const unsigned char* e = h + head.size();
  EXPECT_EQ(re_search("second", h, e, ranged), 11);
  EXPECT_FALSE(ranged);
  EXPECT_EQ(re_search("1:second", h, e, ranged), -1);  // the first line only
  EXPECT_TRUE(ranged);
  EXPECT_EQ(re_search("2:^second", h, e, ranged), 11);
  EXPECT_EQ(re_search("1,2:third|line$", h, e, ranged), 6);
  EXPECT_EQ(re_search("3,9:^t", h, e, ranged), 23);
  EXPECT_EQ(re_search("zzz||first", h, e, ranged), 0);  // an empty pattern matches nothing
  EXPECT_EQ(re_search("x\\(", h, e, ranged), -1);       // does not compile
  err();
  EXPECT_EQ(re_search("3,2:third", h, e, ranged), -1);
  EXPECT_EQ(err(), "magic: empty range '3,2:third'\n");
}

TEST_F(ModeRegistry, SpellingScoresWithinFourPointsFallBackToPriorities) {
  QuelmMode a("A"), b("B");
  a.priority = 6;
  b.priority = 5;
  struct {
    float sa, sb;
    const char* first;
  } cases[] = {{10.0f, 12.5f, "B"}, {10.0f, 14.5f, "A"}, {20.0f, 10.0f, "B"}, {3.0f, 3.0f, "B"}};
  for (const auto& c : cases) {
    a.score = c.sa;
    b.score = c.sb;
    EXPECT_STREQ(pick_by_score({&a, &b})->name, c.first) << c.sa << " " << c.sb;
    EXPECT_STREQ(pick_by_score({&b, &a})->name, c.first) << c.sa << " " << c.sb;
  }
  EXPECT_EQ(score_comp(&a, &b), 1);  // equal scores: the priorities
}

}  // namespace
