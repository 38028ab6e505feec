// The command table, name look-up, argument cleaning, and key tables built from binding texts.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "support/key_names.h"
#include "support/test_env.h"
#include "widget/QuelmWidget.h"

namespace {

using W = QuelmWidget;
// Some command names are also the names of other members: name the command overload.
#define FN(name) static_cast<CommandFn>(&QuelmWidget::name)

// Each suite aliased to this fixture (CommandTable and KeyTables) builds the command table once,
// before its first test. Every look-up, key table and wall chart below is checked against that
// table.
struct TableFixture : ::testing::Test {
  static void SetUpTestSuite() { W::init_command_table(); }
};

// The sub-table is the argument of a key bound to the prefix command. The result is nullptr when
// the key is bound to anything else, or when the code is outside the table, because at() then
// returns nullptr.
const QuelmMap* sub_table(const QuelmMap* t, int code) {
  const KeyCommand* k = t->at(code);
  if (!k || k->function != FN(prefix)) return nullptr;
  return static_cast<const QuelmMap*>(k->arg);
}

// at() is not checked here, so code must be a key inside the table. The argument is read as a C
// string, or nullptr when the key has none.
const char* arg_of(const QuelmMap* t, int code) {
  return static_cast<const char*>(t->at(code)->arg);
}

// Applies a text and returns what the table reported on standard error.
std::string apply(const char* text, QuelmMap* t) {
  ::testing::internal::CaptureStderr();
  // Capture starts before the call so that every message about a bad line is collected. An empty
  // result means every line was accepted.
  W::override_keymap(text, t);
  return ::testing::internal::GetCapturedStderr();
}

// Tables from make_keymap and duplicate_keymap are given back through delete_keymap, not plain
// delete.
struct MapDeleter {
  void operator()(QuelmMap* t) const { W::delete_keymap(t); }
};
using MapPtr = std::unique_ptr<QuelmMap, MapDeleter>;

}  // namespace

using CommandTable = TableFixture;
using KeyTables = TableFixture;

TEST_F(CommandTable, HashValues) {
  // These fixed values tie the hash to the table layout. A negative length gives 11, the same
  // value as an empty name.
  EXPECT_EQ(W::hash("forward-char", 12), 363);
  EXPECT_EQ(W::hash("abc", 3), 277);
  EXPECT_EQ(W::hash("", 0), 11);
  EXPECT_EQ(W::hash("abc", -1), 11);
  // Bytes above 127 count as negative and the result still lands in the table.
  int h = W::hash("\xff\xfe\x80", 3);
  // Whatever the sign of the bytes, the value must be a valid index into hashtable.
  EXPECT_GE(h, 0);
  EXPECT_LT(h, W::HASH_SIZE);
}

TEST_F(CommandTable, RowsNamesAndHelp) {
  int n = 0;
  std::set<std::string> names;
  // These five commands must have an empty help text. Every other row needs a non-empty one, and
  // no row may have a null help pointer.
  const std::set<std::string> no_help = {"insert-string", "insert-numarg", "undo-history", "debug",
                                         "key-stroke"};
  for (const CommandEntry* row = W::all_cmd; row->name; row++, n++) {
    EXPECT_TRUE(names.insert(row->name).second) << "duplicate " << row->name;
    // Only these two rows have no function. Every other row must have one.
    bool handler_row = !strcmp(row->name, "insert-emoji") || !strcmp(row->name, "insert-symbol");
    EXPECT_EQ(row->function == nullptr, handler_row) << row->name;
    ASSERT_NE(row->help, nullptr) << row->name;
    EXPECT_EQ(*row->help == '\0', no_help.count(row->name) == 1) << row->name;
  }
  // N_COMMANDS counts the named rows. The row at that index is the terminator, with a null
  // function and a null help.
  EXPECT_EQ(n, W::N_COMMANDS);
  EXPECT_EQ(W::all_cmd[W::N_COMMANDS].function, nullptr);
  EXPECT_EQ(W::all_cmd[W::N_COMMANDS].help, nullptr);
  // A few fixed places that key tables, macros and the manual rely on.
  EXPECT_STREQ(W::all_cmd[0].name, "forward-char");
  // A command name need not match its function's name. For example, insert-string runs
  // insert_chars and unbound-command runs invalid_command.
  EXPECT_STREQ(W::all_cmd[32].name, "insert-string");
  EXPECT_EQ(W::all_cmd[32].function, FN(insert_chars));
  EXPECT_STREQ(W::all_cmd[64].name, "expand-alias");
  EXPECT_STREQ(W::all_cmd[95].name, "default-search");
  EXPECT_EQ(W::all_cmd[95].function, FN(default_forward_search_cmd));
  EXPECT_STREQ(W::all_cmd[137].name, "unbound-command");
  EXPECT_EQ(W::all_cmd[137].function, FN(invalid_command));
  EXPECT_STREQ(W::all_cmd[143].name, "toggle-read-only");
}

// Each name must come back to its own row. With the lookup-only flag off, intern returns the slot
// holding it.
TEST_F(CommandTable, EveryNameFindsItsOwnRowWithin4Probes) {
  for (const CommandEntry* row = W::all_cmd; row->name; row++) {
    int n = static_cast<int>(strlen(row->name));
    const CommandEntry** slot = W::intern(row->name, n, false);
    ASSERT_NE(slot, nullptr) << row->name;
    EXPECT_EQ(*slot, row) << row->name;
    int probes = 1;
    // The walk copies the probe order: start at the hash and step by 41 modulo 512. A name hashing
    // to 363 tries 363, 404, 445 and 486, so a fifth probe fails the test.
    for (int h = W::hash(row->name, n); W::hashtable[h] != row; h = (h + 41) % 512) probes++;
    EXPECT_LE(probes, 4) << row->name;
    // With lookup-only on, only rows with a function and without HIDDEN must be found. They come
    // back through the same slot.
    if (row->function && !(row->kinds & CommandKind::HIDDEN)) {
      EXPECT_EQ(W::intern(row->name, n, true), slot) << row->name;
    }
  }
}

TEST_F(CommandTable, NamesThatMustNotBeFound) {
  // None of these may match: prefixes of real names, a trailing space, an extra letter, a
  // different case, the two rows without a function, and prefix.
  for (const char* name :
       {"", "ta", "pro", "find-open", "forward-char ", "forward-charx", "Forward-char",
        "insert-emoji", "insert-symbol", "prefix", "no-such-command"})
    EXPECT_EQ(W::intern(name, static_cast<int>(strlen(name)), true), nullptr) << name;
  // The given length, not the NUL, decides what is compared. A length of 0 or 7 asks for "" or
  // "forward". A NUL inside the length makes the text no name at all.
  EXPECT_EQ(W::intern("forward-char", 0, true), nullptr);
  EXPECT_EQ(W::intern("forward-char", 7, true), nullptr);  // "forward" alone
  EXPECT_EQ(W::intern(nullptr, 3, true), nullptr);
  EXPECT_EQ(W::intern("yank\0xyz", 8, true), nullptr);  // a NUL inside is no name
  // The prefix of a longer text is found when its length is given.
  const CommandEntry** slot = W::intern("yank-previous", 4, true);
  ASSERT_NE(slot, nullptr);
  EXPECT_STREQ((*slot)->name, "yank");
  // Without the lookup-only flag an absent name gives a free slot.
  const CommandEntry** free_slot = W::intern("no-such-command", 15, false);
  ASSERT_NE(free_slot, nullptr);
  EXPECT_EQ(*free_slot, nullptr);
}

TEST_F(CommandTable, CommandRowOfAFunction) {
  // command_row maps a function back to its row. Even prefix, which cannot be bound by name, has
  // one. A null function gives nullptr.
  EXPECT_STREQ(W::command_row(FN(load_file_cmd))->name, "load-file");
  EXPECT_STREQ(W::command_row(FN(invalid_command))->name, "unbound-command");
  EXPECT_STREQ(W::command_row(FN(prefix))->name, "prefix");
  EXPECT_EQ(W::command_row(nullptr), nullptr);
}

// What a command is (recorded or not, a search...) is read from its row by its function: a
// function in two rows would have the kinds of the first only.
TEST_F(CommandTable, KindsAreReadFromTheOneRowOfAFunction) {
  // Every function must appear in exactly one row. command_kinds must then report that row's
  // kinds.
  for (const CommandEntry* row = W::all_cmd; row->name; row++) {
    if (!row->function) continue;
    EXPECT_EQ(W::command_row(row->function), row) << row->name << " shares its function";
    EXPECT_EQ(W::command_kinds(row->function), row->kinds) << row->name;
  }
  // A zero result for a null function means no kind. The default search command is not marked
  // SEARCH, although the backward regexp search is.
  EXPECT_TRUE(W::command_kinds(FN(prefix)) & CommandKind::LEADS_SEQUENCE);
  EXPECT_EQ(W::command_kinds(nullptr), 0u);
  EXPECT_TRUE(W::command_kinds(FN(backward_regexp_search)) & CommandKind::SEARCH);
  EXPECT_FALSE(W::command_kinds(FN(default_forward_search_cmd)) & CommandKind::SEARCH);
  EXPECT_TRUE(W::command_kinds(FN(start_macro_learn)) & CommandKind::NOT_RECORDED);
}

TEST_F(CommandTable, ArgumentWords) {
  // cmd_args holds exactly these five words in this order, followed by a null end marker.
  const char* expected[] = {"from_alias_table", "C-style", "clipboard", "selection", "awm"};
  for (int i = 0; i < 5; i++) EXPECT_STREQ(W::cmd_args[i], expected[i]);
  EXPECT_EQ(W::cmd_args[5], nullptr);
}

// The cases fix get_arg's behaviour by example. Leading spaces and tabs are dropped. A quoted word
// is returned without its quotes, and text after the closing quote is dropped. Input with nothing
// to strip comes back as it was: "x\"" stays "x\"" and a lone space stays " ". After leading
// blanks, "a\"b\"c" stops at the first quote and gives "a".
TEST_F(CommandTable, ArgumentCleaning) {
  struct Case {
    const char* arg;
    const char* cleaned;
  } cases[] = {
      {"clipboard", "clipboard"},
      {"\"clipboard\"", "clipboard"},
      {" \t\"selection\" rest", "selection"},
      {" ", " "},
      {"\"", "\""},
      {"x\"", "x\""},
      {"  abc", "abc"},
      {" \"", ""},
      {"", ""},
      {"\t\ta\"b\"c", "a"},
  };
  for (const Case& c : cases) {
    // The owned copy shows that get_arg leaves the argument's characters unchanged.
    std::string owned = c.arg;
    EXPECT_EQ(W::get_arg(owned.c_str()), c.cleaned) << c.arg;
    EXPECT_EQ(owned, c.arg) << "the argument itself must not change";
  }
  // An argument made from a key code reads as an empty string. Yet arg_is with "" is false for it,
  // so a key argument never equals a word.
  EXPECT_EQ(W::get_arg(CommandArg::from_key(quelm_test::TAB)), "");
  EXPECT_TRUE(W::arg_is("\"clipboard\"", "clipboard"));
  EXPECT_FALSE(W::arg_is("clipboard2", "clipboard"));
  EXPECT_FALSE(W::arg_is(CommandArg::from_key(0), ""));
}

TEST_F(KeyTables, DefaultTextsBindOnlyRealCommands) {
  // Both built-in binding texts must name only commands found by lookup-only intern. Every key
  // sequence must parse, and applying either text to a fresh table must print nothing.
  for (const char* text : {W::fundamental_keymap, W::mono_keymap}) {
    std::vector<BindingLine> lines = parse_binding_text(text, strlen(text));
    EXPECT_GT(lines.size(), 50u);
    for (const BindingLine& line : lines) {
      EXPECT_NE(W::intern(line.command.c_str(), static_cast<int>(line.command.size()), true),
                nullptr)
          << line.command;
      std::vector<int> codes;
      size_t bad = 0;
      EXPECT_TRUE(read_key_sequence(line.keys.data(), line.keys.size(), codes, bad)) << line.keys;
    }
    MapPtr t(W::make_keymap(""));
    EXPECT_EQ(apply(text, t.get()), "");
  }
  // Setting up the fixture leaves both default tables built.
  ASSERT_NE(W::default_trans_table, nullptr);
  ASSERT_NE(W::mono_trans_table, nullptr);
}

TEST_F(KeyTables, DefaultTable) {
  MapPtr t(W::make_keymap(""));
  // A fresh table binds printable ASCII 32 to 126 and codes 161 to 255 to self_insert. Every other
  // key is bound to invalid_command, and no key has an argument.
  for (int c = 0; c < KeyCodes::N_KEYS; c++) {
    bool insert = (c >= 32 && c <= 126) || (c >= 161 && c <= 255);
    EXPECT_EQ(t->keys[c].function, insert ? FN(self_insert) : FN(invalid_command)) << c;
    EXPECT_EQ(t->keys[c].arg, nullptr);
  }
  // Codes 368 and -1 lie outside the table, so at() gives nullptr rather than a key.
  EXPECT_EQ(t->at(368), nullptr);
  EXPECT_EQ(t->at(-1), nullptr);
}

TEST_F(KeyTables, FundamentalSamples) {
  const QuelmMap* t = W::default_trans_table;
  EXPECT_EQ(t->keys[1].function, FN(beginning_of_line));
  // Codes 145 and 147 run the same function and differ only by their argument, "-" or "+".
  EXPECT_EQ(t->keys[145].function, FN(reindent));
  EXPECT_STREQ(arg_of(t, 145), "-");
  EXPECT_STREQ(arg_of(t, 147), "+");
  EXPECT_EQ(t->keys['C' + 256].function, FN(copy_cmd));
  EXPECT_EQ(t->keys[256 + 'S' - 'A'].function, FN(backward_search_cmd));
  EXPECT_EQ(t->keys[134].function, FN(beginning_of_buffer));
  const QuelmMap* x = sub_table(t, 24);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->keys[6].function, FN(load_file_cmd));
  EXPECT_EQ(x->keys[int('(')].function, FN(start_macro_learn));
  // Keys of a sub-table that are not bound fall back to invalid_command, not self_insert.
  EXPECT_EQ(x->keys[int('a')].function, FN(invalid_command));
  const QuelmMap* esc = sub_table(t, 27);
  ASSERT_NE(esc, nullptr);
  // Esc $ and Esc % share query_replace. Only the "regexpr" argument tells them apart.
  EXPECT_EQ(esc->keys[int('$')].function, FN(query_replace));
  EXPECT_STREQ(arg_of(esc, '$'), "regexpr");
  EXPECT_EQ(esc->keys[int('%')].function, FN(query_replace));
  EXPECT_EQ(esc->keys[int('%')].arg, nullptr);
  EXPECT_EQ(esc->keys[27].function, FN(show_help));
  EXPECT_EQ(esc->keys[int('W')].function, FN(copy_top_kstack));
  EXPECT_EQ(esc->keys[int('w')].function, FN(copy_point_mark));
  const QuelmMap* m = W::mono_trans_table;
  EXPECT_EQ(m->keys[int('\'')].function, FN(replace_char));
  // The replace_char arguments are compared byte for byte.
  EXPECT_STREQ(arg_of(m, '\''),
               "e\xe9\xe9"
               "eE\xc9\xc9"
               "E'\xbb\xbb'");
  EXPECT_STREQ(arg_of(m, '`'),
               "e\xe8\xe8"
               "eE\xc8\xc8"
               "Ea\xe0\xe0"
               "aA\xc0\xc0"
               "Au\xf9\xf9"
               "uU\xd9\xd9"
               "U`\xab\xab`");
  EXPECT_EQ(m->keys[13].function, FN(key_stroke));
  EXPECT_EQ(m->keys[256 + 'Z' - 'A'].function, FN(key_stroke));
  EXPECT_EQ(sub_table(m, 27)->keys[int('v')].function, FN(key_stroke));
}

TEST_F(KeyTables, PrefixMadeFromAKey) {
  MapPtr t(W::make_keymap("^X^F load-file\n"));
  const QuelmMap* x = sub_table(t.get(), 24);
  ASSERT_NE(x, nullptr);
  // A sub-table made for ^X^F binds only code 6. Every other second key runs invalid_command.
  for (int c = 0; c < KeyCodes::N_KEYS; c++)
    EXPECT_EQ(x->keys[c].function, c == 6 ? FN(load_file_cmd) : FN(invalid_command)) << c;

  // A bound key that becomes a prefix keeps its command for the other second keys.
  MapPtr k(W::make_keymap("^K kill-end-of-line(x)\n^K^A beginning-of-line\n"));
  const QuelmMap* ks = sub_table(k.get(), 11);
  ASSERT_NE(ks, nullptr);
  EXPECT_EQ(ks->keys[1].function, FN(beginning_of_line));
  EXPECT_EQ(ks->keys[2].function, FN(kill_lines));
  EXPECT_EQ(ks->keys[2].arg, nullptr);

  // Rebinding the key alone frees its sub-table (the leak checker sees it otherwise).
  EXPECT_EQ(apply("^K kill-end-of-line\n", k.get()), "");
  EXPECT_EQ(k->keys[11].function, FN(kill_lines));
  EXPECT_EQ(k->keys[11].arg, nullptr);

  // Three keys deep.
  MapPtr d(W::make_keymap("^X^Aq yank\n"));
  const QuelmMap* d1 = sub_table(d.get(), 24);
  ASSERT_NE(d1, nullptr);
  const QuelmMap* d2 = sub_table(d1, 1);
  ASSERT_NE(d2, nullptr);
  EXPECT_EQ(d2->keys[int('q')].function, FN(yank_cmd));
}

TEST_F(KeyTables, ArgumentsAndLines) {
  MapPtr t(
      W::make_keymap("^A insert-string(a\\)b)\n"
                     "^B insert-string(f(1))\n"
                     "^C insert-string()\n"
                     "  ^D   insert-string   (x y)  ignored\n"
                     "\n"
                     "^E forward-char"));  // no final newline
  // A backslash keeps a ')' inside the argument. The first bare ')' ends it, so "f(1))" gives
  // "f(1". Empty parentheses give "", not nullptr.
  EXPECT_STREQ(arg_of(t.get(), 1), "a)b");
  EXPECT_STREQ(arg_of(t.get(), 2), "f(1");
  EXPECT_STREQ(arg_of(t.get(), 3), "");
  // Leading blanks, blanks before '(' and text after ')' are all allowed. A blank line is skipped,
  // and the last line is applied even without a final newline.
  EXPECT_STREQ(arg_of(t.get(), 4), "x y");
  EXPECT_EQ(t->keys[5].function, FN(forward_char));
  // Rebinding without parentheses drops the old argument.
  EXPECT_EQ(apply("^A insert-string\n", t.get()), "");
  EXPECT_EQ(t->keys[1].arg, nullptr);
}

TEST_F(KeyTables, BadLinesAreReportedAndSkipped) {
  MapPtr t(W::make_keymap(""));
  // A bad key is quoted in the message, and the line binds nothing. For example, ^a does not fall
  // back to ^@ and creates no ^X prefix.
  EXPECT_EQ(apply("^a forward-char\n", t.get()), "Invalid key specification: '^a'\n");
  EXPECT_EQ(t->keys[0].function, FN(invalid_command));  // not ^@
  EXPECT_EQ(apply("^X^a forward-char\n", t.get()), "Invalid key specification: '^a'\n");
  EXPECT_EQ(t->keys[24].function, FN(invalid_command));  // no prefix made
  // Unknown, function-less and prefix names are rejected alike. A line with no command reports an
  // empty name, and the key stays invalid_command.
  EXPECT_EQ(apply("^A no-such-command\n", t.get()),
            "Unknown command 'no-such-command' for key '^A'\n");
  EXPECT_EQ(apply("^A ta\n", t.get()), "Unknown command 'ta' for key '^A'\n");
  EXPECT_EQ(apply("^A insert-emoji\n", t.get()), "Unknown command 'insert-emoji' for key '^A'\n");
  EXPECT_EQ(apply("^A prefix\n", t.get()), "Unknown command 'prefix' for key '^A'\n");
  EXPECT_EQ(apply("^A\n", t.get()), "Unknown command '' for key '^A'\n");
  EXPECT_EQ(t->keys[1].function, FN(invalid_command));
  // A lone $ is not a key.
  EXPECT_EQ(apply("$ forward-char\n", t.get()), "Invalid key specification: '$'\n");
}

TEST_F(KeyTables, LongTextsAreNotCut) {
  std::string text;
  // 2000 lines of 16 bytes make 32000 bytes. The last line must still be applied, and a 20000-byte
  // argument must be kept whole.
  for (int i = 0; i < 2000; i++) text += "^A forward-char\n";
  text += "^B backward-char\n";
  ASSERT_GT(text.size(), 10240u);
  MapPtr t(W::make_keymap(text.c_str()));
  EXPECT_EQ(t->keys[2].function, FN(backward_char));
  std::string long_arg(20000, 'a');
  MapPtr u(W::make_keymap(("^A insert-string(" + long_arg + ")\n").c_str()));
  EXPECT_EQ(arg_of(u.get(), 1), long_arg);
}

TEST_F(KeyTables, DeepDuplicateIsIndependent) {
  // The copy is deep: it has the same functions, but its own sub-tables and argument strings.
  MapPtr copy(W::duplicate_keymap(W::default_trans_table));
  const QuelmMap* orig = W::default_trans_table;
  for (int c = 0; c < KeyCodes::N_KEYS; c++)
    EXPECT_EQ(copy->keys[c].function, orig->keys[c].function);
  ASSERT_NE(sub_table(copy.get(), 27), nullptr);
  EXPECT_NE(sub_table(copy.get(), 27), sub_table(orig, 27));
  EXPECT_NE(arg_of(copy.get(), 145), arg_of(orig, 145));
  EXPECT_STREQ(arg_of(copy.get(), 145), "-");
  std::string before = W::keymap_to_string(orig);
  EXPECT_EQ(W::keymap_to_string(copy.get()), before);
  // Changing the copy must leave the original untouched. This covers rebinding Esc $, ^< and ^X,
  // the last of which drops the copy's prefix.
  EXPECT_EQ(apply("$E\\$ forward-char\n^< yank\n^X kill-end-of-line\n", copy.get()), "");
  EXPECT_EQ(W::keymap_to_string(orig), before);
  EXPECT_STREQ(arg_of(sub_table(orig, 27), '$'), "regexpr");
  EXPECT_NE(sub_table(orig, 24), nullptr);
}

TEST_F(KeyTables, WallChart) {
  MapPtr t(
      W::make_keymap("^A beginning-of-line\n"
                     "^< re-indent(-)\n"
                     "^S default-search\n"
                     "^X^F load-file\n"
                     "^Xp toggle-pane(x)\n"
                     "$E< beginning-of-buffer\n"
                     "$E^M load-macro\n"
                     "@A copy-buffer\n"));
  // Key names are padded to 18 columns, and an argument follows in parentheses. Single keys come
  // first, then a blank line and the ^X keys, then a blank line and the Esc keys. The ^S
  // default-search binding is not listed.
  EXPECT_EQ(W::keymap_to_string(t.get()),
            "^A                beginning-of-line\n"
            "^<                re-indent (-)\n"
            "Meta-A            copy-buffer\n"
            "\n"
            "^X^F              load-file\n"
            "^Xp               toggle-pane (x)\n"
            "\n"
            "Esc ^M            load-macro\n"
            "Esc <             beginning-of-buffer\n");
  // The Fundamental chart must contain these lines. It must never list self-insert or
  // unbound-command.
  std::string chart = W::keymap_to_string(W::default_trans_table);
  for (const char* line :
       {"^@                set-the-mark\n", "^>                re-indent (+)\n",
        "Shift-^A          beginning-of-folded-line\n", "Meta-W            close-window\n",
        "^X^F              load-file\n", "^X#               insert-line-number\n",
        "Esc Esc           show-help\n", "Esc $             query-replace (regexpr)\n",
        "Esc ~             unmodify-buffer\n", "End               end-of-buffer\n"})
    EXPECT_NE(chart.find(line), std::string::npos) << line;
  EXPECT_EQ(chart.find("self-insert"), std::string::npos);
  EXPECT_EQ(chart.find("unbound-command"), std::string::npos);
}

// function_to_key joins every key of a function with ", ". Single keys come before ^X and Esc
// sequences, and '<' and '>' are written as &lt; and &gt;. An empty result means no key is listed.
TEST_F(KeyTables, FunctionToKeyForFundamental) {
  struct Case {
    CommandFn fn;
    const char* keys;
  } cases[] = {
      {FN(load_file_cmd), "Meta-O, ^X^F"},
      {FN(alternate_spelling), "Esc ^I, Esc j"},
      {FN(save_macro), "^X^M"},
      {FN(load_macro), "Esc ^M"},
      {FN(show_help), "Meta-H, Esc Esc"},
      {FN(query_replace), "Esc $, Esc %"},
      {FN(delete_char_cmd), "^D, Delete"},
      {FN(undo), "^_, ^-"},
      {FN(reindent), "^&lt;, ^&gt;"},
      {FN(beginning_of_buffer), "Home, Esc &lt;"},
      {FN(multiplier), "^U, Esc 1, Esc 2, Esc 3, Esc 4, Esc 5, Esc 6, Esc 7, Esc 8, Esc 9"},
      {FN(new_line), "Return"},
      {FN(tabulation), "Tab"},
      {FN(self_insert), ""},
      {FN(invalid_command), ""},
      {FN(exec_user_cmd), ""},
      {FN(default_forward_search_cmd), ""},
      {FN(debug), ""},
  };
  // command_row is used for the message, so every function in the cases must have a row.
  for (const Case& c : cases)
    EXPECT_EQ(W::function_to_key(W::default_trans_table, c.fn), c.keys)
        << W::command_row(c.fn)->name;
}

// The whole wall chart of the Fundamental table against its golden copy; on a
// difference the new text is written beside the build for review.
TEST_F(KeyTables, FundamentalWallChartGolden) {
  // The golden file is read from the test data directory and compared whole.
  std::string chart = W::keymap_to_string(W::default_trans_table);
  std::string golden = std::string(QUELM_TEST_DATA) + "/keys/fundamental_wall_chart.txt";
  if (chart != quelm_test::read_file(golden)) {
    // On a difference the chart is written beside the build, and the test fails naming both files.
    std::string actual = std::string(QUELM_BINARY_DIR) + "/fundamental_wall_chart.actual.txt";
    quelm_test::write_file(actual, chart);
    FAIL() << "the wall chart differs from " << golden << "; the new one is in " << actual;
  }
}
