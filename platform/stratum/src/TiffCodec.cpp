// TIFF through libtiff on a memory buffer: any page read as RGBA, pages written as 24-bit RGB.
#include <algorithm>
#include <cstring>

#include <tiffio.h>

#include "ImageCodecs.h"

namespace stratum {
namespace {

// A seekable memory file for libtiff; reading stops at the end, writing grows it.
struct MemoryStream {
  // A non-null buffer takes precedence over data and size; DecodeTiff sets only the latter two,
  // EncodeTiff only the buffer.
  Bytes* buffer = nullptr;  // writable stream
  const uint8_t* data = nullptr;
  uint64_t size = 0;
  uint64_t pos = 0;

  // The address is fetched anew on each call because a resize in Write may move the vector's
  // storage.
  const uint8_t* Data() const { return buffer ? buffer->data() : data; }
  uint64_t Size() const { return buffer ? buffer->size() : size; }
};

// Gives a short count near the end and 0 at or past it: with 100 bytes and pos 90, a request for
// 20 copies 10 and leaves pos at 100.
tmsize_t Read(thandle_t h, void* dst, tmsize_t n) {
  auto* s = static_cast<MemoryStream*>(h);
  if (n <= 0 || s->pos >= s->Size()) return 0;
  const uint64_t count = std::min<uint64_t>(static_cast<uint64_t>(n), s->Size() - s->pos);
  std::memcpy(dst, s->Data() + s->pos, count);
  s->pos += count;
  return static_cast<tmsize_t>(count);
}

// Fails with -1 on a read-only stream or when the result would pass kMaxFileBytes. After a seek
// past the end the resize fills the gap with zeros: 10 bytes held, pos 20 and 4 written make 24
// bytes, of which 10 to 19 are zero.
tmsize_t Write(thandle_t h, void* src, tmsize_t n) {
  auto* s = static_cast<MemoryStream*>(h);
  if (!s->buffer || n < 0) return -1;
  const uint64_t end = s->pos + static_cast<uint64_t>(n);
  if (end > kMaxFileBytes) return -1;
  // Grows only, so going back to patch earlier bytes, as libtiff does with directory offsets,
  // keeps what follows them.
  if (end > s->buffer->size()) s->buffer->resize(end);
  std::memcpy(s->buffer->data() + s->pos, src, static_cast<size_t>(n));
  s->pos = end;
  return n;
}

// toff_t is unsigned, so a backward offset arrives wrapped and the cast to int64_t restores its
// sign. A target past the end is accepted up to kMaxFileBytes; the buffer grows only at the next
// Write.
toff_t Seek(thandle_t h, toff_t offset, int whence) {
  auto* s = static_cast<MemoryStream*>(h);
  int64_t base = whence == SEEK_SET   ? 0
                 : whence == SEEK_CUR ? static_cast<int64_t>(s->pos)
                                      : static_cast<int64_t>(s->Size());
  int64_t target = base + static_cast<int64_t>(offset);
  if (target < 0 || static_cast<uint64_t>(target) > kMaxFileBytes) return static_cast<toff_t>(-1);
  s->pos = static_cast<uint64_t>(target);
  return s->pos;
}

// Nothing to release: the stream is a local of the function that opened it.
int Close(thandle_t) { return 0; }
toff_t Size(thandle_t h) { return static_cast<MemoryStream*>(h)->Size(); }
// Returning 0 reports that no mapping exists, so libtiff goes through Read and Seek.
int MapNothing(thandle_t, void**, toff_t*) { return 0; }
void UnmapNothing(thandle_t, void*, toff_t) {}

// The non-zero result marks the message as handled, which keeps libtiff from passing it on to its
// global handler.
int Quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// libtiff keeps the stream's address, so the stream must outlive the returned handle. A single
// allocation inside libtiff is capped at 256 + 16 = 272 MiB, which stops a file from demanding
// more through its declared sizes.
TIFF* OpenStream(MemoryStream& stream, const char* mode) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kMaxImageBytes + (16 << 20)));
  TIFFOpenOptionsSetErrorHandlerExtR(options, Quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, Quiet, nullptr);
  TIFF* tif = TIFFClientOpenExt("memory", mode, &stream, Read, Write, Seek, Close, Size, MapNothing,
                                UnmapNothing, options);
  TIFFOpenOptionsFree(options);
  return tif;
}

}  // namespace

// frame counts from 0. out is replaced only on success, whereas pageCount is set as soon as the
// file opens, even if the frame then fails.
bool DecodeTiff(const uint8_t* data, size_t size, uint32_t frame, Raster& out, uint32_t* pageCount) {
  if (size < 8) return false;
  MemoryStream stream;
  stream.data = data;
  stream.size = size;
  TIFF* tif = OpenStream(stream, "rm");
  if (!tif) return false;
  bool ok = false;
  if (pageCount) *pageCount = TIFFNumberOfDirectories(tif);
  uint32_t w = 0, h = 0;
  // Checked at 4 bytes per pixel because the RGBA buffer is larger than the raster: 8192 x 8192
  // just fits the 256 MiB, one more row does not.
  if (TIFFSetDirectory(tif, static_cast<tdir_t>(frame)) && TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) &&
      TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h) && Raster::SizeAllowed(w, h, 4)) {
    std::vector<uint32_t> rgba(static_cast<size_t>(w) * h);
    Raster img;
    // The final 1 stops at the first read error, so a damaged page fails instead of coming out
    // partly filled. The top-left orientation makes row 0 the top one, matching TopRow below.
    if (TIFFReadRGBAImageOriented(tif, w, h, rgba.data(), ORIENTATION_TOPLEFT, 1) && img.Allocate(w, h)) {
      for (uint32_t y = 0; y < h; ++y) {
        const uint32_t* s = &rgba[static_cast<size_t>(y) * w];
        uint8_t* d = img.TopRow(y);
        for (uint32_t x = 0; x < w; ++x, d += 3) {
          const uint32_t a = TIFFGetA(s[x]);
          // Over white, as for PNG.
          d[0] = static_cast<uint8_t>((TIFFGetB(s[x]) * a + 255 * (255 - a) + 127) / 255);
          d[1] = static_cast<uint8_t>((TIFFGetG(s[x]) * a + 255 * (255 - a) + 127) / 255);
          d[2] = static_cast<uint8_t>((TIFFGetR(s[x]) * a + 255 * (255 - a) + 127) / 255);
        }
      }
      out = std::move(img);
      ok = true;
    }
  }
  TIFFClose(tif);
  return ok;
}

// All pages are checked before anything is opened, and the file is built in a local buffer, so a
// failure leaves out untouched.
bool EncodeTiff(const std::vector<const Raster*>& pages, bool compress, Bytes& out) {
  if (pages.empty()) return false;
  for (const Raster* page : pages)
    if (!page || page->Empty()) return false;
  Bytes bytes;
  MemoryStream stream;
  stream.buffer = &bytes;
  TIFF* tif = OpenStream(stream, "w");
  if (!tif) return false;
  bool ok = true;
  std::vector<uint8_t> rgb;
  for (size_t i = 0; ok && i < pages.size(); ++i) {
    const Raster& page = *pages[i];
    // Writing a directory starts an empty one, so these fields are set again for each page.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, page.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, page.height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compress ? COMPRESSION_LZW : COMPRESSION_NONE);
    // Must come after the width and sample fields, since the default strip height is worked out
    // from the scanline size.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    if (pages.size() > 1) {
      TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
      TIFFSetField(tif, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(i), static_cast<uint16_t>(pages.size()));
    }
    // Holds one row without the raster's padding: 15 bytes at width 5, where the stride is 16.
    rgb.resize(static_cast<size_t>(page.width) * 3);
    for (uint32_t y = 0; ok && y < page.height; ++y) {
      const uint8_t* s = page.TopRow(y);
      for (uint32_t x = 0; x < page.width; ++x) {
        rgb[x * 3] = s[x * 3 + 2];
        rgb[x * 3 + 1] = s[x * 3 + 1];
        rgb[x * 3 + 2] = s[x * 3];
      }
      // Failure is reported as -1, which a plain truth test would take for success.
      ok = TIFFWriteScanline(tif, rgb.data(), y, 0) == 1;
    }
    ok = ok && TIFFWriteDirectory(tif);
  }
  // Closing may still write through the stream into bytes, so the move to out has to wait until
  // after it.
  TIFFClose(tif);
  if (!ok) return false;
  out = std::move(bytes);
  return true;
}

}  // namespace stratum
