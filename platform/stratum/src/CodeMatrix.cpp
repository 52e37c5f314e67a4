/*
 * Turns text into QR or Data Matrix modules and paints such modules into a picture. Both makers
 * hand the bytes to their library, copy the result into a CodeMatrix and free the library's
 * object. RenderCode takes either matrix, since both store rows from the top with one byte a
 * module. All three functions assign out last, so a false return leaves the caller's old value in
 * place.
 */
#include "CodeMatrix.h"

#include <utility>

#include <dmtx.h>
#include <qrencode.h>

namespace stratum {

bool MakeQrCode(const std::string& text, CodeMatrix& out) {
  if (text.empty()) return false;
  QRcode* qr = QRcode_encodeData(static_cast<int>(text.size()),
                                 reinterpret_cast<const unsigned char*>(text.data()), 0, QR_ECLEVEL_M);
  if (!qr) return false;
  CodeMatrix code;
  code.width = code.height = qr->width;
  code.dark.resize(static_cast<size_t>(qr->width) * qr->width);
  // Only bit 0 is the colour; libqrencode keeps the module's role in the higher bits, so without
  // the mask light modules would count as dark.
  for (size_t i = 0; i < code.dark.size(); ++i) code.dark[i] = qr->data[i] & 1;
  QRcode_free(qr);
  out = std::move(code);
  return true;
}

bool MakeDataMatrix(const std::string& text, CodeMatrix& out) {
  // The largest square symbol holds 1556 bytes; longer texts fail without trying.
  if (text.empty() || text.size() > 1556) return false;
  DmtxEncode* enc = dmtxEncodeCreate();
  if (!enc) return false;
  // One pixel a module and no margin make the image size equal the matrix size read below.
  dmtxEncodeSetProp(enc, DmtxPropModuleSize, 1);
  dmtxEncodeSetProp(enc, DmtxPropMarginSize, 0);
  dmtxEncodeSetProp(enc, DmtxPropSizeRequest, DmtxSymbolSquareAuto);
  std::vector<unsigned char> bytes(text.begin(), text.end());
  bool ok = dmtxEncodeDataMatrix(enc, static_cast<int>(bytes.size()), bytes.data()) == DmtxPass && enc->image;
  CodeMatrix code;
  if (ok) {
    code.width = dmtxImageGetProp(enc->image, DmtxPropWidth);
    code.height = dmtxImageGetProp(enc->image, DmtxPropHeight);
    ok = code.width > 0 && code.height > 0;
  }
  if (ok) {
    code.dark.resize(static_cast<size_t>(code.width) * code.height);
    for (int y = 0; y < code.height; ++y)
      for (int x = 0; x < code.width; ++x) {
        int value = 255;
        dmtxImageGetPixelValue(enc->image, x, y, 0, &value);
        code.dark[static_cast<size_t>(y) * code.width + x] = value < 128;
      }
    // The solid edges of the finder pattern are the left and the bottom ones; libdmtx may
    // count its rows from either end, so turn the matrix upright by them.
    bool topSolid = true;
    // An upright symbol has alternating modules along its top, so a fully dark row 0 must be the
    // bottom edge.
    for (int x = 0; x < code.width; ++x) topSolid = topSolid && code.Dark(x, 0);
    if (topSolid) {
      for (int y = 0; y < code.height / 2; ++y)
        for (int x = 0; x < code.width; ++x)
          std::swap(code.dark[static_cast<size_t>(y) * code.width + x],
                    code.dark[static_cast<size_t>(code.height - 1 - y) * code.width + x]);
    }
  }
  // Also run after a failure. The image belongs to enc, so its pixels must be copied before this.
  dmtxEncodeDestroy(&enc);
  if (!ok) return false;
  out = std::move(code);
  return true;
}

bool RenderCode(const CodeMatrix& code, int modulePixels, int quietModules, Raster& out) {
  if (code.width <= 0 || code.height <= 0 || modulePixels <= 0 || quietModules < 0) return false;
  // With 21 modules, a quiet zone of 4 and 3 pixels a module this is (21 + 8) * 3 = 87 pixels.
  const int64_t w = static_cast<int64_t>(code.width + 2 * quietModules) * modulePixels;
  const int64_t h = static_cast<int64_t>(code.height + 2 * quietModules) * modulePixels;
  if (!Raster::SizeAllowed(w, h)) return false;
  Raster img;
  if (!img.Allocate(static_cast<uint32_t>(w), static_cast<uint32_t>(h))) return false;
  for (int my = 0; my < code.height; ++my)
    for (int mx = 0; mx < code.width; ++mx) {
      // Light modules and the quiet zone keep the background that Allocate gave.
      if (!code.Dark(mx, my)) continue;
      for (int dy = 0; dy < modulePixels; ++dy) {
        uint8_t* row = img.TopRow(static_cast<uint32_t>((my + quietModules) * modulePixels + dy));
        for (int dx = 0; dx < modulePixels; ++dx) {
          uint8_t* p = row + static_cast<size_t>((mx + quietModules) * modulePixels + dx) * 3;
          p[0] = p[1] = p[2] = 0;
        }
      }
    }
  out = std::move(img);
  return true;
}

}  // namespace stratum
