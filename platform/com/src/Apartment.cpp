/*
 * Runs jobs on a chosen thread by posting them to a hidden window that the thread owns. One map
 * from thread id to window, under one mutex, is shared by all threads; PostToApartment posts a
 * heap copy of the job, and ApartmentProc runs and deletes it. The receiving thread must dispatch
 * messages for its jobs to run.
 */
#include "Apartment.h"

#include <ui/WindowApi.h>

#include <map>
#include <mutex>

namespace com {
namespace detail {
namespace {

const UINT kRunJob = WM_APP + 0x3F00;
const char kClass[] = "SuiteComApartment";

std::mutex& Lock() {
  static std::mutex m;
  return m;
}
std::map<DWORD, HWND>& Windows() {
  static std::map<DWORD, HWND> windows;
  return windows;
}

LRESULT CALLBACK ApartmentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != kRunJob) return DefWindowProc(hwnd, msg, wParam, lParam);
  auto* job = reinterpret_cast<std::function<void()>*>(lParam);
  (*job)();
  delete job;
  return 0;
}

}  // namespace

void EnterApartment() {
  static std::once_flag registered;
  std::call_once(registered, [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = ApartmentProc;
    wc.lpszClassName = kClass;
    RegisterClass(&wc);
  });
  HWND hwnd = CreateWindowEx(0, kClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  std::lock_guard<std::mutex> g(Lock());
  Windows()[GetCurrentThreadId()] = hwnd;
}

void LeaveApartment() {
  HWND hwnd = nullptr;
  {
    std::lock_guard<std::mutex> g(Lock());
    auto it = Windows().find(GetCurrentThreadId());
    if (it == Windows().end()) return;
    hwnd = it->second;
    // Once the entry is gone no further job can be posted. The queue is then drained without the
    // lock, so a job may itself call PostToApartment.
    Windows().erase(it);
  }
  MSG m;
  while (PeekMessage(&m, hwnd, kRunJob, kRunJob, PM_REMOVE)) DispatchMessage(&m);
  DestroyWindow(hwnd);
}

bool PostToApartment(DWORD thread, std::function<void()> job) {
  std::lock_guard<std::mutex> g(Lock());
  auto it = Windows().find(thread);
  if (it == Windows().end()) return false;
  auto* heap = new std::function<void()>(std::move(job));
  if (PostMessage(it->second, kRunJob, 0, reinterpret_cast<LPARAM>(heap))) return true;
  delete heap;
  return false;
}

}  // namespace detail
}  // namespace com
