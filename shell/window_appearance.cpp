// The window's looks: the banner's pictures, loaded for the font size; the colours; the font
// size of the tab bar, banner and prompt; the window's size range in text cells.
#include "shell/QuelmEdit.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Image.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "modes/logic/QuelmMode.h"
#include "resources/resources.h"
#include "shell/Query.h"
#include "shell/tabs.h"
#include "shell/window_banner.h"
#include "shell/window_look.h"
#include "widget/QuelmWidget.h"
#include "widget/logic/picture.h"

Fl_Image* QuelmEdit::icons_pix[QuelmEdit::N_ICONS] = {};
Fl_Image* QuelmEdit::lang_flag[QuelmEdit::N_FLAGS] = {};
Fl_Image* QuelmEdit::del_tab = nullptr;
Fl_Image* QuelmEdit::new_tab = nullptr;

namespace {

const char* const ICON_FILES[QuelmEdit::N_ICONS] = {
    "nsp", "pt_rouge", "pt_vert", "pt_bleu", "ascii", "iso1",  "utf8",     "dos", "unx",
    "awm", "llm",      "ins",     "repl",    "zip",   "crypt", "zipcrypt", "std", "ml"};
const char* const FLAG_FILES[QuelmEdit::N_FLAGS] = {"frflag", "ukflag", "geflag",
                                                    "spflag", "ptflag", "itflag"};

int pictures_size = 0;  // the banner size the pictures were scaled for
// Pictures of an earlier size: windows may still show them, so they are kept.
// They live as long as the process (held here, never destroyed, so that they stay reachable).
std::vector<Fl_Image*>& retired_pictures() {
  static std::vector<Fl_Image*>* list = new std::vector<Fl_Image*>;
  return *list;
}

// A picture of the resources, scaled to w x h (0: its own size; a negative w keeps the
// ratio for height h, with the extra +1 of the banner rule when w is -2). Null when missing.
Fl_Image* load_picture(const char* stem, int w, int h) {
  std::string name = std::string("icons/") + stem + ".png";
  const Resource* r = find_resource(name.c_str());
  RgbaPicture pic;
  if (!r || !decode_png(r->data, r->size, pic)) return nullptr;
  if (h > 0) {
    if (w == -1) w = std::max(1, pic.w * h / std::max(1, pic.h));
    if (w == -2) w = std::max(1, (h + 1) * pic.w / std::max(1, pic.h));
    pic = scale_picture(pic, w, h);
  }
  uchar* bits = new uchar[pic.pixels.size()];
  memcpy(bits, pic.pixels.data(), pic.pixels.size());
  Fl_RGB_Image* img = new Fl_RGB_Image(bits, pic.w, pic.h, 4);
  img->alloc_array = 1;
  return img;
}

}  // namespace

// ---- Pictures ----

void QuelmEdit::load_pictures() {
  const int S = std::max(4, gui_font_size);
  if (pictures_size == S && icons_pix[0]) return;
  for (Fl_Image*& img : icons_pix)
    if (img) retired_pictures().push_back(img), img = nullptr;
  for (Fl_Image*& img : lang_flag)
    if (img) retired_pictures().push_back(img), img = nullptr;
  pictures_size = S;
  for (int i = 0; i < N_FLAGS; i++) lang_flag[i] = load_picture(FLAG_FILES[i], -1, S);
  for (int i = 0; i < N_ICONS; i++) icons_pix[i] = load_picture(ICON_FILES[i], -2, S);
  if (!del_tab) del_tab = load_picture("croix", 0, 0);
  if (!new_tab) new_tab = load_picture("plus", 0, 0);
  Fl::visible_focus(0);
}

// ---- Colours and sizes ----

WindowLook window_look() {
  WindowLook look;
  look.font_size = QuelmEdit::gui_font_size;
  look.foreground = QuelmEdit::gui_foreground;
  look.background = QuelmEdit::gui_background;
  look.question_colour = QuelmEdit::yes_no_colour;
  return look;
}

void QuelmEdit::set_gui_background(unsigned int colour) {
  window->color(Fl_Color(colour));
  for (int i = 0; i < banner->children(); i++) banner->child(i)->color(Fl_Color(colour));
  tab_bar->color(Fl_Color(colour));
  banner->color(Fl_Color(colour));
  outer_pack->color(Fl_Color(colour));
  window->redraw();
}

void QuelmEdit::change_gui_foreground() {
  for (int i = 0; i < n_tabs(); i++) tab_at(i)->label_button->labelcolor(Fl_Color(gui_foreground));
  prompt->label_box->labelcolor(Fl_Color(gui_foreground));
  status_line->labelcolor(Fl_Color(gui_foreground));
  mode_button->labelcolor(Fl_Color(gui_foreground));
  window->redraw();
}

void QuelmEdit::change_gui_fontsize() {
  const int S = gui_font_size;
  load_pictures();
  tab_bar->size(tab_bar->w(), S + 6);
  for (int i = 0; i < n_tabs(); i++) {
    TabBtn* t = tab_at(i);
    t->label_button->labelsize(S);
    t->size(t->w(), S + 4);
    t->set_label(t->label_text());
  }
  banner->size(banner->w(), S + 6);
  modified_button->size(S, S + 2);
  for (Fl_Button* b : {charset_button, line_ends_button}) b->size(b->w(), S + 2);
  for (Fl_Widget* b :
       {static_cast<Fl_Widget*>(wrap_button), static_cast<Fl_Widget*>(spelling_button),
        static_cast<Fl_Widget*>(replace_button), static_cast<Fl_Widget*>(status_line),
        static_cast<Fl_Widget*>(mode_button), static_cast<Fl_Widget*>(macro_box)})
    b->size(b->w(), S + 4);
  status_line->labelsize(S);
  mode_button->labelsize(S);
  prompt->label_box->labelsize(S);
  fit_status();
  // The pictures of the new size, showing the buffer as it is.
  for (auto [b, i] : {std::pair<Fl_Button*, int>{charset_button, ICON_ISO1},
                      {line_ends_button, ICON_UNX},
                      {wrap_button, ICON_LLM},
                      {replace_button, ICON_INS},
                      {storage_button, ICON_STD}})
    b->size(icon_width(i), b->h());
  macro_box->image(icons_pix[ICON_ML]);
  macro_box->size(icon_width(ICON_ML), macro_box->h());
  set_icons();
  window->redraw();
}

void QuelmEdit::apply_size_range() {
  fl_font(QuelmWidget::mono_font, QuelmWidget::default_font_size);
  int cw = std::max(1, int(fl_width(" ") + 0.5));
  int spacing =
      QuelmWidget::fundamental_mode ? QuelmWidget::fundamental_mode->line_spacing_offset : 0;
  int lh = std::max(1, fl_height() + spacing);
  int min_h = y_resize_off + (tab_bar->visible() ? tab_bar->h() : 0);
  window->size_range(std::max(1, x_resize_off), std::max(1, min_h), 0, 0, cw, lh);
}
