// Grey-scale display of stored values through one table per window.
#include <radix/PixelCore.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "GreyRamp.h"

namespace radix {
namespace {

// Lookup tables are compared by address, not by content, so a table must not be changed in place
// while a GreyLut is keyed on it.
bool SamePipeline(const GreyPipeline& a, const GreyPipeline& b) {
  return a.slope == b.slope && a.intercept == b.intercept && a.modalityLut == b.modalityLut &&
         a.voiLut == b.voiLut && a.center == b.center && a.width == b.width &&
         a.monochrome1 == b.monochrome1 && a.invert == b.invert;
}

template <typename T>
void Map(const T* in, uint8_t* out, size_t begin, size_t end, const uint8_t* table, int32_t min) {
  // Unrolled so that four independent loads are in flight.
  size_t i = begin;
  for (; i + 4 <= end; i += 4) {
    // No bounds are tested here; the caller makes sure that the values lie in the table's range.
    // Widening before the subtraction keeps negative samples right: -1000 with min -1024 gives
    // index 24.
    const int32_t a = int32_t(in[i]) - min, b = int32_t(in[i + 1]) - min;
    const int32_t c = int32_t(in[i + 2]) - min, d = int32_t(in[i + 3]) - min;
    out[i] = table[a];
    out[i + 1] = table[b];
    out[i + 2] = table[c];
    out[i + 3] = table[d];
  }
  for (; i < end; ++i) out[i] = table[int32_t(in[i]) - min];
}

}  // namespace

double ModalityValue(const ImageAttributes& a, int32_t v) {
  if (!a.modalityLut.data.empty()) return a.modalityLut.At(v);
  return v * a.slope + a.intercept;
}

GreyPipeline DefaultPipeline(const ImageAttributes& a, const DecodedFrame& f) {
  GreyPipeline p;
  p.slope = a.slope;
  p.intercept = a.intercept;
  // The pipeline borrows the table from `a`, which must outlive it.
  if (!a.modalityLut.data.empty()) p.modalityLut = &a.modalityLut;
  p.monochrome1 = a.photometric == "MONOCHROME1";
  // The first window with a width of at least 1 wins; narrower ones are passed over. Without one
  // the window is made from the frame's own extremes.
  for (size_t i = 0; i < a.windowWidths.size(); ++i) {
    if (a.windowWidths[i] >= 1) {
      p.center = a.windowCenters[i];
      p.width = a.windowWidths[i];
      return p;
    }
  }
  // A negative slope swaps the ends, so they are put in order afterwards.
  const double x = ModalityValue(a, f.minValue), y = ModalityValue(a, f.maxValue);
  const double lo = std::min(x, y), hi = std::max(x, y);
  // Both ends fall just outside the linear part of the window.
  p.center = (lo + hi + 1) / 2;
  // For lo = 0 and hi = 100 the centre is 50.5 and the width 100, so the linear part runs from 0.5
  // to 99.5, with 0 black and 100 white. The minimum of 1 keeps a frame of one single value from
  // giving width 0.
  p.width = std::max(1.0, hi - lo);
  return p;
}

void PaletteToRgb(const ImageAttributes& a, const DecodedFrame& f, std::vector<uint8_t>& rgb) {
  const size_t n = f.PixelCount();
  rgb.resize(n * 3);
  for (size_t i = 0; i < n; ++i) {
    const int32_t v = f.ValueAt(i);
    for (int c = 0; c < 3; ++c) {
      const uint16_t e = a.palette[c].At(v);
      // Entries of more than 8 bits give their high byte: 0xAB12 becomes 0xAB.
      rgb[i * 3 + size_t(c)] = uint8_t(a.palette[c].bits > 8 ? e >> 8 : e);
    }
  }
}

uint8_t WindowLevel(double x, double c, double w) {
  // A width of 1 or less is a plain step, which also keeps w - 1 below from being zero. With c =
  // 40 and w = 400 the linear part runs from -160 to 239, and x = 40 gives 127.82, rounded to 128.
  if (w <= 1) return x > c - 0.5 ? 255 : 0;
  const double low = c - 0.5 - (w - 1) / 2, high = c - 0.5 + (w - 1) / 2;
  if (x <= low) return 0;
  if (x > high) return 255;
  const double y = ((x - (c - 0.5)) / (w - 1) + 0.5) * 255;
  return y <= 0 ? 0 : y >= 255 ? 255 : uint8_t(y + 0.5);
}

bool GreyLut::Prepare(const GreyPipeline& p, int32_t minValue, int32_t maxValue) {
  // False means that the table on hand still fits; true means that it was rebuilt.
  if (m_valid && m_min == minValue && m_max == maxValue && SamePipeline(p, m_key)) return false;
  m_key = p;
  m_min = minValue;
  m_max = maxValue < minValue ? minValue : maxValue;
  // Counted in 64 bits, as the span of two 32-bit values can exceed 32 bits; the loop variable
  // below is 64 bits wide so that it can pass the largest m_max.
  m_table.resize(size_t(int64_t(m_max) - m_min + 1));
  // MONOCHROME1 and a requested inversion cancel each other out.
  const bool flip = p.monochrome1 != p.invert;
  const double voiTop = p.voiLut ? double((1u << p.voiLut->bits) - 1) : 1;
  for (int64_t v = m_min; v <= m_max; ++v) {
    const double m = p.modalityLut ? double(p.modalityLut->At(v)) : v * p.slope + p.intercept;
    uint8_t y;
    if (p.voiLut) {
      // floor(m + 0.5) rounds negative values the same way as positive ones, where a bare cast
      // would cut towards zero.
      const double e = p.voiLut->At(int64_t(std::floor(m + 0.5)));
      const double g = e * 255 / voiTop;
      y = g >= 255 ? 255 : uint8_t(g + 0.5);
    } else {
      y = WindowLevel(m, p.center, p.width);
    }
    m_table[size_t(v - m_min)] = flip ? uint8_t(255 - y) : y;
  }
  m_valid = true;
  ++m_builds;
  // Has to follow the filling of m_table, which the ramp is compared with.
  PrepareRamp(p, flip);
  return true;
}

void GreyLut::PrepareRamp(const GreyPipeline& p, bool flip) {
  // Cleared first, so that the early returns leave Apply on the table.
  m_linear = false;
  if (p.voiLut || p.modalityLut || !(p.width > 1) || p.slope == 0 || !GreyRampAvailable()) return;
  // Between the window's ends the grey level is round(x * 255 / (w - 1) + const) of the modality
  // value x = v * slope + intercept. Counted from a stored value near the centre, the products
  // stay small and single precision keeps far more digits than the steps of the table need.
  const double k = 255 / (p.width - 1);
  const double centre = std::floor((p.center - p.intercept) / p.slope + 0.5);
  // Clamped as a double before the cast, since a centre far outside the stored values might not
  // fit an int32_t.
  const int32_t origin = int32_t(std::min<double>(m_max, std::max<double>(m_min, centre)));
  GreyRamp ramp;
  ramp.origin = origin;
  ramp.slope = float(p.slope * k);
  // WindowLevel's 0.5 * 255 and its rounding 0.5 together make the 128, so the kernel can simply
  // truncate. For centre 40, width 400, slope 1, intercept 0 and origin 40, the offset is 0.5 *
  // 255 / 399 + 128 = 128.32, which gives 128 as WindowLevel does.
  ramp.offset = float((origin * p.slope + p.intercept - p.center + 0.5) * k + 128);
  ramp.flip = flip ? 0xFF : 0;
  // Used only when it gives the table's level for every value of the range, by the same kernel.
  m_rampCheck.resize(m_table.size());
  for (size_t i = 0; i < m_rampCheck.size(); ++i) m_rampCheck[i] = m_min + int32_t(i);
  std::vector<uint8_t> levels(m_table.size());
  GreyRampApply(ramp, RampInput::Int32, m_rampCheck.data(), levels.data(), 0, levels.size());
  // One differing level is enough to drop the ramp; the table then stays in use.
  if (levels != m_table) return;
  m_ramp = ramp;
  m_linear = true;
}

uint8_t GreyLut::Lookup(int32_t v) const {
  if (m_table.empty()) return 0;
  if (v < m_min) v = m_min;
  if (v > m_max) v = m_max;
  return m_table[size_t(v - m_min)];
}

void GreyLut::Apply(const DecodedFrame& f, uint8_t* out) const {
  const size_t n = f.PixelCount();
  // The slow way clamps through Lookup, so values outside the prepared range take the level of the
  // nearest end. Past this point the loops index without tests and rely on the frame's minValue
  // and maxValue being true bounds.
  if (m_table.empty() || f.colour || f.minValue < m_min || f.maxValue > m_max) {
    for (size_t i = 0; i < n; ++i) out[i] = Lookup(f.ValueAt(i));
    return;
  }
  if (m_linear && f.bytesPerSample == 2) {
    // About 20 times faster than the table loop here: threads only pay off on large frames.
    const GreyRamp ramp = m_ramp;
    const RampInput kind = f.isSigned ? RampInput::Int16 : RampInput::Uint16;
    const void* in = f.samples.data();
    ParallelFor(n, size_t(1) << 19, [&](size_t b, size_t e) { GreyRampApply(ramp, kind, in, out, b, e); });
    return;
  }
  const uint8_t* table = m_table.data();
  const int32_t min = m_min;
  const void* in = f.samples.data();
  const bool wide = f.bytesPerSample == 2, sign = f.isSigned;
  ParallelFor(n, 1 << 15, [&](size_t b, size_t e) {
    if (wide && sign)
      Map(static_cast<const int16_t*>(in), out, b, e, table, min);
    else if (wide)
      Map(static_cast<const uint16_t*>(in), out, b, e, table, min);
    else if (sign)
      Map(static_cast<const int8_t*>(in), out, b, e, table, min);
    else
      Map(static_cast<const uint8_t*>(in), out, b, e, table, min);
  });
}

}  // namespace radix
