/*
 * Encodes a small palette GIF into memory with giflib. The encoder hands its output to a callback
 * that appends to a byte vector. The order of the calls is therefore the order of the blocks:
 * screen and palette, optional transparency, image descriptor, rows, trailer.
 */
#include "GifWriter.h"

#include <gif_lib.h>

#include <stdexcept>

namespace stratum_test {
namespace {
int WriteToBytes(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}
}  // namespace

Bytes GifOf(int w, int h, const std::vector<uint8_t>& indices, int transparent, bool interlace) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, WriteToBytes, &error);
  if (!gif) throw std::runtime_error("EGifOpen");
  GifColorType colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  // The transparency extension belongs to GIF89a, and the version goes out with the screen
  // descriptor, so it is set first.
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, w, h, 2, 0, map);
  if (transparent >= 0) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
    gcb.DelayTime = 0;
    gcb.TransparentColor = transparent;
    GifByteType ext[4];
    size_t len = EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(len), ext);
  }
  EGifPutImageDesc(gif, 0, 0, w, h, interlace, nullptr);
  std::vector<GifPixelType> line(w);
  auto putRow = [&](int y) {
    for (int x = 0; x < w; ++x) line[x] = indices[static_cast<size_t>(y) * w + x];
    EGifPutLine(gif, line.data(), w);
  };
  // giflib writes rows in the order given: for h = 10 that is 0, 8, then 4, then 2, 6, then the
  // odd rows.
  if (interlace) {
    static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = start[pass]; y < h; y += step[pass]) putRow(y);
  } else {
    for (int y = 0; y < h; ++y) putRow(y);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

}  // namespace stratum_test
