// The window layer's side of the user's desktop: entries of top-level windows in the runtime
// folder (DesktopFolder.cpp) and the local sockets that carry messages between processes
// (DesktopChannel.cpp). The window table calls in here without its lock held, except for
// AllocateWindowHandleLocked.
#pragma once

#include <ui/Desktop.h>

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ui {
namespace detail {

struct ThreadQueue;

// What the runtime folder says about one top-level window.
struct DesktopEntry {
  uint32_t hwnd = 0;
  pid_t pid = 0;
  uint64_t start = 0;  // the process's start time, so a reused pid is not taken for it
  DWORD tid = 0;
  std::string socket;  // path of the owning thread's queue socket
  std::string cls;
  std::string title;
  bool visible = false;
  bool topmost = false;
  uint64_t z = 0;  // larger is nearer the top
  uint32_t owner = 0;
  uint32_t parent = 0;  // a shared child window (ui::ShareChildWindow); 0 for top-level ones
  int id = 0;           // a shared child's control id
  std::vector<std::pair<std::string, uint64_t>> props;

  bool operator==(const DesktopEntry& o) const;
};

// ---- the folder (DesktopFolder.cpp) ----
// The runtime folder when it can be shared with the user's other processes, else "".
const std::string& DesktopFolder();
// A fresh window handle (called with the window table's lock held).
uintptr_t AllocateWindowHandleLocked();
// Next value of a counter kept in the folder under a file lock; `first` when it is new.
uint64_t NextDesktopCounter(const char* name, uint64_t first, uint64_t step);
bool WriteEntry(const DesktopEntry& e);
void RemoveEntry(uint32_t hwnd);
// Removes the entry of a window that is gone or does not answer, and the socket of a dead process.
void RemoveStaleEntry(const DesktopEntry& e);
// The entry of a live window of another process of this user (stale ones are removed).
bool ReadRemoteEntry(uint32_t hwnd, DesktopEntry& out);
// Every live entry of other processes' top-level windows, nearest the top first.
std::vector<DesktopEntry> RemoteEntries();
// The live entries of shared child windows of another process's window `parent`.
std::vector<DesktopEntry> RemoteChildEntries(uint32_t parent);
// True when the process is alive, ours, and started at `start`.
bool ProcessAlive(pid_t pid, uint64_t start);
uint64_t ProcessStart(pid_t pid);
pid_t SelfPid();
uint64_t SelfStart();

// ---- this process's published windows (DesktopFolder.cpp) ----
// Brings the entry of a top-level window up to date: listed once shown, named or given a
// property; `raised` when it moved to the top of the local z-order.
void DesktopSync(HWND hwnd, bool raised);
// Lists a child window as well from now on (ui::ShareChildWindow).
bool DesktopShareChild(HWND hwnd);
// Whether a child window was shared (may be called with the window table's lock held).
bool DesktopIsSharedChild(HWND hwnd);
// The window is gone.
void DesktopForget(HWND hwnd);
// z of a published local window (0 when it is not listed).
uint64_t PublishedZ(HWND hwnd);
// Records the foreground window for every process.
void DesktopSetForeground(HWND hwnd);
HWND DesktopForeground();

// ---- the channel (DesktopChannel.cpp) ----
// Path of the listening socket of a thread's queue, made on first use; "" when impossible.
std::string QueueSocket(DWORD threadId);
void QueueEnded(DWORD threadId);
// Whether a message may go to another process (and how its parameters travel).
bool CrossProcessMessage(UINT msg);
enum class RemoteResult { kAnswered, kNoWindow, kRefused, kTimedOut };
// Sends to a window of another process and waits (serving this thread's incoming sends).
RemoteResult RemoteSend(const DesktopEntry& e, UINT msg, WPARAM wParam, LPARAM lParam, DWORD timeoutMs,
                        LRESULT* result);
bool RemotePost(const DesktopEntry& e, UINT msg, WPARAM wParam, LPARAM lParam);
// Asks the owning thread to activate its window.
bool RemoteActivate(const DesktopEntry& e);

}  // namespace detail
}  // namespace ui
