// The client-daemon wire format: length frames, Filereq records and the request they carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wire {

// Every message is a frame: a little-endian int32 length, then that many bytes.
constexpr size_t FRAME_HEADER_SIZE = 4;
constexpr size_t PATH_SIZE = 256;     // a path field, its NUL included
constexpr size_t FILEREQ_SIZE = 272;  // path, then x, y, w, h
constexpr size_t MAX_FILES = 64;      // records in one request
constexpr size_t MAX_REQUEST_FRAME = MAX_FILES * FILEREQ_SIZE;

// Ports: 2020 plus the effective uid, 6020 plus the uid in debug runs.
constexpr int PORT_BASE = 2020;
constexpr int DEBUG_PORT_BASE = 6020;

// Bounds of a geometry, so that the daemon's pixel arithmetic cannot overflow:
// a size is in columns or lines, a place in pixels from a screen edge.
constexpr int MAX_GEOMETRY_SIZE = 10000;
constexpr int MAX_GEOMETRY_PLACE = 1000000;

// The answers, sent with their NUL: "ack" is 4 bytes, "go" is 3.
extern const char ACK[];  // "ack"
extern const char GO[];   // "go"

// One file of a request. x and y are 0 when not given, else X+1 or -(X+1)
// (negative counts from the right or bottom edge); w and h are columns and
// lines, -1 when not given. The in-memory layout matches the wire's on a
// little-endian host, but encoding never relies on it.
struct Filereq {
  char path[PATH_SIZE] = {};
  int32_t x = 0;
  int32_t y = 0;
  int32_t w = -1;
  int32_t h = -1;
};
static_assert(sizeof(Filereq) == FILEREQ_SIZE, "Filereq is 272 bytes on the wire");

// Puts name into the record's path field. A name that does not fit (256 bytes
// with its NUL) or that holds a NUL is refused, never cut: a cut name is
// another file.
bool set_path(Filereq& rec, const std::string& name);

// True when x, y, w, h are values a client can send: w and h -1 or 1 to
// MAX_GEOMETRY_SIZE, x and y 0 or +-(1 to MAX_GEOMETRY_PLACE + 1).
bool geometry_in_bounds(const Filereq& rec);

// The 272 wire bytes of a record (path zero-filled after its NUL).
void encode_filereq(const Filereq& rec, unsigned char out[FILEREQ_SIZE]);
// Reads one record; false when its path has no NUL within 256 bytes or its
// geometry is out of bounds.
bool decode_filereq(const unsigned char in[FILEREQ_SIZE], Filereq& rec);

// Little-endian int32 helpers.
void put_int32(int32_t v, unsigned char out[4]);
int32_t get_int32(const unsigned char in[4]);

// A whole frame (header and payload), ready to be written in one call.
std::string frame(const void* payload, size_t n);
std::string frame_int32(int32_t v);
std::string frame_byte(unsigned char b);
std::string frame_string(const char* s);  // with its NUL
// The length a frame header announces.
uint32_t frame_length(const unsigned char header[FRAME_HEADER_SIZE]);

// A request as the client builds it and the daemon reads it.
struct Request {
  int32_t wait_pid = -1;  // -1: the client does not wait
  bool quit = false;      // stop the daemon; nothing else follows
  bool fundamental = false;
  std::vector<Filereq> files;  // at most MAX_FILES
};

// The frames of a request, in order: wait pid, quit flag, and unless quit,
// the count (negated for the Fundamental mode) and, when there are files,
// all records in one frame. False (nothing built) when there are more than
// MAX_FILES records or a record is out of bounds.
bool encode_request(const Request& req, std::vector<std::string>& frames);

// Reads a request frame by frame, checking each frame's size against the one
// expected at that point, so that a peer's length is never trusted.
class RequestDecoder {
 public:
  enum class Stage { WAIT_PID, QUIT, COUNT, RECORDS, DONE };

  Stage stage() const { return stage_; }
  // Set when a frame was refused; the stage stays where it failed.
  bool failed() const { return failed_; }
  bool done() const { return stage_ == Stage::DONE && !failed_; }
  // The payload size the next frame must have; 0 when done or failed.
  size_t next_frame_size() const;
  // Takes the payload of the next frame; false (and failed) when it is refused.
  bool feed(const void* payload, size_t n);
  // Marks the request as failed at its present stage (a frame that never came).
  void fail() { failed_ = true; }
  const Request& request() const { return req_; }

 private:
  Stage stage_ = Stage::WAIT_PID;
  bool failed_ = false;
  size_t count_ = 0;
  Request req_;
};

// Assembles a request from the bytes of a connection as they come, in pieces of
// any size. Each frame's header is checked against the size expected at that
// point before any of its payload is taken.
class RequestReader {
 public:
  // The most bytes the request can take now (the rest of a header, or of a
  // payload): reading no more than this never takes a byte past the request.
  // 0 once the request is complete or refused.
  size_t wanted() const;
  // Takes n bytes, at most wanted(); bytes past that are refused with the request.
  void take(const void* data, size_t n);
  // The bytes stopped coming (closed connection, deadline): the request fails
  // at the stage it had reached.
  void fail() { dec_.fail(); }
  bool finished() const { return dec_.failed() || dec_.stage() == RequestDecoder::Stage::DONE; }
  const RequestDecoder& decoder() const { return dec_; }

 private:
  RequestDecoder dec_;
  unsigned char header_[FRAME_HEADER_SIZE] = {};
  size_t header_got_ = 0;
  bool in_payload_ = false;
  size_t payload_len_ = 0;
  std::string payload_;
};

// The daemon's port for a user, or -1 when it would not fit a TCP port.
int daemon_port(bool debug, unsigned long euid);

}  // namespace wire
