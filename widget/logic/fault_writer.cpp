// A buffer's stored form and small texts written without allocating, for the fault handler.
#include "widget/logic/fault_writer.h"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>

#include "widget/logic/charcode.h"
#include "text/logic/types.h"

namespace fault_writer {

namespace {

// The conversion loop starts a new character only while four bytes remain below SLICE. encoded has
// eight bytes to spare beyond that.
constexpr size_t SLICE = 64 * 1024;
unsigned char encoded[SLICE + 8];
unsigned char packed[SLICE];

// zlib's memory for one stream (deflate at level 6, window 15, memory level 8 takes about
// 268 KiB); handed out from the front and taken back all at once.
alignas(16) unsigned char arena[512 * 1024];
// Reset at the start of each gzip write and never lowered by arena_free, so each call reuses the
// whole arena.
size_t arena_used = 0;

// Sizes are rounded up to 16 bytes to keep every block aligned, so 1000 bytes takes 1008. Z_NULL
// when the arena is full makes the deflate calls fail, and write_stored then returns false.
voidpf arena_alloc(voidpf, uInt items, uInt size) {
  size_t want = size_t(items) * size_t(size);
  want = (want + 15) & ~size_t(15);
  if (want > sizeof arena - arena_used) return Z_NULL;
  void* p = arena + arena_used;
  arena_used += want;
  return p;
}
void arena_free(voidpf, voidpf) {}

// The last stage: the cipher, then the descriptor.
struct Sink {
  int fd;
  cipher::Stream* stream;
  // The bytes are enciphered in place before they are written. The stream's counters carry over
  // from call to call, so the whole output forms one enciphered sequence.
  bool put(unsigned char* p, size_t n) {
    if (stream) stream->apply(p, n);
    return write_all(fd, p, n);
  }
};

}  // namespace

bool write_all(int fd, const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t r = write(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure, so the loop cannot spin without making progress.
    if (r <= 0) return false;
    p += r;
    n -= size_t(r);
  }
  return true;
}

bool write_stored(int fd, const unsigned char* text, const unsigned char* attrs, size_t n,
                  bool utf8, bool crlf, bool gzip, const cipher::Tables* tables) {
  // Stream keeps a reference to its tables, so it needs a real object even when nothing is
  // enciphered. The sink then holds no stream, so these tables are never used.
  static const cipher::Tables no_tables{};
  cipher::Stream stream(tables ? *tables : no_tables);
  // The magic goes out before the sink is used, so it is neither compressed nor enciphered.
  if (tables && !write_all(fd, cipher::CRYPT_MAGIC, sizeof cipher::CRYPT_MAGIC)) return false;
  Sink sink{fd, tables ? &stream : nullptr};
  z_stream z;
  memset(&z, 0, sizeof z);
  if (gzip) {
    arena_used = 0;
    z.zalloc = arena_alloc;
    z.zfree = arena_free;
    // The settings of the ordinary save.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK)
      return false;
  }
  bool ok = true;
  const unsigned char* end = text + n;
  const unsigned char* p = text;
  // The loop body always runs at least once, so an empty text still gets a complete gzip stream
  // through Z_FINISH.
  do {
    // One slice of the text, converted.
    size_t made_total = 0;
    while (p < end && made_total + 4 <= SLICE) {
      unsigned char c = *p;
      if (c == '\n') {
        bool soft = attrs && attrs[p - text] == StyleAttr::SOFT_BREAK;
        if (soft) {
          encoded[made_total++] = ' ';
        } else {
          if (crlf) encoded[made_total++] = '\r';
          encoded[made_total++] = '\n';
        }
        p++;
      } else if (c < 0x80 || !utf8) {
        encoded[made_total++] = c;
        p++;
      } else {
        int made = 0;
        p += charcode::encode_char(p, end, encoded + made_total, made);
        made_total += size_t(made);
      }
    }
    if (!gzip) {
      ok = sink.put(encoded, made_total);
      continue;
    }
    z.next_in = encoded;
    z.avail_in = uInt(made_total);
    // Z_FINISH is passed only with the last slice, which closes the gzip stream.
    int flush = p < end ? Z_NO_FLUSH : Z_FINISH;
    int r;
    do {
      z.next_out = packed;
      z.avail_out = uInt(sizeof packed);
      r = deflate(&z, flush);
      if (r == Z_STREAM_ERROR) {
        ok = false;
        break;
      }
      size_t have = sizeof packed - z.avail_out;
      if (have && !sink.put(packed, have)) ok = false;
    } while (ok && (z.avail_out == 0 || (flush == Z_FINISH && r != Z_STREAM_END)));
  } while (ok && p < end);
  if (gzip) deflateEnd(&z);
  return ok;
}

FixedText& FixedText::add(const char* s) {
  return add(s, s ? strlen(s) : 0);
}

FixedText& FixedText::add(const char* s, size_t n) {
  if (!s || n == 0) return *this;
  // Comparing against cap_ - 1 - len_ keeps one byte for the NUL and cannot overflow the way len_
  // + n could. A text that does not fit is dropped whole, never in part.
  if (cap_ == 0 || n > cap_ - 1 - len_) {
    ok_ = false;
    return *this;
  }
  memcpy(buf_ + len_, s, n);
  len_ += n;
  terminate();
  return *this;
}

FixedText& FixedText::add_int(long long v) {
  char digits[24];
  int k = 0;
  // The negation is done in unsigned arithmetic, so even the most negative value gives
  // 9223372036854775808. The do loop makes 0 print as "0".
  unsigned long long u =
      v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  do {
    digits[k++] = char('0' + u % 10);
    u /= 10;
  } while (u);
  char out[24];
  int m = 0;
  if (v < 0) out[m++] = '-';
  while (k) out[m++] = digits[--k];
  return add(out, size_t(m));
}

}  // namespace fault_writer
