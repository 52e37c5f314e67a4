// The MFC wrapper of a GDI object handle; the object is deleted with the wrapper unless detached.
#pragma once

#include <base/Object.h>
#include <gdi/GdiApi.h>

class CGdiObject : public CObject {
 public:
  CGdiObject() = default;
  ~CGdiObject() override { DeleteObject(); }
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;

  HGDIOBJ m_hObject = nullptr;

  HGDIOBJ GetSafeHandle() const { return m_hObject; }
  operator HGDIOBJ() const { return m_hObject; }
  BOOL Attach(HGDIOBJ h);
  HGDIOBJ Detach();
  BOOL DeleteObject();  // deletes the handle (FALSE when there is none)
  BOOL CreateStockObject(int index);
  int GetObject(int size, LPVOID out) const { return ::GetObject(m_hObject, size, out); }
  UINT GetObjectType() const { return ::GetObjectType(m_hObject); }
  BOOL UnrealizeObject() { return m_hObject != nullptr; }
  // A wrapper for a handle that the caller does not own; it lives as long as the process.
  static CGdiObject* FromHandle(HGDIOBJ h);
  // Used by FromHandle: wraps without taking ownership decisions (the wrapper is never freed).
  void AttachTemporary(const void* h) { m_hObject = const_cast<void*>(h); }
};
