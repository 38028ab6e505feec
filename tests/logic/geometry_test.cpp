// The window-geometry grammar "[WxH][+-X+-Y]": a table of texts and what they give.
#include <gtest/gtest.h>

#include <string>

#include "shell/logic/geometry.h"

namespace {

struct GeometryCase {
  const char* text;
  bool ok;
  int w, h, x, y;  // after the call, also after a failure (what was read)
};

const GeometryCase kCases[] = {
    // Size only, place only, both.
    {"80x24", true, 80, 24, 0, 0},
    {"+0+0", true, -1, -1, 1, 1},
    {"+0-0", true, -1, -1, 1, -1},  // left and bottom edges
    {"-0+0", true, -1, -1, -1, 1},
    {"-10-20", true, -1, -1, -11, -21},
    {"100x40+5+7", true, 100, 40, 6, 8},
    {"1x1-0-0", true, 1, 1, -1, -1},
    {"80x024", true, 80, 24, 0, 0},
    // Bounds: sizes to 10000, places to 1000000.
    {"10000x10000+1000000-1000000", true, 10000, 10000, 1000001, -1000001},
    {"10001x24", false, -1, -1, 0, 0},
    {"80x10001", false, -1, -1, 0, 0},
    {"+1000001+0", false, -1, -1, 0, 0},
    {"99999999999999999999x1", false, -1, -1, 0, 0},
    {"+1+99999999999999999999", false, -1, -1, 0, 0},
    // A leading zero, empty texts, a missing part.
    {"0x0+1+1", false, -1, -1, 0, 0},
    {"080x24", false, -1, -1, 0, 0},
    {"", false, -1, -1, 0, 0},
    {"x24", false, -1, -1, 0, 0},
    {"80", false, -1, -1, 0, 0},
    {"80x", false, -1, -1, 0, 0},
    {"80x0", false, -1, -1, 0, 0},
    {"+1", false, -1, -1, 0, 0},
    {"+1+", false, -1, -1, 0, 0},
    {"+", false, -1, -1, 0, 0},
    {"+1x2", false, -1, -1, 0, 0},
    // Only plain digits: no second sign, no blank, no trailing text.
    {"+-1+2", false, -1, -1, 0, 0},
    {"+1+-2", false, -1, -1, 0, 0},
    {"+ 1+2", false, -1, -1, 0, 0},
    {"80x-3-4+5", false, -1, -1, 0, 0},
    {"80x24junk", false, 80, 24, 0, 0},
    {"80x24 +1+2", false, 80, 24, 0, 0},
    {"80x24+1+2+3", false, 80, 24, 0, 0},
    {"+1+2x", false, -1, -1, 0, 0},
    {"80X24", false, -1, -1, 0, 0},
};

}  // namespace

TEST(TcpGeometry, Table) {
  for (const GeometryCase& c : kCases) {
    int w = 7, h = 7, x = 7, y = 7;
    EXPECT_EQ(parse_geometry(c.text, w, h, x, y), c.ok) << "'" << c.text << "'";
    EXPECT_EQ(w, c.w) << "'" << c.text << "'";
    EXPECT_EQ(h, c.h) << "'" << c.text << "'";
    EXPECT_EQ(x, c.x) << "'" << c.text << "'";
    EXPECT_EQ(y, c.y) << "'" << c.text << "'";
  }
}

TEST(TcpGeometry, NullTextIsInvalid) {
  int w, h, x, y;
  EXPECT_FALSE(parse_geometry(static_cast<const char*>(nullptr), w, h, x, y));
  EXPECT_EQ(w, -1);
  EXPECT_EQ(x, 0);
}
