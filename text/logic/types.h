// Small shared types of the editor's text, for the modes and the widget: the internal character
// code, attribute bytes and undo record kinds. No toolkit header here.
#pragma once

#include <cstdint>

// The 8-bit internal code of buffer text (ISO-8859-1 places for Latin letters).
namespace CharCode {
constexpr unsigned char EURO = 0xA4;
constexpr unsigned char OE_CAPITAL = 0xAA;
constexpr unsigned char RIGHT_QUOTE = 0xB4;
constexpr unsigned char OE_SMALL = 0xBA;
constexpr unsigned char EMOJI_FIRST = 0x80;
constexpr unsigned char EMOJI_LAST = 0x9F;
constexpr unsigned char MONOLINE_NEWLINE = 0xA0;  // a newline inside a one-line widget
}  // namespace CharCode

// The attribute byte kept for every buffer byte: low 5 bits style, high 3 bits underline.
namespace StyleAttr {
constexpr unsigned char SOFT_BREAK = 1;  // on a newline: a break made by folding
constexpr unsigned char STYLE_MASK = 0x1F;
constexpr unsigned char UNDERLINE_SHIFT = 5;
}  // namespace StyleAttr

// A style descriptor, as a mode keeps one per style code and a widget copies them: the font slot
// in the low byte, the colour entry in the high byte. Made and read only through these.
namespace StyleDescriptor {
constexpr uint16_t make(int font_slot, int colour_entry) {
  return static_cast<uint16_t>(((colour_entry & 0xFF) << 8) | (font_slot & 0xFF));
}
constexpr int font_slot(uint16_t d) {
  return d & 0xFF;
}
constexpr int colour_entry(uint16_t d) {
  return d >> 8;
}
}  // namespace StyleDescriptor

enum UnderlineKind : unsigned char {
  UL_NONE = 0,
  UL_MISSPELLED = 1,
  UL_SEVERAL = 2,
  UL_ACCENT = 3,
  UL_OTHER_LANGUAGE = 4,
  UL_HIGHLIGHT = 7,
};

// What file detection found (FileType) and the buffer's file flags (FileFlags).
enum FileFlagBits : int {
  FT_ISO8859 = 1,
  FT_UTF8 = 2,
  FT_TEXT = 4,
  FT_BINARY = 8,
  FT_CRLF = 16,
  FF_GZIP = 32,
  FF_CIPHER = 64,
};

enum UndoBlockType : int {
  INSERT = 0,
  DELETE = 1,
  MOVECUR = 2,
  COMMAND = 3,
  FILENAME = 4,
  SAVED_FILE = 5,
};
