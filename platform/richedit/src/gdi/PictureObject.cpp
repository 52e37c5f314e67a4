/*
 * Wraps a GDI bitmap as an object that sits in rich text, draws it stretched into a rectangle, and
 * converts it to and from a packed DIB, a header followed directly by pixel rows. The object owns
 * the bitmap handle until its destructor runs, and the size read in the constructor decides
 * whether drawing and export do anything. EnablePictureStreaming installs the conversion functions
 * in global hooks.
 */
#include <richedit/PictureObject.h>

#include <gdi/GdiApi.h>

namespace richedit {

PictureObject::PictureObject(HBITMAP bitmap) : bitmap_(bitmap) {
  BITMAP bm;
  memset(&bm, 0, sizeof bm);
  if (bitmap_ && GetObject(bitmap_, sizeof bm, &bm))
    size_ = SIZE{bm.bmWidth, bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight};
}

PictureObject::~PictureObject() {
  if (bitmap_) DeleteObject(bitmap_);
}

void PictureObject::Draw(HDC hdc, const RECT& rc) const {
  if (!bitmap_ || size_.cx <= 0 || size_.cy <= 0) return;
  HDC mem = CreateCompatibleDC(hdc);
  if (!mem) return;
  HGDIOBJ old = SelectObject(mem, bitmap_);
  StretchBlt(hdc, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, mem, 0, 0, size_.cx, size_.cy,
             SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
}

// Asks GDI for 32-bit rows whatever the bitmap's own depth, so rows need no padding: 10 by 5
// pixels give 40 bytes a row, 200 of pixels and 240 with the header.
std::string PictureObject::Dib() const {
  if (!bitmap_ || size_.cx <= 0 || size_.cy <= 0) return std::string();
  BITMAPINFO bmi;
  memset(&bmi, 0, sizeof bmi);
  BITMAPINFOHEADER& h = bmi.bmiHeader;
  h.biSize = sizeof h;
  h.biWidth = size_.cx;
  h.biHeight = size_.cy;
  h.biPlanes = 1;
  h.biBitCount = 32;
  h.biCompression = BI_RGB;
  const size_t rowBytes = static_cast<size_t>(size_.cx) * 4;
  h.biSizeImage = static_cast<DWORD>(rowBytes * size_.cy);
  std::string out(sizeof h + h.biSizeImage, '\0');
  HDC dc = CreateCompatibleDC(nullptr);
  int rows = GetDIBits(dc, bitmap_, 0, static_cast<UINT>(size_.cy), &out[sizeof h], &bmi, DIB_RGB_COLORS);
  if (dc) DeleteDC(dc);
  // A short count means GDI copied only some rows or none, so the result is empty rather than a
  // partial picture.
  if (rows != size_.cy) return std::string();
  memcpy(&out[0], &h, sizeof h);
  return out;
}

std::shared_ptr<EmbeddedObject> PictureObject::FromDib(const std::string& dib) {
  BITMAPINFOHEADER h;
  if (dib.size() < sizeof h) return nullptr;
  memcpy(&h, dib.data(), sizeof h);
  const LONG width = h.biWidth;
  const LONG height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  if (h.biSize < sizeof h || h.biSize > dib.size() || width <= 0 || height <= 0 || width > 16384 ||
      height > 16384 || (h.biBitCount != 24 && h.biBitCount != 32) || h.biCompression != BI_RGB) {
    return nullptr;
  }
  // Rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits take 15 bytes, and (15 + 3) & ~3
  // gives 16.
  const size_t rowBytes = (static_cast<size_t>(width) * h.biBitCount / 8 + 3) & ~static_cast<size_t>(3);
  // The subtraction cannot wrap, because biSize was checked against the string's size above.
  if (dib.size() - h.biSize < rowBytes * static_cast<size_t>(height)) return nullptr;
  BITMAPINFO bmi;
  memset(&bmi, 0, sizeof bmi);
  // The sign of biHeight is copied too, so top-down rows stay top-down, while the byte count uses
  // the absolute height.
  bmi.bmiHeader = h;
  // A longer header is cut down to the basic one here, but the pixels still start at offset
  // h.biSize.
  bmi.bmiHeader.biSize = sizeof h;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) return nullptr;
  memcpy(bits, dib.data() + h.biSize, rowBytes * static_cast<size_t>(height));
  return std::make_shared<PictureObject>(bitmap);
}

void EnablePictureStreaming() {
  SetDibObjectFactory(&PictureObject::FromDib);
  SetImageDibConverter(&ImageToDib);
}

PictureObject* CreatePictureObject(LPCSTR bmpPath) {
  if (!bmpPath) return nullptr;
  HBITMAP bitmap = LoadBitmapFile(bmpPath);
  return bitmap ? new PictureObject(bitmap) : nullptr;
}

}  // namespace richedit
