// GIF reading through giflib: the first image, laid on the logical screen over white.
// Records are walked one by one so that no image is allocated before its size is checked.
#include <algorithm>
#include <cstring>

#include <gif_lib.h>

#include "ImageCodecs.h"

namespace stratum {
namespace {

// The read cursor over the caller's bytes; pos never exceeds size, so size - pos cannot wrap.
struct GifSource {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

// giflib's read callback. At the end of the data it returns fewer bytes than asked, which giflib
// takes as a read error, so truncated input fails.
int ReadFromMemory(GifFileType* gif, GifByteType* dst, int length) {
  auto* src = static_cast<GifSource*>(gif->UserData);
  if (length <= 0) return 0;
  const size_t count = std::min(static_cast<size_t>(length), src->size - src->pos);
  std::memcpy(dst, src->data + src->pos, count);
  src->pos += count;
  return static_cast<int>(count);
}

// Walks the records until the first image is drawn, remembering the transparent index from a
// graphics control extension before it. Returns false if the file ends without an image.
bool DecodeFirstImage(GifFileType* gif, Raster& out) {
  // No pixel index is negative, so -1 means that nothing is transparent.
  int transparent = -1;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return false;
    if (type == TERMINATE_RECORD_TYPE) return false;  // no image at all
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return false;
      // The first byte of an extension block is its length, and a graphics control block needs
      // four bytes after it.
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
        GraphicsControlBlock gcb;
        if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
      }
      // The remaining sub-blocks must be read up to the null, or the next record type would be
      // taken from the middle of this extension.
      while (ext)
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return false;
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) == GIF_ERROR) return false;
    const GifImageDesc& d = gif->Image;
    // An image's own colour table takes precedence over the file's global one.
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!map || d.Width <= 0 || d.Height <= 0 || !Raster::SizeAllowed(d.Width, d.Height)) return false;
    uint32_t screenW = gif->SWidth > 0 ? gif->SWidth : d.Width;
    uint32_t screenH = gif->SHeight > 0 ? gif->SHeight : d.Height;
    Raster img;
    if (!img.Allocate(screenW, screenH)) return false;
    std::vector<GifPixelType> line(d.Width);
    // Interlaced images arrive in four passes of rows.
    static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    const int passes = d.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      // For a height of 10, the interlaced passes give rows 0 and 8, then 4, then 2 and 6, then 1,
      // 3, 5, 7 and 9.
      for (int row = d.Interlace ? kStart[pass] : 0; row < d.Height; row += d.Interlace ? kStep[pass] : 1) {
        // Lines come in stream order, so one that falls outside the screen must still be read
        // before it is skipped.
        if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR) return false;
        const int64_t y = static_cast<int64_t>(d.Top) + row;
        if (y < 0 || y >= screenH) continue;
        uint8_t* dst = img.TopRow(static_cast<uint32_t>(y));
        for (int col = 0; col < d.Width; ++col) {
          const int64_t x = static_cast<int64_t>(d.Left) + col;
          const int index = line[col];
          // Skipped pixels keep the canvas background; the ColorCount test also keeps the lookup
          // inside the colour table.
          if (x < 0 || x >= screenW || index == transparent || index >= map->ColorCount) continue;
          const GifColorType& c = map->Colors[index];
          dst[x * 3] = c.Blue;
          dst[x * 3 + 1] = c.Green;
          dst[x * 3 + 2] = c.Red;
        }
      }
    }
    out = std::move(img);
    return true;
  }
}

}  // namespace

bool DecodeGif(const uint8_t* data, size_t size, Raster& out) {
  if (size < 6 || std::memcmp(data, "GIF", 3) != 0) return false;
  GifSource src{data, size, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&src, ReadFromMemory, &error);
  if (!gif) return false;
  Raster img;
  // The handle is closed whether or not decoding succeeded, and out changes only on success.
  const bool ok = DecodeFirstImage(gif, img);
  DGifCloseFile(gif, &error);
  if (ok) out = std::move(img);
  return ok;
}

}  // namespace stratum
