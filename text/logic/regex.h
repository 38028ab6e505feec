// The editor's regular-expression engine: one compiled expression per process,
// matched over a byte range, with groups, back-references and substitution.
//
// Syntax: literal bytes, `.`, `*` after a single item, bracket classes, `^` at
// the start, `$` at the end, \( \) groups and \1 to \9 back-references; no
// alternation, `+`, `?` or counted repeats. No toolkit header here.
//
// A character that the text keeps as UTF-8 (utf8_chars) is one character outside
// Latin-1: `.` and a negated class take it whole, as does the same character
// written in the pattern; a literal byte or a class never takes one of its bytes
// (its 0xAB is no «), and no match begins or ends inside it.
//
// Matching is backtracking, greedy first, leftmost match. Patterns whose
// backtracking would explode (`a*a*a*a*b` on a long run of a's, `.*x` on a long
// line) switch to a memoised form of the same search, which finds the very same
// match in time linear in the text for every pattern without back-references.
// A pattern with back-references that still exceeds its budget gives up, and
// says so (ExecStatus::TOO_COMPLEX) instead of pretending there is no match.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace regex {

// The opcodes of the compiled program; STAR is ORed into a starred item.
enum RegexOp : unsigned char {
  GROUP_START = 1,
  CHAR = 2,
  ANY = 4,
  CLASS = 6,
  NOT_CLASS = 8,
  TEXT_END = 10,
  END = 11,
  GROUP_END = 12,
  BACKREF = 18,
  STAR = 1,
};

constexpr int MAX_GROUPS = 9;
// The compiled program, its two-byte end included, fits in this many bytes.
constexpr int PROGRAM_SIZE = 512;
// A replacement template holds fewer bytes than this (backslashes removed).
constexpr int TEMPLATE_SIZE = 256;

// The error texts.
extern const char* const NO_PREVIOUS;        // "No previous regular expression"
extern const char* const TOO_LONG;           // "Regular expression too long"
extern const char* const UNMATCHED_OPEN;     // "unmatched \("
extern const char* const UNMATCHED_CLOSE;    // "unmatched \)"
extern const char* const MISSING_BRACKET;    // "missing ]"
extern const char* const TOO_MANY_PAIRS;     // "too many \(\) pairs"
extern const char* const TEMPLATE_TOO_LONG;  // "re too long."
// What the buffer searches say when an exec gave up (ExecStatus::TOO_COMPLEX).
extern const char* const GAVE_UP;  // "Regular expression too complex"

// Compiles pattern into the process's program: null on success, else an error
// text. A null or empty pattern keeps the current program (or fails with
// NO_PREVIOUS when there is none). The group count is 0 after a reuse or a failure.
const char* my_re_comp(const char* pattern);

// Matches the program against the NUL-terminated text: the end of the leftmost
// match (one past its last byte), with match_start set to its first byte; null
// (match_start untouched) when there is none. Clears the group records first.
char* my_re_exec(char* text, char*& match_start);
const char* my_re_exec(const char* text, const char*& match_start);

// The same over the bytes [begin, end): `$` matches at end, and every byte of the
// range (a NUL included) is text. Nothing outside the range is read. The group
// records are cleared first.
const unsigned char* re_exec(const unsigned char* begin, const unsigned char* end,
                             const unsigned char*& match_start);

enum class ExecStatus { MATCH, NO_MATCH, TOO_COMPLEX };
// How the last exec ended: TOO_COMPLEX when it gave up (it then returned null).
ExecStatus last_status();

// Compiles pattern, then stores tmpl as the replacement template: null on
// success, else the compiler's error or TEMPLATE_TOO_LONG (the program then stays).
const char* _compsub(const char* pattern, const char* tmpl);
// Stores the replacement template only: a backslash is dropped and makes the
// byte after it "escaped" (a lone backslash at the end stands for itself).
const char* set_template(const char* tmpl);

// Expands the template against the match [start, end) and the group records of
// the last exec: & is the whole match, an escaped digit 1 to the group count is
// that group, every other byte is itself. The result stays valid until the next
// call; length (when given) receives its length, which may exceed 255 bytes.
const char* _dosub(const char* start, const char* end, size_t* length = nullptr);
inline const char* _dosub(const unsigned char* start, const unsigned char* end,
                          size_t* length = nullptr) {
  return _dosub(reinterpret_cast<const char*>(start), reinterpret_cast<const char*>(end), length);
}

// Keeps the process's program, its template and its group count across the
// compiles of other users: mode choice and alias keys compile expressions of
// their own, and an empty search pattern must still reuse the last expression
// the user searched for. The group records are cleared on the way out.
class ProgramGuard {
 public:
  ProgramGuard();
  ~ProgramGuard();
  ProgramGuard(const ProgramGuard&) = delete;
  ProgramGuard& operator=(const ProgramGuard&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

// The state, for the callers that need it.
bool has_program();
// The plain bytes that every match of the program begins with (an expression
// anchored at ^ has none): a scan for them finds the only places a match can start.
const std::string& literal_prefix();
int numbra();  // groups of the last compiled expression, 0 to 9
// Group i's (0-based) recorded start and end in the last exec's text; null when none.
const unsigned char* group_start(int i);
const unsigned char* group_end(int i);
void clear_groups();
// No program, no template, no records (tests).
void reset();
// Tests: the steps the last exec took (both searches together), and a switch that
// skips the plain search so that the memoised one runs from the start.
uint64_t last_exec_steps();
void force_memo_for_tests(bool on);

}  // namespace regex
