/*
 * Sends whole buffers over a socket and looks up header values in raw request text, keeping no
 * state between calls.
 */
#include "HttpWire.h"

#include <strings.h>
#include <sys/socket.h>

namespace suitetest {
namespace wire {

bool SendAll(int fd, const char* data, size_t size) {
  size_t sent = 0;
  while (sent < size) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return; SIGPIPE would end the
    // whole test process.
    ssize_t n = send(fd, data + sent, size - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += size_t(n);
  }
  return true;
}

std::string HeaderValue(const std::string& head, const char* name) {
  // The leading CRLF ties the match to the start of a line, so "Range" is not found inside
  // "Content-Range".
  std::string key = std::string("\r\n") + name + ":";
  for (size_t i = 0; i + key.size() <= head.size(); ++i)
    if (strncasecmp(head.c_str() + i, key.c_str(), key.size()) == 0) {
      size_t begin = head.find_first_not_of(' ', i + key.size());
      return head.substr(begin, head.find("\r\n", begin) - begin);
    }
  return std::string();
}

}  // namespace wire
}  // namespace suitetest
