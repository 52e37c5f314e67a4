/*
 * Holds one GDI handle per wrapper; DeleteObject detaches it first, so the wrapper is already
 * empty when the handle is destroyed, and null handles are refused.
 */
#include <gdi/CGdiObject.h>

#include "TempMap.h"

BOOL CGdiObject::Attach(HGDIOBJ h) {
  if (!h) return FALSE;
  m_hObject = h;
  return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ h = m_hObject;
  m_hObject = nullptr;
  return h;
}

BOOL CGdiObject::DeleteObject() {
  if (!m_hObject) return FALSE;
  return ::DeleteObject(Detach());
}

BOOL CGdiObject::CreateStockObject(int index) {
  HGDIOBJ h = ::GetStockObject(index);
  return h ? Attach(h) : FALSE;
}

CGdiObject* CGdiObject::FromHandle(HGDIOBJ h) { return gdi::TempWrapper<CGdiObject>(h); }
