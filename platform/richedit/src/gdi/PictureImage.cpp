// PNG and JPEG pictures of RTF (\pngblip, \jpegblip) as the packed 24-bit DIB the control keeps.
// The codec headers clash with the platform's type names, so the DIB header is laid out by hand
// and only the declaration of ImageToDib (richedit/PictureObject.h) is repeated here.
#include <csetjmp>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>

#include <jpeglib.h>
#include <png.h>

namespace richedit {

bool ImageToDib(const std::string& image, std::string& dib);

namespace {

constexpr size_t kHeaderSize = 40;  // BITMAPINFOHEADER

constexpr size_t kMaxPixelBytes = 64u << 20;  // as large as a picture RTF may carry

// A packed DIB header with room for bottom-up 24-bit rows; false when the size is not sane.
bool StartDib(long width, long height, std::string& dib, size_t& rowBytes) {
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return false;
  rowBytes = (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3);
  if (rowBytes * static_cast<size_t>(height) > kMaxPixelBytes) return false;
  const size_t imageSize = rowBytes * static_cast<size_t>(height);
  dib.assign(kHeaderSize + imageSize, '\0');
  auto put = [&dib](size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) dib[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
  };
  put(0, kHeaderSize, 4);
  put(4, static_cast<uint32_t>(width), 4);
  put(8, static_cast<uint32_t>(height), 4);  // positive: rows bottom-up
  put(12, 1, 2);                             // planes
  put(14, 24, 2);                            // bits per pixel; compression 0 = BI_RGB
  put(20, static_cast<uint32_t>(imageSize), 4);
  return true;
}

bool PngToDib(const std::string& data, std::string& dib) {
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return false;
  image.format = PNG_FORMAT_BGR;  // transparent parts over white, as on a page
  size_t rowBytes = 0;
  if (!StartDib(static_cast<long>(image.width), static_cast<long>(image.height), dib, rowBytes)) {
    png_image_free(&image);
    return false;
  }
  png_color white{255, 255, 255};
  // A negative stride stores the rows bottom-up, as a DIB has them.
  if (!png_image_finish_read(&image, &white, &dib[kHeaderSize], -static_cast<png_int_32>(rowBytes),
                             nullptr)) {
    png_image_free(&image);
    return false;
  }
  return true;
}

struct JpegError {
  jpeg_error_mgr base;
  jmp_buf jump;
};

void JpegFail(j_common_ptr info) { longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
void JpegQuiet(j_common_ptr, int) {}

bool JpegToDib(const std::string& data, std::string& dib) {
  jpeg_decompress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.base);
  error.base.error_exit = JpegFail;
  error.base.emit_message = JpegQuiet;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.data()),
               static_cast<unsigned long>(data.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  info.out_color_space = JCS_EXT_BGR;
  size_t rowBytes = 0;
  if (!StartDib(static_cast<long>(info.image_width), static_cast<long>(info.image_height), dib, rowBytes)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_start_decompress(&info);
  unsigned char* rows = reinterpret_cast<unsigned char*>(&dib[kHeaderSize]);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = rows + (info.output_height - 1 - info.output_scanline) * rowBytes;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

bool ImageToDib(const std::string& image, std::string& dib) {
  dib.clear();
  bool ok = false;
  if (image.size() >= 8 && memcmp(image.data(), "\x89PNG\r\n\x1a\n", 8) == 0)
    ok = PngToDib(image, dib);
  else if (image.size() >= 3 && memcmp(image.data(), "\xFF\xD8\xFF", 3) == 0)
    ok = JpegToDib(image, dib);
  if (!ok) dib.clear();
  return ok;
}

}  // namespace richedit
