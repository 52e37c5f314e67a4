/*
 * Times libjpeg-turbo's coder and decoder on pictures held in memory. Each function sets up one
 * libjpeg object and its buffers before the clock starts, then reuses them for every picture, so
 * the figure covers the per-picture work. Both turn rows over, since JPEG runs top-down and the
 * pictures bottom-up. The standard error manager ends the process on a fatal libjpeg error, so
 * neither function returns a failure.
 */
#include "camlet_bench_libjpeg.h"

#include "BenchSupport.h"

#include <cstdio>  // before jpeglib.h, which uses FILE
#include <jpeglib.h>

double LibjpegEncode(const std::vector<const uint8_t*>& pictures, int width, int height, int stride,
                     int quality, std::vector<std::vector<uint8_t>>* frames) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  std::vector<uint8_t> buffer((size_t)stride * height * 2 + 4096);
  std::vector<JSAMPROW> rows(height);
  frames->clear();
  const auto start = bench::Clock::now();
  for (const uint8_t* p : pictures) {
    unsigned char* out = buffer.data();
    // Holds the buffer's capacity on the way in; jpeg_finish_compress replaces it with the coded
    // length.
    unsigned long length = buffer.size();
    jpeg_mem_dest(&c, &out, &length);
    c.image_width = width;
    c.image_height = height;
    c.input_components = 3;
    c.in_color_space = JCS_EXT_BGR;
    // Needs in_color_space already set, and overwrites quality, transform and header choices, so
    // those follow it. Its defaults also bring the 4:2:0 sampling.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    c.dct_method = JDCT_IFAST;
    c.write_JFIF_header = FALSE;
    jpeg_start_compress(&c, TRUE);
    for (int y = 0; y < height; ++y) rows[y] = const_cast<uint8_t*>(p + (size_t)(height - 1 - y) * stride);
    jpeg_write_scanlines(&c, rows.data(), height);
    jpeg_finish_compress(&c);
    frames->emplace_back(out, out + length);
  }
  const double ms = bench::MsSince(start);
  jpeg_destroy_compress(&c);
  return ms;
}

double LibjpegDecode(int width, int height, int stride, const std::vector<std::vector<uint8_t>>& frames) {
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  std::vector<uint8_t> out((size_t)stride * height);
  const auto start = bench::Clock::now();
  for (const auto& f : frames) {
    jpeg_mem_src(&d, f.data(), f.size());
    jpeg_read_header(&d, TRUE);
    // jpeg_read_header resets the decoding choices, so they are set again for each frame, before
    // jpeg_start_decompress fixes them.
    d.out_color_space = JCS_EXT_BGR;
    d.dct_method = JDCT_IFAST;
    d.do_fancy_upsampling = FALSE;
    d.do_block_smoothing = FALSE;
    jpeg_start_decompress(&d);
    // The checks against height and width keep a frame larger than expected from writing outside
    // out.
    while (d.output_scanline < d.output_height && (int)d.output_scanline < height &&
           (int)d.output_width <= width) {
      JSAMPROW row = &out[(size_t)(height - 1 - (int)d.output_scanline) * stride];
      jpeg_read_scanlines(&d, &row, 1);
    }
    // Unlike jpeg_finish_decompress, this may be called with rows unread, and it leaves the object
    // ready for the next frame.
    jpeg_abort_decompress(&d);
  }
  const double ms = bench::MsSince(start);
  jpeg_destroy_decompress(&d);
  return ms;
}
