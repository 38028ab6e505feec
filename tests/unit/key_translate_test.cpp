// Key events to key codes, rule by rule; and the decoding of dropped file lists.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "base/platform.h"
#include "support/test_env.h"
#include "widget/logic/key_translate.h"
#include "text/logic/keys.h"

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
    {"Home", kt::K_HOME, 0, "", KeyCodes::HOME},
    {"Shift-Home", kt::K_HOME, S, "", KeyCodes::SHIFT_HOME},
    {"Ctrl-Home", kt::K_HOME, C, "", KeyCodes::CTRL_HOME},
    {"Left", kt::K_LEFT, 0, "", KeyCodes::LEFT},
    {"Shift-Left", kt::K_LEFT, S, "", KeyCodes::SHIFT_LEFT},
    {"Ctrl-Left", kt::K_LEFT, C, "", KeyCodes::CTRL_LEFT},
    {"Up", kt::K_UP, 0, "", KeyCodes::UP},
    {"Shift-Up", kt::K_UP, S, "", KeyCodes::SHIFT_UP},
    {"Ctrl-Up", kt::K_UP, C, "", KeyCodes::CTRL_UP},
    {"Right", kt::K_RIGHT, 0, "", KeyCodes::RIGHT},
    {"Shift-Right", kt::K_RIGHT, S, "", KeyCodes::SHIFT_RIGHT},
    {"Ctrl-Right", kt::K_RIGHT, C, "", KeyCodes::CTRL_RIGHT},
    {"Down", kt::K_DOWN, 0, "", KeyCodes::DOWN},
    {"Shift-Down", kt::K_DOWN, S, "", KeyCodes::SHIFT_DOWN},
    {"Ctrl-Down", kt::K_DOWN, C, "", KeyCodes::CTRL_DOWN},
    {"Page Up", kt::K_PAGE_UP, 0, "", KeyCodes::PAGE_UP},
    {"Shift-Page Up", kt::K_PAGE_UP, S, "", KeyCodes::PAGE_UP},
    {"Ctrl-Page Up", kt::K_PAGE_UP, C, "", KeyCodes::PAGE_UP},
    {"Page Down", kt::K_PAGE_DOWN, 0, "", KeyCodes::PAGE_DOWN},
    {"Ctrl-Page Down", kt::K_PAGE_DOWN, C, "", KeyCodes::PAGE_DOWN},
    {"End", kt::K_END, 0, "", KeyCodes::END},
    {"Shift-End", kt::K_END, S, "", KeyCodes::SHIFT_END},
    {"Ctrl-End", kt::K_END, C, "", KeyCodes::CTRL_END},
    {"Insert", kt::K_INSERT, 0, "", KeyCodes::INSERT},
    {"Delete", kt::K_DELETE, 0, "\x7f", KeyCodes::DEL},
    {"Shift-Delete", kt::K_DELETE, S, "\x7f", KeyCodes::DEL},
    {"Tab", kt::K_TAB, 0, "\t", 9},
    {"Shift-Tab (ISO_Left_Tab)", kt::K_ISO_LEFT_TAB, S, "", KeyCodes::SHIFT_TAB},
    {"Shift-Tab", kt::K_TAB, S, "\t", KeyCodes::SHIFT_TAB},
    {"Ctrl-Tab", kt::K_TAB, C, "\t", KeyCodes::CTRL_TAB},
    {"Shift-Ctrl-Tab", kt::K_TAB, S | C, "\t", KeyCodes::SHIFT_CTRL_A + ('I' - 'A')},
    {"Return", kt::K_ENTER, 0, "\r", KeyCodes::RETURN},
    {"Ctrl-Return", kt::K_ENTER, C, "\r", KeyCodes::RETURN},
    {"Shift-Return", kt::K_ENTER, S, "\r", KeyCodes::SHIFT_CTRL_A + ('M' - 'A')},
    {"keypad Enter", kt::K_KP_ENTER, 0, "\r", KeyCodes::RETURN},
    {"Escape", kt::K_ESCAPE, 0, "\x1b", KeyCodes::ESC},
    {"Space", ' ', 0, " ", KeyCodes::SPACE},
    {"Shift-Space", ' ', S, " ", KeyCodes::SHIFT_SPACE},
    {"Ctrl-Space", ' ', C, "", 0},
    {"Meta-Space", ' ', A, " ", KeyCodes::META_SPACE},
    // BackSpace.
    {"BackSpace", kt::K_BACKSPACE, 0, "\b", 8},
    {"Shift-BackSpace", kt::K_BACKSPACE, S, "\b", KeyCodes::SHIFT_CTRL_A + ('H' - 'A')},
    {"Shift-Ctrl-BackSpace", kt::K_BACKSPACE, S | C, "\b", KeyCodes::SHIFT_CTRL_A + ('H' - 'A')},
    {"Ctrl-BackSpace", kt::K_BACKSPACE, C, "\b", 8},
    {"Meta-BackSpace", kt::K_BACKSPACE, A, "\b", 8},
    // Modifier keys alone, and keys beyond the code range.
    {"Shift_L", kt::K_SHIFT_L, 0, "", -1},
    {"Control_R", 0xffe4, C, "", -1},
    {"Caps_Lock", 0xffe5, 0, "", -1},
    {"Meta_L", 0xffe7, 0, "", -1},
    {"Alt_R", kt::K_ALT_R, A, "", -1},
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
    {"Ctrl-m is ^M, as Return", 'm', C, "\r", KeyCodes::RETURN},
    {"Shift-Ctrl-m is Shift-^M", 'M', S | C, "\r", KeyCodes::SHIFT_CTRL_A + ('M' - 'A')},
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
    {"Ctrl-0", '0', C, "0", KeyCodes::CTRL_0},
    {"Ctrl-1", '1', C, "1", KeyCodes::CTRL_0 + 1},
    {"Ctrl-9", '9', C, "9", KeyCodes::CTRL_0 + 9},
    {"Shift-Ctrl-1 keeps the digit", '1', S | C, "", KeyCodes::CTRL_0 + 1},
    {"Shift-1 is the text", '!', S, "!", '!'},
    // Shift with Ctrl and a control character.
    {"Shift-Ctrl-A", 'A', S | C, "\x01", KeyCodes::SHIFT_CTRL_A},
    {"Shift-Ctrl-Z", 'Z', S | C, "\x1a", KeyCodes::SHIFT_CTRL_A + ('Z' - 'A')},
    {"Shift-Ctrl-V", 'V', S | C, "\x16", KeyCodes::SHIFT_CTRL_A + ('V' - 'A')},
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
    {"Alt-Left stays", kt::K_LEFT, A, "", KeyCodes::LEFT},
    {"Alt-Ctrl-a: not Meta alone", 'a', A | C, "\x01", 1},
    // Locks are not modifiers.
    {"Caps Lock and a", 'A', 0x20000, "A", 'A'},
    {"Num Lock and Left", kt::K_LEFT, 0x100000, "", KeyCodes::LEFT},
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
