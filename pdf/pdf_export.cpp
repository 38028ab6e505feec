// The buffer printed to A4 PDF pages with its styles' PDF fonts and colours, and the
// export and view commands. The document is built in memory and written through the
// safe writer, so that a failed export leaves no file behind and never half a file.
#include <FL/Fl.H>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/logic/safe_file.h"
#include "modes/logic/QuelmMode.h"
#include "pdf/PDFPage.h"
#include "pdf/logic/pdf_layout.h"
#include "resources/resources.h"
#include "widget/QuelmWidget.h"
#include "widget/logic/process_line.h"
#include "widget/logic/page_layout.h"

namespace {

constexpr const char* VIEW_FILE = "/tmp/_quelm.pdf";
// How long a started viewer is watched for a failure to start (a shell that cannot find or
// run the command ends at once with 127 or 126).
constexpr int VIEWER_WATCH_MS = 3000;

// Whether path is this user's own regular file (not a link, a directory or another user's).
bool own_regular_file(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid();
}

// A directory of this user's that no one else may write: the user's runtime directory.
bool private_directory(const char* dir) {
  struct stat st;
  return dir && dir[0] == '/' && lstat(dir, &st) == 0 && S_ISDIR(st.st_mode) &&
         st.st_uid == geteuid() && (st.st_mode & 022) == 0;
}

// A file of this user's alone, made for this run when the fixed name cannot serve: in the
// user's runtime directory, else under $TMPDIR (or /tmp), with a name no one can foresee.
std::string private_view_file() {
  static std::string made;  // one per run, used again while it stays ours
  if (!made.empty() && own_regular_file(made)) return made;
  made.clear();
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  const char* tmp = getenv("TMPDIR");
  std::string dir = private_directory(runtime)       ? runtime
                    : tmp && tmp[0] == '/' && tmp[1] ? tmp
                                                     : "/tmp";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  std::string name = dir + "/_quelm-XXXXXX.pdf";
  std::vector<char> buf(name.begin(), name.end());
  buf.push_back('\0');
  int fd = mkostemps(buf.data(), 4, O_CLOEXEC);
  if (fd < 0) return std::string();
  close(fd);
  made = buf.data();
  return made;
}

// A viewer being watched: its first seconds tell whether it could be started at all.
struct ViewerWatch {
  Fl_Widget_Tracker widget;
  std::string command;
  pid_t watcher = -1;
  ViewerWatch(QuelmWidget* w, const std::string& cmd) : widget(w), command(cmd) {}
};

// The watcher's report: the viewer's exit status, or -1 while it still runs.
void viewer_watch_cb(int fd, void* data) {
  ViewerWatch* v = static_cast<ViewerWatch*>(data);
  int code = -1;
  ssize_t n;
  do {
    n = read(fd, &code, sizeof code);
  } while (n < 0 && errno == EINTR);
  Fl::remove_fd(fd);
  close(fd);
  while (waitpid(v->watcher, nullptr, 0) < 0 && errno == EINTR) {
  }
  QuelmWidget* w = static_cast<QuelmWidget*>(v->widget.widget());
  if (n == sizeof code && code > 0 && w && v->widget.exists()) {
    if (code == 127)
      w->message("Cannot start the PDF viewer '%s': command not found", v->command.c_str());
    else if (code == 126)
      w->message("Cannot start the PDF viewer '%s': not executable", v->command.c_str());
    else
      w->message("The PDF viewer '%s' failed (exit status %d)", v->command.c_str(), code);
  }
  delete v;
}

// Starts the user's viewer command on file without waiting for it. A child process starts
// the shell line in a process of its own and watches it for a few seconds: a viewer that
// cannot be started (the shell ends with 127 or 126) or fails at once is reported in the
// status line when the child says so; a viewer still running then is left alone (it is
// no child of the program's), so no zombie is left either way.
bool start_viewer(QuelmWidget* w, const std::string& command, const std::string& line) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  pid_t watcher = fork();
  if (watcher < 0) {
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (watcher == 0) {
    // Nothing of the program's stays open here (its listening socket would keep the port
    // from a restarted program): only the pipe, as descriptor 3.
    int out = fds[1] == 3 ? 3 : dup2(fds[1], 3);
    if (out == 3) {
      fcntl(3, F_SETFD, FD_CLOEXEC);
      if (close_range(4, ~0U, 0) != 0)
        for (int fd = 4; fd < 1024; fd++) close(fd);
    }
    fds[1] = out;
    int code = -1;
    pid_t viewer = fork();
    if (viewer == 0) {
      setsid();
      int null_fd = open("/dev/null", O_RDWR);
      if (null_fd >= 0) {
        dup2(null_fd, 0);
        if (null_fd > 2) close(null_fd);
      }
      execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    if (viewer < 0) code = 127;
    for (int waited = 0; viewer > 0 && waited < VIEWER_WATCH_MS; waited += 20) {
      int status = 0;
      pid_t r = waitpid(viewer, &status, WNOHANG);
      if (r == viewer) {
        code = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
        break;
      }
      if (r < 0 && errno != EINTR) break;
      struct timespec step = {0, 20 * 1000 * 1000};
      nanosleep(&step, nullptr);
    }
    ssize_t wr;
    do {
      wr = write(fds[1], &code, sizeof code);
    } while (wr < 0 && errno == EINTR);
    _exit(0);
  }
  close(fds[1]);
  ViewerWatch* v = new ViewerWatch(w, command);
  v->watcher = watcher;
  Fl::add_fd(fds[0], FL_READ, viewer_watch_cb, v);
  return true;
}

}  // namespace

// The toolkit font number of a style's PDF font.
static int pdf_font_of(const QuelmWidget& w, int style) {
  style &= StyleAttr::STYLE_MASK;
  const QuelmMode* m = w.mode ? w.mode : w.main_mode;
  int slot = m ? int(m->pdf_font[style]) : w.style_font_slot(style);
  if (slot < 0 || slot >= QuelmWidget::N_FONT_SLOTS) slot = 0;
  return w.fonts[slot];
}

// A style's PDF colour (0xRRGGBB00).
static uint32_t pdf_colour_of(const QuelmWidget& w, int style) {
  const QuelmMode* m = w.mode ? w.mode : w.main_mode;
  const int entry = w.style_colour_entry(style);
  return m ? m->pdf_colour[entry] : w.colours[entry];
}

void QuelmWidget::print_line(PDFPage* p, float x, float y, int line, float size, int tab) {
  if (line < 0 || line >= n_lines) return;
  unsigned char* s = line_starts[line];
  unsigned char* end = line_starts[line + 1] - 1;
  if (end > buf_end) end = buf_end;
  const unsigned char* a = attr_start + (s - buf_start);
  const float x0 = x;
  const float right = p->page_width() - 10;
  int current = -1;
  auto use_style = [&](int attr) {
    int style = attr & StyleAttr::STYLE_MASK;
    if (style == current) return;
    current = style;
    p->set_font_face(pdf_layout::standard_font(pdf_font_of(*this, style)));
    p->colour(pdf_colour_of(*this, style));
  };
  auto baseline = [&]() { return y + pdf_layout::baseline_offset(size, p->ascent, p->descent); };

  while (s < end && !p->failed()) {
    // A line is cut, not wrapped: nothing past the right edge reaches the page.
    if (x >= right) break;
    const unsigned char c = *s;
    const int seq = raw_display ? 0 : page_layout::utf8_sequence_length(s, end);
    if (c == '\t') {
      x = pdf_layout::next_tab_stop(x, x0, tab);
      s++, a++;
    } else if (seq) {
      // A UTF-8 character held as its bytes: drawn as one, as on the screen.
      use_style(*a);
      std::string t = pdf_layout::utf8_font_text(s, seq);
      p->print(t.c_str(), int(t.size()), x, baseline());
      x += p->width(t.c_str(), int(t.size()));
      s += seq, a += seq;
    } else if (pdf_layout::is_single(c)) {
      use_style(*a);
      std::string t = pdf_layout::font_text(c);
      float gap = c == 0xBB ? float(tab) / float(4 * (tab_equiv > 0 ? tab_equiv : 1)) + 1 : 0;
      p->print(t.c_str(), int(t.size()), x + gap, baseline());
      x += gap + p->width(t.c_str(), int(t.size()));
      s++, a++;
    } else if (shows_cp1252() && c >= CharCode::EMOJI_FIRST && c <= CharCode::EMOJI_LAST) {
      // An ISO-8859 buffer's byte: the Windows-1252 character it stands for, as the screen.
      use_style(*a);
      std::string t = pdf_layout::cp1252_font_text(c);
      p->print(t.c_str(), int(t.size()), x, baseline());
      x += p->width(t.c_str(), int(t.size()));
      s++, a++;
    } else if (!raw_display && c >= CharCode::EMOJI_FIRST && c <= CharCode::EMOJI_LAST) {
      char name[32];
      snprintf(name, sizeof name, "emoji/%02x.png", c);
      if (const Resource* r = find_resource(name)) p->print_image(r->data, r->size, x, y, size);
      x += size;
      s++, a++;
    } else if (!raw_display && c < 32) {
      use_style(*a);
      char ctl[3] = {'^', char(c + 64), 0};
      p->print(ctl, 2, x, baseline());
      x += p->width(ctl, 2);
      s++, a++;
    } else {
      use_style(*a);
      const unsigned char* from = s;
      const unsigned char run_attr = *a;
      do {
        s++, a++;
      } while (s < end && *a == run_attr && !pdf_layout::ends_run(*s, raw_display) &&
               (raw_display || !page_layout::utf8_sequence_length(s, end)));
      // Only what fits before the edge, and the character that crosses it, goes to the
      // library, a piece at a time: a run can be far longer than the library's strings.
      std::string t;
      float room = right - x;
      bool cut = false;
      for (const unsigned char* q = from; q < s && !cut;) {
        const int chunk = int(std::min<ptrdiff_t>(s - q, 1024));
        std::string piece = pdf_layout::font_text(q, chunk);
        const int fit = p->fitting(piece.data(), int(piece.size()), room);
        if (fit < int(piece.size())) {
          piece.resize(size_t(fit) + 1);
          cut = true;
        }
        room -= p->width(piece.c_str(), int(piece.size()));
        t += piece;
        q += chunk;
      }
      p->print(t.c_str(), int(t.size()), x, baseline());
      x += p->width(t.c_str(), int(t.size()));
      if (cut) break;
    }
  }
  // A line folded softly ends in a pilcrow in the fold mark's colour.
  if (end < buf_end && attr_start[end - buf_start] == StyleAttr::SOFT_BREAK && !p->failed()) {
    const QuelmMode* m = mode ? mode : main_mode;
    p->colour(m ? m->pdf_colour[1] : colours[1]);
    p->print("\xB6", 1, x + 1, baseline());
    current = -1;
  }
}

void QuelmWidget::print(PDFPage* p) {
  make_lines();
  p->frame = pdf_frame;
  p->page_numbers = pdf_page_number;
  p->add_page();
  const float pw = p->page_width(), ph = p->page_height();
  const pdf_layout::TextArea area = pdf_layout::text_area(pw, ph, pdf_hmargin, pdf_vmargin);
  const float size = float(pdf_layout::clamp_font_size(pdf_font_size));
  p->size = size;
  p->set_font_face(pdf_layout::standard_font(pdf_font_of(*this, 0)));
  const std::string blanks(size_t(tab_equiv > 0 && tab_equiv < 100 ? tab_equiv : 8), ' ');
  int tab = int(p->width(blanks.c_str(), int(blanks.size())));
  if (tab < 1) tab = 1;

  int page_number = 1;
  p->begin_page(area.x, area.y, size, area.width, area.height, page_number);
  float y = area.y - 2;
  for (int line = 0; line < n_lines && !p->failed(); line++) {
    if (pdf_layout::needs_new_page(y, ph, size, p->ascent, p->descent, area.y)) {
      p->add_page();
      p->begin_page(area.x, area.y, size, area.width, area.height, ++page_number);
      y = area.y - 2;
    }
    print_line(p, area.x, y, line, size, tab);
    y += size;
  }
}

bool QuelmWidget::export_pdf(const char* file, bool invented, std::string* why) {
  // Enciphered text is kept off the disk in plain form: it is never printed.
  if (!file || !*file || (file_flags & FF_CIPHER)) return false;
  colours_needed();
  PDFPage p;
  if (!p.start()) return false;
  if (!no_close_record) undo_write_block(COMMAND, int(point - buf_start), nullptr, 0, nullptr);
  print(&p);
  std::string bytes;
  if (!p.contents(bytes)) return false;
  safe_file::Options opt;
  opt.invented = invented;
  opt.sync = !invented;
  // A file the program names for viewing is the user's alone, whatever an older one was.
  if (invented) {
    opt.create_mode = 0600;
    opt.force_mode = true;
  }
  if (!safe_file::write(file, bytes, opt, why)) {
    if (why && why->empty()) *why = strerror(errno);
    return false;
  }
  return true;
}

bool QuelmWidget::export_to_PDF(const char* file) {
  return export_pdf(file, false, nullptr);
}

bool QuelmWidget::export_pdf_reporting(const std::string& name, bool invented) {
  // Enciphered text is kept off the disk in plain form: it is not printed.
  if (file_flags & FF_CIPHER) {
    message("Enciphered buffer: not exported to PDF");
    return false;
  }
  std::string why;
  if (export_pdf(name.c_str(), invented, &why)) return true;
  if (why.empty())
    message("Cannot create PdfDoc object");
  else
    message("Cannot create '%s': %s", name.c_str(), why.c_str());
  return false;
}

bool QuelmWidget::view_PDF(int, void*) {
  if (!pdf_viewer_cmd || !*pdf_viewer_cmd) {
    message("No PDF viewer defined.");
    return false;
  }
  if (file_flags & FF_CIPHER) return export_pdf_reporting("", false);  // says why
  // The fixed name serves while it is free or the user's own file. Another user may have
  // put a file, a link or a directory there (every user may write /tmp): the buffer then
  // goes to a private file of this user's, as it does when the fixed name fails.
  std::string file = VIEW_FILE;
  struct stat st;
  bool fixed_usable = lstat(VIEW_FILE, &st) != 0 ? errno == ENOENT : own_regular_file(VIEW_FILE);
  std::string why;
  bool done = fixed_usable && export_pdf(VIEW_FILE, true, &why);
  // Without a reason the document itself could not be made: another name would not help.
  if (!done && fixed_usable && why.empty()) {
    message("Cannot create PdfDoc object");
    return false;
  }
  if (!done) {
    file = private_view_file();
    if (file.empty()) {
      message("Cannot create a file to view: %s", strerror(errno));
      return false;
    }
    if (!export_pdf_reporting(file, true)) {
      unlink(file.c_str());  // the empty file made for it
      return false;
    }
  }
  if (!start_viewer(this, pdf_viewer_cmd, pdf_layout::viewer_line(pdf_viewer_cmd, file))) {
    message("Cannot start '%s'", pdf_viewer_cmd);
    return false;
  }
  return true;
}
