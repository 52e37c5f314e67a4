// What the system reports about folders while a test or benchmark watches them (inotify): the
// folder opened for a listing, files closed after writing, names moved in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace suitetest {

class FolderEvents {
 public:
  struct Event {
    uint32_t mask;     // IN_OPEN, IN_ISDIR, ... of <sys/inotify.h>
    std::string name;  // empty for the watched folder itself
  };
  // Watches each folder for the events of mask (IN_* bits).
  FolderEvents(const std::vector<std::string>& folders, uint32_t mask);
  ~FolderEvents();
  FolderEvents(const FolderEvents&) = delete;
  FolderEvents& operator=(const FolderEvents&) = delete;

  bool Watching() const { return m_fd >= 0; }
  // The events that came since the last call. The system folds an event into an equal one still
  // unread before it: watch a second kind in between (the closes beside the opens) to see each.
  std::vector<Event> Take();

 private:
  int m_fd;
};

}  // namespace suitetest
