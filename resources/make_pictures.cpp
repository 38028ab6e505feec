// Draws the start-up pictures: the splash (splash.jpg), the credits backdrops (logo_bg.jpg,
// logo_bg-rv.jpg) and the launch icon (icone.png, icone-48.png). Built and run by
// make_pictures.sh, once, under an X server: the text goes through the toolkit's fonts.
// Every picture is drawn four times larger and averaged down, so edges are smooth.
#include <FL/Fl.H>
#include <FL/Fl_Image_Surface.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <jpeglib.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int SUPER = 4;

struct Picture {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;  // w * h * 3
};

// Draws at SUPER times the size with draw(scale) and averages each SUPER x SUPER block.
Picture render(int w, int h, const std::function<void(int)>& draw) {
  const int W = w * SUPER, H = h * SUPER;
  Fl_Image_Surface surface(W, H);
  surface.set_current();
  draw(SUPER);
  Fl_RGB_Image* big = surface.image();
  Fl_Display_Device::display_device()->set_current();
  Picture p;
  p.w = w;
  p.h = h;
  p.rgb.assign(size_t(w) * h * 3, 0);
  const unsigned char* src = reinterpret_cast<const unsigned char*>(big->data()[0]);
  const int d = big->d();
  const int ld = big->ld() ? big->ld() : W * d;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      for (int c = 0; c < 3; c++) {
        int sum = 0;
        for (int j = 0; j < SUPER; j++)
          for (int i = 0; i < SUPER; i++)
            sum += src[(y * SUPER + j) * ld + (x * SUPER + i) * d + c];
        p.rgb[(size_t(y) * w + x) * 3 + c] =
            (unsigned char)((sum + SUPER * SUPER / 2) / (SUPER * SUPER));
      }
  delete big;
  return p;
}

bool write_jpeg(const Picture& p, const std::string& path, int quality) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = JDIMENSION(p.w);
  cinfo.image_height = JDIMENSION(p.h);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&p.rgb[size_t(cinfo.next_scanline) * p.w * 3]);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return fclose(f) == 0;
}

// colour and alpha (the red channel of mask) as an RGBA PNG.
bool write_png(const Picture& colour, const Picture& mask, const std::string& path) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, png_uint_32(colour.w), png_uint_32(colour.h), 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  std::vector<unsigned char> row(size_t(colour.w) * 4);
  for (int y = 0; y < colour.h; y++) {
    for (int x = 0; x < colour.w; x++) {
      size_t s = (size_t(y) * colour.w + x) * 3;
      unsigned a = mask.rgb[s];
      // The colour pass was drawn on black outside the shape: take the black back out.
      for (int c = 0; c < 3; c++) {
        unsigned v = a ? (colour.rgb[s + c] * 255u + a / 2) / a : 0;
        row[size_t(x) * 4 + c] = (unsigned char)(v > 255 ? 255 : v);
      }
      row[size_t(x) * 4 + 3] = (unsigned char)a;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return fclose(f) == 0;
}

Fl_Color rgb(unsigned v) {
  return fl_rgb_color(uchar(v >> 16), uchar(v >> 8), uchar(v));
}

unsigned mix(unsigned a, unsigned b, double t) {
  unsigned out = 0;
  for (int shift = 16; shift >= 0; shift -= 8) {
    double ca = (a >> shift) & 255, cb = (b >> shift) & 255;
    out |= unsigned(std::lround(ca + (cb - ca) * t)) << shift;
  }
  return out;
}

// A vertical gradient over (x, y, w, h).
void gradient(int x, int y, int w, int h, unsigned top, unsigned bottom) {
  for (int i = 0; i < h; i++) {
    fl_color(rgb(mix(top, bottom, h > 1 ? double(i) / (h - 1) : 0)));
    fl_xyline(x, y + i, x + w - 1);
  }
}

void rounded_box(int x, int y, int w, int h, int r, unsigned colour) {
  fl_color(rgb(colour));
  fl_rectf(x + r, y, w - 2 * r, h);
  fl_rectf(x, y + r, w, h - 2 * r);
  fl_pie(x, y, 2 * r, 2 * r, 0, 360);
  fl_pie(x + w - 2 * r, y, 2 * r, 2 * r, 0, 360);
  fl_pie(x, y + h - 2 * r, 2 * r, 2 * r, 0, 360);
  fl_pie(x + w - 2 * r, y + h - 2 * r, 2 * r, 2 * r, 0, 360);
}

void text(const char* s, int x, int y, Fl_Font font, int size, unsigned colour) {
  fl_font(font, size);
  fl_color(rgb(colour));
  fl_draw(s, x, y);
}

// Lines of a program as coloured bars: (indent, length, colour) in cells.
struct Bar {
  int indent, length;
  unsigned colour;
};
const Bar CODE[] = {
    {0, 7, 0x7a3e9d},  {8, 12, 0x1f4e9a}, {0, 1, 0x555555},  {2, 5, 0x1f7a3a}, {8, 9, 0x333333},
    {2, 3, 0x7a3e9d},  {6, 14, 0x333333}, {4, 10, 0xb8860b}, {4, 6, 0x333333}, {2, 1, 0x555555},
    {2, 11, 0x888888}, {2, 8, 0x1f4e9a},  {0, 1, 0x555555},
};

// A page of code: bars on white, with a cursor.
void code_page(int x, int y, int w, int h, int s, bool cursor) {
  rounded_box(x + 3 * s, y + 3 * s, w, h, 5 * s, 0xb8c3d6);  // shadow
  rounded_box(x, y, w, h, 5 * s, 0xffffff);
  const int cell = 5 * s, line = 9 * s;
  int row = 0, col = 0;
  for (size_t i = 0; i < sizeof CODE / sizeof CODE[0]; i++) {
    const Bar& b = CODE[i];
    // Two bars share a line when the first is a keyword.
    int bx = x + 10 * s + (col ? col : b.indent) * cell;
    int by = y + 9 * s + row * line;
    if (by + 4 * s > y + h - 6 * s) break;
    int bw = b.length * cell - 2 * s;
    if (bx + bw > x + w - 8 * s) bw = x + w - 8 * s - bx;
    if (bw > 0) rounded_box(bx, by, bw, 4 * s, 2 * s, b.colour);
    if (i % 3 == 0 && col == 0) {
      col = b.indent + b.length + 1;
    } else {
      col = 0;
      row++;
    }
  }
  if (cursor) {
    fl_color(rgb(0xe0661b));
    fl_rectf(x + 10 * s + 12 * cell, y + 9 * s + 2 * line - 2 * s, 2 * s, 8 * s);
  }
}

void draw_splash(int s) {
  const int W = 300 * s, H = 224 * s;
  gradient(0, 0, W, H, 0xfbf8f0, 0xdde6f3);
  // A band across the top, where the name stands.
  gradient(0, 0, W, 78 * s, 0x1d3a6e, 0x2f5ea8);
  fl_color(rgb(0xe0661b));
  fl_rectf(0, 78 * s, W, 3 * s);
  text("Quelm", 22 * s, 46 * s, FL_HELVETICA_BOLD, 38 * s, 0xffffff);
  text("a keyboard-driven editor for programmers", 24 * s, 66 * s, FL_HELVETICA_ITALIC, 11 * s,
       0xdbe5f5);
  code_page(22 * s, 96 * s, 150 * s, 96 * s, s, true);
  // Three key caps: every action is a named command bound to keys.
  const char* keys[] = {"Esc", "^X", "^S"};
  for (int i = 0; i < 3; i++) {
    int kx = 190 * s + i * 33 * s, ky = 118 * s + (i % 2) * 22 * s;
    rounded_box(kx + 2 * s, ky + 3 * s, 28 * s, 26 * s, 5 * s, 0xa7b3c8);
    rounded_box(kx, ky, 28 * s, 26 * s, 5 * s, 0xf6f7fa);
    fl_font(FL_HELVETICA_BOLD, 10 * s);
    fl_color(rgb(0x1d3a6e));
    fl_draw(keys[i], kx, ky, 28 * s, 24 * s, FL_ALIGN_CENTER);
  }
}

// The credits backdrop: a wide ruled page with a large letter Q at the right.
void draw_backdrop(int s, bool reverse) {
  const int W = 400 * s, H = 140 * s;
  unsigned ground = reverse ? 0x000000 : 0xffffff;
  unsigned rule = reverse ? 0x141b26 : 0xeef2f8;
  unsigned letter = reverse ? 0x18243a : 0xe6ecf6;
  unsigned edge = reverse ? 0x3a2a1c : 0xf8dfcc;
  fl_color(rgb(ground));
  fl_rectf(0, 0, W, H);
  fl_color(rgb(rule));
  for (int y = 14; y < 140; y += 14) fl_rectf(0, y * s, W, s);
  fl_color(rgb(edge));
  fl_rectf(24 * s, 0, 2 * s, H);
  text("Q", 292 * s, 128 * s, FL_HELVETICA_BOLD, 150 * s, letter);
}

// The launch icon: a blue rounded square holding a Q and a cursor. mask: white shape on black.
void draw_icon(int size, int s, bool mask) {
  const int S = size * s;
  fl_color(FL_BLACK);
  fl_rectf(0, 0, S, S);
  const int r = S / 5;
  if (mask) {
    rounded_box(0, 0, S, S, r, 0xffffff);
    return;
  }
  // The gradient inside the rounded square: draw it, then cut the corners back to black.
  gradient(0, 0, S, S, 0x3a6fc4, 0x1d3a6e);
  // Corners: black outside a quarter circle.
  for (int corner = 0; corner < 4; corner++) {
    int cx = corner & 1 ? S - r : r, cy = corner & 2 ? S - r : r;
    for (int y = 0; y < r; y++)
      for (int x = 0; x < r; x++) {
        int px = corner & 1 ? S - r + x : x, py = corner & 2 ? S - r + y : y;
        double dx = px + 0.5 - cx, dy = py + 0.5 - cy;
        if ((corner & 1 ? px >= cx : px < cx) && (corner & 2 ? py >= cy : py < cy) &&
            dx * dx + dy * dy > double(r) * r) {
          fl_color(FL_BLACK);
          fl_point(px, py);
        }
      }
  }
  fl_font(FL_HELVETICA_BOLD, S * 3 / 4);
  fl_color(FL_WHITE);
  fl_draw("Q", 0, -S / 20, S, S, FL_ALIGN_CENTER);
  fl_color(rgb(0xf08a3c));
  fl_rectf(S * 77 / 100, S * 56 / 100, S / 11, S * 26 / 100);
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = argc > 1 ? argv[1] : ".";
  fl_open_display();
  bool ok = true;
  ok &= write_jpeg(render(300, 224, draw_splash), dir + "/splash.jpg", 88);
  ok &= write_jpeg(render(400, 140, [](int s) { draw_backdrop(s, false); }), dir + "/logo_bg.jpg",
                   85);
  ok &= write_jpeg(render(400, 140, [](int s) { draw_backdrop(s, true); }), dir + "/logo_bg-rv.jpg",
                   85);
  for (int size : {32, 48}) {
    Picture colour = render(size, size, [size](int s) { draw_icon(size, s, false); });
    Picture mask = render(size, size, [size](int s) { draw_icon(size, s, true); });
    ok &= write_png(colour, mask, dir + (size == 32 ? "/icone.png" : "/icone-48.png"));
  }
  if (!ok) fprintf(stderr, "make_pictures: a picture could not be written\n");
  return ok ? 0 : 1;
}
