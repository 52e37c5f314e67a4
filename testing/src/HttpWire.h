// Small pieces of HTTP/1.1 shared by the loopback servers of the test support.
#pragma once

#include <cstddef>
#include <string>

namespace suitetest {
namespace wire {

// Sends every byte; false when the peer went away.
bool SendAll(int fd, const char* data, size_t size);
inline bool SendAll(int fd, const std::string& data) { return SendAll(fd, data.data(), data.size()); }
// The value of a header line of a request head (case ignored), "" when absent.
std::string HeaderValue(const std::string& head, const char* name);

}  // namespace wire
}  // namespace suitetest
