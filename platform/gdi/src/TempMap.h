// Wrappers made by FromHandle for handles nobody wrapped: one per handle and class, never
// owning the handle, kept until the process ends (MFC frees them at idle time).
#pragma once

#include <map>
#include <memory>
#include <mutex>

namespace gdi {

template <class T>
T* TempWrapper(const void* h) {
  if (!h) return nullptr;
  static std::mutex lock;
  static auto* wrappers = new std::map<const void*, std::unique_ptr<T>>;
  std::lock_guard<std::mutex> g(lock);
  auto& slot = (*wrappers)[h];
  if (!slot) {
    slot.reset(new T);
    slot->AttachTemporary(h);
  }
  return slot.get();
}

}  // namespace gdi
