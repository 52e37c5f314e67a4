// The reslice builder of a reconstruction's perpendicular series: a placeholder gets its pixels
// and values when the series hands it out. The builder keeps one work buffer, reused for every
// image (BuildImage copies it), and remembers the index built last.
//
// Every stack slice is checked against the builder's line size before it is read, so a slice of
// another size leaves its part of the output zero instead of being read past its end.
#include "MprGeometry.h"

#include <radix/CDicomImage.h>

#include <store/StoreImage.h>
#include <store/StoreSeries.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace {

// The opened pixels of stack slice i when the slice has at least `columns` x `rows` samples of
// `bits` (its real column count in `stride`); NULL otherwise.
const unsigned char* SlicePixels(CStoreSeries* stack, int i, int bits, int columns, int rows, int& stride) {
  CStoreImage* image = stack->GetImageAt(i);
  CDicomImage* dicom = image ? image->GetDicomImage(1, 1) : nullptr;
  if (!dicom || dicom->GetDicomInfo()->m_nBitsAllocated != bits) return nullptr;
  if (dicom->GetColumns() < columns || dicom->GetRows() < rows) return nullptr;
  // The slice may be wider than asked for, so callers must step from row to row by this stride and
  // not by their own width.
  stride = dicom->GetColumns();
  return static_cast<const unsigned char*>(dicom->GetCurrentDcmPixels());
}

// Column n of every slice; `transposed` writes sample j of slice i to row j, column `place(i)`,
// else to row `place(i)`.
template <typename Place>
unsigned char* GatherColumns(int n, CStoreSeries* series, int length, int slices, int bits, int& size,
                             unsigned char* block, bool transposed, Place place) {
  // The slice count must match the series exactly. On this refusal size is not written, so callers
  // cannot rely on it after NULL.
  if (!series || series->GetImageCount() != slices || length < 0 || slices < 0) return nullptr;
  // Bytes of the finished plane: 512 samples by 100 slices at 16 bits is 102400.
  size = int(size_t(length) * size_t(slices) * size_t(bits) / 8);
  // Without a block one is allocated with new[] and zeroed, and the caller has to free it with
  // delete[]. A block passed in must hold size bytes and is not cleared here, so old content would
  // show through wherever a slice is skipped.
  if (!block) {
    block = new (std::nothrow) unsigned char[size_t(size) + 1];
    if (!block) return nullptr;
    memset(block, 0, size_t(size));
  }
  if (n < 0 || (bits != 8 && bits != 16)) return block;
  const size_t bytes = size_t(bits / 8);
  for (int i = 0; i < slices; ++i) {
    int stride = 0;
    // Asking for n + 1 columns and length rows guarantees that sample n exists in each row read
    // below.
    const unsigned char* pixels = SlicePixels(series, i, bits, n + 1, length, stride);
    if (!pixels) continue;
    const int at = place(i);
    for (int j = 0; j < length; ++j) {
      const unsigned char* from = pixels + (size_t(j) * size_t(stride) + size_t(n)) * bytes;
      // With 4 slices of length 3, sample 2 of the slice placed at 1 goes to 2 * 4 + 1 = 9 when
      // transposed and to 1 * 3 + 2 = 5 otherwise.
      const size_t to =
          transposed ? size_t(j) * size_t(slices) + size_t(at) : size_t(at) * size_t(length) + size_t(j);
      memcpy(block + to * bytes, from, bytes);
    }
  }
  return block;
}

}  // namespace

// One output row per slice, each length samples wide. A direction of 1 or more puts slice 0 in the
// last row; zero and below keep the stack order.
unsigned char* CStoreSeries::BuildPixelZY(int n, CStoreSeries* series, int length, int slices, int bits,
                                          int& size, unsigned char* block, int direction) {
  return GatherColumns(n, series, length, slices, bits, size, block, false,
                       [&](int i) { return direction >= 1 ? slices - 1 - i : i; });
}

// One output column per slice. The direction works the other way round from BuildPixelZY: zero and
// above keep the stack order, and a negative value reverses it.
unsigned char* CStoreSeries::BuildPixelZYRotate(int n, CStoreSeries* series, int length, int slices, int bits,
                                                int& size, unsigned char* block, int direction) {
  return GatherColumns(n, series, length, slices, bits, size, block, true,
                       [&](int i) { return direction >= 0 ? i : slices - 1 - i; });
}

// Like BuildPixelZY in shape, but the order is reversed only for 16-bit samples with a negative
// direction; 8-bit data keeps the stack order.
unsigned char* CStoreSeries::BuildPixelZYOld(int n, CStoreSeries* series, int length, int slices, int bits,
                                             int& size, unsigned char* block, int direction) {
  return GatherColumns(n, series, length, slices, bits, size, block, false,
                       [&](int i) { return bits == 16 && direction < 0 ? slices - 1 - i : i; });
}

CStoreSeries::CVqBuildImage::~CVqBuildImage() { delete[] m_pBuffer; }

// The old buffer goes first, so on failure the builder holds a null pointer and size 0, the state
// that StartCut and BuildAxisI test for. Counts and line size have to be set before the call.
int CStoreSeries::CVqBuildImage::AllocateBuffer() {
  delete[] m_pBuffer;
  m_pBuffer = nullptr;
  m_nBufferSize = 0;
  if (m_nSliceCount <= 0 || m_nLineBytes <= 0) return 0;
  const size_t bytes = size_t(m_nSliceCount) * size_t(m_nLineBytes);
  m_pBuffer = new (std::nothrow) unsigned char[bytes];
  if (!m_pBuffer) return 0;
  m_nBufferSize = int(bytes);
  return 1;
}

// "Y" takes row n of each slice, "X" takes column n, and "I" projects the stack at the nth angle.
// Another axis builds nothing and returns 0.
int CStoreSeries::CVqBuildImage::Build(CStoreImage* placeholder, int n) {
  if (m_strBuildAxis == "Y") return BuildAxisY(placeholder, n);
  if (m_strBuildAxis == "X") return BuildAxisX(placeholder, n);
  if (m_strBuildAxis == "I") return BuildAxisI(placeholder, n);
  return 0;
}

// Expects the finished cut in m_pBuffer when buildPixels is set; otherwise it only stamps
// position, numbers and thickness on the pixels p already has. Returns 0 if p ends up without
// pixels.
int CStoreSeries::CVqBuildImage::MakeImage(CStoreImage* p, int n, int columns, int rows, bool buildPixels) {
  // The text is formatted once and reused for all later images, so the row and column vectors must
  // be final before the first build.
  if (m_strOrientation.IsEmpty())
    m_strOrientation = mpr::FormatOrientation(mpr::FromArray(m_fRow), mpr::FromArray(m_fColumn));
  // The location falls as n rises: base 100 and spacing 0.5 give 95 at n 10. m_nStepSign affects
  // the patient position below but not this value.
  const double location = m_dLocationBase - n * double(m_fSpacing);
  if (buildPixels) {
    CDicomImage* templ = m_pTemplateImage->GetDicomImage(1, 1);
    if (!templ) return 0;
    CDicomInfo* info = templ->GetDicomInfo();
    const CString own = info->m_strImageOrientationPatient;
    // The template lends its header with the cut's orientation for the length of the call. Its own
    // text must be put back afterwards, or the template image would keep the orientation of the
    // cut.
    info->m_strImageOrientationPatient = m_strOrientation;
    p->BuildImage(m_pTemplateImage, m_pBuffer, columns, rows, m_nBits, 0);
    info->m_strImageOrientationPatient = own;
  }
  CDicomImage* dicom = p->GetDicomImage(1, 1);
  if (!dicom || !dicom->GetCurrentDcmPixels()) return 0;
  CDicomInfo* info = dicom->GetDicomInfo();
  const mpr::Vec3 position =
      mpr::FromArray(m_fStart) + mpr::FromArray(m_fNormal) * (float(n) * m_fSpacing * float(m_nStepSign));
  info->m_strImagePositionPatient = mpr::FormatPosition(position);
  info->m_strImageOrientationPatient = m_strOrientation;
  // The offset separates the new series from the one the number came from: 3 becomes 1003. The
  // text and the integer field have to be kept equal.
  info->m_strSeriesNumber.Format("%d", p->GetSeriesNumber() + 1000);
  info->m_nSeriesNumber = p->GetSeriesNumber() + 1000;
  info->m_strInstanceNumber.Format("%d", p->GetImageNumber());
  info->m_nImageNumber = p->GetImageNumber();
  info->m_dSlicePosition = location;
  info->m_dSliceThickness = m_fSpacing;
  p->SetSP(location);
  // Recorded last, so the failures above do not mark n as built and it can be tried again.
  m_nLastIndex = n;
  return 1;
}

// A result of 0 or 1 is final and the caller returns it; -1 means go on, with a cleared buffer.
// Index n counts as done when it was the last one built.
int CStoreSeries::CVqBuildImage::StartCut(CStoreImage* p, int n) {
  if (n == m_nLastIndex && m_nLastIndex != -1) return 1;
  if (!m_pTemplateImage || !p) return 0;
  if (!m_pSourceSeries || !m_pBuffer || m_nBufferSize == 0) {
    m_nLastIndex = n;
    return 1;
  }
  // The buffer still holds the previous cut, and skipped slices write nothing, so without this
  // they would show parts of another image.
  memset(m_pBuffer, 0, size_t(m_nBufferSize));
  return -1;
}

int CStoreSeries::CVqBuildImage::BuildAxisY(CStoreImage* p, int n) {
  const int early = StartCut(p, n);
  if (early >= 0) return early;
  const int slices = m_nSliceCount, width = m_nWidth, bytes = m_nBits / 8;
  const char kind = m_strSourceAxis.IsEmpty() ? 0 : m_strSourceAxis[0];
  // With a source axis of this kind each slice becomes a column instead of a row, so the output's
  // columns and rows swap.
  const bool across = kind == 'X' && m_strSourceAxis.Find('-', 1) > 0;
  int columns = width, rows = slices;
  if (across) {
    columns = slices;
    rows = width;
  }
  if (n >= 0 && (m_nBits == 8 || m_nBits == 16) && (kind == 'Z' || kind == 'Y' || across)) {
    for (int i = 0; i < slices; ++i) {
      int from = i;
      if (kind == 'Z') from = m_nDirSign > 0 ? slices - 1 - i : i;
      if (kind == 'Y' || across) from = m_nDirSign >= 0 ? i : slices - 1 - i;
      int stride = 0;
      const unsigned char* pixels = SlicePixels(m_pSourceSeries, from, m_nBits, width, n + 1, stride);
      if (!pixels) continue;
      const unsigned char* line = pixels + size_t(n) * size_t(stride) * size_t(bytes);
      if (!across) {
        // A source row lies contiguous in memory and can be copied whole. This relies on
        // m_nLineBytes being the size of width samples, the number SlicePixels has checked.
        memcpy(m_pBuffer + size_t(i) * size_t(m_nLineBytes), line, size_t(m_nLineBytes));
      } else {
        for (int j = 0; j < width; ++j)
          memcpy(m_pBuffer + (size_t(j) * size_t(slices) + size_t(i)) * size_t(bytes),
                 line + size_t(j) * bytes, size_t(bytes));
      }
    }
  }
  return MakeImage(p, n, columns, rows, true);
}

int CStoreSeries::CVqBuildImage::BuildAxisX(CStoreImage* p, int n) {
  const int early = StartCut(p, n);
  if (early >= 0) return early;
  const char kind = m_strSourceAxis.IsEmpty() ? 0 : m_strSourceAxis[0];
  int size = 0;
  if (kind == 'Z') {
    // Passing m_pBuffer makes the helper write into the work buffer, so there is no returned block
    // to free.
    BuildPixelZY(n, m_pSourceSeries, m_nWidth, m_nSliceCount, m_nBits, size, m_pBuffer, m_nDirSign);
    return MakeImage(p, n, m_nWidth, m_nSliceCount, true);
  }
  // A sagittal stack, and a coronal one (its columns run across the slices the same way).
  if (kind == 'X' || kind == 'Y') {
    BuildPixelZYRotate(n, m_pSourceSeries, m_nWidth, m_nSliceCount, m_nBits, size, m_pBuffer, m_nDirSign);
    return MakeImage(p, n, m_nSliceCount, m_nWidth, true);
  }
  return MakeImage(p, n, 0, 0, false);
}

// Builds a maximum projection of the whole stack, turned by n times m_nAngleStep about the slice
// centre. Each slice gives one output row, and each pixel is the largest sample along one ray
// through that slice. The last result is reused only if the angle step is unchanged too.
int CStoreSeries::CVqBuildImage::BuildAxisI(CStoreImage* p, int n) {
  if (n == m_nLastIndex && m_nAngleStep == m_nLastStep) return 1;
  if (!m_pTemplateImage || !p) return 0;
  CDicomImage* templ = m_pTemplateImage->GetDicomImage(1, 1);
  if (!templ) return 0;
  const int columns = templ->GetColumns(), rows = templ->GetRows();
  const int centreX = columns / 2, centreY = rows / 2;
  m_nLastIndex = n;
  m_nLastStep = m_nAngleStep;
  if (!m_pSourceSeries) return 0;
  p->SetImageNumber(n + 1);
  const int width = m_nWidth, slices = m_nSliceCount;
  // The loops write width times slices samples, so a smaller buffer ends the build before it is
  // touched.
  if (!m_pBuffer || size_t(m_nBufferSize) < size_t(width) * size_t(slices) * size_t(m_nBits / 8)) return 0;
  memset(m_pBuffer, 0, size_t(m_nBufferSize));
  // The factor turns degrees into radians. At n 0 the ray for output column x runs along an image
  // row; with a step of 10, n 9 gives -90 degrees and the ray runs along an image column.
  const float theta = -float(n * m_nAngleStep) * 0.0174532924f;
  const float cs = std::cos(theta), sn = std::sin(theta);
  if (m_nBits == 16) {
    int16_t* out = reinterpret_cast<int16_t*>(m_pBuffer);
    for (int i = 0; i < slices; ++i) {
      int stride = 0;
      const int16_t* pixels =
          reinterpret_cast<const int16_t*>(SlicePixels(m_pSourceSeries, i, 16, columns, rows, stride));
      if (!pixels) continue;
      for (int x = 0; x < width; ++x) {
        const float dx = float(x - width / 2);
        // Starting at the lowest 16-bit value lets the first sample win, even a negative one. A
        // ray that misses the slice entirely keeps this value.
        int best = -32768;
        for (int j = 0; j < width; ++j) {
          const float dj = float(j - width / 2);
          const int sx = int(float(centreX) - dx * sn + dj * cs);
          const int sy = int(float(centreY) + dx * cs + dj * sn);
          // A turned ray can leave the slice at its corners, so each point is checked before it is
          // read.
          if (sx < 0 || sy < 0 || sx >= columns || sy >= rows) continue;
          best = std::max(best, int(pixels[size_t(sy) * size_t(stride) + size_t(sx)]));
        }
        out[size_t(i) * size_t(width) + size_t(x)] = int16_t(best);
      }
    }
  }
  CDicomInfo* info = templ->GetDicomInfo();
  const CString own = info->m_strImageOrientationPatient;
  // A projection is not a plane in the patient, so the image is built without an orientation, and
  // the position and orientation of the result are cleared below. The template gets its own text
  // back.
  info->m_strImageOrientationPatient.Empty();
  p->BuildImage(m_pTemplateImage, m_pBuffer, width, slices, m_nBits, 0);
  info->m_strImageOrientationPatient = own;
  CDicomImage* dicom = p->GetDicomImage(1, 1);
  if (!dicom || !dicom->GetCurrentDcmPixels()) return 0;
  CDicomInfo* made = dicom->GetDicomInfo();
  made->m_strImagePositionPatient.Empty();
  made->m_strImageOrientationPatient.Empty();
  made->m_strSeriesNumber.Format("%d", p->GetSeriesNumber() + 1000);
  made->m_strInstanceNumber.Format("%d", n + 1);
  made->m_dSlicePosition = 0;
  made->m_dSliceThickness = 0;
  p->SetSP(0);
  return 0;
}
