// The codec headers clash with the platform's type names, so none of those is included here.
#include "PictureSamples.h"

#include <cstdio>

#include <jpeglib.h>
#include <png.h>

namespace {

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
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr)) return std::string();
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&image, &out[0], &size, 0, pixels.data(), 0, nullptr)) return std::string();
  out.resize(size);
  return out;
}

std::string MakeJpeg(int width, int height, const std::vector<uint32_t>& rgb) {
  std::vector<unsigned char> pixels = Rgb(width, height, rgb);
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = &pixels[info.next_scanline * static_cast<size_t>(width) * 3];
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string out(reinterpret_cast<char*>(buffer), size);
  free(buffer);
  return out;
}
