// CObject, the common base of the collections and of the framework's classes, with MFC's run-time
// class information (DECLARE_DYNAMIC / DECLARE_DYNCREATE, RUNTIME_CLASS, IsKindOf), and POSITION,
// the opaque iterator of lists and maps.
#pragma once

#include <base/WinTypes.h>

class CObject;

struct CRuntimeClass {
  LPCSTR m_lpszClassName;
  int m_nObjectSize;
  CObject* (*m_pfnCreateObject)();  // NULL for classes that cannot be created by name
  const CRuntimeClass* m_pBaseClass;

  // A new object of the class, or NULL when it has no DECLARE_DYNCREATE.
  CObject* CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }
  // True when this class is base or derives from it.
  BOOL IsDerivedFrom(const CRuntimeClass* base) const;
  // A class declared with IMPLEMENT_DYNAMIC/IMPLEMENT_DYNCREATE, found by name; NULL when unknown.
  static const CRuntimeClass* FromName(LPCSTR className);
  // Used by the IMPLEMENT_ macros to make the class known by name.
  static const CRuntimeClass* Register(const CRuntimeClass* cls);
};

class CObject {
 public:
  virtual ~CObject() = default;
  virtual const CRuntimeClass* GetRuntimeClass() const { return &classCObject; }
  BOOL IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }

  static const CRuntimeClass classCObject;

 protected:
  CObject() = default;
  CObject(const CObject&) = default;
  CObject& operator=(const CObject&) = default;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)             \
 public:                                        \
  static const CRuntimeClass class##class_name; \
  const CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject* CreateObject();

#define BASE_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, creator)                                   \
  const CRuntimeClass class_name::class##class_name = {#class_name, (int)sizeof(class class_name), creator, \
                                                       RUNTIME_CLASS(base_class_name)};                     \
  static const CRuntimeClass* const _base_registered_##class_name =                                         \
      CRuntimeClass::Register(RUNTIME_CLASS(class_name));                                                   \
  const CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
  BASE_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)         \
  CObject* class_name::CreateObject() { return new class_name; } \
  BASE_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, class_name::CreateObject)

// The object as class_name*, or NULL when it is not one.
#define DYNAMIC_DOWNCAST(class_name, object) \
  ((object) && (object)->IsKindOf(RUNTIME_CLASS(class_name)) ? static_cast<class_name*>(object) : nullptr)

struct __POSITION {};
typedef __POSITION* POSITION;
// Passed to GetNextAssoc-style walks to start from the beginning.
#define BEFORE_START_POSITION ((POSITION)-1L)
