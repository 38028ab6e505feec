// Mode choice for an opened file (its name and the first 4096 bytes, also through gzip), the
// installation of a mode in a widget, and sub-modes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/logic/process_state.h"
#include "modes/logic/ModeInfo.h"
#include "modes/logic/QuelmMode.h"
#include "modes/logic/dictionary.h"
#include "shell/QuelmEdit.h"
#include "support/built_in_prefs.h"
#include "support/test_env.h"
#include "support/widget_fixture.h"
#include "text/logic/file_forms.h"
#include "widget/mode_services.h"

namespace {

QuelmMode* make_mode(const char* name, const char* suffix, const char* magic) {
  return new QuelmMode(name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, suffix, nullptr,
                       magic, nullptr, nullptr, nullptr, -1, -1, -1, nullptr, nullptr, -1, -1, -1);
}

class ModeChoice : public quelm_test::WidgetFixture {
 protected:
  void SetUp() override {
    WidgetFixture::SetUp();
    saved_services_ = mode_services;
    fundamental = quelm_test::register_built_in_fundamental();
    c = make_mode("C", "*.c *.h", "};");
    sh = make_mode("Sh", nullptr, "^#!.*sh|needle");
    QuelmEdit::add_mode(c);
    QuelmEdit::add_mode(sh);
    dir = quelm_test::make_temp_dir("choice");
  }
  void TearDown() override {
    process_state::reset_for_tests(process_state::MODES);
    mode_services = saved_services_;
    WidgetFixture::TearDown();
  }
  // Writes bytes to a file of that name and lets the widget choose its mode.
  std::string choose(const std::string& name, const std::string& bytes) {
    std::string path = dir + "/" + name;
    EXPECT_TRUE(quelm_test::write_file(path, bytes));
    FILE* fp = fopen(path.c_str(), "rb");
    EXPECT_NE(fp, nullptr);
    if (!fp) return "";
    fseek(fp, 7, SEEK_SET);
    EXPECT_FALSE(w->set_mode(fp, path.c_str()));  // no spelling contest: nothing loaded
    EXPECT_EQ(ftell(fp), 0) << name;
    fclose(fp);
    EXPECT_EQ(w->mode, w->main_mode);
    return w->main_mode ? w->main_mode->name : "";
  }
  static std::string gz(const std::string& bytes) {
    std::string out;
    file_forms::gzip(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out);
    return out;
  }

  ModeServices saved_services_;
  QuelmMode* fundamental = nullptr;
  QuelmMode* c = nullptr;
  QuelmMode* sh = nullptr;
  std::string dir;
};

TEST_F(ModeChoice, ByNameAndByTheFirst4096Bytes) {
  EXPECT_EQ(choose("a.c", "int x;\n"), "C");
  EXPECT_EQ(choose("a.c.gz", gz("int x;\n")), "C");
  EXPECT_EQ(choose("run", "#!/bin/sh\nls\n"), "Sh");
  EXPECT_EQ(choose("run.gz", gz("#!/bin/sh\nls\n")), "Sh");  // magic sees the inflated head
  // A damaged gzip stream: the name alone decides.
  std::string damaged = gz("#!/bin/sh\nls\n");
  damaged[12] ^= 0x55;
  damaged[13] ^= 0x55;
  EXPECT_EQ(choose("run2.gz", damaged), "Fundamental");
  EXPECT_EQ(choose("notes", "just words\n"), "Fundamental");
  // The head is 4096 bytes: a pattern wholly inside is found, one past it is not.
  std::string filler(4000, 'x');
  filler += "\nneedle\n";
  EXPECT_EQ(choose("inside", filler), "Sh");
  std::string far(4100, 'x');
  far += "\nneedle\n";
  EXPECT_EQ(choose("outside", far), "Fundamental");
  std::string far_gz(3000, 'y');
  far_gz += "\n" + std::string(3000, 'z') + "\nneedle\n";
  EXPECT_EQ(choose("outside.gz", gz(far_gz)), "Fundamental");
  // A binary file gets the first mode even with a known suffix.
  EXPECT_EQ(choose("b.c", "int x;\n" + std::string(64, '\x90')), "Fundamental");
}

TEST_F(ModeChoice, TheWindowCanForceFundamental) {
  QuelmWidget::window_services.banner.forces_fundamental = [](QuelmWidget*) { return true; };
  EXPECT_EQ(choose("a.c", "int x;\n"), "Fundamental");
  QuelmWidget::window_services.banner.forces_fundamental =
      WindowServices().banner.forces_fundamental;
}

TEST_F(ModeChoice, InstallingAModeCopiesItsDisplaySettings) {
  QuelmMode* m = make_mode("M", nullptr, nullptr);
  QuelmEdit::add_mode(m);
  m->utf8 = true;
  m->display_line_number = true;
  m->auto_wrap = true;
  m->tab_size = 3;
  m->style_colour[5] = 0x12345600;
  m->style_font[5] = (5 << 8) | 3;  // the mode: font slot low, colour entry high
  m->user_font[0] = 7;
  m->user_font_offset[0] = 2;
  int installed = 0;
  static int* counter = nullptr;
  counter = &installed;
  QuelmWidget::window_services.banner.mode_installed = [](QuelmWidget*) { ++*counter; };
  w->set_mode(m, false);
  EXPECT_EQ(installed, 0);
  w->set_mode(m, true);
  EXPECT_EQ(installed, 1);
  QuelmWidget::window_services.banner.mode_installed = WindowServices().banner.mode_installed;
  EXPECT_EQ(w->mode, m);
  EXPECT_EQ(w->main_mode, m);
  EXPECT_EQ(w->utf8_mode, 1);
  EXPECT_EQ(w->display_line_number, 1);
  EXPECT_EQ(w->auto_wrap, 1);
  EXPECT_EQ(w->tab_equiv, 3);
  EXPECT_EQ(w->colours[5], 0x12345600u);
  // The descriptors as the mode keeps them: font slot in the low byte, colour entry in the high.
  EXPECT_EQ(w->styles[5], 0x0503);
  EXPECT_EQ(w->style_font_slot(5), 3);
  EXPECT_EQ(w->style_colour_entry(5), 5);
  EXPECT_EQ(w->fonts[13], 7);
  EXPECT_EQ(w->font_size_offsets[13], 2);
  EXPECT_TRUE(quelm_test::buffer_invariants(w));
}

TEST_F(ModeChoice, TheStyleAtTheCursorSwitchesToItsSubMode) {
  c->submode[6] = sh;
  w->set_mode(c, false);
  static std::string label;
  QuelmWidget::window_services.banner.mode_label = [](QuelmWidget*, const char* l) { label = l; };
  w->show_submode(6 | 0x20);  // underline bits do not count
  EXPECT_EQ(w->mode, sh);
  EXPECT_EQ(w->main_mode, c);
  EXPECT_EQ(label, "(Sh) C");
  label.clear();
  w->show_submode(6);  // the same style: nothing
  EXPECT_EQ(label, "");
  w->show_submode(0);
  EXPECT_EQ(w->mode, c);
  EXPECT_EQ(label, "C");
  QuelmWidget::window_services.banner.mode_label = WindowServices().banner.mode_label;
}

TEST_F(ModeChoice, SelectModeInstallsTheRegisteredModeByIndex) {
  EXPECT_EQ(mode_services.mode_names(), (std::vector<std::string>{"Fundamental", "C", "Sh"}));
  mode_services.apply_mode(w, 2);
  EXPECT_EQ(w->main_mode, sh);
  mode_services.apply_mode(w, 9);  // no such mode: nothing changes
  EXPECT_EQ(w->main_mode, sh);
  EXPECT_EQ(QuelmEdit::next_mode(sh), fundamental);
}

// Two candidates with dictionaries: the file is loaded once, and the misspelling rates decide
// unless they are within 4 points, when the priorities do.
TEST_F(ModeChoice, TheSpellingContestLoadsTheFileAndComparesRates) {
  static Alias rows[2] = {{const_cast<char*>("mot"), const_cast<char*>("mot"), 3, 0},
                          {nullptr, nullptr, 0, 0}};
  QuelmMode* fr = make_mode("Fr", "*.txt", nullptr);
  QuelmMode* en = make_mode("En", "*.txt", nullptr);
  for (QuelmMode* m : {fr, en}) {
    m->main_dict = rows;
    m->n_main_dict = 1;
    QuelmEdit::add_mode(m);
  }
  fr->priority = 6;
  en->priority = 5;
  static std::map<std::string, float> rates;
  static std::string seen_text;
  QuelmWidget::test_seams.misspelling_rate = [](QuelmWidget* w, QuelmMode* m) {
    EXPECT_EQ(w->main_mode, m);  // checked in the candidate
    seen_text.assign(reinterpret_cast<char*>(w->buf_start), w->buf_end - w->buf_start);
    return rates[m->name];
  };
  struct {
    float fr, en;
    const char* chosen;
  } cases[] = {{10.0f, 14.5f, "Fr"}, {10.0f, 12.5f, "En"}, {-1.0f, 50.0f, "En"}};
  for (const auto& c : cases) {
    rates = {{"Fr", c.fr}, {"En", c.en}};
    std::string path = dir + "/words.txt";
    ASSERT_TRUE(quelm_test::write_file(path, "un mot\n"));
    FILE* fp = fopen(path.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    EXPECT_TRUE(w->set_mode(fp, path.c_str()));  // loaded for the contest
    fclose(fp);
    EXPECT_STREQ(w->main_mode->name, c.chosen) << c.fr << " " << c.en;
    EXPECT_EQ(seen_text, "un mot\n");
    EXPECT_EQ(text(), "un mot\n");
  }
  // The widget's own check runs the same contest: the file is loaded for it.
  QuelmWidget::test_seams.misspelling_rate = nullptr;
  std::string path = dir + "/other.txt";
  ASSERT_TRUE(quelm_test::write_file(path, "x\n"));
  FILE* fp = fopen(path.c_str(), "rb");
  ASSERT_NE(fp, nullptr);
  EXPECT_TRUE(w->set_mode(fp, path.c_str()));
  fclose(fp);
  EXPECT_EQ(text(), "x\n");
  EXPECT_TRUE(w->main_mode == fr || w->main_mode == en);
}

// A plain-text file in the built-in configuration: Text and German both take *.txt, and German
// is only the rival of Text's spelling contest. Without both dictionaries there is no contest,
// and the file is Text's; with them, German wins only by spelling the text clearly better.
class BuiltInModeChoice : public quelm_test::WidgetFixture {
 protected:
  void SetUp() override {
    WidgetFixture::SetUp();
    prefs_.load();
    dir_ = quelm_test::make_temp_dir("builtin-choice");
  }
  void TearDown() override {
    QuelmWidget::test_seams.misspelling_rate = nullptr;
    w->set_mode(QuelmWidget::fundamental_mode, false);
    process_state::reset_for_tests(process_state::MODES);
    w->set_mode(QuelmWidget::fundamental_mode, false);
    prefs_.restore();
    WidgetFixture::TearDown();
  }
  quelm_test::BuiltInPrefs prefs_;
  std::string dir_;
};

TEST_F(BuiltInModeChoice, ATextFileIsTextUnlessGermanSpellsItClearlyBetter) {
  static Alias rows[2] = {{const_cast<char*>("mot"), const_cast<char*>("mot"), 3, 0},
                          {nullptr, nullptr, 0, 0}};
  QuelmMode* text = QuelmEdit::name2mode("Text");
  QuelmMode* german = QuelmEdit::name2mode("German");
  ASSERT_NE(text, nullptr);
  ASSERT_NE(german, nullptr);
  ASSERT_EQ(text->main_dict, nullptr);  // no dictionary file is read here
  ASSERT_EQ(german->main_dict, nullptr);
  static float text_rate, german_rate;
  QuelmWidget::test_seams.misspelling_rate = [](QuelmWidget*, QuelmMode* m) {
    return strcmp(m->name, "German") == 0 ? german_rate : text_rate;
  };
  struct Case {
    bool text_dict, german_dict;
    float text_rate, german_rate;
    const char* chosen;
  } cases[] = {
      {false, false, 0, 0, "Text"},   // no dictionary installed
      {true, false, 0, 0, "Text"},    // French and English only
      {false, true, 0, 0, "Text"},    // German only: still no contest
      {true, true, 30, 2, "German"},  // the contest: German spells it far better
      {true, true, 5, 2, "Text"},     // within 4 points: the priorities decide
      {true, true, 2, 30, "Text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.text_dict) + std::to_string(c.german_dict) + " " +
                 std::to_string(c.text_rate) + " " + std::to_string(c.german_rate));
    text->main_dict = c.text_dict ? rows : nullptr;
    text->n_main_dict = c.text_dict ? 1 : 0;
    german->main_dict = c.german_dict ? rows : nullptr;
    german->n_main_dict = c.german_dict ? 1 : 0;
    text_rate = c.text_rate;
    german_rate = c.german_rate;
    std::string path = dir_ + "/notes.txt";
    ASSERT_TRUE(quelm_test::write_file(path, "Ein Wort, un mot.\n"));
    FILE* fp = fopen(path.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    w->set_mode(fp, path.c_str());
    fclose(fp);
    ASSERT_NE(w->main_mode, nullptr);
    EXPECT_STREQ(w->main_mode->name, c.chosen);
  }
  text->main_dict = german->main_dict = nullptr;
  text->n_main_dict = german->n_main_dict = 0;
}

}  // namespace
