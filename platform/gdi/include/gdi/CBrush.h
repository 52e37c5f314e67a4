// MFC brush.
#pragma once

#include <gdi/CGdiObject.h>

// Makes solid, hatched, patterned, indirect and system-colour brushes, handing the new handle to
// Attach so that the CGdiObject base owns it.
class CBitmap;

class CBrush : public CGdiObject {
 public:
  CBrush() = default;
  // A constructor returns no result, so a caller that must detect failure has to check
  // GetSafeHandle afterwards.
  explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
  CBrush(int hatch, COLORREF color) { CreateHatchBrush(hatch, color); }
  BOOL CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }
  BOOL CreateHatchBrush(int hatch, COLORREF color) { return Attach(::CreateHatchBrush(hatch, color)); }
  BOOL CreatePatternBrush(CBitmap* bitmap);
  BOOL CreateBrushIndirect(const LOGBRUSH* lb) { return Attach(::CreateBrushIndirect(lb)); }
  // Unlike the other creators this attaches a shared stock brush, which DeleteObject leaves in
  // place.
  BOOL CreateSysColorBrush(int index) { return Attach(::GetSysColorBrush(index)); }
  operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
  int GetLogBrush(LOGBRUSH* lb) const { return GetObject(sizeof(LOGBRUSH), lb); }
  static CBrush* FromHandle(HBRUSH h);
};
