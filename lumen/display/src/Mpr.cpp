// Multi-planar reconstruction: the evenly spaced stack, its two perpendicular series (filled on
// demand by their reslice builders, Reslice.cpp) and the merged thick slices of a series.
//
// Slices of another size or depth than the first are refused, neighbouring slices at one
// position are never divided by, and the whole output is checked against the free memory before
// anything is allocated. Pixels are computed on the imaging layer's worker threads; everything
// that touches the study model stays on the caller's thread.
#include "MprGeometry.h"

#include <radix/CDicomImage.h>
#include <radix/PixelCore.h>

#include <store/StoreImage.h>
#include <store/StoreManager.h>
#include <store/StoreSeries.h>
#include <store/StoreStudy.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

using mpr::Vec3;

namespace {

// One source slice: its image, opened pixels and slice position.
struct Slice {
  CStoreImage* image = nullptr;
  CDicomImage* dicom = nullptr;
  // Borrowed from the DICOM image and not freed here. Null marks a slice that cannot be read, and
  // the loops over slices test for it.
  const unsigned char* pixels = nullptr;
  double position = 0;
};

struct Frame {
  int columns = 0, rows = 0, bits = 0;
  // The product is formed in size_t before dividing by 8, so large frames do not overflow int: 16
  // bits at 512 x 512 gives 524288 bytes.
  size_t Bytes() const { return size_t(bits) * size_t(rows) * size_t(columns) / 8; }
};

// Opens every slice; false when a slice that exists has another size or depth than the first.
bool CollectSlices(CStoreSeries* series, Frame& frame, std::vector<Slice>& slices) {
  const int count = series->GetImageCount();
  // One entry per image index, so slices[i] stays the series' image i even when it could not be
  // opened; such an entry keeps null pixels.
  slices.assign(size_t(count), Slice());
  for (int i = 0; i < count; ++i) {
    Slice& s = slices[size_t(i)];
    s.image = series->GetImageAt(i);
    if (!s.image) continue;
    s.dicom = s.image->GetDicomImage(1, 1);
    if (!s.dicom) continue;
    s.pixels = static_cast<const unsigned char*>(s.dicom->GetCurrentDcmPixels());
    s.position = s.image->GetSP();
    if (!s.pixels) continue;
    // Only slice 0 sets the reference size. If its pixels are missing the frame stays 0 x 0 x 0,
    // and the next readable slice with a real size is refused.
    if (i == 0) {
      frame.columns = s.dicom->GetColumns();
      frame.rows = s.dicom->GetRows();
      frame.bits = s.dicom->GetDicomInfo()->m_nBitsAllocated;
    } else if (s.dicom->GetColumns() != frame.columns || s.dicom->GetRows() != frame.rows ||
               s.dicom->GetDicomInfo()->m_nBitsAllocated != frame.bits) {
      return false;
    }
  }
  return true;
}

// Returns null when memory is short instead of throwing; the block is released with delete[]. A
// request for 0 bytes still gets one byte, so null means failure and nothing else.
unsigned char* NewZeroed(size_t bytes) {
  unsigned char* p = new (std::nothrow) unsigned char[bytes ? bytes : 1];
  if (p) memset(p, 0, bytes);
  return p;
}

template <typename T>
T Saturate(double v) {
  // Clamping comes before the cast because converting a double outside the target type's range is
  // undefined. For int16_t, 40000 becomes 32767.
  const double lo = double(std::numeric_limits<T>::min()), hi = double(std::numeric_limits<T>::max());
  return T(v < lo ? lo : (v > hi ? hi : v));
}

// out = a * wa + b * wb per sample, truncated toward zero; 16-bit samples signed, 8-bit unsigned.
void Interpolate(const unsigned char* a, const unsigned char* b, double wa, double wb, const Frame& f,
                 unsigned char* out) {
  const size_t n = size_t(f.rows) * size_t(f.columns);
  // A depth other than 16 or 8 writes nothing, so the output keeps the zeros it was allocated
  // with.
  if (f.bits == 16) {
    const int16_t* pa = reinterpret_cast<const int16_t*>(a);
    const int16_t* pb = reinterpret_cast<const int16_t*>(b);
    int16_t* po = reinterpret_cast<int16_t*>(out);
    // Samples 100 and 201 with weights 0.75 and 0.25 give 125.25, stored as 125.
    for (size_t j = 0; j < n; ++j) po[j] = Saturate<int16_t>(std::trunc(pa[j] * wa + pb[j] * wb));
  } else if (f.bits == 8) {
    for (size_t j = 0; j < n; ++j) out[j] = Saturate<uint8_t>(std::trunc(a[j] * wa + b[j] * wb));
  }
}

// The values of an image made by the reconstruction.
void WriteValues(CDicomImage* dicom, Vec3 position, const CString& orientation, const CString& seriesNumber,
                 int instance, double slicePosition, double thickness) {
  // Series and instance number exist both as text and as a number; the two forms are written
  // together so that they agree.
  CDicomInfo* info = dicom->GetDicomInfo();
  info->m_strImagePositionPatient = mpr::FormatPosition(position);
  info->m_strImageOrientationPatient = orientation;
  info->m_strSeriesNumber = seriesNumber;
  info->m_nSeriesNumber = atoi(seriesNumber);
  info->m_strInstanceNumber.Format("%d", instance);
  info->m_nImageNumber = instance;
  info->m_dSlicePosition = slicePosition;
  info->m_dSliceThickness = thickness;
}

// The direction sign and the patient direction of the stack from its axis letter.
void AxisSigns(const CString& letter, Vec3 p1, Vec3 pl, Vec3 normal, int& dirSign, int& patDir) {
  // Both signs stay 1 for an axis letter other than X, Y or Z.
  dirSign = patDir = 1;
  float first = 0, last = 0, n = 0;
  if (letter.CompareNoCase("Z") == 0) {
    first = p1.z, last = pl.z, n = normal.z;
  } else if (letter.CompareNoCase("X") == 0) {
    first = p1.x, last = pl.x, n = normal.x;
  } else if (letter.CompareNoCase("Y") == 0) {
    first = p1.y, last = pl.y, n = normal.y;
  } else {
    return;
  }
  dirSign = last < first ? -1 : 1;
  // Chosen so that stepping from P1 by patDir times the normal heads for the last slice. With z
  // going from 100 to 40 and a normal z of 1, dirSign is -1 and patDir -1; with a normal z of -1,
  // patDir is 1 and the step still goes down.
  patDir = float(dirSign) * n < 0 ? -1 : 1;
}

// Deletes a study under construction that is given up.
struct StudyGuard {
  // While this is set, an early return in a builder destroys the half-made study. Release hands it
  // to the caller and empties the guard, so the destructor then deletes null, which does nothing.
  CStoreStudy* study = nullptr;
  ~StudyGuard() { delete study; }
  CStoreStudy* Release() {
    CStoreStudy* s = study;
    study = nullptr;
    return s;
  }
};

// What the reconstruction reads of its source series (steps shared by both builders).
struct StackSource {
  // The image pointers here and in slices are borrowed from the source series, which has to
  // outlive this object.
  CStoreImage* firstImage = nullptr;
  CDicomImage* first = nullptr;
  float spacing = 0;
  Frame frame;
  std::vector<Slice> slices;
  int s = 1;  // +1 when the slice positions grow
  Vec3 p1, pl, r, c, normal;
  CString orientation, right, bottom, axis;

  // Must return true before another member is used: a false return can leave some fields filled
  // and others at their defaults. Both builders give up at once in that case.
  bool Read(CStoreSeries* source) {
    if (!source || source->GetImageCount() < 2) return false;
    firstImage = source->GetImageAt(0);
    first = firstImage ? firstImage->GetDicomImage(1, 1) : nullptr;
    if (!first || !first->GetCurrentDcmPixels()) return false;
    const CDicomInfo* info = first->GetDicomInfo();
    // The finer of the two in-plane spacings becomes the distance between the new slices, so 0.5
    // by 0.7 samples every 0.5.
    spacing = std::min(float(info->m_dPixelSpacing[0]), float(info->m_dPixelSpacing[1]));
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    // A zero step would keep the sampling loop in SampleStack from advancing.
    if (!(spacing > 0)) return false;
    if (!CollectSlices(source, frame, slices)) return false;
    const Slice& last = slices.back();
    // The end slices supply the start position, the direction and the orientation check, so both
    // need pixels; gaps between them are tolerated here.
    if (!last.pixels || !slices.front().pixels || frame.Bytes() == 0) return false;
    // The orientations are compared as text, so the same direction written with other digits
    // counts as different.
    if (info->m_strImageOrientationPatient != last.dicom->GetDicomInfo()->m_strImageOrientationPatient)
      return false;
    s = last.position >= slices.front().position ? 1 : -1;
    if (!mpr::ParsePosition(info->m_strImagePositionPatient, p1) ||
        !mpr::ParsePosition(last.dicom->GetDicomInfo()->m_strImagePositionPatient, pl) ||
        !mpr::ParseOrientation(info->m_strImageOrientationPatient, r, c))
      return false;
    normal = mpr::Cross(r, c);
    orientation = mpr::FormatOrientation(r, c);
    right = first->GetROrientation();
    bottom = first->GetBOrientation();
    axis = first->GetIOrientation();
    return true;
  }
};

// The evenly spaced stack: one image per spacing step from the first slice's position, each
// interpolated between the pair of slices around it, at P1 + k * positionSign * spacing * N.
// `end` gets the first position not sampled. False when anything could not be made.
bool SampleStack(const StackSource& src, int positionSign, CStoreSeries* stack, CStoreStudy* study,
                 double& end) {
  // A planned output image: the index of the first slice of its pair, and the position to sample.
  // Planning first gives the full count before pixel memory is requested.
  struct Target {
    size_t pair;
    double h;
  };
  std::vector<Target> targets;
  const std::vector<Slice>& slices = src.slices;
  double h = slices.front().position;
  const size_t bytes = src.frame.Bytes();
  const ULONGLONG budget = CStoreImage::GetFreeMemory();
  // The position h runs on from pair to pair and is not reset, which keeps the output evenly
  // spaced whatever the source gaps are. Slices at 0, 5 and 10 with spacing 2 give 0, 2 and 4 from
  // the first pair, 6 and 8 from the second, and end is 10.
  for (size_t i = 0; i + 1 < slices.size(); ++i) {
    const Slice& a = slices[i];
    const Slice& b = slices[i + 1];
    if (!a.pixels || !b.pixels) continue;
    const double g = b.position;
    // The test is strict, so a position equal to the pair's second slice is left to the next pair,
    // where it is copied unblended. At the last slice no next pair exists, so that position is not
    // sampled.
    while ((src.s > 0 && h < g) || (src.s < 0 && h > g)) {
      // Two slices at one position give nothing to interpolate between.
      if (g == a.position && h != a.position) break;
      targets.push_back({i, h});
      // Checked at each new target, so a tiny spacing over a long stack stops here before the plan
      // itself grows without limit. Doubles keep the product from wrapping.
      if (double(targets.size()) * double(bytes) > double(budget)) return false;
      h += src.s * double(src.spacing);
    }
  }
  // BuildStudyMPROld numbers the slice positions of its perpendicular images onward from this
  // value.
  end = h;

  // The pixels of every output image, computed on the worker threads.
  std::vector<unsigned char*> buffers(targets.size(), nullptr);
  // The loop carries on after a failure; the cleanup can then run over the whole vector, as
  // delete[] accepts null.
  bool allocated = true;
  for (unsigned char*& buffer : buffers)
    if (!(buffer = NewZeroed(bytes))) allocated = false;
  if (!allocated) {
    for (unsigned char* buffer : buffers) delete[] buffer;
    return false;
  }
  // Needs no locking: each k writes only its own buffer, and slices and targets are only read.
  radix::ParallelFor(targets.size(), 1, [&](size_t begin, size_t finish) {
    for (size_t k = begin; k < finish; ++k) {
      const Slice& a = slices[targets[k].pair];
      const Slice& b = slices[targets[k].pair + 1];
      // Each slice is weighted by the distance to the other one: for a at 0, b at 5 and hk 2, a
      // gets 0.6 and b gets 0.4. The fabs makes this hold for falling positions too. The planning
      // loop makes no target for two slices at one position, so d is not zero.
      const double hk = targets[k].h, d = b.position - a.position;
      if (hk == a.position)
        memcpy(buffers[k], a.pixels, bytes);
      else
        Interpolate(a.pixels, b.pixels, std::fabs((hk - b.position) / d), std::fabs((hk - a.position) / d),
                    src.frame, buffers[k]);
    }
  });

  CString seriesNumber;
  // The stack is series 1 in the new study, so its images carry the number 1001.
  seriesNumber.Format("%d", 1000 + stack->GetSeriesNumber());
  bool failed = false;
  for (size_t k = 0; k < targets.size(); ++k) {
    unsigned char* buffer = buffers[k];
    // After a failure the loop goes on only to free the buffers that no image has taken over.
    if (failed) {
      delete[] buffer;
      continue;
    }
    CStoreImage* image = new (std::nothrow) CStoreImage;
    if (!image) {
      delete[] buffer;
      failed = true;
      continue;
    }
    // The image takes the buffer whatever the outcome.
    const int built =
        image->BuildImage(src.firstImage, buffer, src.frame.columns, src.frame.rows, src.frame.bits, 1);
    CDicomImage* dicom = built ? image->GetDicomImage(1, 1) : nullptr;
    if (!dicom || !dicom->GetCurrentDcmPixels()) {
      delete image;
      failed = true;
      continue;
    }
    const double hk = targets[k].h;
    // Image k lies k spacings from P1: with k 3, sign -1 and spacing 0.5 it is moved by -1.5 along
    // the normal. The instance number counts from 0 here, while SetImageNumber below counts from
    // 1.
    WriteValues(dicom, src.p1 + src.normal * (float(k) * float(positionSign) * src.spacing), src.orientation,
                seriesNumber, int(k), hk, src.spacing);
    dicom->SetOrientation(src.right, src.bottom);
    image->SetSP(hk);
    image->SetImageNumber(int(k) + 1);
    image->SetSeriesNumber(1);
    // The same image object is entered in both the series and the study, here and in the other
    // builders.
    stack->AddImage(image, 0, 0);
    study->AddImage(image, 0, 0);
  }
  // Images already added are left in place on failure, since the callers' StudyGuard then discards
  // the whole study.
  return !failed;
}

// A new study with its first, stack series; NULL when either cannot be allocated.
CStoreSeries* NewStudyAndStack(StudyGuard& guard, CStoreSeries* source, const CString& axis, int patDir) {
  // Stored in the guard at once, so that the study is also released when the series allocation
  // after it fails.
  guard.study = new (std::nothrow) CStoreStudy;
  CStoreSeries* stack = guard.study ? new (std::nothrow) CStoreSeries : nullptr;
  if (!stack) return nullptr;
  stack->SetAxisName(axis);
  stack->SetPatDir(patDir);
  stack->SetSeriesNumber(1);
  stack->SetModality(source->GetModality());
  guard.study->AddSeries(stack, 0);
  return stack;
}

void SetDisplayFromSource(CStoreStudy* study, CStoreSeries* source) {
  // A source series without a study leaves the new study's display text unset.
  if (CStoreStudy* owner = static_cast<CStoreStudy*>(source->GetMyStoreStudy()))
    study->SetDisplay(owner->GetDisplayName() + "[MPR]", owner->GetDisplayTip());
}

}  // namespace

CStoreStudy* CStoreManager::BuildStudyMPR(CStoreSeries* source) {
  StackSource src;
  if (!src.Read(source)) return nullptr;
  int dirSign = 1, patDir = 1;
  // The two signs go different ways: dirSign is set on the stack series and passed to the
  // perpendicular builders, while patDir is the sign along the normal that SampleStack uses for
  // positions.
  AxisSigns(mpr::AxisLetter(src.axis), src.p1, src.pl, src.normal, dirSign, patDir);
  StudyGuard guard;
  CStoreSeries* stack = NewStudyAndStack(guard, source, src.axis, dirSign);
  double end = 0;
  if (!stack || !SampleStack(src, patDir, stack, guard.study, end)) return nullptr;
  // The stack already has number 1. BuildPerpendicular raises the counter before using it, so the
  // XZ series becomes 2 and the ZY series 3.
  int counter = 1;
  // Both calls read the finished stack, so SampleStack has to come first. The returned series is
  // already in the study; the pointer is only tested.
  if (!BuildXZ(guard.study, stack, dirSign, src.spacing, counter)) return nullptr;
  if (!BuildZY(guard.study, stack, dirSign, src.spacing, counter)) return nullptr;
  SetDisplayFromSource(guard.study, source);
  return guard.Release();
}

namespace {

// How one perpendicular series is laid out for a stack axis letter.
struct PlaneLayout {
  // Stays false when the axis letter and the minus sign do not fit together; BuildPerpendicular
  // then returns null.
  bool built = false;
  Vec3 row, column;
  // An empty name makes BuildPerpendicular use the stack's own axis text.
  CString name;
  int stepSign = 1;
  bool startAtLast = false;  // S = PL, else P1
  // Takes precedence over startAtLast.
  bool startAtOrigin = false;
  int patDir = 1;
};

// An unrecognised stack axis: the stack's own plane, from the origin.
PlaneLayout UnrecognisedAxis(Vec3 r, Vec3 c, int a) {
  PlaneLayout l;
  l.built = true;
  l.row = r, l.column = c;
  l.startAtOrigin = true;
  l.patDir = a;
  return l;
}

// BuildXZ: the plane through row n of every stack slice.
PlaneLayout LayoutXZ(const CString& letter, bool minus, Vec3 r, Vec3 c, Vec3 n, int a) {
  PlaneLayout l;
  if (letter.CompareNoCase("Z") == 0) {
    // This assignment replaces the whole struct and puts the members not listed back to their
    // defaults, so the sign, start and direction have to be set after it. The same holds in the
    // other branches.
    l = {!minus, r, -n, "Y"};
    // For r = (1,0,0) and n = (0,0,1) the column is (0,0,-1) and the cross product (0,1,0), so the
    // step sign is 1.
    l.stepSign = mpr::Cross(l.row, l.column).y < 0 ? -1 : 1;
    // The columns run along -n. When n points up and the slices rise, the last slice is the
    // topmost, so the image's first line starts there.
    l.startAtLast = a > 0;
    l.patDir = a;
  } else if (letter.CompareNoCase("X") == 0) {
    // An X stack is laid out only when its axis text has the minus sign, Z and Y stacks only when
    // it has none.
    l = {minus, -n, r, "Z"};
    l.stepSign = mpr::Cross(l.row, l.column).z > 0 ? -1 : 1;
    l.startAtLast = a < 0;
    l.patDir = -1;
  } else if (letter.CompareNoCase("Y") == 0) {
    l = {!minus, r, n, "Z"};
    l.stepSign = mpr::Cross(l.row, l.column).z > 0 ? -1 : 1;
    l.startAtLast = a < 0;
    l.patDir = -1;
  } else {
    l = UnrecognisedAxis(r, c, a);
  }
  return l;
}

// BuildZY: the plane through column n of every stack slice. A coronal stack ("Y") gives the
// sagittal plane, its columns taken across the slices as for a sagittal stack.
PlaneLayout LayoutZY(const CString& letter, bool minus, Vec3 r, Vec3 c, Vec3 n, int a) {
  PlaneLayout l;
  if (letter.CompareNoCase("Z") == 0) {
    l = {!minus, c, -n, "X"};
    l.stepSign = mpr::Cross(l.row, l.column).y > 0 ? 1 : -1;
    l.startAtLast = a > 0;
    l.patDir = a;
  } else if (letter.CompareNoCase("X") == 0) {
    l = {minus, -n, c, "Y"};
    l.stepSign = mpr::Cross(l.row, l.column).y < 0 ? -1 : 1;
    l.startAtLast = a < 0;
    l.patDir = a;
  } else if (letter.CompareNoCase("Y") == 0) {
    l = {!minus, n, c, "X"};
    l.stepSign = mpr::Cross(l.row, l.column).x < 0 ? -1 : 1;
    l.startAtLast = a < 0;
    l.patDir = a;
  } else {
    l = UnrecognisedAxis(r, c, a);
  }
  return l;
}

CStoreSeries* BuildPerpendicular(CStoreStudy* study, CStoreSeries* stack, int a, float spacing, int& counter,
                                 bool alongRows) {
  if (!study || !stack || stack->GetImageCount() < 2) return nullptr;
  const CString axisText = stack->GetAxisName();
  // The search starts at the second character, so a leading minus does not count.
  const bool minus = axisText.Find('-', 1) > 0;
  const CString letter = mpr::AxisLetter(axisText);
  const int count = stack->GetImageCount();
  CStoreImage* firstImage = stack->GetImageAt(0);
  CStoreImage* lastImage = stack->GetImageAt(count - 1);
  CDicomImage* first = firstImage ? firstImage->GetDicomImage(1, 1) : nullptr;
  CDicomImage* last = lastImage ? lastImage->GetDicomImage(1, 1) : nullptr;
  if (!first || !last || !first->GetCurrentDcmPixels() || !last->GetCurrentDcmPixels()) return nullptr;
  Vec3 p1, pl, r, c;
  if (!mpr::ParsePosition(first->GetDicomInfo()->m_strImagePositionPatient, p1) ||
      !mpr::ParsePosition(last->GetDicomInfo()->m_strImagePositionPatient, pl) ||
      !mpr::ParseOrientation(first->GetDicomInfo()->m_strImageOrientationPatient, r, c))
    return nullptr;
  const Vec3 n = mpr::Cross(r, c);
  const PlaneLayout l = alongRows ? LayoutXZ(letter, minus, r, c, n, a) : LayoutZY(letter, minus, r, c, n, a);
  if (!l.built) return nullptr;
  const CString name = l.name.IsEmpty() ? axisText : l.name;
  const Vec3 normal = mpr::Cross(l.row, l.column);
  const Vec3 start = l.startAtOrigin ? Vec3() : (l.startAtLast ? pl : p1);

  CStoreSeries* series = new (std::nothrow) CStoreSeries;
  if (!series) return nullptr;
  // Raised only once the series exists, so a failed allocation uses up no number.
  ++counter;
  series->SetAxisName(name);
  series->SetPatDir(l.patDir);
  series->SetSeriesNumber(counter);
  series->SetModality(stack->GetModality());
  study->AddSeries(series, 0);

  const int columns = first->GetColumns(), rows = first->GetRows();
  const int bits = first->GetDicomInfo()->m_nBitsAllocated;
  // No pixels are computed here. The builder records the plane, the source series and the sizes,
  // and is handed to the series to fill images when they are needed.
  if (auto* builder = new (std::nothrow) CStoreSeries::CVqBuildImage) {
    builder->m_pSourceSeries = stack;
    builder->m_pTemplateImage = firstImage;
    mpr::ToArray(l.row, builder->m_fRow);
    mpr::ToArray(l.column, builder->m_fColumn);
    mpr::ToArray(normal, builder->m_fNormal);
    mpr::ToArray(start, builder->m_fStart);
    builder->m_nStepSign = l.stepSign;
    builder->m_nDirSign = a;
    builder->m_strSourceAxis = axisText;
    // The letter tells which way the stack is cut: Y for images made from rows, X for images made
    // from columns. BuildOldPlane leaves this member unset.
    builder->m_strBuildAxis = alongRows ? "Y" : "X";
    builder->m_strOrientation = mpr::FormatOrientation(l.row, l.column);
    builder->m_dLocationBase = alongRows ? p1.y : p1.x;
    builder->m_fSpacing = spacing;
    builder->m_nBits = bits;
    // One image line is one row of a stack slice, or one column, whose length is the number of
    // rows. Each stack slice gives one line, so the slice count is the image height.
    builder->m_nWidth = alongRows ? columns : rows;
    builder->m_nSliceCount = count;
    builder->m_nLineBytes = bits * builder->m_nWidth / 8;
    builder->AllocateBuffer();
    series->SetVqBuildImage(builder);
  }
  // A stack of 300 slices with 512 columns and 400 rows gives 400 images of 512 x 300 along the
  // rows, or 512 images of 400 x 300 along the columns. They carry just their numbers at this
  // point.
  const int placeholders = alongRows ? rows : columns;
  for (int i = 1; i <= placeholders; ++i) {
    CStoreImage* image = new (std::nothrow) CStoreImage;
    if (!image) break;
    image->SetImageNumber(i);
    image->SetSeriesNumber(counter);
    series->AddImage(image, 0, 0);
    study->AddImage(image, 0, 0);
  }
  return series;
}

}  // namespace

CStoreSeries* CStoreManager::BuildXZ(CStoreStudy* study, CStoreSeries* stack, int dirSign, float spacing,
                                     int& counter) {
  // The last argument selects rows or columns; apart from that BuildXZ and BuildZY share all their
  // steps.
  return BuildPerpendicular(study, stack, dirSign, spacing, counter, true);
}

CStoreSeries* CStoreManager::BuildZY(CStoreStudy* study, CStoreSeries* stack, int dirSign, float spacing,
                                     int& counter) {
  return BuildPerpendicular(study, stack, dirSign, spacing, counter, false);
}

namespace {

// cos(acos(v) + turn): a direction cosine turned by a quarter (the older builder's constant).
float Turn(float v, float turn) { return std::cos(std::acos(std::max(-1.0f, std::min(1.0f, v))) + turn); }

// One perpendicular series of the older builder: the images computed at once (buildNow) or
// placeholders with a builder that has no build axis (it never fills them).
bool BuildOldPlane(CStoreStudy* study, CStoreSeries* stack, const StackSource& src, bool alongRows,
                   bool sagittal, int a, Vec3 row, Vec3 column, int stepSign, int buildNow,
                   double& location) {
  // Fixed numbers that follow the stack's 1; unlike BuildPerpendicular there is no counter to
  // share.
  const int number = alongRows ? 2 : 3;
  CStoreSeries* series = new (std::nothrow) CStoreSeries;
  if (!series) return false;
  series->SetAxisName(alongRows ? (sagittal ? "YY" : "Y") : (sagittal ? "XX" : "X"));
  series->SetPatDir(a);
  series->SetSeriesNumber(number);
  study->AddSeries(series, 0);
  const Vec3 normal = mpr::Cross(row, column);
  const CString orientation = mpr::FormatOrientation(row, column);
  const int count = stack->GetImageCount();
  const int columns = src.frame.columns, rows = src.frame.rows, bits = src.frame.bits;
  const int images = alongRows ? rows : columns;
  const int width = alongRows ? columns : rows;
  CStoreImage* templ = stack->GetImageAt(0);
  if (!templ) return false;
  if (!buildNow) {
    auto* builder = new (std::nothrow) CStoreSeries::CVqBuildImage;
    if (builder) {
      builder->m_pSourceSeries = stack;
      builder->m_pTemplateImage = templ;
      mpr::ToArray(row, builder->m_fRow);
      mpr::ToArray(column, builder->m_fColumn);
      mpr::ToArray(normal, builder->m_fNormal);
      // With a = -1, which the caller sets when z grows, the axial planes start at the last slice,
      // the highest one. The sagittal row plane uses the opposite test.
      const bool atLast = alongRows ? ((!sagittal && a < 0) || (sagittal && a > 0)) : a < 0;
      mpr::ToArray(atLast ? src.pl : src.p1, builder->m_fStart);
      builder->m_nStepSign = stepSign;
      builder->m_nDirSign = a;
      builder->m_dLocationBase = alongRows ? src.p1.y : src.p1.x;
      builder->m_fSpacing = src.spacing;
      builder->m_nBits = bits;
      builder->m_nWidth = width;
      builder->m_nSliceCount = count;
      builder->m_nLineBytes = bits * width / 8;
      builder->AllocateBuffer();
      series->SetVqBuildImage(builder);
    }
    for (int i = 1; i <= images; ++i) {
      CStoreImage* image = new (std::nothrow) CStoreImage;
      if (!image) return false;
      image->SetImageNumber(i);
      image->SetSeriesNumber(number);
      series->AddImage(image, 0, 0);
      study->AddImage(image, 0, 0);
    }
    return true;
  }
  CDicomInfo* info = templ->GetDicomImage(1, 1) ? templ->GetDicomImage(1, 1)->GetDicomInfo() : nullptr;
  if (!info) return false;
  CString seriesNumber;
  seriesNumber.Format("%d", 1000 + number);
  const size_t lineBytes = size_t(width) * size_t(bits / 8);
  for (int n = 0; n < images; ++n) {
    unsigned char* block = nullptr;
    int size = 0;
    if (alongRows) {
      // Zeroed because a stack slice that is missing or of another size is skipped below, leaving
      // its line at 0.
      block = NewZeroed(lineBytes * size_t(count));
      if (!block) return false;
      for (int i = 0; i < count; ++i) {
        CStoreImage* slice = stack->GetImageAt(i);
        CDicomImage* dicom = slice ? slice->GetDicomImage(1, 1) : nullptr;
        const unsigned char* pixels =
            dicom ? static_cast<const unsigned char*>(dicom->GetCurrentDcmPixels()) : nullptr;
        // Row n of slice i becomes line i of the block, so the image is as high as the stack has
        // slices.
        if (pixels && dicom->GetColumns() == columns && dicom->GetRows() == rows)
          memcpy(block + size_t(i) * lineBytes, pixels + size_t(n) * lineBytes, lineBytes);
      }
    } else {
      block = CStoreSeries::BuildPixelZY(n, stack, rows, count, bits, size, nullptr, 1);
      if (!block) return false;
    }
    CStoreImage* image = new (std::nothrow) CStoreImage;
    if (!image) {
      delete[] block;
      return false;
    }
    // The template is the stack's own first image, so its orientation is only borrowed: it is
    // replaced for the BuildImage call and put back before anything can return.
    const CString own = info->m_strImageOrientationPatient;
    info->m_strImageOrientationPatient = orientation;
    const int built = image->BuildImage(templ, block, width, count, bits, 1);
    info->m_strImageOrientationPatient = own;
    CDicomImage* dicom = built ? image->GetDicomImage(1, 1) : nullptr;
    if (!dicom || !dicom->GetCurrentDcmPixels()) {
      delete image;
      return false;
    }
    // Rows advance along the normal and columns against it. For an axial stack the normals are
    // (0,1,0) and (-1,0,0), so with n 10 and spacing 0.5 the image lies 5 further in y or 5
    // further in x.
    const float along = float(n) * src.spacing * (alongRows ? 1.0f : -1.0f);
    WriteValues(dicom, src.p1 + normal * along, orientation, seriesNumber, n + 1, location, src.spacing);
    image->SetSP(location);
    image->SetImageNumber(n + 1);
    image->SetSeriesNumber(number);
    series->AddImage(image, 0, 0);
    study->AddImage(image, 0, 0);
    // The value belongs to the caller and is passed on to the next plane, so the slice positions
    // keep falling from one series to the other without repeating.
    location -= src.spacing;
  }
  return true;
}

}  // namespace

CStoreStudy* CStoreManager::BuildStudyMPROld(CStoreSeries* source, int buildNow) {
  StackSource src;
  if (!src.Read(source)) return nullptr;
  // With no distance between first and last slice there would be nothing to sample.
  if (src.slices.front().position == src.slices.back().position) return nullptr;
  // Just this pair of direction letters selects the sagittal handling; every other orientation
  // goes through the axial path.
  const bool sagittal = src.bottom == "F" && src.right == "P";
  int a = 1;
  float normalPart = src.normal.z;
  if (sagittal) {
    a = src.pl.x > src.p1.x ? -1 : 1;
    normalPart = src.normal.x;
  } else {
    // The opposite convention to AxisSigns: here a is -1 when the coordinate grows from the first
    // slice to the last.
    a = src.pl.z > src.p1.z ? -1 : 1;
  }
  // The product's sign is reversed to make up for that convention. With z growing a is -1, and a
  // normal z of 1 gives m = 1, so positions move from P1 towards the last slice.
  const int m = float(a) * normalPart > 0 ? -1 : 1;
  StudyGuard guard;
  CStoreSeries* stack = NewStudyAndStack(guard, source, sagittal ? "ZZ" : "Z", a);
  double location = 0;
  if (!stack || !SampleStack(src, m, stack, guard.study, location)) return nullptr;

  const float quarter = 1.5707963f;
  // Axial example: c = (0,1,0) has y turned from 1 to 0 and z from 0 to -1, giving the column
  // (0,0,-1). For a sagittal c = (0,0,-1) the turn of x and z gives (1,0,0).
  Vec3 c1 = src.c;
  if (sagittal) {
    c1.x = Turn(src.c.x, -quarter);
    c1.z = Turn(src.c.z, -quarter);
  } else {
    c1.y = Turn(src.c.y, quarter);
    c1.z = Turn(src.c.z, quarter);
  }
  const Vec3 n1 = mpr::Cross(src.r, c1);
  const int step1 = (sagittal ? n1.z > 0 : n1.y < 0) ? -1 : 1;
  // In the same axial example r = (1,0,0) turns to (0,1,0). With column (0,0,-1) the normal is
  // (-1,0,0), so step2 is -1.
  Vec3 r2 = src.r;
  r2.x = Turn(src.r.x, -quarter);
  r2.y = Turn(src.r.y, -quarter);
  const Vec3 c2 = sagittal ? src.c : c1;
  const Vec3 n2 = mpr::Cross(r2, c2);
  const int step2 = (sagittal ? n2.y : n2.x) < 0 ? -1 : 1;
  // The row plane goes first: when images are computed at once, the column plane continues from
  // the location this call leaves behind.
  if (!BuildOldPlane(guard.study, stack, src, true, sagittal, a, src.r, c1, step1, buildNow, location))
    return nullptr;
  if (!BuildOldPlane(guard.study, stack, src, false, sagittal, a, r2, c2, step2, buildNow, location))
    return nullptr;
  SetDisplayFromSource(guard.study, source);
  return guard.Release();
}

// Returns 1 when the wanted state is reached, including when it was already there, and 0 on
// failure. A count of 1 or less removes the merge.
int CStoreManager::MergeStudySlice(CStoreSeries* series, int n) {
  if (!series) return 0;
  // A call on a merged series works on the series it was made from, so merging is not applied to
  // slices that are already merged.
  if (CStoreSeries* source = series->GetMergeSourceSeries()) series = source;
  // Leaves before any notice is sent, since nothing would change.
  if (n == series->GetMergeSliceNumber()) return 1;
  CStoreStudy* study = static_cast<CStoreStudy*>(series->GetMyStoreStudy());
  CStoreManager* manager = study ? study->GetMyStoreManager() : nullptr;
  if (!manager) return 0;
  manager->SetStoreSeriesMerging(series);
  manager->OnStoreChange(60, study);
  // Sends the closing notice and clears the merging mark on every return below, so the 60 notice
  // is always followed by its 61. The mark is cleared after the notice, so receivers of 61 can
  // still see it.
  struct Done {
    CStoreManager* manager;
    CStoreStudy* study;
    ~Done() {
      manager->OnStoreChange(61, study);
      manager->SetStoreSeriesMerging(nullptr);
    }
  } done{manager, study};

  // The previous merge is dropped before the checks, so a failure further down leaves the series
  // without one.
  series->SetMergeSliceSeries(nullptr, 0);
  if (n <= 1) return 1;
  const int count = series->GetImageCount();
  if (count < n) return 0;
  Frame frame;
  std::vector<Slice> slices;
  if (!CollectSlices(series, frame, slices)) return 0;
  if (!slices.front().pixels || !slices.back().pixels) return 0;
  const CDicomInfo* firstInfo = slices.front().dicom->GetDicomInfo();
  if (firstInfo->m_strImageOrientationPatient !=
      slices.back().dicom->GetDicomInfo()->m_strImageOrientationPatient)
    return 0;
  // Merging 4 slices of thickness 1.25 gives 5.
  const double thickness = firstInfo->m_dSliceThickness * n;
  Vec3 p1, r, c;
  if (!mpr::ParsePosition(firstInfo->m_strImagePositionPatient, p1) ||
      !mpr::ParseOrientation(firstInfo->m_strImageOrientationPatient, r, c))
    return 0;
  const Vec3 normal = mpr::Cross(r, c);
  const double f0 = slices.front().position;
  // Only full groups are merged: 10 images with n = 4 give 2 groups, and the last 2 images are
  // left out.
  const size_t groups = size_t(count / n), bytes = frame.Bytes();
  // Also guarantees that samples is not zero, by which the worker code divides.
  if (bytes == 0) return 0;
  // A mean needs each of its slices, so one unreadable slice within a group refuses the whole
  // merge.
  for (size_t k = 0; k < groups; ++k)
    for (int j = 0; j < n; ++j)
      if (!slices[k * size_t(n) + size_t(j)].pixels) return 0;
  if (double(groups) * double(bytes) > double(CStoreImage::GetFreeMemory())) return 0;

  // Owning pointers free the blocks on each early return until release passes them to an image.
  std::vector<std::unique_ptr<unsigned char[]>> buffers(groups);
  for (auto& buffer : buffers) {
    buffer.reset(NewZeroed(bytes));
    if (!buffer) return 0;
  }
  // Each group's mean, on the worker threads (groups, or rows of one group when there are few).
  const size_t samples = size_t(frame.rows) * size_t(frame.columns);
  // The range counts samples over all groups, so a piece may begin inside one image and end in
  // another. Pieces do not overlap, so no two threads write the same sample.
  radix::ParallelFor(groups * samples, 1 << 16, [&](size_t begin, size_t end) {
    while (begin < end) {
      const size_t k = begin / samples, from = begin % samples;
      // With 1000 samples per image, the range 2500..3200 first handles image 2 from 500 to 1000,
      // then image 3 from 0 to 200.
      const size_t to = std::min(samples, from + (end - begin));
      const Slice* group = &slices[k * size_t(n)];
      if (frame.bits == 16) {
        int16_t* out = reinterpret_cast<int16_t*>(buffers[k].get());
        for (size_t j = from; j < to; ++j) {
          long sum = 0;
          for (int m = 0; m < n; ++m) sum += reinterpret_cast<const int16_t*>(group[m].pixels)[j];
          // Adding 0.5 before truncating rounds a positive mean: a sum of 11 over 4 slices is
          // 2.75, then 3.25, stored as 3.
          out[j] = Saturate<int16_t>(std::trunc(double(sum) / n + 0.5));
        }
      } else if (frame.bits == 8) {
        unsigned char* out = buffers[k].get();
        for (size_t j = from; j < to; ++j) {
          long sum = 0;
          for (int m = 0; m < n; ++m) sum += group[m].pixels[j];
          out[j] = Saturate<uint8_t>(std::trunc(double(sum) / n + 0.5));
        }
      }
      begin += to - from;
    }
  });

  std::unique_ptr<CStoreSeries> merged(new (std::nothrow) CStoreSeries);
  if (!merged) return 0;
  const CString orientation = mpr::FormatOrientation(r, c);
  for (size_t k = 0; k < groups; ++k) {
    const Slice& from = slices[k * size_t(n)];
    const Slice& to = slices[k * size_t(n) + size_t(n) - 1];
    std::unique_ptr<CStoreImage> image(new (std::nothrow) CStoreImage);
    if (!image) {
      // The images added so far were released from their owning pointers, so they are deleted
      // explicitly before the series goes.
      merged->DeleteAllImage();
      return 0;
    }
    CDicomImage* dicom = nullptr;
    // The group's first slice is the template. The buffer is released here because BuildImage
    // takes it whatever the outcome.
    if (image->BuildImage(from.image, buffers[k].release(), frame.columns, frame.rows, frame.bits, 1))
      dicom = image->GetDicomImage(1, 1);
    if (!dicom || !dicom->GetCurrentDcmPixels()) {
      merged->DeleteAllImage();
      return 0;
    }
    // The middle between the group's first and last slice: positions 10, 12, 14 and 16 give 13.
    const double location = (from.image && to.image) ? (from.position + to.position) / 2 : 0;
    // The image is moved from P1 by its distance to the first slice position: for location 13 and
    // f0 10, that is 3 along the normal.
    WriteValues(dicom, p1 + normal * float(location - f0), orientation, "1100", int(k), location, thickness);
    image->SetSP(location);
    image->SetImageNumber(int(k) + 1);
    image->SetSeriesNumber(0);
    merged->AddImage(image.release(), 0, 0);
  }
  merged->SetSeriesNumber(1);
  // The series is attached only when complete, together with n, which the check at the top
  // compares to recognise a repeated request.
  series->SetMergeSliceSeries(merged.release(), n);
  return 1;
}
