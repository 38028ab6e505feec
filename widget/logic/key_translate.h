// Key events to key codes: the event handler's translation table, without the toolkit.
#pragma once

#include <string>

namespace key_translate {

// Toolkit values (FLTK 1.3, FL/Enumerations.H), copied so that this logic needs no
// toolkit header. Event state bits:
constexpr int SHIFT = 0x00010000;  // FL_SHIFT
constexpr int CTRL = 0x00040000;   // FL_CTRL
constexpr int ALT = 0x00080000;    // FL_ALT
constexpr int META = 0x00400000;   // FL_META (the Super key on X11)
// Key symbols:
constexpr int K_BACKSPACE = 0xff08;  // FL_BackSpace
constexpr int K_TAB = 0xff09;        // FL_Tab
constexpr int K_ENTER = 0xff0d;      // FL_Enter
constexpr int K_ESCAPE = 0xff1b;     // FL_Escape
constexpr int K_HOME = 0xff50;       // FL_Home
constexpr int K_LEFT = 0xff51;       // FL_Left
constexpr int K_UP = 0xff52;         // FL_Up
constexpr int K_RIGHT = 0xff53;      // FL_Right
constexpr int K_DOWN = 0xff54;       // FL_Down
constexpr int K_PAGE_UP = 0xff55;    // FL_Page_Up
constexpr int K_PAGE_DOWN = 0xff56;  // FL_Page_Down
constexpr int K_END = 0xff57;        // FL_End
constexpr int K_INSERT = 0xff63;     // FL_Insert
constexpr int K_KP_ENTER = 0xff8d;   // FL_KP_Enter
constexpr int K_SHIFT_L = 0xffe1;    // FL_Shift_L ... FL_Alt_R follow
constexpr int K_ALT_R = 0xffea;      // FL_Alt_R
constexpr int K_DELETE = 0xffff;     // FL_Delete
// X11 sends Shift+Tab as ISO_Left_Tab.
constexpr int K_ISO_LEFT_TAB = 0xfe20;

// The modifiers of a key event as the key rules see them (Shift, Ctrl, Meta): on
// X11 the desktop usually keeps Super, so Alt counts as Meta too.
int key_state(int raw_state);
// The modifiers of a mouse event: Super is Meta (Command); Alt stays out, as
// Option, for the button mapping.
int mouse_state(int raw_state);

// The code that a picker key option holds, made from an event: the key symbol
// with the Ctrl bit and the Shift bit moved one place up.
int picker_code(int keysym, int raw_state);

// What a key press hands to key_pressed: the key (a key symbol or an internal
// character byte) and the modifiers, which lose Ctrl when the key is a TAB.
struct Key {
  int key;
  int state;
};
// keysym and state (already through key_state) with the event's UTF-8 text. An
// event without text (injected events) gets the text X would have made for a
// printable key symbol.
Key keydown_key(int keysym, int state, const char* text, int len);
// The whole text of a key event that types a character outside the internal
// code (kept as raw UTF-8), or one of the emoji the code keeps as a byte 0x80-0x9F;
// empty when the key is one byte of the code.
std::string typed_sequence(const char* text, int len);
// The emoji the internal code keeps in the bytes 0x80-0x9F share those codes with the
// arrows and the other special keys: typed, such an emoji arrives as EMOJI_KEY, the lead byte
// of its UTF-8 (a character key), and goes in as its typed sequence.
constexpr int EMOJI_KEY = 0xF0;
bool is_emoji_code(unsigned char c);
// The key a typed sequence arrives as (-1 for none).
int typed_key(const std::string& typed);

// The key code of a key under modifiers m (key_pressed's table and rules); -1 for
// a key that gives no code (modifier keys, function keys, codes above 367).
int key_code(int key, int m);

// The whole way from an event to a key code, BackSpace included; -1 for none.
int translate(int keysym, int raw_state, const char* text, int len);

}  // namespace key_translate
