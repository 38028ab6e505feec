// What a text in the internal code asks of the encoding of the buffer it goes into, and the
// bytes 0x80-0x9F of ISO-8859 text as the Windows-1252 characters they stand for.
//
// A buffer kept in ISO-8859 holds its file's bytes 0x80-0x9F as they were read: in the files
// such buffers come from they are the punctuation of Windows-1252 (quotation marks, dashes,
// the bullet), not the emoji that the same codes stand for in the text of a UTF-8 buffer.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace text_encoding {

// The five bytes 0x80-0x9F that stand for no character in Windows-1252.
bool c1_undefined(unsigned char c);

// The Windows-1252 character of a byte 0x80-0x9F in UTF-8 (2 or 3 bytes); null for a byte
// outside that range or one of the five that stand for none.
const char* cp1252_utf8(unsigned char c);

// The offsets of the bytes 0x80-0x9F of internal-code text that are characters of their own,
// not bytes of a character kept as UTF-8.
std::vector<size_t> lone_c1_bytes(const unsigned char* text, size_t n);

// Whether internal-code text holds a byte 0x80-0x9F of its own.
bool has_lone_c1(const unsigned char* text, size_t n);

// Whether internal-code text holds a character that an ISO-8859 file cannot hold: one kept as
// its UTF-8 bytes, or, when c1_emoji, one of the emoji codes 0x80-0x9F. *at (when given)
// takes the offset of the first one.
bool needs_utf8(const unsigned char* text, size_t n, bool c1_emoji, size_t* at = nullptr);

// ISO-8859 text made the text of a UTF-8 buffer: each lone byte 0x80-0x9F becomes the
// Windows-1252 character it stood for, in the internal code. False when one of them stands
// for none; *bad (when given) is then its offset and out is left as it was.
bool c1_as_cp1252(const unsigned char* text, size_t n, std::string& out, size_t* bad = nullptr);

// How an ISO-8859 buffer shows its lone byte 0x80-0x9F c, on the screen as in every width
// taken of it: the Windows-1252 character in UTF-8, or, for one of the five that stand for
// none, a backslash and the byte's three octal digits ("\201"), which no character looks
// like. out takes up to 4 bytes; returns their number, 0 for a byte outside 0x80-0x9F.
int c1_shown(unsigned char c, unsigned char* out);

// The internal code of the character that replaces the lone byte 0x80-0x9F c in c1_as_cp1252
// (empty for one that stands for none).
std::string cp1252_code(unsigned char c);

// Internal code of an ISO-8859 buffer to UTF-8, for other programs (the clipboard): as
// charcode::iso2utf8, but the lone bytes 0x80-0x9F as their Windows-1252 characters (the five
// that stand for none as the control characters U+0081... of Latin-1). dst needs 4 * n bytes.
size_t iso_bytes_to_utf8(const unsigned char* src, unsigned char* dst, size_t n);

}  // namespace text_encoding
