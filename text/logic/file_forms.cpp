// Stored forms of files: gzip in memory, the saved-file snapshot for undo, per-directory umasks.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/logic/safe_file.h"
#include "text/logic/file_forms.h"

namespace file_forms {

// Callers may pass a null why, and the reason is then dropped; every function below reports its
// failures through this.
static void set_why(std::string* why, const std::string& text) {
  if (why) *why = text;
}

// The length test comes first, so the three bytes are read only when at least GZIP_MIN bytes
// exist; 08 is the deflate method byte of a gzip header.
bool looks_like_gzip(const unsigned char* p, size_t n) {
  return n >= GZIP_MIN && p[0] == 0x1F && p[1] == 0x8B && p[2] == 0x08;
}

// zlib counts in 32-bit units: large data goes through in slices.
static constexpr size_t SLICE = size_t(1) << 30;

Gunzip gunzip(const unsigned char* p, size_t n, size_t max_out, std::string& out,
              std::string* why) {
  z_stream z;
  memset(&z, 0, sizeof z);
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of a zlib
  // wrapper.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) {
    set_why(why, "out of memory");
    return Gunzip::CORRUPT;
  }
  // Output is appended after whatever out already holds; all offsets are counted from base, and a
  // failure cuts out back to this length.
  const size_t base = out.size();
  // A first guess from the last trailer's size, bounded by what deflate can reach
  // (about 1032:1) so that a forged size does not make a huge allocation.
  size_t guess = n;
  // The last four bytes are read little-endian as the final member's size; bytes 00 10 00 00 give
  // 4096.
  if (n >= 4) {
    uint32_t isize = uint32_t(p[n - 4]) | uint32_t(p[n - 3]) << 8 | uint32_t(p[n - 2]) << 16 |
                     uint32_t(p[n - 1]) << 24;
    guess = std::max<size_t>(guess, isize);
  }
  // The cap is n*1100, or SIZE_MAX when that product would overflow; 100 input bytes whose trailer
  // claims 4 GB get a guess of 110000.
  guess = std::min(guess, n > SIZE_MAX / 1100 ? SIZE_MAX : n * 1100);
  // With max_out 1000 the buffer holds at most 1001 bytes, so producing that extra byte proves the
  // stream too large.
  guess = std::min(guess, max_out) + 1;  // one more byte tells a stream that is too large
  out.resize(base + guess);
  size_t produced = 0;
  const unsigned char* in = p;
  size_t left = n;
  Gunzip result = Gunzip::OK;
  for (;;) {
    size_t cap = out.size() - base;
    // A full buffer is grown by doubling, but once it passes half of max_out it jumps to
    // max_out+1: with max_out 1000, 300 becomes 600, then 1001, and a full 1001-byte buffer ends
    // with TOO_LARGE.
    if (produced == cap) {
      if (cap > max_out) {
        result = Gunzip::TOO_LARGE;
        set_why(why, "too large");
        break;
      }
      size_t grown = cap > max_out / 2 ? max_out + 1 : cap * 2;
      out.resize(base + grown);
      cap = grown;
    }
    // avail_in and avail_out are 32-bit, so each round offers at most one SLICE of input and
    // output; the loop repeats until everything is consumed.
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = uInt(std::min(left, SLICE));
    z.next_out = reinterpret_cast<Bytef*>(&out[base + produced]);
    z.avail_out = uInt(std::min(cap - produced, SLICE));
    // The counts before the call give what inflate consumed and produced in this round.
    uInt in_before = z.avail_in, out_before = z.avail_out;
    int r = inflate(&z, Z_NO_FLUSH);
    in += in_before - z.avail_in;
    left -= in_before - z.avail_in;
    produced += out_before - z.avail_out;
    if (produced > max_out) {
      result = Gunzip::TOO_LARGE;
      set_why(why, "too large");
      break;
    }
    // Z_STREAM_END closes one member; when the next bytes start with the gzip magic, inflateReset
    // keeps gzip mode and inflates that member into the same output.
    if (r == Z_STREAM_END) {
      if (left == 0) break;
      if (left >= 2 && in[0] == 0x1F && in[1] == 0x8B) {  // another member
        inflateReset(&z);
        continue;
      }
      // Tape padding after the last member is harmless; anything else is not ours to drop.
      if (std::all_of(in, in + left, [](unsigned char c) { return c == 0; })) break;
      result = Gunzip::CORRUPT;
      set_why(why, "trailing garbage");
      break;
    }
    if (r == Z_OK) continue;
    // Z_BUF_ERROR with full output or unread input is taken as a need for another round; with
    // input exhausted and room left, the stream ended early.
    if (r == Z_BUF_ERROR && (z.avail_out == 0 || left > 0)) continue;
    result = Gunzip::CORRUPT;
    set_why(why, r == Z_BUF_ERROR ? "unexpected end of file" : (z.msg ? z.msg : "data error"));
    break;
  }
  inflateEnd(&z);
  // On success out keeps exactly the bytes produced; on any failure it returns to its length on
  // entry.
  out.resize(base + (result == Gunzip::OK ? produced : 0));
  return result;
}

// Uses the same slicing as gunzip; the gzip header and trailer come from the 16 added to the
// window bits, and a failure leaves out as it was.
bool gzip(const unsigned char* p, size_t n, std::string& out) {
  z_stream z;
  memset(&z, 0, sizeof z);
  // The same settings as gzopen(..., "wb"): default level, 15-bit window, memory level 8.
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK)
    return false;
  const size_t base = out.size();
  // deflateBound plus a margin normally lets the whole stream fit in one buffer; growth below is a
  // fallback.
  size_t cap = size_t(deflateBound(&z, uLong(n))) + 64;
  out.resize(base + cap);
  size_t produced = 0;
  const unsigned char* in = p;
  size_t left = n;
  bool ok = true;
  for (;;) {
    if (produced == cap) {
      cap += cap / 2 + 64;
      out.resize(base + cap);
    }
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = uInt(std::min(left, SLICE));
    z.next_out = reinterpret_cast<Bytef*>(&out[base + produced]);
    z.avail_out = uInt(std::min(cap - produced, SLICE));
    uInt in_before = z.avail_in, out_before = z.avail_out;
    // Z_FINISH is asked only once the remaining input fits in one slice, so earlier slices never
    // end the stream.
    int flush = left <= SLICE ? Z_FINISH : Z_NO_FLUSH;
    int r = deflate(&z, flush);
    in += in_before - z.avail_in;
    left -= in_before - z.avail_in;
    produced += out_before - z.avail_out;
    if (r == Z_STREAM_END) break;
    // Z_BUF_ERROR only means no room to progress; the loop then grows the buffer.
    if (r != Z_OK && r != Z_BUF_ERROR) {
      ok = false;
      break;
    }
  }
  deflateEnd(&z);
  out.resize(base + (ok ? produced : 0));
  return ok;
}

// ---- Saved-file snapshot ----

static void put32(unsigned char* p, int32_t v) {
  // memcpy writes in host byte order with no alignment demand on the block.
  memcpy(p, &v, 4);
}
static void put64(unsigned char* p, int64_t v) {
  memcpy(p, &v, 8);
}

// Every false return leaves block empty: it is cleared here and again after a failed read.
bool preserve_file(const char* path, std::vector<unsigned char>& block, std::string* why) {
  block.clear();
  if (!path || !*path) {
    set_why(why, "No file name");
    return false;
  }
  // k counts the terminating NUL: "a.txt" gives 6.
  size_t k = strlen(path) + 1;
  struct timeval now;
  gettimeofday(&now, nullptr);
  int64_t atime = now.tv_sec, mtime = now.tv_sec;
  // O_NONBLOCK: a FIFO must not hold the editor until someone writes to it. Its
  // type is looked at before anything is read.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // Only a file that is not there may be deleted by undoing the save; one
    // that cannot be read is not known to be absent.
    if (errno != ENOENT) {
      set_why(why, std::string("Cannot read ") + path + ": " + strerror(errno));
      return false;
    }
    // The whole record must fit an int32 count, as an undo record needs.
    if (SAVED_FILE_HEADER + k > size_t(INT32_MAX)) {
      set_why(why, "File name too long");
      return false;
    }
    block.resize(SAVED_FILE_HEADER + k);
    // A negative k marks a file that was absent; the block is only header and path, so "a.txt"
    // gives 26 bytes with k stored as -6.
    put32(&block[0], -int32_t(k));
    put64(&block[4], atime);
    put64(&block[12], mtime);
    memcpy(&block[20], path, k);
    return true;
  }
  struct stat st;
  // fstat on the opened descriptor checks the very file that was opened, so a FIFO, directory or
  // device is refused before anything is read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    set_why(why, std::string("Not a regular file: ") + path);
    return false;
  }
  int fl = fcntl(fd, F_GETFL);
  // Once the file is known to be regular, blocking reads are restored.
  if (fl >= 0) (void)fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  size_t size = size_t(st.st_size);
  // Header, path and contents together must stay within INT32_MAX.
  if (st.st_size < 0 || size > size_t(INT32_MAX) - SAVED_FILE_HEADER - k) {
    close(fd);
    set_why(why, std::string("File too large to keep for undo: ") + path);
    return false;
  }
  atime = st.st_atime;
  mtime = st.st_mtime;
  block.resize(SAVED_FILE_HEADER + k + size);
  put32(&block[0], int32_t(k));
  put64(&block[4], atime);
  put64(&block[12], mtime);
  memcpy(&block[20], path, k);
  size_t got = 0;
  unsigned char* dst = block.data() + SAVED_FILE_HEADER + k;
  // Short reads are continued and EINTR retried until size bytes arrive or the file ends.
  while (got < size) {
    ssize_t r = read(fd, dst + got, size - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      int err = errno;
      close(fd);
      block.clear();
      set_why(why, std::string("Cannot read ") + path + ": " + strerror(err));
      return false;
    }
    if (r == 0) break;  // the file shrank meanwhile: keep what it holds
    got += size_t(r);
  }
  close(fd);
  // Trims the block when the file turned out shorter than fstat said.
  block.resize(SAVED_FILE_HEADER + k + got);
  return true;
}

bool parse_saved_file(const unsigned char* block, size_t n, SavedFile& out) {
  // The header length is checked before any field is copied out of the block.
  if (!block || n < SAVED_FILE_HEADER) return false;
  int32_t k;
  memcpy(&k, block, 4);
  memcpy(&out.atime, block + 4, 8);
  memcpy(&out.mtime, block + 12, 8);
  int64_t len = k < 0 ? -int64_t(k) : int64_t(k);
  // A length under 2 refuses k of 0 and an empty path; the path must also fit in the block.
  if (len < 2 || uint64_t(len) > n - SAVED_FILE_HEADER) return false;
  const unsigned char* path = block + SAVED_FILE_HEADER;
  // The path must end at its NUL and hold no earlier NUL.
  if (path[len - 1] != 0 || memchr(path, 0, size_t(len - 1))) return false;
  out.existed = k > 0;
  out.path.assign(reinterpret_cast<const char*>(path), size_t(len - 1));
  // contents points into block, so the block must outlive out.
  out.contents = path + len;
  out.size = n - SAVED_FILE_HEADER - size_t(len);
  // A record of an absent file may carry no contents.
  if (!out.existed && out.size != 0) return false;
  return true;
}

bool restore_saved_file(const SavedFile& s, std::string* why) {
  std::string target = safe_file::resolve_target(s.path, why);
  // An empty result from safe_file::resolve_target stops the restore, with its reason already set.
  if (target.empty()) return false;
  if (!s.existed) {
    // A file already gone counts as removed.
    if (unlink(target.c_str()) != 0 && errno != ENOENT) {
      set_why(why, "Cannot remove " + target + ": " + strerror(errno));
      return false;
    }
    return true;
  }
  // The old times are set after the write, to whole seconds, on the resolved target.
  if (!safe_file::write(s.path, s.contents, s.size, safe_file::Options(), why)) return false;
  struct timeval tv[2];
  tv[0].tv_sec = time_t(s.atime);
  tv[0].tv_usec = 0;
  tv[1].tv_sec = time_t(s.mtime);
  tv[1].tv_usec = 0;
  utimes(target.c_str(), tv);
  return true;
}

// ---- Per-directory umask ----

int decode_umask(const char* path, const char* dir_umask, const std::string& home_dir) {
  // -1 means that no entry applies.
  if (!dir_umask || !*dir_umask || !path) return -1;
  std::string p(path);
  size_t slash = p.rfind('/');
  // "a/b/c" gives "a/b", "/x" gives "/", and a name with no slash gives ".".
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
  // realpath makes the directory absolute with symbolic links resolved, so entries are compared
  // with its canonical form; a directory that cannot be resolved gives -1.
  char* real = realpath(dir.c_str(), nullptr);
  if (!real) return -1;
  dir = real;
  free(real);
  // With home "/home/u", "/home/u/priv" becomes "~/priv" but "/home/uv" is left alone, since a '/'
  // or the end must follow the prefix; home "/" turns "/etc" into "~/etc".
  if (!home_dir.empty() && dir.compare(0, home_dir.size(), home_dir) == 0 &&
      (dir.size() == home_dir.size() || dir[home_dir.size()] == '/' || home_dir == "/"))
    dir = "~" + dir.substr(home_dir == "/" ? 0 : home_dir.size());
  std::string list(dir_umask);
  size_t start = 0;
  // Entries are split at ':'; the <= also visits an empty last entry after a trailing colon.
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string entry = list.substr(start, end - start);
    size_t open = entry.find('(');
    // The text before '(' must equal the directory exactly, not just start with it.
    if (open != std::string::npos && entry.compare(0, open, dir) == 0 && open == dir.size()) {
      int value = 0;
      // Octal digits are read up to ')': "077" gives 63; a missing ')' or a non-octal character
      // gives the message and -1.
      for (size_t i = open + 1;; i++) {
        if (i < entry.size() && entry[i] == ')') return value;
        if (i >= entry.size() || entry[i] < '0' || entry[i] > '7' || value > 0777) {
          fputs("Bad syntax for \"dir_umask\"\n", stderr);
          return -1;
        }
        value = value * 8 + (entry[i] - '0');
      }
    }
    start = end + 1;
  }
  return -1;
}

}  // namespace file_forms
