// Saving drawn images as BMP or JPEG files, and the process-wide settings.
#include <radix/CDicomImage.h>

#include <radix/PixelCore.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <gdi/Gdi.h>

#include "DibHeader.h"
#include "JpegFile.h"

namespace {

// One set for the whole process. The setters and getters below hold the mutex while they touch it;
// it is not recursive, so none of them may call another while holding it.
struct Settings {
  std::mutex mutex;
  BOOL registerInMain = FALSE;
  // The colours the viewer sets at start, for callers that set none.
  std::array<COLORREF, 16> overlay{0x000000, 0xFF8000, 0xFFFF80, 0x80FF00, 0x80FFFF, 0x80FFFF,
                                   0x80FFFF, 0x80FF00, 0x00FF80, 0,        0,        0,
                                   0,        0xFF8080, 0xFF8080, 0};
  BOOL autoColour = FALSE;
  int fontSize = 12;
  CString textBackground = "0";
  int displayBuffer = 0;
  Settings() { overlay.fill(RGB(255, 255, 0)); }
};
// Built on the first call, which C++ makes thread-safe, so no start-up order has to be kept.
Settings& Global() {
  static Settings s;
  return s;
}

// Low byte first, as BMP requires whatever the machine's byte order: 0x0B13 is written as 13 0B.
void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// Expects 24-bit rows, bottom row first, each padded to stride bytes; the positive height in the
// header announces that order. The pixels start at 54, after 14 bytes of file header and 40 of
// picture header, so a 1 x 1 picture with stride 4 makes 58 bytes.
bool WriteBmp(const CString& path, int w, int h, const std::vector<uint8_t>& bottomUp, size_t stride) {
  std::vector<uint8_t> head;
  const uint32_t image = uint32_t(stride * size_t(h));
  head.push_back('B');
  head.push_back('M');
  Put32(head, 54 + image);
  Put32(head, 0);
  Put32(head, 54);
  Put32(head, 40);
  Put32(head, uint32_t(w));
  Put32(head, uint32_t(h));
  Put16(head, 1);
  Put16(head, 24);
  Put32(head, 0);
  Put32(head, image);
  Put32(head, 2835);
  Put32(head, 2835);
  Put32(head, 0);
  Put32(head, 0);
  FILE* f = std::fopen(path.GetString(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size() &&
                  std::fwrite(bottomUp.data(), 1, bottomUp.size(), f) == bottomUp.size();
  // Closing flushes the last buffered bytes and can fail too, for instance on a full disk, so it
  // counts towards success.
  if (std::fclose(f) == 0 && ok) return true;
  std::remove(path.GetString());  // no part of a picture is left
  return false;
}

}  // namespace

// The path's extension picks the format: .jpg or .jpeg in either case gives JPEG, anything else
// BMP. The bitmap must not be selected into a DC, as GetDIBits requires.
BOOL CDicomImage::SaveImage(HBITMAP hBitmap, CString strPath) {
  if (!hBitmap || strPath.IsEmpty()) return FALSE;
  BITMAP bm{};
  if (!::GetObject(hBitmap, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return FALSE;
  const int w = bm.bmWidth, h = bm.bmHeight;
  BITMAPINFO bmi = radix::DibHeader(w, h, 24);
  // DIB rows are padded to a multiple of four bytes: a width of 5 needs 15 and takes 16.
  const size_t stride = (size_t(w) * 3 + 3) / 4 * 4;
  std::vector<uint8_t> bits(stride * size_t(h));
  HDC screen = ::CreateCompatibleDC(nullptr);
  const int lines = ::GetDIBits(screen, hBitmap, 0, UINT(h), bits.data(), &bmi, DIB_RGB_COLORS);
  ::DeleteDC(screen);
  if (lines != h) return FALSE;
  // Without a dot ReverseFind gives -1, so the whole path stands as the extension, matches neither
  // JPEG name and ends as BMP.
  CString ext = strPath.Mid(std::max(0, strPath.ReverseFind('.')));
  ext.MakeLower();
  const bool jpeg = ext == ".jpg" || ext == ".jpeg";
  return (jpeg ? radix::WriteJpegFile(strPath.GetString(), w, h, bits.data(), stride)
               : WriteBmp(strPath, w, h, bits, stride))
             ? TRUE
             : FALSE;
}

// Draws the image through ShowImage into an off-screen bitmap and saves that, so the file shows
// what the screen would. Returns 1 on success, otherwise 0.
int CDicomImage::SaveFile(CString strPath, int nType, CRect* pRect, CImageParam* pParam) {
  if (strPath.IsEmpty() || (nType != IMAGE_TYPE_BMP && nType != IMAGE_TYPE_JPEG)) return 0;
  const int cols = GetColumns(), rows = GetRows();
  if (cols < 1 || rows < 1) return 0;
  const CRect inclusive = pRect ? *pRect : CRect(0, 0, cols - 1, rows - 1);
  // Right and bottom belong to the rectangle, hence the + 1: (10, 20, 109, 69) is 100 by 50
  // pixels.
  const int w = inclusive.right - inclusive.left + 1, h = inclusive.bottom - inclusive.top + 1;
  // The product is taken in 64 bits so that it cannot overflow before it is compared with the
  // limit.
  if (w < 1 || h < 1 || int64_t(w) * h > (int64_t(1) << 28)) return 0;
  CImageParam param = pParam ? *pParam : m_param;
  if (!pParam) param.m_fScale = 0;
  // Drawn at the bitmap's origin: the rectangle moved there.
  const CRect target(0, 0, w, h);
  // With a scale set, the centre moves with the rectangle: a centre at 60 and a left edge at 10
  // give 50. With a scale of 0 it is left alone.
  if (param.m_fScale > 0) {
    param.m_nCenterX -= inclusive.left;
    param.m_nCenterY -= inclusive.top;
  }
  HDC memory = ::CreateCompatibleDC(nullptr);
  const BITMAPINFO bmi = radix::DibHeader(w, h, 32);
  void* pixels = nullptr;
  HBITMAP bitmap = memory ? ::CreateDIBSection(memory, &bmi, DIB_RGB_COLORS, &pixels, nullptr, 0) : nullptr;
  if (!memory || !bitmap) {
    if (bitmap) ::DeleteObject(bitmap);
    if (memory) ::DeleteDC(memory);
    return 0;
  }
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  CDC dc;
  dc.Attach(memory);
  const BOOL shown = ShowImage(&dc, &target, &param);
  // The wrapper gives up the handle, which is deleted by hand below. The bitmap is taken out of
  // the DC first, so that SaveImage can read it.
  dc.Detach();
  ::SelectObject(memory, old);
  ::DeleteDC(memory);
  // The type asked for wins over the path's extension.
  CString path = strPath;
  BOOL saved = FALSE;
  if (shown) {
    CString ext = path.Mid(std::max(0, path.ReverseFind('.')));
    ext.MakeLower();
    const bool jpegName = ext == ".jpg" || ext == ".jpeg";
    // SaveImage goes by the extension, so this asks whether the name already leads to the wanted
    // type. JPEG under "a.bmp" does not: it is written as "a.bmp.jpg" and then renamed.
    if ((nType == IMAGE_TYPE_JPEG) == jpegName) {
      saved = SaveImage(bitmap, path);
    } else {
      // Written under a name of the right type, then moved to the name asked for.
      const CString temp = path + (nType == IMAGE_TYPE_JPEG ? ".jpg" : ".bmp");
      saved = SaveImage(bitmap, temp) && std::rename(temp.GetString(), path.GetString()) == 0;
    }
  }
  ::DeleteObject(bitmap);
  return saved ? 1 : 0;
}

void CDicomImage::SetIsRegisterCodecsInMain(BOOL bMain) {
  std::lock_guard<std::mutex> lock(Global().mutex);
  Global().registerInMain = bMain;
}
BOOL CDicomImage::GetIsRegisterCodecsInMain() {
  std::lock_guard<std::mutex> lock(Global().mutex);
  return Global().registerInMain;
}
// DCMTK's decoders stay registered for the process: other threads may be decoding.
void CDicomImage::DoRegisterCodecs() { radix::RegisterCodecs(); }
void CDicomImage::DoUnRegisterCodecs() { radix::UnregisterCodecs(); }
// Records the size and reserves no memory here. Zero or less is refused and leaves the earlier
// value.
BOOL CDicomImage::AllocDisplayBuffer(int nSize) {
  if (nSize <= 0) return FALSE;
  std::lock_guard<std::mutex> lock(Global().mutex);
  Global().displayBuffer = nSize;
  return TRUE;
}
void CDicomImage::ReleaseDisplayBuffer() {
  std::lock_guard<std::mutex> lock(Global().mutex);
  Global().displayBuffer = 0;
}
int CDicomImage::GetDisplayBufferSize() {
  std::lock_guard<std::mutex> lock(Global().mutex);
  return Global().displayBuffer;
}
void CDicomImage::CreateLock() {}
void CDicomImage::DeleteLock() {}

// Kinds run from 0 to 15; others are ignored here, and GetOverlayColor answers 0 for them.
void CDicomImage::SetOverlayColor(int nKind, COLORREF color) {
  if (nKind < 0 || nKind >= 16) return;
  std::lock_guard<std::mutex> lock(Global().mutex);
  Global().overlay[size_t(nKind)] = color;
}
// BuildLocalizer reaches this through ParseColour while holding its image's lock. Code holding the
// settings mutex must therefore not wait for an image's lock.
COLORREF CDicomImage::GetOverlayColor(int nKind) {
  if (nKind < 0 || nKind >= 16) return 0;
  std::lock_guard<std::mutex> lock(Global().mutex);
  return Global().overlay[size_t(nKind)];
}
void CDicomImage::SetOverlayAutoColor(BOOL bAuto) {
  std::lock_guard<std::mutex> lock(Global().mutex);
  Global().autoColour = bAuto;
}
BOOL CDicomImage::GetOverlayAutoColor() {
  std::lock_guard<std::mutex> lock(Global().mutex);
  return Global().autoColour;
}
void CDicomImage::SetOverlayFontSize(int nSize) {
  std::lock_guard<std::mutex> lock(Global().mutex);
  // Sizes from 1 to 499 are taken; others leave the current size in place.
  if (nSize > 0 && nSize < 500) Global().fontSize = nSize;
}
int CDicomImage::GetOverlayFontSize() {
  std::lock_guard<std::mutex> lock(Global().mutex);
  return Global().fontSize;
}
void CDicomImage::SetOverlayTextBKColor(CString strColor) {
  std::lock_guard<std::mutex> lock(Global().mutex);
  Global().textBackground = strColor;
}
CString CDicomImage::GetOverlayTextBKColor() {
  std::lock_guard<std::mutex> lock(Global().mutex);
  return Global().textBackground;
}
