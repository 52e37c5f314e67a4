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
      if (bits != 8 && bits != 16) return 0;
    } else if (dicom->GetColumns() != columns || dicom->GetRows() != rows || b != bits) {
      return 0;
    }
    slices.push_back(pixels);
  }
  m_slices.swap(slices);
  m_nColumns = columns, m_nRows = rows, m_nBits = bits;
  return 1;
}

int CMprVolume::Assign(int columns, int rows, int slices, const int16_t* samples) {
  m_slices.clear();
  m_own.clear();
  m_nColumns = m_nRows = 0;
  if (columns <= 0 || rows <= 0 || slices <= 0 || !samples) return 0;
  const size_t plane = size_t(columns) * size_t(rows);
  m_own.assign(samples, samples + plane * size_t(slices));
  for (int z = 0; z < slices; ++z) m_slices.push_back(m_own.data() + plane * size_t(z));
  m_nColumns = columns, m_nRows = rows, m_nBits = 16;
  return 1;
}

int CMprVolume::GetVoxel(int x, int y, int z) const {
  if (x < 0 || y < 0 || z < 0 || x >= m_nColumns || y >= m_nRows || z >= GetSlices()) return 0;
  const size_t at = size_t(y) * size_t(m_nColumns) + size_t(x);
  if (m_nBits == 16) return static_cast<const int16_t*>(m_slices[size_t(z)])[at];
  return static_cast<const uint8_t*>(m_slices[size_t(z)])[at];
}

namespace {

// Trilinear samples along one output row, from p stepping by d; T is the stored sample type.
template <typename T>
void SampleRow(const std::vector<const void*>& slices, int columns, int rows, float px, float py, float pz, float dx,
               float dy, float dz, int count, int16_t* out, int16_t fill) {
  const int depth = int(slices.size());
  const float maxX = float(columns - 1), maxY = float(rows - 1), maxZ = float(depth - 1);
  const size_t stride = size_t(columns);
  // Points a rounding step outside an edge still take the edge's samples.
  const float e = 1e-4f;
  for (int i = 0; i < count; ++i) {
    float x = px + float(i) * dx, y = py + float(i) * dy, z = pz + float(i) * dz;
    if (!(x >= -e && y >= -e && z >= -e && x <= maxX + e && y <= maxY + e && z <= maxZ + e)) {
      out[i] = fill;
      continue;
    }
    x = std::min(std::max(x, 0.0f), maxX), y = std::min(std::max(y, 0.0f), maxY), z = std::min(std::max(z, 0.0f), maxZ);
    int x0 = int(x), y0 = int(y), z0 = int(z);
    const int x1 = std::min(x0 + 1, columns - 1), y1 = std::min(y0 + 1, rows - 1), z1 = std::min(z0 + 1, depth - 1);
    const float fx = x - float(x0), fy = y - float(y0), fz = z - float(z0);
    const T* a = static_cast<const T*>(slices[size_t(z0)]);
    const T* b = static_cast<const T*>(slices[size_t(z1)]);
    const size_t r0 = size_t(y0) * stride, r1 = size_t(y1) * stride;
    const float a0 = float(a[r0 + size_t(x0)]) + fx * float(a[r0 + size_t(x1)] - a[r0 + size_t(x0)]);
    const float a1 = float(a[r1 + size_t(x0)]) + fx * float(a[r1 + size_t(x1)] - a[r1 + size_t(x0)]);
    const float b0 = float(b[r0 + size_t(x0)]) + fx * float(b[r0 + size_t(x1)] - b[r0 + size_t(x0)]);
    const float b1 = float(b[r1 + size_t(x0)]) + fx * float(b[r1 + size_t(x1)] - b[r1 + size_t(x0)]);
    const float va = a0 + fy * (a1 - a0), vb = b0 + fy * (b1 - b0);
    out[i] = int16_t(std::lround(va + fz * (vb - va)));
  }
}

}  // namespace

void CMprVolume::Row(const Plane& p, int j, int16_t* out, int16_t fill) const {
  const float px = p.origin[0] + float(j) * p.column[0];
  const float py = p.origin[1] + float(j) * p.column[1];
  const float pz = p.origin[2] + float(j) * p.column[2];
  if (m_nBits == 16)
    SampleRow<int16_t>(m_slices, m_nColumns, m_nRows, px, py, pz, p.row[0], p.row[1], p.row[2], p.columns, out, fill);
  else
    SampleRow<uint8_t>(m_slices, m_nColumns, m_nRows, px, py, pz, p.row[0], p.row[1], p.row[2], p.columns, out, fill);
}

int CMprVolume::Reslice(const Plane& plane, int16_t* out, int16_t fill) const {
  if (!out || plane.columns <= 0 || plane.rows <= 0 || m_slices.empty()) return 0;
  radix::ParallelFor(size_t(plane.rows), 8, [&](size_t begin, size_t end) {
    for (size_t j = begin; j < end; ++j) Row(plane, int(j), out + j * size_t(plane.columns), fill);
  });
  return 1;
}

int CMprVolume::ResliceStack(const Plane& first, const float offset[3], int count,
                             std::vector<std::vector<int16_t>>& out, int16_t fill) const {
  out.clear();
  if (count <= 0 || first.columns <= 0 || first.rows <= 0 || m_slices.empty()) return 0;
  out.resize(size_t(count));
  for (auto& image : out) image.assign(size_t(first.columns) * size_t(first.rows), fill);
  const size_t rows = size_t(first.rows);
  radix::ParallelFor(size_t(count) * rows, 64, [&](size_t begin, size_t end) {
    for (size_t at = begin; at < end; ++at) {
      const size_t k = at / rows, j = at % rows;
      Plane plane = first;
      for (int a = 0; a < 3; ++a) plane.origin[a] += float(k) * offset[a];
      Row(plane, int(j), out[k].data() + j * size_t(first.columns), fill);
    }
  });
  return 1;
}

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
  const mpr::Vec3 sliceStep =
      slices > 1 ? (pl + -p1) * (1.0f / float(slices - 1)) : mpr::Cross(r, c) * float(info->m_dSliceThickness);
  auto toPatient = [&](const float* v) { return r * (v[0] * between) + c * (v[1] * down) + sliceStep * v[2]; };
  auto length = [](mpr::Vec3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); };
  const mpr::Vec3 rowStep = toPatient(plane.row), columnStep = toPatient(plane.column);
  const float rowLength = length(rowStep), columnLength = length(columnStep);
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
  values->m_dSlicePosition = double(origin.x * normal.x + origin.y * normal.y + origin.z * normal.z);
  target->SetSP(values->m_dSlicePosition);
  return 1;
}
