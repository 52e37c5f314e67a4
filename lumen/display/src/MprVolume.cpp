/*
 * Cuts flat images at any angle out of a stack of equally sized slices, by trilinear interpolation
 * in voxel coordinates (column, row, slice). Load or Assign must fill the slice table first; until
 * one succeeds, the reslicing calls return 0. A request is split into small tiles that run in
 * parallel; each tile goes row by row through Row into SampleRow, which reads the shared slice
 * table and writes its own part of the output. BuildObliqueImage wraps these steps for a stored
 * series and converts the voxel plane into patient millimetres for the resulting image.
 */
#include <display/MprVolume.h>

#include "MprGeometry.h"

#include <radix/CDicomImage.h>
#include <radix/PixelCore.h>

#include <store/StoreImage.h>
#include <store/StoreSeries.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

// Keeps pointers to the pixels of the stack's images and copies nothing, so the volume is usable
// only while those images keep their pixels loaded. One missing image or one differing size or
// depth fails the whole load and leaves the volume empty.
int CMprVolume::Load(CStoreSeries* stack) {
  m_slices.clear();
  m_own.clear();
  m_nColumns = m_nRows = 0;
  const int count = stack ? stack->GetImageCount() : 0;
  if (count < 1) return 0;
  std::vector<const void*> slices;
  int columns = 0, rows = 0, bits = 0;
  for (int i = 0; i < count; ++i) {
    CStoreImage* image = stack->GetImageAt(i);
    CDicomImage* dicom = image ? image->GetDicomImage(1, 1) : nullptr;
    const void* pixels = dicom ? dicom->GetCurrentDcmPixels() : nullptr;
    if (!pixels) return 0;
    const int b = dicom->GetDicomInfo()->m_nBitsAllocated;
    if (i == 0) {
      columns = dicom->GetColumns(), rows = dicom->GetRows(), bits = b;
      // The first slice sets the sample type for the whole volume: 16-bit samples are later read
      // as signed, 8-bit samples as unsigned.
      if (bits != 8 && bits != 16) return 0;
    } else if (dicom->GetColumns() != columns || dicom->GetRows() != rows || b != bits) {
      return 0;
    }
    slices.push_back(pixels);
  }
  // The table is taken over only after every slice has passed, so a failure halfway cannot leave a
  // partial volume.
  m_slices.swap(slices);
  m_nColumns = columns, m_nRows = rows, m_nBits = bits;
  return 1;
}

// Copies the samples, unlike Load. They are expected plane after plane, each row by row: with 4
// columns and 3 rows a plane is 12 samples, and slice 1 starts at sample 12.
int CMprVolume::Assign(int columns, int rows, int slices, const int16_t* samples) {
  m_slices.clear();
  m_own.clear();
  m_nColumns = m_nRows = 0;
  if (columns <= 0 || rows <= 0 || slices <= 0 || !samples) return 0;
  const size_t plane = size_t(columns) * size_t(rows);
  m_own.assign(samples, samples + plane * size_t(slices));
  // These pointers lead into m_own, so m_own must not be resized or reassigned without rebuilding
  // m_slices.
  for (int z = 0; z < slices; ++z) m_slices.push_back(m_own.data() + plane * size_t(z));
  m_nColumns = columns, m_nRows = rows, m_nBits = 16;
  return 1;
}

// Returns 0 outside the volume, which a caller cannot tell from a stored 0.
int CMprVolume::GetVoxel(int x, int y, int z) const {
  if (x < 0 || y < 0 || z < 0 || x >= m_nColumns || y >= m_nRows || z >= GetSlices()) return 0;
  const size_t at = size_t(y) * size_t(m_nColumns) + size_t(x);
  if (m_nBits == 16) return static_cast<const int16_t*>(m_slices[size_t(z)])[at];
  return static_cast<const uint8_t*>(m_slices[size_t(z)])[at];
}

namespace {

// Rounds half away from zero, as lround does, without a library call per sample.
inline int16_t RoundToSample(float v) { return int16_t(int(v + (v >= 0 ? 0.5f : -0.5f))); }

struct RowWalk {
  float p[3];  // position of sample 0
  float d[3];  // step from one sample to the next
};

// The samples i of [begin, end) whose positions lie in [0, limit) on every axis, so that a
// sample and its next neighbour on each axis are inside. Empty (begin == end) when none.
void Interior(const RowWalk& w, const float limit[3], int& begin, int& end) {
  auto inside = [&](int i) {
    for (int a = 0; a < 3; ++a) {
      const float v = w.p[a] + float(i) * w.d[a];
      if (!(v >= 0 && v < limit[a])) return false;
    }
    return true;
  };
  // For example, start -1.5, step 0.5 and limit 4 on one axis give t0 = 3 and t1 = 11, so [3, 12).
  // Sample 11 lies exactly on 4 and is dropped by the check below, which leaves samples 3 to 10.
  double lo = begin, hi = end;  // the real interval, then checked on the float positions
  for (int a = 0; a < 3; ++a) {
    // The row does not move along this axis, so it is inside for all samples or for none. Setting
    // lo = hi empties the range for good, because later axes can only raise lo and lower hi.
    if (w.d[a] == 0) {
      if (!(w.p[a] >= 0 && w.p[a] < limit[a])) lo = hi;
      continue;
    }
    double t0 = -double(w.p[a]) / w.d[a], t1 = (double(limit[a]) - w.p[a]) / w.d[a];
    // With a negative step the row enters at the upper limit and leaves at 0, so the two crossings
    // change places.
    if (t0 > t1) std::swap(t0, t1);
    lo = std::max(lo, std::ceil(t0));
    hi = std::min(hi, std::floor(t1) + 1);
  }
  if (lo >= hi) {
    begin = end;
    return;
  }
  // Both ends now lie within the caller's range, so the conversion to int cannot overflow. Only
  // the ends need testing, since rounding can only misplace a sample close to a crossing.
  int first = int(lo), last = int(hi);  // [first, last)
  while (first < last && !inside(first)) ++first;
  while (last > first && !inside(last - 1)) --last;
  begin = first, end = last;
}

// Trilinear samples i of [begin, end) of one output row; T is the stored sample type. Samples
// inside the volume's interior take the unchecked path; the others are clamped or filled.
template <typename T>
void SampleRow(const std::vector<const void*>& slices, int columns, int rows, const RowWalk& w, int begin,
               int end, int16_t* out, int16_t fill) {
  const int depth = int(slices.size());
  const float maxX = float(columns - 1), maxY = float(rows - 1), maxZ = float(depth - 1);
  const size_t stride = size_t(columns);
  // Points a rounding step outside an edge still take the edge's samples.
  const float e = 1e-4f;
  // Handles one sample that may lie at or beyond an edge. The test is written as a negated
  // "inside", so a NaN position also gets the fill value.
  auto checked = [&](int i) {
    float x = w.p[0] + float(i) * w.d[0], y = w.p[1] + float(i) * w.d[1], z = w.p[2] + float(i) * w.d[2];
    if (!(x >= -e && y >= -e && z >= -e && x <= maxX + e && y <= maxY + e && z <= maxZ + e)) {
      out[i] = fill;
      return;
    }
    // A position such as -0.00005 passed the tolerance above; without the clamp it would give a
    // negative weight.
    x = std::min(std::max(x, 0.0f), maxX), y = std::min(std::max(y, 0.0f), maxY),
    z = std::min(std::max(z, 0.0f), maxZ);
    const int x0 = int(x), y0 = int(y), z0 = int(z);
    // On the last column x0 + 1 would be outside. The neighbour becomes x0 itself and the weight
    // is 0, so the edge sample comes out unchanged; a volume of one slice works the same way in z.
    const int x1 = std::min(x0 + 1, columns - 1), y1 = std::min(y0 + 1, rows - 1),
              z1 = std::min(z0 + 1, depth - 1);
    const float fx = x - float(x0), fy = y - float(y0), fz = z - float(z0);
    const T* a = static_cast<const T*>(slices[size_t(z0)]);
    const T* b = static_cast<const T*>(slices[size_t(z1)]);
    const size_t r0 = size_t(y0) * stride, r1 = size_t(y1) * stride;
    // The subtraction is done in int after promotion, so two distant 16-bit samples do not
    // overflow. Samples 100 and 200 with fx = 0.25 give 125.
    const float a0 = float(a[r0 + size_t(x0)]) + fx * float(a[r0 + size_t(x1)] - a[r0 + size_t(x0)]);
    const float a1 = float(a[r1 + size_t(x0)]) + fx * float(a[r1 + size_t(x1)] - a[r1 + size_t(x0)]);
    const float b0 = float(b[r0 + size_t(x0)]) + fx * float(b[r0 + size_t(x1)] - b[r0 + size_t(x0)]);
    const float b1 = float(b[r1 + size_t(x0)]) + fx * float(b[r1 + size_t(x1)] - b[r1 + size_t(x0)]);
    const float va = a0 + fy * (a1 - a0), vb = b0 + fy * (b1 - b0);
    out[i] = RoundToSample(va + fz * (vb - va));
  };
  int first = begin, last = end;
  // The limits are the last indices, not the counts, so that the +1 neighbour exists. An axis with
  // a single sample has limit 0 and therefore no interior, and the row is sampled by the checked
  // path.
  const float limit[3] = {maxX, maxY, maxZ};
  Interior(w, limit, first, last);
  // With no interior, the first checked loop takes the whole row and the last one has nothing left
  // to do.
  if (first >= last) first = last = end;
  for (int i = begin; i < first; ++i) checked(i);
  // Whole start positions and whole steps make all the weights 0, so interpolation would only
  // return the voxel itself; axis-aligned cuts commonly take this path.
  const bool integral = w.d[0] == std::floor(w.d[0]) && w.d[1] == std::floor(w.d[1]) &&
                        w.d[2] == std::floor(w.d[2]) && w.p[0] == std::floor(w.p[0]) &&
                        w.p[1] == std::floor(w.p[1]) && w.p[2] == std::floor(w.p[2]);
  if (integral) {
    // Every sample on a voxel: the samples themselves.
    for (int i = first; i < last; ++i) {
      const int x = int(w.p[0]) + i * int(w.d[0]), y = int(w.p[1]) + i * int(w.d[1]),
                z = int(w.p[2]) + i * int(w.d[2]);
      out[i] = int16_t(static_cast<const T*>(slices[size_t(z)])[size_t(y) * stride + size_t(x)]);
    }
  } else {
    for (int i = first; i < last; ++i) {
      const float x = w.p[0] + float(i) * w.d[0], y = w.p[1] + float(i) * w.d[1],
                  z = w.p[2] + float(i) * w.d[2];
      // Positions here are not negative, so truncation equals rounding down.
      const int x0 = int(x), y0 = int(y), z0 = int(z);
      const float fx = x - float(x0), fy = y - float(y0), fz = z - float(z0);
      const T* a = static_cast<const T*>(slices[size_t(z0)]) + size_t(y0) * stride + size_t(x0);
      // The next slice, row and column are read without a check; this relies on Interior keeping
      // each position below the last index.
      const T* b = static_cast<const T*>(slices[size_t(z0) + 1]) + size_t(y0) * stride + size_t(x0);
      const float a0 = float(a[0]) + fx * float(a[1] - a[0]);
      const float a1 = float(a[stride]) + fx * float(a[stride + 1] - a[stride]);
      const float b0 = float(b[0]) + fx * float(b[1] - b[0]);
      const float b1 = float(b[stride]) + fx * float(b[stride + 1] - b[stride]);
      const float va = a0 + fy * (a1 - a0), vb = b0 + fy * (b1 - b0);
      out[i] = RoundToSample(va + fz * (vb - va));
    }
  }
  for (int i = last; i < end; ++i) checked(i);
}

// Output tiles: neighbouring rows of a tile read nearly the same voxels while they are cached.
const int kTileRows = 16, kTileColumns = 64;

}  // namespace

// Positions are computed from the plane's origin for each row and not summed up, so errors do not
// grow along the plane. The out pointer is the start of the full output row, because SampleRow
// indexes it with the absolute column.
void CMprVolume::Row(const Plane& p, int j, int begin, int end, int16_t* out, int16_t fill) const {
  RowWalk w;
  for (int a = 0; a < 3; ++a) {
    w.p[a] = p.origin[a] + float(j) * p.column[a];
    w.d[a] = p.row[a];
  }
  if (m_nBits == 16)
    SampleRow<int16_t>(m_slices, m_nColumns, m_nRows, w, begin, end, out, fill);
  else
    SampleRow<uint8_t>(m_slices, m_nColumns, m_nRows, w, begin, end, out, fill);
}

// Tiles are numbered row by row. With 200 columns there are 4 across, so tile 5 covers rows 16 to
// 31 and columns 64 to 127; tile 7 ends at column 199.
void CMprVolume::Tile(const Plane& plane, size_t tile, int16_t* out, int16_t fill) const {
  const size_t across = size_t((plane.columns + kTileColumns - 1) / kTileColumns);
  const int top = int(tile / across) * kTileRows, left = int(tile % across) * kTileColumns;
  const int bottom = std::min(plane.rows, top + kTileRows),
            right = std::min(plane.columns, left + kTileColumns);
  for (int j = top; j < bottom; ++j)
    Row(plane, j, left, right, out + size_t(j) * size_t(plane.columns), fill);
}

// Partial tiles at the right and bottom count in full: 200 columns by 40 rows give 4 * 3 = 12.
static size_t TileCount(const CMprVolume::Plane& plane) {
  return size_t((plane.rows + kTileRows - 1) / kTileRows) *
         size_t((plane.columns + kTileColumns - 1) / kTileColumns);
}

// The out buffer must hold columns * rows samples. Tiles cover separate rectangles of it, so the
// tasks need no lock.
int CMprVolume::Reslice(const Plane& plane, int16_t* out, int16_t fill) const {
  if (!out || plane.columns <= 0 || plane.rows <= 0 || m_slices.empty()) return 0;
  radix::ParallelFor(TileCount(plane), 1, [&](size_t begin, size_t end) {
    for (size_t t = begin; t < end; ++t) Tile(plane, t, out, fill);
  });
  return 1;
}

// Plane k is the first plane with its origin moved by k * offset, and it lands in out[k]. On bad
// arguments out is left empty.
int CMprVolume::ResliceStack(const Plane& first, const float offset[3], int count,
                             std::vector<std::vector<int16_t>>& out, int16_t fill) const {
  out.clear();
  if (count <= 0 || first.columns <= 0 || first.rows <= 0 || m_slices.empty()) return 0;
  out.resize(size_t(count));
  // Every sample is written below; the planes' memory is claimed on all threads.
  radix::ParallelFor(size_t(count), 1, [&](size_t begin, size_t end) {
    for (size_t k = begin; k < end; ++k) out[k].resize(size_t(first.columns) * size_t(first.rows));
  });
  // A task is one tile of a block of neighbouring planes, the planes taken row by row: close
  // planes read the same cache lines (for a sagittal stack, the 32 samples of one line).
  const size_t block = 32, tiles = TileCount(first), blocks = (size_t(count) + block - 1) / block;
  const size_t across = size_t((first.columns + kTileColumns - 1) / kTileColumns);
  radix::ParallelFor(blocks * tiles, 1, [&](size_t begin, size_t end) {
    for (size_t at = begin; at < end; ++at) {
      // With 70 planes and 12 tiles there are 3 blocks; task 29 is tile 5 of the block that starts
      // at plane 64 and ends before 70.
      const size_t tile = at % tiles, firstPlane = (at / tiles) * block;
      const size_t lastPlane = std::min(size_t(count), firstPlane + block);
      const int top = int(tile / across) * kTileRows, left = int(tile % across) * kTileColumns;
      const int bottom = std::min(first.rows, top + kTileRows),
                right = std::min(first.columns, left + kTileColumns);
      for (int j = top; j < bottom; ++j)
        for (size_t k = firstPlane; k < lastPlane; ++k) {
          Plane plane = first;
          for (int a = 0; a < 3; ++a) plane.origin[a] += float(k) * offset[a];
          Row(plane, j, left, right, out[k].data() + size_t(j) * size_t(first.columns), fill);
        }
    }
  });
  return 1;
}

// Takes the plane in voxel units of the stack and returns 1 only when the target ends up with
// pixels. The geometry is checked before anything is changed.
int CMprVolume::BuildObliqueImage(CStoreSeries* stack, const Plane& plane, CStoreImage* target) {
  if (!target || plane.columns <= 0 || plane.rows <= 0) return 0;
  CMprVolume volume;
  if (!volume.Load(stack)) return 0;
  CStoreImage* firstImage = stack->GetImageAt(0);
  CStoreImage* lastImage = stack->GetImageAt(stack->GetImageCount() - 1);
  CDicomImage* first = firstImage->GetDicomImage(1, 1);
  CDicomImage* last = lastImage->GetDicomImage(1, 1);
  CDicomInfo* info = first->GetDicomInfo();
  mpr::Vec3 p1, pl, r, c;
  if (!mpr::ParsePosition(info->m_strImagePositionPatient, p1) ||
      !mpr::ParsePosition(last->GetDicomInfo()->m_strImagePositionPatient, pl) ||
      !mpr::ParseOrientation(info->m_strImageOrientationPatient, r, c))
    return 0;
  // Voxel axes in patient millimetres: along a row (between columns), down a column, slice to slice.
  const float between = float(info->m_dPixelSpacing[1]), down = float(info->m_dPixelSpacing[0]);
  const int slices = volume.GetSlices();
  // The step is the average over the stack, which presumes evenly spaced slices: positions 0 and
  // 90 mm over 31 slices give 3 mm. A single slice has no neighbour, so its normal and thickness
  // stand in.
  const mpr::Vec3 sliceStep = slices > 1 ? (pl + -p1) * (1.0f / float(slices - 1))
                                         : mpr::Cross(r, c) * float(info->m_dSliceThickness);
  // Converts a voxel displacement, not a point; the first slice's position is added separately for
  // the origin.
  auto toPatient = [&](const float* v) {
    return r * (v[0] * between) + c * (v[1] * down) + sliceStep * v[2];
  };
  auto length = [](mpr::Vec3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); };
  const mpr::Vec3 rowStep = toPatient(plane.row), columnStep = toPatient(plane.column);
  const float rowLength = length(rowStep), columnLength = length(columnStep);
  // A zero or NaN step has no direction, and the lengths are divisors below.
  if (!(rowLength > 0) || !(columnLength > 0)) return 0;

  const size_t samples = size_t(plane.columns) * size_t(plane.rows);
  const int bits = 16;
  unsigned char* buffer = new (std::nothrow) unsigned char[samples * 2];
  if (!buffer) return 0;
  volume.Reslice(plane, reinterpret_cast<int16_t*>(buffer), 0);

  const mpr::Vec3 rowDir = rowStep * (1.0f / rowLength), columnDir = columnStep * (1.0f / columnLength);
  const CString orientation = mpr::FormatOrientation(rowDir, columnDir);
  const double spacing[2] = {info->m_dPixelSpacing[0], info->m_dPixelSpacing[1]};
  const CString own = info->m_strImageOrientationPatient;
  // The first image serves as the source for BuildImage, so its header carries the new plane's
  // values during the call. They must be put back before any return, or the original image would
  // keep the oblique geometry.
  info->m_strImageOrientationPatient = orientation;
  info->m_dPixelSpacing[0] = columnLength;
  info->m_dPixelSpacing[1] = rowLength;
  const int built = target->BuildImage(firstImage, buffer, plane.columns, plane.rows, bits, 1);
  info->m_strImageOrientationPatient = own;
  info->m_dPixelSpacing[0] = spacing[0];
  info->m_dPixelSpacing[1] = spacing[1];
  CDicomImage* made = built ? target->GetDicomImage(1, 1) : nullptr;
  if (!made || !made->GetCurrentDcmPixels()) return 0;
  const mpr::Vec3 origin = p1 + toPatient(plane.origin);
  const mpr::Vec3 normal = mpr::Cross(rowDir, columnDir);
  CDicomInfo* values = made->GetDicomInfo();
  values->m_strImagePositionPatient = mpr::FormatPosition(origin);
  values->m_strImageOrientationPatient = orientation;
  values->m_dPixelSpacing[0] = columnLength;
  values->m_dPixelSpacing[1] = rowLength;
  // The distance of the plane along its own normal: for normal (0, 0, 1) it is simply the origin's
  // z.
  values->m_dSlicePosition = double(origin.x * normal.x + origin.y * normal.y + origin.z * normal.z);
  target->SetSP(values->m_dSlicePosition);
  return 1;
}
