// query-replace: its prompts, the keys that answer each occurrence, undo of one
// replacement, the expression form, empty matches, a buffer made read-only,
// UTF-8 characters never cut, and replace-all against replacing one by one.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <dirent.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/key_names.h"
#include "support/prompt_script.h"
#include "base/logic/process_state.h"
#include "modes/logic/QuelmMode.h"
#include "resources/resources.h"
#include "support/test_env.h"
#include "widget/QuelmWidget.h"

namespace {

using W = QuelmWidget;
using quelm_test::PromptScript;

constexpr int CTRL_G = 7, CTRL_L = 12, CR = 13, CTRL_R = 18, CTRL_U = 21, SP = 32, CTRL_MINUS = 149;

class Replace : public PromptScript {
 protected:
  // Starts query-replace with both answers typed into its prompts.
  bool start(const std::string& find, const std::string& repl, bool regexpr = false) {
    script({dialog(regexpr ? "Regexpr:" : "Search:"), type(find), ret(), dialog("Replace by:"),
            type(repl), ret()});
    static char arg[] = "regexpr";
    bool ok = editor->query_replace(1, regexpr ? arg : CommandArg::from_key(KeyCodes::ESC));
    EXPECT_FALSE(timed_out);
    return ok;
  }
  // An answer key, through the dispatcher as the user types it.
  void answer(int key) { editor->key_to_command(key); }
  std::string offered() const {
    if (!editor->found_start || !editor->found_end) return "none";
    return std::string(reinterpret_cast<const char*>(editor->found_start),
                       size_t(editor->found_end - editor->found_start));
  }
};

TEST_F(Replace, AnswersAndTheCount) {
  set_text("|a x a x a");
  ASSERT_TRUE(start("a", "bb"));
  EXPECT_EQ(editor->key_state.pending_state, W::PENDING_QUERY_REPLACE);
  EXPECT_EQ(W::last_message,
            "Skip: SP   Change: CR   Repl-all: ^R   Undo: ^U, ^-   Exit: ^G   Repl-last: ^L");
  EXPECT_EQ(text(true), "a| x a x a");
  answer(CR);
  EXPECT_EQ(text(true), "bb x a| x a");
  answer(SP);
  EXPECT_EQ(text(true), "bb x a x a|");
  answer('z');  // ignored: the dialog stays
  EXPECT_EQ(editor->qr_state, 1);
  answer(CR);
  EXPECT_EQ(text(), "bb x a x bb");
  EXPECT_EQ(editor->qr_state, 2);
  EXPECT_EQ(W::last_message, "Undo: ^U, ^-   Exit: ^G   ");
  answer(CR);  // only ^G and the undo keys act now
  EXPECT_EQ(text(), "bb x a x bb");
  answer(CTRL_G);
  EXPECT_EQ(W::last_message, "2 occurrences replaced");
  EXPECT_EQ(editor->qr_state, 0);
  EXPECT_EQ(editor->key_state.pending_state, W::PENDING_NONE);
  EXPECT_EQ(editor->found_start, nullptr);
  EXPECT_EQ(W::find_pattern, "a");
  EXPECT_EQ(W::repl_pattern, "bb");
}

TEST_F(Replace, UndoTakesBackTheLastReplacementOnly) {
  set_text("|a x a x a");
  ASSERT_TRUE(start("a", "bb"));
  answer(CTRL_U);  // nothing replaced yet: nothing happens
  EXPECT_EQ(text(true), "a| x a x a");
  answer(CR);
  answer(SP);
  answer(CR);
  EXPECT_EQ(editor->qr_state, 2);
  answer(CTRL_U);
  EXPECT_EQ(text(), "bb x a x a");
  EXPECT_EQ(editor->qr_state, 1);  // offering again
  EXPECT_EQ(W::last_message,
            "Skip: SP   Change: CR   Repl-all: ^R   Undo: ^U, ^-   Exit: ^G   Repl-last: ^L");
  answer(CTRL_MINUS);
  EXPECT_EQ(text(), "a x a x a");
  answer(CTRL_U);
  EXPECT_EQ(text(), "a x a x a");
  answer(CTRL_G);
  EXPECT_EQ(W::last_message, "0 occurrence replaced");
}

TEST_F(Replace, LastAndAllFinish) {
  set_text("|a a a a");
  ASSERT_TRUE(start("a", "b"));
  answer(SP);
  answer(CTRL_L);
  EXPECT_EQ(text(), "a b a a");
  EXPECT_EQ(W::last_message, "1 occurrence replaced");
  EXPECT_EQ(editor->qr_state, 0);
  editor->move_point(editor->buf_start);
  ASSERT_TRUE(start("a", "cc"));
  answer(CTRL_R);
  EXPECT_EQ(text(true), "cc b cc cc|");
  EXPECT_EQ(W::last_message, "3 occurrences replaced");
  // Not found, an empty pattern and a cancelled prompt.
  editor->move_point(editor->buf_start);
  EXPECT_FALSE(start("zz", "y"));
  EXPECT_EQ(W::last_message, "Search Fails");
  W::find_pattern.clear();
  EXPECT_FALSE(start("", "y"));
  EXPECT_EQ(W::last_message, "Search Fails");
  W::last_message.clear();
  script({dialog("Search:"), ctrl('g')});
  EXPECT_FALSE(editor->query_replace(1, CommandArg::from_key(KeyCodes::ESC)));
  EXPECT_EQ(W::last_message, "");
  EXPECT_EQ(editor->qr_state, 0);
}

TEST_F(Replace, ExpressionFormSubstitutesEachOccurrence) {
  set_text("|a=1 bb=22 c=");
  ASSERT_TRUE(start("\\([a-z]*\\)=\\([0-9]*\\)", "\\2=\\1", true));
  EXPECT_EQ(offered(), "a=1");
  EXPECT_EQ(W::repl_string, "1=a");
  answer(SP);
  EXPECT_EQ(offered(), "bb=22");
  EXPECT_EQ(W::repl_string, "22=bb");
  answer(CR);
  EXPECT_EQ(W::repl_string, "=c");
  answer(CTRL_R);
  EXPECT_EQ(text(), "a=1 22=bb =c");
  EXPECT_EQ(W::last_message, "2 occurrences replaced");
}

TEST_F(Replace, EmptyMatchesStepOnAndEnd) {
  set_text("|ab\ncd");
  ASSERT_TRUE(start("x*", "-", true));
  answer(CTRL_R);
  EXPECT_EQ(text(), "-a-b-\n-c-d");
  EXPECT_EQ(W::last_message, "5 occurrences replaced");
  // One by one, the same.
  set_text("|ab\ncd");
  ASSERT_TRUE(start("x*", "-", true));
  for (int i = 0; i < 20 && editor->qr_state == 1; i++) answer(CR);
  EXPECT_EQ(editor->qr_state, 2);
  EXPECT_EQ(text(), "-a-b-\n-c-d");
  answer(CTRL_G);
  EXPECT_EQ(W::last_message, "5 occurrences replaced");
}

TEST_F(Replace, ABufferMadeReadOnlyStillLetsTheDialogEnd) {
  set_text("|a a");
  ASSERT_TRUE(start("a", "b"));
  answer(CR);
  editor->read_only = 1;
  answer(CR);
  answer(CTRL_R);
  answer(CTRL_U);
  EXPECT_EQ(text(), "b a");
  EXPECT_EQ(editor->qr_state, 1);
  answer(CTRL_G);
  EXPECT_EQ(editor->qr_state, 0);
  EXPECT_EQ(editor->key_state.pending_state, W::PENDING_NONE);
  EXPECT_EQ(W::last_message, "1 occurrence replaced");
  // A read-only buffer refuses to start.
  EXPECT_FALSE(editor->query_replace(1, CommandArg::from_key(KeyCodes::ESC)));
  editor->read_only = 0;
}

TEST_F(Replace, NoReplacementCutsAUtf8Character) {
  // A character outside the internal code stays as its UTF-8 bytes; its
  // continuation byte 0xB8 is also the cedilla standing alone.
  set_text("|\xB8 \xE4\xB8\xAD \xB8");
  editor->utf8_mode = 1;
  ASSERT_TRUE(start("\xB8", "c"));
  answer(CTRL_R);
  EXPECT_EQ(text(), "c \xE4\xB8\xAD c");
  EXPECT_EQ(W::last_message, "2 occurrences replaced");
  editor->utf8_mode = 0;
}

// Replace-all in a buffer given the cipher writes its undo records where the buffer's log is
// kept in memory: neither the replaced text nor its replacement reaches the undo directory.
TEST_F(Replace, ReplaceAllInAnEncipheredBufferWritesNothingPlainToTheUndoDirectory) {
  set_text("|alpha SECRET beta SECRET\n");
  editor->file_flags |= FF_CIPHER;
  ASSERT_TRUE(start("SECRET", "HIDDEN"));
  answer(CTRL_R);
  answer(CTRL_G);
  EXPECT_EQ(text(), "alpha HIDDEN beta HIDDEN\n");
  std::string disk;
  if (DIR* d = opendir(W::undo_dir.c_str())) {
    while (struct dirent* e = readdir(d))
      if (e->d_name[0] != '.') disk += quelm_test::read_file(W::undo_dir + "/" + e->d_name);
    closedir(d);
  }
  EXPECT_EQ(disk.find("SECRET"), std::string::npos);
  EXPECT_EQ(disk.find("HIDDEN"), std::string::npos);
  bool changed = false;
  EXPECT_TRUE(editor->undo_block(changed));
  EXPECT_TRUE(editor->undo_block(changed));
  EXPECT_EQ(text(), "alpha SECRET beta SECRET\n");
  editor->file_flags &= ~FF_CIPHER;
}

// Replace-all against CR on every occurrence: the same text, point, marks and other view, the
// same undo steps (each undone alone, back to the text as it was, and redone). The hits shrink,
// vanish, grow with new lines, grow and shrink in one run, and grow past the buffer's room.
TEST_F(Replace, ReplaceAllMatchesReplacingOneByOne) {
  struct {
    const char* find;
    const char* repl;
    bool regexpr;
    size_t size;
  } cases[] = {
      {"ab", "Q", false, 400},
      {"a\\(b*\\)", "<\\1&>", true, 400},
      {"ab", "", false, 400},
      {"a\\(b*\\)", "\\1", true, 400},
      {"ab", "long\nrepl", false, 400},
      {"a\\(b*\\)", "<\\1&>\n", true, 400},
      {"x*y", "zz", true, 400},
      {"ab", "long\nrepl", false, 3900},
      {"y\\( *\\)", "\\1\\1", true, 900},
  };
  std::mt19937 rng(7);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.find << " -> " << c.repl << ", " << c.size << " bytes");
    std::string t;
    for (size_t i = 0; i < c.size; i++) t += "ab xy\n"[rng() % 6];
    struct Outcome {
      std::string text;
      size_t point;
      std::vector<size_t> marks;
    };
    auto run = [&](bool all) {
      set_text(t);
      W* view = new W(0, 0, 400, 300, false, editor);
      win->add(view);
      auto off = [&](const unsigned char* p) { return size_t(p - editor->buf_start); };
      size_t where = rng() % t.size();
      editor->move_point(editor->buf_start + where);
      editor->the_mark = editor->buf_start + rng() % t.size();
      for (auto& p : editor->saved_positions) p = editor->buf_start + rng() % t.size();
      view->move_point(view->buf_start + rng() % t.size());
      view->the_mark = view->buf_start + rng() % t.size();
      EXPECT_TRUE(start(c.find, c.repl, c.regexpr));
      if (all)
        answer(CTRL_R);
      else
        while (editor->qr_state == 1) answer(CR);
      answer(CTRL_G);
      Outcome o{text(), point(), {off(editor->the_mark), off(view->point), off(view->the_mark)}};
      for (auto* p : editor->saved_positions) o.marks.push_back(off(p));
      EXPECT_EQ(view->buf_end, editor->buf_end);
      EXPECT_EQ(view->cur_line, view->num_line(view->point) - 1);
      // Every replacement is one undo step; redone, they give the same text again.
      const int count = editor->qr_count;
      bool changed = false;
      for (int i = 0; i < count; i++) EXPECT_TRUE(editor->undo_block(changed));
      EXPECT_EQ(text(), t);
      for (int i = 0; i < count; i++) EXPECT_TRUE(editor->redo_block(changed));
      EXPECT_EQ(text(), o.text);
      win->remove(view);
      delete view;
      return o;
    };
    const std::mt19937 saved = rng;
    Outcome all = run(true);  // first: the buffer has not grown yet
    rng = saved;
    Outcome one = run(false);
    EXPECT_GT(editor->qr_count, 0);
    EXPECT_EQ(all.text, one.text);
    EXPECT_EQ(all.point, one.point);
    EXPECT_EQ(all.marks, one.marks);
  }
}

// Replace-all rewrites the text itself: a colouring in steps still under way (a text loaded, a
// key from a macro) is made first, so that the colours are those of colouring at once.
TEST_F(Replace, ReplaceAllWhileTheTextIsColouredInStepsColoursAsAtOnce) {
  QuelmMode mode("Comments");
  QuelmMode* const saved_mode = editor->main_mode;
  QuelmMode::n_style_code = 3;
  mode.op_regex[2] = "/\\*";
  mode.cl_regex[2] = "\\*/";
  mode.delim_flags[2] = HL_OP | HL_CL;
  std::string t = "|";
  for (int i = 0; i < 40; i++) t += "a = 1; /* one */\n";
  for (int i = 0; i < 400; i++) t += "z /* two */ z\n";
  auto run = [&](bool in_steps) {
    process_state::reset_for_tests(process_state::COLOURING);
    set_text(t);
    editor->main_mode = &mode;
    EXPECT_TRUE(start("a", "bbb"));
    // A freshly loaded text: no colours yet, its colouring begun.
    memset(editor->attr_start, 0, size_t(editor->buf_end - editor->buf_start));
    W::colour_in_steps_from = in_steps ? 1 : size_t(-1);
    editor->colour_loaded_text();
    EXPECT_EQ(QuelmMode::colouring_pending(editor->buf_start), in_steps);
    answer(CTRL_R);
    QuelmMode::finish_colouring();
    std::vector<unsigned char> a(editor->attr_start,
                                 editor->attr_start + (editor->buf_end - editor->buf_start));
    return a;
  };
  const std::vector<unsigned char> at_once = run(false);
  const std::vector<unsigned char> in_steps = run(true);
  EXPECT_EQ(in_steps, at_once);
  EXPECT_EQ(W::last_message, "40 occurrences replaced");
  editor->main_mode = saved_mode;
  process_state::reset_for_tests(process_state::MODE_DEFINITIONS | process_state::COLOURING);
}

// After ^R each replacement is its own undo step, as the manual says: ^- once puts back the
// last one, a count of two the two before it.
TEST_F(Replace, UndoAfterReplaceAllTakesOneReplacementPerStepAsTheManualSays) {
  set_text("|a x a x a x a");
  ASSERT_TRUE(start("a", "b"));
  answer(CTRL_R);
  EXPECT_EQ(text(), "b x b x b x b");
  editor->key_to_command(CTRL_MINUS);
  EXPECT_EQ(text(), "b x b x b x a");
  editor->undo(2, nullptr);
  EXPECT_EQ(text(), "b x a x a x a");

  const Resource* r = find_resource("manual/man1.html");
  ASSERT_NE(r, nullptr);
  std::string manual(reinterpret_cast<const char*>(r->data), r->size);
  for (char& c : manual)
    if (c == '\n') c = ' ';
  EXPECT_EQ(manual.find("a replacement of every occurrence"), std::string::npos)
      << "the manual calls replacing every occurrence one step";
  EXPECT_NE(manual.find("Each replacement is an undo step of its own"), std::string::npos);
  EXPECT_NE(manual.find("<kbd>^-</kbd> puts back the last replacement only"), std::string::npos);
}

}  // namespace
