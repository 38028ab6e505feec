// Configuration files edited from the manual: the lines of each file in memory, written back
// whole through the safe writer, and the undo chain of option edits.
#include "modes/config_file.h"

#include <cstdio>
#include <cstring>

#include "base/read_file.h"
#include "base/safe_file.h"
#include "modes/QuelmMode.h"
#include "modes/editor_settings.h"
#include "modes/option_editing.h"
#include "modes/statements.h"

namespace {
// Files and edits live until the program ends (records are reached through raw pointers).
std::vector<std::unique_ptr<ConfigFile>>& all_files() {
  static std::vector<std::unique_ptr<ConfigFile>> files;
  return files;
}
std::vector<std::unique_ptr<ConfigUndo>>& all_records() {
  static std::vector<std::unique_ptr<ConfigUndo>> records;
  return records;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string indentation(const std::string& line) {
  std::string::size_type n = 0;
  while (n < line.size() && is_blank(line[n])) n++;
  return line.substr(0, n);
}
}  // namespace

ConfigFile* ConfigFile::cf_files[MAX_FILES] = {};
QuelmWidget* ConfigFile::cf_quelm[MAX_FILES] = {};
int ConfigFile::n_cf_files = 0;
ConfigUndo* ConfigFile::history = nullptr;
ConfigUndo* ConfigFile::undoptr = nullptr;

ConfigFile::ConfigFile(const char* path) : file_name(path ? path : "") {
  read_file::Result r = read_file::whole(file_name, MAX_CONFIG_FILE_SIZE);
  if (!r.ok()) {
    cannot_read = true;
    return;
  }
  // The file as it was before the first edit of the run. The file itself is left as it is:
  // its bytes would be written back unchanged. Without that copy nothing is edited.
  std::string why;
  safe_file::Options opt;
  opt.invented = true;
  if (!safe_file::write(file_name + ".bak", r.data, opt, &why)) {
    fprintf(stderr, "%s.bak: %s\n", file_name.c_str(), why.c_str());
    cannot_read = true;
    return;
  }
  std::string::size_type start = 0;
  while (start < r.data.size()) {
    std::string::size_type nl = r.data.find('\n', start);
    if (nl == std::string::npos) nl = r.data.size();
    lines.push_back(r.data.substr(start, nl - start));
    start = nl + 1;
  }
  capacity = n_lines() + MAX_APPENDED;
}

std::string::size_type ConfigFile::value_position(const std::string& line) {
  std::string::size_type p = indentation(line).size();
  p = line.find_first_of("=:", p);
  if (p == std::string::npos) return p;
  p++;
  while (p < line.size() && is_blank(line[p])) p++;
  return p;
}

int ConfigFile::name2conf(const char* path, bool create) {
  if (!path) return -1;
  for (int i = 0; i < n_cf_files; i++) {
    if (cf_files[i]->file_name == path) {
      if (QuelmMode::show_config_file) option_editing_services.ensure_view(i);
      return i;
    }
  }
  if (!create || n_cf_files >= MAX_FILES) return -1;
  std::unique_ptr<ConfigFile> f(new ConfigFile(path));
  if (f->cannot_read) return -1;
  f->index = n_cf_files;
  cf_files[n_cf_files] = f.get();
  cf_quelm[n_cf_files] = nullptr;
  n_cf_files++;
  all_files().push_back(std::move(f));
  if (QuelmMode::show_config_file) option_editing_services.ensure_view(n_cf_files - 1);
  return n_cf_files - 1;
}

int ConfigFile::replace_line(int line, const char* text, QuelmMode* mode, int option) {
  if (!text) return 0;
  std::unique_ptr<ConfigUndo> u(new ConfigUndo);
  u->file = this;
  u->mode = mode;
  u->option = option;
  // A line past the end (the file shrank since it was read) is appended like an unset option.
  if (line <= 0 || line > n_lines()) {
    if (n_lines() >= capacity) return 0;
    lines.push_back(text);
    u->line = n_lines();
  } else {
    std::string& l = lines[line - 1];
    u->old_line = l;
    u->value = value_position(l);
    u->line = line;
    // The indentation stays; the rest, a trailing comment too, is replaced.
    l = indentation(l) + text;
  }
  saved = false;
  u->next = undoptr;
  history = undoptr = u.get();
  all_records().push_back(std::move(u));
  return history->line;
}

bool ConfigFile::replace_line(const char* path, int line, const char* text, QuelmMode* mode,
                              int option) {
  int i = name2conf(path, true);
  if (i < 0) {
    fprintf(stderr, "error: %s\n", path ? path : "");
    return false;
  }
  int n = cf_files[i]->replace_line(line, text, mode, option);
  if (!n) return false;
  option_editing_services.update_help();
  cf_files[i]->display_config_file(n);
  return true;
}

bool ConfigFile::write() {
  std::string text;
  for (const std::string& l : lines) {
    text += l;
    text += '\n';
  }
  std::string why;
  if (!safe_file::write(file_name, text, {}, &why)) {
    fprintf(stderr, "%s: %s\n", file_name.c_str(), why.c_str());
    return false;
  }
  saved = true;
  return true;
}

void ConfigFile::update() {
  if (EditorSettings::no_quelmrc) return;
  for (int i = 0; i < n_cf_files; i++)
    if (!cf_files[i]->saved) cf_files[i]->write();
}

void ConfigFile::display_config_file(int& line) {
  if (!QuelmMode::show_config_file) return;
  update();
  option_editing_services.show_file(index, line);
}

void ConfigFile::swap_and_apply(ConfigUndo* u) {
  ConfigFile* f = u->file;
  int k = u->line - 1;
  if (k < 0 || k >= f->n_lines()) return;
  std::string incoming = u->old_line;
  std::string::size_type at = u->value;
  u->old_line.swap(f->lines[k]);
  // The value of the text now in place; a line that holds none changes no running value.
  if (at != std::string::npos && at <= incoming.size()) {
    std::string value = incoming.substr(at);
    if (u->mode) {
      u->mode->unre_mode_option(u->option, value.c_str());
      option_editing_services.reinstall_modes();
    } else {
      QuelmMode::unre_global_option(u->option, value.c_str());
    }
  }
  u->value = value_position(u->old_line);
  if (u->old_line.empty()) u->value = std::string::npos;
  f->saved = false;
}

bool ConfigFile::undo() {
  if (!undoptr) {
    option_editing_services.status("Nothing more to undo");
    return false;
  }
  ConfigUndo* u = undoptr;
  swap_and_apply(u);
  int line = u->line;
  u->file->display_config_file(line);
  undoptr = u->next;
  option_editing_services.update_help();
  return true;
}

bool ConfigFile::redo() {
  if (undoptr == history) {
    option_editing_services.status("Nothing more to redo");
    return false;
  }
  ConfigUndo* u = history;
  while (u && u->next != undoptr) u = u->next;
  if (!u) return false;
  swap_and_apply(u);
  undoptr = u;
  int line = u->line;
  u->file->display_config_file(line);
  option_editing_services.update_help();
  return true;
}

void ConfigFile::reset_for_tests() {
  for (int i = 0; i < MAX_FILES; i++) {
    cf_files[i] = nullptr;
    cf_quelm[i] = nullptr;
  }
  n_cf_files = 0;
  history = undoptr = nullptr;
  all_files().clear();
  all_records().clear();
}
