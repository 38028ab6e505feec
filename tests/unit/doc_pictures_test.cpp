// The pictures the program carries for the manual and for start-up: every name the manual
// uses is there, each decodes, and each has the size its window expects.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "help/logic/html_parser.h"
#include "help/manual.h"
#include "resources/resources.h"
#include "widget/logic/picture.h"

namespace {

// Width and height from a baseline JPEG's frame header; false when none is found.
bool jpeg_size(const unsigned char* d, size_t n, int& w, int& h) {
  if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) return false;
  size_t i = 2;
  while (i + 9 < n) {
    if (d[i] != 0xFF) return false;
    unsigned char marker = d[i + 1];
    size_t len = size_t(d[i + 2]) << 8 | d[i + 3];
    if (marker == 0xC0 || marker == 0xC2) {
      h = d[i + 5] << 8 | d[i + 6];
      w = d[i + 7] << 8 | d[i + 8];
      return true;
    }
    i += 2 + len;
  }
  return false;
}

TEST(Pictures, EveryManualPictureIsThereAndDecodes) {
  for (const char* name : doc_image_names) {
    SCOPED_TRACE(name);
    const unsigned char* data = nullptr;
    size_t size = 0;
    ASSERT_TRUE(doc_image_bytes(name, data, size));
    RgbaPicture pic;
    ASSERT_TRUE(decode_png(data, size, pic));
    EXPECT_GT(pic.w, 0);
    EXPECT_GT(pic.h, 0);
    EXPECT_LT(size, 64u * 1024) << "a modest file";
  }
}

TEST(Pictures, StartUpPicturesHaveTheirSizes) {
  struct Jpeg {
    const char* name;
    int w, h;
  } jpegs[] = {{"splash.jpg", 300, 224}, {"logo_bg.jpg", 400, 140}, {"logo_bg-rv.jpg", 400, 140}};
  for (const Jpeg& j : jpegs) {
    SCOPED_TRACE(j.name);
    const Resource* r = find_resource(j.name);
    ASSERT_NE(r, nullptr);
    int w = 0, h = 0;
    ASSERT_TRUE(jpeg_size(r->data, r->size, w, h));
    EXPECT_EQ(w, j.w);
    EXPECT_EQ(h, j.h);
  }
  struct Png {
    const char* name;
    int size;
  } pngs[] = {{"icone.png", 32}, {"icone-48.png", 48}};
  for (const Png& p : pngs) {
    SCOPED_TRACE(p.name);
    const Resource* r = find_resource(p.name);
    ASSERT_NE(r, nullptr);
    RgbaPicture pic;
    ASSERT_TRUE(decode_png(r->data, r->size, pic));
    EXPECT_EQ(pic.w, p.size);
    EXPECT_EQ(pic.h, p.size);
    // The corners are clear: the icon is a rounded square.
    EXPECT_EQ(pic.pixels[3], 0);
  }
}

}  // namespace
