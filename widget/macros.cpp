// Keyboard macros and user commands: recording bounds, compaction, replay, the macro file.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "modes/logic/QuelmMode.h"
#include "modes/logic/statements.h"
#include "base/logic/paths.h"
#include "base/logic/read_file.h"
#include "base/logic/safe_file.h"
#include "widget/QuelmWidget.h"

namespace {

using W = QuelmWidget;

// A macro or user command that runs itself, directly or through another one,
// stops at this depth instead of exhausting the stack.
constexpr int MAX_RUN_DEPTH = 32;
int run_depth = 0;

// The text of one compacted run of typed characters: beyond this the recording
// is refused rather than building an unbounded string.
constexpr size_t MAX_RUN_TEXT = size_t(1) << 20;

// The macro file is read up to this many bytes.
constexpr size_t MAX_MACRO_FILE = 10239;

struct DepthGuard {
  DepthGuard() { run_depth++; }
  ~DepthGuard() { run_depth--; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
};

// Keeps the mark in saved_positions[8] while steps run (edits keep it in step
// there) and puts it back; the slot's previous value, kept as an offset, comes
// back too so that runs may nest.
class MarkKeeper {
 public:
  explicit MarkKeeper(W* w) : w(w) {
    unsigned char* outer = w->saved_positions[8];
    outer_offset = outer && w->buf_start ? outer - w->buf_start : -1;
    w->saved_positions[8] = w->the_mark;
  }
  // Not called when the widget went away during the run.
  void restore() {
    w->the_mark = clamp(w->saved_positions[8]);
    w->saved_positions[8] =
        outer_offset < 0 || !w->buf_start
            ? nullptr
            : clamp(w->buf_start + std::min<ptrdiff_t>(outer_offset, w->buf_end - w->buf_start));
  }

 private:
  // A step may have replaced the whole buffer: a position outside it goes.
  unsigned char* clamp(unsigned char* p) const {
    if (!p || !w->buf_start) return nullptr;
    if (p < w->buf_start || p > w->buf_end) return nullptr;
    return p;
  }
  W* w;
  ptrdiff_t outer_offset;
};

// One undo group around a run of steps: a Command record unless a group is
// already open, and no step opens its own.
class UndoGroup {
 public:
  explicit UndoGroup(W* w) : w(w), saved(w->no_close_record) {
    w->open_undo_step();
    w->no_close_record = 1;
  }
  void close() { w->no_close_record = saved; }

 private:
  W* w;
  unsigned char saved;
};

bool is_self_insert(CommandFn f) {
  return W::command_kinds(f) & CommandKind::SELF_INSERT;
}

// Runs of these are kept step by step: each step's text or target matters.
bool kept_step_by_step(CommandFn f) {
  return W::command_kinds(f) & CommandKind::STEP_BY_STEP;
}

// The commands whose numeric argument is a repeat count (CommandKind::REPEAT_COUNT), so that a
// run of them is one step with the sum of their counts. Any other command ignores its count or
// reads it otherwise (a line number, a text inserted, a kill-stack entry, the next
// yank-previous text): a run of it stays step by step, so that the macro replays what was typed.
bool repeats_by_count(CommandFn f) {
  return W::command_kinds(f) & CommandKind::REPEAT_COUNT;
}

// The character a typed step inserts, or -1.
int step_char(const OwnedStep& s) {
  if (s.has_string()) {
    const char* t = static_cast<const char*>(s.arg());
    return t[0] ? static_cast<unsigned char>(t[0]) : -1;
  }
  int k = CommandArg::key(s.arg());
  return k >= 0 && k < 256 ? k : -1;
}

// Whether two steps carry the same argument: key codes (or none) alike, or equal strings.
bool same_argument(const OwnedStep& a, const OwnedStep& b) {
  if (a.has_string() != b.has_string()) return false;
  return !a.has_string() ||
         strcmp(static_cast<const char*>(a.arg()), static_cast<const char*>(b.arg())) == 0;
}

// Compacts the recorded steps by runs of the same function; false when a run's
// text would pass its bound. Apart from typed characters, a run holds only steps
// with the same argument. Steps with a string argument are kept one by one: their
// numeric argument is the invoking key, the text's length or the count handed to
// a user command, never a repeat count, so a sum would not replay what was typed.
bool compact(const std::vector<OwnedStep>& in, std::vector<OwnedStep>& out) {
  out.clear();
  size_t i = 0;
  while (i < in.size()) {
    CommandFn f = in[i].function;
    size_t j = i + 1;
    while (j < in.size() && in[j].function == f &&
           (is_self_insert(f) || same_argument(in[i], in[j])))
      j++;
    if (j - i == 1) {
      out.push_back(in[i]);
    } else if (is_self_insert(f)) {
      std::string text;
      for (size_t k = i; k < j; k++) {
        int c = step_char(in[k]);
        if (c < 0 || in[k].numarg < 1) continue;
        if (text.size() + size_t(in[k].numarg) > MAX_RUN_TEXT) return false;
        text.append(size_t(in[k].numarg), char(c));
      }
      out.emplace_back();
      if (!text.empty()) {
        out.back().set(&W::insert_chars, int32_t(text.size()), text.c_str());
      } else {
        // Nothing typed (NUL characters or no count): a no-op the replay need not run.
        out.pop_back();
      }
    } else if (in[i].numarg <= 0 || kept_step_by_step(f) || in[i].has_string() ||
               !repeats_by_count(f)) {
      for (size_t k = i; k < j; k++) out.push_back(in[k]);
    } else {
      long long sum = 0;
      for (size_t k = i; k < j; k++) sum += in[k].numarg;
      if (f == &W::delete_char_cmd || f == &W::rubout_char) sum = -sum;
      sum = std::max<long long>(INT32_MIN, std::min<long long>(INT32_MAX, sum));
      out.emplace_back();
      out.back().set(f, int32_t(sum), nullptr);
    }
    i = j;
  }
  return true;
}

// A string argument for a configuration string: each double quote preceded by
// a backslash.
std::string quoted(const char* s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n && s[i]; i++) {
    if (s[i] == '"') out += '\\';
    out += s[i];
  }
  return out;
}

// An insert-string step for text. The configuration language has no escape
// for a backslash before the closing quote, so text ending in one is written
// with a space after it that a rubout-char step takes away again.
void insert_string_step(std::string& t, const std::string& text) {
  bool trailing_backslash = !text.empty() && text.back() == '\\';
  t += "\tinsert-string (\"";
  t += quoted(text.c_str(), text.size());
  if (trailing_backslash) t += ' ';
  t += "\");\n";
  if (trailing_backslash) t += "\trubout-char (1);\n";
}

// The macro as a user command `saved-macro` of the configuration language.
std::string macro_text(const std::vector<OwnedStep>& steps) {
  std::string t = "defcmd saved-macro () {\n";
  char num[32];
  for (const OwnedStep& s : steps) {
    if (!s.function) break;
    const CommandEntry* row = W::command_row(s.function);
    if (is_self_insert(s.function)) {
      int c = step_char(s);
      if (c <= 0) continue;
      insert_string_step(t, std::string(1, char(c)));
    } else if (s.function == &W::insert_chars && s.has_string()) {
      const char* a = static_cast<const char*>(s.arg());
      insert_string_step(t,
                         std::string(a, s.numarg > 0 ? strnlen(a, size_t(s.numarg)) : strlen(a)));
    } else if (row && row->name && row->name[0]) {
      t += '\t';
      t += row->name;
      t += " (";
      if (!s.has_string()) {
        snprintf(num, sizeof num, "%d", int(s.numarg));
        t += num;
      } else {
        const char* a = static_cast<const char*>(s.arg());
        t += '"';
        t += quoted(a, strlen(a));
        t += '"';
      }
      t += ");\n";
    } else if (s.has_string()) {
      const char* a = static_cast<const char*>(s.arg());
      size_t n = s.numarg > 0 ? strnlen(a, size_t(s.numarg)) : 0;
      insert_string_step(t, std::string(a, n));
    }
  }
  t += "}\n";
  return t;
}

}  // namespace

bool QuelmWidget::start_macro_learn(int, void*) {
  if (read_only) return false;
  if (key_state.recording_macro) {
    message("Already in Macro Collection");
    return false;
  }
  macro().clear();
  key_state.recording_macro = 1;
  message("Start Macro Collection");
  window_services.banner.macro_indicator(this, true);
  if (window()) window()->redraw();
  return false;
}

bool QuelmWidget::stop_macro_learn(int, void*) {
  if (read_only) return false;
  if (!key_state.recording_macro) {
    message("Not in Macro Collection");
    return false;
  }
  key_state.recording_macro = 0;
  window_services.banner.macro_indicator(this, false);
  message("Stop Macro Collection");
  std::vector<OwnedStep> out;
  if (!compact(macro().all(), out)) {
    message("Too much commands in macro");
    macro().clear();
    return false;
  }
  macro().all().swap(out);
  return false;
}

bool QuelmWidget::exec_macro(int n, void*) {
  if (read_only) return false;
  if (key_state.recording_macro) {
    message("No macro execution allowed while in collection phase!");
    return false;
  }
  if (n < 1 || macro().size() == 0) return true;
  if (run_depth >= MAX_RUN_DEPTH) {
    message("Error during macro execution");
    return false;
  }
  DepthGuard depth;
  // A copy: a step may record, load or clear the macro it came from.
  const std::vector<OwnedStep> steps = macro().all();
  Fl_Widget_Tracker alive(this);
  MarkKeeper mark(this);
  for (int i = 0; i < n; i++) {
    UndoGroup group(this);
    bool failed = false;
    for (const OwnedStep& s : steps) {
      if (!(command_kinds(s.function) & CommandKind::KILLS_LINES)) kill_lines_state = 0;
      bool ok = s.function && (this->*s.function)(s.numarg, s.arg());
      // A step may have closed this widget's window: nothing of it may be touched.
      if (alive.deleted()) return true;
      if (!ok) {
        message("Error during macro execution");
        failed = true;
        break;
      }
    }
    group.close();
    if (failed) break;
  }
  mark.restore();
  return true;
}

bool QuelmWidget::exec_user_cmd(int n, void* arg) {
  if (read_only) return false;
  const char* name = CommandArg::string(arg);
  int found = -1;
  for (int i = 0; name && i < n_user_cmd; i++) {
    if (user_cmd[i].name && strcmp(user_cmd[i].name, name) == 0) {
      found = i;
      break;
    }
  }
  if (found < 0) {
    message("User command not found");
    return false;
  }
  if (run_depth >= MAX_RUN_DEPTH) {
    message("Error during macro execution");
    return false;
  }
  DepthGuard depth;
  // Copies: a step may change the table (load-macro takes a command out of it).
  const std::string cmd_name = name;
  std::vector<OwnedStep> steps;
  for (const MacroStep* s = user_cmd[found].steps; s && s->function; s++) {
    steps.emplace_back();
    steps.back().set(s->function, s->numarg, s->arg);
  }

  Fl_Widget_Tracker alive(this);
  UndoGroup group(this);
  MarkKeeper mark(this);
  // The user's clipboard, so that steps that copy text leave it as it was. A
  // nested command runs inside the outer one's capture: asking again would only
  // pick up what the outer steps copied, and wait for nothing when no one owns it.
  const bool outermost = run_depth == 1;
  bool captured = outermost && capture_clipboard(0.25);
  if (alive.deleted()) return true;
  capture_paste = 0;
  const std::string saved_clipboard = captured ? clipboard_buffer : std::string();

  for (const OwnedStep& s : steps) {
    end_completion(s.function, s.arg());
    if (command_kinds(s.function) & CommandKind::CALLERS_COUNT)
      insert_numarg(n, nullptr);
    else
      (this->*s.function)(s.numarg != 0 ? s.numarg : n, s.arg());
    if (alive.deleted()) return true;
  }

  mark.restore();
  group.close();
  if (captured) publish_clipboard_text(saved_clipboard.data(), int(saved_clipboard.size()));
  if (outermost) clipboard_buffer.clear();
  set_current_step(&QuelmWidget::exec_user_cmd, n, cmd_name.c_str());
  return true;
}

bool QuelmWidget::save_macro(int, void* arg) {
  if (macro().size() == 0) {
    message("No macro to save");
    return false;
  }
  std::string name = get_arg(arg);
  if (name.empty()) {
    if (!window_services.prompts.text_prompt(this, "Save Macro:", false, name) || name.empty())
      return false;
  }
  name = paths::expand_home(name, home_dir);
  safe_file::Options opt;
  int mask = decode_umask(name.c_str());
  if (mask >= 0) opt.create_mode = 0666 & ~mask;
  if (!safe_file::write(name, macro_text(macro().all()), opt)) {
    message("Cannot create '%s'", name.c_str());
    return false;
  }
  return true;
}

bool QuelmWidget::load_macro(int, void* arg) {
  std::string name = get_arg(arg);
  // The prompt takes its Return itself: the key typed next is the user's next command.
  if (name.empty()) {
    if (!window_services.prompts.text_prompt(this, "Load Macro:", false, name) || name.empty())
      return false;
  }
  name = paths::expand_home(name, home_dir);
  // A regular file only, read without blocking: a name may point at a pipe.
  read_file::Options cut;
  cut.cut_at_limit = true;
  read_file::Result r = read_file::whole(name, MAX_MACRO_FILE, cut);
  if (!r.ok()) {
    message("Cannot open '%s'", name.c_str());
    return false;
  }
  // Every byte read is parsed: a file without a final newline keeps its last one.
  std::string text = std::move(r.data);

  const int before = n_user_cmd;
  const bool saved_exit = QuelmMode::exit_on_syntax;
  QuelmMode::exit_on_syntax = false;
  QuelmMode::syntax_error = false;
  bool pushed = QuelmMode::push_config_file(name.c_str());
  QuelmMode::anasyn(&text[0]);
  if (pushed) QuelmMode::pop_config_file();
  QuelmMode::exit_on_syntax = saved_exit;
  if (QuelmMode::syntax_error) {
    QuelmMode::syntax_error = false;
    return false;
  }
  // Only a definition this file made: an earlier saved-macro of the
  // configuration stays a user command.
  if (n_user_cmd > before && user_cmd[n_user_cmd - 1].name &&
      strcmp(user_cmd[n_user_cmd - 1].name, "saved-macro") == 0) {
    UserCmd cmd = user_cmd[--n_user_cmd];
    user_cmd[n_user_cmd] = UserCmd{nullptr, nullptr};
    std::vector<OwnedStep> steps;
    for (const MacroStep* s = cmd.steps; s && s->function; s++) {
      steps.emplace_back();
      steps.back().set(s->function, s->numarg, s->arg);
    }
    delete[] cmd.steps;
    if (int(steps.size()) > MacroRecorder::MAX_STEPS) {
      message("Too much commands in macro");
      return false;
    }
    macro().all().swap(steps);
  }
  return true;
}
