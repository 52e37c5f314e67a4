/*
 * Builds QR module matrices in two ways, from libqrencode and by sampling drawn pixels, in the
 * same row order so that they compare cell by cell. Sampling first needs the box of dark pixels,
 * then reads one pixel per module inside it.
 */
#include "CodeReader.h"

#include <algorithm>

#include <qrencode.h>

namespace stratum_test {

Modules QrModules(const std::string& text) {
  Modules m;
  QRcode* qr = QRcode_encodeData(static_cast<int>(text.size()),
                                 reinterpret_cast<const unsigned char*>(text.data()), 0, QR_ECLEVEL_M);
  if (!qr) return m;
  m.width = m.height = qr->width;
  // Only the lowest bit of a libqrencode module is its colour; the higher bits are flags.
  for (int i = 0; i < qr->width * qr->width; ++i) m.dark.push_back(qr->data[i] & 1);
  QRcode_free(qr);
  return m;
}

Box DarkBox(int w, int h, const std::function<bool(int, int)>& isDark) {
  // Starts inside out, so the first dark pixel sets all four edges and no dark pixel leaves right
  // at 0.
  Box b{w, h, 0, 0};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (isDark(x, y)) {
        b.left = std::min(b.left, x);
        b.top = std::min(b.top, y);
        b.right = std::max(b.right, x + 1);
        b.bottom = std::max(b.bottom, y + 1);
      }
  if (b.right <= b.left) return Box{};
  return b;
}

Modules SampleModules(int w, int h, const std::function<bool(int, int)>& isDark, int modulesX, int modulesY) {
  Modules m;
  const Box box = DarkBox(w, h, isDark);
  if (box.Width() == 0 || modulesX <= 0 || modulesY <= 0) return m;
  m.width = modulesX;
  m.height = modulesY;
  for (int my = 0; my < modulesY; ++my)
    for (int mx = 0; mx < modulesX; ++mx) {
      // Integer form of the module's centre: 3 modules across 30 pixels are read at offsets 5, 15
      // and 25.
      const int x = box.left + (2 * mx + 1) * box.Width() / (2 * modulesX);
      const int y = box.top + (2 * my + 1) * box.Height() / (2 * modulesY);
      m.dark.push_back(isDark(x, y));
    }
  return m;
}

std::string Base64(const Bytes& bytes) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // Missing bytes count as zero: the single byte 0x4D gives "TQ==".
    const uint32_t n = bytes[i] << 16 | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                       (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

}  // namespace stratum_test
