// [SECTION] opening, frames and pixel values
// [SECTION] placement: client points and image points
// [SECTION] building from raw samples
#include <radix/CDicomImage.h>

#include <radix/PixelCore.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include <sys/stat.h>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcuid.h>

#include "Placement.h"

// Turns a DICOM file, or a buffer of raw samples, into decoded frames that answer pixel,
// value-range and coordinate questions. Opening and building both end in ReadImage, which checks
// the attributes and decodes frame 0; other frames are decoded when first selected and stay in a
// map keyed by frame number. Accessors work on the frame m_nFrame names, and get nothing once it
// has been unloaded. The recursive mutex guards the frame map and the window, while the private
// helpers count on their caller holding it. Coordinate conversion goes through a Placement built
// afresh for each call.
CDicomImage::CDicomImage() : m_lut(std::make_unique<radix::GreyLut>()) { radix::RegisterCodecs(); }
CDicomImage::~CDicomImage() = default;

// Takes no lock, so callers hold the mutex first. The frame indexes of the grey and RGB buffers go
// to -1, which names no frame. The path is left alone; OpenFile and LoadImageA set it themselves.
void CDicomImage::Reset() {
  m_strError.Empty();
  m_attributes.reset();
  m_frames.clear();
  m_nFrame = 0;
  m_dCenter = m_dWidth = 0;
  m_grey.clear();
  m_nGreyFrame = -1;
  m_rgb.clear();
  m_nRgbFrame = -1;
}

// [SECTION] opening, frames and pixel values

BOOL CDicomImage::OpenFile(CString strPath) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  Reset();
  m_strPath = strPath;
  CString error;
  if (!m_info.Open(strPath, error)) {
    m_strError = error;
    return FALSE;
  }
  struct stat st;
  // When stat fails the size becomes 0, which makes ReadImageAttributes skip its check against the
  // file's length.
  const uint64_t fileBytes = stat(strPath.GetString(), &st) == 0 ? uint64_t(st.st_size) : 0;
  if (!ReadImage(fileBytes)) return FALSE;
  // Has to follow ReadImage: without a window in the file the default comes from the value range
  // of the decoded frame 0.
  ReadDefaultWindow();
  return TRUE;
}

bool CDicomImage::ReadImage(uint64_t fileBytes) {
  auto attributes = std::make_unique<radix::ImageAttributes>();
  std::string why;
  if (!radix::ReadImageAttributes(*m_info.GetFileFormat()->getDataset(), fileBytes, *attributes, why)) {
    m_strError = why.c_str();
    return false;
  }
  // The attributes are stored before decoding because Decode reads them. They stay when frame 0
  // cannot be decoded, so GetRows and GetColumns still answer while Current() gives null.
  m_attributes = std::move(attributes);
  if (!Decode(0, why)) {
    m_strError = why.c_str();
    return false;
  }
  return true;
}

// Makes sure a frame is in the map, without changing which one is current. The failure returns use
// the comma operator: the text is assigned to error, then false is returned.
bool CDicomImage::Decode(int frame, std::string& error) {
  if (!m_attributes) return error = "no image", false;
  // The negative test comes first because the cast would turn -1 into 4294967295. With 10 frames,
  // 0 to 9 pass and 10 is refused.
  if (frame < 0 || uint32_t(frame) >= m_attributes->frames) return error = "no such frame", false;
  if (m_frames.count(frame)) return true;
  // The data set may have been cleared since opening; pixels come from the file again.
  if (!m_info.GetFileFormat() && !m_info.LoadDcmDataset(0)) return error = "file no longer readable", false;
  // Decoded into a local object and moved into the map only on success, so a failed frame leaves
  // no empty entry that the lookup above would take for a loaded one.
  auto decoded = std::make_unique<radix::DecodedFrame>();
  if (!radix::DecodeFrame(*m_info.GetFileFormat()->getDataset(), *m_attributes, uint32_t(frame), *decoded,
                          error))
    return false;
  m_frames[frame] = std::move(decoded);
  return true;
}

radix::DecodedFrame* CDicomImage::Current() {
  auto it = m_frames.find(m_nFrame);
  return it == m_frames.end() ? nullptr : it->second.get();
}

// Colour and palette images keep centre and width at 0. LoadImageA relies on this: a template
// width below 1 means there is no window to take over.
void CDicomImage::ReadDefaultWindow() {
  m_dCenter = m_dWidth = 0;
  radix::DecodedFrame* f = Current();
  if (!m_attributes || !m_attributes->Monochrome() || !f) return;
  const radix::GreyPipeline p = radix::DefaultPipeline(*m_attributes, *f);
  m_dCenter = p.center;
  m_dWidth = p.width;
}

// Carries rescale and window values from m_info into the state used for display and pixel values,
// without decoding again. A slope of 0 would map every stored value to the intercept, so 1 is used
// instead.
void CDicomImage::RefreshImage() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (!m_attributes) return;
  m_attributes->slope = m_info.m_dRescaleSlope != 0 ? m_info.m_dRescaleSlope : 1;
  m_attributes->intercept = m_info.m_dRescaleIntercept;
  m_attributes->rescaleType = m_info.m_strRescaleType.GetString();
  // A width below 1 is no usable window; the current centre and width then stay.
  if (m_info.m_nWindowWidth >= 1) {
    m_dCenter = m_info.m_nWindowCenter;
    m_dWidth = m_info.m_nWindowWidth;
  }
  m_nGreyFrame = -1;
}

int CDicomImage::GetRows() const { return m_attributes ? int(m_attributes->rows) : m_info.m_nRows; }
int CDicomImage::GetColumns() const { return m_attributes ? int(m_attributes->columns) : m_info.m_nColumns; }
int CDicomImage::GetFrameCount() const { return m_attributes ? int(m_attributes->frames) : 0; }
// Gives 2 for colour images and 1 for grey and palette ones, whose samples are single stored
// values; 1 is also the answer when no image is open.
int CDicomImage::GetImageType() const {
  return m_attributes && !m_attributes->Monochrome() && !m_attributes->Palette() ? 2 : 1;
}

// The pointer leads into the frame's own buffer, so the caller must not free it. It dangles once
// that frame is dropped by PixelUnload, PixelUnloadByID, PixelReload or a new opening.
void* CDicomImage::GetCurrentDcmPixels() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  radix::DecodedFrame* f = Current();
  return f ? f->samples.data() : nullptr;
}

int CDicomImage::GetPixelValue(int x, int y) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  radix::DecodedFrame* f = Current();
  if (!f || x < 0 || y < 0 || uint32_t(x) >= f->columns || uint32_t(y) >= f->rows) return 0;
  const size_t i = size_t(y) * f->columns + size_t(x);
  if (f->colour) {
    const uint8_t* p = &f->samples[i * 3];
    // Colour pixels answer with their luminance, rounded by the added 0.5: pure red (255, 0, 0)
    // gives 76.245 + 0.5, cut to 76.
    return int(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2] + 0.5);
  }
  return int(std::lround(radix::ModalityValue(*m_attributes, f->ValueAt(i))));
}

double CDicomImage::GetMinPixelValue() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  radix::DecodedFrame* f = Current();
  if (!f || f->colour) return 0;
  // Both ends are converted because a negative slope swaps them: stored 0 to 100 with slope -1 and
  // intercept 0 gives 0 and -100, so the minimum comes from the stored maximum.
  return std::min(radix::ModalityValue(*m_attributes, f->minValue),
                  radix::ModalityValue(*m_attributes, f->maxValue));
}

double CDicomImage::GetMaxPixelValue() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  radix::DecodedFrame* f = Current();
  if (!f) return 0;
  if (f->colour) return 255;
  return std::max(radix::ModalityValue(*m_attributes, f->minValue),
                  radix::ModalityValue(*m_attributes, f->maxValue));
}

BOOL CDicomImage::SetCurrentFrame(int n) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  std::string why;
  // The current frame changes only after decoding succeeds; on failure the former one stays
  // selected. Frames visited earlier remain in memory until unloaded.
  if (!Decode(n, why)) {
    m_strError = why.c_str();
    return FALSE;
  }
  m_nFrame = n;
  return TRUE;
}

// With nKeep 1 just the current frame survives, along with the display buffers. Any other value
// drops all frames, and shrink_to_fit asks for the buffers' memory back, which clear alone would
// keep.
void CDicomImage::PixelUnload(int nKeep) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  for (auto it = m_frames.begin(); it != m_frames.end();)
    it = nKeep == 1 && it->first == m_nFrame ? std::next(it) : m_frames.erase(it);
  if (nKeep != 1) {
    m_grey.clear();
    m_grey.shrink_to_fit();
    m_nGreyFrame = -1;
    m_rgb.clear();
    m_rgb.shrink_to_fit();
    m_nRgbFrame = -1;
  }
}

BOOL CDicomImage::PixelReload(int nFrame) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (nFrame < 0) nFrame = m_nFrame;
  // Erased first because Decode returns at once for a frame already in the map. If decoding then
  // fails, the frame stays unloaded.
  m_frames.erase(nFrame);
  if (nFrame == m_nFrame) m_nGreyFrame = m_nRgbFrame = -1;
  std::string why;
  if (!Decode(nFrame, why)) {
    m_strError = why.c_str();
    return FALSE;
  }
  return TRUE;
}

void CDicomImage::PixelUnloadByID(int nFrame) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_frames.erase(nFrame);
}

BOOL CDicomImage::IsPixelLoaded() const { return !m_frames.empty(); }

int CDicomImage::OpenSeries(const std::vector<CString>& paths,
                            std::vector<std::unique_ptr<CDicomImage>>& images) {
  images.clear();
  // Sized before the parallel run so that each piece writes only its own slots and the vector
  // never moves. Slot i belongs to path i even when opening fails: the image object is still
  // there, just not counted.
  images.resize(paths.size());
  std::atomic<int> opened{0};
  radix::ParallelFor(paths.size(), 1, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      images[i] = std::make_unique<CDicomImage>();
      if (images[i]->OpenFile(paths[i])) ++opened;
    }
  });
  return opened;
}

// [SECTION] placement

void CDicomImage::EffectiveWindow(const CImageParam& p, double& center, double& width) const {
  // The first match wins: second layer, relative window, absolute window, then the image's own.
  // The first two add to the image's window, so a width of 400 with an offset of -500 gives -100,
  // which the last step raises to 1.
  if (p.m_nSecondLayer) {
    center = m_dCenter + p.m_nSecondCenter;
    width = m_dWidth + p.m_nSecondWidth;
  } else if (p.m_nWindowMode == 1) {
    center = m_dCenter + p.m_nOffsetCenter;
    width = m_dWidth + p.m_nOffsetWidth;
  } else if (p.m_nWindowWidth > 0) {
    center = p.m_nWindowCenter;
    width = p.m_nWindowWidth;
  } else {
    center = m_dCenter;
    width = m_dWidth;
  }
  if (width < 1) width = 1;
}

bool CDicomImage::Place(const CImageParam& p, const CRect& rect, radix::Placement& out) const {
  const int cols = GetColumns(), rows = GetRows();
  // Without a size there is nothing to place. ClientToImage and ImageToClient then return FALSE
  // with their outputs untouched, and the CPoint forms hand back the point they were given.
  if (cols <= 0 || rows <= 0) return false;
  return radix::MakePlacement(p, rect, cols, rows, out);
}

BOOL CDicomImage::ClientToImage(double cx, double cy, const CImageParam& param, const CRect& rect, double& ix,
                                double& iy) {
  radix::Placement pl;
  if (!Place(param, rect, pl)) return FALSE;
  pl.ToImage(cx, cy, ix, iy);
  return TRUE;
}

BOOL CDicomImage::ImageToClient(double ix, double iy, const CImageParam& param, const CRect& rect, double& cx,
                                double& cy) {
  radix::Placement pl;
  if (!Place(param, rect, pl)) return FALSE;
  pl.ToClient(ix, iy, cx, cy);
  return TRUE;
}

CPoint CDicomImage::ClientPtToImagePt(CPoint pt, CImageParam* pParam, const CRect* pRect) {
  const CImageParam& p = pParam ? *pParam : m_param;
  double x = 0, y = 0;
  // Without pRect the rectangle comes from the parameters in use, which are the caller's when
  // pParam is given.
  if (!ClientToImage(pt.x, pt.y, p, pRect ? *pRect : p.m_rcDisplay, x, y)) return pt;
  // floor(x + 0.5) rounds the same way on both sides of zero: -1.2 becomes -1, where a plain cast
  // of -0.7 would give 0.
  return CPoint(int(std::floor(x + 0.5)), int(std::floor(y + 0.5)));
}

CPoint CDicomImage::ImagePtToClientPt(CPoint pt, CImageParam* pParam, const CRect* pRect) {
  const CImageParam& p = pParam ? *pParam : m_param;
  double x = 0, y = 0;
  if (!ImageToClient(pt.x, pt.y, p, pRect ? *pRect : p.m_rcDisplay, x, y)) return pt;
  return CPoint(int(std::floor(x + 0.5)), int(std::floor(y + 0.5)));
}

// [SECTION] building from raw samples

BOOL CDicomImage::LoadImageA(void* pPixels, int nColumns, int nRows, int nBits, CDicomImage* pTemplate,
                             int bHandOver) {
  // Takes ownership before any check, so a handed-over buffer is freed on every return, the
  // refusals included. It must therefore come from new BYTE[].
  std::unique_ptr<BYTE[]> owned(bHandOver ? static_cast<BYTE*>(pPixels) : nullptr);
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  Reset();
  m_strPath.Empty();
  if (!pPixels || nColumns <= 0 || nRows <= 0 || nColumns > int(radix::kMaxSide) ||
      nRows > int(radix::kMaxSide) || (nBits != 8 && nBits != 16)) {
    m_strError = "no pixels to build from";
    return FALSE;
  }
  auto file = std::make_unique<DcmFileFormat>();
  DcmDataset* ds = file->getDataset();
  bool isSigned = false;
  if (pTemplate && pTemplate->m_info.GetFileFormat()) {
    DcmDataset* from = pTemplate->m_info.GetFileFormat()->getDataset();
    // Copies the template's elements except its pixels and frame count, since the result holds a
    // single frame. This runs before the image attributes are written, so that those replace the
    // copied ones.
    for (unsigned long i = 0; i < from->card(); ++i) {
      DcmElement* e = from->getElement(i);
      if (e->getTag() == DCM_PixelData || e->getTag() == DCM_NumberOfFrames ||
          e->getTag().getGroup() == 0x7FE0)
        continue;
      // Large values of the template stay in its file; copying one loads it.
      ds->insert(static_cast<DcmElement*>(e->clone()), OFTrue);
    }
  }
  // The raw buffer does not tell its sign, so the template decides; without one the values are
  // unsigned. The 16-bit sample 0xFFFF reads as -1 or 65535 accordingly.
  if (pTemplate && pTemplate->m_attributes) isSigned = pTemplate->m_attributes->isSigned;
  const CDicomInfo* t = pTemplate ? &pTemplate->m_info : nullptr;
  ds->putAndInsertUint16(DCM_Rows, Uint16(nRows));
  ds->putAndInsertUint16(DCM_Columns, Uint16(nColumns));
  ds->putAndInsertUint16(DCM_SamplesPerPixel, 1);
  ds->putAndInsertString(
      DCM_PhotometricInterpretation,
      pTemplate && pTemplate->m_attributes && pTemplate->m_attributes->photometric == "MONOCHROME1"
          ? "MONOCHROME1"
          : "MONOCHROME2");
  ds->putAndInsertUint16(DCM_BitsAllocated, Uint16(nBits));
  ds->putAndInsertUint16(DCM_BitsStored, Uint16(nBits));
  ds->putAndInsertUint16(DCM_HighBit, Uint16(nBits - 1));
  ds->putAndInsertUint16(DCM_PixelRepresentation, isSigned ? 1 : 0);
  ds->findAndDeleteElement(DCM_PlanarConfiguration);
  char uid[100];
  // Replaces the UID copied from the template, as the new pixels are a different instance; the
  // meta information gets the same UID below.
  ds->putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT));
  // These values come from the template's members, so they are available even when its data set is
  // no longer loaded, and they override the copied elements.
  if (t) {
    if (!t->m_strImagePositionPatient.IsEmpty())
      ds->putAndInsertString(DCM_ImagePositionPatient, t->m_strImagePositionPatient.GetString());
    if (!t->m_strImageOrientationPatient.IsEmpty())
      ds->putAndInsertString(DCM_ImageOrientationPatient, t->m_strImageOrientationPatient.GetString());
    if (t->m_dPixelSpacing[0] > 0) {
      CString spacing;
      spacing.Format("%.6g\\%.6g", t->m_dPixelSpacing[0], t->m_dPixelSpacing[1]);
      ds->putAndInsertString(DCM_PixelSpacing, spacing.GetString());
    }
    CString thickness;
    thickness.Format("%.6g", t->m_dSliceThickness);
    ds->putAndInsertString(DCM_SliceThickness, thickness.GetString());
    if (!t->m_strSeriesNumber.IsEmpty())
      ds->putAndInsertString(DCM_SeriesNumber, t->m_strSeriesNumber.GetString());
    if (!t->m_strInstanceNumber.IsEmpty())
      ds->putAndInsertString(DCM_InstanceNumber, t->m_strInstanceNumber.GetString());
  }
  // Counts samples, not bytes: 512 x 512 gives 262144, which is 524288 bytes at 16 bits. DCMTK
  // copies the values, so the buffer may go when the method returns.
  const size_t count = size_t(nColumns) * size_t(nRows);
  const OFCondition put =
      nBits == 16 ? ds->putAndInsertUint16Array(DCM_PixelData, static_cast<Uint16*>(pPixels), count)
                  : ds->putAndInsertUint8Array(DCM_PixelData, static_cast<Uint8*>(pPixels), count);
  if (put.bad()) {
    m_strError = "pixels not taken";
    return FALSE;
  }
  file->getMetaInfo()->putAndInsertString(DCM_MediaStorageSOPInstanceUID, uid);
  ds->transferInit();
  // ReadImage fetches the data set through m_info, so the file has to be handed over first.
  m_info.Adopt(std::move(file), CString());
  if (!ReadImage(0)) return FALSE;
  // The template's window is kept so that the derived image looks like its source; otherwise the
  // default is worked out from the new pixels.
  if (pTemplate && pTemplate->m_dWidth >= 1) {
    m_dCenter = pTemplate->m_dCenter;
    m_dWidth = pTemplate->m_dWidth;
  } else {
    ReadDefaultWindow();
  }
  return TRUE;
}
