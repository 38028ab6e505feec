// Fuzz target: encoding detection and both conversions of the internal code, on any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "widget/logic/charcode.h"

// Well-formed sequences only (lead bytes as the code reads them: C0-DF, E0-EF and
// F0-F7 with 1, 2 and 3 continuation bytes), without CR or LF, whose line-end
// rules are tested elsewhere.
static bool well_formed_without_line_ends(const uint8_t* p, size_t n) {
  size_t i = 0;
  while (i < n) {
    uint8_t c = p[i];
    if (c == '\r' || c == '\n') return false;
    int k = c < 0x80 ? 0 : c < 0xC0 ? -1 : c <= 0xDF ? 1 : c <= 0xEF ? 2 : c <= 0xF7 ? 3 : -1;
    if (k < 0 || i + size_t(k) >= n) return false;
    for (int j = 1; j <= k; j++)
      if ((p[i + size_t(j)] & 0xC0) != 0x80) return false;
    i += size_t(k) + 1;
  }
  return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exact-size copies, so that any read past the end is caught.
  std::vector<uint8_t> buf(data, data + size);
  int type = charcode::file_type(buf.data(), buf.size());
  if ((type & ~charcode::FT_CRLF) == 0) abort();

  charcode::FileDecode d = charcode::decode_file(buf.data(), buf.size(), true, true);
  if (d.length > size || d.type != charcode::loaded_type(data, size)) abort();
  if ((d.type & ~charcode::FT_CRLF) != (type & ~charcode::FT_CRLF) &&
      (type & ~charcode::FT_CRLF) != charcode::FT_UTF8)
    abort();  // only a file with stray bytes in UTF-8 is read as another type

  std::vector<uint8_t> pasted(size);
  size_t np = charcode::decode_paste(data, pasted.data(), size);
  if (np > size) abort();

  std::vector<uint8_t> clip(4 * size);
  size_t nc = charcode::iso2utf8(data, clip.data(), size);
  if (nc > 4 * size) abort();

  std::string out;
  charcode::encode_text(buf.data(), nullptr, d.length, d.utf8_mode, d.crlf, out);

  // Well-formed UTF-8 comes back byte for byte.
  if ((type & ~charcode::FT_CRLF) == charcode::FT_UTF8 &&
      well_formed_without_line_ends(data, size)) {
    if (out.size() != size || memcmp(out.data(), data, size) != 0) abort();
  }
  // So does any file without CR (a file of mixed line ends is made uniform).
  if (!memchr(data, '\r', size)) {
    if (out.size() != size || (size && memcmp(out.data(), data, size) != 0)) abort();
  }
  return 0;
}
