// Wrappers made by FromHandle for handles nobody wrapped: one per handle and class, never
// owning the handle. Object wrappers are kept until the process ends; a device context's wrapper
// is retired when the DC is released or deleted (MFC frees its temporary maps at idle time).
#pragma once

#include <base/WinTypes.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace gdi {

template <class T>
struct TempWrappers {
  std::mutex lock;
  std::map<const void*, std::unique_ptr<T>> live;
  // Wrappers of dead handles, freed at the next FromHandle of their kind rather than at once, so
  // that a member function of a wrapper may delete its own handle.
  std::vector<std::unique_ptr<T>> retired;
};

template <class T>
TempWrappers<T>& TempWrappersOf() {
  static auto* wrappers = new TempWrappers<T>;
  return *wrappers;
}

template <class T>
T* TempWrapper(const void* h) {
  if (!h) return nullptr;
  TempWrappers<T>& w = TempWrappersOf<T>();
  std::lock_guard<std::mutex> g(w.lock);
  w.retired.clear();
  auto& slot = w.live[h];
  if (!slot) {
    slot.reset(new T);
    slot->AttachTemporary(h);
  }
  return slot.get();
}

// The DC's wrapper (if any) lets go of the handle, which may be given out again, and is retired.
void RetireTemporaryDC(HDC hdc);

}  // namespace gdi
