// Status messages of the editing widget, and paths written relative to the home directory.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "widget/QuelmWidget.h"

std::string QuelmWidget::last_message;

void QuelmWidget::message(const char* format, ...) {
  if (monoline) return;
  if (!format) {
    last_message.clear();
  } else {
    char text[256];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    last_message = text;
  }
  window_services.prompts.show_message(this, last_message.c_str());
}

namespace {

// The length of the home directory's prefix of path, or 0 when path does not lie
// in it. Only a whole directory name counts: "/home/u" is no prefix of
// "/home/user2". A home of "/" (or none) abbreviates nothing.
size_t home_prefix(const char* path, size_t len) {
  std::string home = QuelmWidget::home_dir;
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  if (home.empty() || home == "/") return 0;
  if (len < home.size() || memcmp(path, home.data(), home.size()) != 0) return 0;
  if (len > home.size() && path[home.size()] != '/') return 0;
  return home.size();
}

}  // namespace

void QuelmWidget::tilde(char*& path) {
  if (!path) return;
  size_t n = home_prefix(path, strlen(path));
  if (n == 0) return;
  path += n - 1;
  *path = '~';
}

char* QuelmWidget::set_curdir() {
  if (!file_name) return nullptr;
  char* slash = strrchr(file_name, '/');
  if (!slash) return file_name;
  size_t len = size_t(slash - file_name);
  std::string dir;
  if (len == 0) {
    dir = "/";
  } else if (size_t n = home_prefix(file_name, len)) {
    dir = "~";
    dir.append(file_name + n, len - n);
  } else {
    dir.assign(file_name, len);
  }
  // A directory that does not fit is left out rather than cut: a cut name is another place.
  if (dir.size() < sizeof cur_dir) memcpy(cur_dir, dir.c_str(), dir.size() + 1);
  return slash + 1;
}
