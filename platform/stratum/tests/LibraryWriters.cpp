// Pictures written by libpng and libjpeg directly, to check the layer against the libraries.
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <png.h>

#include <testing/Jpeg.h>

#include "TestPattern.h"

namespace stratum_test {

namespace {
void PngWrite(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
// The bytes are already in the vector. Passing no flush function would make libpng use its own,
// which treats the io pointer as a FILE.
void PngFlush(png_structp) {}
}  // namespace

Bytes PngOfPattern(int w, int h) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Three bytes a pixel in R, G, B order without padding, as the 8-bit RGB header declares; rows
  // go out from the top.
  std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      Rgb c = PatternAt(x, y, w, h);
      row[x * 3] = c.r, row[x * 3 + 1] = c.g, row[x * 3 + 2] = c.b;
    }
    png_write_row(png, row.data());
  }
  // Writes the closing chunk, so `out` is a complete PNG from here on.
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

Bytes JpegOfPattern(int w, int h, int quality) {
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Rgb c = PatternAt(x, y, w, h);
      // Rows follow one another without padding: for w = 16, pixel (2, 1) starts at byte (16 + 2)
      // * 3 = 54.
      uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      p[0] = c.r, p[1] = c.g, p[2] = c.b;
    }
  const std::string jpeg = suitetest::EncodeJpeg(w, h, rgb, quality);
  return Bytes(jpeg.begin(), jpeg.end());
}

}  // namespace stratum_test
