// Drawing of CDicomImage: grey levels through the window table, placed by the view parameters
// into a 32-bit picture of the rectangle, which goes to the DC in one blit.
//
// Placements are quarter turns and mirrors, so each output column maps to one source column
// (or row) and each output row to one source row (or column): both are tabulated once per draw.
// Smoothing blends along the output row first, then between two such blended source rows: each
// source row is blended once per piece of output rows and kept while output rows use it, and the
// blend between rows runs on whole rows (DrawRows.h), without branches.
#include <radix/CDicomImage.h>

#include <radix/PixelCore.h>

#include <algorithm>
#include <cmath>

#include <gdi/Gdi.h>

#include "DibHeader.h"
#include "DrawRows.h"
#include "Placement.h"

namespace {

int g_zoomInPixelMode = 0;

// One output axis: for each output pixel the offsets of its two neighbouring source samples
// (in samples) and the weight of the second (0..256); -1 outside the image.
struct AxisMap {
  std::vector<int32_t> first, second;
  std::vector<uint16_t> weight;
};

// Source coordinate u = start + t * step for output pixel t, on a source axis of n samples whose
// neighbours lie `stride` samples apart.
void MapAxis(size_t count, double start, double step, int n, int32_t stride, bool smooth, AxisMap& m) {
  m.first.assign(count, -1);
  m.second.assign(count, -1);
  m.weight.assign(count, 0);
  for (size_t t = 0; t < count; ++t) {
    const double u = start + double(t) * step;
    if (u < -0.5 || u >= n - 0.5) continue;
    if (!smooth) {
      const int i = std::min(n - 1, std::max(0, int(std::floor(u + 0.5))));
      m.first[t] = m.second[t] = i * stride;
      continue;
    }
    const double c = std::min(double(n - 1), std::max(0.0, u));
    const int i = int(std::floor(c));
    const int j = std::min(n - 1, i + 1);
    m.first[t] = i * stride;
    m.second[t] = j * stride;
    m.weight[t] = uint16_t(std::lround((c - i) * 256));
  }
}

using radix::Mix;

// The output columns that fall in the image, [begin, end): one run, as the mapping is linear.
void InsideRun(const AxisMap& m, int& begin, int& end) {
  const int n = int(m.first.size());
  begin = 0;
  while (begin < n && m.first[size_t(begin)] < 0) ++begin;
  end = begin;
  while (end < n && m.first[size_t(end)] >= 0) ++end;
}

// Where in the run [begin, end) each column's second sample is the next one in memory (the
// output row runs along the source rows, away from their last column): [pairBegin, pairEnd).
void PairRun(const AxisMap& m, int begin, int end, int& pairBegin, int& pairEnd) {
  auto pair = [&](int x) { return m.second[size_t(x)] == m.first[size_t(x)] + 1; };
  pairBegin = begin;
  while (pairBegin < end && !pair(pairBegin)) ++pairBegin;
  pairEnd = pairBegin;
  while (pairEnd < end && pair(pairEnd)) ++pairEnd;
}

struct Run {
  int begin, end;          // columns inside the image
  int pairBegin, pairEnd;  // of them, those blended with the next sample in memory
};

// One source row (offset `row` in samples) blended along the output row for the columns of the
// run: grey levels, or three interleaved samples a pixel.
void BlendAlong(radix::RowKernel kernel, const uint8_t* src, int32_t row, const AxisMap& across,
                const Run& run, int channels, uint8_t* out) {
  const int32_t* c0 = across.first.data();
  const int32_t* c1 = across.second.data();
  const uint16_t* wx = across.weight.data();
  if (channels == 1) {
    const uint8_t* s = src + row;
    for (int x = run.begin; x < run.pairBegin; ++x) out[x] = uint8_t(Mix(s[c0[x]], s[c1[x]], wx[x]));
    radix::BlendPairs(kernel, s, c0 + run.pairBegin, wx + run.pairBegin, out + run.pairBegin,
                      size_t(run.pairEnd - run.pairBegin));
    for (int x = run.pairEnd; x < run.end; ++x) out[x] = uint8_t(Mix(s[c0[x]], s[c1[x]], wx[x]));
    return;
  }
  const int begin = run.begin, end = run.end;
  const uint8_t* s = src + size_t(row) * 3;
  for (int x = begin; x < end; ++x) {
    const uint8_t* p = s + size_t(c0[x]) * 3;
    const uint8_t* q = s + size_t(c1[x]) * 3;
    const uint32_t w = wx[x];
    out[3 * x] = uint8_t(Mix(p[0], q[0], w));
    out[3 * x + 1] = uint8_t(Mix(p[1], q[1], w));
    out[3 * x + 2] = uint8_t(Mix(p[2], q[2], w));
  }
}

// Two source rows blended along the output row, kept while consecutive output rows use them.
class RowCache {
 public:
  RowCache(radix::RowKernel kernel, const uint8_t* src, const AxisMap& across, const Run& run, int channels)
      : m_kernel(kernel), m_src(src), m_across(across), m_run(run), m_channels(channels) {
    const size_t size = m_across.first.size() * size_t(channels);
    for (auto& slot : m_slots) {
      slot.bytes.resize(size);
      slot.row = -1;
    }
  }
  // The blended source row `row`, without giving up the slot of `keep`.
  const uint8_t* Get(int32_t row, int32_t keep) {
    for (auto& slot : m_slots)
      if (slot.row == row) return slot.bytes.data();
    Slot& slot = m_slots[0].row == keep ? m_slots[1] : m_slots[0];
    slot.row = row;
    BlendAlong(m_kernel, m_src, row, m_across, m_run, m_channels, slot.bytes.data());
    return slot.bytes.data();
  }

 private:
  struct Slot {
    std::vector<uint8_t> bytes;
    int32_t row;
  };
  radix::RowKernel m_kernel;
  const uint8_t* m_src;
  const AxisMap& m_across;
  Run m_run;
  int m_channels;
  Slot m_slots[2];
};

}  // namespace

const uint8_t* CDicomImage::GreyDisplay(const CImageParam& param) {
  radix::DecodedFrame* f = Current();
  if (!f || f->colour || !m_attributes) return nullptr;
  radix::GreyPipeline p = radix::DefaultPipeline(*m_attributes, *f);
  const int lut = m_info.m_nCurrentLUT;
  if (lut > 0 && size_t(lut) <= m_attributes->voiLuts.size())
    p.voiLut = &m_attributes->voiLuts[size_t(lut) - 1];
  EffectiveWindow(param, p.center, p.width);
  p.invert = param.m_nInverse != 0;
  const bool rebuilt = m_lut->Prepare(p, f->minValue, f->maxValue);
  if (rebuilt || m_nGreyFrame != m_nFrame || m_grey.size() != f->PixelCount()) {
    m_grey.resize(f->PixelCount());
    m_lut->Apply(*f, m_grey.data());
    m_nGreyFrame = m_nFrame;
  }
  return m_grey.data();
}

const uint8_t* CDicomImage::ColourDisplay() {
  radix::DecodedFrame* f = Current();
  if (!f || !m_attributes) return nullptr;
  if (f->colour) return f->samples.data();
  if (!m_attributes->Palette()) return nullptr;
  if (m_nRgbFrame != m_nFrame || m_rgb.size() != f->PixelCount() * 3) {
    radix::PaletteToRgb(*m_attributes, *f, m_rgb);
    m_nRgbFrame = m_nFrame;
  }
  return m_rgb.data();
}

void CDicomImage::ShowError(CDC* pDC, const CRect& rect) {
  pDC->FillSolidRect(&rect, RGB(0, 0, 0));
  const CString text = m_strError.IsEmpty() ? CString("no image") : m_strError;
  CRect box = rect;
  const int oldMode = pDC->SetBkMode(TRANSPARENT);
  const COLORREF oldColour = pDC->SetTextColor(RGB(255, 255, 255));
  pDC->DrawText(text.GetString(), text.GetLength(), &box, DT_CENTER | DT_VCENTER | DT_WORDBREAK);
  pDC->SetTextColor(oldColour);
  pDC->SetBkMode(oldMode);
}

BOOL CDicomImage::ShowImage(CDC* pDC, const CRect* pRect, CImageParam* pParam) {
  if (!pDC || !pDC->GetSafeHdc()) return FALSE;
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  const CImageParam& param = pParam ? *pParam : m_param;
  CRect rect = pRect ? *pRect : param.m_rcDisplay;
  rect.NormalizeRect();
  if (rect.IsRectEmpty()) return FALSE;
  const int w = rect.Width(), h = rect.Height();
  if (int64_t(w) * h > (int64_t(1) << 28)) return FALSE;
  radix::DecodedFrame* f = Current();
  const uint8_t* grey = nullptr;
  const uint8_t* rgb = nullptr;
  if (f && m_attributes) {
    if (m_attributes->Monochrome())
      grey = GreyDisplay(param);
    else
      rgb = ColourDisplay();
  }
  radix::Placement pl;
  if ((!grey && !rgb) || !Place(param, rect, pl)) {
    ShowError(pDC, rect);
    return TRUE;
  }
  // Client pixel (x, y) of the rectangle is the point rect.left + x, rect.top + y.
  double ox, oy, ax, ay, bx, by;
  pl.ToImage(rect.left, rect.top, ox, oy);
  pl.ToImage(rect.left + 1, rect.top, ax, ay);
  pl.ToImage(rect.left, rect.top + 1, bx, by);
  ax -= ox, ay -= oy, bx -= ox, by -= oy;
  const int cols = int(f->columns), rows = int(f->rows);
  const bool smooth = param.m_nInterpolate != 0 && !(g_zoomInPixelMode && pl.scale > 1);
  AxisMap across, down;
  // Either output x runs along the source rows (no turn or a half turn) or along its columns.
  if (std::fabs(ax) > std::fabs(ay)) {
    MapAxis(size_t(w), ox, ax, cols, 1, smooth, across);
    MapAxis(size_t(h), oy, by, rows, cols, smooth, down);
  } else {
    MapAxis(size_t(w), oy, ay, rows, cols, smooth, across);
    MapAxis(size_t(h), ox, bx, cols, 1, smooth, down);
  }
  // Reused from draw to draw: a fresh buffer of a view's size costs more in page faults than
  // the drawing itself.
  static thread_local std::vector<uint32_t> out;
  if (out.size() < size_t(w) * size_t(h)) out.resize(size_t(w) * size_t(h));
  if (out.capacity() > size_t(w) * size_t(h) * 4) {
    out.clear();
    out.shrink_to_fit();
    out.resize(size_t(w) * size_t(h));
  }
  // The workers below have buffers of their own under the same name.
  uint32_t* const pixels = out.data();
  const int32_t* firstColumn = across.first.data();
  Run run;
  InsideRun(across, run.begin, run.end);
  PairRun(across, run.begin, run.end, run.pairBegin, run.pairEnd);
  const int begin = run.begin, end = run.end;
  const bool perPixel = radix::CurrentDrawPath() == radix::DrawPath::PerPixel;
  const radix::RowKernel kernel = radix::BestRowKernel();
  // Where every weight is 0 (scale 1 with the pixels landing exactly) smoothing changes nothing,
  // and where the columns are consecutive samples a row is a run of memory.
  auto unweighted = [](const AxisMap& m) {
    return std::all_of(m.weight.begin(), m.weight.end(), [](uint16_t v) { return v == 0; });
  };
  const bool sampled = !smooth || (!perPixel && unweighted(across) && unweighted(down));
  bool consecutive = !perPixel && begin < end;
  for (int x = begin + 1; consecutive && x < end; ++x) consecutive = firstColumn[x] == firstColumn[x - 1] + 1;
  // Waking workers costs more than a small view's rows: smoothed pieces of 2^17 pixels or more
  // (a 512 x 512 view on two threads, a screen-sized one on up to ten), copied rows of 2^19.
  const size_t rowsPerPiece =
      std::max<size_t>(8, (size_t(1) << (sampled && consecutive ? 19 : 17)) / size_t(w));
  radix::ParallelFor(size_t(h), rowsPerPiece, [&](size_t y0, size_t y1) {
    if (grey && sampled) {
      // The common case on its own: one source sample a pixel.
      for (size_t y = y0; y < y1; ++y) {
        uint32_t* d = pixels + y * size_t(w);
        const int32_t r0 = down.first[y];
        if (r0 < 0) {
          std::fill(d, d + w, 0xFF000000u);
          continue;
        }
        const uint8_t* row = grey + r0;
        if (consecutive) {
          std::fill(d, d + begin, 0xFF000000u);
          std::fill(d + end, d + w, 0xFF000000u);
          const uint8_t* from = row + firstColumn[begin];
          radix::BlendGreyPixels(kernel, from, from, 0, d + begin, size_t(end - begin));
          continue;
        }
        for (int x = 0; x < w; ++x) {
          const int32_t c = firstColumn[x];
          d[x] = c < 0 ? 0xFF000000u : 0xFF000000u | 0x010101u * row[c];
        }
      }
      return;
    }
    if (perPixel) {
      // Each pixel from its four source samples: the reference the rows below equal.
      for (size_t y = y0; y < y1; ++y) {
        uint32_t* d = pixels + y * size_t(w);
        const int32_t r0 = down.first[y], r1 = down.second[y];
        if (r0 < 0) {
          std::fill(d, d + w, 0xFF000000u);
          continue;
        }
        const uint32_t wy = down.weight[y];
        for (int x = 0; x < w; ++x) {
          const int32_t c0 = across.first[size_t(x)];
          if (c0 < 0) {
            d[x] = 0xFF000000u;
            continue;
          }
          const int32_t c1 = across.second[size_t(x)];
          const uint32_t wx = across.weight[size_t(x)];
          if (grey) {
            const uint32_t g =
                Mix(Mix(grey[r0 + c0], grey[r0 + c1], wx), Mix(grey[r1 + c0], grey[r1 + c1], wx), wy);
            d[x] = 0xFF000000u | g << 16 | g << 8 | g;
          } else {
            uint32_t c[3];
            for (int k = 0; k < 3; ++k) {
              const uint8_t* s = rgb + k;
              c[k] = Mix(Mix(s[(r0 + c0) * 3], s[(r0 + c1) * 3], wx),
                         Mix(s[(r1 + c0) * 3], s[(r1 + c1) * 3], wx), wy);
            }
            d[x] = 0xFF000000u | c[0] << 16 | c[1] << 8 | c[2];
          }
        }
      }
      return;
    }
    const int channels = grey ? 1 : 3;
    RowCache cache(kernel, grey ? grey : rgb, across, run, channels);
    // Colour rows are blended into bytes first, then packed.
    static thread_local std::vector<uint8_t> blended;
    if (!grey && blended.size() < size_t(w) * 3) blended.resize(size_t(w) * 3);
    for (size_t y = y0; y < y1; ++y) {
      uint32_t* d = pixels + y * size_t(w);
      const int32_t r0 = down.first[y], r1 = down.second[y];
      if (r0 < 0 || begin >= end) {
        std::fill(d, d + w, 0xFF000000u);
        continue;
      }
      std::fill(d, d + begin, 0xFF000000u);
      std::fill(d + end, d + w, 0xFF000000u);
      const uint32_t wy = down.weight[y];
      const uint8_t* a = cache.Get(r0, r1);
      const uint8_t* b = wy ? cache.Get(r1, r0) : a;
      const size_t n = size_t(end - begin);
      if (grey) {
        radix::BlendGreyPixels(kernel, a + begin, b + begin, wy, d + begin, n);
        continue;
      }
      uint8_t* c = blended.data();
      radix::BlendBytes(kernel, a + 3 * begin, b + 3 * begin, wy, c, 3 * n);
      for (size_t x = 0; x < n; ++x)
        d[size_t(begin) + x] =
            0xFF000000u | uint32_t(c[3 * x]) << 16 | uint32_t(c[3 * x + 1]) << 8 | c[3 * x + 2];
    }
  });
  const BITMAPINFO bmi = radix::DibHeader(w, -h, 32);
  const int drawn = ::SetDIBitsToDevice(pDC->GetSafeHdc(), rect.left, rect.top, DWORD(w), DWORD(h), 0, 0, 0,
                                        UINT(h), pixels, &bmi, DIB_RGB_COLORS);
  DrawLayers(pDC, rect, param);
  return drawn > 0 ? TRUE : FALSE;
}

void CDicomImage::SetUseZoomInPixelMode(int nMode) { g_zoomInPixelMode = nMode; }
int CDicomImage::GetUseZoomInPixelMode() { return g_zoomInPixelMode; }
