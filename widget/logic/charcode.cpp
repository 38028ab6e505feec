// The internal character code: encoding detection and the UTF-8 conversions both ways.
// Every scanner here stops at the end of its data; nothing relies on sentinels.
#include "widget/logic/charcode.h"

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace charcode {

const SymbolEntry utf8_symbols[n_symbols] = {
    {"\xE2\x82\xAC", 3, 0xA4},  // euro sign
    {"\xC5\x92", 2, 0xAA},      // capital OE ligature
    {"\xC5\x93", 2, 0xBA},      // small oe ligature
    {"\xE2\x80\x99", 3, 0xB4},  // right single quotation mark
    {"\xC3\xB8", 2, 0xF8},     {"\xC2\xA2", 2, 0xA2}, {"\xC2\xA3", 2, 0xA3}, {"\xC2\xA5", 2, 0xA5},
    {"\xC2\xA6", 2, 0xA6},     {"\xC2\xA7", 2, 0xA7}, {"\xC2\xA8", 2, 0xA8}, {"\xC2\xA9", 2, 0xA9},
    {"\xC2\xAB", 2, 0xAB},     {"\xC2\xAE", 2, 0xAE}, {"\xC2\xBB", 2, 0xBB}, {"\xC2\xB0", 2, 0xB0},
    {"\xC2\xB9", 2, 0xB9},     {"\xC2\xB5", 2, 0xB5}, {"\xC2\xB2", 2, 0xB2}, {"\xC2\xB3", 2, 0xB3},
    {"\xC2\xB6", 2, 0xB6},     {"\xC2\xB7", 2, 0xB7}, {"\xC2\xB1", 2, 0xB1}, {"\xC2\xAC", 2, 0xAC},
    {"\xC2\xBC", 2, 0xBC},     {"\xC3\x86", 2, 0xC6}, {"\xC2\xBE", 2, 0xBE}, {"\xC3\xA6", 2, 0xE6},
    {"\xC2\xBD", 2, 0xBD},     {"\xC2\xA1", 2, 0xA1}, {"\xC3\xB7", 2, 0xF7}, {"\xC2\xBF", 2, 0xBF},
};

const SymbolEntry utf8_emojis[n_emojis] = {
    {"\xF0\x9F\x98\x80", 4, 0x80}, {"\xF0\x9F\x98\x81", 4, 0x81}, {"\xF0\x9F\x98\x82", 4, 0x82},
    {"\xF0\x9F\x98\x83", 4, 0x83}, {"\xF0\x9F\x98\x84", 4, 0x84}, {"\xF0\x9F\x8E\x82", 4, 0x85},
    {"\xF0\x9F\x98\x89", 4, 0x86}, {"\xF0\x9F\x98\x8A", 4, 0x87}, {"\xF0\x9F\x98\x8B", 4, 0x88},
    {"\xF0\x9F\x98\x8C", 4, 0x89}, {"\xF0\x9F\x98\x8D", 4, 0x8A}, {"\xF0\x9F\x98\x8E", 4, 0x8B},
    {"\xF0\x9F\x98\x8F", 4, 0x8C}, {"\xF0\x9F\xA5\xB0", 4, 0x8D}, {"\xF0\x9F\x8D\xB9", 4, 0x8E},
    {"\xF0\x9F\xA6\x9C", 4, 0x8F}, {"\xF0\x9F\x98\x98", 4, 0x90}, {"\xF0\x9F\x98\x99", 4, 0x91},
    {"\xF0\x9F\x98\x9A", 4, 0x92}, {"\xF0\x9F\x98\x9B", 4, 0x93}, {"\xF0\x9F\x98\x9C", 4, 0x94},
    {"\xF0\x9F\x92\x8B", 4, 0x95}, {"\xF0\x9F\x92\x93", 4, 0x96}, {"\xF0\x9F\x92\x95", 4, 0x97},
    {"\xF0\x9F\x92\x96", 4, 0x98}, {"\xF0\x9F\x92\x97", 4, 0x99}, {"\xF0\x9F\x92\x9B", 4, 0x9A},
    {"\xF0\x9F\x92\x9D", 4, 0x9B}, {"\xF0\x9F\x92\x9E", 4, 0x9C}, {"\xF0\x9F\x98\xAD", 4, 0x9D},
    {"\xF0\x9F\x98\xAE", 4, 0x9E}, {"\xF0\x9F\x98\xAF", 4, 0x9F},
};

static inline bool is_cont(unsigned char c) {
  return c >= 0x80 && c <= 0xBF;
}

// Number of continuation bytes a lead byte asks for (0 for a byte that leads nothing).
static inline int trail_count(unsigned char c) {
  if (c >= 0xC0 && c <= 0xDF) return 1;
  if (c >= 0xE0 && c <= 0xEF) return 2;
  if (c >= 0xF0 && c <= 0xF7) return 3;
  return 0;
}

// True when a complete UTF-8 sequence (lead byte and its continuations) starts at p.
static inline bool complete_seq(const unsigned char* p, const unsigned char* end) {
  int k = trail_count(*p);
  if (k == 0 || end - p <= k) return false;
  for (int i = 1; i <= k; i++)
    if (!is_cont(p[i])) return false;
  return true;
}

// Word-at-a-time scanning of plain ASCII, the bulk of most files.
constexpr uint64_t ONES = 0x0101010101010101ULL;
constexpr uint64_t HIGH = 0x8080808080808080ULL;
constexpr uint64_t LOW7 = 0x7F7F7F7F7F7F7F7FULL;

static inline uint64_t load8(const unsigned char* p) {
  uint64_t v;
  memcpy(&v, p, 8);
  return v;
}

// The high bit of each byte of x that equals b, exactly (no borrow between bytes).
static inline uint64_t bytes_equal(uint64_t x, unsigned char b) {
  uint64_t y = x ^ (ONES * b);
  return ~(((y & LOW7) + LOW7) | y | LOW7);
}

// The number of flags set by bytes_equal (without a library call where the CPU lacks popcount).
static inline size_t count_flags(uint64_t flags) {
  return size_t(((flags >> 7) * ONES) >> 56);
}

namespace {

// What file_type counts over the bytes.
struct Counts {
  size_t crlf = 0, lf = 0, utf8 = 0, latin = 0, bad = 0;
};

#if defined(__SSE2__)
// Plain ASCII without a CR, 64 bytes at a time, its newlines summed in byte lanes: most of a
// large file goes through here. Stops before the first block that holds anything else.
static const unsigned char* ascii_run(const unsigned char* p, const unsigned char* end,
                                      size_t& lf) {
  const __m128i nl = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i zero = _mm_setzero_si128();
  __m128i acc = zero;
  int rounds = 0;
  size_t total = 0;
  auto flush = [&]() {
    __m128i sums = _mm_sad_epu8(acc, zero);
    total += size_t(_mm_cvtsi128_si32(sums)) + size_t(_mm_extract_epi16(sums, 4));
    acc = zero;
    rounds = 0;
  };
  while (end - p >= 64) {
    const __m128i* q = reinterpret_cast<const __m128i*>(p);
    __m128i a = _mm_loadu_si128(q), b = _mm_loadu_si128(q + 1);
    __m128i c = _mm_loadu_si128(q + 2), d = _mm_loadu_si128(q + 3);
    __m128i high = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
    __m128i crs = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(a, cr), _mm_cmpeq_epi8(b, cr)),
                               _mm_or_si128(_mm_cmpeq_epi8(c, cr), _mm_cmpeq_epi8(d, cr)));
    if (_mm_movemask_epi8(_mm_or_si128(high, crs))) break;
    // Each block adds at most 4 to a lane: 63 blocks stay under 256.
    acc = _mm_sub_epi8(acc, _mm_cmpeq_epi8(a, nl));
    acc = _mm_sub_epi8(acc, _mm_cmpeq_epi8(b, nl));
    acc = _mm_sub_epi8(acc, _mm_cmpeq_epi8(c, nl));
    acc = _mm_sub_epi8(acc, _mm_cmpeq_epi8(d, nl));
    p += 64;
    if (++rounds == 63) flush();
  }
  flush();
  lf += total;
  return p;
}
#endif

Counts count_bytes(const unsigned char* buf, size_t len) {
  Counts n;
  const unsigned char* p = buf;
  const unsigned char* end = buf + len;
#if defined(__SSE2__)
  // After a block that held other bytes, the next try waits for the block after it.
  const unsigned char* retry = p;
#endif
  while (p < end) {
#if defined(__SSE2__)
    if (p >= retry) {
      const unsigned char* q = ascii_run(p, end, n.lf);
      if (q == p) retry = p + 64;
      p = q;
    }
#endif
    while (end - p >= 8) {
      uint64_t v = load8(p);
      if ((v & HIGH) || bytes_equal(v, '\r')) break;
      n.lf += count_flags(bytes_equal(v, '\n'));
      p += 8;
    }
    if (p >= end) break;
    unsigned char c = *p;
    if (c < 0x80) {
      if (c == '\r' && p + 1 < end && p[1] == '\n') {
        n.crlf++;
        p += 2;
        continue;
      }
      if (c == '\n') n.lf++;
      p++;
    } else if (c <= 0xBF) {
      if (c == 0xA4 || c == 0xAB || c == 0xBB)
        n.latin++;
      else
        n.bad++;
      p++;
    } else if (c <= 0xF7 && complete_seq(p, end)) {
      n.utf8++;
      p += trail_count(c) + 1;
    } else {
      if ((c >= 0xC7 && c <= 0xCB) || (c >= 0xE0 && c <= 0xEB))
        n.latin++;
      else
        n.bad++;
      p++;
    }
  }
  return n;
}

int type_of(const Counts& n, size_t len) {
  int ft;
  if (n.utf8 > n.bad)
    ft = FT_UTF8;
  else if (n.latin > n.bad)
    ft = FT_ISO;
  else if (n.bad <= len / 14)
    ft = FT_TEXT;
  else
    ft = FT_BINARY;
  if (n.crlf > n.lf / 2) ft |= FT_CRLF;
  return ft;
}

}  // namespace

int file_type(const unsigned char* buf, size_t len) {
  if (len == 0) return FT_TEXT;
  return type_of(count_bytes(buf, len), len);
}

// loaded_type, with the counts it was read from.
static int loaded_type(const unsigned char* buf, size_t len, Counts& n) {
  n = Counts();
  if (len == 0) return FT_TEXT;
  n = count_bytes(buf, len);
  int ft = type_of(n, len);
  if ((ft & ~FT_CRLF) == FT_UTF8 && n.latin + n.bad > 0) {
    // Bytes outside UTF-8 sequences would come back from UTF-8 as other characters
    // (0x85 as an emoji, 0xE9 as C3 A9): the file is read as if it held no UTF-8,
    // byte for byte, and its sequences stay raw characters of the internal code.
    n.utf8 = 0;
    ft = type_of(n, len);
  }
  return ft;
}

int loaded_type(const unsigned char* buf, size_t len) {
  Counts n;
  return loaded_type(buf, len, n);
}

int symbol_to_utf8(unsigned char c) {
  switch (c) {
    case 0xAA:
      return 1;
    case 0xBA:
      return 2;
    case 0xB4:
      return 3;
    default:
      return 0;
  }
}

static unsigned char match_row(const SymbolEntry* rows, int n, const unsigned char*& p,
                               size_t avail, int* len) {
  for (int i = 0; i < n; i++) {
    size_t k = size_t(rows[i].len);
    if (k <= avail && memcmp(p, rows[i].utf8, k) == 0) {
      p += k;
      if (len) *len -= int(k) - 1;
      return rows[i].code;
    }
  }
  return 0;
}

unsigned char utf8_to_symbol(const unsigned char*& p, size_t avail, int* len) {
  return match_row(utf8_symbols, n_symbols, p, avail, len);
}

unsigned char utf8_to_emoji(const unsigned char*& p, size_t avail, int* len) {
  return match_row(utf8_emojis, n_emojis, p, avail, len);
}

namespace {

enum class Source { FILE_TEXT, PASTE };

// One step of the conversion from UTF-8: the bytes consumed at p and the bytes
// produced (at most as many as consumed, so that the conversion runs in place).
struct Step {
  int used;
  int made;
  unsigned char out[4];
};

struct Decoder {
  Source src;
  bool drop_crlf_cr;  // file text with CR LF line ends: the CR of each pair goes

  // Whether the characters after p give the n bytes 0x80-0xBF that would make a
  // Latin-1 letter 0xC0-0xF7 before them read back as a UTF-8 sequence.
  bool continuations_follow(const unsigned char* p, const unsigned char* end, int n) const {
    while (n > 0 && p < end) {
      Step s = step(p, end, false);
      if (s.made == 0) {  // a dropped CR: look past it
        p += s.used;
        continue;
      }
      if (s.made != 1 || !is_cont(s.out[0])) return false;
      p += s.used;
      n--;
    }
    return n == 0;
  }

  Step step(const unsigned char* p, const unsigned char* end, bool look_ahead) const {
    Step s{1, 1, {*p, 0, 0, 0}};
    unsigned char c = *p;
    if (c == '\r') {
      if (src == Source::PASTE || (drop_crlf_cr && p + 1 < end && p[1] == '\n')) s.made = 0;
      return s;
    }
    if (c < 0xC0 || c > 0xF7 || !complete_seq(p, end)) return s;  // the byte itself
    int k = trail_count(c) + 1;
    auto copy = [&]() {
      s.used = s.made = k;
      memcpy(s.out, p, size_t(k));
    };
    const unsigned char* q = p;
    unsigned char code;
    switch (c) {
      case 0xC2:
        // U+00A0-U+00BF to Latin-1, except the four places the code gives to other
        // signs and the C1 controls it gives to emoji: those stay raw, so that they
        // come back as they were.
        if (p[1] >= 0xA0 && p[1] != 0xA4 && p[1] != 0xAA && p[1] != 0xB4 && p[1] != 0xBA) {
          s.used = 2;
          s.out[0] = p[1];
        } else {
          copy();
        }
        break;
      case 0xC3:
        s.used = 2;
        s.out[0] = static_cast<unsigned char>(p[1] + 0x40);
        // A letter 0xC0-0xF7 followed by what reads as its continuation bytes would
        // be written back as another character: such a letter stays raw.
        if (look_ahead && s.out[0] <= 0xF7 &&
            continuations_follow(p + 2, end, trail_count(s.out[0])))
          copy();
        break;
      case 0xC5:
        if ((code = utf8_to_symbol(q, size_t(end - p)))) {
          s.used = 2;
          s.out[0] = code;
        } else {
          copy();
        }
        break;
      case 0xCE:
        if (src == Source::PASTE && p[1] == 0xBC) {  // Greek mu typed for the micro sign
          s.used = 2;
          s.out[0] = 0xB5;
        } else {
          copy();
        }
        break;
      case 0xE2:
        if ((code = utf8_to_symbol(q, size_t(end - p)))) {
          s.used = 3;
          s.out[0] = code;
        } else {
          copy();
        }
        break;
      case 0xF0:
        if ((code = utf8_to_emoji(q, size_t(end - p)))) {
          s.used = 4;
          s.out[0] = code;
        } else {
          copy();
        }
        break;
      default:
        copy();
        break;
    }
    return s;
  }

  // Converts n bytes from src to dst (dst may equal src); returns the output length.
  size_t run(const unsigned char* in, unsigned char* out, size_t n) const {
    const unsigned char* p = in;
    const unsigned char* end = in + n;
    unsigned char* w = out;
    while (p < end) {
      // Runs of plain ASCII go straight through, a word at a time (the word is
      // loaded before it is stored, so the in-place overlap is harmless).
      while (end - p >= 8) {
        uint64_t v = load8(p);
        if ((v & HIGH) || bytes_equal(v, '\r')) break;
        memcpy(w, &v, 8);
        w += 8;
        p += 8;
      }
      while (p < end && *p < 0x80 && *p != '\r') *w++ = *p++;
      if (p >= end) break;
      Step s = step(p, end, true);
      p += s.used;
      for (int i = 0; i < s.made; i++) *w++ = s.out[i];
    }
    return size_t(w - out);
  }
};

}  // namespace

FileDecode decode_file(unsigned char* buf, size_t len, bool utf8_conversion, bool crlf_conversion) {
  FileDecode r;
  Counts n;
  r.type = loaded_type(buf, len, n);
  int kind = r.type & ~FT_CRLF;
  // Binary data keeps every byte: adding CRs on the way back would change it. So does
  // a file whose lines end mostly in CR LF but some in a lone LF: once the CRs were
  // gone, nothing would tell which lines had one, and the save would add a CR to
  // every line. Such a file is kept as it is, its CRs shown as text.
  r.crlf = (r.type & FT_CRLF) && kind != FT_BINARY && n.lf == 0;
  bool drop = r.crlf && crlf_conversion;
  r.length = len;
  if (kind == FT_UTF8 && utf8_conversion) {
    r.utf8_mode = true;
    Decoder d{Source::FILE_TEXT, drop};
    r.length = d.run(buf, buf, len);
  } else if (drop) {
    // Only the CR right before a LF is a line end; a lone CR is text.
    unsigned char* w = buf;
    const unsigned char* p = buf;
    const unsigned char* end = buf + len;
    while (p < end) {
      const unsigned char* cr = static_cast<const unsigned char*>(memchr(p, '\r', size_t(end - p)));
      const unsigned char* stop = cr ? cr : end;
      if (w != p) memmove(w, p, size_t(stop - p));
      w += stop - p;
      p = stop;
      if (!cr) break;
      if (p + 1 < end && p[1] == '\n') {
        p++;
      } else {
        *w++ = *p++;
      }
    }
    r.length = size_t(w - buf);
  }
  return r;
}

size_t decode_paste(const unsigned char* src, unsigned char* dst, size_t n) {
  Decoder d{Source::PASTE, false};
  return d.run(src, dst, n);
}

// The UTF-8 form of one code at p (end bounds the look at a raw sequence);
// returns the bytes used at p and writes the form to out (up to 4 bytes).
static inline int encode_one(const unsigned char* p, const unsigned char* end, unsigned char* out,
                             int& made) {
  unsigned char c = *p;
  if (c < 0x80) {
    out[0] = c;
    made = 1;
    return 1;
  }
  if (c <= 0x9F) {
    memcpy(out, utf8_emojis[c - 0x80].utf8, 4);
    made = 4;
    return 1;
  }
  const SymbolEntry* sign = nullptr;
  switch (c) {
    case 0xA4:
      sign = &utf8_symbols[0];
      break;
    case 0xAA:
      sign = &utf8_symbols[1];
      break;
    case 0xB4:
      sign = &utf8_symbols[3];
      break;
    case 0xBA:
      sign = &utf8_symbols[2];
      break;
    default:
      break;
  }
  if (sign) {
    memcpy(out, sign->utf8, size_t(sign->len));
    made = sign->len;
    return 1;
  }
  if (c >= 0xC0 && complete_seq(p, end)) {
    int k = trail_count(c) + 1;
    memcpy(out, p, size_t(k));
    made = k;
    return k;
  }
  out[0] = c < 0xC0 ? 0xC2 : 0xC3;
  out[1] = c < 0xC0 ? c : static_cast<unsigned char>(c - 0x40);
  made = 2;
  return 1;
}

int encode_char(const unsigned char* p, const unsigned char* end, unsigned char out[4], int& made) {
  return encode_one(p, end, out, made);
}

size_t iso2utf8(const unsigned char* src, unsigned char* dst, size_t n) {
  const unsigned char* p = src;
  const unsigned char* end = src + n;
  unsigned char* w = dst;
  while (p < end) {
    int made = 0;
    p += encode_one(p, end, w, made);
    w += made;
  }
  return size_t(w - dst);
}

void encode_text(const unsigned char* text, const unsigned char* attrs, size_t n, bool utf8,
                 bool crlf, std::string& out) {
  if (n == 0) return;
  const unsigned char* end = text + n;
  // First the exact size, so that the output is allocated once.
  size_t size = 0;
  if (!utf8 && !crlf) {
    size = n;
  } else {
    for (const unsigned char* p = text; p < end;) {
      if (end - p >= 8) {
        uint64_t v = load8(p);
        uint64_t nl = bytes_equal(v, '\n');
        if (!(v & HIGH) && (!nl || !crlf || !attrs)) {
          size += 8 + (crlf ? count_flags(nl) : 0);
          p += 8;
          continue;
        }
      }
      unsigned char c = *p;
      if (c < 0x80) {
        size += (c == '\n' && crlf && !(attrs && attrs[p - text] == 1)) ? 2 : 1;
        p++;
      } else if (!utf8) {
        size++;
        p++;
      } else {
        unsigned char tmp[4];
        int made = 0;
        p += encode_one(p, end, tmp, made);
        size += size_t(made);
      }
    }
  }
  size_t base = out.size();
  out.resize(base + size);
  unsigned char* w = reinterpret_cast<unsigned char*>(&out[base]);
  if (!utf8 && !crlf) {
    memcpy(w, text, n);
    if (attrs) {
      for (const unsigned char* p = text; p < end; p++) {
        p = static_cast<const unsigned char*>(memchr(p, '\n', size_t(end - p)));
        if (!p) break;
        if (attrs[p - text] == 1) w[p - text] = ' ';
      }
    }
    return;
  }
  for (const unsigned char* p = text; p < end;) {
    if (end - p >= 8) {
      uint64_t v = load8(p);
      if (!(v & HIGH) && !bytes_equal(v, '\n')) {
        memcpy(w, &v, 8);
        w += 8;
        p += 8;
        continue;
      }
    }
    unsigned char c = *p;
    if (c == '\n') {
      if (attrs && attrs[p - text] == 1) {
        *w++ = ' ';
      } else {
        if (crlf) *w++ = '\r';
        *w++ = '\n';
      }
      p++;
    } else if (c < 0x80 || !utf8) {
      *w++ = c;
      p++;
    } else {
      int made = 0;
      p += encode_one(p, end, w, made);
      w += made;
    }
  }
}

}  // namespace charcode
