// Key codes, key names and the reading of key texts and binding texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "text/logic/keys.h"

namespace {

// Reads one key text from the whole string. read_key_spec moves p past what it has read, so the
// distance from the start is the number of bytes it took. For example, "^$L" returns 137 and sets
// *consumed to 3 when consumed is given.
int read_one(const std::string& text, size_t* consumed = nullptr) {
  const char* p = text.data();
  int code = read_key_spec(p, text.data() + text.size());
  if (consumed) *consumed = static_cast<size_t>(p - text.data());
  return code;
}

// The binding text that names a key: the inverse of read_key_spec for the codes
// that a binding text can reach.
std::string spec_for(int c) {
  // Codes below 32 become a caret plus the character 64 higher: 1 gives "^A" and 31 gives "^_".
  // Code 27 is given its "$E" form instead.
  if (c < 32) {
    if (c == 27) return "$E";
    return std::string("^") + char('@' + c);
  }
  if (c == 32) return "$S";
  // These four characters begin key texts of their own, so they are written after a backslash; for
  // example, "\\$" reads as '$'.
  if (c == '^' || c == '$' || c == '@' || c == '\\') return std::string("\\") + char(c);
  // Other printable ASCII characters and the Latin-1 bytes 160 to 255 stand for themselves.
  if (c < 127 || (c >= 160 && c < 256)) return std::string(1, char(c));
  // Code 127 is named by the caret form "^?".
  if (c == 127) return "^?";
  // Codes 128 to 159 index this table at c - 128, so 128 gives "$L" and 159 gives "$$S". Each
  // entry is the text that KeyTextTable reads to the same code.
  static const char* const specials[] = {
      "$L",  "$R",  "$U",  "$D",  "$P",  "$N",  "$<",  "$>",  "$I",  "^$L", "^$R",
      "^$U", "^$D", "$T",  "^$T", "^:",  "^;",  "^<",  "^=",  "^>",  "^+",  "^-",
      "^!",  "$$L", "$$R", "$$U", "$$D", "^$<", "^$>", "$$<", "$$>", "$$S"};
  if (c < 160) return specials[c - 128];
  // Codes 256 to 281 become "$^" plus a letter: 256 gives "$^A" and 281 gives "$^Z". Codes 282 to
  // 287 match no branch and reach the empty string below.
  if (c < 282) return std::string("$^") + char('A' + c - 256);
  // Codes 288 to 351 become '@' plus the character 256 lower: 288 gives "@ " and 321 gives "@A".
  // The reader also folds "@a" to 321, but the uppercase form is the one written here.
  if (c >= 288 && c < 352) return std::string("@") + char(c - 256);
  // Codes 352 to 361 become "^0" to "^9".
  if (c >= 352 && c < 362) return std::string("^") + char('0' + c - 352);
  // The empty string marks a code that no binding text reaches; the round-trip test depends on
  // exactly that.
  return "";
}

}  // namespace

// Several texts share a code. "^[" and "$E" both read 27. After '@', the bytes from '`' to 0x7f
// fold down by 32: "@a" reads 321 like "@A", "@`" reads 320 and "@\x7f" reads 351 like "@_". A
// backslash before an ordinary character, as in "\\a", gives that character.
TEST(Keys, KeyTextTable) {
  struct Case {
    const char* text;
    int code;
  } cases[] = {
      {"a", 'a'},     {"\\$", '$'},   {"\\^", 94},  {"\\@", '@'}, {"\\\\", '\\'}, {"\\a", 'a'},
      {"^@", 0},      {"^A", 1},      {"^Z", 26},   {"^[", 27},   {"^\\", 28},    {"^]", 29},
      {"^^", 30},     {"^_", 31},     {"^?", 127},  {"^!", 150},  {"^+", 148},    {"^-", 149},
      {"^:", 143},    {"^;", 144},    {"^<", 145},  {"^=", 146},  {"^>", 147},    {"^0", 352},
      {"^9", 361},    {"^$L", 137},   {"^$R", 138}, {"^$U", 139}, {"^$D", 140},   {"^$T", 142},
      {"^$<", 155},   {"^$>", 156},   {"$E", 27},   {"$S", 32},   {"$T", 141},    {"$I", 136},
      {"$L", 128},    {"$R", 129},    {"$U", 130},  {"$D", 131},  {"$P", 132},    {"$N", 133},
      {"$<", 134},    {"$>", 135},    {"$^A", 256}, {"$^Z", 281}, {"$$L", 151},   {"$$R", 152},
      {"$$U", 153},   {"$$D", 154},   {"$$<", 157}, {"$$>", 158}, {"$$S", 159},   {"@ ", 288},
      {"@A", 321},    {"@a", 321},    {"@0", 304},  {"@_", 351},  {"@`", 320},    {"@~", 350},
      {"@\x7f", 351}, {"\xe9", 0xe9},
  };
  for (const Case& c : cases) {
    size_t used = 0;
    EXPECT_EQ(read_one(c.text, &used), c.code) << c.text;
    // Every text here must be consumed in full, not only give the right code.
    EXPECT_EQ(used, strlen(c.text)) << c.text;
  }
}

// Each text is rejected with -1. Where p stops shows how far reading got: past a bad second or
// third character ("^a" stops at 2, "$^1" at 3), or at the end of a text cut short ("$^" at 2).
// The empty text consumes nothing.
TEST(Keys, InvalidAndTruncatedKeyTexts) {
  struct Case {
    std::string text;
    size_t consumed;
  } cases[] = {
      {"^a", 2},  {"^x", 2},  {"^$X", 3},   {"$a", 2},    {"$^a", 3}, {"$$A", 3},
      {"$$T", 3}, {"$^1", 3}, {"@\x80", 2}, {"@\x1f", 2}, {"^", 1},   {"$", 1},
      {"$^", 2},  {"$$", 2},  {"^$", 2},    {"@", 1},     {"\\", 1},  {"", 0},
  };
  for (const Case& c : cases) {
    // An exact-size copy: a sanitizer catches a read past the end.
    std::vector<char> bytes(c.text.begin(), c.text.end());
    const char* p = bytes.data();
    EXPECT_EQ(read_key_spec(p, bytes.data() + bytes.size()), -1) << c.text;
    EXPECT_EQ(static_cast<size_t>(p - bytes.data()), c.consumed) << c.text;
  }
}

TEST(Keys, SequencesAndTheirErrors) {
  std::vector<int> codes;
  size_t bad = 99;
  // read_key_sequence reads key texts back to back over the given length into codes.
  ASSERT_TRUE(read_key_sequence("^X^F", 4, codes, bad));
  EXPECT_EQ(codes, (std::vector<int>{24, 6}));
  ASSERT_TRUE(read_key_sequence("$E\\$", 4, codes, bad));
  EXPECT_EQ(codes, (std::vector<int>{27, '$'}));
  // In "^X^a" the first key reads, but the second is rejected; bad gets 2, the offset where the
  // failing key text begins.
  EXPECT_FALSE(read_key_sequence("^X^a", 4, codes, bad));
  EXPECT_EQ(bad, 2u);
  // An empty text is no sequence at all.
  EXPECT_FALSE(read_key_sequence("", 0, codes, bad));
  const char text[] = "^$Q";
  // The message quotes the range it is given; here the range is the whole text, and the next call
  // quotes only "Q".
  EXPECT_EQ(invalid_key_message(text, text + 3), "Invalid key specification: '^$Q'\n");
  EXPECT_EQ(invalid_key_message(text + 2, text + 3), "Invalid key specification: 'Q'\n");
  const char longer[] = "$$Axyz";
  // The quote ends where reading the key text stopped, after "$$A" (the three bytes
  // InvalidAndTruncatedKeyTexts consumes), not at the end given.
  EXPECT_EQ(invalid_key_message(longer, longer + 6), "Invalid key specification: '$$A'\n");
}

// The test checks every code below N_KEYS in both directions: spec_for against read_key_spec, and
// key_name's coverage.
TEST(Keys, EveryReachableCodeRoundTrips) {
  for (int c = 0; c < KeyCodes::N_KEYS; c++) {
    std::string spec = spec_for(c);
    // Codes 282 to 287 and every code from 362 up have no binding text.
    bool reachable = !(c >= 282 && c < 288) && c < 362;
    ASSERT_EQ(!spec.empty(), reachable) << c;
    // key_name still names 282 to 287 ("Shift-Esc" and the rest, per Names), so its range is wider
    // than the readable one.
    EXPECT_EQ(*key_name(c) != '\0', c < 362) << c;
    if (!reachable) continue;
    size_t used = 0;
    EXPECT_EQ(read_one(spec, &used), c) << spec;
    EXPECT_EQ(used, spec.size()) << spec;
  }
}

// The HTML names escape '&', '<' and '>' and spell some keys out in full. Byte 0xe9 has a plain
// name but an empty HTML name. Codes from 362 up and -1 give empty strings in both forms.
TEST(Keys, Names) {
  struct Case {
    int code;
    const char* plain;
    const char* html;
  } cases[] = {
      {0, "^@", "^@"},
      {8, "^H", "Backspace"},
      {13, "^M", "Return"},
      {27, "Esc", "Esc"},
      {28, "^\\", "^\\"},
      {32, "SP", "Space"},
      {38, "&", "&amp;"},
      {44, ",", "comma (,)"},
      {60, "<", "&lt;"},
      {127, "^?", "Delete"},
      {128, "Left", "Left Arrow"},
      {133, "PgDn", "PageDn"},
      {136, "Ins", "Insert"},
      {139, "^Up", "Ctrl-Up Arrow"},
      {141, "Tab", "Tab"},
      {142, "^Tab", "Ctrl-Tab"},
      {145, "^<", "^&lt;"},
      {150, "^!", "^!"},
      {154, "Shift-Down", "Shift-Down Arrow"},
      {156, "^End", "Ctrl-End"},
      {159, "Shift-SP", "Shift-SP"},
      {0xe9, "\xe9", ""},
      {256, "Shift-^A", "Shift-^A"},
      {282, "Shift-Esc", "Shift-esc"},
      {287, "Shift-^SP", "Shift-^SP"},
      {288, "Meta-SP", "Meta-SP"},
      {294, "Meta-&", "Meta-&amp;"},
      {321, "Meta-A", "Meta-A"},
      {318, "Meta->", "Meta-&gt;"},
      {351, "Meta-_", "Meta-_"},
      {352, "^0", "^0"},
      {361, "^9", "^9"},
      {362, "", ""},
      {367, "", ""},
      {368, "", ""},
      {-1, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(key_name(c.code), c.plain) << c.code;
    EXPECT_STREQ(key_name_html(c.code), c.html) << c.code;
  }
}

TEST(Keys, BindingLines) {
  const std::string text =
      "^A forward-char\n"
      "\t  ^X^F\tload-file  \n"
      "   \n"
      "^< re-indent(-)\n"
      "^B insert-string (a\\)b\\c)\n"
      "^C insert-string(f(1)) trailing\n"
      "^D insert-string()\n"
      "^E insert-string(open\n"
      "^G\n"
      "^H name(x)";
  std::vector<BindingLine> lines = parse_binding_text(text.data(), text.size());
  // Ten text lines make nine entries, because the blank line of spaces yields none. Leading tabs
  // and spaces and trailing blanks are dropped.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0].keys, "^A");
  EXPECT_EQ(lines[0].command, "forward-char");
  EXPECT_FALSE(lines[0].has_arg);
  EXPECT_EQ(lines[1].keys, "^X^F");
  EXPECT_EQ(lines[1].command, "load-file");
  // An argument sits in parentheses right after the command name.
  EXPECT_EQ(lines[2].arg, "-");
  EXPECT_TRUE(lines[3].has_arg);
  // A space may come before the parenthesis. A backslash before ')' keeps it in the argument; a
  // backslash before any other character stays as written.
  EXPECT_EQ(lines[3].arg, "a)b\\c");
  // The first ')' without a backslash ends the argument, and text after it ("trailing") is
  // dropped.
  EXPECT_EQ(lines[4].arg, "f(1");
  EXPECT_TRUE(lines[5].has_arg);
  // Empty parentheses still count as an argument, so has_arg is true for an empty string.
  EXPECT_EQ(lines[5].arg, "");
  // A parenthesis left open takes the rest of the line as the argument.
  EXPECT_EQ(lines[6].arg, "open");
  EXPECT_EQ(lines[7].keys, "^G");
  // A line with keys only has an empty command.
  EXPECT_EQ(lines[7].command, "");
  // The last line is read even though it has no newline.
  EXPECT_EQ(lines[8].command, "name");
  EXPECT_EQ(lines[8].arg, "x");
}

TEST(Keys, CommandArgConvention) {
  // Key values from 0 up to 367 come back as keys.
  EXPECT_TRUE(CommandArg::is_key(CommandArg::from_key(0)));
  EXPECT_TRUE(CommandArg::is_key(CommandArg::from_key(367)));
  // A raw pointer value of 368 is also judged a key.
  EXPECT_TRUE(CommandArg::is_key(reinterpret_cast<void*>(368)));
  EXPECT_EQ(CommandArg::key(CommandArg::from_key(321)), 321);
  const char s[] = "x";
  // A pointer to a string is not a key, and its string is the pointer itself; a key's string is
  // null.
  EXPECT_FALSE(CommandArg::is_key(s));
  EXPECT_EQ(CommandArg::string(s), s);
  EXPECT_EQ(CommandArg::string(CommandArg::from_key(5)), nullptr);
}
