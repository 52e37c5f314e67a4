// COptic: finding the image of this view's series that another view points at: by the DICOM
// geometry of a point, by a voxel of a reconstruction, or by a slice location (linked paging).
#include <display/Optic.h>

#include <radix/CDicomImage.h>
#include <store/StoreImage.h>
#include <store/StoreSeries.h>

#include <cmath>
#include <vector>

namespace {

// A distance this large or larger means that the point has no projection on an image; it is also
// the result when no image qualifies.
const float kNoDistance = 999999.0f;

}  // namespace

float COptic::SetProjectPoint(CPoint point, CDicomImage* source, CPoint& projected) {
  // In view mode 0 the view does not follow, and callers get the index of the shown image here,
  // not a distance.
  if (m_nViewMode == 0) return float(m_nShowImageIndex);
  CStoreSeries* series = m_pStoreSeries;
  const int n = series ? series->GetImageCount() : 0;
  if (n <= 0) return kNoDistance;
  float best = kNoDistance;
  int bestIndex = -1;
  CPoint bestPoint = projected;
  for (int i = 0; i < n; ++i) {
    CStoreImage* image = series->GetImageAt(i);
    CDicomImage* object = image ? image->GetDicomImage(0, 1) : nullptr;
    if (!object) continue;
    CPoint at(-1, -1);
    // The sign tells only the side of the plane, so absolute distances are compared. On a tie the
    // earlier image stays: -4, 1.5 and -1.5 choose the second one. If none qualifies, the caller's
    // point and the shown image stay as they were.
    float d = std::fabs(CDicomImage::ProjectPoint(source, point.x, point.y, object, at));
    if (d >= kNoDistance) continue;
    if (bestIndex < 0 || d < best) {
      best = d;
      bestIndex = i;
      bestPoint = at;
    }
  }
  // The point on the image that is shown, not on the last one measured.
  projected = bestPoint;
  if (bestIndex >= 0) SetShowImageIndex(bestIndex);
  return best;
}

float COptic::SetProjectPoint(int x, int y, int z, CPoint& point) {
  if (m_nViewMode == 0) return float(m_nShowImageIndex);
  CStoreSeries* series = m_pStoreSeries;
  if (!series) return 0;
  const int count = series->GetImageCount();
  const CString axis = series->GetAxisName();
  const bool mirrored = series->GetPatDir() == 1;
  int slice = -1;
  CPoint at = point;
  // The order of these tests matters: a name with Z wins over the rest, and "YY" and "XX" must
  // come before the searches for a single letter, which would match them too.
  if (axis.Find('Z') >= 0) {
    at = CPoint(x, y);
    // A mirrored series counts from the other end: with 100 images, z 10 shows index 89.
    slice = mirrored ? count - 1 - z : z;
  } else if (axis == "YY") {
    at = CPoint(x, y);
    slice = z;
  } else if (axis == "XX") {
    at = CPoint(z, x);
    slice = y;
  } else if (axis.Find('Y') >= 0) {
    at = CPoint(x, z);
    slice = y;
  } else if (axis.Find('X') >= 0) {
    at = CPoint(y, z);
    slice = x;
  } else {
    return 0;
  }
  point = at;
  // A slice outside the series leaves the shown image alone, though the point has already been
  // set.
  if (slice >= 0 && slice < count) SetShowImageIndex(slice);
  return 0;
}

int COptic::SetShowImageLocaltion(double location, double thickness, CString orientation, double tolerance,
                                  int* stop, int* result) {
  // The return value is the index shown on entry, not the new one. Success is told through result:
  // 1 for a match, -1 when an image could not be obtained; otherwise it is not written.
  const int entry = m_nShowImageIndex;
  if (m_nViewMode == 0) return entry;
  CStoreSeries* series = m_pStoreSeries;
  if (!series) {
    SetStoreImage(nullptr);
    m_nShowImageIndex = -1;
    return entry;
  }
  const int n = series->GetImageCount();
  std::vector<char> visited(size_t(n > 0 ? n : 0), 0);
  double s = 0, p = 0;
  int d = 0, g = -1;
  enum Outcome { kGoOn, kEnd, kShown };

  auto show = [&](int i) {
    SetShowImageIndex(i);
    if (result) *result = 1;
    return kShown;
  };
  // The difference loses its fraction before the comparison, so with a tolerance of 1 a difference
  // of 1.9 still matches and 2.0 does not.
  auto matches = [&](double position) { return std::fabs(std::trunc(position - location)) <= tolerance; };
  // Tests image i as the first steps do: kEnd when the walk cannot go on there.
  auto visit = [&](int i, bool decideDirection, bool testThickness) -> Outcome {
    visited[size_t(i)] = 1;
    CStoreImage* image = series->GetImageAt(i);
    CDicomImage* object = image ? image->GetDicomImage(0, 1) : nullptr;
    if (!object) {
      if (result) *result = -1;
      return kEnd;
    }
    // Another orientation or thickness next to the shown image ends the whole search, including
    // the full scan below, because kEnd is not kGoOn.
    if (!IsSameImageOrientation(image->GetImageOrientationPatient(), orientation, tolerance)) return kEnd;
    if (testThickness && object->GetDicomInfo()->m_dSliceThickness != thickness) return kEnd;
    const double position = image->GetSP();
    if (g >= 0 && decideDirection) {
      if (position == p) {
        d = 0;
      } else {
        // Here g and p are the index and position of the previous image tested; d becomes 1 if
        // positions rise with the index and -1 if they fall.
        d = ((position - p) > 0) == ((i - g) > 0) ? 1 : -1;
        s = (position - p) / double(i - g);
      }
    } else if (g >= 0 && position != p) {
      s = (position - p) / double(i - g);
    }
    p = position;
    if (matches(position)) return show(i);
    if (s == 0) s = object->GetDicomInfo()->m_dSliceThickness;
    g = i;
    return kGoOn;
  };

  Outcome outcome = kGoOn;
  const int c = m_nShowImageIndex;
  if (c >= 0 && c < n) {
    outcome = visit(c, false, true);
  }
  if (outcome == kGoOn && c + 1 >= 0 && c + 1 < n) outcome = visit(c + 1, true, true);
  // The image before decides the direction only if the one after has not done so.
  if (outcome == kGoOn && c - 1 >= 0 && c - 1 < n) outcome = visit(c - 1, d == 0, true);
  if (outcome == kGoOn && g >= 0 && d != 0 && s != 0) {
    double spacing =
        n >= 2 ? std::fabs(std::trunc(series->GetImageAt(0)->GetSP() - series->GetImageAt(1)->GetSP()))
               : std::fabs(std::trunc(s));
    if (spacing != 0) {
      // The jump estimates the target from the spacing. At index 9 and position 45, with spacing 5
      // and rising positions, location 100 gives 9 + 11 = 20. A wrong guess is harmless, as the
      // scan follows.
      int jump = g + int(std::trunc((location - p) / spacing)) * d;
      if (jump >= 0 && jump < n && !visited[size_t(jump)]) {
        visited[size_t(jump)] = 1;
        CStoreImage* image = series->GetImageAt(jump);
        CDicomImage* object = image ? image->GetDicomImage(0, 1) : nullptr;
        if (object && IsSameImageOrientation(image->GetImageOrientationPatient(), orientation, tolerance) &&
            matches(image->GetSP()))
          outcome = show(jump);
      }
    }
  }
  if (outcome == kGoOn) {
    // The scan covers the images not yet tried and compares positions only. An image is fetched
    // just when its stored position is 0, and its header's slice location is used then.
    for (int i = 0; i < n; ++i) {
      if (visited[size_t(i)]) continue;
      visited[size_t(i)] = 1;
      if (stop) {
        DoEvents(0);
        if (*stop) break;
      }
      CStoreImage* image = series->GetImageAt(i);
      if (!image) continue;
      double position = image->GetSP();
      if (position == 0) {
        CDicomImage* object = image->GetDicomImage(0, 1);
        if (!object) {
          if (result) *result = -1;
          break;
        }
        position = object->GetDicomInfo()->m_dSliceLocation;
      }
      if (matches(position)) {
        show(i);
        break;
      }
    }
  }
  if (GetSafeHwnd()) Invalidate(FALSE);
  return entry;
}
