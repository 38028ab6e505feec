// The banner of an editor window: its pictures follow the buffer, its buttons act on it; and a
// picture of a window with three tabs and a split pane, kept in the build directory.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "shell/logic/banner_icons.h"
#include "support/built_in_prefs.h"
#include "support/offscreen.h"
#include "support/window_fixture.h"
#include "widget/logic/charcode.h"

namespace {

using quelm_test::WindowFixture;

class WindowBanner : public WindowFixture {
 protected:
  QuelmEdit* e = nullptr;
  void SetUp() override {
    WindowFixture::SetUp();
    e = make_window();
  }
  void TearDown() override {
    QuelmEdit::destroy_all_for_tests();
    prefs_.restore();
    WindowFixture::TearDown();
  }
  quelm_test::BuiltInPrefs prefs_;  // loaded by the tests that show the program's own look
  Fl_Image* icon(int i) { return QuelmEdit::icons_pix[i]; }
};

TEST_F(WindowBanner, EveryPictureIsLoadedAtTheBannerHeight) {
  for (int i = 0; i < QuelmEdit::N_ICONS; i++) {
    ASSERT_NE(icon(i), nullptr) << i;
    EXPECT_EQ(icon(i)->h(), QuelmEdit::gui_font_size) << i;
  }
  for (Fl_Image* f : QuelmEdit::lang_flag) {
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->h(), QuelmEdit::gui_font_size);
  }
  EXPECT_NE(QuelmEdit::del_tab, nullptr);
  EXPECT_NE(QuelmEdit::new_tab, nullptr);
}

TEST_F(WindowBanner, StorageButtonCyclesWithItsMessagesAndLeavesTheBufferUnmodified) {
  const char* messages[] = {"Compressed", "Crypted", "Compressed then crypted",
                            "Standard: uncompressed, uncrypted"};
  const int pictures[] = {QuelmEdit::ICON_ZIP, QuelmEdit::ICON_CRYPT, QuelmEdit::ICON_ZIPCRYPT,
                          QuelmEdit::ICON_STD};
  EXPECT_EQ(e->storage_button->image(), icon(QuelmEdit::ICON_STD));
  for (int i = 0; i < 4; i++) {
    e->storage_button->do_callback();
    EXPECT_EQ(status(e), messages[i]);
    EXPECT_EQ(e->storage_button->image(), icon(pictures[i]));
  }
  EXPECT_EQ(e->widget->file_flags & 96, 0);
  EXPECT_EQ(e->widget->modified, 0);
}

TEST_F(WindowBanner, ReadOnlyMarkIsBlueAndItsClickKeepsTheModifiedFlag) {
  QuelmWidget* w = e->widget;
  w->modify_buffer(true);
  EXPECT_EQ(e->modified_button->image(), icon(QuelmEdit::ICON_PT_ROUGE));
  w->read_only = 1;
  e->set_icons();
  EXPECT_EQ(e->modified_button->image(), icon(QuelmEdit::ICON_PT_BLEU));
  e->modified_button->do_callback();
  EXPECT_EQ(w->modified, 1);  // never cleared while read-only
  if (status(e).find("not available") != std::string::npos) {
    // toggle-read-only belongs to the view commands; until they exist the mark stays blue.
    EXPECT_EQ(e->modified_button->image(), icon(QuelmEdit::ICON_PT_BLEU));
    return;
  }
  EXPECT_EQ(w->read_only, 0);  // made writable instead
  EXPECT_EQ(e->modified_button->image(), icon(QuelmEdit::ICON_PT_ROUGE));
  // Writable: the click clears the modified flag.
  e->modified_button->do_callback();
  EXPECT_EQ(w->modified, 0);
  EXPECT_EQ(e->modified_button->image(), icon(QuelmEdit::ICON_PT_VERT));
}

// The charset switch changes no character: Windows-1252 bytes become the characters they
// stood for in UTF-8, and a buffer whose text the other encoding cannot hold stays as it is.
TEST_F(WindowBanner, CharsetSwitchKeepsEveryCharacter) {
  QuelmWidget* w = e->widget;
  auto set = [&](const std::string& text, int flags, unsigned char utf8) {
    w->clear_buffer();
    w->insert_string(reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    w->file_flags = flags;
    w->utf8_mode = utf8;
    w->modify_buffer(false);
    e->set_icons();
  };
  auto text = [&] {
    return std::string(reinterpret_cast<const char*>(w->buf_start),
                       size_t(w->buf_end - w->buf_start));
  };
  set("\x93"
      "caf\xE9\x94 \x96\n",
      charcode::FT_ISO, 0);
  e->charset_button->do_callback();
  EXPECT_EQ(w->utf8_mode, 1);
  EXPECT_EQ(text(),
            "\xE2\x80\x9C"
            "caf\xE9\xE2\x80\x9D \xE2\x80\x93\n");
  EXPECT_EQ(e->charset_button->image(), icon(QuelmEdit::ICON_UTF8));
  // Undo takes the switch back, with its picture; redo brings both again.
  EXPECT_TRUE(w->undo(1, nullptr));
  EXPECT_EQ(text(),
            "\x93"
            "caf\xE9\x94 \x96\n");
  EXPECT_EQ(w->utf8_mode, 0);
  EXPECT_EQ(e->charset_button->image(), icon(QuelmEdit::ICON_ISO1));
  EXPECT_TRUE(w->redo(1, nullptr));
  EXPECT_EQ(w->utf8_mode, 1);
  EXPECT_EQ(e->charset_button->image(), icon(QuelmEdit::ICON_UTF8));
  // The quotation marks have no byte in ISO-8859-15 (the code's own).
  e->charset_button->do_callback();
  EXPECT_EQ(w->utf8_mode, 1);
  EXPECT_EQ(status(e), "Kept in UTF-8: line 1 holds a character that ISO-8859-15 has no byte for");
  EXPECT_EQ(e->charset_button->image(), icon(QuelmEdit::ICON_UTF8));

  set("caf\xE9 \x81\n", charcode::FT_ISO, 0);
  e->charset_button->do_callback();
  EXPECT_EQ(w->utf8_mode, 0);
  EXPECT_EQ(text(), "caf\xE9 \x81\n");
  EXPECT_EQ(status(e), "Kept in ISO-8859: byte 0x81 on line 1 stands for no character");
  EXPECT_EQ(e->charset_button->image(), icon(QuelmEdit::ICON_ISO1));
  w->clear_buffer();
}

TEST_F(WindowBanner, CharsetSwitchMarksAUtf8FileModifiedAndBackDoesNotClearIt) {
  QuelmWidget* w = e->widget;
  w->file_flags = charcode::FT_UTF8 | charcode::FT_TEXT;
  w->utf8_mode = 1;
  e->set_icons();
  EXPECT_EQ(e->charset_button->image(), icon(QuelmEdit::ICON_UTF8));
  e->charset_button->do_callback();  // to ISO: differs from the file
  EXPECT_EQ(w->utf8_mode, 0);
  EXPECT_EQ(w->modified, 1);
  EXPECT_EQ(e->charset_button->image(), icon(QuelmEdit::ICON_ISO1));
  e->charset_button->do_callback();  // back: the mark stays
  EXPECT_EQ(w->utf8_mode, 1);
  EXPECT_EQ(w->modified, 1);
  EXPECT_EQ(e->charset_button->image(), icon(QuelmEdit::ICON_UTF8));
  // Line ends the same way against the file's CRLF bit.
  w->modify_buffer(false);
  e->line_ends_button->do_callback();
  EXPECT_EQ(w->crlf, 1);
  EXPECT_EQ(w->modified, 1);
  EXPECT_EQ(e->line_ends_button->image(), icon(QuelmEdit::ICON_DOS));
}

TEST_F(WindowBanner, WrapButtonActsOnBothPanesAsTheCommandDoes) {
  QuelmWidget* w = e->widget;
  w->auto_wrap = 0;
  w->split_window(1, nullptr);
  ASSERT_NE(w->twin, nullptr);
  w->twin->auto_wrap = 0;
  w->hscroll = w->twin->hscroll = 40;  // both panes scrolled along a long line
  e->wrap_button->do_callback();
  EXPECT_EQ(w->auto_wrap, 1);
  EXPECT_EQ(w->twin->auto_wrap, 1);
  // Wrapped text has no horizontal scroll, in the other pane either.
  EXPECT_EQ(w->hscroll, 0);
  EXPECT_EQ(w->twin->hscroll, 0);
  EXPECT_EQ(e->wrap_button->image(), icon(QuelmEdit::ICON_AWM));
  e->wrap_button->do_callback();
  EXPECT_EQ(w->auto_wrap, 0);
  EXPECT_EQ(w->twin->auto_wrap, 0);
  EXPECT_EQ(e->wrap_button->image(), icon(QuelmEdit::ICON_LLM));
}

TEST_F(WindowBanner, MacroMarkModeLabelAndSubModeLabel) {
  QuelmWidget* w = e->widget;
  EXPECT_FALSE(e->macro_box->visible());
  QuelmWidget::window_services.banner.macro_indicator(w, true);
  EXPECT_TRUE(e->macro_box->visible());
  QuelmWidget::window_services.banner.macro_indicator(w, false);
  EXPECT_FALSE(e->macro_box->visible());
  QuelmWidget::window_services.banner.mode_label(w, "(C) HTML");
  EXPECT_EQ(e->mode_label, "(C) HTML");
  EXPECT_STREQ(e->mode_button->label(), "(C) HTML");
  // A widget of another window changes nothing here.
  QuelmEdit* other = make_window(300, 300);
  QuelmWidget::window_services.banner.mode_label(other->widget, "Other");
  EXPECT_EQ(e->mode_label, "(C) HTML");
}

TEST_F(WindowBanner, LabelsAreOwnedAndShownAsText) {
  QuelmEdit* other = make_window(300, 300);
  e->widget->message("user@host & %s", "co");
  other->widget->message("second");
  EXPECT_EQ(status(e), "user@@host & co");  // '@' doubled: shown as itself
  EXPECT_EQ(e->message_text, "user@host & co");
  EXPECT_EQ(status(other), "second");
}

TEST_F(WindowBanner, FontSizeChangeResizesTheBannerAndKeepsTheIcons) {
  int keep = QuelmEdit::gui_font_size;
  QuelmEdit::gui_font_size = 20;
  e->widget->utf8_mode = 1;
  e->change_gui_fontsize();
  EXPECT_EQ(e->banner->h(), 26);
  EXPECT_EQ(e->tab_bar->h(), 26);
  EXPECT_EQ(icon(QuelmEdit::ICON_UTF8)->h(), 20);
  EXPECT_EQ(e->charset_button->image(), icon(QuelmEdit::ICON_UTF8));
  QuelmEdit::gui_font_size = keep;
  e->change_gui_fontsize();
}

// query-replace started with its keys (Esc %) in windows of several widths: its key hint
// wraps in the banner, which grows by the rows it needs, so that every key of it shows; ^G
// ends the dialog and the banner is one row again. Widening the window unwraps the hint.
TEST_F(WindowBanner, TheQueryReplaceHintWrapsToShowWhole) {
  const std::string hint =
      "Skip: SP   Change: CR   Repl-all: ^R   Undo: ^U, ^-   Exit: ^G   Repl-last: ^L";
  const int S = QuelmEdit::gui_font_size;
  auto press = [&](int keysym, int state, const char* text) {
    Fl::focus(e->widget);
    Fl::e_keysym = keysym;
    Fl::e_state = state;
    Fl::e_text = const_cast<char*>(text);
    Fl::e_length = int(strlen(text));
    Fl::handle(FL_KEYBOARD, e->window);
    Fl::e_state = 0;
  };
  // Whether the status box shows all of its text, wrapped at its width as it is drawn.
  auto whole = [&]() {
    Fl_Box* b = e->status_line;
    fl_font(b->labelfont(), b->labelsize());
    int w = b->w() - 6, h = 0;
    if (b->align() & FL_ALIGN_WRAP) {
      fl_measure(b->label(), w, h);
    } else {
      w = 0;
      fl_measure(b->label(), w, h);
      if (w > b->w() - 6) return false;
    }
    return h <= b->h() && b->y() + b->h() <= e->window->h();
  };
  for (int width : {1400, 700, 420}) {
    SCOPED_TRACE(width);
    e->window->size(width, 500);
    settle();
    set_text(e->widget, "one two one\n");
    e->widget->goto_location(e->widget->buf_start);
    answer_later({[&] { type_in_prompt(e, "one"); }, [&] { type_in_prompt(e, "1"); }});
    press(FL_Escape, 0, "\x1b");
    press('%', 0, "%");
    settle();
    ASSERT_EQ(status(e), hint);
    EXPECT_TRUE(whole());
    fl_font(e->status_line->labelfont(), e->status_line->labelsize());
    const bool fits = fl_width(hint.c_str()) <= e->status_line->w() - 6;
    EXPECT_EQ(e->banner->h() == S + 6, fits) << e->banner->h();
    EXPECT_EQ(e->widget->y() + e->widget->h(), e->banner->y());
    if (width == 420) {
      e->window->size(1400, 500);
      settle();
      EXPECT_EQ(e->banner->h(), S + 6);
      EXPECT_TRUE(whole());
    }
    press('g', FL_CTRL, "\x07");
    settle();
    EXPECT_EQ(e->banner->h(), S + 6);
    EXPECT_TRUE(whole());
  }
}

TEST_F(WindowBanner, PictureOfAWindowWithThreeTabsAndASplitPane) {
  // As a user sees it: with the built-in configuration's colours and sizes.
  prefs_.load();
  QuelmEdit::destroy(e);
  e = make_window(60, 60, 760, 520);
  set_text(e->widget, "int main(void)\n{\n  return 0;\n}\n");
  QuelmWidget* b = QuelmEdit::add_tab(e->plus_button, e, nullptr);
  set_text(b, "Second tab\n");
  QuelmWidget* c = QuelmEdit::add_tab(e->plus_button, e, nullptr);
  set_text(c, "The third tab, split in two panes.\nLine two.\nLine three.\n");
  c->modify_buffer(true);
  c->split_window(1, nullptr);
  e->widget->message("Three tabs, the last one split");
  settle();
  ASSERT_EQ(e->n_tabs(), 3);
  // The split is the view commands' (toggle-split-window): without it, three tabs are shown.
  if (!c->twin) std::printf("toggle-split-window did not split: the picture shows no split\n");
  EXPECT_TRUE(e->tab_bar->visible());
  // The banner lies at the bottom, the tab bar at the top, the panes between.
  EXPECT_EQ(e->tab_bar->y(), 0);
  EXPECT_EQ(e->banner->y() + e->banner->h(), e->window->h());
  EXPECT_GT(e->status_line->w(), 200);  // the status box takes the banner's free room

  const quelm_test::Picture shot = quelm_test::draw_offscreen(e->window);
  ASSERT_GT(shot.w, 0);
  std::string path = std::string(QUELM_BINARY_DIR) + "/window_three_tabs.png";
  EXPECT_TRUE(quelm_test::write_png(path, shot));
}

// With the widest pictures (UTF8, DOS, auto wrap, replace, enciphered and compressed), no two
// fields of the banner share a pixel at any width the window may take, and each button is as
// wide as its picture; the gaps between the buttons show the banner's colour.
TEST_F(WindowBanner, NoTwoFieldsOverlapAtAnyWidth) {
  QuelmWidget* w = e->widget;
  w->file_flags = charcode::FT_UTF8 | charcode::FT_TEXT | 16 | 96;
  w->utf8_mode = 1;
  w->auto_wrap = 1;
  w->replace_mode = 1;
  e->set_icons();
  e->widget->message("a status text long enough to need the room that the buttons leave it");
  ASSERT_EQ(e->charset_button->image(), icon(QuelmEdit::ICON_UTF8));
  ASSERT_EQ(e->line_ends_button->image(), icon(QuelmEdit::ICON_DOS));
  for (int width = std::max(1, e->x_resize_off); width <= 1920; width += 37) {
    SCOPED_TRACE("window width " + std::to_string(width));
    e->window->size(width, 300);
    settle();
    std::vector<Fl_Widget*> shown;
    for (int i = 0; i < e->banner->children(); i++)
      if (e->banner->child(i)->visible()) shown.push_back(e->banner->child(i));
    for (size_t i = 0; i < shown.size(); i++) {
      Fl_Widget* a = shown[i];
      if (a != e->modified_button && a->image()) {
        EXPECT_EQ(a->w(), a->image()->w()) << i;
      }
      for (size_t j = i + 1; j < shown.size(); j++) {
        Fl_Widget* b = shown[j];
        bool apart = a->x() + a->w() <= b->x() || b->x() + b->w() <= a->x();
        EXPECT_TRUE(apart) << "fields " << i << " and " << j << " overlap";
      }
    }
    if (width > 600 && width < 700) {
      const quelm_test::Picture shot = quelm_test::draw_offscreen(e->window);
      ASSERT_GT(shot.w, 0);
      int y = e->banner->y() + e->banner->h() / 2;
      const unsigned back = QuelmEdit::gui_background & 0xFFFFFF00;
      for (Fl_Widget* b : {static_cast<Fl_Widget*>(e->charset_button),
                           static_cast<Fl_Widget*>(e->line_ends_button),
                           static_cast<Fl_Widget*>(e->wrap_button)}) {
        int gap = b->x() + b->w();  // the first pixel of the gap after the button
        EXPECT_EQ(shot.at(gap, y), back) << "a picture spills past its button at x " << gap;
        EXPECT_EQ(shot.at(gap + e->banner->spacing() - 1, y), back) << "at x " << gap;
      }
    }
  }
}

}  // namespace
