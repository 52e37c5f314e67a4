// QR codes (libqrencode) and Data Matrix codes (libdmtx) as module matrices and as pictures.
#pragma once

#include <string>
#include <vector>

#include "Raster.h"

namespace stratum {

struct CodeMatrix {
  int width = 0;              // modules
  int height = 0;             // modules
  std::vector<uint8_t> dark;  // row by row from the top-left, 1 = dark module

  bool Dark(int x, int y) const { return dark[static_cast<size_t>(y) * width + x] != 0; }
};

// The text's bytes (GBK as stored) in 8-bit mode, error correction level M. False when the
// text is empty or too long for any version.
bool MakeQrCode(const std::string& text, CodeMatrix& out);
// The smallest square Data Matrix symbol holding the bytes. False when empty or too long.
bool MakeDataMatrix(const std::string& text, CodeMatrix& out);

// Black modules of modulePixels square on white, with a quiet zone of quietModules around.
bool RenderCode(const CodeMatrix& code, int modulePixels, int quietModules, Raster& out);

}  // namespace stratum
