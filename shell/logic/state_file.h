// The saved state of the daemon (.quelmstate): what was open, where, and which
// buffers were copied to backups. Free of the toolkit: the text form, the reader,
// the backup names and the choices made when windows come back.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace state_file {

// Widths of what is read back; longer fields are cut (patterns) or the item is
// dropped (names, numbers), never written past.
constexpr size_t MAX_PATTERN = 255;   // bytes of one pattern
constexpr size_t MAX_NAME = 4095;     // bytes of one file name
constexpr size_t MAX_LINE = 8192;     // a longer line is ignored whole
constexpr size_t MAX_WINDOWS = 1000;  // windows read back
constexpr size_t MAX_TABS = 1000;     // tabs of one window read back
constexpr size_t MAX_KEPT = 1000;     // backups kept without a buffer, read back
constexpr int MAX_COORD = 1000000;    // |x|, |y|, w, h of a window

// The four patterns, in the file's order.
enum Pattern { SEARCH, FIND, REPL, REGEXP, N_PATTERNS };

struct Tab {
  std::string filename;  // the file, or the backup's absolute name
  int64_t position = 0;  // cursor offset from the buffer start
  int64_t mark = 0;      // mark offset
  int32_t vshift = 0;    // top visible line
  bool current = false;  // the window's current tab
  bool backup = false;   // filename is a backup this program wrote
  // For a backup: the file it stands for (empty: as its name says, see stands_for), and
  // its size and modification time (seconds) when it was written, -1 when not recorded.
  // A backup is trusted only when it is still the file that was written.
  std::string original{};
  int64_t backup_size = -1;
  int64_t backup_time = -1;
  // For a backup of a named file: the file's size and modification time (seconds and
  // nanoseconds) as the buffer knew it when the backup was written, -1 when not known. A
  // file that no longer matches was changed by another program since.
  int64_t file_size = -1;
  int64_t file_time = -1;
  int64_t file_nsec = -1;
};

struct Window {
  int x = 0, y = 0, w = 0, h = 0;
  std::vector<Tab> tabs;
  bool keyboard = false;  // it had the keyboard (its current tab): it gets it back
};

struct State {
  int help_top = -1;  // help viewer's scroll offset, -1 when it is not open
  int help_x = 0, help_y = 0;
  std::string patterns[N_PATTERNS];
  std::vector<Window> windows;  // newest first
  // Backups kept without a buffer, that no start reopens (not the file this program wrote,
  // or found named by no state): named so that every start tells of them again.
  std::vector<std::string> kept;
  // The text read was the whole of a state this program wrote: not empty, every line of the
  // form "key = value", and its last line the end mark. A state of an older program (no form
  // line, no end mark, its five first lines as it always wrote them) is whole as well. What a
  // damaged text still holds is read all the same.
  bool whole = false;
};

// The file's name in home: ".quelmstate", or ".quelmstate-debug" for debug runs
// (a debug daemon must not reopen, or write over, the user's own windows).
std::string path(const std::string& home, bool debug);

// The text of the file. A tab whose name holds a newline, or is empty, is left
// out (it could not be read back as one line); a window left without tabs is
// left out. A pattern holding a newline is written empty (the one of the next
// start stays as it was); a longer one is cut to MAX_PATTERN bytes. A tab
// marked backup gets further lines after its four: "backup = 1", then
// "original = '...'", "backup_size = N", "backup_time = N", "file_size = N" and
// "file_time = S NS" (NS left out when unknown) for what is known. An original
// holding a newline is written as "original_escaped = '...'" instead, a newline
// as \n and a backslash as \\ (older readers pass over the line, and leave such
// a backup alone). The window that had the keyboard gets "focus = 1" after its
// geometry line (where readers that do not know it pass it over, as a line before
// any tab). A line "state_form = 2" follows the patterns (older readers pass it
// over) and the last line is "end_of_state = 1": a state with the first and
// without the last was cut short. The kept backups follow the form line, each as
// "kept_backup = '...'" (older readers pass over these lines before any window);
// a name holding a newline is left out.
std::string format(const State& s);
// The parts of format: the kept backups' lines, and the windows' lines.
std::string format_kept(const std::vector<std::string>& kept);
std::string format_windows(const std::vector<Window>& windows);

// Reads the text. Line-based: a pattern runs from the first to the last quote
// of its line, so it may hold quotes; a file name likewise. Lines that do not
// fit their item are passed over. Never fails: what is unreadable is absent.
State parse(const std::string& text);

// Writes s to file through the safe writer (temporary and rename, mode 0600):
// a failure leaves the old file whole. With sync, the file is on disk when this
// returns (a state that lets backups go, or that names new ones). False, with
// why, on failure.
bool write(const std::string& file, const State& s, std::string* why = nullptr, bool sync = false);

// ---- Backups ----

// The backup of a named buffer: the directory part of file (up to its last '/'),
// "._#", then the base name.
std::string backup_name(const std::string& file);

// What a loaded backup stands for.
struct Original {
  bool is_backup = false;  // the base name begins with "._#"
  bool untitled = false;   // "._#" followed by a digit
  std::string file;        // the real file's name (empty when untitled)
};
Original original_of(const std::string& backup);
// What a tab marked backup stands for: its original line when it has one, else
// what its name says (the backups beside their files).
Original stands_for(const Tab& t);

// ---- Restoring a window ----

// Which tabs of w come back: can_open(tab) says whether its file can be opened
// and is not enciphered. The first tab that can seeds the window (a window whose
// first tab is gone still comes back with the others). order lists the tabs to
// open, in the bar's order; current is the index into order of the tab to make
// current (the last one marked; when that one is not restored, the last one
// opened, as a new tab is always current), -1 when order is empty.
struct Plan {
  std::vector<size_t> order;
  int current = -1;
};
Plan plan(const Window& w, const std::function<bool(const Tab&)>& can_open);

}  // namespace state_file
