// Key codes, their names, key tables as data, and the reading of binding texts. No toolkit header
// here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class QuelmWidget;
// Every editor command: numeric argument, CommandArg; true on success.
typedef bool (QuelmWidget::*CommandFn)(int, void*);

// A key as the editor sees it (a KeyCode): an int below N_KEYS. The namespace is not
// called KeyCode because Xlib already takes that name.
//   0-255 characters (128-159 the special keys), 256-287 Shift with a control
//   character, 288-351 Meta with the characters 32-95, 352-361 Control with a digit.
namespace KeyCodes {
constexpr int N_KEYS = 368;
constexpr int ESC = 27;
constexpr int RETURN = 13;
constexpr int SPACE = 32;
constexpr int DEL = 127;
constexpr int LEFT = 128, RIGHT = 129, UP = 130, DOWN = 131, PAGE_UP = 132, PAGE_DOWN = 133,
              HOME = 134, END = 135, INSERT = 136;
constexpr int CTRL_LEFT = 137, CTRL_RIGHT = 138, CTRL_UP = 139, CTRL_DOWN = 140;
constexpr int SHIFT_TAB = 141, CTRL_TAB = 142;
constexpr int SHIFT_LEFT = 151, SHIFT_RIGHT = 152, SHIFT_UP = 153, SHIFT_DOWN = 154;
constexpr int CTRL_HOME = 155, CTRL_END = 156, SHIFT_HOME = 157, SHIFT_END = 158, SHIFT_SPACE = 159;
constexpr int SHIFT_CTRL_A = 256;  // ... Shift-^Z is 281
constexpr int META_SPACE = 288;    // Meta with character c (32-95) is c + 256
constexpr int CTRL_0 = 352;        // ... ^9 is 361

inline bool valid(int code) {
  return code >= 0 && code < N_KEYS;
}
}  // namespace KeyCodes

// The second argument of every command: a value below KEY_CODE_LIMIT is the code of
// the key that ran the command; anything else points to an argument string.
namespace CommandArg {
constexpr uintptr_t KEY_CODE_LIMIT = 369;
inline bool is_key(const void* arg) {
  return reinterpret_cast<uintptr_t>(arg) < KEY_CODE_LIMIT;
}
inline int key(const void* arg) {
  return is_key(arg) ? static_cast<int>(reinterpret_cast<uintptr_t>(arg)) : -1;
}
inline void* from_key(int code) {
  return reinterpret_cast<void*>(static_cast<uintptr_t>(KeyCodes::valid(code) ? code : 0));
}
// The string of a string argument, or null for a key code.
inline const char* string(const void* arg) {
  return is_key(arg) ? nullptr : static_cast<const char*>(arg);
}
}  // namespace CommandArg

// Plain key name ("^A", "Esc", "SP", "Left", "Meta-A"): wall chart, prefix echo,
// explain-key. "" for a code out of range or without a key.
const char* key_name(int code);
// Longer, HTML-escaped name for help texts ("Return", "Left Arrow", "&lt;").
const char* key_name_html(int code);

// Reads one key text of a binding text from [p, end) and moves p past the
// characters it examined; never reads at or past end. Returns the key code, or -1
// when the key text is invalid (p then points after the bad characters).
int read_key_spec(const char*& p, const char* end);

// Reads a whole key sequence. On an invalid key text returns false and sets
// bad_at to its offset in the text; an empty text is invalid at offset 0.
bool read_key_sequence(const char* text, size_t len, std::vector<int>& codes, size_t& bad_at);

// The message for an invalid key text that starts at p (up to three characters
// of it, never past end), as the user sees it on standard error.
std::string invalid_key_message(const char* p, const char* end);

// One line of a binding text: key sequence, command name, optional argument.
struct BindingLine {
  std::string keys;
  std::string command;  // "" when the line names no command
  bool has_arg = false;
  std::string arg;  // "\)" already turned into ")"
};

// Splits a binding text into its lines. Lines of blanks only are passed over; a
// missing final newline does not matter; an argument without its closing
// parenthesis runs to the end of its line. Nothing is cut.
std::vector<BindingLine> parse_binding_text(const char* text, size_t len);

// One binding of a key table.
struct KeyCommand {
  CommandFn function = nullptr;
  // Owned by the table: for a prefix key its sub-table (QuelmMap*), otherwise null
  // or the binding's argument string (new char[]), handed to the command.
  void* arg = nullptr;
};

// A key table: one binding per key code. Made, copied and freed only through
// QuelmWidget::make_keymap, duplicate_keymap and delete_keymap, which know the
// ownership of the arguments.
struct QuelmMap {
  KeyCommand keys[KeyCodes::N_KEYS];

  QuelmMap() = default;
  QuelmMap(const QuelmMap&) = delete;
  QuelmMap& operator=(const QuelmMap&) = delete;

  // The binding of a key, or null when the code is out of range.
  KeyCommand* at(int code) { return KeyCodes::valid(code) ? &keys[code] : nullptr; }
  const KeyCommand* at(int code) const { return KeyCodes::valid(code) ? &keys[code] : nullptr; }
};

// What the dispatcher, the macros and the key listings need to know of a command beyond what
// it does: bits of CommandEntry::kinds. A row without any is an ordinary command.
namespace CommandKind {
enum : unsigned {
  NOT_RECORDED = 1u << 0,        // prepares the next key or replays: never a step, never recorded
  SEARCH = 1u << 1,              // a search: "Search Fails" when a macro's step of it fails
  STEP_BY_STEP = 1u << 2,        // a run of it in a macro stays step by step (text or target)
  REPEAT_COUNT = 1u << 3,        // its numeric argument is a repeat count: a run of it adds up
  SELF_INSERT = 1u << 4,         // inserts the key typed
  IN_WORD_REPLACE = 1u << 5,     // the word-replace submode lasts through it
  YANK_PREVIOUS = 1u << 6,       // may still replace the text just yanked
  RECORDED_AS_TYPED = 1u << 7,   // recorded as the self-insert of its key
  INSERTS_ARGUMENT = 1u << 8,    // inserts its string argument, counted by its length
  BY_ARGUMENT = 1u << 9,         // one function for many commands told apart by their argument
  COMPLETES = 1u << 10,          // word completion: the same key again goes on with it
  CLOSES_WINDOW = 1u << 11,      // may close its own window
  NUMERIC_ARGUMENT = 1u << 12,   // sets the numeric argument of the next key
  OCTAL_ENTRY = 1u << 13,        // starts octal entry: the numeric argument waits for it
  KILLS_LINES = 1u << 14,        // a run of them adds to the same kill
  VISITS_FOUND = 1u << 15,       // goes from one highlighted hit to the next: they stay
  CALLERS_COUNT = 1u << 16,      // in a user command, takes the count the command was given
  UNDOES_COMPLETION = 1u << 17,  // the candidate on show is not counted as chosen
  UNLISTED = 1u << 18,           // left out of key listings (typing, the unbound key...)
  UNBOUND = 1u << 19,            // what a key without a binding runs
  LEADS_SEQUENCE = 1u << 20,     // a prefix key: its binding's argument is the next key's table
  HIDDEN = 1u << 21,             // no command to name: out of name look-ups, the manual, the names
};
}  // namespace CommandKind

// One row of the command table.
struct CommandEntry {
  const char* name;    // null in the closing row
  CommandFn function;  // null for rows served by the event handler, and the closing row
  const char* help;    // one HTML paragraph; "" for a few
  unsigned kinds = 0;  // CommandKind bits
};
