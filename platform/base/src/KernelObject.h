// The kernel objects behind HANDLE values, and the one lock and condition that their waits share.
#pragma once

#include <base/WinTypes.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace base {

class KernelObject {
 public:
  virtual ~KernelObject() = default;
  // Called with KernelMutex() held. True when a wait would be satisfied now.
  virtual bool IsSignaled() = 0;
  // Called with KernelMutex() held: takes the signal (an auto-reset event resets, a semaphore
  // counts down); false when it was gone.
  virtual bool Take() = 0;
  // Objects changed by other processes are looked at again every millisecond while waited on.
  virtual bool Polled() const { return false; }
};

std::mutex& KernelMutex();
// Notified whenever an object may have become signalled.
std::condition_variable& KernelCondition();
void NotifyKernel();

// A name fit for sem_open and for a file name: unsafe bytes become _XX; long names are shortened.
std::string SafeObjectName(const std::string& name);

// Registers an object under a new handle.
HANDLE AddHandle(std::shared_ptr<KernelObject> object);
// The object of a live handle, or null (last error ERROR_INVALID_HANDLE).
std::shared_ptr<KernelObject> FindHandle(HANDLE h);
template <class T>
std::shared_ptr<T> FindHandleAs(HANDLE h) {
  return std::dynamic_pointer_cast<T>(FindHandle(h));
}

}  // namespace base
