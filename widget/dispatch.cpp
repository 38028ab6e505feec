// Key dispatch: a key's way from its code to its command in named steps (pending key states,
// the binding, the current step, macro recording, after-command duties), and explain-key.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/logic/process_state.h"
#include "modes/logic/QuelmMode.h"
#include "widget/QuelmWidget.h"
#include "widget/logic/key_translate.h"

bool QuelmWidget::do_save_state = false;

namespace {

using W = QuelmWidget;

// Numeric arguments saturate instead of overflowing.
int saturate(long long v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return int(v);
}

// A binding that leads a key sequence, with the table of the keys that follow it.
bool leads_sequence(const KeyCommand* binding) {
  return binding && binding->arg &&
         (W::command_kinds(binding->function) & CommandKind::LEADS_SEQUENCE);
}

// The widget whose explained key sequence is on show until the timer fires.
Fl_Widget_Tracker* explain_timer_widget = nullptr;

}  // namespace

void QuelmWidget::start_octal_entry() {
  key_state.pending_state = PENDING_OCTAL;
  key_state.digit_counter = -1;
  key_state.octal_code = 0;
}

QuelmMap* QuelmWidget::mode_key_table() {
  if (main_mode && main_mode->keymap) return main_mode->keymap;
  if (!default_trans_table || !mono_trans_table) init_command_table();
  return monoline ? mono_trans_table : default_trans_table;
}

void QuelmWidget::set_current_step(CommandFn fn, int numarg, const void* arg) {
  if (!fn)
    key_state.current_step.clear();
  else
    key_state.current_step.set(fn, numarg, arg);
}

void QuelmWidget::abort_macro_recording(const char* why) {
  message("%s", why);
  macro().clear();
  key_state.recording_macro = 0;
  window_services.banner.macro_indicator(this, false);
}

void QuelmWidget::record_step(CommandFn fn, int numarg, const void* arg) {
  if (!key_state.recording_macro) return;
  if (!macro().append(fn, numarg, arg)) abort_macro_recording("Too much commands in macro");
}

// What one key runs: the command, its argument and kinds, the key, and the typed sequence that
// the argument may point into (so a KeyRun is neither copied nor moved).
struct QuelmWidget::KeyRun {
  const int key;
  CommandFn function = nullptr;
  void* arg = nullptr;
  unsigned kinds = 0;  // CommandKind bits of function
  std::string typed;

  explicit KeyRun(int k) : key(k) {}
  KeyRun(const KeyRun&) = delete;
  KeyRun& operator=(const KeyRun&) = delete;
  // A binding without argument runs with its key as argument.
  void* key_arg() const { return CommandArg::from_key(key); }
  bool recordable() const { return !(kinds & CommandKind::NOT_RECORDED); }
};

void QuelmWidget::key_to_command(int key) {
  if (!KeyCodes::valid(key)) return;
  KeyState& ks = key_state;
  if (ks.explain_next_key) {
    key_to_keycommand(key);
    return;
  }
  // The command runs in the mode of the text at point (a comment's or a string's sub-mode),
  // even when point moved since the cursor was last drawn.
  if (!monoline) show_submode(point < buf_end ? *attr_point : 0);
  if (take_pending_key(key)) return;
  ks.echo_text[0] = '\0';
  if (!monoline) message(nullptr);
  do_save_state = false;
  KeyRun run(key);
  find_binding(run);
  end_before_command(run);
  if (run.recordable()) set_step_of(run);

  const int edits_before = edit_count;
  Fl_Widget_Tracker alive(this);
  const bool ok = run_binding(run);
  // A command may have closed its own window: nothing of this widget may be touched.
  if (alive.deleted()) return;
  pcmd = run.function;
  if (do_save_state && !monoline) window_services.editor.save_state();
  do_save_state = false;
  // A prompt's text is private for the command that asked for it only.
  if (!monoline) prompt_text_private = 0;

  if (!record_result(run, ok)) return;
  after_command(run, edits_before);
}

bool QuelmWidget::take_pending_key(int key) {
  KeyState& ks = key_state;
  switch (ks.pending_state) {
    case PENDING_NONE:
      ks.next_key_table = mode_key_table();
      return false;
    case PENDING_QUERY_REPLACE:
      query_replace(key, nullptr);
      return true;
    case PENDING_OCTAL:
      insert_octal_code(key);
      return true;
    case PENDING_DIGITS:
      if (key >= '0' && key <= '9') {
        ks.numarg = saturate(ks.numarg * 10LL + (key - '0'));
        message("Esc-%d", ks.numarg);
        return true;
      }
      ks.pending_state = PENDING_NONE;
      numarg_given = 1;
      ks.next_key_table = mode_key_table();
      return false;
    case PENDING_PREFIX:
      ks.pending_state = PENDING_NONE;
      return false;
    default:
      return false;
  }
}

void QuelmWidget::find_binding(KeyRun& run) {
  KeyState& ks = key_state;
  if (!ks.next_key_table) ks.next_key_table = mode_key_table();
  const KeyCommand* binding = ks.next_key_table ? ks.next_key_table->at(run.key) : nullptr;
  run.function = binding && binding->function ? binding->function : &QuelmWidget::invalid_command;
  run.arg = binding && binding->function ? binding->arg : nullptr;
  // A typed character outside the internal code arrives as its first byte: insert
  // the whole sequence, recorded as insert-string so that macros replay it whole.
  run.typed.swap(typed_text);
  if (!run.typed.empty() && (command_kinds(run.function) & CommandKind::SELF_INSERT) &&
      key_translate::typed_key(run.typed) == run.key) {
    run.function = &QuelmWidget::insert_chars;
    run.arg = run.typed.data();
  }
  run.kinds = command_kinds(run.function);
}

void QuelmWidget::end_before_command(const KeyRun& run) {
  // Word-replace submode lasts while one types.
  if (!(run.kinds & CommandKind::IN_WORD_REPLACE) && word_replace_mode) {
    message("Leaving word replace submode");
    word_replace_mode = 0;
    if (twin) twin->word_replace_mode = 0;
  }

  // A yank logs its text only once no yank-previous can replace it any more.
  if (!(run.kinds & CommandKind::YANK_PREVIOUS) && last_yank_length != 0) {
    int len = last_yank_length;
    // Logged only when it is where the sequence left it: a wrong record would
    // make undo take away other text.
    if (yanked_text_in_place(last_yank_offset, len)) {
      int off = int(point - buf_start);
      if (!no_close_record) undo_write_block(COMMAND, off, nullptr, 0, nullptr);
      undo_write_block(INSERT, off - len, point - len, len, nullptr);
      mark_changed();
    }
    last_yank_length = 0;
  }

  // The completion goes on only for the same binding again: one without argument is told by
  // its key.
  end_completion(run.function, run.arg ? run.arg : run.key_arg());
}

void QuelmWidget::set_step_of(const KeyRun& run) {
  const int numarg = key_state.numarg;
  const char* s = CommandArg::string(run.arg);
  if (run.kinds & CommandKind::RECORDED_AS_TYPED)
    set_current_step(&QuelmWidget::self_insert, numarg, run.key_arg());
  else if ((run.kinds & CommandKind::INSERTS_ARGUMENT) && s)
    set_current_step(run.function, saturate(static_cast<long long>(strlen(s))), s);
  else if ((run.kinds & CommandKind::BY_ARGUMENT) && s)
    set_current_step(run.function, numarg, s);  // replayed with the argument it ran with
  else if (s)
    set_current_step(run.function, run.key, s);
  else
    set_current_step(run.function, numarg, run.key_arg());
}

bool QuelmWidget::run_binding(const KeyRun& run) {
  const int numarg = key_state.numarg;
  const CommandFn f = run.function;
  void* a = run.arg;
  if (run.kinds & CommandKind::LEADS_SEQUENCE) return prefix(numarg, run.key_arg());
  if ((run.kinds & CommandKind::INSERTS_ARGUMENT) && a) {
    std::string text(static_cast<const char*>(a));
    if (read_only) return false;
    if (!no_close_record) undo_write_block(COMMAND, int(point - buf_start), nullptr, 0, nullptr);
    const bool ok = admit_text(text, TextCodes::EMOJI);
    if (ok && sel_kind && sel_start != sel_end) delete_selection();
    if (!ok) return false;
    insert_string(reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    // Typed text as a typed character: the owner (a prompt completing as one types) is told.
    if (change_callback) change_callback(this, 1, int(text.size()), run.key);
    return true;
  }
  if ((run.kinds & CommandKind::BY_ARGUMENT) && a) return (this->*f)(numarg, a);
  if (a) return (this->*f)(run.key, a);
  return (this->*f)(numarg, run.key_arg());
}

bool QuelmWidget::record_result(const KeyRun& run, bool ok) {
  KeyState& ks = key_state;
  if (ok) {
    // An expand-alias press that found nothing to expand typed its key and made that
    // self-insert the current step, recorded here; an expansion records itself when the
    // completion ends.
    bool from_alias = (run.kinds & CommandKind::COMPLETES) && completion_state.fell_through != 0;
    if (ks.recording_macro && (run.recordable() || from_alias)) {
      if (!ks.current_step.function)
        abort_macro_recording("Error during macro collection");
      else
        record_step(ks.current_step.function, ks.current_step.numarg, ks.current_step.arg());
    }
    redraw();
    return true;
  }
  if (run.kinds & CommandKind::CLOSES_WINDOW) return false;
  if (ks.recording_macro && run.recordable())
    abort_macro_recording("Error during macro collection");
  return true;
}

void QuelmWidget::after_command(const KeyRun& run, int edits_before) {
  KeyState& ks = key_state;
  if (!(run.kinds & CommandKind::NUMERIC_ARGUMENT) &&
      !((run.kinds & CommandKind::OCTAL_ENTRY) && ks.pending_state == PENDING_OCTAL))
    ks.numarg = 1;

  if (!(run.kinds & CommandKind::KILLS_LINES)) kill_lines_state = 0;

  // The selection stays active for one command only when that command asked for it.
  if (keep_selection) {
    keep_selection = 0;
  } else if (sel_kind) {
    sel_kind = 0;
    if (monoline) sel_start = sel_end = nullptr;
    redraw();
  }
  if (!monoline) window_services.banner.mode_button(this);

  age_search_context(run.kinds);

  search_case_sensitive = 1;
  numarg_given = 0;
  keep_point_visible = 1;

  if (monoline) return;
  auto_save_and_recheck(edits_before);
}

void QuelmWidget::age_search_context(unsigned kinds) {
  // Search hits stay for one more command, then go.
  if (found_state > 0) {
    found_state = 0;
  } else if (found_state == 0) {
    bool visiting = kinds & CommandKind::VISITS_FOUND;
    if (!(highlight_all_found && visiting)) {
      if (highlight_all_found) highlight_string(nullptr);
      found_state = -1;
      found_start = found_end = nullptr;
    }
  }
}

void QuelmWidget::auto_save_and_recheck(int edits_before) {
  if (edit_count > edits_before)
    autosave_count = saturate(static_cast<long long>(autosave_count) + (edit_count - edits_before));
  const bool completing = completion_state.key != -1;
  if (checkpoint_interval > 0 && autosave_count >= checkpoint_interval) {
    if (test_seams.auto_save ? test_seams.auto_save(this) : auto_save_file()) {
      autosave_count = 0;
      if (!completing) {
        edit_count = 0;
        if (auto_spell_check && language_switches <= 1) language_recheck(false);
      }
    }
  }
  if (edit_count >= 15 && !completing) {
    edit_count = 0;
    if (auto_spell_check && language_switches <= 1) language_recheck(true);
  }
}

void QuelmWidget::insert_octal_code(int key) {
  KeyState& ks = key_state;
  int c;
  if (key >= '0' && key <= '7') {
    ks.octal_code = ks.octal_code * 8 + (key - '0');
    message("Octal: %o", unsigned(ks.octal_code));
    if (ks.digit_counter < 0) {
      ks.digit_counter = 2;
      return;
    }
    if (--ks.digit_counter > 0) return;
    c = ks.octal_code & 0xFF;  // three octal digits can exceed a byte: 777 is 0777
  } else {
    c = key;  // any other key stands for itself (^Q ^A inserts the control character)
  }
  ks.pending_state = PENDING_NONE;
  ks.octal_code = 0;
  ks.digit_counter = -1;
  if (c < 256) {
    set_current_step(&QuelmWidget::self_insert, ks.numarg, CommandArg::from_key(c));
    record_step(&QuelmWidget::self_insert, ks.numarg, CommandArg::from_key(c));
    Fl_Widget_Tracker alive(this);
    self_insert(ks.numarg, CommandArg::from_key(c));
    if (alive.deleted()) return;
    pcmd = &QuelmWidget::self_insert;
    redraw();
  }
  ks.numarg = 1;
}

bool QuelmWidget::prefix(int, void* arg) {
  KeyState& ks = key_state;
  int key = CommandArg::key(arg);
  const KeyCommand* binding = ks.next_key_table ? ks.next_key_table->at(key) : nullptr;
  if (!leads_sequence(binding)) {
    ks.pending_state = PENDING_NONE;
    return false;
  }
  ks.pending_state = PENDING_PREFIX;
  ks.next_key_table = static_cast<QuelmMap*>(binding->arg);
  snprintf(ks.echo_text, sizeof ks.echo_text, "%s", key == KeyCodes::ESC ? "Esc-" : key_name(key));
  message("%s", ks.echo_text);
  return false;
}

bool QuelmWidget::multiplier(int, void* arg) {
  KeyState& ks = key_state;
  int key = CommandArg::key(arg);
  if (key >= '1' && key <= '9') {
    ks.pending_state = PENDING_DIGITS;
    ks.numarg = key - '0';
  } else {
    ks.numarg = saturate(ks.numarg * 4LL);
  }
  message("Esc-%d", ks.numarg);
  return false;
}

bool QuelmWidget::repeat_command(int n, void*) {
  OwnedStep step = key_state.current_step;  // a copy: the step may set the current step
  if (!step.function) return false;
  Fl_Widget_Tracker alive(this);
  for (int i = 0; i < n; i++) {
    if (!(this->*step.function)(step.numarg, step.arg())) {
      if (alive.deleted()) return false;
      if (command_kinds(step.function) & CommandKind::SEARCH) message("Search Fails");
      return false;
    }
    if (alive.deleted()) return false;
  }
  return true;
}

bool QuelmWidget::key_stroke(int, void* arg) {
  if (keystroke_callback) keystroke_callback(this, CommandArg::key(arg));
  return false;
}

bool QuelmWidget::invalid_command(int, void*) {
  message("Invalid Command");
  return false;
}

bool QuelmWidget::debug(int, void*) {
  return false;
}

bool QuelmWidget::explain_key(int, void*) {
  key_state.explain_next_key = 1;
  key_state.explain_shown = 1;
  return true;
}

void QuelmWidget::key_to_keycommand(int key) {
  KeyState& ks = key_state;
  if (ks.pending_state == PENDING_PREFIX)
    ks.pending_state = PENDING_NONE;
  else if (ks.pending_state == PENDING_NONE)
    ks.next_key_table = mode_key_table();
  if (!ks.next_key_table) ks.next_key_table = mode_key_table();
  const KeyCommand* binding = ks.next_key_table ? ks.next_key_table->at(key) : nullptr;
  if (leads_sequence(binding)) {
    ks.pending_state = PENDING_PREFIX;
    ks.next_key_table = static_cast<QuelmMap*>(binding->arg);
    snprintf(ks.echo_text, sizeof ks.echo_text, "%s",
             key == KeyCodes::ESC ? "Esc-" : key_name(key));
    message("%s", ks.echo_text);
    redraw();
    return;
  }
  size_t used = strnlen(ks.echo_text, sizeof ks.echo_text);
  snprintf(ks.echo_text + used, sizeof ks.echo_text - used, "%s", key_name(key));
  ks.pending_state = PENDING_NONE;
  // The timer holds a tracker, not the widget: the widget may be gone when it fires.
  if (explain_timer_widget) {
    Fl::remove_timeout(disp_key_handler, explain_timer_widget);
    delete explain_timer_widget;
  }
  explain_timer_widget = new Fl_Widget_Tracker(this);
  Fl::add_timeout(shape_timeout / 1000.0, disp_key_handler, explain_timer_widget);
  ks.explain_next_key = 0;
  const CommandEntry* row =
      command_row(binding ? binding->function : &QuelmWidget::invalid_command);
  if (row) explain_key_display(row);
}

void QuelmWidget::disp_key_handler(void* data) {
  Fl_Widget_Tracker* tracker = static_cast<Fl_Widget_Tracker*>(data);
  QuelmWidget* w = static_cast<QuelmWidget*>(tracker->widget());
  if (tracker == explain_timer_widget) explain_timer_widget = nullptr;
  delete tracker;
  if (w && w->key_state.explain_shown) {
    w->key_state.explain_shown = 0;
    w->redraw();
  }
}

void QuelmWidget::explain_key_display(const CommandEntry* row) {
  // Rows without a help text have nothing to show; an unbound key has its own page.
  if (!row || !row->name || !row->help) return;
  if (!*row->help && !(row->kinds & CommandKind::UNBOUND)) return;
  Fl_Window* top = window() ? window()->top_window() : nullptr;
  int wx = top ? top->x() : 100, wy = top ? top->y() : 100, ww = top ? top->w() : 600;
  char head[128];
  snprintf(head, sizeof head, "<html>\n<body text=#%6.6x bgcolor=#%6.6x>\n",
           default_foreground_colour >> 8, default_background_colour >> 8);
  static const char foot[] =
      "<center><font color=#0000cc size=-1><b>(Escape, Return or ^G to close this "
      "window)</b></font></center>\n</body>\n</html>\n";
  const char* mode_name = main_mode && main_mode->name ? main_mode->name : "Fundamental";
  std::string page = head;
  if (row->kinds & CommandKind::UNBOUND) {
    page += "<br>The key <kbd><font color=#0000cc>";
    page += key_state.echo_text;
    page += "</font></kbd> is not bound to any command in <font color=#aa0000>";
    page += mode_name;
    page += "</font> mode.\n<br>";
  } else {
    page += "<br><kbd>";
    page += row->name;
    page += "&nbsp;&nbsp;&nbsp;<font color=#0000cc>";
    page += function_to_key(mode_key_table(), row->function);
    page += "</font></kbd>&nbsp;&nbsp;<font color=#aa0000>(";
    page += mode_name;
    page += " mode)</font><p>";
    page += row->help;
    page += "\n";
  }
  page += foot;
  // The window shows it in the help viewer, as tall as the text.
  window_services.editor.show_explanation(this, page, wx, wy, ww, font_size);
  if (!monoline) message(nullptr);
}

namespace {

// No macro, no state to save, no key explanation on show.
void reset_dispatch() {
  QuelmWidget::macro().clear();
  QuelmWidget::do_save_state = false;
  // The explanation box, whichever window code showed it.
  for (Fl_Window* x = Fl::first_window(); x; x = Fl::next_window(x))
    if (x->label() && strcmp(x->label(), "Key binding documentation") == 0) {
      x->hide();
      break;
    }
  if (explain_timer_widget) {
    Fl::remove_timeout(QuelmWidget::disp_key_handler, explain_timer_widget);
    delete explain_timer_widget;
    explain_timer_widget = nullptr;
  }
}

const process_state::Reset dispatch_reset(process_state::DISPATCH, reset_dispatch);

}  // namespace
