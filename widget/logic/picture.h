// Pictures without the toolkit: PNG bytes decoded to RGBA and scaled by area
// averaging, for the emoji drawn in the text.
#pragma once

#include <cstddef>
#include <vector>

struct RgbaPicture {
  int w = 0;
  int h = 0;
  std::vector<unsigned char> pixels;  // w * h * 4 bytes, rows from the top, not premultiplied
};

// Decodes a PNG held in memory; false (and an empty picture) when the bytes are not
// a PNG or its size is beyond 4096 x 4096.
bool decode_png(const unsigned char* data, size_t size, RgbaPicture& out);

// The picture scaled to w x h (each at least 1) by averaging the source area under
// each target pixel, weighted by alpha so that transparent edges do not darken.
RgbaPicture scale_picture(const RgbaPicture& in, int w, int h);
