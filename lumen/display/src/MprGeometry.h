// Small geometry of the reconstruction: direction cosines and positions in float, as the DICOM
// texts "x\y\z" and six cosines are read and written ("%f" each).
#pragma once

#include <base/CString.h>

#include <cmath>

namespace mpr {

struct Vec3 {
  float x = 0, y = 0, z = 0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
inline Vec3 operator*(Vec3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
inline Vec3 Cross(Vec3 r, Vec3 c) {
  return {r.y * c.z - r.z * c.y, r.z * c.x - r.x * c.z, r.x * c.y - r.y * c.x};
}

// "%f\%f\%f"; false unless three numbers are read.
inline bool ParsePosition(const CString& text, Vec3& p) {
  return sscanf(text.GetString(), "%f\\%f\\%f", &p.x, &p.y, &p.z) == 3;
}
// "%f\%f\%f\%f\%f\%f" (row cosines, then column); false unless six are read.
inline bool ParseOrientation(const CString& text, Vec3& r, Vec3& c) {
  return sscanf(text.GetString(), "%f\\%f\\%f\\%f\\%f\\%f", &r.x, &r.y, &r.z, &c.x, &c.y, &c.z) == 6;
}
// Adding 0 turns a negative zero (of a negated direction) into 0, so no "-0.000000" is written.
inline CString FormatPosition(Vec3 p) {
  CString s;
  s.Format("%f\\%f\\%f", p.x + 0.0f, p.y + 0.0f, p.z + 0.0f);
  return s;
}
inline CString FormatOrientation(Vec3 r, Vec3 c) {
  CString s;
  s.Format("%f\\%f\\%f\\%f\\%f\\%f", r.x + 0.0f, r.y + 0.0f, r.z + 0.0f, c.x + 0.0f, c.y + 0.0f, c.z + 0.0f);
  return s;
}
inline Vec3 FromArray(const float* v) { return {v[0], v[1], v[2]}; }
inline void ToArray(Vec3 v, float* out) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

// An axis label ("Z", "X-", ...) without its trailing "-" characters.
inline CString AxisLetter(CString axis) {
  axis.TrimRight('-');
  return axis;
}

}  // namespace mpr
