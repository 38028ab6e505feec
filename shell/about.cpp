// The splash, the About window, the credits window, and the manual saved from the About window.
#include "shell/about.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_JPEG_Image.H>
#include <FL/fl_draw.H>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/logic/safe_file.h"
#include "resources/resources.h"
#include "shell/QuelmEdit.h"
#include "shell/daemon.h"
#include "shell/help_window.h"
#include "shell/launch_icon.h"
#include "widget/QuelmWidget.h"

// The label of the splash window's button, drawn with the splash picture.
const char* const _quelm_version = "Version: 2404.07";

const char* const credits_text =
    "\n\n"
    "Quelm developers: design and code\n"
    "Quelm developers: pictures and manual\n"
    "\n"
    "GUI toolkit: FLTK 1.3.8\n"
    "PDF library: Haru 2.3.0";

namespace {

Fl_JPEG_Image* splash_image_jpg = nullptr;  // shared by the splash and the About window
// Built on the first about_cb call and kept for the process, so later calls show the same window.
DblWin* about = nullptr;
// The About window's status line, written by save_manual_cb and cleared by each about_cb call.
FittingBox* status = nullptr;
Fl_Double_Window* credits = nullptr;
Fl_Double_Window* splash = nullptr;
std::string manual_file;
// Holds the text that the status box's label and tooltip point at; the toolkit keeps those
// pointers without copying, so this string must outlive their use.
std::string status_text;

// A JPEG picture of the resources (null when missing or unreadable); kept for the process.
Fl_JPEG_Image* load_jpeg(const char* name) {
  // A picture that fails to decode is still constructed, but with no size, so the size check is
  // what rejects it.
  const Resource* r = find_resource(name);
  if (!r) return nullptr;
  Fl_JPEG_Image* img = new Fl_JPEG_Image(name, r->data);
  if (img->w() <= 0 || img->h() <= 0) {
    delete img;
    return nullptr;
  }
  return img;
}

Fl_JPEG_Image* splash_picture() {
  // A missing picture stays null and is looked up again on the next call.
  if (!splash_image_jpg) splash_image_jpg = load_jpeg("splash.jpg");
  return splash_image_jpg;
}

// Reads the colour as 0xRRGGBBxx and weights red 0.3, green 0.59, blue 0.11: white 0xFFFFFF00
// gives 255, black gives 0.
double luminance(unsigned colour) {
  return 0.3 * ((colour >> 24) & 255) + 0.59 * ((colour >> 16) & 255) +
         0.11 * ((colour >> 8) & 255);
}

// Room for text inside a box of width w: the toolkit's own label margins.
int text_room(int w) {
  // Three pixels on each side; a box 350 wide leaves 344.
  return w - 6;
}

// Where a UTF-8 character starts at or before i (at or after, when forward).
size_t char_start(const std::string& s, size_t i, bool forward) {
  // Steps over UTF-8 continuation bytes (10xxxxxx): in "é" (C3 A9), i on A9 goes back to C3. An
  // index at or past the end is returned as it is.
  auto continuation = [&s](size_t k) { return k < s.size() && (s[k] & 0xC0) == 0x80; };
  while (continuation(i)) forward ? i++ : i--;
  return i;
}

void user_manual_cb(Fl_Widget*, void*) {
  show_manual_cb(0, nullptr);
}

// Windows built next must not become children of whatever group is open; the caller restores the
// returned group afterwards.
Fl_Group* outside_any_group() {
  Fl_Group* keep = Fl_Group::current();
  Fl_Group::current(nullptr);
  return keep;
}

}  // namespace

std::string FittingBox::shown() const {
  const std::string text = label() ? label() : "";
  fl_font(labelfont(), labelsize());
  const double room = text_room(w());
  if (fl_width(text.c_str()) <= room) return text;
  static const std::string ellipsis = "\u2026";
  // Ever more of the middle goes, a character at a time, half on each side.
  for (size_t cut = 1; cut <= text.size(); cut++) {
    size_t head = char_start(text, (text.size() - cut) / 2, false);
    size_t tail = char_start(text, head + cut, true);
    std::string s = text.substr(0, head) + ellipsis + text.substr(std::min(tail, text.size()));
    if (fl_width(s.c_str()) <= room) return s;
  }
  return ellipsis;
}

void FittingBox::draw() {
  draw_box();
  if (!label() || !*label()) return;
  fl_font(labelfont(), labelsize());
  fl_color(active_r() ? labelcolor() : fl_inactive(labelcolor()));
  const std::string s = shown();
  // Drawn as plain text: a path may hold '@', which a label would read as a symbol.
  const int room = text_room(w());
  // The drawing area is centred in the box, leaving a margin of (w - room) / 2 = 3 pixels on each
  // side.
  fl_draw(s.c_str(), x() + (w() - room) / 2, y(), room, h(), align() | FL_ALIGN_INSIDE, nullptr, 0);
}

int DblWin::handle(int event) {
  if (event == FL_KEYBOARD) {
    const char* text = Fl::event_text();
    // Byte 7 is what Ctrl-G produces.
    if (text && text[0] == 7) {
      hide();
      return 0;
    }
    if (text && text[0] == 'd') {
      show_manual_cb(0, nullptr);
      return 0;
    }
  }
  return Fl_Double_Window::handle(event);
}

void close_cb(Fl_Widget*, void*) {}

void splash_handler(void* data) {
  // A null window is ignored, so hiding the splash before one was made does nothing.
  if (data) static_cast<Fl_Widget*>(data)->hide();
}

Fl_Double_Window* make_splash() {
  Fl_Group* keep = outside_any_group();
  // The window is centred as if it were 424 pixels tall, which puts it above the middle: on a
  // 1080-pixel screen y is 328. Each coordinate is clamped at 0.
  int x = (QuelmEdit::scr_w - 300) / 2, y = (QuelmEdit::scr_h - 424) / 2;
  splash = new Fl_Double_Window(x < 0 ? 0 : x, y < 0 ? 0 : y, 300, 234);
  splash->set_override();
  // close_cb makes the window manager's close request do nothing. set_override shows the window
  // without a border.
  splash->callback(close_cb);
  Fl_Button* b = new Fl_Button(0, 0, 300, 224, _quelm_version);
  b->box(FL_NO_BOX);
  b->image(splash_picture());
  b->labelcolor(fl_rgb_color(0x00, 0x00, 0xBB));
  b->clear_visible_focus();
  splash->resizable(b);
  splash->end();
  Fl_Group::current(keep);
  splash->show();
  return splash;
}

void about_cb(Fl_Widget*, void* data) {
  if (!about) {
    Fl_Group* keep = outside_any_group();
    if (data) {
      // Centred on the screen (the upper part of it); never above its top edge.
      int x = (QuelmEdit::scr_w - 360) / 2, y = (QuelmEdit::scr_h - 600) / 2;
      about = new DblWin(x < 0 ? 0 : x, y < 0 ? 0 : y, 360, 300, "About Quelm");
    } else {
      about = new DblWin(360, 300, "About Quelm");
    }
    const Fl_Color ground = fl_rgb_color(25, 25, 35);
    about->color(ground);
    Fl_Box* back = new Fl_Box(0, 0, 360, 300, "");
    back->box(FL_NO_BOX);
    back->labelsize(18);
    back->labeltype(FL_EMBOSSED_LABEL);
    Fl_Box* picture = new Fl_Box(30, 20, 300, 224);
    picture->box(FL_NO_BOX);
    picture->image(splash_picture());
    status = new FittingBox(10, 240, 350, 20);
    status->box(FL_FLAT_BOX);
    status->color(ground);
    status->labelcolor(FL_WHITE);
    Fl_Button* b = new Fl_Button(10, 265, 80, 25, "Credits");
    b->callback(credits_cb);
    b = new Fl_Button(125, 265, 110, 25, "User Manual");
    b->callback(user_manual_cb);
    b = new Fl_Button(260, 265, 90, 25, "Save HTML");
    // The status box is handed to the save callback as its data, so the result can be reported
    // there.
    b->callback(save_manual_cb, status);
    about->end();
    Fl_Group::current(keep);
  }
  // Every showing clears what an earlier save reported.
  status_text.clear();
  status->label("");
  status->tooltip(nullptr);
  about->show();
}

bool credits_reversed(unsigned foreground, unsigned background) {
  return luminance(foreground) > luminance(background);
}

void credits_cb(Fl_Widget*, void*) {
  if (!credits) {
    Fl_Group* keep = outside_any_group();
    credits = new Fl_Double_Window(400, 140, "Contributors");
    Fl_Box* box = new Fl_Box(0, 0, 400, 140, credits_text);
    box->box(FL_NO_BOX);
    box->labelsize(13);
    box->align(FL_ALIGN_IMAGE_BACKDROP);
    // The logo and colours are chosen once, when the window is first built, from the editor
    // colours at that time.
    if (credits_reversed(QuelmWidget::default_foreground_colour,
                         QuelmWidget::default_background_colour)) {
      credits->color(Fl_Color(56));
      box->labelfont(FL_HELVETICA_BOLD);
      box->labelcolor(Fl_Color(255));
      box->image(load_jpeg("logo_bg-rv.jpg"));
    } else {
      credits->color(Fl_Color(255));
      box->image(load_jpeg("logo_bg.jpg"));
    }
    Fl_Button* close = new Fl_Button(310, 110, 80, 25, "Close");
    close->callback(close_credits_cb);
    credits->end();
    Fl_Group::current(keep);
  }
  credits->show();
}

void close_credits_cb(Fl_Widget*, void*) {
  if (credits) credits->hide();
}

const std::string& manual_path() {
  // Formed from home_dir only once; a later change of home_dir does not change the path.
  if (manual_file.empty()) manual_file = QuelmWidget::home_dir + "/Quelm.html";
  return manual_file;
}

void save_manual_cb(Fl_Widget* button, void* data) {
  Fl_Box* box = static_cast<Fl_Box*>(data);
  const std::string& path = manual_path();
  // The manual is written to memory first, so that the file is replaced whole or not at all.
  char* bytes = nullptr;
  size_t n = 0;
  // The stream sets bytes and n only when it is closed, so both are read after fclose. A failed
  // close leaves ok false.
  FILE* mem = open_memstream(&bytes, &n);
  std::string why;
  bool ok = false;
  if (mem) {
    show_manual_cb(0, mem);
    if (fclose(mem) == 0) {
      safe_file::Options opt;
      ok = safe_file::write(path, bytes, n, opt, &why);
    }
    free(bytes);
  }
  if (ok) {
    button->label("Saved");
    status_text = "Saved in " + path;
    // The pictures are written only after the HTML was saved.
    save_images();
  } else {
    status_text = "Cannot save " + path + (why.empty() ? "" : ": " + why);
  }
  if (box) {
    box->label(status_text.c_str());
    // What a box too narrow shows with its middle left out, its tooltip gives whole.
    box->tooltip(status_text.c_str());
    box->redraw();
  }
  // The button is deactivated whether or not the save worked; its label becomes "Saved" only on
  // success.
  button->deactivate();
}

Fl_Double_Window* about_window() {
  return about;
}
FittingBox* about_status() {
  return status;
}
Fl_Double_Window* credits_window() {
  return credits;
}
Fl_Double_Window* splash_window() {
  return splash;
}

void install_about() {
  // The non-null data centres the window when it is first built.
  startup_seams.show_about = [] { about_cb(nullptr, reinterpret_cast<void*>(1)); };
  startup_seams.show_splash = [] { make_splash(); };
  startup_seams.hide_splash = [] { splash_handler(splash); };
  startup_seams.show_launch_icon = [](int w, int h, int x, int y) { show_launch_icon(w, h, x, y); };
}
