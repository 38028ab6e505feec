// PNG decoding (libpng's simplified reader) and area-averaging scaling.
#include "widget/logic/picture.h"

#include <png.h>

#include <algorithm>
#include <cstring>

// Resets out first, so every failure leaves it empty; eight bytes is the length of the PNG
// signature, so shorter data is rejected at once.
bool decode_png(const unsigned char* data, size_t size, RgbaPicture& out) {
  out = RgbaPicture();
  if (!data || size < 8) return false;
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) return false;
  // After a successful begin-read the image must be freed on every early return; sizes are limited
  // to 1 to 4096 pixels each way.
  if (image.width == 0 || image.height == 0 || image.width > 4096 || image.height > 4096) {
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_RGBA;
  // PNG_FORMAT_RGBA gives four bytes per pixel, and a row stride of 0 packs rows tightly.
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  out.w = int(image.width);
  out.h = int(image.height);
  out.pixels = std::move(pixels);
  return true;
}

// Averages the source rectangle each target pixel covers, weighting partial pixels by overlap:
// with in.w 3 and w 2, sx is 1.5, so tx 0 takes pixel 0 fully and pixel 1 at half weight.
RgbaPicture scale_picture(const RgbaPicture& in, int w, int h) {
  RgbaPicture out;
  out.w = std::max(1, w);
  out.h = std::max(1, h);
  out.pixels.assign(size_t(out.w) * out.h * 4, 0);
  if (in.w < 1 || in.h < 1 || in.pixels.size() < size_t(in.w) * in.h * 4) return out;
  double sx = double(in.w) / out.w, sy = double(in.h) / out.h;
  for (int ty = 0; ty < out.h; ty++) {
    double y0 = ty * sy, y1 = y0 + sy;
    for (int tx = 0; tx < out.w; tx++) {
      double x0 = tx * sx, x1 = x0 + sx;
      double acc[4] = {0, 0, 0, 0}, area = 0;
      for (int y = int(y0); y < in.h && y < y1; y++) {
        double wy = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
        if (wy <= 0) continue;
        for (int x = int(x0); x < in.w && x < x1; x++) {
          double wx = std::min<double>(x + 1, x1) - std::max<double>(x, x0);
          if (wx <= 0) continue;
          const unsigned char* p = &in.pixels[(size_t(y) * in.w + x) * 4];
          double wgt = wx * wy, a = p[3] * wgt;
          acc[0] += p[0] * a;
          acc[1] += p[1] * a;
          acc[2] += p[2] * a;
          acc[3] += a;
          area += wgt;
        }
      }
      unsigned char* q = &out.pixels[(size_t(ty) * out.w + tx) * 4];
      // Colour is alpha-weighted, so transparent pixels add no colour; alpha is averaged over
      // area. Fully transparent areas stay zero.
      if (acc[3] > 0) {
        for (int k = 0; k < 3; k++) q[k] = (unsigned char)std::min(255.0, acc[k] / acc[3] + 0.5);
        q[3] = (unsigned char)std::min(255.0, acc[3] / area + 0.5);
      }
    }
  }
  return out;
}
