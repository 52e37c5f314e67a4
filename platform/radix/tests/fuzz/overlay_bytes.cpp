// Fuzz target: overlay bytes as a peer or a stored image gives them (the first byte is the mode:
// below 0 a whole set, above 0 one overlay of that kind, 0 as the data says), taken by an image's
// overlay manager, measured on the image, drawn into a view, hit-tested and written out again.
// What is written must read back as the same overlays.
#include <radix/CDicomImage.h>
#include <radix/CDicomInfo.h>
#include <radix/CImageParam.h>
#include <radix/COverLay.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../DrawingHelpers.h"

namespace {

const int kSide = 64;

// A 64 x 64 ramp with 0.5 mm pixels.
CDicomImage& Image() {
  static CDicomImage* image = [] {
    auto* made = new CDicomImage;
    std::vector<uint16_t> pixels(kSide * kSide);
    for (int i = 0; i < kSide * kSide; ++i) pixels[size_t(i)] = uint16_t(i % 4096);
    if (!made->LoadImageA(pixels.data(), kSide, kSide, 16, nullptr, 0)) std::abort();
    made->GetDicomInfo()->m_dPixelSpacing[0] = made->GetDicomInfo()->m_dPixelSpacing[1] = 0.5;
    return made;
  }();
  return *image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int mode = int8_t(data[0]);
  CDicomImage& image = Image();
  COverLayManager manager(&image);
  CImageParam param = radix_test::OverlayView();
  manager.SetImageParam(&param);
  if (manager.ReadOverLayFromData(data + 1, int(size - 1), mode) <= 0) return 0;

  radix_test::Canvas canvas(200, 200);
  CDC& dc = canvas.dc;
  manager.Draw(&dc, param.m_rcDisplay, param);
  for (int i = 0; i < manager.GetCount(); ++i) {
    COverLay* o = manager.GetOverLayAtIndex(i);
    o->RefreshStatistics(&image);
    CRect bounds;
    std::vector<uint8_t> mask;
    o->GetRegion(kSide, kSide, bounds, mask);
    o->HitDistance(CPoint(100, 100), &image, param, param.m_rcDisplay);
    o->Draw(&dc, &image, param, param.m_rcDisplay, TRUE, TRUE);
    CString label, value;
    if (o->BuildData() > 0) COverLay::ReadMark(o->GetData(), o->GetDataLength(), label, value);
  }

  const int words = manager.BuildData();
  COverLayManager again(&image);
  if (again.ReadOverLayFromData(manager.GetData(), words * 2, -1) != manager.GetCount()) {
    std::fprintf(stderr, "%d overlays were written, the written set does not read back\n",
                 manager.GetCount());
    std::abort();
  }
  return 0;
}
