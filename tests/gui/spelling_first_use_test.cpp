// Spelling on a fresh home with the built-in configuration: the dictionaries it names are made
// from the system's word lists when a check first needs them, an existing one of the user's is
// left alone, and without word lists the spelling commands say what to install.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/logic/process_state.h"
#include "modes/logic/QuelmMode.h"
#include "modes/logic/dictionary.h"
#include "shell/QuelmEdit.h"
#include "support/built_in_prefs.h"
#include "support/test_env.h"
#include "support/window_fixture.h"
#include "text/logic/file_forms.h"

namespace {

using W = QuelmWidget;

// Two words are misspelt on purpose, "recieve" and "documentaton"; neither is in the made-up
// English list, so a check marks exactly these two.
const char* const ENGLISH =
    "We will recieve the documentaton tomorrow.\n"
    "The documentation explains how the editor checks the spelling of a text.\n";
// The literals are split after "\xc3\xa9" because "c" is a hex digit: written together,
// "\xc3\xa9crits" would read "\xa9c" as one escape.
const char* const FRENCH =
    "Le chat est sur la maison. Plusieurs mots sont \xc3\xa9"
    "crits avec des accents, comme "
    "\xc3\xa9t\xc3\xa9, fen\xc3\xaatre et ch\xc3\xa2teau.\n";
// The order here is the order made() reports, so expected vectors list French, English, then
// German.
const char* const DICTIONARIES[] = {".fr_dict.gz", ".en_dict.gz", ".de_dict.gz"};

// Lists of the words of the texts here, for a machine without the system's.
std::string made_up_list(const std::string& name) {
  // The English list holds both "receive" and "relieve", so fix-spelling has more than one
  // candidate for "recieve" and must offer a choice.
  if (name == "american-english")
    return "we\nwill\nreceive\nrelieve\nthe\ndocumentation\ntomorrow\nexplains\nhow\neditor\n"
           "checks\nspelling\nof\na\ntext\nyawing\nthorough\n";
  if (name == "french")
    return "abasourdi\n\xc3\xa9"
           "cran\nplusieurs\nle\nchat\nest\nsur\nla\nmaison\nmots\nsont\n"
           "\xc3\xa9"
           "crits\navec\ndes\naccents\ncomme\n\xc3\xa9t\xc3\xa9\net\nfen\xc3\xaatre\n"
           "ch\xc3\xa2teau\na\n";
  // Any other name, "ngerman" included, gets the German list.
  return "Adventssonntag\nder\ndie\ndas\nund\nist\n";
}

// True only when all three lists are readable; a single missing one makes every test use made-up
// lists.
bool lists_installed() {
  for (const char* name : {"french", "american-english", "ngerman"})
    if (access(("/usr/share/dict/" + std::string(name)).c_str(), R_OK) != 0) return false;
  return true;
}

class SpellingFirstUse : public quelm_test::WindowFixture {
 protected:
  // HOME points at a fresh directory so the dictionaries are made there, and made() sees only
  // files this test produced; data_ holds the opened texts apart from them.
  void SetUp() override {
    WindowFixture::SetUp();
    process_state::reset_for_tests(process_state::DICTIONARIES);
    const char* h = getenv("HOME");
    saved_home_ = h ? h : "";
    home_ = quelm_test::make_temp_dir("home");
    setenv("HOME", home_.c_str(), 1);
    data_ = quelm_test::make_temp_dir("data");
  }
  void TearDown() override {
    QuelmEdit::destroy_all_for_tests();
    process_state::reset_for_tests(process_state::MODES);
    prefs_.restore();
    process_state::reset_for_tests(process_state::DICTIONARIES);
    // When HOME was unset at the start it comes back as an empty string, not unset.
    setenv("HOME", saved_home_.c_str(), 1);
    WindowFixture::TearDown();
  }
  // The system's word lists named (all three by default), or lists made up here where they
  // are not installed (CI installs them with scripts/setup).
  void start(const std::vector<std::string>& lists = {"french", "american-english", "ngerman"}) {
    // Four cases: real lists and all three wanted leave word_list_dir() as it is; real lists and
    // fewer wanted get a fresh directory of symlinks to them; no real lists get a fresh directory
    // of made-up lists; and with an empty vector that directory stays empty, which is how a
    // machine without lists is shown.
    const bool real = lists_installed();
    if (!real && !lists.empty())
      fprintf(stderr, "The word lists are not installed: made-up lists stand in\n");
    if (!real || lists.size() < 3) word_list_dir() = quelm_test::make_temp_dir("lists");
    for (const std::string& name : lists) {
      std::string path = word_list_dir() + "/" + name;
      if (real && lists.size() < 3) {
        ASSERT_EQ(symlink(("/usr/share/dict/" + name).c_str(), path.c_str()), 0);
      } else if (!real) {
        ASSERT_TRUE(quelm_test::write_file(path, made_up_list(name)));
      }
    }
    // Loading the configuration must not make any dictionary: they appear only when a check first
    // needs them, so the files are compared before and after.
    std::vector<std::string> before = made();
    prefs_.load(nullptr, true);
    // Nothing is said, read from a list or written while the configuration is read.
    EXPECT_EQ(prefs_.stderr_text.find("ictionary"), std::string::npos) << prefs_.stderr_text;
    EXPECT_EQ(made(), before);
  }
  // The dictionary files in the home directory.
  std::vector<std::string> made() const {
    std::vector<std::string> found;
    for (const char* name : DICTIONARIES)
      if (access((home_ + "/" + name).c_str(), F_OK) == 0) found.push_back(name);
    return found;
  }
  // The file is opened and loaded as a user's would be, so the mode and the language are chosen
  // from its name and text; when opening fails the window is returned unloaded, with the failure
  // already recorded.
  QuelmEdit* open(const char* name, const char* text) {
    std::string path = data_ + "/" + name;
    EXPECT_TRUE(quelm_test::write_file(path, text));
    QuelmEdit* e = make_window();
    FILE* fp = W::open_regular_file(path.c_str());
    EXPECT_NE(fp, nullptr);
    if (!fp) return e;
    EXPECT_TRUE(e->widget->load_opened_file(path.c_str(), fp, 1, nullptr));
    fclose(fp);
    settle();
    return e;
  }
  // e_state is reset after the event so that a Ctrl of one key does not reach the next one.
  static void key(QuelmEdit* e, int keysym, int state = 0) {
    static char none[1] = {0};
    Fl::e_keysym = keysym;
    Fl::e_state = state;
    Fl::e_text = none;
    Fl::e_length = 0;
    Fl::focus(e->widget);
    Fl::handle(FL_KEYBOARD, e->window);
    Fl::e_state = 0;
  }
  // ^X ^Q, the key sequence of the spelling check.
  static void check_spelling(QuelmEdit* e) {
    key(e, 'x', FL_CTRL);
    key(e, 'q', FL_CTRL);
  }
  // Pressing and releasing at the widget's centre, with root coordinates offset by the window's
  // position, makes the window route the click to that button.
  static void click(QuelmEdit* e, Fl_Widget* b) {
    Fl::e_x = b->x() + b->w() / 2;
    Fl::e_y = b->y() + b->h() / 2;
    Fl::e_x_root = Fl::e_x + e->window->x();
    Fl::e_y_root = Fl::e_y + e->window->y();
    Fl::e_keysym = FL_Button + 1;
    Fl::e_state = FL_BUTTON1;
    Fl::handle(FL_PUSH, e->window);
    Fl::e_state = 0;
    Fl::handle(FL_RELEASE, e->window);
    settle();
  }
  // The underline kind of the first byte of the first occurrence of word.
  static int mark_of(QuelmEdit* e, const char* word) {
    QuelmWidget* w = e->widget;
    std::string text(reinterpret_cast<const char*>(w->buf_start),
                     size_t(w->buf_end - w->buf_start));
    size_t at = text.find(word);
    return at == std::string::npos ? -1 : w->attr_start[at] >> 5;
  }
  // The words marked, in text order.
  static std::string marked(QuelmEdit* e) {
    QuelmWidget* w = e->widget;
    std::string out;
    for (const unsigned char* p = w->buf_start; p < w->buf_end; p++) {
      if (!(w->attr_start[p - w->buf_start] >> 5)) continue;
      if (p > w->buf_start && (w->attr_start[p - 1 - w->buf_start] >> 5)) continue;
      const unsigned char* q = p;
      while (q < w->buf_end && (w->attr_start[q - w->buf_start] >> 5)) q++;
      out += std::string(reinterpret_cast<const char*>(p), size_t(q - p)) + " ";
    }
    return out;
  }
  // Only the style bits survive, so marks left by the automatic check on opening do not count in
  // the explicit check that follows.
  static void clear_marks(QuelmEdit* e) {
    for (unsigned char* a = e->widget->attr_start; a < e->widget->attr_end; a++)
      *a &= StyleAttr::STYLE_MASK;
  }
  // Each made file: gzip, its words in the dictionary order, its language inferred.
  void expect_dictionary(const char* name, unsigned lang) {
    SCOPED_TRACE(name);
    std::string packed = quelm_test::read_file(home_ + "/" + name);
    ASSERT_TRUE(file_forms::looks_like_gzip(reinterpret_cast<const unsigned char*>(packed.data()),
                                            packed.size()));
    std::string text;
    ASSERT_EQ(file_forms::gunzip(reinterpret_cast<const unsigned char*>(packed.data()),
                                 packed.size(), size_t(64) << 20, text),
              file_forms::Gunzip::OK);
    size_t bad = 0, lines = 0;
    std::string prev;
    for (size_t p = 0; p < text.size();) {
      size_t nl = text.find('\n', p);
      std::string word = text.substr(p, nl - p);
      bad +=
          !prev.empty() && word_compare(reinterpret_cast<const unsigned char*>(prev.c_str()),
                                        reinterpret_cast<const unsigned char*>(word.c_str())) > 0;
      prev = word, lines++;
      p = nl + 1;
    }
    EXPECT_EQ(bad, 0u);
    EXPECT_GT(lines, 3u);
    // The dictionary must also be registered in the modes' list under its full path, with the
    // language index the test expects.
    Dictionary* d = QuelmMode::all_dicts;
    while (d && d->file_name != home_ + "/" + name) d = d->next;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->lang, lang);
  }

  // The built-in configuration; TearDown restores what it replaced before dictionaries are reset.
  quelm_test::BuiltInPrefs prefs_;
  std::string home_, saved_home_, data_;
};

std::vector<std::string> offered;

}  // namespace

TEST_F(SpellingFirstUse, EnglishTextIsCheckedWithDictionariesMadeFromTheWordLists) {
  start();
  QuelmEdit* e = open("notes.txt", ENGLISH);
  EXPECT_STREQ(e->widget->main_mode->name, "Text");
  // Opening the English text already made all three dictionaries, before any explicit check.
  EXPECT_EQ(e->widget->dict_choice, 1);  // English, the alternate language of Text
  EXPECT_EQ(made(), (std::vector<std::string>{".fr_dict.gz", ".en_dict.gz", ".de_dict.gz"}));
  expect_dictionary(".fr_dict.gz", 0);
  expect_dictionary(".en_dict.gz", 1);
  expect_dictionary(".de_dict.gz", 2);

  // Cleared first, so the marks below come from ^X ^Q alone.
  clear_marks(e);
  check_spelling(e);
  EXPECT_EQ(marked(e), "recieve documentaton ");
  EXPECT_EQ(mark_of(e, "recieve"), 1);
  EXPECT_EQ(status(e), "English spelling: 2 words marked");

  // fix-spelling (Esc j): one candidate replaces the word, several are offered.
  W::window_services.popups.popup_choices =
      [](QuelmWidget*, const std::vector<std::string>& items, int, int, size_t, const std::string&,
         void (*)(QuelmWidget*, size_t, const std::string&, const std::string&)) {
        offered = items;
        return true;
      };
  QuelmWidget* w = e->widget;
  // Point inside "documentaton": the only candidate replaces the word without a popup, seen in the
  // first 45 bytes.
  w->move_point(w->buf_start + strlen("We will recieve the docu"));
  key(e, FL_Escape);
  key(e, 'j');
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(w->buf_start), 60).substr(0, 45),
            "We will recieve the documentation tomorrow.\nT");
  // Point inside "recieve": several candidates, so the popup is called and must list "receive".
  w->move_point(w->buf_start + strlen("We will reci"));
  offered.clear();
  key(e, FL_Escape);
  key(e, 'j');
  EXPECT_NE(std::find(offered.begin(), offered.end(), "receive"), offered.end())
      << offered.size() << " offered";
}

TEST_F(SpellingFirstUse, FrenchTextInTheTextModeIsCheckedWithTheFrenchDictionary) {
  start();
  QuelmEdit* e = open("lettre.txt", FRENCH);
  EXPECT_STREQ(e->widget->main_mode->name, "Text");
  EXPECT_EQ(e->widget->dict_choice, 0);  // French, the main language of Text
  clear_marks(e);
  check_spelling(e);
  EXPECT_EQ(marked(e), "");
  // Split after "\xe7" because "a" is a hex digit and would otherwise join the escape.
  EXPECT_EQ(status(e),
            "Fran\xe7"
            "ais spelling: no word marked");
}

// The user's list lacks "tomorrow" and "documentaton" but has "documentation", so the marks below
// prove it, not the word lists, is used.
TEST_F(SpellingFirstUse, AnExistingDictionaryOfTheUsersIsLeftAsItIs) {
  std::string mine;
  std::string words = "a\ndocumentation\nthe\nthorough\nuncranked\nwe\nwill\nyawing\n";
  file_forms::gzip(reinterpret_cast<const unsigned char*>(words.data()), words.size(), mine);
  ASSERT_TRUE(quelm_test::write_file(home_ + "/.en_dict.gz", mine));
  start();
  QuelmEdit* e = open("notes.txt", ENGLISH);
  // Byte for byte the file written before start; the other two are still made.
  EXPECT_EQ(quelm_test::read_file(home_ + "/.en_dict.gz"), mine);
  EXPECT_EQ(made(), (std::vector<std::string>{".fr_dict.gz", ".en_dict.gz", ".de_dict.gz"}));
  // The check uses the user's words.
  EXPECT_EQ(e->widget->dict_choice, 1);
  clear_marks(e);
  check_spelling(e);
  EXPECT_EQ(mark_of(e, "documentaton"), 1);
  EXPECT_EQ(mark_of(e, "documentation"), 0);
  EXPECT_EQ(mark_of(e, "tomorrow"), 1);
}

// An empty vector gives an empty list directory, so no dictionary can be made for either language
// of Text.
TEST_F(SpellingFirstUse, WithoutWordListsTheSpellingCommandsSayWhatToInstall) {
  start({});
  QuelmEdit* e = open("notes.txt", ENGLISH);
  EXPECT_STREQ(e->widget->main_mode->name, "Text");
  const std::string want = "No dictionary for the Text mode: install wfrench or wamerican";
  check_spelling(e);
  EXPECT_EQ(status(e), want);
  // The banner's button, with the marks on as Text has them, then off.
  ASSERT_TRUE(e->widget->auto_spell_check);
  // The first click turns the marks off; the second leaves them off, and the install message is
  // shown each time.
  click(e, e->spelling_button);
  EXPECT_EQ(status(e), want);
  EXPECT_FALSE(e->widget->auto_spell_check);
  click(e, e->spelling_button);
  EXPECT_EQ(status(e), want);
  EXPECT_FALSE(e->widget->auto_spell_check);
  EXPECT_EQ(made(), std::vector<std::string>{});
}

TEST_F(SpellingFirstUse, WithTheEnglishListAloneEnglishTextIsChecked) {
  start({"american-english"});
  QuelmEdit* e = open("notes.txt", ENGLISH);
  EXPECT_EQ(made(), std::vector<std::string>{".en_dict.gz"});
  EXPECT_EQ(e->widget->dict_choice, 1);  // the only dictionary of Text there is
  // No clear_marks here: these marks come from the automatic check when the file was opened.
  EXPECT_EQ(marked(e), "recieve documentaton ");
  check_spelling(e);
  EXPECT_EQ(status(e), "English spelling: 2 words marked");
}
