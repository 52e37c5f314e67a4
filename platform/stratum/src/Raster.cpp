#include "Raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace stratum {

bool Raster::SizeAllowed(uint64_t w, uint64_t h, uint64_t bytesPerPixel) {
  if (w == 0 || h == 0 || w > kMaxImageSide || h > kMaxImageSide) return false;
  uint64_t rowBytes = std::max<uint64_t>(StrideFor(w), w * bytesPerPixel);
  return rowBytes * h <= kMaxImageBytes;
}

bool Raster::Allocate(uint32_t w, uint32_t h, uint8_t b, uint8_t g, uint8_t r) {
  if (!SizeAllowed(w, h)) {
    Clear();
    return false;
  }
  width = w;
  height = h;
  const size_t stride = Stride(), used = size_t(w) * 3;
  if (b == g && g == r) {
    // Grey (black, white) in one pass, padding bytes back to 0.
    bits.assign(stride * h, b);
    if (b != 0 && stride > used)
      for (uint32_t y = 0; y < h; ++y) std::memset(Row(y) + used, 0, stride - used);
    return true;
  }
  bits.assign(stride * h, 0);
  // The first row pixel by pixel, the others copied from it.
  uint8_t* first = Row(0);
  for (uint32_t x = 0; x < w; ++x) {
    first[x * 3] = b;
    first[x * 3 + 1] = g;
    first[x * 3 + 2] = r;
  }
  for (uint32_t y = 1; y < h; ++y) std::memcpy(Row(y), first, used);
  return true;
}

bool Raster::Assign(uint32_t w, uint32_t h, const std::function<void(uint32_t, uint8_t*)>& fillRow) {
  if (!SizeAllowed(w, h)) {
    Clear();
    return false;
  }
  const size_t stride = StrideFor(w), used = size_t(w) * 3;
  // The buffer is kept when it is large enough, so a picture made again and again reuses
  // memory already touched; each byte is then written once.
  bits.resize(stride * h);
  width = w;
  height = h;
  for (uint32_t y = 0; y < h; ++y) {
    uint8_t* row = Row(y);
    fillRow(y, row);
    std::memset(row + used, 0, stride - used);
  }
  return true;
}

void Raster::Clear() {
  width = height = 0;
  std::vector<uint8_t>().swap(bits);
}

namespace {

// One output sample along an axis: a run of source indices and their weights (sum 1).
struct Taps {
  uint32_t first = 0;
  std::vector<float> weights;
};

// Triangle filter of support max(1, scale): bilinear when enlarging, area-like when shrinking.
std::vector<Taps> MakeTaps(uint32_t srcLen, uint32_t dstLen, bool nearest) {
  std::vector<Taps> taps(dstLen);
  const double scale = static_cast<double>(srcLen) / dstLen;
  const double support = std::max(1.0, scale);
  for (uint32_t i = 0; i < dstLen; ++i) {
    const double centre = (i + 0.5) * scale - 0.5;
    Taps& t = taps[i];
    if (nearest) {
      t.first = std::min<uint32_t>(srcLen - 1, static_cast<uint32_t>((i + 0.5) * scale));
      t.weights.assign(1, 1.0f);
      continue;
    }
    long lo = static_cast<long>(std::floor(centre - support + 1));
    long hi = static_cast<long>(std::ceil(centre + support - 1));
    lo = std::max(lo, 0L);
    hi = std::min(hi, static_cast<long>(srcLen) - 1);
    if (hi < lo)
      lo = hi = std::clamp(static_cast<long>(std::lround(centre)), 0L, static_cast<long>(srcLen) - 1);
    double sum = 0;
    std::vector<double> w;
    for (long s = lo; s <= hi; ++s) {
      double d = 1.0 - std::fabs(s - centre) / support;
      w.push_back(d > 0 ? d : 0);
      sum += w.back();
    }
    if (sum <= 0) {
      w.assign(w.size(), 0);
      w[static_cast<size_t>(std::clamp(static_cast<long>(std::lround(centre)), lo, hi) - lo)] = 1;
      sum = 1;
    }
    t.first = static_cast<uint32_t>(lo);
    for (double v : w) t.weights.push_back(static_cast<float>(v / sum));
  }
  return taps;
}

uint8_t ToByte(float v) { return static_cast<uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f)); }

}  // namespace

bool ResampleRaster(const Raster& src, uint32_t w, uint32_t h, int mode, Raster& dst) {
  if (src.Empty() || !Raster::SizeAllowed(w, h)) return false;
  const bool nearest = (mode == 0);
  const std::vector<Taps> tx = MakeTaps(src.width, w, nearest);
  const std::vector<Taps> ty = MakeTaps(src.height, h, nearest);
  Raster result;
  if (!result.Allocate(w, h)) return false;
  // Per output row: blend its source rows into one float row, then blend along it.
  std::vector<float> line(static_cast<size_t>(src.width) * 3);
  for (uint32_t y = 0; y < h; ++y) {
    std::fill(line.begin(), line.end(), 0.0f);
    const Taps& t = ty[y];
    for (size_t k = 0; k < t.weights.size(); ++k) {
      const uint8_t* p = src.TopRow(t.first + static_cast<uint32_t>(k));
      for (size_t i = 0; i < line.size(); ++i) line[i] += t.weights[k] * p[i];
    }
    uint8_t* out = result.TopRow(y);
    for (uint32_t x = 0; x < w; ++x) {
      float acc[3] = {0, 0, 0};
      const Taps& u = tx[x];
      for (size_t k = 0; k < u.weights.size(); ++k) {
        const float* p = &line[(u.first + k) * 3];
        for (int c = 0; c < 3; ++c) acc[c] += u.weights[k] * p[c];
      }
      for (int c = 0; c < 3; ++c) out[x * 3 + c] = ToByte(acc[c]);
    }
  }
  dst = std::move(result);
  return true;
}

FitBox FitKeepingAspect(uint32_t imgW, uint32_t imgH, int32_t boxW, int32_t boxH) {
  FitBox f;
  if (imgW == 0 || imgH == 0 || boxW <= 0 || boxH <= 0) return f;
  // Compare boxW/boxH with imgW/imgH in 64 bits to pick the limiting side.
  if (static_cast<int64_t>(boxW) * imgH <= static_cast<int64_t>(boxH) * imgW) {
    f.w = boxW;
    f.h = static_cast<int32_t>(std::max<int64_t>(1, static_cast<int64_t>(boxW) * imgH / imgW));
  } else {
    f.h = boxH;
    f.w = static_cast<int32_t>(std::max<int64_t>(1, static_cast<int64_t>(boxH) * imgW / imgH));
  }
  f.x = (boxW - f.w) / 2;
  f.y = (boxH - f.h) / 2;
  return f;
}

}  // namespace stratum
