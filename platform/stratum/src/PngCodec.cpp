// PNG through libpng; transparency is laid over white, as the pictures sit on white paper.
#include <csetjmp>
#include <cstring>

#include <png.h>
#include <zlib.h>

#include "ImageCodecs.h"

namespace stratum {
namespace {

// The read cursor over the caller's bytes; pos never exceeds size.
struct ReadSource {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

void ReadFromMemory(png_structp png, png_bytep dst, png_size_t length) {
  auto* src = static_cast<ReadSource*>(png_get_io_ptr(png));
  // png_error does not return but jumps out through OnError, so the copy below runs only when
  // enough bytes are left.
  if (length > src->size - src->pos) png_error(png, "truncated");
  std::memcpy(dst, src->data + src->pos, length);
  src->pos += length;
}

// Appends each piece that libpng produces to the Bytes registered in EncodeInto.
void WriteToMemory(png_structp png, png_bytep src, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), src, src + length);
}
void FlushNothing(png_structp) {}

// Replaces libpng's default handler, which prints a message. An error handler must not return,
// hence the jump.
void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

// The objects that outlive a longjmp (the RGBA rows) live in the caller's frame.
bool DecodeInto(ReadSource& src, std::vector<uint8_t>& rgba, std::vector<png_bytep>& rows, uint32_t& w,
                uint32_t& h) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // Every later libpng error lands here, including those raised by hand below, so this one branch
  // frees the structures for all of them.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  // Both limits must be set before png_read_info, which reads the header and the chunks ahead of
  // the pixels; the second caps a chunk at 8 MiB.
  png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
  png_set_chunk_malloc_max(png, 8u << 20);
  png_set_read_fn(png, &src, ReadFromMemory);
  png_read_info(png, info);
  w = png_get_image_width(png, info);
  h = png_get_image_height(png, info);
  if (!Raster::SizeAllowed(w, h, 4)) png_error(png, "too large");
  // These steps bring every PNG type to 8-bit RGBA: palettes and low-depth greys are expanded,
  // 16-bit samples cut to 8, grey spread to three channels, and an opaque alpha added where none
  // exists.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // Confirms that the transformations gave four bytes per pixel, 400 for a width of 100, since the
  // row pointers below rely on that spacing.
  if (png_get_rowbytes(png, info) != static_cast<size_t>(w) * 4) png_error(png, "unexpected layout");
  rgba.assign(static_cast<size_t>(w) * h * 4, 0);
  rows.assign(h, nullptr);
  // The rows point into rgba, which must not be resized until the image is read.
  for (uint32_t y = 0; y < h; ++y) rows[y] = &rgba[static_cast<size_t>(y) * w * 4];
  // Reads all rows, going through every pass of an interlaced image.
  png_read_image(png, rows.data());
  // Reads the chunks after the pixels as well, so a file cut off there fails too.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

bool EncodeInto(const Raster& img, Bytes& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, WriteToMemory, FlushNothing);
  png_set_IHDR(png, info, img.width, img.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Pages are mostly flat paper with text: unfiltered rows as runs come out about as small as
  // libpng's adaptive filtering at zlib's default level, in a third of the time.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_strategy(png, Z_RLE);
  png_set_compression_level(png, 1);
  png_write_info(png, info);
  // Raster rows are blue first while PNG stores red first; libpng swaps them as it writes.
  png_set_bgr(png);
  for (uint32_t y = 0; y < img.height; ++y) png_write_row(png, const_cast<png_bytep>(img.TopRow(y)));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool DecodePng(const uint8_t* data, size_t size, Raster& out) {
  if (size < 8 || png_sig_cmp(data, 0, 8) != 0) return false;
  ReadSource src{data, size, 0};
  std::vector<uint8_t> rgba;
  std::vector<png_bytep> rows;
  uint32_t w = 0, h = 0;
  if (!DecodeInto(src, rgba, rows, w, h)) return false;
  Raster img;
  if (!img.Allocate(w, h)) return false;
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* s = &rgba[static_cast<size_t>(y) * w * 4];
    uint8_t* d = img.TopRow(y);
    for (uint32_t x = 0; x < w; ++x, s += 4, d += 3) {
      // Adding 127 rounds the division to nearest. A sample of 100 at alpha 128 gives (12800 +
      // 32385 + 127) / 255 = 177; alpha 0 gives 255 and alpha 255 keeps the sample. The indexes
      // cross over because s is RGBA and d is BGR.
      const unsigned a = s[3];
      // Over white: c * a + 255 * (1 - a).
      d[0] = static_cast<uint8_t>((s[2] * a + 255 * (255 - a) + 127) / 255);
      d[1] = static_cast<uint8_t>((s[1] * a + 255 * (255 - a) + 127) / 255);
      d[2] = static_cast<uint8_t>((s[0] * a + 255 * (255 - a) + 127) / 255);
    }
  }
  out = std::move(img);
  return true;
}

bool EncodePng(const Raster& img, Bytes& out) {
  if (img.Empty()) return false;
  Bytes bytes;
  // A starting guess to save reallocations, not a limit: 1000 x 1000 pixels reserve 254096 bytes.
  bytes.reserve(static_cast<size_t>(img.width) * img.height / 4 + 4096);
  // Encoding goes to a local buffer, so a failure halfway leaves out unchanged.
  if (!EncodeInto(img, bytes)) return false;
  out = std::move(bytes);
  return true;
}

}  // namespace stratum
