// Widgets drawn into an offscreen image, for tests that look at the pixels: the picture as
// packed RGB rows, a pixel in the colours' own form, and the picture saved as a PNG file to look
// at by eye.
#pragma once

#include <FL/Fl.H>
#include <FL/Fl_Device.H>
#include <FL/Fl_Image_Surface.H>
#include <FL/Fl_Widget.H>
#include <png.h>

#include <cstring>
#include <string>
#include <vector>

namespace quelm_test {

struct Picture {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;  // 3 bytes a pixel, rows top down, no padding
  // The pixel as 0xRRGGBB00, the form of the colours in the options; 0xDEADBE00 outside.
  unsigned at(int x, int y) const {
    if (x < 0 || y < 0 || x >= w || y >= h) return 0xDEADBE00;
    const unsigned char* p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
    return (unsigned(p[0]) << 24) | (unsigned(p[1]) << 16) | (unsigned(p[2]) << 8);
  }
};

// v drawn as it is now into an image of its size, its top left corner at (0, 0); an empty
// picture when the toolkit gives no image.
inline Picture draw_offscreen(Fl_Widget* v) {
  Fl_Image_Surface surface(v->w(), v->h());
  surface.set_current();
  surface.draw(v);
  Fl_RGB_Image* img = surface.image();
  Fl_Display_Device::display_device()->set_current();
  Picture out;
  if (!img) return out;
  out.w = img->w();
  out.h = img->h();
  const int d = img->d(), ld = img->ld() ? img->ld() : img->w() * d;
  const unsigned char* data = reinterpret_cast<const unsigned char*>(img->data()[0]);
  out.rgb.resize(size_t(out.w) * size_t(out.h) * 3);
  for (int y = 0; y < out.h; y++)
    for (int x = 0; x < out.w; x++)
      for (int k = 0; k < 3; k++)
        out.rgb[(size_t(y) * size_t(out.w) + size_t(x)) * 3 + size_t(k)] = data[y * ld + x * d + k];
  delete img;
  return out;
}

// Writes the picture as a PNG file; false when it cannot.
inline bool write_png(const std::string& path, const Picture& picture) {
  png_image img;
  memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = png_uint_32(picture.w);
  img.height = png_uint_32(picture.h);
  img.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&img, path.c_str(), 0, picture.rgb.data(), 0, nullptr) != 0;
}

}  // namespace quelm_test
