// Key tables: building them from binding texts, copying, freeing and listing them.
#include <cstdio>
#include <cstring>

#include "base/logic/process_state.h"
#include "widget/QuelmWidget.h"

QuelmMap* CommandTables::default_trans_table = nullptr;
QuelmMap* CommandTables::mono_trans_table = nullptr;

namespace {
// Made again at the next use; the widgets that hold the old one keep it.
const process_state::Reset default_keys_reset(process_state::DEFAULT_KEYS,
                                              [] { CommandTables::default_trans_table = nullptr; });
}  // namespace

// Some command names are also the names of other members: name the command overload.
#define CMD(name) static_cast<CommandFn>(&QuelmWidget::name)

namespace {

// Returns a heap copy with its own terminator that the caller owns; a table takes ownership, and
// release_arg frees it with delete[].
char* copy_string(const std::string& s) {
  char* p = new char[s.size() + 1];
  memcpy(p, s.data(), s.size());
  p[s.size()] = '\0';
  return p;
}

// A binding to the prefix command owns a sub-table in arg instead of a string. This test decides
// how arg is freed, copied and walked everywhere below.
bool is_prefix(const KeyCommand& k) {
  return k.function == CMD(prefix);
}

// Frees what a binding owns and leaves it without argument.
void release_arg(KeyCommand& k) {
  // A binding without an argument has nothing to free, whatever its function.
  if (!k.arg) return;
  if (is_prefix(k))
    QuelmWidget::delete_keymap(static_cast<QuelmMap*>(k.arg));
  else
    delete[] static_cast<char*>(k.arg);
  k.arg = nullptr;
}

// Builds a fresh table in which each key code has a binding with no argument, so the table owns
// nothing until bindings are laid over it.
QuelmMap* new_default_keymap() {
  QuelmMap* t = new QuelmMap;
  for (int c = 0; c < KeyCodes::N_KEYS; c++) {
    // Printable ASCII and the Latin-1 range insert themselves; controls, 127 and 128-160 are
    // invalid. For example, c = 65 ('A') gets self_insert and c = 160 gets invalid_command.
    bool insert = (c >= 32 && c <= 126) || (c >= 161 && c <= 255);
    t->keys[c].function = insert ? CMD(self_insert) : CMD(invalid_command);
    t->keys[c].arg = nullptr;
  }
  return t;
}

// The result is cut to fit the 64-byte buffer. The precision in each format also cuts long key
// names, so the command column starts at a fixed width.
std::string format_key(const char* fmt, const char* name) {
  char buf[64];
  snprintf(buf, sizeof buf, fmt, name);
  return buf;
}

// Writes the command's name, or "?" when the function has no row in the command table, then any
// argument in parentheses, then a newline. For example, a binding with argument "+" gives
// "re-indent (+)".
void append_binding(std::string& out, const KeyCommand& k) {
  const CommandEntry* row = QuelmWidget::command_row(k.function);
  out += row ? row->name : "?";
  if (k.arg) {
    out += " (";
    // The argument is read as text, because listed() keeps prefix bindings, whose argument is a
    // table, from reaching here.
    out += static_cast<const char*>(k.arg);
    out += ')';
  }
  out += '\n';
}

}  // namespace

// start is kept before the read so that the message can show the spec from its beginning. An
// invalid spec is reported on stderr and yields key code 0, never a negative code.
int CommandTables::next_key(const char*& text) {
  const char* end = text + strlen(text);
  const char* start = text;
  int code = read_key_spec(text, end);
  if (code >= 0) return code;
  fputs(invalid_key_message(start, end).c_str(), stderr);
  return 0;
}

// The caller owns the table returned and frees it with delete_keymap.
QuelmMap* CommandTables::make_keymap(const char* text) {
  return override_keymap(text, new_default_keymap());
}

QuelmMap* CommandTables::override_keymap(const char* text, QuelmMap* table) {
  return override_keymap(text, text ? strlen(text) : 0, table);
}

// A null text or table returns the table unchanged. Each line is applied on its own, so a bad line
// is reported and skipped while the others still take effect.
QuelmMap* CommandTables::override_keymap(const char* text, size_t len, QuelmMap* table) {
  if (!text || !table) return table;
  for (const BindingLine& line : parse_binding_text(text, len)) {
    const CommandEntry** slot =
        line.command.empty()
            ? nullptr
            : intern(line.command.c_str(), static_cast<int>(line.command.size()), true);
    // An empty command name or one unknown to intern leaves the table as it was for that line.
    if (!slot) {
      fprintf(stderr, "Unknown command '%s' for key '%s'\n", line.command.c_str(),
              line.keys.c_str());
      continue;
    }
    KeyCommand* k = find_keymap_entry(table, line.keys.c_str());
    if (!k) continue;  // reported by find_keymap_entry
    // find_keymap_entry has already freed the slot's old argument, so overwriting both fields here
    // leaks nothing.
    k->function = (*slot)->function;
    // The argument is copied, so the table keeps it after the parsed lines are gone.
    k->arg = line.has_arg ? copy_string(line.arg) : nullptr;
  }
  return table;
}

// Returns the slot for the last key of the sequence, turning any plain key met on the way into a
// prefix.
KeyCommand* CommandTables::find_keymap_entry(QuelmMap* table, const char* keys) {
  if (!table || !keys) return nullptr;
  std::vector<int> codes;
  size_t len = strlen(keys), bad_at = 0;
  // Read the whole sequence first: an invalid one changes nothing in the table.
  if (!read_key_sequence(keys, len, codes, bad_at)) {
    fputs(invalid_key_message(keys + bad_at, keys + len).c_str(), stderr);
    return nullptr;
  }
  KeyCommand* k = table->at(codes[0]);
  for (size_t i = 1; i < codes.size(); i++) {
    // A plain key in the middle of a sequence becomes a prefix. Its new sub-table binds every key
    // to the old function, without the old argument, which is freed. So if ^X ran a command before
    // "^X^F" was bound, every other ^X sequence still runs it.
    if (!is_prefix(*k)) {
      QuelmMap* sub = new QuelmMap;
      for (KeyCommand& e : sub->keys) e.function = k->function;
      release_arg(*k);
      k->function = CMD(prefix);
      k->arg = sub;
    }
    k = static_cast<QuelmMap*>(k->arg)->at(codes[i]);
  }
  // Rebinding a prefix key drops the sequences it began.
  if (is_prefix(*k)) {
    release_arg(*k);
    k->function = CMD(invalid_command);
  }
  // The slot is returned with no argument, ready for the caller to set a new function and
  // argument.
  release_arg(*k);
  return k;
}

// Frees the table and, through release_arg, every string and sub-table it owns, at every depth. A
// null table is ignored.
void CommandTables::delete_keymap(QuelmMap* table) {
  if (!table) return;
  for (KeyCommand& k : table->keys) release_arg(k);
  delete table;
}

// A deep copy: sub-tables are copied recursively and string arguments copied, so the copy and the
// source share no memory and each can be deleted on its own.
QuelmMap* CommandTables::duplicate_keymap(const QuelmMap* table) {
  if (!table) return nullptr;
  QuelmMap* copy = new QuelmMap;
  for (int c = 0; c < KeyCodes::N_KEYS; c++) {
    const KeyCommand& from = table->keys[c];
    KeyCommand& to = copy->keys[c];
    to.function = from.function;
    if (!from.arg)
      to.arg = nullptr;
    else if (is_prefix(from))
      to.arg = duplicate_keymap(static_cast<const QuelmMap*>(from.arg));
    else
      to.arg = copy_string(static_cast<const char*>(from.arg));
  }
  return copy;
}

// Lists single keys first, then one block per prefix key. Only two-key sequences are shown, since
// the inner loop does not descend further and prefixes are not listed as bindings.
std::string CommandTables::keymap_to_string(const QuelmMap* table) {
  std::string out;
  if (!table) return out;
  // Skips bindings with no function, those whose kind is flagged UNLISTED or UNBOUND, and
  // prefixes, whose keys appear in the blocks below.
  auto listed = [](const KeyCommand& k) {
    return k.function &&
           !(command_kinds(k.function) & (CommandKind::UNLISTED | CommandKind::UNBOUND)) &&
           !is_prefix(k);
  };
  for (int c = 0; c < KeyCodes::N_KEYS; c++) {
    const KeyCommand& k = table->keys[c];
    if (!listed(k)) continue;
    out += format_key("%-17.17s ", key_name(c));
    append_binding(out, k);
  }
  // Two-key sequences, one block per prefix key.
  for (int c = 0; c < KeyCodes::N_KEYS; c++) {
    const KeyCommand& k = table->keys[c];
    // A prefix with a null argument has no sub-table to list.
    if (!is_prefix(k) || !k.arg) continue;
    const QuelmMap* sub = static_cast<const QuelmMap*>(k.arg);
    out += '\n';
    // An Esc sequence puts a space between the two key names and gives the second name narrower
    // padding to make up for it; other prefixes are joined directly with 15 columns.
    bool esc = c == KeyCodes::ESC;
    for (int d = 0; d < KeyCodes::N_KEYS; d++) {
      const KeyCommand& s = sub->keys[d];
      if (!listed(s)) continue;
      out += key_name(c);
      if (esc) out += ' ';
      out += format_key(esc ? "%-13.15s " : "%-15.15s ", key_name(d));
      append_binding(out, s);
    }
  }
  return out;
}

// Builds a comma-separated list of every single key and two-key sequence bound to fn, using the
// HTML form of key names. The result is empty for a null table, a null fn, or a kind excluded by
// the mask.
std::string CommandTables::function_to_key(const QuelmMap* table, CommandFn fn) {
  std::string out;
  // A user command's key is told by its argument, not by the function all of them share.
  const unsigned unlisted = CommandKind::UNLISTED | CommandKind::UNBOUND | CommandKind::BY_ARGUMENT;
  if (!table || !fn || (command_kinds(fn) & unlisted)) return out;
  auto add = [&out](const std::string& entry) {
    if (!out.empty()) out += ", ";
    out += entry;
  };
  // Single keys come first, in key-code order; sequences follow, grouped by prefix key.
  for (int c = 0; c < KeyCodes::N_KEYS; c++)
    if (table->keys[c].function == fn) add(key_name_html(c));
  for (int c = 0; c < KeyCodes::N_KEYS; c++) {
    const KeyCommand& k = table->keys[c];
    if (!is_prefix(k) || !k.arg) continue;
    const QuelmMap* sub = static_cast<const QuelmMap*>(k.arg);
    for (int d = 0; d < KeyCodes::N_KEYS; d++) {
      if (sub->keys[d].function != fn) continue;
      std::string entry = key_name_html(c);
      if (c == KeyCodes::ESC) entry += ' ';
      // Return in second position is written as "^M" rather than by key_name_html.
      entry += d == KeyCodes::RETURN ? "^M" : key_name_html(d);
      add(entry);
    }
  }
  return out;
}

// The Fundamental mode's bindings. ^X and Esc lead the two-key sequences.
const char CommandTables::fundamental_keymap[] =
    "^@ set-the-mark\n"
    "^A beginning-of-line\n"
    "^B backward-char\n"
    "^C repeat-command\n"
    "^D delete-char\n"
    "^E end-of-line\n"
    "^F forward-char\n"
    "^G goto-line\n"
    "^H rubout-char\n"
    "^I expand-alias\n"
    "^J next-underlined-word\n"
    "^K kill-end-of-line\n"
    "^L center-curline\n"
    "^M new-line\n"
    "^N next-line\n"
    "^O open-line\n"
    "^P prev-line\n"
    "^Q insert-octal\n"
    "^R delete-lines\n"
    "^S forward-search\n"
    "^T twiddle-chars\n"
    "^U multiplier\n"
    "^V next-page\n"
    "^W wipe-point-mark\n"
    "^Y yank\n"
    "^Z set-a-mark\n"
    "^? delete-char\n"
    "^\\ delete-begline\n"
    "^- undo\n"
    "^+ redo\n"
    "^_ undo\n"
    "^= redo\n"
    "^< re-indent(-)\n"
    "^> re-indent(+)\n"
    "$^A beginning-of-folded-line\n"
    "$^C copy-buffer\n"
    "$^E end-of-folded-line\n"
    "$^J prev-underlined-word\n"
    "$^K set-crypt-key\n"
    "$^N select-next-tab\n"
    "$^P select-prev-tab\n"
    "$^S backward-search\n"
    "$^T change-tab-equivalent\n"
    "$^V paste\n"
    "$^W adjust-window-size\n"
    "$^Y yank-previous\n"
    "^X^B binary-display\n"
    "^X^C close-window\n"
    "^X^D add-word-to-dict\n"
    "^X^E exec-macro\n"
    "^X^F load-file\n"
    "^X^G toggle-split-window\n"
    "^X^I insert-file\n"
    "^X^J goto-next-mark\n"
    "^X^K clear-buffer\n"
    "^X^L toggle-line-numbers\n"
    "^X^M save-macro\n"
    "^X^N scroll-down\n"
    "^X^O open-file\n"
    "^X^P scroll-up\n"
    "^X^Q check-spelling\n"
    "^X^R read-file\n"
    "^X^S save-same-file\n"
    "^X^T window-to-tab\n"
    "^X^V load-same-file\n"
    "^X^W write-file\n"
    "^X^X swap-point-mark\n"
    "^X^Y unclose-window\n"
    "^X^Z quit-the-editor\n"
    "^Xp toggle-pane\n"
    "^Xw select-window\n"
    "^X( start-macro-learn\n"
    "^X) stop-macro-learn\n"
    "^X= line-counter\n"
    "^X- word-counter\n"
    "^X# insert-line-number\n"
    "@A copy-buffer\n"
    "@C copy\n"
    "@F forward-search\n"
    "@H show-help\n"
    "@O load-file\n"
    "@P view-PDF\n"
    "@Q quit-the-editor\n"
    "@S save-same-file\n"
    "@V paste\n"
    "@W close-window\n"
    "$E$E show-help\n"
    "$E^H rubout-word\n"
    "$Ea restart-the-editor\n"
    "$Eb backward-word\n"
    "$Ec capitalise-word\n"
    "$Ed delete-word\n"
    "$Ee end-word\n"
    "$Ef forward-word\n"
    "$Eg grep-file\n"
    "$Ej fix-spelling\n"
    "$E^I fix-spelling\n"
    "$Ek copy-line\n"
    "$El lower-case-word\n"
    "$Em select-mode\n"
    "$E^M load-macro\n"
    "$En new-window\n"
    "$Eq process-buffer\n"
    "$Er backward-regexp-search\n"
    "$Es forward-regexp-search\n"
    "$Et tab-to-window\n"
    "$E^T toggle-auto-mode\n"
    "$Eu upper-case-word\n"
    "$Ev prev-page\n"
    "$Ew copy-point-mark\n"
    "$EW copy-top-kill-stack\n"
    "$Ex export-to-PDF\n"
    "$Ey new-tab\n"
    "$Ez view-PDF\n"
    "$E1 multiplier\n"
    "$E2 multiplier\n"
    "$E3 multiplier\n"
    "$E4 multiplier\n"
    "$E5 multiplier\n"
    "$E6 multiplier\n"
    "$E7 multiplier\n"
    "$E8 multiplier\n"
    "$E9 multiplier\n"
    "$E% query-replace\n"
    "$E\\$ query-replace(regexpr)\n"
    "$E< beginning-of-buffer\n"
    "$E> end-of-buffer\n"
    "$E? explain-key\n"
    "$E+ change-fontsize(+)\n"
    "$E- change-fontsize(-)\n"
    "$E~ unmodify-buffer\n"
    "$E` toggle-read-only\n"
    "$E; toggle-word-replace-mode\n"
    "$< beginning-of-buffer\n"
    "$> end-of-buffer\n"
    "$T tabulation\n"
    "$N next-page\n"
    "$P prev-page\n"
    "$L backward-char\n"
    "$R forward-char\n"
    "$U prev-line\n"
    "$D next-line\n";

// One-line input widgets: editing keys, accent choices for ' and `, and the keys
// handed back to the widget's owner through key-stroke.
const char CommandTables::mono_keymap[] =
    "' replace-char(e\xE9\xE9"
    "eE\xC9\xC9"
    "E'\xBB\xBB')\n"
    "` replace-char(e\xE8\xE8"
    "eE\xC8\xC8"
    "Ea\xE0\xE0"
    "aA\xC0\xC0"
    "Au\xF9\xF9"
    "uU\xD9\xD9"
    "U`\xAB\xAB`)\n"
    "^@ set-the-mark\n"
    "^A beginning-of-line\n"
    "^B backward-char\n"
    "^C repeat-command\n"
    "^D delete-char\n"
    "^E end-of-line\n"
    "^F forward-char\n"
    "^H rubout-char\n"
    "^I tabulation\n"
    "^K kill-end-of-line\n"
    "^Q insert-octal\n"
    "^T twiddle-chars\n"
    "^U multiplier\n"
    "^W wipe-point-mark\n"
    "^X^B binary-display\n"
    "^X^X swap-point-mark\n"
    "^Y yank\n"
    "$^V paste\n"
    "^? delete-char\n"
    "^\\ delete-begline\n"
    "$E^H rubout-word\n"
    "$Eb backward-word\n"
    "$Ec capitalise-word\n"
    "$Ed delete-word\n"
    "$Ee end-word\n"
    "$Ef forward-word\n"
    "$Ek copy-line\n"
    "$El lower-case-word\n"
    "$Eu upper-case-word\n"
    "$Ew copy-point-mark\n"
    "$E1 multiplier\n"
    "$E2 multiplier\n"
    "$E3 multiplier\n"
    "$E4 multiplier\n"
    "$E5 multiplier\n"
    "$E6 multiplier\n"
    "$E7 multiplier\n"
    "$E8 multiplier\n"
    "$E9 multiplier\n"
    "$Ev key-stroke\n"
    "$T tabulation\n"
    "$L backward-char\n"
    "$R forward-char\n"
    "^G key-stroke\n"
    "^M key-stroke\n"
    "^N key-stroke\n"
    "^P key-stroke\n"
    "^R key-stroke\n"
    "^S key-stroke\n"
    "^V key-stroke\n"
    "^Z key-stroke\n"
    "$^Z key-stroke\n"
    "$U key-stroke\n"
    "$D key-stroke\n"
    "$P key-stroke\n"
    "$N key-stroke\n"
    "$< key-stroke\n"
    "$> key-stroke\n"
    "^- key-stroke\n"
    "^+ key-stroke\n"
    "^= key-stroke\n";
