// The lists below the prompt line: a directory's names, a choice's items or a grid of pictures,
// sorted and laid out in columns, and their showing; also the grep command's directory lister.
#include <FL/Fl.H>
#include <FL/Fl_Image.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/platform.h"
#include "shell/FileList.h"
#include "shell/Query.h"
#include "shell/logic/file_completion.h"

namespace {

using file_completion::covered_bytes;
using file_completion::disk_name;
using file_completion::has_prefix;

// Appends one entry (kind byte, name, NUL) to the work pool; false when the pool
// is full. The name is kept whole (the list draws at most MAX_SHOWN_NAME bytes),
// so that a click on a long name picks that file and no other.
bool add_entry(std::vector<unsigned char>& work, std::vector<size_t>& offsets, int kind,
               const char* name) {
  // The +2 counts the kind byte and the closing NUL: a 10-byte name takes 12 bytes. Offsets, not
  // pointers, are kept, so they stay valid if the vector's storage moves.
  size_t len = strlen(name);
  if (work.size() + len + 2 > size_t(Query::WORK_POOL_SIZE)) return false;
  offsets.push_back(work.size());
  work.push_back(static_cast<unsigned char>(kind));
  work.insert(work.end(), name, name + len);
  work.push_back(0);
  return true;
}

}  // namespace

// The size is at least 1; the display is opened before fl_font because font metrics need it.
// Height 16 with descent 4 gives ascent 12.
void ListFont::measure(int new_size) {
  size = new_size > 0 ? new_size : 1;
  if (!fl_display) fl_open_display();
  fl_font(face, size);
  descent = fl_descent();
  height = fl_height();
  ascent = height - descent;
}

// ---- Showing the list ----

void Query::pop_list() {
  if (!file_list) return;
  if (Fl_Window* top = top_window()) top->cursor(FL_CURSOR_DEFAULT);
  // Links the list back to this Query before showing it.
  file_list->query = this;
  file_list->show();
  file_list->redraw();
  // The parent and grandparent are redrawn too, so the area the list now covers is repainted.
  if (Fl_Group* p = file_list->parent()) {
    p->redraw();
    if (p->parent()) p->parent()->redraw();
  }
}

void Query::hide_list() {
  // A list already hidden causes no redraw.
  if (!file_list || !file_list->visible()) return;
  file_list->hide();
  if (Fl_Group* p = file_list->parent()) p->redraw();
}

// ---- Lists ----

int Query::list_files(const char* directory, std::string& prefix, bool with_parent) {
  // Names match case-exactly when either the global setting or this dialog asks for it.
  bool exact = EditorSettings::fsel_case_sensitive || case_sensitive;
  // A relative directory lies under the dialog's directory.
  const char* abs =
      directory && *directory ? abspath(has_dir ? dir.c_str() : nullptr, directory) : "/";
  // -1 means the directory cannot be listed; 0 means nothing matched.
  if (!abs) return -1;
  std::string d = abs;
  // An unreadable path is tried again in the form disk_name gives it.
  if (access(d.c_str(), R_OK | X_OK) != 0) {
    d = disk_name(d);
    if (access(d.c_str(), R_OK | X_OK) != 0) return -1;
  }
  DIR* dp = opendir(d.c_str());
  if (!dp) return -1;
  std::vector<unsigned char> work;
  work.reserve(WORK_POOL_SIZE);
  std::vector<size_t> offsets;
  std::string common;
  bool any = false;
  int max_width = 0;
  fl_font(list_font.face, list_font.size);
  while (struct dirent* de = readdir(dp)) {
    const char* name = de->d_name;
    size_t len = strlen(name);
    if (!strcmp(name, ".")) continue;
    if (!strcmp(name, "..") && !with_parent) continue;
    // Names ending in ".o" (but not ".o" itself) and names of five or more bytes starting with
    // ".___" are never listed.
    if (len >= 3 && !strcmp(name + len - 2, ".o")) continue;
    if (len >= 5 && !strncmp(name, ".___", 4)) continue;
    if (!has_prefix(name, prefix, exact)) continue;
    // The first match seeds the common prefix; each later one cuts it to the bytes covered_bytes
    // finds shared.
    if (!any) {
      common = name;
      any = true;
    } else {
      common.resize(covered_bytes(common, name, exact));
    }
    // Matches past MAX_ENTRIES still narrow the common prefix, so completion counts every match
    // even when the list is cut.
    if (offsets.size() >= size_t(MAX_ENTRIES)) continue;
    // At the root no separator is added: "/" and "etc" give "/etc".
    std::string path = d == "/" ? d + name : d + dir_sep + name;
    struct stat st;
    int kind;
    // stat follows links, so a link to a directory lists as DIRECTORY.
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      kind = DIRECTORY;
    } else {
      // Any execute bit counts; the suffix test comes first, so an executable outside the suffixes
      // is UNMATCHED.
      bool exec = stat(path.c_str(), &st) == 0 && (st.st_mode & 0111);
      if (has_suffixes && !match_suffixes(suffixes.c_str(), name))
        kind = UNMATCHED;
      else
        kind = exec ? EXECUTABLE : PLAIN;
    }
    if (!add_entry(work, offsets, kind, name)) continue;
    // Width is measured on at most MAX_SHOWN_NAME bytes, as drawn.
    int shown = int(std::min(len, size_t(MAX_SHOWN_NAME)));
    max_width = std::max(max_width, int(platform::text_width(name, shown)));
  }
  closedir(dp);
  // With no match the prefix is left as typed; otherwise it becomes the common prefix, which may
  // be longer.
  if (!any) return 0;
  prefix = common;
  std::vector<unsigned char*> ptrs;
  for (size_t off : offsets) ptrs.push_back(work.data() + off);
  return make_sorted_list(ptrs.data(), int(ptrs.size()), max_width);
}

// Same as the directory lister, over items, always case-insensitive; entry_item records each kept
// entry's index in items.
int Query::list_items(std::string& prefix) {
  entry_item.clear();
  if (!items) return 0;
  std::vector<unsigned char> work;
  work.reserve(WORK_POOL_SIZE);
  std::vector<size_t> offsets;
  std::string common;
  bool any = false;
  int max_width = 0;
  fl_font(list_font.face, list_font.size);
  // A line typed without '/' also names a path by its base name.
  const bool by_base = typed_pick && prefix.find(dir_sep) == std::string::npos;
  for (void** it = items; *it; it++) {
    const char* name = static_cast<const char*>(*it);
    // The part of the name the line stands for: the whole name, or its base name.
    const char* key = name;
    if (!has_prefix(name, prefix, false)) {
      const char* slash = by_base ? strrchr(name, dir_sep) : nullptr;
      if (!slash || !has_prefix(slash + 1, prefix, false)) continue;
      key = slash + 1;
    }
    if (!any) {
      common = key;
      any = true;
    } else {
      common.resize(covered_bytes(common, key, false));
    }
    if (offsets.size() >= size_t(MAX_ENTRIES)) continue;
    int kind = !has_suffixes || match_suffixes(suffixes.c_str(), name) ? PLAIN : UNMATCHED;
    if (!add_entry(work, offsets, kind, name)) continue;
    // entry_item follows the order entries were added; make_sorted_list keeps that order only in
    // index_mode.
    entry_item.push_back(int(it - items));
    int shown = int(std::min(strlen(name), size_t(MAX_SHOWN_NAME)));
    max_width = std::max(max_width, int(platform::text_width(name, shown)));
  }
  if (!any) return 0;
  prefix = common;
  std::vector<unsigned char*> ptrs;
  for (size_t off : offsets) ptrs.push_back(work.data() + off);
  return make_sorted_list(ptrs.data(), int(ptrs.size()), max_width);
}

namespace {
// Columns, rows and the list's size for n cells of cell_w by cell_h.
void lay_out(Query* q, int n) {
  int list_width = q->file_list ? q->file_list->w() : q->w();
  // Columns fit the width, rows round up, then empty columns are dropped: n=7 in 5 columns gives 2
  // rows and (6)/2+1 = 4 columns.
  q->columns = std::max(1, list_width / std::max(1, q->cell_w));
  q->rows_per_column = (n + q->columns - 1) / q->columns;
  if (q->rows_per_column > 0) q->columns = (n - 1) / q->rows_per_column + 1;
  q->visible_rows = q->rows_per_column;
  q->list_w = q->columns * q->cell_w + 10;
  q->list_h = q->rows_per_column * q->cell_h + 10;
  int parent_h = q->parent() ? q->parent()->h() : q->h();
  // A list taller than the parent less 50 scrolls: parent 400, cell 20, 30 rows give visible_rows
  // 17 and list_h 350.
  if (q->list_h > parent_h - 50) {
    q->visible_rows = std::max(1, (parent_h - 60) / std::max(1, q->cell_h));
    q->list_h = std::max(q->cell_h + 10, parent_h - 50);
  }
  // A new list always starts scrolled to the top.
  q->first_row = 0;
  if (q->file_list)
    q->file_list->resize(q->file_list->x(), q->file_list->y(), q->file_list->w(), q->list_h);
}
}  // namespace

int Query::make_sorted_list(unsigned char** work, int n, int max_width) {
  n = std::clamp(n, 0, int(MAX_ENTRIES));
  // Sorted by name past the kind byte unless index_mode keeps the given order.
  if (!index_mode)
    std::sort(work, work + n, [](const unsigned char* a, const unsigned char* b) {
      return strcmp(reinterpret_cast<const char*>(a + 1), reinterpret_cast<const char*>(b + 1)) < 0;
    });
  // The pool is filled only while empty, so its storage stays put and entries keep pointing into
  // it.
  if (pool.empty()) pool.assign(POOL_SIZE, 0);
  size_t off = 0;
  int stored = 0;
  for (int i = 0; i < n; i++) {
    size_t len = strlen(reinterpret_cast<const char*>(work[i] + 1)) + 2;
    // Entries that do not fit are dropped; n_entries counts only those stored.
    if (off + len > pool.size()) break;
    memcpy(pool.data() + off, work[i], len);
    entries[stored++] = pool.data() + off;
    off += len;
  }
  n_entries = stored;
  cell_w = max_width + 10;
  // cell_h is at least 1 because lay_out divides by it.
  cell_h = list_font.height > 0 ? list_font.height : 1;
  lay_out(this, stored);
  return stored;
}

// Each item is taken as an Fl_Image; cells are sized by the widest and tallest image plus margins;
// null items give none.
int Query::list_images() {
  n_entries = 0;
  int wmax = 0, hmax = 0;
  for (void** it = items; it && *it && n_entries < MAX_ENTRIES; it++) {
    Fl_Image* img = static_cast<Fl_Image*>(*it);
    entries[n_entries++] = static_cast<unsigned char*>(*it);
    wmax = std::max(wmax, img->w());
    hmax = std::max(hmax, img->h());
  }
  cell_w = wmax + 10;
  cell_h = hmax + 4;
  lay_out(this, n_entries);
  return n_entries;
}

// The grep lister: no prefix, no directories, filling the caller's names, inodes and name_pool,
// which must hold MAX_ENTRIES entries and POOL_SIZE bytes.
int Query::list_files(const char* directory, char** names, int* inodes, char* name_pool) {
  const char* abs = directory && *directory ? abspath(nullptr, directory) : "/";
  if (!abs) return -1;
  std::string d = abs;
  if (access(d.c_str(), R_OK | X_OK) != 0) return -1;
  DIR* dp = opendir(d.c_str());
  if (!dp) return -1;
  int n = 0;
  size_t used = 0;
  while (struct dirent* de = readdir(dp)) {
    const char* name = de->d_name;
    size_t len = strlen(name);
    if (!strcmp(name, ".") || !strcmp(name, "..")) continue;
    if (len >= 3 && !strcmp(name + len - 2, ".o")) continue;
    if (len >= 5 && !strncmp(name, ".___", 4)) continue;
    if (n >= MAX_ENTRIES) continue;
    size_t stored = std::min(len, size_t(MAX_SHOWN_NAME));
    // A name that does not fit is skipped, but a shorter later one may still fit.
    if (used + stored + 1 > size_t(POOL_SIZE)) continue;
    std::string path = d == "/" ? d + name : d + dir_sep + name;
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    // The inode number is narrowed to int.
    inodes[n] = int(de->d_ino);
    names[n] = name_pool + used;
    memcpy(name_pool + used, name, stored);
    name_pool[used + stored] = 0;
    used += stored + 1;
    n++;
  }
  closedir(dp);
  return n;
}
