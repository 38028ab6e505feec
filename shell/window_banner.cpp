// The window's banner: its buttons, status box and mode button, their callbacks, the buffer
// state they show, and the widget's callbacks that keep banner, tab and title with the buffer.
#include "shell/window_banner.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Image.H>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/platform.h"
#include "modes/logic/QuelmMode.h"
#include "modes/logic/dictionary.h"
#include "shell/QuelmEdit.h"
#include "shell/logic/banner_icons.h"
#include "shell/tabs.h"
#include "widget/QuelmWidget.h"
#include "widget/logic/charcode.h"
#include "text/logic/types.h"
#include "widget/window_services.h"

// Copies the pane's flags into the state that the banner:: icon choosers take. set_modified
// overrides the modified field after the copy, so it can show a value the pane does not hold yet.
banner::BufferState state_of(const QuelmWidget* w) {
  banner::BufferState s;
  s.read_only = w->read_only;
  s.modified = w->modified;
  s.utf8_mode = w->utf8_mode;
  s.auto_wrap = w->auto_wrap;
  s.replace_mode = w->replace_mode;
  s.file_flags = w->file_flags;
  return s;
}

// When a picture is missing, a button still gets a width of gui_font_size, so it keeps some room
// in the pack.
int icon_width(int index) {
  Fl_Image* img = QuelmEdit::icons_pix[index];
  return img ? img->w() : QuelmEdit::gui_font_size;
}

// The button takes the width of its new picture: the pictures of one button differ in width
// (UTF8 is wider than ISO, DOS than LF), and a picture wider than its button would be drawn
// over its neighbours. The modified mark keeps its square.
void set_button_icon(Fl_Button* b, int index) {
  if (!b) return;
  Fl_Image* img = QuelmEdit::icons_pix[index];
  b->image(img);
  // The window is found through the button's top window. If there is none, the modified mark is
  // not told apart from the other buttons, and the status text is not refit.
  QuelmEdit* e = QuelmEdit::of_window(b->top_window());
  if (img && img->w() != b->w() && !(e && b == e->modified_button)) {
    b->size(img->w(), b->h());
    if (Fl_Group* banner = b->parent()) banner->redraw();
    if (e) e->fit_status();  // the status text has the room the buttons leave
  }
  b->redraw();
}

// data is the window the callback was set up with. If that window is no longer live, the button's
// top window is used instead. The result is null when neither gives a window or the window has no
// pane, so callers can use e->widget freely.
QuelmEdit* edit_of(Fl_Widget* w, void* data) {
  QuelmEdit* e = static_cast<QuelmEdit*>(data);
  if (!QuelmEdit::is_live(e)) e = QuelmEdit::of_window(w ? w->top_window() : nullptr);
  return e && e->widget ? e : nullptr;
}

namespace {

const char* const VERSION_TEXT = "Quelm V.2404.07";

// The part of a path after its last '/'.
const char* base_name(const char* path) {
  if (!path) return nullptr;
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// A tab's label: the file's base name, "*" before it when modified. An untitled buffer is
// "*Untitled" while modified; unmodified, it keeps the label it was given ("new tab") unless
// that was a modified one.
std::string tab_label(const QuelmWidget* w, bool modified, const char* current) {
  // For example, "/a/b.txt" gives "*b.txt" when modified. An untitled, unmodified buffer with the
  // label "New tab" keeps it, while one labelled "*Untitled" goes back to "Untitled".
  const char* base = base_name(w->file_name);
  std::string label = modified ? "*" : "";
  if (base && *base) return label + base;
  if (modified) return label + "Untitled";
  if (!current || !*current || current[0] == '*') return "Untitled";
  return current;
}

// ---- Banner callbacks (data: the window) ----

void reset_modified_cb(Fl_Widget* b, void* data) {
  QuelmEdit* e = edit_of(b, data);
  if (!e) return;
  // A read-only buffer is made writable by the click, and its modified flag is left alone.
  // Otherwise the modified flag is cleared.
  if (e->widget->read_only)
    e->widget->toggle_read_only(1, nullptr);
  else
    e->reset_modified();
  // The mark and the tab label are set from the pane's own flag afterwards, since either call may
  // have left it unchanged.
  e->set_modified(e->widget->modified);
}

void utf8_isolatin1_cb(Fl_Widget* b, void* data) {
  QuelmEdit* e = edit_of(b, data);
  if (!e) return;
  QuelmWidget* w = e->widget;
  // Either way every character of the buffer keeps what it is: a buffer that cannot be saved
  // in the other encoding stays as it is, and the user is told why.
  std::string why;
  if (w->utf8_mode ? !w->become_iso(&why) : !w->become_utf8(&why)) {
    w->tell("Kept in %s: %s", w->utf8_mode ? "UTF-8" : "ISO-8859", why.c_str());
    return;
  }
  // utf8_mode now holds the new encoding. The buffer is marked modified only when the new encoding
  // differs from the FT_UTF8 bit in file_flags. Switching back does not clear the mark.
  unsigned char v = w->utf8_mode;
  if (bool(v) != bool(w->file_flags & charcode::FT_UTF8)) w->modify_buffer(true);
  set_button_icon(e->charset_button, v ? QuelmEdit::ICON_UTF8 : QuelmEdit::ICON_ISO1);
  w->need_refresh = 1;
  w->redraw();
  // The twin shares the buffer, so it is redrawn too.
  if (w->twin) w->twin->redraw();
}

void dos_unix_mode_cb(Fl_Widget* b, void* data) {
  QuelmEdit* e = edit_of(b, data);
  if (!e) return;
  QuelmWidget* w = e->widget;
  // Both panes of the buffer get the same line ends. Modification follows the FT_CRLF bit, just as
  // the charset follows FT_UTF8.
  unsigned char v = !w->crlf;
  w->crlf = v;
  if (w->twin) w->twin->crlf = v;
  if (bool(v) != bool(w->file_flags & charcode::FT_CRLF)) w->modify_buffer(true);
  set_button_icon(e->line_ends_button, v ? QuelmEdit::ICON_DOS : QuelmEdit::ICON_UNX);
}

void toggle_wrap_cb(Fl_Widget* b, void* data) {
  if (QuelmEdit* e = edit_of(b, data)) e->widget->toggle_wrap();
}

// The first sub-mode (style order) of m with an alternate language, or null.
QuelmMode* sub_mode_with_alt(QuelmMode* m) {
  if (!m) return nullptr;
  for (QuelmMode* s : m->submode)
    if (s && s != m && s->alt_lang != 127) return s;
  return nullptr;
}

// Each click moves one step along a cycle. Marks off goes to marks on with the main dictionary
// (dict_choice 0). Choice 0 goes to choice 1, which uses the alternate language of the main mode
// or of its first sub-mode that has one. Any other choice turns the marks off. The tracker guards
// the pane, which a toggle may free.
void toggle_check_spelling_cb(Fl_Widget* b, void* data) {
  QuelmEdit* e = edit_of(b, data);
  if (!e) return;
  QuelmWidget* w = e->widget;
  Fl_Widget_Tracker alive(w);
  w->message(nullptr);
  bool changed = false;
  if (!w->auto_spell_check) {
    w->dict_choice = 0;
    changed = w->toggle_check_spelling(1, nullptr);
  } else if (w->dict_choice == 0) {
    w->dict_choice = 1;
    QuelmMode* m = w->main_mode;
    provide_dictionaries(m, true);
    if (m && m->alt_lang != 127) {
      e->show_check_spelling();
      changed = w->spell_check(1, false);
    } else if (QuelmMode* sub = sub_mode_with_alt(m)) {
      // The sub-mode is put in place only for spell_check, so the alternate language used is the
      // sub-mode's own. The mode is restored only if the pane still exists.
      QuelmMode* keep = w->mode;
      w->mode = sub;
      e->show_check_spelling();
      changed = w->spell_check(1, false);
      if (alive.exists()) w->mode = keep;
    } else {
      // Said after the toggle, which turns the marks off in silence.
      std::string why = dictionary_problem(m, DictKind::ALT);
      // With no main dictionary at all, the main-dictionary problem is reported instead. If
      // dictionary_problem has nothing to say, a message naming the mode is built.
      bool none = !m || !m->main_dict || m->n_main_dict <= 0;
      if (none) why = dictionary_problem(m, -1);
      if (why.empty())
        why = std::string(none ? "No dictionary in the " : "No alternate dictionary in the ") +
              (m && m->name ? m->name : "") + " mode";
      w->dict_choice = 0;
      changed = w->toggle_check_spelling(1, nullptr);
      if (alive.exists()) w->message("%s", why.c_str());
    }
  } else {
    w->dict_choice = 0;
    changed = w->toggle_check_spelling(1, nullptr);
  }
  // A toggle may have freed the pane or the window, so neither is touched after that.
  if (!alive.exists() || !QuelmEdit::is_live(e)) return;
  e->show_check_spelling();
  if (changed) w->redraw();
}

void toggle_replace_mode_cb(Fl_Widget* b, void* data) {
  QuelmEdit* e = edit_of(b, data);
  if (!e) return;
  e->widget->toggle_replace_mode(1, nullptr);
  // The toggle may run long enough for the window to go, so liveness is checked before the icon is
  // set.
  if (QuelmEdit::is_live(e))
    set_button_icon(e->replace_button,
                    e->widget->replace_mode ? QuelmEdit::ICON_REPL : QuelmEdit::ICON_INS);
}

void toggle_gzcrypt_cb(Fl_Widget* b, void* data) {
  QuelmEdit* e = edit_of(b, data);
  if (!e) return;
  QuelmWidget* w = e->widget;
  const char* text = nullptr;
  // next_storage steps the flags to the next storage kind and points text at the message to show.
  // The twin shares the buffer's flags.
  w->file_flags = banner::next_storage(w->file_flags, &text);
  if (w->twin) w->twin->file_flags = w->file_flags;
  // What was typed before is taken out of the undo directory at once.
  if (w->file_flags & FF_CIPHER) w->keep_undo_log_in_memory();
  set_button_icon(e->storage_button, banner::storage_icon(state_of(w)));
  w->message("%s", text);
}

void switch_mode_cb(Fl_Widget* b, void* data) {
  QuelmEdit* e = edit_of(b, data);
  if (!e) return;
  // A left click chooses a mode, and a right click makes the wall chart. Other buttons do nothing.
  switch (Fl::event_button()) {
    case FL_LEFT_MOUSE:
      e->widget->select_mode(1, nullptr);
      if (QuelmEdit::is_live(e)) e->set_icons();
      break;
    case FL_RIGHT_MOUSE:
      QuelmEdit::make_wall_chart(e->widget->main_mode);
      break;
    default:
      break;
  }
}

// Each button goes into the group being built, which is the banner pack, because build_banner
// makes these buttons between the pack's construction and end(). Its width follows its picture,
// and the callback's data is the window.
Fl_Button* icon_button(int index, int h, const char* tip, Fl_Callback* cb, QuelmEdit* e) {
  Fl_Button* b = new Fl_Button(0, 0, icon_width(index), h);
  b->box(FL_NO_BOX);
  b->image(QuelmEdit::icons_pix[index]);
  b->color(Fl_Color(QuelmEdit::gui_background));
  b->clear_visible_focus();
  if (tip) b->tooltip(tip);
  if (cb) b->callback(cb, e);
  return b;
}

}  // namespace

// ---- Building the banner ----

void QuelmEdit::build_banner(int w) {
  // The creation order is the left-to-right order of the horizontal pack: the six icon buttons,
  // then the status box, the mode button and the macro mark. Only the status box is resizable, so
  // it takes the width the others leave.
  const int S = gui_font_size;
  banner = new My_Pack(2, 0, w - 4, S + 6);
  banner->type(Fl_Pack::HORIZONTAL);
  banner->color(Fl_Color(gui_background));
  banner->spacing(3);
  modified_button =
      icon_button(ICON_PT_VERT, S + 2, "Modified / read-only", reset_modified_cb, this);
  // The modified mark is kept S wide. set_button_icon never resizes this button.
  modified_button->size(S, S + 2);
  charset_button =
      icon_button(ICON_ISO1, S + 2, "UTF8/Iso_Latin-15 charset", utf8_isolatin1_cb, this);
  line_ends_button =
      icon_button(ICON_UNX, S + 2, "UNIX/MSDOS line terminators", dos_unix_mode_cb, this);
  wrap_button = icon_button(ICON_LLM, S + 4, "Auto wrap long lines", toggle_wrap_cb, this);
  spelling_button =
      icon_button(ICON_NSP, S + 4, "Automatic spelling", toggle_check_spelling_cb, this);
  replace_button =
      icon_button(ICON_INS, S + 4, "Replace or Insert mode", toggle_replace_mode_cb, this);
  storage_button = icon_button(ICON_STD, S + 4, "Compress/Cipher", toggle_gzcrypt_cb, this);
  status_line = new Fl_Box(0, 0, 200, S + 4);
  status_line->box(FL_FLAT_BOX);
  status_line->color(Fl_Color(gui_background));
  status_line->labelcolor(Fl_Color(gui_foreground));
  status_line->labelsize(S);
  status_line->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
  status_line->labeltype(Fl_Labeltype(platform::fallback_label_type()));
  set_status(VERSION_TEXT);
  mode_button = new Fl_Button(0, 0, 100, S + 4);
  mode_button->box(FL_NO_BOX);
  mode_button->color(Fl_Color(gui_background));
  mode_button->labelcolor(Fl_Color(gui_foreground));
  mode_button->labelsize(S);
  mode_button->align(FL_ALIGN_RIGHT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
  mode_button->tooltip("Change the editing mode / Make Wall Chart");
  mode_button->clear_visible_focus();
  mode_button->callback(switch_mode_cb, this);
  set_mode_label(widget->main_mode && widget->main_mode->name ? widget->main_mode->name : "");
  macro_box = new Fl_Box(0, 0, icon_width(ICON_ML), S + 4);
  macro_box->box(FL_FLAT_BOX);
  macro_box->color(Fl_Color(gui_background));
  macro_box->image(icons_pix[ICON_ML]);
  // The macro mark stays hidden until macro_indicator shows it.
  macro_box->hide();
  banner->end();
  banner->resizable(status_line);
}

// ---- Banner state ----

void QuelmEdit::set_modified(bool m) {
  // Only the current tab's label is changed here. Labels of background tabs are changed by
  // modif_callback.
  if (!widget) return;
  banner::BufferState s = state_of(widget);
  s.modified = m;
  set_button_icon(modified_button, banner::modified_icon(s));
  if (current_tab) {
    current_tab->set_label(tab_label(widget, m, current_tab->label_text()).c_str());
    current_tab->redraw();
  }
  tab_bar->redraw();
}

void QuelmEdit::reset_modified() {
  if (!widget) return;
  widget->modify_buffer(false);
  set_modified(false);
}

void QuelmEdit::show_check_spelling() {
  if (!widget) return;
  QuelmMode* m = widget->main_mode;
  banner::LangPair own;
  std::vector<banner::LangPair> subs;
  if (m) {
    own.main_lang = m->main_lang;
    own.alt_lang = m->alt_lang;
    for (QuelmMode* s : m->submode)
      if (s && s != m) subs.push_back({s->main_lang, s->alt_lang});
  }
  // A negative flag means no language flag fits, so the no-spelling picture is shown. The button's
  // width follows whichever picture is chosen, or is gui_font_size when that picture is missing.
  int flag = banner::spelling_flag(widget->auto_spell_check, widget->dict_choice, own, subs);
  Fl_Image* img = flag >= 0 ? lang_flag[flag] : icons_pix[ICON_NSP];
  spelling_button->image(img);
  spelling_button->size(img ? img->w() : gui_font_size, spelling_button->h());
  spelling_button->redraw();
  banner->redraw();
}

void QuelmEdit::set_icons() {
  if (!widget) return;
  // Every banner picture is refreshed from the pane's flags. set_modified also refreshes the
  // current tab's label.
  set_modified(widget->modified);
  banner::BufferState s = state_of(widget);
  set_button_icon(charset_button, banner::charset_icon(s));
  set_button_icon(line_ends_button, banner::line_ends_icon(s));
  set_button_icon(wrap_button, banner::wrap_icon(s));
  set_button_icon(replace_button, banner::replace_icon(s));
  set_button_icon(storage_button, banner::storage_icon(s));
  show_check_spelling();
  QuelmMode* main = widget->main_mode;
  QuelmMode* cur = widget->mode;
  // When the mode in use differs from the main mode, the label is "(in use) main", for example
  // "(css) html". snprintf cuts the label at 127 characters.
  if (cur && main && cur != main) {
    char label[128];
    snprintf(label, sizeof label, "(%s) %s", cur->name ? cur->name : "",
             main->name ? main->name : "");
    set_mode_label(label);
  } else {
    set_mode_label(main && main->name ? main->name : "");
  }
  banner->redraw();
}

// ---- Widget callbacks ----

void QuelmEdit::modif_callback(QuelmWidget* w, bool modified) {
  // A pane in a background tab changes only its tab's label. The banner shows the current tab's
  // buffer, so only that buffer, or a pane with no tab, reaches set_modified.
  QuelmEdit* e = w ? w->parent_edit : nullptr;
  if (!e) return;
  TabBtn* tab = e->tab_of(w);
  if (tab && tab != e->current_tab) {
    tab->set_label(tab_label(w, modified, tab->label_text()).c_str());
    e->tab_bar->redraw();
    return;
  }
  e->set_modified(modified);
}

void QuelmEdit::title_callback(QuelmWidget* w) {
  QuelmEdit* e = w ? w->parent_edit : nullptr;
  if (!e) return;
  TabBtn* tab = e->tab_of(w);
  // The title follows only the current tab, or a pane with no tab. Unlike tab_label, an untitled
  // buffer is labelled "New tab" here.
  if (!tab || tab == e->current_tab) e->set_title(w->file_name);
  if (tab) {
    const char* base = base_name(w->file_name);
    std::string label = w->modified ? "*" : "";
    label += base && *base ? base : "New tab";
    tab->set_label(label.c_str());
    e->tab_bar->redraw();
  }
}

// ---- The widget's services: the banner follows the pane ----

namespace {

// The live window of a pane, or null (a pane being freed has none).
QuelmEdit* window_of(QuelmWidget* w) {
  QuelmEdit* e = w ? w->parent_edit : nullptr;
  return QuelmEdit::is_live(e) ? e : nullptr;
}

// The current pane is either the window's pane or its twin from a split, so both panes of the
// current buffer drive the banner.
bool is_current(QuelmEdit* e, QuelmWidget* w) {
  return e->widget == w || (e->widget && e->widget->twin == w);
}

void focus_changed(QuelmWidget* w, bool focused) {
  QuelmEdit* e = window_of(w);
  if (!e) return;
  // Any focused pane of the window makes it the keyboard window. The prompt's pane and the banner
  // icons follow only the current buffer's panes.
  if (focused) QuelmEdit::keyboard_window = e;
  if (focused && is_current(e, w)) {
    e->search_widget = w;
    e->set_icons();
  }
  if (e->current_tab) e->current_tab->redraw();
}

void mode_label(QuelmWidget* w, const char* label) {
  QuelmEdit* e = window_of(w);
  if (e && is_current(e, w)) e->set_mode_label(label);
}

void mode_installed(QuelmWidget* w) {
  QuelmEdit* e = window_of(w);
  if (e && is_current(e, w)) e->set_icons();
}

// The banner's spelling button follows the marks and the language in use.
void spelling_state(QuelmWidget* w) {
  QuelmEdit* e = window_of(w);
  if (e && is_current(e, w)) e->show_check_spelling();
}

bool forces_fundamental(QuelmWidget* w) {
  QuelmEdit* e = window_of(w);
  return e && e->fundamental;
}

void macro_indicator(QuelmWidget* w, bool shown) {
  QuelmEdit* e = window_of(w);
  if (!e || !e->macro_box) return;
  if (shown)
    e->macro_box->show();
  else
    e->macro_box->hide();
  e->macro_box->redraw();
  static_cast<Fl_Widget*>(e->banner)->redraw();
  e->fit_status();  // the mark takes room from the status text, or gives it back
}

void mode_button(QuelmWidget* w) {
  QuelmEdit* e = window_of(w);
  if (e && e->mode_button) e->mode_button->redraw();
}

// A pane that is not current has only its flag cleared, so the banner is left showing the current
// buffer.
void reset_modified(QuelmWidget* w) {
  QuelmEdit* e = window_of(w);
  if (e && is_current(e, w))
    e->reset_modified();
  else
    w->modify_buffer(false);
}

void buttons_changed(QuelmWidget* w) {
  QuelmEdit* e = window_of(w);
  if (e && is_current(e, w)) e->set_icons();
}

void read_only_changed(QuelmWidget* w) {
  QuelmEdit* e = window_of(w);
  if (e && is_current(e, w)) {
    e->set_modified(w->modified);
    e->set_icons();
  }
}

// The window's forcing of Fundamental mode; the mode in use is kept to come back to.
bool switch_fundamental(QuelmWidget* w, QuelmMode* in_use, bool& forced, QuelmMode*& mode) {
  QuelmEdit* e = window_of(w);
  if (!e) return false;
  // Each call toggles the window's forcing. Turning it on saves the mode in use and hands back the
  // first mode, or null when there are none. Turning it off hands back the saved mode. The caller
  // installs the mode given; false comes only when there is no live window.
  e->fundamental = !e->fundamental;
  forced = e->fundamental;
  if (forced) {
    e->saved_mode = in_use;
    mode = QuelmEdit::n_modes > 0 ? QuelmEdit::the_modes[0] : nullptr;
  } else {
    mode = e->saved_mode;
  }
  return true;
}

}  // namespace

// These are the functions the widget calls to keep the banner, the tabs and the title in step with
// its panes.
void install_banner_services(BannerServices& s) {
  s.focus_changed = focus_changed;
  s.mode_label = mode_label;
  s.mode_installed = mode_installed;
  s.show_spelling = spelling_state;
  s.forces_fundamental = forces_fundamental;
  s.macro_indicator = macro_indicator;
  s.mode_button = mode_button;
  s.reset_modified = reset_modified;
  s.buttons_changed = buttons_changed;
  s.read_only_changed = read_only_changed;
  s.switch_fundamental = switch_fundamental;
}
