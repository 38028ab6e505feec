// The internal 8-bit character code: detection of a file's encoding and line ends,
// and the conversions between UTF-8 and the code, for files and for pasted text.
#pragma once

#include <cstddef>
#include <string>

namespace charcode {

// One row of the symbol and emoji tables: the UTF-8 form and the internal code.
struct SymbolEntry {
  const char* utf8;
  int len;
  unsigned char code;
};

constexpr int n_symbols = 32;
constexpr int n_emojis = 32;
// In the order of the symbol picker: the four ISO-8859-15 signs first, then Latin-1 signs.
extern const SymbolEntry utf8_symbols[n_symbols];
// Codes 0x80 to 0x9F.
extern const SymbolEntry utf8_emojis[n_emojis];

// FileType bits of file_type (the same values as FileFlagBits).
constexpr int FT_ISO = 1, FT_UTF8 = 2, FT_TEXT = 4, FT_BINARY = 8, FT_CRLF = 16;

// What the bytes look like: one of ISO, UTF8, TEXT, BINARY, plus CRLF.
int file_type(const unsigned char* buf, size_t len);
// The type a file is loaded as: file_type, except that bytes which are UTF-8 and
// bytes which are not, in one file, make it one that is not read as UTF-8 (what
// file_type would say without its UTF-8 sequences), so that every byte is saved
// back as it was.
int loaded_type(const unsigned char* buf, size_t len);

// The utf8_symbols row of a code: 0xAA 1, 0xBA 2, 0xB4 3, anything else 0.
int symbol_to_utf8(unsigned char c);

// When a row's form starts at p (with at least avail bytes there), moves p past
// it, lowers *len (when given) by the form's length minus 1 and returns the code;
// else 0 and nothing moves.
unsigned char utf8_to_symbol(const unsigned char*& p, size_t avail, int* len = nullptr);
unsigned char utf8_to_emoji(const unsigned char*& p, size_t avail, int* len = nullptr);

// Result of reading a file's bytes into the internal code.
struct FileDecode {
  size_t length = 0;  // bytes left after the conversion
  int type = 0;       // file_type of the bytes
  bool utf8_mode = false;
  bool crlf = false;  // lines end in CR LF: they are to be written back so
};

// Converts a file's bytes in place: from UTF-8 when they are UTF-8 (loaded_type) and
// utf8_conversion is set, and drops the CR of each CR LF pair when the lines end
// in CR LF and crlf_conversion is set. Binary data keeps every byte. Valid UTF-8
// comes back unchanged from encode_text.
FileDecode decode_file(unsigned char* buf, size_t len, bool utf8_conversion, bool crlf_conversion);

// Converts pasted or dropped UTF-8 text; dst needs n bytes. Returns the output length.
size_t decode_paste(const unsigned char* src, unsigned char* dst, size_t n);

// Internal code to UTF-8 (for the clipboard); dst needs 4 * n bytes. Returns the output length.
size_t iso2utf8(const unsigned char* src, unsigned char* dst, size_t n);

// The UTF-8 form of the one code at p (end bounds the look at a raw sequence kept in the
// buffer): writes up to 4 bytes to out, sets made to their count and returns the bytes used
// at p. Allocates nothing (the fault handler's backups use it).
int encode_char(const unsigned char* p, const unsigned char* end, unsigned char out[4], int& made);

// Appends the text of a buffer as it goes to a file: soft breaks (attribute 1 on
// a newline; attrs may be null) as spaces, newlines as CR LF when crlf, and the
// other bytes through iso2utf8 when utf8.
void encode_text(const unsigned char* text, const unsigned char* attrs, size_t n, bool utf8,
                 bool crlf, std::string& out);

}  // namespace charcode
