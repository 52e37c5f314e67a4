/*
 * Maps HANDLE values to shared kernel objects, and owns the one mutex and condition that waits
 * use. The table holds one reference and FindHandle gives out another, so an object in use by one
 * thread survives another thread removing its handle. The table has its own mutex, apart from
 * KernelMutex().
 */
#include "KernelObject.h"

#include <base/Error.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <unordered_map>

namespace base {
namespace {

struct Registry {
  std::mutex mutex;
  std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
  uintptr_t next = 0x100;
};

// The tables outlive static destruction: a thread of its own deleting itself may still close
// its handles while the program exits.
Registry& Handles() {
  static Registry* r = new Registry;
  return *r;
}

}  // namespace

std::string SafeObjectName(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    if (isalnum(c) || c == '-' || c == '.') {
      out += (char)c;
    } else {
      // '_' is escaped as well, which keeps short names distinct: "a/b" becomes "a_2Fb", while
      // "a_2Fb" becomes "a_5F2Fb".
      char hex[4];
      snprintf(hex, sizeof hex, "_%02X", c);
      out += hex;
    }
  }
  // The hash covers the whole escaped text, so long names with the same first 160 characters still
  // differ, barring a hash collision.
  if (out.size() > 180) out = out.substr(0, 160) + "_" + std::to_string(std::hash<std::string>()(out));
  return out;
}

std::mutex& KernelMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}

std::condition_variable& KernelCondition() {
  static std::condition_variable* cv = new std::condition_variable;
  return *cv;
}

void NotifyKernel() {
  // Taking the mutex keeps the notice from falling between a waiter's check and its sleep. The
  // caller must not already hold it.
  std::lock_guard<std::mutex> lock(KernelMutex());
  KernelCondition().notify_all();
}

HANDLE AddHandle(std::shared_ptr<KernelObject> object) {
  Registry& r = Handles();
  std::lock_guard<std::mutex> lock(r.mutex);
  const uintptr_t id = r.next;
  // Values run 0x100, 0x104 and so on without reuse, so a closed handle is not found instead of
  // reaching a newer object.
  r.next += 4;
  r.objects[id] = std::move(object);
  return reinterpret_cast<HANDLE>(id);
}

std::shared_ptr<KernelObject> FindHandle(HANDLE h) {
  Registry& r = Handles();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.objects.find(reinterpret_cast<uintptr_t>(h));
  if (it == r.objects.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second;
}

// Used by CloseHandle: the object itself goes when its last user lets it go.
std::shared_ptr<KernelObject> RemoveHandle(HANDLE h) {
  Registry& r = Handles();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.objects.find(reinterpret_cast<uintptr_t>(h));
  if (it == r.objects.end()) return nullptr;
  // Moved out so that, if this was the last reference, the destructor runs in the caller after the
  // table's lock is released.
  std::shared_ptr<KernelObject> object = std::move(it->second);
  r.objects.erase(it);
  return object;
}

}  // namespace base
