/*
 * Keeps runtime class records that link to their base's record, and finds them by name in a
 * mutex-guarded list.
 */
#include <base/Object.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace {

std::mutex& RegistryMutex() {
  // Built on first use, so Register also works when called during static initialization of another
  // source file.
  static std::mutex m;
  return m;
}

std::vector<const CRuntimeClass*>& Registry() {
  static std::vector<const CRuntimeClass*> classes;
  return classes;
}

}  // namespace

const CRuntimeClass CObject::classCObject = {"CObject", (int)sizeof(CObject), nullptr, nullptr};

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  // Compares record addresses, starting with this class, so a class counts as derived from itself.
  for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
    if (c == base) return TRUE;
  return FALSE;
}

const CRuntimeClass* CRuntimeClass::Register(const CRuntimeClass* cls) {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  // Only the pointer is stored, so the record must outlive its use here. For duplicate names
  // FromName returns the earliest.
  Registry().push_back(cls);
  return cls;
}

const CRuntimeClass* CRuntimeClass::FromName(LPCSTR className) {
  if (!className) return nullptr;
  if (strcmp(className, "CObject") == 0) return &CObject::classCObject;
  std::lock_guard<std::mutex> lock(RegistryMutex());
  for (const CRuntimeClass* c : Registry())
    if (strcmp(c->m_lpszClassName, className) == 0) return c;
  return nullptr;
}
