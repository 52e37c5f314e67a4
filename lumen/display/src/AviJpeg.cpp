// JPEG pictures of film frames (kept apart: libjpeg's types clash with the Windows ones).
#include "AviJpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace display {
namespace {

// mgr has to stay the first member, because libjpeg only hands back a pointer to it and JpegExit
// casts that pointer to the whole struct.
struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};
// libjpeg's default handler ends the process; this one jumps back into EncodeAviJpeg, which then
// returns false.
void JpegExit(j_common_ptr info) { longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

// Bottom-up BGR(A) rows to a JPEG picture in memory.
}  // namespace

bool EncodeAviJpeg(const uint8_t* rows, int width, int height, int stride, int bitCount, int quality,
                   std::vector<uint8_t>& out) {
  jpeg_compress_struct c;
  JpegError err;
  c.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegExit;
  unsigned char* memory = nullptr;
  unsigned long size = 0;
  std::vector<uint8_t> line(size_t(width) * 3);
  const int step = bitCount / 8;
  // Set before the first libjpeg call that can report an error through JpegExit.
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&c);
    free(memory);
    return false;
  }
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, &memory, &size);
  c.image_width = JDIMENSION(width);
  c.image_height = JDIMENSION(height);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    // JPEG scanlines run top-down and the rows bottom-up: with height 4, scanline 0 reads row 3.
    const uint8_t* s = rows + size_t(height - 1 - int(c.next_scanline)) * size_t(stride);
    for (int x = 0; x < width; ++x) {
      // Swaps blue and red; with a step of 4 the fourth byte is skipped.
      line[size_t(x) * 3] = s[x * step + 2];
      line[size_t(x) * 3 + 1] = s[x * step + 1];
      line[size_t(x) * 3 + 2] = s[x * step];
    }
    JSAMPROW row[1] = {line.data()};
    jpeg_write_scanlines(&c, row, 1);
  }
  // Finishing flushes the last bytes, so memory and size are complete only from here on.
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  out.assign(memory, memory + size);
  free(memory);
  return true;
}

}  // namespace display
