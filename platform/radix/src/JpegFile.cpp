/*
 * Compresses a bottom-up BGR picture into an RGB JPEG file row by row, with libjpeg's fatal errors
 * brought back by longjmp to one place that cleans up.
 */
#include "JpegFile.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace radix {
namespace {

// mgr must stay the first member: Exit casts libjpeg's pointer to it back to the whole structure.
struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

void Exit(j_common_ptr info) { longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

}  // namespace

bool WriteJpegFile(const std::string& path, int w, int h, const uint8_t* bits, size_t stride) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  jpeg_compress_struct c;
  JpegError err;
  c.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = Exit;
  // Allocated before setjmp, so a jump back does not skip its destructor.
  std::vector<uint8_t> row(size_t(w) * 3);
  // A picture that could not be written whole leaves no file behind.
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&c);
    std::fclose(f);
    std::remove(path.c_str());
    return false;
  }
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    // The last stored row is the top of the picture: with h = 4, scanline 0 reads row 3.
    const uint8_t* s = bits + size_t(h - 1 - int(c.next_scanline)) * stride;
    for (int x = 0; x < w; ++x) {
      row[size_t(x) * 3] = s[x * 3 + 2];
      row[size_t(x) * 3 + 1] = s[x * 3 + 1];
      row[size_t(x) * 3 + 2] = s[x * 3];
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  // Buffered data may fail to reach the disk as late as fclose, so both results count.
  const bool written = !std::ferror(f);
  if (std::fclose(f) == 0 && written) return true;
  std::remove(path.c_str());
  return false;
}

}  // namespace radix
