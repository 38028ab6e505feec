// The prompt line: dialogs driven from timers with injected keys, completion of
// file names in a temporary directory, choices, cancel, and paths.
#include <gtest/gtest.h>

#include <pwd.h>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/logic/process_state.h"
#include "shell/FileList.h"
#include "shell/QuelmEdit.h"
#include "shell/Query.h"
#include "shell/daemon.h"
#include "support/offscreen.h"
#include "support/prompt_script.h"
#include "support/test_env.h"
#include "widget/QuelmWidget.h"

namespace {

class QueryTest : public quelm_test::PromptScript {
 protected:
  QueryTest() { file_list_height = 350; }
  std::string line() const { return q->line_text(); }
};

TEST_F(QueryTest, NumbersAcceptDigitsAndALeadingMinus) {
  struct Case {
    const char* typed;
    const char* expected;
  } cases[] = {{"-5", "-5"}, {"5-", "5"}, {"a1b2", "12"}, {"--3", "-3"}, {"", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    script({type(c.typed), ret()});
    const char* a = q->ask("Line:", NUMBER);
    EXPECT_FALSE(timed_out);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a, c.expected);
  }
  // Pasted text is filtered the same way.
  script({[this] {
            q->edit_line->insert_string(reinterpret_cast<const unsigned char*>("4x2"), 3);
            q->edit_line->change_callback(q->edit_line, 1, 3, 0);
          },
          ret()});
  EXPECT_STREQ(q->ask("Line:", NUMBER), "42");
}

TEST_F(QueryTest, TextReplacesTheSelectedInitialText) {
  script({check([this] {
            EXPECT_TRUE(q->running);
            EXPECT_EQ(line(), "old");
            EXPECT_STREQ(q->label_box->label(), "Search:");
          }),
          type("new"), ret()});
  const char* a = q->ask("Search:", TEXT, "old");
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a, "new");
  EXPECT_FALSE(q->running);
  EXPECT_EQ(line(), "");  // the line is emptied for the next dialog
}

TEST_F(QueryTest, IncrementalSeesEveryEditAndKeepsTheCursorAtTheEnd) {
  static std::vector<std::string> seen;
  seen.clear();
  q->callback = [](Query*, const char* a) { seen.push_back(a ? a : "<null>"); };
  script({type("ab"), [this] { send_key(FL_BackSpace, 0, "\b"); }, ret()});
  const char* a = q->ask("I-search:", INCREMENTAL, "x");
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a, "xa");
  EXPECT_EQ(seen, (std::vector<std::string>{"xa", "xab", "xa"}));
  q->callback = nullptr;
}

TEST_F(QueryTest, YesNoFillsInYesInItsColour) {
  unsigned colour = 0;
  script({check([&] { colour = q->label_box->labelcolor(); }), ret()});
  EXPECT_TRUE(q->ask_yes_no("Some editing buffers are modified, continue? [Y/n]"));
  EXPECT_EQ(colour, QuelmEdit::yes_no_colour);
  EXPECT_EQ(q->label_box->labelcolor(), QuelmEdit::gui_foreground);

  struct Case {
    const char* typed;
    bool yes;
  } cases[] = {{"n", false}, {"yes", true}, {"Yep", true}, {"sure", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    script({type(c.typed), ret()});
    EXPECT_EQ(q->ask_yes_no("Save?"), c.yes);
  }
  script({ctrl('g')});
  EXPECT_FALSE(q->ask_yes_no("Save?"));
}

TEST_F(QueryTest, CancelReturnsNullOrMinusOne) {
  script({type("abc"), ctrl('g')});
  EXPECT_EQ(q->ask("Text:", TEXT), nullptr);
  EXPECT_TRUE(q->cancelled);
  EXPECT_EQ(q->answer[0], 0);

  // Escape is a prefix in the line; Escape then ^G still cancels.
  script({[this] { send_key(FL_Escape, 0, "\x1b"); }, ctrl('g'),
          [this] {
            if (q->running) send_key('g', FL_CTRL);
          }});
  EXPECT_EQ(q->ask("Text:", TEXT), nullptr);
  EXPECT_FALSE(timed_out);

  const char* items[] = {"one", "two", nullptr};
  script({ctrl('g')});
  EXPECT_EQ(q->ask_index("Pick:", CHOICE, (void**)items), -1);
  EXPECT_EQ(q->result, 255);
  EXPECT_FALSE(timed_out);
}

TEST_F(QueryTest, ADialogStartedWhileOneRunsAnswersAtOnce) {
  intptr_t inner = 1, inner_index = 0;
  script({check([&] {
            inner =
                q->show("Again:", TEXT, nullptr, nullptr, false, false, nullptr, nullptr, false);
            inner_index = q->ask_index("Again:", BARE_INDEX, nullptr);
          }),
          type("x"), ret()});
  EXPECT_STREQ(q->ask("Text:", TEXT), "x");
  EXPECT_EQ(inner, 0);
  EXPECT_EQ(inner_index, -1);
}

TEST_F(QueryTest, FileNamesCompleteInADirectory) {
  std::string dir = quelm_test::make_temp_dir("complete");
  ASSERT_TRUE(quelm_test::write_file(dir + "/alpha.c", "a"));
  ASSERT_TRUE(quelm_test::write_file(dir + "/alps.txt", "a"));
  ASSERT_TRUE(quelm_test::write_file(dir + "/main.o", "a"));  // never listed
  ASSERT_EQ(mkdir((dir + "/beta").c_str(), 0700), 0);
  ASSERT_TRUE(quelm_test::write_file(dir + "/beta/gamma.h", "g"));

  // Two matches: the common prefix, and the list with both.
  script({type("a"), check([&] {
            EXPECT_EQ(line(), dir + "/alp");
            EXPECT_TRUE(list->visible());
            EXPECT_EQ(q->n_entries, 2);
          }),
          type("lph"), check([&] {
            EXPECT_EQ(line(), dir + "/alpha.c");
            EXPECT_FALSE(list->visible());
          }),
          ret()});
  const char* a = q->ask("Find file:", FILE_NAME, nullptr, dir.c_str());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(std::string(a), dir + "/alpha.c");

  // A unique directory is entered and listed (with ".."); Tab takes it; a unique file
  // confirms.
  script({type("b"), check([&] {
            EXPECT_EQ(line(), dir + "/beta/");
            EXPECT_TRUE(list->visible());
            EXPECT_EQ(q->n_entries, 2);
          }),
          type("\t"), check([&] { EXPECT_EQ(line(), dir + "/beta/"); }), type("g")});
  a = q->ask("Find file:", FILE_NAME, nullptr, dir.c_str(), nullptr, true);
  EXPECT_FALSE(timed_out);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(std::string(a), dir + "/beta/gamma.h");

  // Tab after a name is taken as '/'. (An exact-case dialog leaves its initial
  // text unselected, so the Tab goes after it.)
  script({check([&] { EXPECT_EQ(line(), dir + "/beta"); }), type("\t"),
          check([&] { EXPECT_EQ(line(), dir + "/beta/"); }), ctrl('g')});
  q->ask("Find file:", FILE_NAME, "be", dir.c_str(), nullptr, false, true);
  EXPECT_FALSE(timed_out);

  // No match leaves the line as typed; an empty answer is null; cancel is null.
  script({type("zz"), check([&] { EXPECT_EQ(line(), dir + "/zz"); }), ctrl('g')});
  EXPECT_EQ(q->ask("Find file:", FILE_NAME, nullptr, dir.c_str()), nullptr);
  // A name that matches nothing takes the list away: it showed the directory that completion
  // had entered, or names that no longer begin like the line.
  for (const char* keys : {"bx", "alpx"}) {
    SCOPED_TRACE(keys);
    script({type(std::string(keys, strlen(keys) - 1)), check([&] { EXPECT_TRUE(list->visible()); }),
            type("x"), check([&] {
              EXPECT_EQ(line(), dir + "/" + keys);
              EXPECT_FALSE(list->visible());
            }),
            ctrl('g')});
    q->ask("Find file:", FILE_NAME, nullptr, dir.c_str());
    EXPECT_FALSE(timed_out);
  }
  script({[this] {
            send_key('a', FL_CTRL);
            send_key('k', FL_CTRL);
          },
          check([&] { EXPECT_EQ(line(), ""); }), ret()});
  EXPECT_EQ(q->ask("Find file:", FILE_NAME, nullptr, dir.c_str()), nullptr);
}

// A name typed in full is the name answered. What completion adds after the typed text is
// selected: a key that agrees with it moves over it, one that disagrees replaces it, Tab
// takes it, and Return answers the line as it stands.
TEST_F(QueryTest, TypedNamesComeOutAsTyped) {
  std::string dir = quelm_test::make_temp_dir("typed");
  ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0700), 0);
  for (const char* f : {"notes.txt", "data.txt", "data.txt.gz", "main.c", "sub/inner.txt"})
    ASSERT_TRUE(quelm_test::write_file(dir + "/" + f, "x"));
  struct HomeScope {
    std::string saved = getenv("HOME") ? getenv("HOME") : "";
    ~HomeScope() { setenv("HOME", saved.c_str(), 1); }
  } home_scope;
  setenv("HOME", dir.c_str(), 1);
  struct Case {
    const char* keys;
    const char* answer;
  } names[] = {
      {"notes.txt", "notes.txt"},  // the first letter is enough to complete
      {"n", "notes.txt"},          // a prefix and Return: the completed name
      {"data.txt", "data.txt"},    // a name that begins another one
      {"data.txt.gz", "data.txt.gz"},
      {"da", "data.txt"},
      {"dx", "dx"},                        // a new name: what was added goes
      {"sub/inner.txt", "sub/inner.txt"},  // through the directory completion entered
      {"s\ti", "sub/inner.txt"},           // Tab takes the directory
      {"subtitle.txt", "subtitle.txt"},    // a new name that begins like the directory
      {"~/main.c", "main.c"},              // from the home directory
      {"~/sub/inner.txt", "sub/inner.txt"},
  };
  // Keys go through the list while it shows; a prompt without a list takes them itself.
  for (FileList* with : {list, static_cast<FileList*>(nullptr)}) {
    q->file_list = with;
    for (const Case& c : names) {
      SCOPED_TRACE(std::string(c.keys) + (with ? " (list)" : " (no list)"));
      script({type(c.keys), ret()});
      const char* a = q->ask("Open File:", FILE_NAME, nullptr, dir.c_str());
      EXPECT_FALSE(timed_out);
      ASSERT_NE(a, nullptr);
      EXPECT_EQ(std::string(a), dir + "/" + c.answer);
    }
  }
  // Tab takes the completed part and adds nothing after it; the line is answered as shown.
  struct TabCase {
    const char* keys;
    const char* line;
  } tabs[] = {{"no\t", "notes.txt"}, {"da\t", "data.txt"}, {"s\t", "sub/"}, {"sub\t", "sub/"}};
  for (FileList* with : {list, static_cast<FileList*>(nullptr)}) {
    q->file_list = with;
    for (const TabCase& c : tabs) {
      SCOPED_TRACE(std::string(c.keys) + (with ? " (list)" : " (no list)"));
      script({type(c.keys), check([&] { EXPECT_EQ(line(), dir + "/" + c.line); }), ctrl('g')});
      q->ask("Open File:", FILE_NAME, nullptr, dir.c_str());
      EXPECT_FALSE(timed_out);
    }
  }
  q->file_list = list;

  const char* items[] = {"ada", "adadelta", "data.txt", "data.txt.gz", nullptr};
  Case choices[] = {
      {"ada", "ada"},     {"adad", "adadelta"},           {"data.txt", "data.txt"},
      {"da", "data.txt"}, {"data.txt.gz", "data.txt.gz"}, {"dx", "data.txt"},  // x is refused
  };
  for (const Case& c : choices) {
    SCOPED_TRACE(c.keys);
    script({type(c.keys), ret()});
    const char* a = reinterpret_cast<const char*>(
        q->show("Pick:", CHOICE, nullptr, nullptr, false, false, nullptr, (void**)items, false));
    EXPECT_FALSE(timed_out);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a, c.answer);
  }
}

// A typed accented letter is one Latin-1 byte in the line; names on disk are UTF-8.
TEST_F(QueryTest, ATypedAccentedLetterCompletesAUtf8Name) {
  std::string dir = quelm_test::make_temp_dir("accents");
  ASSERT_TRUE(quelm_test::write_file(dir + "/caf\xc3\xa9.txt", "c"));
  ASSERT_TRUE(quelm_test::write_file(dir + "/cafard", "c"));
  auto e_acute = [this] { send_key(0xe9, 0, "\xc3\xa9"); };
  script({type("c"), check([&] {
            EXPECT_EQ(line(), dir + "/caf");
            EXPECT_EQ(q->n_entries, 2);
          }),
          type("af"), e_acute, check([&] {
            EXPECT_EQ(line(), dir + "/caf\xc3\xa9.txt");
            EXPECT_FALSE(list->visible());
          }),
          ret()});
  const char* a = q->ask("Find file:", FILE_NAME, nullptr, dir.c_str());
  EXPECT_FALSE(timed_out);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(std::string(a), dir + "/caf\xc3\xa9.txt");

  // A new name typed with an accent is answered in UTF-8.
  script({type("n"), e_acute, ret()});
  a = q->ask("Write file:", FILE_NAME, nullptr, dir.c_str());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(std::string(a), dir + "/n\xc3\xa9");
}

// A character kept as its UTF-8 bytes (長 is E9 95 B7, whose lead byte alone is é) is one
// character of the line: typed, it completes; completion never stops inside one, nor takes its
// lead byte for a Latin-1 letter; the character keys take it whole.
TEST_F(QueryTest, AKeptCharacterIsOneCharacterOfTheLine) {
  std::string dir = quelm_test::make_temp_dir("kept");
#define LONG_ "\xE9\x95\xB7"
  ASSERT_TRUE(quelm_test::write_file(dir + "/" LONG_ "\xE3\x81\x84.txt", "i"));
  ASSERT_TRUE(quelm_test::write_file(dir + "/" LONG_ "\xE3\x81\x95.txt", "sa"));
  ASSERT_TRUE(quelm_test::write_file(dir + "/egg.txt", "e"));
  auto cjk = [this] { send_key(0x1009577, 0, LONG_); };
  auto backspace = [this] { send_key(FL_BackSpace, 0, "\b"); };
  script({cjk, check([&] {
            EXPECT_EQ(line(), dir + "/" LONG_);
            EXPECT_TRUE(list->visible());
            EXPECT_EQ(q->n_entries, 2);
          }),
          type("\t"), check([&] {
            EXPECT_EQ(line(), dir + "/" LONG_);
            EXPECT_TRUE(list->visible());
          }),
          backspace, check([&] { EXPECT_EQ(line(), dir + "/"); }), type("e"),
          check([&] { EXPECT_EQ(line(), dir + "/egg.txt"); }), ctrl('g')});
  q->ask("Find file:", FILE_NAME, nullptr, dir.c_str());
  EXPECT_FALSE(timed_out);

  // Tab after a name that matches nothing leaves the line as typed.
  script({type("zz\t"), check([&] { EXPECT_EQ(line(), dir + "/zz"); }), ctrl('g')});
  q->ask("Find file:", FILE_NAME, nullptr, dir.c_str());
  EXPECT_FALSE(timed_out);

  // Motion, Delete and BackSpace over it in a plain line.
  auto ctrl = [this](char c) { return [this, c] { send_key(c, FL_CTRL); }; };
  script({type("x"), cjk, type("y"), ctrl('b'), ctrl('b'),
          check([&] { EXPECT_EQ(q->edit_line->point - q->edit_line->buf_start, 1); }), ctrl('d'),
          check([&] { EXPECT_EQ(line(), "xy"); }), cjk, ctrl('e'), backspace, backspace, ret()});
  const char* a = q->ask("Text:", TEXT);
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a, "x");

  // A choice refuses it whole: its lead byte would be the é of an item.
  const char* items[] = {"\xE9t\xE9", "abc", nullptr};
  script({cjk, check([&] { EXPECT_EQ(line(), ""); }), ctrl('g')});
  q->show("Pick:", CHOICE, nullptr, nullptr, false, false, nullptr, (void**)items, false);
  EXPECT_FALSE(timed_out);
#undef LONG_
}

TEST_F(QueryTest, TildeOrSlashFirstRestartsTheFileName) {
  std::string dir = quelm_test::make_temp_dir("tilde");
  script({type("~"), check([&] { EXPECT_EQ(line(), "~"); }), ret()});
  const char* a = q->ask("Find file:", FILE_NAME, (dir + "/old.txt").c_str(), dir.c_str());
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a, getenv("HOME"));

  script({type("/"), check([&] { EXPECT_EQ(line(), "/"); }), ctrl('g')});
  q->ask("Find file:", FILE_NAME, (dir + "/old.txt").c_str(), dir.c_str(), nullptr, false, true);
}

TEST_F(QueryTest, ListsStopAt512AndScrollWithTheKeys) {
  std::string dir = quelm_test::make_temp_dir("many");
  for (int i = 0; i < 600; i++)
    ASSERT_TRUE(
        quelm_test::write_file(dir + "/file-with-a-long-name-" + std::to_string(1000 + i), ""));
  int rows = 0, visible = 0, after_pgdn = -1, after_esc_v = -1, after_end = -1, entries = 0;
  script({type("f"), check([&] {
            entries = q->n_entries;
            rows = q->rows_per_column;
            visible = q->visible_rows;
            send_key(FL_Page_Down);
            after_pgdn = q->first_row;
            send_key(FL_Escape, 0, "\x1b");
            send_key('v');
            after_esc_v = q->first_row;
            send_key(FL_Page_Down);
            send_key(FL_End);
            after_end = q->first_row;
            send_key(FL_Home);
          }),
          ctrl('g')});
  q->ask("Find file:", FILE_NAME, nullptr, dir.c_str());
  EXPECT_EQ(entries, 512);
  ASSERT_GT(rows, visible);  // 350 pixels of list cannot show 512 names
  EXPECT_EQ(after_pgdn, visible - 1);
  EXPECT_EQ(after_esc_v, 0);
  EXPECT_EQ(after_end, rows - visible);
  EXPECT_EQ(q->first_row, 0);
  // The common prefix still covers all 600: "f1".
}

TEST_F(QueryTest, ChoicesCompleteAndRefuseACharacterThatMatchesNothing) {
  const char* items[] = {"apple", "apricot", "banana", nullptr};
  script({type("a"), check([&] {
            EXPECT_EQ(line(), "ap");
            EXPECT_TRUE(list->visible());
          }),
          type("x"), check([&] { EXPECT_EQ(line(), "ap"); }), type("pr"), check([&] {
            EXPECT_EQ(line(), "apricot");
            EXPECT_FALSE(list->visible());
          }),
          ret()});
  const char* a = reinterpret_cast<const char*>(
      q->show("Pick:", CHOICE, nullptr, nullptr, false, false, nullptr, (void**)items, false));
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a, "apricot");

  // A pasted text that matches nothing is taken back until something matches.
  script({[this] {
            q->edit_line->insert_string(reinterpret_cast<const unsigned char*>("bzzz"), 4);
            q->edit_line->change_callback(q->edit_line, 1, 4, 0);
          },
          check([&] { EXPECT_EQ(line(), "banana"); }), ctrl('g')});
  q->show("Pick:", CHOICE, nullptr, nullptr, false, false, nullptr, (void**)items, false);
}

TEST_F(QueryTest, IndexChoiceAnswersByClickOrReturn) {
  std::vector<std::string> names = {"Fundamental", "C", "Python"};
  // Return answers the first entry.
  script({ret()});
  EXPECT_EQ(QuelmWidget::window_services.prompts.choice_prompt(editor, "Select Mode:", names), 0);
  EXPECT_FALSE(timed_out);

  // A click on the third entry answers 2 (the list keeps the callers' order).
  script({[this] {
    FileList* l = list;
    int col = 2, row = 0;  // three short names: one row of three columns
    Fl::e_x = l->list_left() + 4 + col * q->cell_w + 2;
    Fl::e_y = l->y() + row * q->cell_h + 5 + q->cell_h / 2;
    Fl::e_keysym = FL_Button + 1;
    Fl::e_state = FL_BUTTON1;
    Fl::handle(FL_PUSH, win);
    Fl::e_state = 0;
    Fl::handle(FL_RELEASE, win);
  }});
  EXPECT_EQ(QuelmWidget::window_services.prompts.choice_prompt(editor, "Select Mode:", names), 2);
  EXPECT_FALSE(timed_out);
}

// An index choice shows its line: typing narrows the list (a path also by its base name),
// Return answers the entry the line selects, and a click on a narrowed list answers the
// caller's index of the entry clicked. A pick that needs one answers nothing on an empty line.
TEST_F(QueryTest, IndexChoiceNarrowsByTypingAndAnswersWhatTheLineSelects) {
  std::vector<std::string> paths = {"/d/other.txt", "/d/notes.txt", "/d/new.txt", "/e/new.txt.bak"};
  auto& s = QuelmWidget::window_services;
  struct Case {
    const char* typed;
    int answer;
  } cases[] = {{"new", 2}, {"ne", 2}, {"no", 1}, {"/d/o", 0}, {"/e/", 3}, {"o", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    bool line_shown = false;
    script({check([&] { line_shown = q->edit_line->visible(); }), type(c.typed), ret()});
    EXPECT_EQ(s.prompts.pick_prompt(editor, "History", paths), c.answer);
    EXPECT_TRUE(line_shown);
    EXPECT_FALSE(timed_out);
  }
  // "n" leaves three: Return answers none of them and the dialog stays; a click on the second
  // entry left answers its index in the caller's list.
  int listed = -1;
  script({type("n"), check([&] { listed = q->n_entries; }), ret(),
          check([&] { EXPECT_TRUE(q->running); }), [this] {
            // Three short names: one row of three columns.
            Fl::e_x = list->list_left() + 4 + 1 * q->cell_w + 2;
            Fl::e_y = list->y() + 5 + q->cell_h / 2;
            Fl::e_keysym = FL_Button + 1;
            Fl::e_state = FL_BUTTON1;
            Fl::handle(FL_PUSH, win);
            Fl::e_state = 0;
            Fl::handle(FL_RELEASE, win);
          }});
  int clicked = s.prompts.pick_prompt(editor, "History", paths);
  EXPECT_EQ(listed, 3);
  EXPECT_EQ(clicked, 2) << "the second of notes.txt, new.txt, new.txt.bak";
  // Nothing typed: a pick answers nothing; a plain choice answers the first entry.
  script({ret(), check([&] { EXPECT_TRUE(q->running); }), ctrl('g')});
  EXPECT_EQ(s.prompts.pick_prompt(editor, "History", paths), -1);
  script({ret()});
  EXPECT_EQ(s.prompts.choice_prompt(editor, "Select Mode:", paths), 0);
  EXPECT_FALSE(timed_out);
}

TEST_F(QueryTest, CipherKeyIsMaskedAndNotLeftBehind) {
  bool masked = false;
  script({check([&] { masked = q->edit_line->password_mode; }), type("s3cret"), ret()});
  const char* k = QuelmWidget::window_services.prompts.key_prompt(editor);
  ASSERT_NE(k, nullptr);
  EXPECT_STREQ(k, "s3cret");
  EXPECT_TRUE(masked);
  EXPECT_FALSE(q->edit_line->password_mode);
  EXPECT_EQ(q->answer[0], 0);
  EXPECT_EQ(line(), "");
  // A widget in a window without a prompt line gets no key.
  QuelmWidget lone(0, 0, 100, 20);
  EXPECT_EQ(QuelmWidget::window_services.prompts.key_prompt(&lone), nullptr);
}

TEST_F(QueryTest, TooLongAnAnswerIsRefusedNotCut) {
  std::string big(Query::ANSWER_SIZE + 10, 'x');
  script({[&] {
            q->edit_line->insert_string(reinterpret_cast<const unsigned char*>(big.data()),
                                        int(big.size()));
            q->edit_line->change_callback(q->edit_line, 1, int(big.size()), 0);
          },
          ret()});
  const char* a = q->ask("Text:", TEXT);
  ASSERT_NE(a, nullptr);
  EXPECT_LT(strlen(a), size_t(Query::ANSWER_SIZE));
}

TEST_F(QueryTest, ADialogEndsWhenItsWindowGoesAway) {
  // Hidden: the dialog cancels itself.
  script({type("abc"), [this] { win->hide(); }});
  EXPECT_EQ(q->ask("Text:", TEXT), nullptr);
  EXPECT_FALSE(timed_out);
  EXPECT_FALSE(q->running);
  win->show();

  // Deleted the safe way while the dialog waits: the loop notices, touches
  // nothing of the prompt, and answers as a cancel.
  script({[this] { Fl::delete_widget(win); }});
  EXPECT_EQ(q->ask_index("Index:", BARE_INDEX, nullptr), -1);
  win = nullptr;
  q = nullptr;
}

TEST_F(QueryTest, PanesFollowTheRunningAndHiddenFlags) {
  q->attach_pane(editor);
  bool running_seen = false;
  script({check([&] { running_seen = *editor->prompt_running; }), ret()});
  q->ask("Text:", TEXT);
  EXPECT_TRUE(running_seen);
  EXPECT_FALSE(*editor->prompt_running);
  EXPECT_TRUE(*editor->prompt_hidden);  // until the pane has redrawn at its new height
  editor->prompt_running = editor->prompt_hidden = nullptr;
}

TEST_F(QueryTest, PictureGridAnswersTheClickedPicture) {
  static unsigned char pixels[16 * 16 * 3];
  Fl_RGB_Image a(pixels, 16, 16, 3), b(pixels, 16, 16, 3);
  void* grid[] = {&a, &b, nullptr};
  script({[this] {
    EXPECT_TRUE(list->visible());
    EXPECT_FALSE(q->edit_line->visible());
    Fl::e_x = list->list_left() + 4 + q->cell_w + 3;  // second column
    Fl::e_y = list->y() + 5 + 3;
    Fl::e_keysym = FL_Button + 1;
    Fl::e_state = FL_BUTTON1;
    Fl::handle(FL_PUSH, win);
    Fl::e_state = 0;
    Fl::handle(FL_RELEASE, win);
  }});
  EXPECT_EQ(q->ask_index("Emoji:", IMAGE_GRID, grid), 1);
  EXPECT_TRUE(q->edit_line->visible());
  EXPECT_FALSE(list->visible());
}

TEST_F(QueryTest, HoverAndAClickOnADirectoryEntryDescend) {
  std::string dir = quelm_test::make_temp_dir("click");
  ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0700), 0);
  ASSERT_TRUE(quelm_test::write_file(dir + "/sub/inner.txt", ""));
  ASSERT_TRUE(quelm_test::write_file(dir + "/top.txt", ""));
  // Entries sorted: "..", "sub", "top.txt", one row of three columns.
  script({[&] {
            ASSERT_EQ(q->n_entries, 3);
            EXPECT_STREQ(reinterpret_cast<char*>(q->entries[1] + 1), "sub");
            int ex = list->list_left() + 4 + q->cell_w + 2, ey = list->y() + 5 + q->cell_h / 2;
            list->mouse_moved(ex, ey);
            EXPECT_EQ(FileList::prev_l, 0);
            EXPECT_EQ(FileList::prev_c, q->rows_per_column);
            list->mouse_moved(list->x() + 1, list->y() + list->h() - 2);  // over nothing
            EXPECT_EQ(FileList::prev_l, -1);
            Fl::e_x = ex;
            Fl::e_y = ey;
            Fl::e_keysym = FL_Button + 1;
            Fl::e_state = FL_BUTTON1;
            Fl::handle(FL_PUSH, win);
            Fl::e_state = 0;
            Fl::handle(FL_RELEASE, win);
          },
          check([&] {
            EXPECT_EQ(line(), dir + "/sub/");
            EXPECT_EQ(q->n_entries, 2);  // "..", "inner.txt"
          }),
          type("i")});
  const char* a = q->ask("Find file:", FILE_NAME, nullptr, dir.c_str(), nullptr, true);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(std::string(a), dir + "/sub/inner.txt");
}

// ---- The list itself ----

// Pixels of the list, drawn off screen, near the colour 0xRRGGBB00.
int count_colour(FileList* l, unsigned colour) {
  const quelm_test::Picture img = quelm_test::draw_offscreen(l);
  auto near = [colour](unsigned px) {
    for (int shift = 8; shift <= 24; shift += 8)
      if (abs(int((px >> shift) & 0xFF) - int((colour >> shift) & 0xFF)) >= 24) return false;
    return true;
  };
  // Only the first cell: the frame and the lift stay out of the count.
  Query* q = l->query;
  int x0 = l->list_left() + 4, y0 = 5, n = 0;
  for (int y = y0; y < y0 + q->cell_h && y < img.h; y++)
    for (int x = x0; x < x0 + q->cell_w - 10 && x < img.w; x++) n += near(img.at(x, y));
  return n;
}

TEST_F(QueryTest, ListColoursFollowTheThemeAndTheEntryKind) {
  Query::fsel_text_colours[3] = 0x00FF0000;  // never used: plain files take the contrast
  Query::fsel_text_colours[4] = 0xFF000000;
  const char* plain[] = {"plain.c", nullptr};
  const char* other[] = {"other.txt", nullptr};
  q->set_dialog_type(CHOICE);
  q->has_suffixes = true;
  q->suffixes = "*.c *.h";
  list->query = q;
  list->show();
  std::string prefix;

  q->items = (void**)plain;
  q->list_items(prefix);
  ASSERT_EQ(q->entries[0][0], Query::PLAIN);
  QuelmWidget::mono_background_colour = 0xFFFFFF00;  // light list
  EXPECT_GT(count_colour(list, 0x00000000), 5);
  EXPECT_EQ(count_colour(list, 0x00FF0000), 0);
  QuelmWidget::mono_background_colour = 0x20202000;  // dark list
  EXPECT_GT(count_colour(list, 0xF5F0E900), 5);
  EXPECT_EQ(count_colour(list, 0x00FF0000), 0);

  prefix.clear();
  q->items = (void**)other;
  q->list_items(prefix);
  ASSERT_EQ(q->entries[0][0], Query::UNMATCHED);
  EXPECT_GT(count_colour(list, 0xFF000000), 5);

  q->items = nullptr;
  list->hide();
}

TEST_F(QueryTest, TheLiftPagesAndTheWheelScrollsOnlyALongList) {
  list->query = q;
  q->list_w = 300;
  q->cell_h = 15;
  q->rows_per_column = 40;
  q->visible_rows = 10;
  q->n_entries = 0;  // no entry to hit: only the lift is exercised
  q->first_row = 0;
  list->resize(0, 24, 800, 160);
  int R = list->list_right();
  auto press = [&](int y) {
    Fl::e_keysym = FL_Button + 1;
    list->button_pressed(R - 10, list->y() + y);
    list->button_released(0, 0);
  };
  press(2);  // above the lift at the top: nothing
  EXPECT_EQ(q->first_row, 0);
  std::vector<int> rows;
  for (int i = 0; i < 5; i++) {
    press(list->h() - 11);  // below the lift
    rows.push_back(q->first_row);
  }
  EXPECT_EQ(rows, (std::vector<int>{9, 18, 27, 30, 30}));
  press(12);  // above it again
  EXPECT_EQ(q->first_row, 21);

  Fl::e_dy = -3;
  EXPECT_EQ(list->handle(FL_MOUSEWHEEL), 1);
  EXPECT_EQ(q->first_row, 18);
  Fl::e_dy = -100;
  list->handle(FL_MOUSEWHEEL);
  EXPECT_EQ(q->first_row, 0);

  q->rows_per_column = q->visible_rows = 10;  // everything fits
  EXPECT_EQ(list->handle(FL_MOUSEWHEEL), 0);
  Fl::e_dy = 0;
}

TEST(QueryPaths, Abspath) {
  quelmd::start_dir = "/x";
  struct Case {
    const char* dir;
    const char* name;
    const char* expected;
  } cases[] = {
      {nullptr, "a/./b/../c/", "/x/a/c"},
      {nullptr, "/x/y/../../z", "/z"},
      {nullptr, "/../a", "/a"},
      {nullptr, "[abc]", "[abc]"},
      {"/d", "e", "/d/e"},
      {"/d/", "//e//f/", "/e/f"},
      {"/", "", "/"},
      {nullptr, nullptr, "/x"},
      {"rel", "f", "/x/rel/f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dir ? c.dir : "null") + " " + (c.name ? c.name : "null"));
    const char* r = Query::abspath(c.dir, c.name);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r, c.expected);
  }
  std::string saved_home = getenv("HOME") ? getenv("HOME") : "";
  setenv("HOME", "/home/me", 1);
  EXPECT_STREQ(Query::abspath(nullptr, "~"), "/home/me");
  EXPECT_STREQ(Query::abspath(nullptr, "~/a"), "/home/me/a");
  EXPECT_STREQ(Query::abspath(nullptr, "~root/a"), "/root/a");
  // An unknown user is no expansion: the name is not turned into "/a".
  EXPECT_STREQ(Query::abspath(nullptr, "~no-such-user-q/a"), "/x/~no-such-user-q/a");
  // Without HOME, the home of the password database, as everywhere else.
  unsetenv("HOME");
  const passwd* pw = getpwuid(getuid());
  ASSERT_TRUE(pw && pw->pw_dir);
  std::string pw_home = pw->pw_dir;
  EXPECT_EQ(std::string(Query::abspath(nullptr, "~/f")), (pw_home == "/" ? "" : pw_home) + "/f");
  // Longer than a path: refused, not cut.
  std::string deep(5000, 'd');
  EXPECT_EQ(Query::abspath("/", deep.c_str()), nullptr);
  setenv("HOME", saved_home.c_str(), 1);
  process_state::reset_for_tests(process_state::START_DIR);
}

TEST(QueryPaths, PlainDirectoryListerSkipsDirectoriesAndObjects) {
  std::string dir = quelm_test::make_temp_dir("plain");
  quelm_test::write_file(dir + "/a.txt", "");
  quelm_test::write_file(dir + "/b.o", "");
  quelm_test::write_file(dir + "/.___x", "");
  mkdir((dir + "/sub").c_str(), 0700);
  std::vector<char*> names(Query::MAX_ENTRIES);
  std::vector<int> inodes(Query::MAX_ENTRIES);
  std::vector<char> pool(Query::POOL_SIZE);
  int n = Query::list_files(dir.c_str(), names.data(), inodes.data(), pool.data());
  ASSERT_EQ(n, 1);
  EXPECT_STREQ(names[0], "a.txt");
  EXPECT_EQ(Query::list_files((dir + "/none").c_str(), names.data(), inodes.data(), pool.data()),
            -1);
}

}  // namespace
