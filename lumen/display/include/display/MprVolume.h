// CMprVolume: the slices of an evenly spaced stack (the resampled series of a reconstruction) as
// one volume, cut along any plane with trilinear interpolation. Orthogonal cuts of the
// reconstruction's perpendicular series come from their reslice builders; this gives the oblique
// planes, and whole stacks of parallel planes, computed on the imaging layer's worker threads.
//
// Coordinates are in voxels: x the column, y the row, z the slice index. A plane's sample (i, j)
// (column i, row j of the output) lies at origin + i * row + j * column; samples outside the
// volume get the fill value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CStoreImage;
class CStoreSeries;

class CMprVolume {
 public:
  struct Plane {
    float origin[3] = {0, 0, 0};
    float row[3] = {1, 0, 0};
    float column[3] = {0, 1, 0};
    int columns = 0;
    int rows = 0;
  };

  CMprVolume() = default;

  // The opened slices of the stack (each image opened at once); 1 when every slice has pixels of
  // the first one's size and depth (8 or 16 bits), else 0 and the volume is empty. The images
  // must stay opened while the volume is used.
  int Load(CStoreSeries* stack);
  // Copies samples (columns x rows x slices, slice after slice) into the volume's own buffer.
  int Assign(int columns, int rows, int slices, const int16_t* samples);

  int GetColumns() const { return m_nColumns; }
  int GetRows() const { return m_nRows; }
  int GetSlices() const { return int(m_slices.size()); }
  int GetBits() const { return m_nBits; }
  // The sample of a voxel (0 outside).
  int GetVoxel(int x, int y, int z) const;

  // One plane into out (columns x rows samples); 0 for a plane without samples.
  int Reslice(const Plane& plane, int16_t* out, int16_t fill = 0) const;
  // `count` parallel planes, plane k moved by k * offset from the first; out[k] gets plane k.
  int ResliceStack(const Plane& first, const float offset[3], int count,
                   std::vector<std::vector<int16_t>>& out, int16_t fill = 0) const;

  // Fills `target` with the plane cut from `stack` (which gives its patient values and
  // geometry): pixels through CStoreImage::BuildImage, position, orientation and spacing in
  // patient coordinates. 1 on success.
  static int BuildObliqueImage(CStoreSeries* stack, const Plane& plane, CStoreImage* target);

 private:
  // Samples [begin, end) of output row j into out (the row's first sample).
  void Row(const Plane& plane, int j, int begin, int end, int16_t* out, int16_t fill) const;
  // One block of output rows and columns (numbered across, then down) into the whole output.
  void Tile(const Plane& plane, size_t tile, int16_t* out, int16_t fill) const;

  int m_nColumns = 0, m_nRows = 0, m_nBits = 16;
  // One pointer per slice: either into m_own or to the opened image's samples.
  std::vector<const void*> m_slices;
  std::vector<int16_t> m_own;
};
