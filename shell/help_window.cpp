// The help window: the generated manual in the viewer, its search field and its prompt.
#include "shell/help_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Pack.H>

#include <algorithm>
#include <cstring>
#include <string>

#include "help/QuelmHTML.h"
#include "help/manual.h"
#include "modes/logic/config_file.h"
#include "modes/logic/editor_settings.h"
#include "shell/FileList.h"
#include "shell/QuelmEdit.h"
#include "shell/about.h"
#include "shell/Query.h"
#include "widget/QuelmWidget.h"
#include "text/logic/widget_options.h"

namespace {

const char* const HELP_STATUS = "^M first, ^N next, ^P previous, ^G close";
constexpr int WINDOW_W = 810, WINDOW_H = 900;
constexpr std::size_t MAX_SEARCH = 128;

struct HelpWindow {
  Fl_Double_Window* window = nullptr;
  QuelmWidget* field = nullptr;
  Fl_Box* status = nullptr;
  Query* query = nullptr;
  QuelmHTML* html = nullptr;
  std::string status_text;
  std::string shown;  // the text the viewer's document points into
};

HelpWindow* help = nullptr;

// Esc in the search field closes the window: the one-line key table would take it as the
// start of a two-key sequence.
class SearchField : public QuelmWidget {
 public:
  SearchField(int x, int y, int w, int h) : QuelmWidget(x, y, w, h, true) {}
  int handle(int event) override {
    if (event == FL_KEYBOARD && Fl::event_key() == FL_Escape &&
        !(Fl::event_state() & (FL_SHIFT | FL_CTRL | FL_ALT | FL_META))) {
      keystroke_cb(this, KeyCodes::ESC);
      return 1;
    }
    return QuelmWidget::handle(event);
  }
};

// Hiding the window writes the option edits made from it.
void close_help(Fl_Widget*, void*) {
  help->window->hide();
  ConfigFile::update();
}

// The key code of a key as a binding text writes it.
int key_code(const char* text) {
  const char* p = text;
  return read_key_spec(p, text + strlen(text));
}

void set_status(const char* text) {
  help->status_text = text ? text : "";
  help->status->label(help->status_text.c_str());
  help->status->redraw();
}

// Shows html_doc in the viewer; with keep_place the first visible element comes back.
void show_document(bool keep_place) {
  QuelmHTML* html = help->html;
  if (keep_place) html->mark_index = std::max(html->first_visible(), 0);
  help->shown = html_doc;
  html->set_html(&help->shown[0]);
  if (keep_place) html->gomark();
  html->redraw();
}

void apply_lift_options(QuelmHTML* html) {
  html->set_lift_visibility();
  html->lift_background = WidgetOptions::lift_background;
  html->lift_colour = WidgetOptions::lift_colour;
  html->active_lift_colour = WidgetOptions::active_lift_colour;
  html->lift_motion_colour = WidgetOptions::lift_motion_colour;
  html->lift_width = WidgetOptions::lift_width;
}

void make_help_window() {
  if (html_doc.empty()) update_manual();
  help = new HelpWindow;
  int x = 0, y = 0;
  if (EditorSettings::nw_near_pointer) Fl::get_mouse(x, y);
  Fl_Double_Window* win = EditorSettings::nw_near_pointer
                              ? new Fl_Double_Window(x - WINDOW_W, y - 300, WINDOW_W, WINDOW_H)
                              : new Fl_Double_Window(WINDOW_W, WINDOW_H);
  help->window = win;
  win->callback(close_help);
  win->label("Quelm Documentation");
  win->color(Fl_Color(EditorSettings::gui_background));
  Fl_Pack* pack = new Fl_Pack(0, 0, WINDOW_W, WINDOW_H);

  Fl_Pack* bar = new Fl_Pack(0, 0, WINDOW_W, 25);
  bar->type(Fl_Pack::HORIZONTAL);
  bar->spacing(4);
  Fl_Button* credits = new Fl_Button(0, 0, 64, 25, "Credits");
  credits->callback(credits_cb);
  Fl_Box* search = new Fl_Box(0, 0, 80, 25, "Search:");
  search->labelsize(EditorSettings::gui_font_size);
  search->labelcolor(Fl_Color(EditorSettings::gui_foreground));
  help->field = new SearchField(0, 0, 200, 20);
  help->field->keystroke_callback = keystroke_cb;
  help->status = new Fl_Box(0, 0, 350, 18);
  help->status->labelsize(EditorSettings::gui_font_size);
  help->status->labelcolor(Fl_Color(0x00008000));
  help->status->color(Fl_Color(EditorSettings::gui_background));
  help->status->box(FL_FLAT_BOX);
  help->status->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
  bar->resizable(help->status);
  bar->end();

  help->query = new Query(0, 0, WINDOW_W, WidgetOptions::default_font_size + 11, nullptr);
  help->query->Fl_Pack::hide();
  pack->add(help->query);
  FileList* list = new FileList(0, 0, WINDOW_W, 350, help->query);
  list->hide();
  help->query->file_list = list;

  help->html = new QuelmHTML(0, 0, WINDOW_W, WINDOW_H);
  help->html->base_size = EditorSettings::help_font_size;
  apply_lift_options(help->html);
  pack->resizable(help->html);
  pack->end();
  win->resizable(pack);
  win->end();
  // Near the pointer the window may reach past the screen's edges: the whole of it shows.
  int wx = win->x(), wy = win->y(), ww = win->w(), wh = win->h();
  QuelmEdit::keep_on_screen(wx, wy, ww, wh);
  if (EditorSettings::nw_near_pointer)
    win->resize(wx, wy, ww, wh);
  else
    win->size(ww, wh);
  // Option editors started from the manual ask their questions in this window's prompt.
  win->user_data(help->query);
  set_status(HELP_STATUS);
  show_document(false);
}

// The field's text selected whole, as a prompt shows its initial text: the first key typed
// replaces it, so that a new search does not run on the last one with the new word appended.
// Inside a key command of the field, the selection outlives the command.
void select_field(bool in_command) {
  QuelmWidget* f = help->field;
  if (f->buf_end <= f->buf_start) return;
  f->move_point(f->buf_end);
  f->sel_start = f->buf_start;
  f->sel_end = f->buf_end;
  f->sel_kind = 1;
  if (in_command) f->keep_selection = 1;
  f->redraw();
}

// Scrolls the viewer to t, kept between the top and bottom.
void scroll_to(int t, int bottom) {
  t = std::min(t, bottom);
  help->html->topline(std::max(t, 0));
}

}  // namespace

void keystroke_cb(QuelmWidget* field, int key) {
  if (!help) return;
  QuelmHTML* html = help->html;
  // The viewer reaches below the window by its own top: a page is what shows.
  const int page = help->window->h() - html->y();
  if (key == KeyCodes::RETURN) {
    std::string text;
    if (field && field->buf_end > field->buf_start)
      text.assign(reinterpret_cast<const char*>(field->buf_start),
                  std::min<std::size_t>(field->buf_end - field->buf_start, MAX_SEARCH));
    if (text.empty()) return;
    int n = html->search_forward(text.c_str());
    if (n <= 0) {
      set_status("No match");
    } else {
      char buf[64];
      snprintf(buf, sizeof buf, "%d occurrence%s found", n, n == 1 ? "" : "s");
      set_status(buf);
    }
    html->redraw();
    select_field(true);
    return;
  }
  static const int undo_keys[] = {26 /* ^Z */, key_code("^-")};
  static const int redo_keys[] = {KeyCodes::SHIFT_CTRL_A + 25 /* Shift-^Z */, key_code("^+"),
                                  key_code("^=")};
  if (std::find(std::begin(undo_keys), std::end(undo_keys), key) != std::end(undo_keys)) {
    if (ConfigFile::undo()) set_status(HELP_STATUS);
    return;
  }
  if (std::find(std::begin(redo_keys), std::end(redo_keys), key) != std::end(redo_keys)) {
    if (ConfigFile::redo()) set_status(HELP_STATUS);
    return;
  }
  switch (key) {
    case 7:  // ^G
    case KeyCodes::ESC:
      close_help(nullptr, nullptr);
      break;
    case 14:  // ^N
      html->navigate(true);
      select_field(true);
      break;
    case 16:  // ^P
      html->navigate(false);
      select_field(true);
      break;
    case KeyCodes::UP:
      scroll_to(html->topline() - 20, html->doc_height() - page);
      break;
    case KeyCodes::DOWN:
      // The same bottom as the page keys: a step down after End must not move up.
      scroll_to(html->topline() + 20, std::max(html->doc_height() - page, html->topline()));
      break;
    case KeyCodes::PAGE_UP:
      scroll_to(html->topline() - page, html->doc_height() - page);
      break;
    case KeyCodes::PAGE_DOWN:
      scroll_to(html->topline() + page, html->doc_height() - page);
      break;
    case KeyCodes::HOME:
      scroll_to(0, 0);
      break;
    case KeyCodes::END:
      scroll_to(html->doc_height() - page, html->doc_height() - page);
      break;
    default:
      break;
  }
  set_status(HELP_STATUS);
}

void show_manual_cb(int top, FILE* stream) {
  if (stream) {
    if (html_doc.empty()) update_manual();
    fwrite(html_doc.data(), 1, html_doc.size(), stream);
    return;
  }
  if (!help) make_help_window();
  help->window->show();
  if (top >= 0) help->html->topline(top);
  Fl::focus(help->field);
  select_field(false);
}

void update_help() {
  update_manual();
  if (help) show_document(true);
}

void set_help_fontsize() {
  if (!help) return;
  help->html->base_size = EditorSettings::help_font_size;
  show_document(true);
}

void set_help_sbattr() {
  if (!help) return;
  apply_lift_options(help->html);
  help->html->redraw();
}

int get_help_topline() {
  return help && help->window->shown() && help->window->visible() ? help->html->topline() : -1;
}

void help_status_label(const char* text) {
  if (help) set_status(text);
}

Query* help_query() {
  return help ? help->query : nullptr;
}

bool help_window_place(int& x, int& y) {
  if (get_help_topline() < 0) return false;
  x = help->window->x();
  y = help->window->y();
  return true;
}

void move_help_window(int x, int y) {
  if (!help) return;
  // The place saved by the last run may be off this screen.
  int w = help->window->w(), h = help->window->h();
  // On it, the place is kept and the window made shorter to end on the screen: its height is
  // not saved, and pushed up, the window would take its frame's title bar off the screen
  // when the frame is not known yet (at start-up, before any window shows).
  int sx, sy, sw, sh;
  Fl::screen_work_area(sx, sy, sw, sh, Fl::screen_num(x, y));
  const int min_h = 100;
  if (y > sy && y < sy + sh - min_h && y + h > sy + sh) h = sy + sh - y;
  QuelmEdit::keep_on_screen(x, y, w, h);
  help->window->resize(x, y, w, h);
}

void save_images() {
  save_doc_images("/tmp");
}

const char* help_status_text() {
  return help ? help->status_text.c_str() : "";
}
