// The window, pane and view commands in real windows: reopening a closed buffer, fitting
// the window, two panes on one buffer, tabs and windows by name, and the view toggles.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>

#include <dirent.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/logic/process_state.h"
#include "modes/logic/mode_services.h"
#include "modes/logic/QuelmMode.h"
#include "shell/QuelmEdit.h"
#include "shell/tabs.h"
#include "support/built_in_prefs.h"
#include "support/stored_forms.h"
#include "support/test_env.h"
#include "support/widget_fixture.h"
#include "widget/mode_services.h"

namespace {

void* arg(const std::string& s) {
  return const_cast<char*>(s.c_str());
}

// The prompt's choice, answered by the test: the item named answer (-1 when absent).
std::string choice_answer;
std::vector<std::string> choices_offered;
int answer_choice(QuelmWidget*, const char*, const std::vector<std::string>& items) {
  choices_offered = items;
  for (size_t i = 0; i < items.size(); i++)
    if (items[i] == choice_answer) return int(i);
  return -1;
}

int config_writable_calls = 0;
void config_writable(QuelmWidget*) {
  config_writable_calls++;
}

class ViewCommands : public ::testing::Test {
 protected:
  std::string dir;
  QuelmMode* fundamental = nullptr;
  QuelmMode* c_mode = nullptr;

  void SetUp() override {
    // Panes that earlier tests left to the toolkit go now, not in the middle of this test
    // (their closing would write over the list of closed buffers).
    settle();
    QuelmWidget::last_filename.clear();
    dir = quelm_test::make_temp_dir("views");
    fundamental = quelm_test::register_built_in_fundamental();
    c_mode =
        new QuelmMode("C", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "*.c", nullptr,
                      nullptr, nullptr, nullptr, nullptr, -1, -1, -1, nullptr, nullptr, -1, -1, -1);
    QuelmEdit::add_mode(c_mode);
    install_window_services();
    QuelmWidget::window_services.prompts.choice_prompt = answer_choice;
    choice_answer.clear();
    choices_offered.clear();
    QuelmWidget::last_message.clear();
  }
  void TearDown() override {
    QuelmEdit::destroy_all_for_tests();
    process_state::reset_for_tests(process_state::MODES | process_state::DISPATCH |
                                   process_state::SERVICES);
  }
  QuelmEdit* window(int x = 10) { return new QuelmEdit(700, 500, -1, x, 10, nullptr); }
  std::string path(const std::string& name) const { return dir + "/" + name; }
  static void settle() {
    for (int i = 0; i < 5; i++) Fl::check();
  }
  static std::string text(QuelmWidget* w) {
    return std::string(reinterpret_cast<const char*>(w->buf_start),
                       size_t(w->buf_end - w->buf_start));
  }
  // Types text as the editor's commands do (one undo step per character).
  static void type(QuelmWidget* w, const std::string& s) {
    for (char c : s) w->self_insert(1, CommandArg::from_key((unsigned char)c));
  }
};

TEST_F(ViewCommands, UncloseBringsBackTextNameAndCursor) {
  QuelmEdit* e = window();
  QuelmWidget* keep = e->widget;
  QuelmWidget* w = QuelmEdit::add_tab(e->plus_button, e, nullptr);
  type(w, "hello world");
  w->goto_location(w->buf_start + 5);
  const unsigned id = w->quelm_id;
  const std::string listed = "Untitled-" + std::to_string(id);
  e->remove_tab(e->tab_of(w));
  settle();
  ASSERT_EQ(e->n_tabs(), 1);
  ASSERT_GT(QuelmWidget::last_filename.size(), size_t(id));
  EXPECT_EQ(QuelmWidget::last_filename[id], listed);

  choice_answer = listed;
  EXPECT_FALSE(keep->unclose_window(1, nullptr));
  ASSERT_EQ(e->n_tabs(), 2);
  QuelmWidget* back = e->widget;
  ASSERT_NE(back, keep);
  EXPECT_EQ(text(back), "hello world");
  EXPECT_EQ(back->file_name, nullptr);  // untitled again, not a file named "Untitled-N"
  EXPECT_EQ(back->point - back->buf_start, 5);
  EXPECT_EQ(back->quelm_id, id);
  EXPECT_EQ(QuelmWidget::last_filename[id], "");
  // Its history goes on: the typing can still be undone, letter by letter.
  EXPECT_TRUE(back->undo(1, nullptr));
  EXPECT_EQ(text(back), "hello worl");

  // Nothing left to restore.
  choices_offered.clear();
  EXPECT_FALSE(keep->unclose_window(1, nullptr));
  EXPECT_EQ(QuelmWidget::last_message, "No window to restore");
}

// Every file of the undo directory, read whole.
std::string undo_directory_bytes() {
  std::string all;
  DIR* d = opendir(QuelmWidget::undo_dir.c_str());
  if (!d) return all;
  while (struct dirent* e = readdir(d))
    if (e->d_name[0] != '.') all += quelm_test::read_file(QuelmWidget::undo_dir + "/" + e->d_name);
  closedir(d);
  return all;
}

// The text of an enciphered buffer never lies in the undo directory in plain, whether the
// buffer came from an enciphered file or was given the cipher after typing; its undo, redo
// and unclose work as for any buffer.
TEST_F(ViewCommands, AnEncipheredBuffersUndoLogHoldsNoPlainText) {
  QuelmWidget::hash("k3y");
  ASSERT_TRUE(QuelmWidget::crypt_setup());
  ASSERT_TRUE(quelm_test::write_file(
      path("plan.txt"), quelm_test::stored_form("the secret plan\n", FF_CIPHER, "k3y")));

  // A paste: one record holds the whole text.
  auto paste = [](QuelmWidget* to, const std::string& t) {
    to->insert_string(reinterpret_cast<const unsigned char*>(t.data()), int(t.size()));
  };
  QuelmEdit* e = window();
  QuelmWidget* keep = e->widget;
  paste(keep, "PASTED IN PLAIN");  // an ordinary buffer's log stays on disk
  QuelmWidget* w = QuelmEdit::add_tab(e->plus_button, e, nullptr);
  ASSERT_TRUE(w->load_file_cmd(1, arg(path("plan.txt"))));
  ASSERT_EQ(text(w), "the secret plan\n");
  type(w, "TOP ");
  // Another buffer typed first and enciphered afterwards with the banner's button.
  QuelmWidget* later = QuelmEdit::add_tab(e->plus_button, e, nullptr);
  paste(later, "CLASSIFIED");
  while (!(later->file_flags & FF_CIPHER)) e->storage_button->do_callback();
  paste(later, " MORE WORDS");

  std::string disk = undo_directory_bytes();
  EXPECT_NE(disk.find("PASTED IN PLAIN"), std::string::npos);
  for (const char* secret : {"secret plan", "CLASSIFIED", "MORE WORDS"})
    EXPECT_EQ(disk.find(secret), std::string::npos) << secret;

  EXPECT_TRUE(w->undo(4, nullptr));
  EXPECT_EQ(text(w), "the secret plan\n");
  EXPECT_TRUE(w->redo(2, nullptr));
  EXPECT_EQ(text(w), "TOthe secret plan\n");

  // Closed, it comes back from its log in memory.
  const unsigned id = w->quelm_id;
  e->remove_tab(e->tab_of(w));
  settle();
  for (const char* secret : {"secret plan", "TO"})
    EXPECT_EQ(undo_directory_bytes().find(secret), std::string::npos) << secret;
  choice_answer = path("plan.txt");
  keep->unclose_window(1, nullptr);
  QuelmWidget* back = e->widget;
  ASSERT_NE(back, keep);
  EXPECT_EQ(back->quelm_id, id);
  EXPECT_EQ(text(back), "TOthe secret plan\n");
  EXPECT_TRUE(back->undo(1, nullptr));
  EXPECT_EQ(text(back), "Tthe secret plan\n");
  type(back, "O");
  EXPECT_EQ(undo_directory_bytes().find("secret plan"), std::string::npos);
  QuelmWidget::forget_crypt_key();
}

// A log longer than one copying step moves to memory whole: every edit made before the
// buffer was enciphered is still undone and redone.
TEST_F(ViewCommands, ALongUndoLogMovesToMemoryWhole) {
  QuelmWidget::hash("k3y");
  ASSERT_TRUE(QuelmWidget::crypt_setup());
  QuelmEdit* e = window();
  QuelmWidget* w = e->widget;
  std::string lines;
  for (int i = 0; i < 6000; i++) lines += "line " + std::to_string(i) + " of the draft\n";
  w->insert_string(reinterpret_cast<const unsigned char*>(lines.data()), int(lines.size()));
  type(w, "END");  // a command per key
  while (!(w->file_flags & FF_CIPHER)) e->storage_button->do_callback();
  type(w, "!");
  ASSERT_TRUE(w->undo_in_memory);

  EXPECT_TRUE(w->undo(1, nullptr));
  EXPECT_EQ(text(w), lines + "END");
  EXPECT_TRUE(w->undo(4, nullptr));
  EXPECT_EQ(text(w), "");
  EXPECT_TRUE(w->redo(4, nullptr));
  EXPECT_EQ(text(w), lines + "END");
  QuelmWidget::forget_crypt_key();
}

// A closed buffer of a file open elsewhere comes back read-only, unless it holds changes never
// saved: those stay editable, to be saved.
TEST_F(ViewCommands, UncloseOfAFileOpenElsewhereIsReadOnlyUnlessItHoldsUnsavedChanges) {
  for (bool typed : {false, true}) {
    SCOPED_TRACE(typed ? "unsaved changes" : "as on disk");
    // A name of its own: the buffers of the other round are closed under theirs.
    const std::string f = path(typed ? "t.c" : "a.c");
    ASSERT_TRUE(quelm_test::write_file(f, "int a;\n"));
    QuelmEdit* e = window();
    QuelmWidget* first = e->widget;
    ASSERT_TRUE(first->load_file_cmd(1, arg(f)));
    if (typed) type(first, "x");
    // A second tab to keep the window, then the first closes.
    QuelmWidget* other = QuelmEdit::add_tab(e->plus_button, e, nullptr);
    e->remove_tab(e->tab_of(first));
    settle();
    ASSERT_TRUE(other->load_file_cmd(1, arg(f)));
    choice_answer = f;
    other->unclose_window(1, nullptr);
    QuelmWidget* back = e->widget;
    ASSERT_NE(back, other);
    EXPECT_EQ(text(back), typed ? "xint a;\n" : "int a;\n");
    ASSERT_NE(back->file_name, nullptr);
    EXPECT_EQ(std::string(back->file_name), f);
    EXPECT_EQ(back->read_only, typed ? 0 : 1);
    EXPECT_EQ(e->message_text, "File already being edited");
    if (typed) {
      EXPECT_TRUE(back->modified);
      back->save_same_file(1, nullptr);
      EXPECT_EQ(quelm_test::read_file(f), "xint a;\n");
    }
    QuelmEdit::destroy_all_for_tests();
  }
}

// Two buffers closed under one name are told apart in the list: which holds unsaved changes,
// when each was closed, and their numbers when that is not enough.
TEST_F(ViewCommands, UncloseListTellsApartBuffersClosedUnderOneName) {
  ASSERT_TRUE(quelm_test::write_file(path("a.c"), "int a;\n"));
  ASSERT_TRUE(quelm_test::write_file(path("b.c"), "int b;\n"));
  QuelmEdit* e = window();
  QuelmWidget* keep = e->widget;
  std::vector<unsigned> ids;
  for (const char* name : {"a.c", "a.c", "b.c"}) {
    QuelmWidget* w = QuelmEdit::add_tab(e->plus_button, e, nullptr);
    ASSERT_TRUE(w->load_file_cmd(1, arg(path(name))));
    if (ids.empty()) type(w, "words ");
    ids.push_back(w->quelm_id);
    e->remove_tab(e->tab_of(w));
    settle();
  }
  choice_answer.clear();  // only looks at the list
  keep->unclose_window(1, nullptr);
  ASSERT_EQ(choices_offered.size(), 3u);
  const std::string a = path("a.c");
  EXPECT_EQ(choices_offered[0].rfind(a + " (unsaved changes, closed ", 0), 0u)
      << choices_offered[0];
  EXPECT_EQ(choices_offered[1].rfind(a + " (closed ", 0), 0u) << choices_offered[1];
  EXPECT_EQ(choices_offered[2], path("b.c"));  // alone under its name: as it is
  // Closed the same second in the same state: their numbers tell them apart.
  QuelmWidget::last_closed[ids[0]] = QuelmWidget::last_closed[ids[1]];
  keep->unclose_window(1, nullptr);
  ASSERT_EQ(choices_offered.size(), 3u);
  EXPECT_NE(choices_offered[0], choices_offered[1]);
  EXPECT_NE(choices_offered[0].find(", #" + std::to_string(ids[0]) + ")"), std::string::npos)
      << choices_offered[0];
}

TEST_F(ViewCommands, SplitAndJoinShareOneBuffer) {
  QuelmEdit* e = window();
  QuelmWidget* first = e->widget;
  type(first, "one\ntwo\n");
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    first->split_window(1, nullptr);
    QuelmWidget* second = first->twin;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->share_count, 2);
    EXPECT_EQ(second->is_second_view, 1);
    ASSERT_NE(e->splitter, nullptr);
    EXPECT_TRUE(e->splitter->visible());
    EXPECT_EQ(e->splitter->upper, first);
    EXPECT_EQ(e->splitter->lower, second);
    // An edit in either pane is in the other.
    second->end_of_buffer();
    type(second, "three");
    EXPECT_EQ(text(first), text(second));
    EXPECT_EQ(first->n_lines, second->n_lines);
    // The focus goes to the other pane and back.
    first->take_focus();
    first->toggle_pane(1, nullptr);
    EXPECT_EQ(Fl::focus(), second);
    // Joined from the first pane (round 0), or from the second one, which is running the
    // command and goes only after it (round 1).
    QuelmWidget* asker = round == 0 ? first : second;
    Fl_Widget_Tracker gone(second);
    asker->split_window(1, nullptr);
    EXPECT_EQ(e->widget, first);
    EXPECT_EQ(e->search_widget, first);
    EXPECT_EQ(Fl::focus(), first);
    EXPECT_FALSE(e->splitter->visible());
    settle();
    EXPECT_FALSE(gone.exists());
    EXPECT_EQ(first->twin, nullptr);
    EXPECT_EQ(first->share_count, 1);
  }
  EXPECT_EQ(text(first), "one\ntwo\nthreethree");
}

TEST_F(ViewCommands, AdjustWindowSizeTable) {
  QuelmEdit* e = window();
  QuelmWidget* w = e->widget;
  std::string ten;
  for (int i = 0; i < 10; i++) ten += "line " + std::to_string(i) + "\n";
  ten.pop_back();
  w->insert_string(reinterpret_cast<const unsigned char*>(ten.data()), int(ten.size()));
  w->beginning_of_buffer();
  w->make_lines();
  settle();
  const int xoff = e->x_resize_off;
  auto cols = [&](int n) { return (w->tab_width_px * n) / w->tab_equiv + xoff; };
  const int h0 = e->window->h();
  struct Case {
    int n;
    int width;   // -1: not checked
    int height;  // -1: unchanged
  } cases[] = {
      {20, cols(20), -1},
      {4, cols(QuelmEdit::def_ncol), -1},
      {16, cols(QuelmEdit::def_ncol), QuelmEdit::def_height},
      // The screen caps the width.
      {100000, QuelmEdit::scr_w - 20, -1},
      // A short buffer is shown whole, from its first line.
      {64, -1, 12 * w->line_height - 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    e->window->resize(e->window->x(), e->window->y(), 700, h0);
    w->vshift = 3;
    EXPECT_FALSE(w->adjust_window_size(c.n, nullptr));
    if (c.width >= 0) {
      EXPECT_EQ(e->window->w(), c.width);
    }
    EXPECT_EQ(e->window->h(), c.height >= 0 ? c.height : h0);
    EXPECT_LE(e->window->w(), QuelmEdit::scr_w);
    EXPECT_EQ(QuelmWidget::last_message.rfind("Resized to ", 0), 0u);
    if (c.n == 64) {
      EXPECT_EQ(w->vshift, 0);
    }
    if (c.n == 20) {
      EXPECT_EQ(QuelmWidget::last_message.rfind("Resized to 20 columns x ", 0), 0u);
    }
  }
  // Fitted to the text: the longest line, at least the minimum width.
  e->window->resize(e->window->x(), e->window->y(), 1500, h0);
  w->vshift = 0;
  w->adjust_window_size(1, nullptr);
  EXPECT_LT(e->window->w(), 1500);
  EXPECT_GE(e->window->w(), ((QuelmEdit::adjust_offset + 13) * w->tab_width_px) / w->tab_equiv);
}

TEST_F(ViewCommands, ChangeTabEquivalent) {
  QuelmEdit* e = window();
  QuelmWidget* w = e->widget;
  struct Case {
    int n;
    bool result;
    int tab_equiv;
    const char* message;
  } cases[] = {
      {25, true, 25, ""},
      {26, false, 25, "Tab equvalent too large: 26 (> 25)"},
      {1, true, QuelmWidget::default_tab_equiv, ""},
      {0, false, QuelmWidget::default_tab_equiv, "Tab equivalent too small: 0 (< 1)"},
      {-1, false, QuelmWidget::default_tab_equiv, "Tab equivalent too small: -1 (< 1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    QuelmWidget::last_message.clear();
    EXPECT_EQ(w->change_tab_equivalent(c.n, nullptr), c.result);
    EXPECT_EQ(w->tab_equiv, c.tab_equiv);
    EXPECT_EQ(QuelmWidget::last_message, c.message);
    EXPECT_GE(w->tab_width_px, 1);
  }
}

TEST_F(ViewCommands, SelectWindowNamesUntitledWindowsByTheirPlace) {
  ASSERT_TRUE(quelm_test::write_file(path("a.c"), "a\n"));
  ASSERT_TRUE(quelm_test::write_file(path("b.c"), "b\n"));
  QuelmEdit* third = window(30);  // oldest: last in the list
  QuelmEdit* second = window(60);
  ASSERT_TRUE(second->widget->load_file_cmd(1, arg(path("b.c"))));
  QuelmEdit* first = window(90);
  ASSERT_TRUE(first->widget->load_file_cmd(1, arg(path("a.c"))));
  QuelmEdit* self = window(120);
  choice_answer.clear();
  EXPECT_FALSE(self->widget->select_window(1, nullptr));  // cancelled
  EXPECT_EQ(choices_offered, (std::vector<std::string>{"a.c", "b.c", "Untitled Window #3"}));
  EXPECT_TRUE(self->widget->select_window(1, arg("Untitled Window #3")));
  EXPECT_TRUE(third->window->shown());
  EXPECT_FALSE(self->widget->select_window(1, arg("nothing of that name")));
  choice_answer = "b.c";
  EXPECT_TRUE(self->widget->select_window(1, nullptr));
  // A window alone has nothing to select.
  QuelmEdit::destroy(first);
  QuelmEdit::destroy(second);
  QuelmEdit::destroy(third);
  settle();
  choices_offered.clear();
  EXPECT_FALSE(self->widget->select_window(1, nullptr));
  EXPECT_TRUE(choices_offered.empty());
}

TEST_F(ViewCommands, TabsInTurn) {
  QuelmEdit* e = window();
  QuelmWidget* a = e->widget;
  EXPECT_FALSE(a->select_next_tab(1, nullptr));
  EXPECT_EQ(QuelmWidget::last_message, "No next tab");
  EXPECT_FALSE(a->select_prev_tab(1, nullptr));
  EXPECT_EQ(QuelmWidget::last_message, "No previous tab");
  QuelmWidget* b = QuelmEdit::add_tab(e->plus_button, e, nullptr);
  EXPECT_TRUE(b->select_next_tab(1, nullptr));
  EXPECT_EQ(e->widget, a);
  EXPECT_TRUE(a->select_prev_tab(1, nullptr));
  EXPECT_EQ(e->widget, b);
}

TEST_F(ViewCommands, ReadOnlyToggleOnAConfigurationFile) {
  QuelmEdit* e = window();
  QuelmWidget* w = e->widget;
  QuelmWidget::window_services.editor.config_writable = config_writable;
  config_writable_calls = 0;
  w->is_config_file = 1;
  w->split_window(1, nullptr);
  ASSERT_NE(w->twin, nullptr);
  w->twin->is_config_file = 1;
  EXPECT_FALSE(w->toggle_read_only(1, nullptr));
  EXPECT_EQ(w->read_only, 1);
  EXPECT_EQ(w->twin->read_only, 1);
  EXPECT_EQ(e->message_text, "Read only buffer");
  EXPECT_EQ(config_writable_calls, 0);
  EXPECT_EQ(e->modified_button->image(), QuelmEdit::icons_pix[QuelmEdit::ICON_PT_BLEU]);
  // Made writable: option editing from the manual stops.
  EXPECT_FALSE(w->twin->toggle_read_only(1, nullptr));
  EXPECT_EQ(w->read_only, 0);
  EXPECT_EQ(e->message_text, "Read/Write buffer");
  EXPECT_EQ(config_writable_calls, 1);
  EXPECT_NE(e->modified_button->image(), QuelmEdit::icons_pix[QuelmEdit::ICON_PT_BLEU]);
}

TEST_F(ViewCommands, ViewToggles) {
  QuelmEdit* e = window();
  QuelmWidget* w = e->widget;

  EXPECT_FALSE(w->toggle_replace_mode(1, nullptr));
  EXPECT_EQ(e->message_text, "Replace mode");
  EXPECT_EQ(e->replace_button->image(), QuelmEdit::icons_pix[QuelmEdit::ICON_REPL]);
  w->toggle_replace_mode(1, nullptr);
  EXPECT_EQ(e->message_text, "Insert mode");
  EXPECT_EQ(e->replace_button->image(), QuelmEdit::icons_pix[QuelmEdit::ICON_INS]);

  // An argument 0 only leaves the word-replace sub-mode.
  w->toggle_word_replace_mode(0, nullptr);
  EXPECT_EQ(w->word_replace_mode, 0);
  w->toggle_word_replace_mode(1, nullptr);
  EXPECT_EQ(w->word_replace_mode, 1);
  EXPECT_EQ(e->message_text, "Entering word replace submode");
  w->toggle_word_replace_mode(0, nullptr);
  EXPECT_EQ(w->word_replace_mode, 0);
  EXPECT_EQ(e->message_text, "Leaving word replace submode");

  EXPECT_TRUE(w->toggle_line_numbers(1, nullptr));
  EXPECT_EQ(w->display_line_number, 1);
  w->toggle_line_numbers(1, nullptr);
  EXPECT_EQ(w->display_line_number, 0);

  w->split_window(1, nullptr);
  ASSERT_NE(w->twin, nullptr);
  const unsigned char wrap = w->auto_wrap;
  w->twin->toggle_wrap();
  EXPECT_NE(w->auto_wrap, wrap);
  EXPECT_EQ(w->twin->auto_wrap, w->auto_wrap);
  EXPECT_EQ(e->wrap_button->image(),
            QuelmEdit::icons_pix[w->auto_wrap ? QuelmEdit::ICON_AWM : QuelmEdit::ICON_LLM]);
  w->toggle_wrap();
  EXPECT_EQ(w->auto_wrap, wrap);

  // Forced Fundamental and back.
  w->main_mode = w->mode = c_mode;
  EXPECT_TRUE(w->toggle_auto_mode(1, nullptr));
  EXPECT_TRUE(e->fundamental);
  EXPECT_EQ(w->main_mode, fundamental);
  EXPECT_EQ(w->twin->main_mode, fundamental);
  EXPECT_EQ(e->message_text, "Fundamental mode forced");
  EXPECT_TRUE(w->toggle_auto_mode(1, nullptr));
  EXPECT_FALSE(e->fundamental);
  EXPECT_EQ(w->main_mode, c_mode);
  EXPECT_EQ(e->message_text, "Auto mode enabled");
}

TEST_F(ViewCommands, FontSizeStaysPositive) {
  QuelmEdit* e = window();
  QuelmWidget* w = e->widget;
  const int size = w->font_size;
  EXPECT_TRUE(w->change_fontsize(1, nullptr));
  EXPECT_EQ(w->font_size, size + 1);
  EXPECT_EQ(e->message_text, "font size = " + std::to_string(size + 1));
  EXPECT_TRUE(w->change_fontsize(1, arg("-")));
  EXPECT_TRUE(w->change_fontsize(1, arg("+")));
  EXPECT_EQ(w->font_size, size + 1);
  w->set_font_size(1);
  w->change_fontsize(1, arg("-"));
  EXPECT_EQ(w->font_size, 1);
  EXPECT_GE(w->line_height, 1);
  EXPECT_GE(w->tab_width_px, 1);
  w->set_font_size(size);
  EXPECT_EQ(w->tab_equiv, QuelmWidget::default_tab_equiv);
}

// Folding measures a UTF-8 sequence as drawing shows it, in any charset.
class FoldingWidths : public quelm_test::WidgetFixture {};

TEST_F(FoldingWidths, Utf8SequencesFoldAlikeInEveryCharset) {
  std::string word = "\xC3\xA9\xC3\xA8\xE2\x82\xAC";  // three characters, seven bytes
  std::string line;
  for (int i = 0; i < 40; i++) line += word + " ";
  line.pop_back();
  std::vector<std::string> results;
  for (unsigned char utf8 : {0, 1}) {
    set_text(line);
    w->utf8_mode = utf8;
    w->point = w->buf_start;
    w->attr_point = w->attr_start;
    w->fold_line(300);
    results.push_back(text());
    // Every folded row fits the width as drawing measures it.
    w->make_lines();
    for (int i = 0; i < w->n_lines; i++) {
      unsigned char* s = w->line_starts[i];
      unsigned char* end = i + 1 < w->n_lines ? w->line_starts[i + 1] - 1 : w->buf_end;
      EXPECT_LE(w->get_column(s, end), 300) << "row " << i;
    }
  }
  EXPECT_EQ(results[0], results[1]);
  EXPECT_NE(results[0].find('\n'), std::string::npos);
}

}  // namespace
