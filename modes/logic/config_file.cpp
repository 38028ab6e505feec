// Configuration files edited from the manual: the lines of each file in memory, edits merged
// into the file as it is at each write-back, through the safe writer, and the undo chain of
// option edits.
#include "modes/logic/config_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "base/logic/read_file.h"
#include "base/logic/safe_file.h"
#include "modes/logic/QuelmMode.h"
#include "modes/logic/config_outline.h"
#include "modes/logic/editor_settings.h"
#include "modes/logic/option_editing.h"
#include "modes/logic/statements.h"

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
// The texts the parser read, by path.
std::map<std::string, std::string>& parsed_texts() {
  static std::map<std::string, std::string> texts;
  return texts;
}

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

std::string indentation(const std::string& line) {
  std::string::size_type n = 0;
  while (n < line.size() && is_blank(line[n])) n++;
  return line.substr(0, n);
}

std::string without_indentation(const std::string& line) {
  return line.substr(indentation(line).size());
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  while (start < text.size()) {
    std::string::size_type nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

// The lines of the file as it is now; false (with the reason) when it cannot be read.
bool read_lines(const std::string& path, std::vector<std::string>& lines, std::string& why) {
  read_file::Result r = read_file::whole(path, MAX_CONFIG_FILE_SIZE);
  if (!r.ok()) {
    why = r.status == read_file::Status::MISSING     ? "no such file"
          : r.status == read_file::Status::TOO_LARGE ? "too large"
                                                     : strerror(r.error ? r.error : EIO);
    return false;
  }
  lines = split_lines(r.data);
  return true;
}

// The lines of text that set option in branch, in order.
std::vector<int> lines_setting(const std::vector<config_outline::Line>& outline,
                               const std::string& option, const std::string& branch) {
  std::vector<int> found;
  for (size_t i = 0; i < outline.size(); i++)
    if (outline[i].option == option && outline[i].branch == branch) found.push_back(int(i));
  return found;
}

// Whether a line's value goes on over the next line (a backslash before the newline): one
// line written over it would leave the rest of the value behind as a statement of its own.
bool continues(const std::string& line) {
  return !line.empty() && line.back() == '\\';
}

void report(const std::string& text) {
  fprintf(stderr, "%s\n", text.c_str());
  option_editing_services.status(text.c_str());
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
  // The file as it was before the first edit of the run, as private as the file itself.
  // The file is left as it is: its bytes would be written back unchanged. Without that copy
  // nothing is edited.
  std::string why;
  safe_file::Options opt;
  opt.invented = true;
  struct stat st;
  if (stat(file_name.c_str(), &st) == 0) {
    opt.create_mode = int(st.st_mode & 07777);
    opt.force_mode = true;
  }
  if (!safe_file::write(file_name + ".bak", r.data, opt, &why)) {
    fprintf(stderr, "%s.bak: %s\n", file_name.c_str(), why.c_str());
    cannot_read = true;
    return;
  }
  auto parsed = parsed_texts().find(file_name);
  lines = split_lines(parsed != parsed_texts().end() ? parsed->second : r.data);
  disk_ = lines;
  on_disk_.assign(lines.size(), 1);
  capacity = n_lines() + MAX_APPENDED;
}

void ConfigFile::remember_parsed(const std::string& path, const std::string& text) {
  parsed_texts()[path] = text;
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

int ConfigFile::edited_line(int line, const std::string& name, const QuelmMode* mode) const {
  // An option set in no file (or only in branches not taken) gets a line of its own.
  if (line <= 0 && !mode) return -1;
  std::vector<config_outline::Line> outline = config_outline::outline(lines);
  if (name.empty()) return line >= 1 && line <= n_lines() ? line - 1 : -1;
  // A line that sets the option where it belongs: in the mode's block, or outside any.
  const std::string mode_name = mode && mode->name ? mode->name : "";
  auto fits = [&](size_t i) {
    return outline[i].option == name &&
           (mode ? config_outline::in_mode_block(outline[i].branch, mode_name)
                 : !config_outline::in_any_mode_block(outline[i].branch));
  };
  // The recorded line holds the option and lies in no other mode's block (a block this
  // outline cannot read is taken at the parser's word).
  if (line >= 1 && line <= n_lines()) {
    const config_outline::Line& l = outline[size_t(line - 1)];
    if (fits(size_t(line - 1)) ||
        (mode && l.option == name && !config_outline::in_any_mode_block(l.branch)))
      return line - 1;
  }
  // The recorded line does not hold the option (a text not known as parsed, or a value
  // continued over lines): the nearest one that does.
  int best = -1;
  for (size_t i = 0; i < outline.size(); i++)
    if (fits(i) && (best < 0 || std::abs(int(i) + 1 - line) < std::abs(best + 1 - line)))
      best = int(i);
  if (best >= 0) return best;
  return mode ? -2 : -1;
}

void ConfigFile::look_up_on_disk(int k) {
  std::vector<std::string> now;
  std::string why;
  if (k < 0 || k >= n_lines() || !read_lines(file_name, now, why)) return;
  const std::string& known = on_disk_[size_t(k)] ? disk_[size_t(k)] : lines[size_t(k)];
  std::string name = config_outline::assigned_option(known);
  if (name.empty()) return;
  std::vector<config_outline::Line> model = config_outline::outline(lines);
  const std::string branch = model[size_t(k)].branch;
  std::vector<int> found = lines_setting(config_outline::outline(now), name, branch);
  if (found.empty()) {
    // The line is gone: an edit made now gives a global option a line of its own.
    if (!config_outline::in_any_mode_block(branch)) on_disk_[size_t(k)] = 0;
    return;
  }
  // The same line as it was, else the one in the same place among those setting the option.
  int rank = 0, same_rank = 0;
  for (int i = 0; i < k; i++) {
    if (!on_disk_[size_t(i)] || model[size_t(i)].branch != branch ||
        config_outline::assigned_option(disk_[size_t(i)]) != name)
      continue;
    rank++;
    if (disk_[size_t(i)] == known) same_rank++;
  }
  std::vector<int> same;
  for (int j : found)
    if (now[size_t(j)] == known) same.push_back(j);
  int j = !same.empty() ? same[std::min(size_t(same_rank), same.size() - 1)]
                        : found[std::min(size_t(rank), found.size() - 1)];
  disk_[size_t(k)] = now[size_t(j)];
  on_disk_[size_t(k)] = 1;
}

int ConfigFile::replace_line(int line, const char* text, QuelmMode* mode, int option) {
  if (!text) return 0;
  const std::string name = config_outline::assigned_option(text);
  int k = edited_line(line, name, mode);
  if (k == -2) {
    report("Not written: " + name + " is set on no line of its mode in " + file_name);
    return 0;
  }
  if (continues(text)) {
    report("Not written: the value of " + name + " ends with a backslash, which would join " +
           "the next line of " + file_name + " to it");
    return 0;
  }
  if (k >= 0) look_up_on_disk(k);
  if (k >= 0 &&
      (continues(lines[size_t(k)]) || (on_disk_[size_t(k)] && continues(disk_[size_t(k)])))) {
    report("Not written: " + name + " is continued over lines in " + file_name +
           "; change it there by hand");
    return 0;
  }
  std::unique_ptr<ConfigUndo> u(new ConfigUndo);
  u->file = this;
  u->mode = mode;
  u->option = option;
  if (k < 0) {
    if (n_lines() >= capacity) return 0;
    lines.push_back(text);
    disk_.emplace_back();
    on_disk_.push_back(0);
    u->line = n_lines();
  } else {
    // The edit is made on the line as the file holds it now (looked up above): a change made
    // by hand before this edit is replaced by it, one made after it is kept (see write).
    std::string& l = lines[size_t(k)];
    u->old_line = l;
    u->value = value_position(l);
    u->line = k + 1;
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
  std::vector<std::string> now;
  std::string why;
  if (!read_lines(file_name, now, why)) {
    // A file that is gone or unreadable is not made again from what is known of it.
    report(file_name + ": " + why + "; option edits not written");
    return false;
  }
  const std::vector<config_outline::Line> model = config_outline::outline(lines);
  const std::vector<config_outline::Line> there = config_outline::outline(now);
  std::vector<std::string> disk = disk_;
  std::vector<char> on_disk = on_disk_;
  std::vector<char> used(now.size(), 0), dropped(now.size(), 0);
  std::vector<std::string> appended;
  for (int k = 0; k < n_lines(); k++) {
    const std::string& want = lines[size_t(k)];
    const size_t uk = size_t(k);
    if (on_disk[uk] ? want == disk[uk] : want.empty()) continue;
    if (!on_disk[uk]) {
      appended.push_back(without_indentation(want));
      disk[uk] = want;
      on_disk[uk] = 1;
      continue;
    }
    // The line as it was last read or written, where it stood, setting the same option.
    const std::string& known = disk[uk];
    std::string name = config_outline::assigned_option(known);
    const std::string branch = k < int(model.size()) ? model[uk].branch : std::string();
    int rank = 0;
    for (int i = 0; i < k; i++)
      if (on_disk_[size_t(i)] && disk_[size_t(i)] == known && model[size_t(i)].branch == branch)
        rank++;
    std::vector<int> same;
    bool already = false;
    for (int j : lines_setting(there, name, branch)) {
      if (!used[size_t(j)] && now[size_t(j)] == known) same.push_back(j);
      if (without_indentation(now[size_t(j)]) == without_indentation(want)) already = true;
    }
    disk[uk] = want;
    if (same.empty() && already) continue;  // the file says so already
    if (same.empty()) {
      // Changed or removed since: the hand edit is newer than this one and stays.
      if (!name.empty())
        report(file_name + ": " + name +
               " was changed there since; not written: " + without_indentation(want));
      continue;
    }
    int j = same[std::min(size_t(rank), same.size() - 1)];
    used[size_t(j)] = 1;
    if (want.empty()) {  // an appended line taken back
      dropped[size_t(j)] = 1;
      on_disk[uk] = 0;
      disk[uk].clear();
    } else {
      now[size_t(j)] = indentation(now[size_t(j)]) + without_indentation(want);
    }
  }
  std::string text;
  for (size_t j = 0; j < now.size(); j++) {
    if (dropped[j]) continue;
    text += now[j];
    text += '\n';
  }
  for (const std::string& l : appended) {
    text += l;
    text += '\n';
  }
  if (!safe_file::write(file_name, text, {}, &why)) {
    fprintf(stderr, "%s: %s\n", file_name.c_str(), why.c_str());
    return false;
  }
  disk_.swap(disk);
  on_disk_.swap(on_disk);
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
  parsed_texts().clear();
}
