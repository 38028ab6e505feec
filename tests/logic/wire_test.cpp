// Wire format: frames, Filereq records, request encoding and the frame-by-frame decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "shell/logic/wire.h"

namespace {

wire::Filereq rec(const std::string& path, int x = 0, int y = 0, int w = -1, int h = -1) {
  wire::Filereq r;
  EXPECT_TRUE(wire::set_path(r, path));
  r.x = x;
  r.y = y;
  r.w = w;
  r.h = h;
  return r;
}

std::string join(const std::vector<std::string>& frames) {
  std::string s;
  for (const std::string& f : frames) s += f;
  return s;
}

std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s += char(c);
  return s;
}

// Feeds bytes to a reader in pieces of at most piece bytes, never more than it
// wants; returns the number of bytes taken.
size_t feed_in_pieces(wire::RequestReader& r, const std::string& bytes, size_t piece) {
  size_t at = 0;
  while (at < bytes.size() && r.wanted() > 0) {
    size_t k = std::min({piece, r.wanted(), bytes.size() - at});
    r.take(bytes.data() + at, k);
    at += k;
  }
  return at;
}

// The first n bytes of a connection as the daemon reads them, all there at once: the request
// they hold, failed where they stop short of it. used receives the bytes taken.
wire::RequestDecoder read_stream(const char* data, size_t n, size_t* used = nullptr) {
  wire::RequestReader r;
  size_t taken = feed_in_pieces(r, std::string(data, n), n);
  if (!r.finished()) r.fail();
  if (used) *used = taken;
  return r.decoder();
}

}  // namespace

TEST(TcpWire, FramesAreLittleEndianLengthThenPayload) {
  EXPECT_EQ(wire::frame_string(wire::ACK), bytes({4, 0, 0, 0, 'a', 'c', 'k', 0}));
  EXPECT_EQ(wire::frame_string(wire::GO), bytes({3, 0, 0, 0, 'g', 'o', 0}));
  EXPECT_EQ(wire::frame_int32(-1), bytes({4, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}));
  EXPECT_EQ(wire::frame_int32(0x01020304), bytes({4, 0, 0, 0, 4, 3, 2, 1}));
  EXPECT_EQ(wire::frame_byte(1), bytes({1, 0, 0, 0, 1}));
  std::string big(wire::MAX_REQUEST_FRAME, 'z');
  std::string f = wire::frame(big.data(), big.size());
  EXPECT_EQ(f.substr(0, 4), bytes({0x00, 0x44, 0, 0}));  // 17408
  EXPECT_EQ(wire::frame_length(reinterpret_cast<const unsigned char*>(f.data())), 17408u);
}

TEST(TcpWire, FilereqLayoutAndRoundTrip) {
  wire::Filereq r = rec("/tmp/a.c", 1, -1, 80, 24);
  unsigned char b[wire::FILEREQ_SIZE];
  memset(b, 0xAA, sizeof b);
  wire::encode_filereq(r, b);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b)), "/tmp/a.c");
  // The rest of the path field is zero: no stale memory goes out.
  for (size_t i = 8; i < wire::PATH_SIZE; i++) ASSERT_EQ(b[i], 0) << i;
  EXPECT_EQ(wire::get_int32(b + 256), 1);
  EXPECT_EQ(wire::get_int32(b + 260), -1);
  EXPECT_EQ(b[264], 80);
  EXPECT_EQ(b[268], 24);
  wire::Filereq back;
  ASSERT_TRUE(wire::decode_filereq(b, back));
  EXPECT_STREQ(back.path, "/tmp/a.c");
  EXPECT_EQ(back.x, 1);
  EXPECT_EQ(back.y, -1);
  EXPECT_EQ(back.w, 80);
  EXPECT_EQ(back.h, 24);
}

TEST(TcpWire, PathsThatDoNotFitAreRefusedNotCut) {
  wire::Filereq r;
  EXPECT_TRUE(wire::set_path(r, "/" + std::string(254, 'a')));  // 255 bytes and the NUL
  EXPECT_EQ(strlen(r.path), 255u);
  EXPECT_FALSE(wire::set_path(r, "/" + std::string(255, 'b')));
  EXPECT_EQ(strlen(r.path), 255u) << "a refused name leaves the record as it was";
  EXPECT_FALSE(wire::set_path(r, std::string("/a\0b", 4)));

  // On the way in: a path field with no NUL is refused.
  unsigned char b[wire::FILEREQ_SIZE];
  wire::encode_filereq(wire::Filereq(), b);
  memset(b, 'x', wire::PATH_SIZE);
  wire::Filereq out;
  EXPECT_FALSE(wire::decode_filereq(b, out));
}

TEST(TcpWire, GeometryBoundsOnDecode) {
  struct Case {
    int x, y, w, h;
    bool ok;
  } cases[] = {
      {0, 0, -1, -1, true},        {1, -1, 80, 24, true},       {-1000001, 1000001, 1, 10000, true},
      {0, 0, 0, 24, false},        {0, 0, 80, -2, false},       {0, 0, 10001, 24, false},
      {1000002, 1, -1, -1, false}, {INT_MIN, 1, -1, -1, false}, {0, 0, INT_MAX, INT_MAX, false},
  };
  for (const Case& c : cases) {
    wire::Filereq r = rec("/f", c.x, c.y, c.w, c.h);
    unsigned char b[wire::FILEREQ_SIZE];
    wire::encode_filereq(r, b);
    wire::Filereq out;
    EXPECT_EQ(wire::decode_filereq(b, out), c.ok) << c.x << " " << c.y << " " << c.w << " " << c.h;
  }
}

TEST(TcpWire, RequestRoundTrips) {
  wire::Request req;
  req.wait_pid = 4242;
  req.fundamental = true;
  req.files = {rec("/a", 1, 1, 80, 24), rec("/b"), rec("")};
  std::vector<std::string> frames;
  ASSERT_TRUE(wire::encode_request(req, frames));
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[2], wire::frame_int32(-3)) << "the count is negated for Fundamental";
  EXPECT_EQ(frames[3].size(), 4 + 3 * wire::FILEREQ_SIZE);

  std::string stream = join(frames);
  size_t used = 0;
  wire::RequestDecoder dec = read_stream(stream.data(), stream.size(), &used);
  ASSERT_TRUE(dec.done());
  EXPECT_EQ(used, stream.size());
  const wire::Request& got = dec.request();
  EXPECT_EQ(got.wait_pid, 4242);
  EXPECT_FALSE(got.quit);
  EXPECT_TRUE(got.fundamental);
  ASSERT_EQ(got.files.size(), 3u);
  EXPECT_STREQ(got.files[0].path, "/a");
  EXPECT_EQ(got.files[0].w, 80);
  EXPECT_STREQ(got.files[2].path, "");
}

TEST(TcpWire, QuitAndEmptyRequests) {
  wire::Request quit;
  quit.quit = true;
  quit.files = {rec("/ignored")};
  std::vector<std::string> frames;
  ASSERT_TRUE(wire::encode_request(quit, frames));
  ASSERT_EQ(frames.size(), 2u) << "nothing follows a set quit flag";
  std::string s = join(frames);
  wire::RequestDecoder d = read_stream(s.data(), s.size());
  EXPECT_TRUE(d.done());
  EXPECT_TRUE(d.request().quit);

  wire::Request empty;
  ASSERT_TRUE(wire::encode_request(empty, frames));
  ASSERT_EQ(frames.size(), 3u) << "count 0 sends no record frame";
  s = join(frames);
  d = read_stream(s.data(), s.size());
  EXPECT_TRUE(d.done());
  EXPECT_EQ(d.request().wait_pid, -1);
  EXPECT_TRUE(d.request().files.empty());
}

TEST(TcpWire, SixtyFourRecordsAtMost) {
  wire::Request req;
  req.files.assign(64, rec("/f"));
  std::vector<std::string> frames;
  ASSERT_TRUE(wire::encode_request(req, frames));
  std::string s = join(frames);
  EXPECT_TRUE(read_stream(s.data(), s.size()).done());

  req.files.push_back(rec("/g"));
  EXPECT_FALSE(wire::encode_request(req, frames));
  EXPECT_TRUE(frames.empty());

  // A peer announcing more is refused at the count, before any record is read,
  // and so is the most negative count (it has no positive twin).
  for (int32_t count : {65, -65, INT_MAX, INT_MIN}) {
    std::string bad = wire::frame_int32(-1) + wire::frame_byte(0) + wire::frame_int32(count);
    wire::RequestDecoder d = read_stream(bad.data(), bad.size());
    EXPECT_TRUE(d.failed()) << count;
    EXPECT_EQ(d.stage(), wire::RequestDecoder::Stage::COUNT) << count;
  }
}

TEST(TcpWire, TruncatedAndMisSizedFramesFailAtTheirStage) {
  wire::Request req;
  req.files = {rec("/a"), rec("/b")};
  std::vector<std::string> frames;
  ASSERT_TRUE(wire::encode_request(req, frames));
  std::string whole = join(frames);
  using Stage = wire::RequestDecoder::Stage;

  // Every cut short of the end fails, and where it fails says what is missing.
  for (size_t n = 0; n < whole.size(); n++) {
    wire::RequestDecoder d = read_stream(whole.data(), n);
    ASSERT_TRUE(d.failed()) << n;
    Stage want = n < 8    ? Stage::WAIT_PID
                 : n < 13 ? Stage::QUIT
                 : n < 21 ? Stage::COUNT
                          : Stage::RECORDS;
    ASSERT_EQ(d.stage(), want) << n;
  }

  // A frame whose length is not the one expected here, longer or shorter.
  std::string head = wire::frame_int32(-1) + wire::frame_byte(0) + wire::frame_int32(2);
  std::string records = frames[3].substr(4);
  for (size_t len : {records.size() - 1, records.size() + 1, size_t(0x7fffffff)}) {
    std::string bad = head + wire::frame(records.data(), std::min(len, records.size()));
    unsigned char hdr[4];
    wire::put_int32(int32_t(len), hdr);
    memcpy(&bad[head.size()], hdr, 4);
    wire::RequestDecoder d = read_stream(bad.data(), bad.size());
    EXPECT_TRUE(d.failed()) << len;
    EXPECT_EQ(d.stage(), Stage::RECORDS);
  }
  std::string long_pid = wire::frame(std::string(8, '\0').data(), 8);
  EXPECT_TRUE(read_stream(long_pid.data(), long_pid.size()).failed());

  // A record without a NUL in its path spoils the whole records frame.
  std::string spoiled = whole;
  memset(&spoiled[25 + wire::FILEREQ_SIZE], 'x', wire::PATH_SIZE);
  wire::RequestDecoder d = read_stream(spoiled.data(), spoiled.size());
  EXPECT_TRUE(d.failed());
  EXPECT_EQ(d.stage(), Stage::RECORDS);
  EXPECT_TRUE(d.request().files.empty());
}

TEST(TcpWire, DecoderRefusesFramesAfterTheEnd) {
  wire::RequestDecoder d;
  unsigned char pid[4] = {0xff, 0xff, 0xff, 0xff}, quit = 1;
  EXPECT_EQ(d.next_frame_size(), 4u);
  EXPECT_TRUE(d.feed(pid, 4));
  EXPECT_EQ(d.next_frame_size(), 1u);
  EXPECT_TRUE(d.feed(&quit, 1));
  EXPECT_TRUE(d.done());
  EXPECT_EQ(d.next_frame_size(), 0u);
  EXPECT_FALSE(d.feed(&quit, 1));
  EXPECT_TRUE(d.failed());
}

TEST(TcpWire, ReaderAssemblesFramesFromPiecesOfAnySize) {
  wire::Request req;
  req.wait_pid = 77;
  req.files = {rec("/a", 1, 1, 80, 24), rec("/b")};
  std::vector<std::string> frames;
  ASSERT_TRUE(wire::encode_request(req, frames));
  const std::string whole = join(frames);
  // Whatever the pieces, the same request, and not a byte taken past it.
  for (size_t piece = 1; piece <= whole.size() + 1; piece++) {
    wire::RequestReader r;
    EXPECT_EQ(feed_in_pieces(r, whole + "more", piece), whole.size()) << piece;
    ASSERT_TRUE(r.decoder().done()) << piece;
    EXPECT_EQ(r.wanted(), 0u);
    const wire::Request& got = r.decoder().request();
    EXPECT_EQ(got.wait_pid, 77);
    ASSERT_EQ(got.files.size(), 2u);
    EXPECT_STREQ(got.files[1].path, "/b");
    EXPECT_EQ(got.files[0].h, 24);
  }
  // Bytes that stop anywhere fail at the stage they stop in, however they came.
  for (size_t n = 0; n < whole.size(); n++) {
    wire::RequestReader r;
    feed_in_pieces(r, whole.substr(0, n), 3);
    EXPECT_FALSE(r.finished()) << n;
    r.fail();
    wire::RequestDecoder d = read_stream(whole.data(), n);
    EXPECT_TRUE(r.decoder().failed()) << n;
    EXPECT_EQ(r.decoder().stage(), d.stage()) << n;
  }
}

TEST(TcpWire, ReaderRefusesAFrameOfTheWrongSizeAtItsHeader) {
  // Refused as soon as the header is whole, before a byte of its payload is taken.
  using Stage = wire::RequestDecoder::Stage;
  const std::string head = wire::frame_int32(-1) + wire::frame_byte(0);
  const std::string big(300, 'x');
  struct Case {
    std::string bytes;
    Stage stage;
    size_t taken;
  } cases[] = {
      {wire::frame_int32(-1) + wire::frame("\1\1", 2), Stage::QUIT, 12},  // a two-byte quit flag
      {head + wire::frame_int32(1) + wire::frame(big.data(), big.size()), Stage::RECORDS, 25},
      {bytes({4, 0, 0, 0x7f}) + big, Stage::WAIT_PID, 4},  // a length of about 2 GB
  };
  for (const Case& c : cases) {
    wire::RequestReader r;
    EXPECT_EQ(feed_in_pieces(r, c.bytes, 1), c.taken);
    EXPECT_TRUE(r.decoder().failed());
    EXPECT_EQ(r.decoder().stage(), c.stage);
    EXPECT_EQ(r.wanted(), 0u);
  }
}

TEST(TcpWire, DaemonPortPerUser) {
  EXPECT_EQ(wire::daemon_port(false, 1000), 3020);
  EXPECT_EQ(wire::daemon_port(true, 1000), 7020);
  EXPECT_EQ(wire::daemon_port(false, 0), 2020);
  EXPECT_EQ(wire::daemon_port(false, 63515), 65535);
  // A uid that would wrap into another user's port gets none.
  EXPECT_EQ(wire::daemon_port(false, 63516), -1);
  EXPECT_EQ(wire::daemon_port(true, 59516), -1);
  EXPECT_EQ(wire::daemon_port(false, 4294967295ul), -1);
}
