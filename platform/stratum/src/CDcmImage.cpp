/*
 * Opens a picture, a video or a DICOM file, keeps one frame current and renders it for saving.
 * OpenFile and OpenMemory reset the object and call Load, which decodes pictures and videos at
 * once but only prepares DICOM frames. m_pixels is a cache: clearing it makes Pixels render or
 * load the frame again, so a change to the DICOM window only has to empty it. SaveAs goes through
 * RenderView, which places the result of Pixels on a background. Inversion, flips and rotation are
 * kept in m_view and handed out by GetViewParam; they do not affect the cached pixels.
 */
#include <stratum/CDcmImage.h>
#include <stratum/CxImage.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <radix/CDicomImage.h>

#include <gdi/Gdi.h>
#include <gdi/SurfaceDC.h>

#include <cairo.h>

#include "ImageAccess.h"
#include "ImageCodecs.h"
#include "Paths.h"
#include "Raster.h"
#include "VideoFrame.h"

using stratum::Bytes;
using stratum::Raster;

namespace {

// Reads the first bytes of a file, enough to recognise a picture format.
bool ReadHead(const std::string& path, uint8_t* head, size_t& size) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  // size goes in as the room in head and comes back as the bytes read, so a shorter file still
  // succeeds with a smaller count.
  size = std::fread(head, 1, size, f);
  std::fclose(f);
  return true;
}

// Copies src into dst with its top-left corner at (x, y) of dst, clipped to dst.
void Blit(const Raster& src, int x, int y, Raster& dst) {
  const int x0 = std::max(0, x), x1 = std::min<int>(dst.width, x + static_cast<int>(src.width));
  const int y0 = std::max(0, y), y1 = std::min<int>(dst.height, y + static_cast<int>(src.height));
  // Without this exit, a source lying wholly to one side would give a negative width, which
  // becomes a huge memcpy length. Rows need no such test because their loop simply does not run.
  if (x0 >= x1) return;
  for (int row = y0; row < y1; ++row)
    std::memcpy(dst.TopRow(row) + x0 * 3, src.TopRow(row - y) + (x0 - x) * 3,
                static_cast<size_t>(x1 - x0) * 3);
}

// Fills from x0, y0 up to but not including x1, y1, clipped to the picture.
void FillBox(Raster& img, int x0, int y0, int x1, int y1, uint8_t r, uint8_t g, uint8_t b) {
  x0 = std::max(0, x0), y0 = std::max(0, y0);
  x1 = std::min<int>(img.width, x1), y1 = std::min<int>(img.height, y1);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      uint8_t* p = img.TopRow(y) + x * 3;
      p[0] = b, p[1] = g, p[2] = r;
    }
}

}  // namespace

// The raster object exists from the start, so the other methods use m_pixels without a null check;
// an empty raster means that nothing is cached.
CDcmImage::CDcmImage() : m_pixels(new Raster) {}
CDcmImage::~CDcmImage() = default;

void CDcmImage::Reset() {
  m_strPath.Empty();
  // Swapping with a temporary gives the memory back, whereas clear would keep the capacity.
  std::vector<BYTE>().swap(m_memory);
  m_pixels->Clear();
  m_dicom.reset();
  m_view = CImageParam();
  m_bResetBoth = m_bLevelChanged = false;
  m_bDicom = m_bVideo = false;
  m_nWidth = m_nHeight = m_nFrames = m_nFrame = 0;
  m_dCenter = m_dWidth = 0;
  m_bOwnWindow = false;
}

BOOL CDcmImage::OpenFile(CString strPath) {
  Reset();
  m_strError.Empty();
  if (strPath.IsEmpty()) return FALSE;
  const std::string path = stratum::NativePath(strPath);
  uint8_t head[16];
  size_t headSize = sizeof head;
  if (!ReadHead(path, head, headSize)) return FALSE;
  m_strPath = strPath;
  m_bVideo = IsVideoExtension(FindExtension(strPath)) != FALSE;
  // DICOM is not recognised by a mark of its own: whatever is neither a video extension nor a
  // known picture format goes to the DICOM reader, which accepts or refuses it.
  m_bDicom = !m_bVideo && stratum::SniffFormat(head, headSize) == stratum::ImageFormat::Unknown;
  if (!Load(0)) {
    const CString error = m_strError;
    Reset();
    m_strError = error;
    return FALSE;
  }
  return TRUE;
}

// Keeps its own copy of the bytes, so the caller may free pData and the picture can be decoded
// again after PixelUnload. Reset has cleared both type flags, so the bytes are decoded as a
// picture, not as DICOM or video.
BOOL CDcmImage::OpenMemory(const BYTE* pData, size_t nSize) {
  Reset();
  m_strError.Empty();
  if (!pData || nSize == 0 || nSize > stratum::kMaxFileBytes) return FALSE;
  m_memory.assign(pData, pData + nSize);
  if (!Load(0)) {
    Reset();
    return FALSE;
  }
  return TRUE;
}

bool CDcmImage::OpenDicom(std::string& error) {
  auto dicom = std::make_unique<CDicomImage>();
  if (!dicom->OpenFile(stratum::NativePath(m_strPath).c_str())) {
    error = dicom->GetErrorText().GetString();
    return false;
  }
  // Its pixels are rendered for the report's pictures as 32-bit surfaces.
  if (!Raster::SizeAllowed(uint64_t(dicom->GetColumns()), uint64_t(dicom->GetRows()), 4))
    return error = "image too large", false;
  // Stored only after the file has opened and its size has passed, so a failed open leaves m_dicom
  // null.
  m_dicom = std::move(dicom);
  return true;
}

// Makes frame the current one, counted from 0. For DICOM the dataset is opened on the first call
// and reused afterwards.
bool CDcmImage::Load(int frame) {
  if (m_bDicom) {
    std::string error;
    if (!m_dicom && !OpenDicom(error)) {
      m_strError = error.c_str();
      return false;
    }
    // The pixels may have been dropped by PixelUnload; they are brought back for the dataset's
    // present frame before any move to another.
    if (!m_dicom->IsPixelLoaded() && !m_dicom->PixelReload(m_dicom->GetCurrentFrame())) {
      m_strError = m_dicom->GetErrorText();
      return false;
    }
    if (frame != m_dicom->GetCurrentFrame() && !m_dicom->SetCurrentFrame(frame)) {
      m_strError = "no such frame";
      return false;
    }
    m_nWidth = m_dicom->GetColumns();
    m_nHeight = m_dicom->GetRows();
    m_nFrames = m_dicom->GetFrameCount();
    m_nFrame = frame;
    // A window set through AdjustBoth stays in force across frames; otherwise the values are taken
    // from the dataset again after each load.
    if (!m_bOwnWindow) {
      m_dCenter = m_dicom->GetWindowCenter();
      m_dWidth = m_dicom->GetWindowWidth();
    }
    // The report's picture of the frame is made when it is first needed.
    m_pixels->Clear();
    return true;
  }
  // Decoding into a local raster leaves the cached pixels, size and frame number as they were when
  // it fails.
  Raster pixels;
  uint32_t frames = 1;
  if (m_bVideo) {
    if (frame != 0 || !stratum::DecodeVideoFrame(stratum::NativePath(m_strPath), pixels)) return false;
  } else {
    Bytes fileBytes;
    const Bytes* source = &m_memory;
    // Bytes from OpenMemory take precedence; without them the file is read again from m_strPath,
    // so it must still be there when a later frame is wanted.
    if (m_memory.empty()) {
      if (!stratum::ReadWholeFile(stratum::NativePath(m_strPath), fileBytes)) return false;
      source = &fileBytes;
    }
    if (!stratum::DecodeImage(source->data(), source->size(), stratum::ImageFormat::Unknown, frame, pixels,
                              &frames))
      return false;
  }
  *m_pixels = std::move(pixels);
  m_nWidth = static_cast<int>(m_pixels->width);
  m_nHeight = static_cast<int>(m_pixels->height);
  m_nFrames = static_cast<int>(frames);
  m_nFrame = frame;
  return true;
}

// Draws the frame with ShowImage onto a surface of the image's own size and copies the result into
// m_pixels. Only the window of AdjustBoth is passed on, not the settings in m_view.
bool CDcmImage::RenderDicomPixels() {
  if (!m_dicom || m_nWidth <= 0 || m_nHeight <= 0) return false;
  if (!m_dicom->IsPixelLoaded() && !m_dicom->PixelReload(m_nFrame)) return false;
  // One image pixel on one surface pixel: the middle pixel on the middle, at scale 1.
  CImageParam param;
  param.m_fScale = 1;
  param.m_nCenterX = m_nWidth / 2;
  param.m_nCenterY = m_nHeight / 2;
  param.m_nInterpolate = 0;
  if (m_bOwnWindow) {
    param.m_nWindowCenter = int(std::lround(m_dCenter));
    param.m_nWindowWidth = std::max(1, int(std::lround(m_dWidth)));
  }
  gdi::Surface surface(m_nWidth, m_nHeight);
  const CRect rect(0, 0, m_nWidth, m_nHeight);
  HDC hdc = gdi::CreateSurfaceDC(&surface, POINT{0, 0}, rect);
  if (!hdc) return false;
  CDC dc;
  dc.Attach(hdc);
  const BOOL shown = m_dicom->ShowImage(&dc, &rect, &param);
  // dc has to let go of the handle before the handle is released.
  dc.Detach();
  gdi::ReleaseSurfaceDC(hdc);
  if (!shown) return false;
  cairo_surface_t* cs = surface.CairoSurface();
  // Cairo requires a flush before the surface memory is read directly, so that pending drawing has
  // reached it.
  cairo_surface_flush(cs);
  const uint8_t* data = cairo_image_surface_get_data(cs);
  const int stride = cairo_image_surface_get_stride(cs);
  if (!data) return false;
  return m_pixels->Assign(uint32_t(m_nWidth), uint32_t(m_nHeight), [&](uint32_t y, uint8_t* row) {
    // Rows are counted from the bottom; cairo's ARGB32 is B, G, R, A in memory here.
    const uint8_t* src = data + size_t(m_nHeight - 1 - int(y)) * size_t(stride);
    for (int x = 0; x < m_nWidth; ++x, src += 4, row += 3) row[0] = src[0], row[1] = src[1], row[2] = src[2];
  });
}

// Sets a window for DICOM images only; a width below 1 is refused. Nothing is rendered here: the
// cache is emptied and the next call to Pixels uses the new values.
BOOL CDcmImage::AdjustBoth(double dWidth, double dCenter, int) {
  if (!m_bDicom || !IsValid() || dWidth < 1 || !m_dicom) return FALSE;
  m_dCenter = dCenter;
  m_dWidth = dWidth;
  m_bOwnWindow = true;
  m_bLevelChanged = true;
  m_bResetBoth = false;
  m_pixels->Clear();
  return TRUE;
}

// Returns to the dataset's own window and drops the pixels rendered with the other one.
void CDcmImage::ResetBoth() {
  if (!m_bDicom || !m_dicom) return;
  m_bOwnWindow = false;
  m_dCenter = m_dicom->GetWindowCenter();
  m_dWidth = m_dicom->GetWindowWidth();
  m_bResetBoth = true;
  m_bLevelChanged = false;
  m_pixels->Clear();
}

void CDcmImage::SetInverse(BOOL bInverse, int) {
  if (m_dicom) m_view.m_nInverse = bInverse ? 1 : 0;
}

void CDcmImage::SetReverse(BOOL bReversed) {
  if (m_dicom) m_view.m_nFlip = bReversed ? 1 : 0;
}

void CDcmImage::SetFlip(BOOL bFlipped) {
  if (m_dicom) m_view.m_nReverse = bFlipped ? 1 : 0;
}

void CDcmImage::SetRotateAngle(int nAngle, int) {
  if (!m_dicom || nAngle % 90 != 0) return;
  // Reduces the angle to quarter turns from 0 to 3, also for negative input: -90 gives -1, then 3,
  // and 450 gives 5, then 1.
  m_view.m_nRotate = ((nAngle / 90) % 4 + 4) % 4;
}

CImageParam CDcmImage::GetViewParam() const {
  CImageParam param = m_view;
  // The window is filled in only when AdjustBoth has set one; otherwise the defaults of
  // CImageParam stay. Rounding can be down to 1 at the least.
  if (m_bOwnWindow) {
    param.m_nWindowCenter = int(std::lround(m_dCenter));
    param.m_nWindowWidth = std::max(1, int(std::lround(m_dWidth)));
  }
  return param;
}

CDicomInfo* CDcmImage::GetDicomInfo() { return m_dicom ? m_dicom->GetDicomInfo() : nullptr; }

CString CDcmImage::FindExtension(CString strPath) {
  // Both separators count, and the dot is looked for only in the last path part, so a folder such
  // as "a.b" lends no extension to the file inside it. Without a separator slash is -1 and the
  // whole text is the name.
  const int slash = std::max(strPath.ReverseFind('\\'), strPath.ReverseFind('/'));
  const CString name = strPath.Mid(slash + 1);
  const int dot = name.ReverseFind('.');
  if (dot < 0) return CString();
  CString extension = name.Mid(dot + 1);
  extension.MakeLower();
  return extension;
}

int CDcmImage::FindType(CString strExtension) {
  strExtension.MakeLower();
  if (strExtension == "bmp") return int(stratum::ImageFormat::Bmp);
  if (strExtension == "gif") return int(stratum::ImageFormat::Gif);
  if (strExtension == "jpg" || strExtension == "jpeg") return int(stratum::ImageFormat::Jpg);
  if (strExtension == "png") return int(stratum::ImageFormat::Png);
  if (strExtension == "tif" || strExtension == "tiff") return int(stratum::ImageFormat::Tif);
  return 0;
}

BOOL CDcmImage::IsVideoExtension(const CString& strExtension) {
  CString e = strExtension;
  e.MakeLower();
  return e == "wmv" || e == "avi" || e == "mpg" || e == "asf" || e == "mp4";
}

void CDcmImage::PixelUnload(int) {
  m_pixels->Clear();
  if (m_dicom) m_dicom->PixelUnload(0);
}

// For DICOM this tells whether the dataset holds its pixels, not whether m_pixels has been
// rendered.
BOOL CDcmImage::IsPixelLoaded() const { return m_dicom ? m_dicom->IsPixelLoaded() : !m_pixels->Empty(); }

// Returns the current frame's pixels, filling the cache when it is empty, or null on failure. The
// raster belongs to this object, and its contents are dropped by Reset, PixelUnload or a window
// change.
const Raster* CDcmImage::Pixels() {
  if (!IsValid()) return nullptr;
  if (m_pixels->Empty()) {
    if (m_bDicom ? !RenderDicomPixels() : !Load(m_nFrame)) return nullptr;
  }
  return m_pixels.get();
}

// Renders into a local raster and hands it to out at the end, so out is unchanged on failure. A
// kZoom layout without a positive zoom is treated as a fit.
bool CDcmImage::RenderView(int w, int h, ViewLayout layout, double zoom, COLORREF bg, bool showMark,
                           Raster& out) {
  const Raster* img = Pixels();
  if (!img || w <= 0 || h <= 0) return false;
  Raster view;
  if (!view.Allocate(w, h, GetBValue(bg), GetGValue(bg), GetRValue(bg))) return false;
  stratum::FitBox box;
  if (layout == kStretch) {
    box = {0, 0, w, h};
  } else if (layout == kZoom && zoom > 0) {
    box.w = std::max(1, static_cast<int>(std::lround(img->width * zoom)));
    box.h = std::max(1, static_cast<int>(std::lround(img->height * zoom)));
    // Negative when the zoomed image is larger than the view: 1000 pixels at zoom 2 in a view 800
    // wide give x = -600, and Blit then starts at source column 600.
    box.x = (w - box.w) / 2;
    box.y = (h - box.h) / 2;
  } else {
    box = stratum::FitKeepingAspect(img->width, img->height, w, h);
  }
  Raster scaled;
  const Raster* placed = img;
  // An image already at its target size is copied directly, without a resampling pass.
  if (box.w != static_cast<int>(img->width) || box.h != static_cast<int>(img->height)) {
    if (!stratum::ResampleRaster(*img, box.w, box.h, m_nInterpolation, scaled)) return false;
    placed = &scaled;
  }
  Blit(*placed, box.x, box.y, view);
  if (showMark && m_nMarkX >= 0 && m_nMarkY >= 0) {
    // A red cross, its arms a twentieth of the shown image, at least 4 pixels.
    const int cx = box.x + static_cast<int>(static_cast<int64_t>(box.w) * m_nMarkX / 1000);
    // The mark is stored in thousandths of the image, so it keeps its place at any scale: 500 in a
    // box 800 high lies 400 below its top. The 64-bit product cannot overflow.
    const int cy = box.y + static_cast<int>(static_cast<int64_t>(box.h) * m_nMarkY / 1000);
    const int arm = std::max(4, std::min(box.w, box.h) / 20);
    FillBox(view, cx - arm, cy - 1, cx + arm + 1, cy + 1, 255, 0, 0);
    FillBox(view, cx - 1, cy - arm, cx + 1, cy + arm + 1, 255, 0, 0);
  }
  out = std::move(view);
  return true;
}

// Renders a frame at the requested size and writes it to strPath, moves it into pOut, or both;
// pOut must point to a CxImage. Returns 1 on success and 0 on failure.
int CDcmImage::SaveAs(CString strPath, int nWidth, int nHeight, int nFrame, int bStretch, CRect* pViewRect,
                      int bShowImgPos, void* pOut) {
  if (!IsValid() || (strPath.IsEmpty() && !pOut) || nFrame < 0 || nFrame >= m_nFrames) return 0;
  if (nWidth < 0 || nHeight < 0) return 0;
  // The requested frame stays the current one after saving.
  if (nFrame != m_nFrame && !Load(nFrame)) return 0;
  const int64_t iw = m_nWidth, ih = m_nHeight;
  int64_t w = nWidth, h = nHeight;
  if (w == 0 && h == 0) {
    w = iw, h = ih;
  } else if (w == 0) {
    // One side given as 0 follows from the image's proportions: 1024 x 512 with a height of 256
    // gives 256 * 1024 / 512 = 512. The minimum of 1 keeps very narrow images from ending at 0.
    w = std::max<int64_t>(1, h * iw / ih);
  } else if (h == 0) {
    h = std::max<int64_t>(1, w * ih / iw);
  }
  if (!Raster::SizeAllowed(static_cast<uint64_t>(w), static_cast<uint64_t>(h))) return 0;

  Raster picture;
  const COLORREF white = RGB(255, 255, 255);
  // With a view rectangle the image is first fitted into that size, margins and mark included, and
  // the whole view is then scaled to w x h; bStretch plays no part here.
  if (pViewRect && pViewRect->Width() > 0 && pViewRect->Height() > 0) {
    Raster view;
    if (!RenderView(pViewRect->Width(), pViewRect->Height(), kFit, 0, white, bShowImgPos != 0, view))
      return 0;
    if (view.width == w && view.height == h)
      picture = std::move(view);
    else if (!stratum::ResampleRaster(view, static_cast<uint32_t>(w), static_cast<uint32_t>(h), 1, picture))
      return 0;
  } else if (!RenderView(static_cast<int>(w), static_cast<int>(h), bStretch ? kStretch : kFit, 0, white,
                         bShowImgPos != 0, picture)) {
    return 0;
  }

  if (!strPath.IsEmpty()) {
    const std::string path = stratum::NativePath(strPath);
    Bytes bytes;
    if (!stratum::EncodeImage(picture, stratum::FormatFromExtension(path), 90, bytes) ||
        !stratum::WriteWholeFile(path, bytes))
      return 0;
  }
  // This comes last because the move empties picture, which the encoder above still needs. A
  // failed write therefore leaves pOut untouched.
  if (pOut) stratum::ImageAccess::Pixels(*static_cast<CxImage*>(pOut)) = std::move(picture);
  return 1;
}

// Copies the bytes; a null pointer or a length of 0 or less removes the overlay.
void CDcmImage::SetOverlayData(const BYTE* pData, int nLength) {
  if (!pData || nLength <= 0) {
    m_overlay.clear();
    return;
  }
  m_overlay.assign(pData, pData + nLength);
}

// The pointer refers to this object's own storage and is valid only until SetOverlayData is called
// again.
const BYTE* CDcmImage::GetOverlayData(int& nLength) const {
  nLength = (int)m_overlay.size();
  return m_overlay.empty() ? nullptr : m_overlay.data();
}
