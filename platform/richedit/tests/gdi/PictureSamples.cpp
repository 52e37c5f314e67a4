// The codec headers clash with the platform's type names, so none of those is included here.
#include "PictureSamples.h"

#include <cstdio>

#include <png.h>

#include <testing/Jpeg.h>

namespace {

// Splits 0xRRGGBB values into red, green and blue bytes. Missing pixels become black and surplus
// ones are ignored, so the buffer always has the width * height * 3 bytes the encoders read.
std::vector<unsigned char> Rgb(int width, int height, const std::vector<uint32_t>& rgb) {
  std::vector<unsigned char> bytes;
  for (size_t i = 0; i < static_cast<size_t>(width * height); ++i) {
    uint32_t p = i < rgb.size() ? rgb[i] : 0;
    bytes.insert(bytes.end(), {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                               static_cast<unsigned char>(p)});
  }
  return bytes;
}

}  // namespace

std::string MakePng(int width, int height, const std::vector<uint32_t>& rgb) {
  std::vector<unsigned char> pixels = Rgb(width, height, rgb);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // Without a buffer, this call only works out the size needed. The second call writes the data. A
  // row stride of 0 means rows without padding, as Rgb lays them out.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr)) return std::string();
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&image, &out[0], &size, 0, pixels.data(), 0, nullptr)) return std::string();
  // The second call sets size to the bytes really written, so any surplus is cut off.
  out.resize(size);
  return out;
}

std::string MakeJpeg(int width, int height, const std::vector<uint32_t>& rgb) {
  return suitetest::EncodeJpeg(width, height, Rgb(width, height, rgb), 95);
}
