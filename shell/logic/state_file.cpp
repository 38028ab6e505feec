// The saved state's text form, reader, backup names and restore choices.
#include "shell/logic/state_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/logic/safe_file.h"

namespace state_file {

namespace {

// Indexed like State::patterns: key p names patterns[p], and format and parse both go through the
// keys in this order.
const char* const PATTERN_KEYS[N_PATTERNS] = {"search_pattern", "find_pattern", "repl_pattern",
                                              "regexp_pattern"};
const char BACKUP_PREFIX[] = "._#";
const char END_LINE[] = "end_of_state = 1";
// Written by every program that ends its state with END_LINE, where older readers pass it
// over (before any window). A state without it and without the end line is an older
// program's, whole as it stands.
const char FORM_LINE[] = "state_form = 2";

// The rest of line after "key =" (blanks around '=' and before key allowed), or
// false when the line is not of that key.
bool value_of(const std::string& line, const char* key, std::string& rest) {
  // Example: "  focus =1" gives "1" for "focus"; "backup_size = 5" is not of key "backup", since
  // only a blank or '=' may follow the key.
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos) return false;
  size_t k = strlen(key);
  if (line.compare(i, k, key) != 0) return false;
  i += k;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
  if (i >= line.size() || line[i] != '=') return false;
  i++;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
  rest = line.substr(i);
  return true;
}

// The text from the first to the last quote; false without two quotes.
bool quoted(const std::string& rest, std::string& out) {
  // Taking the last quote keeps quotes inside a name: "'it's'" gives "it's". A lone quote gives
  // false.
  size_t a = rest.find('\'');
  size_t b = rest.rfind('\'');
  if (a == std::string::npos || b == a) return false;
  out = rest.substr(a + 1, b - a - 1);
  return true;
}

// A decimal integer within [lo, hi] at s[i], moving i past it.
bool number(const std::string& s, size_t& i, long long lo, long long hi, long long& v) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) i++;
  // Calls in a row read blank-separated numbers, because i is left after the last digit: "10 20"
  // gives 10, then 20. A bare sign, no digit, over 19 digits, overflow or a value outside [lo, hi]
  // gives false.
  size_t start = i;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) i++;
  size_t digits = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') i++;
  if (i == digits || i - digits > 19) return false;
  errno = 0;
  std::string text = s.substr(start, i - start);
  long long x = strtoll(text.c_str(), nullptr, 10);
  if (errno == ERANGE || x < lo || x > hi) return false;
  v = x;
  return true;
}

bool numbers(const std::string& s, long long lo, long long hi, long long* out, int n) {
  size_t i = 0;
  for (int k = 0; k < n; k++)
    if (!number(s, i, lo, hi, out[k])) return false;
  return true;
}

std::string line_pattern(const std::string& p) {
  // A pattern holding a newline would split its line, so it is written empty; a longer one is cut
  // to MAX_PATTERN.
  if (p.find('\n') != std::string::npos) return std::string();
  return p.substr(0, MAX_PATTERN);
}

// "key = value" with a key of lower-case letters and '_': the form of every line written.
bool well_formed(const std::string& line) {
  // Exactly one blank on each side of '=': "focus = 1" passes, "focus=1" and "Focus = 1" do not.
  // parse uses this only to judge whether the text is whole.
  size_t i = 0;
  while (i < line.size() && ((line[i] >= 'a' && line[i] <= 'z') || line[i] == '_')) i++;
  return i > 0 && line.compare(i, 3, " = ") == 0;
}

// Only backslash and newline are escaped, which is what lets unescaped undo it exactly: a real
// newline becomes backslash and 'n'.
std::string escaped(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

// The name escaped() wrote; false on a sequence it does not write.
bool unescaped(const std::string& text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i >= text.size()) return false;
    if (text[i] == 'n')
      out += '\n';
    else if (text[i] == '\\')
      out += '\\';
    else
      return false;
  }
  return true;
}

// A name with a newline or NUL cannot stand in the one-line quoted form, so it is left out.
bool writable_name(const std::string& name) {
  return !name.empty() && name.find('\n') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

std::string path(const std::string& home, bool debug) {
  return home + (debug ? "/.quelmstate-debug" : "/.quelmstate");
}

std::string format_kept(const std::vector<std::string>& kept) {
  std::string out;
  for (const std::string& k : kept)
    if (writable_name(k)) out += "kept_backup = '" + k + "'\n";
  return out;
}

std::string format_windows(const std::vector<Window>& windows) {
  std::string out;
  char buf[128];
  for (const Window& w : windows) {
    bool any = false;
    // A window with no writable tab is left out whole, so a geometry line is never written without
    // a filename after it.
    for (const Tab& t : w.tabs) any = any || writable_name(t.filename);
    if (!any) continue;
    snprintf(buf, sizeof buf, "geometry = %d %d %d %d\n", w.x, w.y, w.w, w.h);
    out += buf;
    if (w.keyboard) out += "focus = 1\n";
    for (const Tab& t : w.tabs) {
      if (!writable_name(t.filename)) continue;
      out += "filename = '";
      out += t.filename;
      out += "'\n";
      snprintf(buf, sizeof buf, "position = %lld\nthe_mark = %lld\nvshift = %d, current = %d\n",
               (long long)t.position, (long long)t.mark, int(t.vshift), t.current ? 1 : 0);
      out += buf;
      if (!t.backup) continue;
      out += "backup = 1\n";
      // A name that cannot be written plain because of a newline goes in escaped form; an empty
      // one, or one with a NUL, is not written.
      if (writable_name(t.original))
        out += "original = '" + t.original + "'\n";
      else if (!t.original.empty() && t.original.find('\0') == std::string::npos)
        out += "original_escaped = '" + escaped(t.original) + "'\n";
      // A negative value means unknown and writes no line, so parse keeps the Tab's default.
      if (t.backup_size >= 0) out += "backup_size = " + std::to_string(t.backup_size) + "\n";
      if (t.backup_time >= 0) out += "backup_time = " + std::to_string(t.backup_time) + "\n";
      if (t.file_size >= 0) out += "file_size = " + std::to_string(t.file_size) + "\n";
      if (t.file_time >= 0)
        out += "file_time = " + std::to_string(t.file_time) +
               (t.file_nsec >= 0 ? " " + std::to_string(t.file_nsec) : std::string()) + "\n";
    }
  }
  return out;
}

std::string format(const State& s) {
  std::string out;
  char buf[128];
  // The help line and the four pattern lines always come first: parse reads them only at the
  // start.
  snprintf(buf, sizeof buf, "help_location = %d %d %d\n", s.help_top, s.help_x, s.help_y);
  out += buf;
  for (int p = 0; p < N_PATTERNS; p++) {
    out += PATTERN_KEYS[p];
    out += " = '";
    out += line_pattern(s.patterns[p]);
    out += "'\n";
  }
  // The form line precedes any window and END_LINE closes the text.
  out += FORM_LINE;
  out += "\n";
  out += format_kept(s.kept);
  out += format_windows(s.windows);
  out += END_LINE;
  out += "\n";
  return out;
}

State parse(const std::string& text) {
  State s;
  std::string rest_of_first;
  std::vector<std::string> lines;
  // Whole needs a final newline and every line in "key = value" form; an overlong line is stored
  // empty and so fails the form too.
  bool whole = !text.empty() && text.back() == '\n';
  for (size_t i = 0; i < text.size();) {
    size_t e = text.find('\n', i);
    if (e == std::string::npos) e = text.size();
    // An overlong line is kept as an empty one: it belongs to no item.
    lines.push_back(e - i > MAX_LINE ? std::string() : text.substr(i, e - i));
    if (whole && !well_formed(lines.back())) whole = false;
    i = e + 1;
  }
  bool marked = false;
  for (const std::string& line : lines) marked = marked || line == FORM_LINE || line == END_LINE;
  // An older program wrote no marks, but always its five first lines.
  bool older_form = !marked && lines.size() >= 1 + N_PATTERNS &&
                    value_of(lines[0], "help_location", rest_of_first);
  // An unmarked state counts as an older one only when its first five lines are the help line and
  // the four pattern keys, in order.
  for (int p = 0; older_form && p < N_PATTERNS; p++)
    older_form = value_of(lines[1 + p], PATTERN_KEYS[p], rest_of_first);
  // Example: a marked state cut off before END_LINE is not whole, even when each line it has is
  // well formed.
  s.whole = whole && (lines.back() == END_LINE || older_form);
  size_t at = 0;
  std::string rest;
  long long v[4];
  // The help line is read only as the first line; if it is missing or out of range, the defaults
  // stay and pattern lines are tried from the first line.
  if (at < lines.size() && value_of(lines[at], "help_location", rest) &&
      numbers(rest, -MAX_COORD, MAX_COORD * 1000LL, v, 3)) {
    s.help_top = int(v[0]);
    s.help_x = int(v[1]);
    s.help_y = int(v[2]);
    at++;
  }
  // A key that does not match moves on to the next key on the same line, so a missing pattern line
  // costs nothing. A pattern line without two quotes is consumed but keeps its default.
  for (int p = 0; p < N_PATTERNS && at < lines.size(); p++) {
    if (!value_of(lines[at], PATTERN_KEYS[p], rest)) continue;
    std::string text_of;
    if (quoted(rest, text_of)) s.patterns[p] = text_of.substr(0, MAX_PATTERN);
    at++;
  }
  Window* win = nullptr;
  Tab* tab = nullptr;
  for (; at < lines.size(); at++) {
    const std::string& line = lines[at];
    // A rejected geometry (too many windows, a bad number, width or height not positive) leaves
    // win null, so its filename lines are dropped until the next good geometry.
    if (value_of(line, "geometry", rest)) {
      win = nullptr;
      tab = nullptr;
      if (s.windows.size() >= MAX_WINDOWS) continue;
      if (!numbers(rest, -MAX_COORD, MAX_COORD, v, 4) || v[2] <= 0 || v[3] <= 0) continue;
      s.windows.emplace_back();
      win = &s.windows.back();
      win->x = int(v[0]);
      win->y = int(v[1]);
      win->w = int(v[2]);
      win->h = int(v[3]);
    } else if (value_of(line, "filename", rest)) {
      // Cleared first, so the tab fields after a rejected filename do not land on the previous
      // tab.
      tab = nullptr;
      std::string name;
      if (!win || win->tabs.size() >= MAX_TABS || !quoted(rest, name) || name.empty() ||
          name.size() > MAX_NAME || name.find('\0') != std::string::npos)
        continue;
      win->tabs.emplace_back();
      tab = &win->tabs.back();
      tab->filename = name;
    } else if (win && value_of(line, "focus", rest)) {
      size_t i = 0;
      win->keyboard = number(rest, i, 0, 1, v[0]) && v[0] == 1;
    } else if (value_of(line, "kept_backup", rest)) {
      std::string name;
      if (s.kept.size() < MAX_KEPT && quoted(rest, name) && !name.empty() &&
          name.size() <= MAX_NAME && name.find('\0') == std::string::npos)
        s.kept.push_back(name);
    } else if (!tab) {
      continue;
    } else if (value_of(line, "position", rest)) {
      size_t i = 0;
      if (number(rest, i, INT64_MIN + 1, INT64_MAX, v[0])) tab->position = v[0] < 0 ? 0 : v[0];
    } else if (value_of(line, "the_mark", rest)) {
      size_t i = 0;
      if (number(rest, i, INT64_MIN + 1, INT64_MAX, v[0])) tab->mark = v[0] < 0 ? 0 : v[0];
    } else if (value_of(line, "vshift", rest)) {
      size_t i = 0;
      if (number(rest, i, INT32_MIN, INT32_MAX, v[0])) tab->vshift = v[0] < 0 ? 0 : int32_t(v[0]);
      std::string cur;
      // The text after the comma is read as its own "current = N" item; any nonzero N marks the
      // tab current.
      size_t comma = rest.find(',', i);
      if (comma != std::string::npos && value_of(rest.substr(comma + 1), "current", cur)) {
        size_t j = 0;
        if (number(cur, j, INT32_MIN, INT32_MAX, v[1])) tab->current = v[1] != 0;
      }
    } else if (value_of(line, "backup", rest)) {
      size_t i = 0;
      // Only exactly 1 sets the flag; 0, another number or junk clears it.
      tab->backup = number(rest, i, 0, 1, v[0]) && v[0] == 1;
    } else if (value_of(line, "original", rest)) {
      std::string name;
      if (quoted(rest, name) && name.size() <= MAX_NAME && name.find('\0') == std::string::npos)
        tab->original = name;
    } else if (value_of(line, "original_escaped", rest)) {
      std::string text_of, name;
      if (quoted(rest, text_of) && unescaped(text_of, name) && !name.empty() &&
          name.size() <= MAX_NAME && name.find('\0') == std::string::npos)
        tab->original = name;
    } else if (value_of(line, "file_size", rest)) {
      size_t i = 0;
      if (number(rest, i, 0, INT64_MAX, v[0])) tab->file_size = v[0];
    } else if (value_of(line, "file_time", rest)) {
      // Seconds, and nanoseconds when they were known.
      size_t i = 0;
      if (number(rest, i, 0, INT64_MAX, v[0])) {
        tab->file_time = v[0];
        // Example: "file_time = 1700 5" gives nsec 5, while "file_time = 1700" gives -1, which
        // format_windows treats as unknown.
        tab->file_nsec = number(rest, i, 0, 999999999, v[1]) ? v[1] : -1;
      }
    } else if (value_of(line, "backup_size", rest)) {
      size_t i = 0;
      if (number(rest, i, 0, INT64_MAX, v[0])) tab->backup_size = v[0];
    } else if (value_of(line, "backup_time", rest)) {
      size_t i = 0;
      if (number(rest, i, 0, INT64_MAX, v[0])) tab->backup_time = v[0];
    }
  }
  // A window whose tabs were all unreadable is no window.
  std::vector<Window> kept;
  for (Window& w : s.windows)
    if (!w.tabs.empty()) kept.push_back(std::move(w));
  s.windows.swap(kept);
  return s;
}

bool write(const std::string& file, const State& s, std::string* why, bool sync) {
  safe_file::Options opt;
  opt.create_mode = 0600;
  opt.force_mode = true;
  opt.invented = true;
  // Rewritten after many commands, where the rename keeps it whole; synced only
  // when backups depend on it.
  opt.sync = sync;
  return safe_file::write(file, format(s), opt, why);
}

// Example: "/a/b/notes.txt" gives "/a/b/._#notes.txt", and "notes.txt" gives "._#notes.txt".
std::string backup_name(const std::string& file) {
  size_t slash = file.rfind('/');
  size_t base = slash == std::string::npos ? 0 : slash + 1;
  return file.substr(0, base) + BACKUP_PREFIX + file.substr(base);
}

Original original_of(const std::string& backup) {
  Original o;
  size_t slash = backup.rfind('/');
  size_t base = slash == std::string::npos ? 0 : slash + 1;
  size_t k = sizeof BACKUP_PREFIX - 1;
  if (backup.compare(base, k, BACKUP_PREFIX) != 0 || backup.size() == base + k) return o;
  o.is_backup = true;
  char c = backup[base + k];
  // A digit right after the prefix marks an untitled buffer's backup, which has no file: "/a/._#3"
  // is untitled, and "/a/._#notes" stands for "/a/notes".
  if (c >= '0' && c <= '9') {
    o.untitled = true;
  } else {
    o.file = backup.substr(0, base) + backup.substr(base + k);
  }
  return o;
}

Original stands_for(const Tab& t) {
  if (t.original.empty()) return original_of(t.filename);
  Original o;
  o.is_backup = true;
  o.file = t.original;
  return o;
}

// Example: tabs A (current), B and C, with A not openable, give order 1, 2; with no current tab
// left, the last one opened (C, current 1) is chosen.
Plan plan(const Window& w, const std::function<bool(const Tab&)>& can_open) {
  Plan p;
  for (size_t i = 0; i < w.tabs.size(); i++) {
    if (!can_open(w.tabs[i])) continue;
    // current indexes order, not w.tabs; when several openable tabs are marked current, the last
    // wins.
    if (w.tabs[i].current) p.current = int(p.order.size());
    p.order.push_back(i);
  }
  // Without a restored current tab the last one opened stays current, as a
  // newly opened tab always is.
  if (p.current < 0 && !p.order.empty()) p.current = int(p.order.size()) - 1;
  return p;
}

}  // namespace state_file
