// Key events to key codes: the event handler's translation table, without the toolkit.
#include "widget/logic/key_translate.h"

#include "widget/logic/charcode.h"
#include "text/logic/keys.h"

namespace key_translate {

int key_state(int raw_state) {
  int m = raw_state & (SHIFT | CTRL);
  if (raw_state & (ALT | META)) m |= META;
  return m;
}

int mouse_state(int raw_state) {
  return raw_state & (SHIFT | CTRL | META);
}

int picker_code(int keysym, int raw_state) {
  return ((raw_state & CTRL) + 2 * (raw_state & SHIFT)) | keysym;
}

namespace {

bool is_digit(int c) {
  return c >= '0' && c <= '9';
}

// The text X gives a printable key symbol: a control character with Ctrl (for
// the letters and @[\]^_), the upper-case letter with Shift, else the character.
int x_text_of(int keysym, int state) {
  int c = keysym;
  if (state & CTRL) {
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    if (c >= '@' && c <= '_') return c & 31;
    return c;
  }
  if ((state & SHIFT) && c >= 'a' && c <= 'z') c -= 'a' - 'A';
  return c;
}

}  // namespace

bool is_emoji_code(unsigned char c) {
  return c >= 0x80 && c <= 0x9F;
}

int typed_key(const std::string& typed) {
  if (typed.empty()) return -1;
  const unsigned char c = static_cast<unsigned char>(typed[0]);
  return typed.size() == 1 && is_emoji_code(c) ? EMOJI_KEY : c;
}

Key keydown_key(int keysym, int state, const char* text, int len) {
  Key k{keysym, state};
  if (keysym == K_ISO_LEFT_TAB) k.key = keysym = K_TAB;
  if (keysym == K_TAB || keysym == K_ENTER || keysym == K_KP_ENTER) return k;
  if (is_digit(keysym) && state != SHIFT) return k;
  int c = -1;
  if (text && len == 1 && text[0] == '\r') {
    // Ctrl+M types a carriage return, which the paste decoding drops: it is ^M as a key.
    c = '\r';
  } else if (text && len > 0) {
    // An event's text is a few bytes; more is not a key.
    unsigned char out[16];
    int n = len < int(sizeof out) ? len : int(sizeof out);
    size_t made =
        charcode::decode_paste(reinterpret_cast<const unsigned char*>(text), out, size_t(n));
    if (made >= 1 && out[0] != 0xEF) c = made == 1 && is_emoji_code(out[0]) ? EMOJI_KEY : out[0];
  } else if (keysym >= 32 && keysym < 127) {
    c = x_text_of(keysym, state);
  }
  if (c < 0) {
    // A key the keyboard map does not know (no symbol, no text) is no key at all.
    if (keysym == 0) k.key = -1;
    return k;
  }
  k.key = c;
  if (c == '\t') k.state &= ~CTRL;
  return k;
}

std::string typed_sequence(const char* text, int len) {
  if (!text || len <= 0) return std::string();
  unsigned char out[16];
  int n = len < int(sizeof out) ? len : int(sizeof out);
  size_t made =
      charcode::decode_paste(reinterpret_cast<const unsigned char*>(text), out, size_t(n));
  // One byte is a character of the internal code, typed as its key, but for an emoji the code
  // keeps in one byte; more is a raw UTF-8 sequence.
  if (made == 1 && is_emoji_code(out[0])) return std::string(1, char(out[0]));
  if (made < 2 || out[0] == 0xEF) return std::string();
  return std::string(reinterpret_cast<const char*>(out), made);
}

namespace {

// The first-stage code of a special key under modifiers m; -1 for a modifier key alone; every
// other key passes through unchanged.
int special_key_code(int key, int m) {
  // Columns: Shift, Ctrl, otherwise.
  auto pick = [m](int shifted, int ctrl, int plain) {
    return m == SHIFT ? shifted : m == CTRL ? ctrl : plain;
  };
  switch (key) {
    case K_HOME:
      key = pick(157, 155, 134);
      break;
    case K_LEFT:
      key = pick(151, 137, 128);
      break;
    case K_UP:
      key = pick(153, 139, 130);
      break;
    case K_RIGHT:
      key = pick(152, 138, 129);
      break;
    case K_DOWN:
      key = pick(154, 140, 131);
      break;
    case K_PAGE_UP:
      key = 132;
      break;
    case K_PAGE_DOWN:
      key = 133;
      break;
    case K_END:
      key = pick(158, 156, 135);
      break;
    case K_INSERT:
      key = 136;
      break;
    case K_DELETE:
      key = 127;
      break;
    case K_BACKSPACE:
      key = 8;
      break;
    case K_TAB:
      key = pick(141, 142, 9);
      break;
    // The keypad's Enter is Return too.
    case K_ENTER:
    case K_KP_ENTER:
      key = 13;
      break;
    case K_ESCAPE:
      key = 27;
      break;
    case ' ':
      key = pick(159, 0, 32);
      break;
    default:
      // Shift, Control, Caps Lock, Meta and Alt, both sides: no key of their own.
      if (key >= K_SHIFT_L && key <= K_ALT_R) return -1;
      break;
  }
  return key;
}

// The code of a key held with Ctrl: the signs that have a code of their own (mapped, which
// skips the Shift+Ctrl rule), the digits' ^0 to ^9; any other key is left as it is.
int ctrl_key_code(int key, bool& ctrl_mapped) {
  ctrl_mapped = true;
  switch (key) {
    case 31:
    case '-':
      key = 149;
      break;
    case '!':
      key = 150;
      break;
    case '+':
      key = 148;
      break;
    case ',':
    case '<':
      key = 145;
      break;
    case '.':
    case '>':
      key = 147;
      break;
    case ':':
      key = 143;
      break;
    case ';':
      key = 144;
      break;
    case '=':
      key = 146;
      break;
    default:
      ctrl_mapped = false;
      if (is_digit(key)) key = 352 + key - '0';
      break;
  }
  return key;
}

}  // namespace

int key_code(int key, int m) {
  if (key < 0) return -1;
  key = special_key_code(key, m);
  if (key < 0) return -1;
  bool ctrl_mapped = false;
  if (m & CTRL) key = ctrl_key_code(key, ctrl_mapped);
  if (!ctrl_mapped && m == (SHIFT | CTRL) && key >= 1 && key <= 26) key += 255;
  if (m == META) {
    if (key >= 96 && key <= 122) key &= ~0x20;
    if (key >= 32 && key <= 95) key += 256;
  }
  if (m == SHIFT) {
    if (key == 13)
      key = 268;
    else if (key == 8)
      key = 263;
  }
  return KeyCodes::valid(key) ? key : -1;
}

int translate(int keysym, int raw_state, const char* text, int len) {
  int m = key_state(raw_state);
  if (keysym == K_BACKSPACE) return (m == SHIFT || m == (SHIFT | CTRL)) ? 263 : 8;
  Key k = keydown_key(keysym, m, text, len);
  return key_code(k.key, k.state);
}

}  // namespace key_translate
