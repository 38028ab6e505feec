// Key events to key codes, rule by rule; and the decoding of dropped file lists.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "base/platform.h"
#include "support/test_env.h"
#include "widget/key_translate.h"

namespace {

namespace kt = key_translate;
constexpr int S = kt::SHIFT, C = kt::CTRL, A = kt::ALT, M = kt::META;

struct KeyCase {
  const char* what;
  int keysym;
  int state;         // raw toolkit state
  const char* text;  // the event's UTF-8 text as X gives it
  int code;          // -1: no code
};

// Each row is what X11 sends for a key press (key symbol, state, text).
const KeyCase key_cases[] = {
    // Special keys: Shift, Ctrl and other columns.
    {"Home", 0xff50, 0, "", 134},
    {"Shift-Home", 0xff50, S, "", 157},
    {"Ctrl-Home", 0xff50, C, "", 155},
    {"Left", 0xff51, 0, "", 128},
    {"Shift-Left", 0xff51, S, "", 151},
    {"Ctrl-Left", 0xff51, C, "", 137},
    {"Up", 0xff52, 0, "", 130},
    {"Shift-Up", 0xff52, S, "", 153},
    {"Ctrl-Up", 0xff52, C, "", 139},
    {"Right", 0xff53, 0, "", 129},
    {"Shift-Right", 0xff53, S, "", 152},
    {"Ctrl-Right", 0xff53, C, "", 138},
    {"Down", 0xff54, 0, "", 131},
    {"Shift-Down", 0xff54, S, "", 154},
    {"Ctrl-Down", 0xff54, C, "", 140},
    {"Page Up", 0xff55, 0, "", 132},
    {"Shift-Page Up", 0xff55, S, "", 132},
    {"Ctrl-Page Up", 0xff55, C, "", 132},
    {"Page Down", 0xff56, 0, "", 133},
    {"Ctrl-Page Down", 0xff56, C, "", 133},
    {"End", 0xff57, 0, "", 135},
    {"Shift-End", 0xff57, S, "", 158},
    {"Ctrl-End", 0xff57, C, "", 156},
    {"Insert", 0xff63, 0, "", 136},
    {"Delete", 0xffff, 0, "\x7f", 127},
    {"Shift-Delete", 0xffff, S, "\x7f", 127},
    {"Tab", 0xff09, 0, "\t", 9},
    {"Shift-Tab (ISO_Left_Tab)", 0xfe20, S, "", 141},
    {"Shift-Tab", 0xff09, S, "\t", 141},
    {"Ctrl-Tab", 0xff09, C, "\t", 142},
    {"Shift-Ctrl-Tab", 0xff09, S | C, "\t", 264},
    {"Return", 0xff0d, 0, "\r", 13},
    {"Ctrl-Return", 0xff0d, C, "\r", 13},
    {"Shift-Return", 0xff0d, S, "\r", 268},
    {"keypad Enter", 0xff8d, 0, "\r", 13},
    {"Escape", 0xff1b, 0, "\x1b", 27},
    {"Space", ' ', 0, " ", 32},
    {"Shift-Space", ' ', S, " ", 159},
    {"Ctrl-Space", ' ', C, "", 0},
    {"Meta-Space", ' ', A, " ", 288},
    // BackSpace.
    {"BackSpace", 0xff08, 0, "\b", 8},
    {"Shift-BackSpace", 0xff08, S, "\b", 263},
    {"Shift-Ctrl-BackSpace", 0xff08, S | C, "\b", 263},
    {"Ctrl-BackSpace", 0xff08, C, "\b", 8},
    {"Meta-BackSpace", 0xff08, A, "\b", 8},
    // Modifier keys alone, and keys beyond the code range.
    {"Shift_L", 0xffe1, 0, "", -1},
    {"Control_R", 0xffe4, C, "", -1},
    {"Caps_Lock", 0xffe5, 0, "", -1},
    {"Meta_L", 0xffe7, 0, "", -1},
    {"Alt_R", 0xffea, A, "", -1},
    {"F1", 0xffbe, 0, "", -1},
    {"a key without a symbol", 0, 0, "", -1},
    {"Shift-F5", 0xffc2, S, "", -1},
    // Characters from the event text, in the internal code.
    {"a", 'a', 0, "a", 'a'},
    {"Shift-a", 'A', S, "A", 'A'},
    {"e acute", 0xe9, 0, "\xc3\xa9", 0xe9},
    {"euro sign", 0x20ac, 0, "\xe2\x82\xac", 0xa4},
    {"text in the private area", 0xf700, 0, "\xef\x9c\x80", -1},
    // Ctrl: control characters from the text, the punctuation rules, digits.
    {"Ctrl-a", 'a', C, "\x01", 1},
    {"Ctrl-f", 'f', C, "\x06", 6},
    {"Ctrl-i is a TAB without Ctrl", 'i', C, "\t", 9},
    {"Shift-Ctrl-i: a TAB, Shift alone", 'I', S | C, "\t", 9},
    {"Ctrl-_ (31)", '_', C | S, "\x1f", 149},
    {"Ctrl--", '-', C, "-", 149},
    {"Ctrl-!", '!', C | S, "!", 150},
    {"Ctrl-+", '+', C | S, "+", 148},
    {"Ctrl-,", ',', C, ",", 145},
    {"Ctrl-<", '<', C | S, "<", 145},
    {"Ctrl-.", '.', C, ".", 147},
    {"Ctrl->", '>', C | S, ">", 147},
    {"Ctrl-:", ':', C | S, ":", 143},
    {"Ctrl-;", ';', C, ";", 144},
    {"Ctrl-=", '=', C, "=", 146},
    {"Ctrl-0", '0', C, "0", 352},
    {"Ctrl-1", '1', C, "1", 353},
    {"Ctrl-9", '9', C, "9", 361},
    {"Shift-Ctrl-1 keeps the digit", '1', S | C, "", 353},
    {"Shift-1 is the text", '!', S, "!", '!'},
    // Shift with Ctrl and a control character.
    {"Shift-Ctrl-A", 'A', S | C, "\x01", 256},
    {"Shift-Ctrl-Z", 'Z', S | C, "\x1a", 281},
    {"Shift-Ctrl-V", 'V', S | C, "\x16", 277},
    {"Shift-Ctrl-,: the Ctrl rule first", '<', S | C, "<", 145},
    // Meta: Alt or Super; lower case raised, 32-95 moved to 288-351.
    {"Alt-a", 'a', A, "a", 321},
    {"Super-a", 'a', M, "a", 321},
    {"Alt-Shift-a is the plain letter", 'A', A | S, "A", 'A'},
    {"Alt-1", '1', A, "1", 305},
    {"Alt-@", '@', A | S, "@", 'A' - 1},
    {"Alt-_", '_', A | S, "_", '_'},
    {"Alt-x", 'x', A, "x", 'X' + 256},
    {"Alt-`", '`', A, "`", 320},
    {"Alt-{ (123) stays", '{', A | S, "{", '{'},
    {"Alt-Left stays", 0xff51, A, "", 128},
    {"Alt-Ctrl-a: not Meta alone", 'a', A | C, "\x01", 1},
    // Locks are not modifiers.
    {"Caps Lock and a", 'A', 0x20000, "A", 'A'},
    {"Num Lock and Left", 0xff51, 0x100000, "", 128},
};

TEST(EventsKeyTranslate, EveryRuleOfTheTable) {
  for (const KeyCase& c : key_cases) {
    std::string text = c.text;
    EXPECT_EQ(kt::translate(c.keysym, c.state, text.c_str(), int(text.size())), c.code) << c.what;
  }
}

TEST(EventsKeyTranslate, EventsWithoutTextGetTheTextXWouldGive) {
  // Widget tests inject key symbols without text.
  struct Case {
    int keysym, state, code;
  } cases[] = {
      {'u', C, 21},        {'x', C, 24},  {'A', S | C, 256}, {'a', S | C, 256}, {'h', A, 'H' + 256},
      {'h', M, 'H' + 256}, {'a', S, 'A'}, {'-', C, 149},     {'?', 0, '?'},     {'@', C, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kt::translate(c.keysym, c.state, "", 0), c.code) << c.keysym << " " << c.state;
}

TEST(EventsKeyTranslate, TextIsReadWithBounds) {
  // A cut-off UTF-8 sequence is taken as its bytes; a long text only by its start.
  EXPECT_EQ(kt::translate(0xe9, 0, "\xc3", 1), 0xc3);
  std::string long_text(100, 'q');
  EXPECT_EQ(kt::translate('q', 0, long_text.c_str(), int(long_text.size())), 'q');
  EXPECT_EQ(kt::translate('q', 0, nullptr, 5), 'q');
}

TEST(EventsKeyTranslate, StatesAndPickerCodes) {
  EXPECT_EQ(kt::key_state(A), M);
  EXPECT_EQ(kt::key_state(M | S | 0x20000 | 0x100000), M | S);
  EXPECT_EQ(kt::mouse_state(A | S), S);  // Alt is Option for the mouse rules
  EXPECT_EQ(kt::mouse_state(M | C), M | C);
  // The option's form: key symbol, Ctrl bit, Shift bit one place up.
  EXPECT_EQ(kt::picker_code(0xffea, 0), 0xffea);
  EXPECT_EQ(kt::picker_code(0xffea, C | S | A), 0xffea | 0x40000 | 0x20000);
}

// ---- Dropped file lists ----

TEST(EventsDropList, UriListsAndPlainPaths) {
  std::string dir = quelm_test::make_temp_dir();
  std::string existing = dir + "/plain file.txt";
  quelm_test::write_file(existing, "x");
  char host[256] = "";
  gethostname(host, sizeof host - 1);
  struct Case {
    std::string text;
    std::vector<std::string> files;
  } cases[] = {
      {"file:///tmp/a%20b.txt\r\n", {"/tmp/a b.txt"}},
      {"file:///tmp/a\r\nfile:///tmp/b", {"/tmp/a", "/tmp/b"}},
      {"file://localhost/tmp/x%C3%A9\n", {"/tmp/x\xc3\xa9"}},
      {"file://" + std::string(host) + "/tmp/h\r\n", {"/tmp/h"}},
      {"file:/tmp/one-slash\r\n", {"/tmp/one-slash"}},
      {"# a comment\r\nfile:///tmp/c\r\n", {"/tmp/c"}},
      {"FILE:///tmp/upper\r\n", {"/tmp/upper"}},
      {"file:///tmp/q?x=1#f\r\n", {"/tmp/q"}},
      // Plain text names a file only when it is an absolute path that exists.
      {existing + "\n", {existing}},
      {"/no/such/file/here\n", {}},
      {"hello world\n", {}},
      {"just some words dropped", {}},
      // Remote hosts, other schemes and malformed escapes are left out.
      {"file://elsewhere.example/tmp/r\r\n", {}},
      {"http://example.com/a\r\n", {}},
      {"file:///tmp/bad%2\r\n", {}},
      {"file:///tmp/bad%zz\r\n", {}},
      {"file:///tmp/nul%00x\r\n", {}},
      {"file://\r\n", {}},
      {"", {}},
      {"\r\n\r\n", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::decode_uri_list(c.text.data(), c.text.size()), c.files) << c.text;
}

TEST(EventsDropList, BoundsOnNamesAndCount) {
  std::string huge = "file:///" + std::string(5000, 'a') + "\r\n";
  EXPECT_TRUE(platform::decode_uri_list(huge.data(), huge.size()).empty());
  std::string many;
  for (int i = 0; i < 1000; i++) many += "file:///tmp/f" + std::to_string(i) + "\r\n";
  EXPECT_EQ(platform::decode_uri_list(many.data(), many.size()).size(), 256u);
  EXPECT_EQ(platform::decode_uri_list(many.data(), many.size(), 3).size(), 3u);
  // A NUL inside the text ends nothing early and names nothing.
  static const char nul_text[] = "file:///tmp/a\r\n/\0x\r\nfile:///t\0x\r\nfile:///tmp/b\r\n";
  std::string with_nul(nul_text, sizeof nul_text - 1);
  EXPECT_EQ(platform::decode_uri_list(with_nul.data(), with_nul.size()),
            (std::vector<std::string>{"/tmp/a", "/tmp/b"}));
  EXPECT_TRUE(platform::decode_uri_list(nullptr, 10).empty());
}

}  // namespace
