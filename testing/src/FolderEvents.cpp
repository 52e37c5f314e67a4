/*
 * Watches folders with inotify and hands over the events queued since the last call. If one folder
 * cannot be watched, the descriptor is closed and set to -1, and Take then returns nothing.
 */
#include <testing/FolderEvents.h>

#include <sys/inotify.h>
#include <unistd.h>

namespace suitetest {

FolderEvents::FolderEvents(const std::vector<std::string>& folders, uint32_t mask)
    : m_fd(inotify_init1(IN_NONBLOCK)) {
  for (const std::string& folder : folders)
    if (m_fd >= 0 && inotify_add_watch(m_fd, folder.c_str(), mask) < 0) {
      close(m_fd);
      m_fd = -1;
    }
}

FolderEvents::~FolderEvents() {
  if (m_fd >= 0) close(m_fd);
}

std::vector<FolderEvents::Event> FolderEvents::Take() {
  std::vector<Event> events;
  if (m_fd < 0) return events;
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = read(m_fd, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const inotify_event* event = reinterpret_cast<const inotify_event*>(buffer + at);
      events.push_back(Event{event->mask, event->len ? std::string(event->name) : std::string()});
      // Records vary in length: a 16-byte header, then len bytes of zero-padded name, so len 16
      // means a step of 32.
      at += ssize_t(sizeof(inotify_event) + event->len);
    }
  }
  return events;
}

}  // namespace suitetest
