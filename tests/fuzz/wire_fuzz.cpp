// Fuzz target: the daemon's request reader (and the geometry grammar) on any bytes.
// A request read whole re-encodes to the same frames and stays within the link's bounds, and
// the reader that takes the bytes in pieces as they arrive comes to the same end.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shell/logic/geometry.h"
#include "shell/logic/wire.h"

namespace {

// The bytes to a reader in pieces of at most piece bytes, never more than it wants, then failed
// where they stop short of a request; the bytes it took.
size_t read_in_pieces(wire::RequestReader& reader, const uint8_t* data, size_t size, size_t piece) {
  size_t at = 0;
  while (at < size && reader.wanted() > 0) {
    size_t k = std::min(std::min(piece, reader.wanted()), size - at);
    reader.take(data + at, k);
    at += k;
  }
  if (!reader.finished()) reader.fail();
  return at;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wire::RequestReader whole;
  size_t used = read_in_pieces(whole, data, size, size ? size : 1);
  const wire::RequestDecoder& dec = whole.decoder();
  if (used > size) abort();
  if (dec.failed()) {
    if (dec.next_frame_size() != 0) abort();
  } else {
    if (!dec.done()) abort();
    const wire::Request& req = dec.request();
    if (req.files.size() > wire::MAX_FILES) abort();
    for (const wire::Filereq& f : req.files) {
      if (!memchr(f.path, '\0', wire::PATH_SIZE) || !wire::geometry_in_bounds(f)) abort();
    }
    // The frames it came in are the frames it goes out in (the quit and count
    // frames only keep what they mean: any non-zero quit byte is 1).
    std::vector<std::string> frames;
    if (!wire::encode_request(req, frames)) abort();
    std::string again;
    for (const std::string& f : frames) again += f;
    wire::RequestReader again_reader;
    read_in_pieces(again_reader, reinterpret_cast<const uint8_t*>(again.data()), again.size(),
                   again.size());
    const wire::RequestDecoder& dec2 = again_reader.decoder();
    if (!dec2.done() || dec2.request().files.size() != req.files.size() ||
        dec2.request().wait_pid != req.wait_pid || dec2.request().quit != req.quit ||
        (!req.files.empty() && dec2.request().fundamental != req.fundamental))
      abort();
    for (size_t i = 0; i < req.files.size(); i++) {
      const wire::Filereq &a = req.files[i], &b = dec2.request().files[i];
      if (strcmp(a.path, b.path) != 0 || a.x != b.x || a.y != b.y || a.w != b.w || a.h != b.h)
        abort();
    }
  }
  // The same bytes in pieces (their size from the first byte), as a connection gives them:
  // the same outcome, and never a byte taken past the request.
  size_t piece = size ? size_t(data[0] % 17) + 1 : 1;
  wire::RequestReader reader;
  size_t at = read_in_pieces(reader, data, size, piece);
  const wire::RequestDecoder& got = reader.decoder();
  if (got.failed() != dec.failed() || got.stage() != dec.stage() || at > size) abort();
  if (!dec.failed() && (at != used || got.request().files.size() != dec.request().files.size() ||
                        got.request().wait_pid != dec.request().wait_pid))
    abort();

  // The same bytes as a geometry text: what it accepts is within bounds.
  std::string text(reinterpret_cast<const char*>(data),
                   strnlen(reinterpret_cast<const char*>(data), size));
  int w, h, x, y;
  if (parse_geometry(text, w, h, x, y)) {
    wire::Filereq r;
    r.w = w;
    r.h = h;
    r.x = x;
    r.y = y;
    if (!wire::geometry_in_bounds(r) || (w == -1) != (h == -1)) abort();
  }
  return 0;
}
