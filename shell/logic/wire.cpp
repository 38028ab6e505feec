// The client-daemon wire format: length frames, Filereq records and the request they carry.
#include "shell/logic/wire.h"

#include <algorithm>
#include <cstring>

namespace wire {

// The answers are sent through frame_string with their NUL, so these arrays are 4 and 3 bytes.
const char ACK[] = "ack";
const char GO[] = "go";

// The whole field is zeroed first, so no byte of an earlier name stays after the new NUL. A
// 255-byte name fits (256 with its NUL); a 256-byte one is refused and rec is left unchanged.
bool set_path(Filereq& rec, const std::string& name) {
  if (name.size() >= PATH_SIZE || name.find('\0') != std::string::npos) return false;
  memset(rec.path, 0, PATH_SIZE);
  memcpy(rec.path, name.data(), name.size());
  return true;
}

namespace {

// -1 means "not given"; 0 and anything past MAX_GEOMETRY_SIZE are refused.
bool size_ok(int32_t v) {
  return v == -1 || (v >= 1 && v <= MAX_GEOMETRY_SIZE);
}

// 0 means "not given"; otherwise the value is X+1 or -(X+1), which is why the bound is
// MAX_GEOMETRY_PLACE + 1 on each side.
bool place_ok(int32_t v) {
  return v == 0 || (v >= -(MAX_GEOMETRY_PLACE + 1) && v <= MAX_GEOMETRY_PLACE + 1);
}

}  // namespace

bool geometry_in_bounds(const Filereq& rec) {
  return size_ok(rec.w) && size_ok(rec.h) && place_ok(rec.x) && place_ok(rec.y);
}

// The shifts work on the unsigned copy, so they are well defined for negative values. The low byte
// goes first: -2 becomes FE FF FF FF.
void put_int32(int32_t v, unsigned char out[4]) {
  uint32_t u = static_cast<uint32_t>(v);
  out[0] = static_cast<unsigned char>(u);
  out[1] = static_cast<unsigned char>(u >> 8);
  out[2] = static_cast<unsigned char>(u >> 16);
  out[3] = static_cast<unsigned char>(u >> 24);
}

int32_t get_int32(const unsigned char in[4]) {
  // Each byte is widened before it is shifted, so in[3] << 24 never shifts into the sign bit of an
  // int.
  uint32_t u =
      uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
  int32_t v;
  memcpy(&v, &u, sizeof v);  // two's complement without an out-of-range conversion
  return v;
}

// Only the path area is zeroed here; the four int32s fill its last 16 bytes. strnlen stops at 255,
// so byte 255 always stays 0 and the record decodes even when rec.path had no NUL.
void encode_filereq(const Filereq& rec, unsigned char out[FILEREQ_SIZE]) {
  memset(out, 0, PATH_SIZE);
  // Only the name and its NUL: whatever followed in memory stays at home.
  size_t len = strnlen(rec.path, PATH_SIZE - 1);
  memcpy(out, rec.path, len);
  put_int32(rec.x, out + PATH_SIZE);
  put_int32(rec.y, out + PATH_SIZE + 4);
  put_int32(rec.w, out + PATH_SIZE + 8);
  put_int32(rec.h, out + PATH_SIZE + 12);
}

// The record is built in the local r, whose path starts all zeros, so the copied name ends with a
// NUL and rec is only touched when every check passes.
bool decode_filereq(const unsigned char in[FILEREQ_SIZE], Filereq& rec) {
  const void* nul = memchr(in, '\0', PATH_SIZE);
  if (!nul) return false;
  size_t len = static_cast<const unsigned char*>(nul) - in;
  Filereq r;
  memcpy(r.path, in, len);
  r.x = get_int32(in + PATH_SIZE);
  r.y = get_int32(in + PATH_SIZE + 4);
  r.w = get_int32(in + PATH_SIZE + 8);
  r.h = get_int32(in + PATH_SIZE + 12);
  if (!geometry_in_bounds(r)) return false;
  rec = r;
  return true;
}

// The payload is copied only when n is nonzero, so an empty frame may pass a null payload.
std::string frame(const void* payload, size_t n) {
  std::string f(FRAME_HEADER_SIZE + n, '\0');
  unsigned char header[FRAME_HEADER_SIZE];
  put_int32(static_cast<int32_t>(n), header);
  memcpy(&f[0], header, FRAME_HEADER_SIZE);
  if (n) memcpy(&f[FRAME_HEADER_SIZE], payload, n);
  return f;
}

std::string frame_int32(int32_t v) {
  unsigned char b[4];
  put_int32(v, b);
  return frame(b, sizeof b);
}

std::string frame_byte(unsigned char b) {
  return frame(&b, 1);
}

// "ack" gives a 4-byte payload, 8 bytes in all with the header.
std::string frame_string(const char* s) {
  return frame(s, strlen(s) + 1);
}

// A negative header reads as a huge length, which never equals an expected frame size.
uint32_t frame_length(const unsigned char header[FRAME_HEADER_SIZE]) {
  return static_cast<uint32_t>(get_int32(header));
}

// All records are checked before any frame is built, and frames is cleared first, so a refused
// request leaves it empty. Three fundamental files give a count frame of -3 and one record frame
// of 816 bytes. With no files the request ends after the count frame.
bool encode_request(const Request& req, std::vector<std::string>& frames) {
  frames.clear();
  if (req.files.size() > MAX_FILES) return false;
  for (const Filereq& f : req.files)
    if (!geometry_in_bounds(f) || !memchr(f.path, '\0', PATH_SIZE)) return false;
  frames.push_back(frame_int32(req.wait_pid));
  frames.push_back(frame_byte(req.quit ? 1 : 0));
  if (req.quit) return true;
  int32_t count = static_cast<int32_t>(req.files.size());
  frames.push_back(frame_int32(req.fundamental ? -count : count));
  if (count == 0) return true;
  std::string records(req.files.size() * FILEREQ_SIZE, '\0');
  for (size_t i = 0; i < req.files.size(); i++)
    encode_filereq(req.files[i], reinterpret_cast<unsigned char*>(&records[i * FILEREQ_SIZE]));
  frames.push_back(frame(records.data(), records.size()));
  return true;
}

size_t RequestDecoder::next_frame_size() const {
  if (failed_) return 0;
  switch (stage_) {
    case Stage::WAIT_PID:
    case Stage::COUNT:
      return 4;
    case Stage::QUIT:
      return 1;
    case Stage::RECORDS:
      // At most 64 * 272 = 17408 bytes, the MAX_REQUEST_FRAME.
      return count_ * FILEREQ_SIZE;
    case Stage::DONE:
      return 0;
  }
  return 0;
}

bool RequestDecoder::feed(const void* payload, size_t n) {
  // Only a payload of exactly the expected size is taken. Anything fed after DONE, or after a
  // failure, fails the request.
  if (failed_ || stage_ == Stage::DONE || n != next_frame_size() || (n && !payload)) {
    failed_ = true;
    return false;
  }
  const unsigned char* p = static_cast<const unsigned char*>(payload);
  switch (stage_) {
    case Stage::WAIT_PID:
      req_.wait_pid = get_int32(p);
      stage_ = Stage::QUIT;
      return true;
    case Stage::QUIT:
      req_.quit = p[0] != 0;
      // A quit request ends here, with no count frame.
      stage_ = req_.quit ? Stage::DONE : Stage::COUNT;
      return true;
    case Stage::COUNT: {
      // Compared in 64 bits: the most negative int32 has no positive twin.
      int64_t count = get_int32(p);
      req_.fundamental = count < 0;
      // The most negative int32 becomes 2147483648 here, past MAX_FILES, so it is refused.
      if (count < 0) count = -count;
      if (count > int64_t(MAX_FILES)) {
        failed_ = true;
        return false;
      }
      count_ = static_cast<size_t>(count);
      // A count of zero completes the request without a records frame, as encode_request sends it.
      stage_ = count_ == 0 ? Stage::DONE : Stage::RECORDS;
      return true;
    }
    case Stage::RECORDS: {
      // Records are decoded into a temporary vector, so req_.files is set only when every record
      // passes.
      std::vector<Filereq> files(count_);
      for (size_t i = 0; i < count_; i++) {
        if (!decode_filereq(p + i * FILEREQ_SIZE, files[i])) {
          failed_ = true;
          return false;
        }
      }
      req_.files = std::move(files);
      stage_ = Stage::DONE;
      return true;
    }
    case Stage::DONE:
      break;
  }
  // Reached only for DONE, which the entry check already refuses.
  failed_ = true;
  return false;
}

size_t RequestReader::wanted() const {
  if (finished()) return 0;
  return in_payload_ ? payload_len_ - payload_.size() : FRAME_HEADER_SIZE - header_got_;
}

void RequestReader::take(const void* data, size_t n) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  while (n > 0) {
    size_t k = std::min(n, wanted());
    // Bytes left over when nothing more is wanted mean the request is already finished or refused;
    // the extra bytes fail it.
    if (k == 0) {  // more than the request holds
      dec_.fail();
      return;
    }
    if (!in_payload_) {
      memcpy(header_ + header_got_, p, k);
      header_got_ += k;
      if (header_got_ == FRAME_HEADER_SIZE) {
        header_got_ = 0;
        payload_len_ = frame_length(header_);
        // The announced length must be the one expected here; a frame of
        // another size is refused before a byte of it is read.
        if (payload_len_ != dec_.next_frame_size()) {
          dec_.fail();
          return;
        }
        payload_.clear();
        // The reservation is bounded, since payload_len_ was just matched against an expected size
        // of at most 17408.
        payload_.reserve(payload_len_);
        in_payload_ = true;
      }
    } else {
      payload_.append(reinterpret_cast<const char*>(p), k);
    }
    p += k;
    n -= k;
    // A complete payload goes to the decoder, and the loop then starts on the next frame's header.
    // A refused payload stops taking bytes at once.
    if (in_payload_ && payload_.size() == payload_len_) {
      in_payload_ = false;
      if (!dec_.feed(payload_.data(), payload_.size())) return;
    }
  }
}

int daemon_port(bool debug, unsigned long euid) {
  unsigned long port = (debug ? DEBUG_PORT_BASE : PORT_BASE) + euid;
  // euid is checked as well as the sum, so a huge euid cannot wrap the unsigned sum into a small
  // port. euid 1000 gives 3020 (7020 in debug); euid 63516 gives 65536, so -1.
  if (euid > 65535 || port > 65535) return -1;
  return static_cast<int>(port);
}

}  // namespace wire
