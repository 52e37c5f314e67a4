// A thread's apartment: a hidden window made by its first CoInitialize, through which other
// threads hand it work (events of its objects) in the order they posted it.
#pragma once

#include <base/WinTypes.h>

#include <functional>

namespace com {
namespace detail {
void EnterApartment();
// Runs the work still queued, then removes the window.
void LeaveApartment();
// False when the thread has no apartment (the job is dropped).
bool PostToApartment(DWORD thread, std::function<void()> job);
}  // namespace detail
}  // namespace com
