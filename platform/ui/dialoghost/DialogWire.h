// The one request and the one answer between a program and its dialog-host helper. A message is
// a 32-bit little-endian length and that many bytes of fields; a field is a one-byte name length,
// the name (lower-case letters, digits and '_'), a 32-bit little-endian value length and the
// value. Texts are UTF-8; paths are the file system's bytes. A name may repeat (the file filters,
// the chosen files). Whatever breaks these rules or the bounds below is refused whole.
// Shared by both sides, so it depends on nothing but the standard library and header-only files.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <base/LittleEndian.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dialogwire {

const uint32_t kMaxMessage = 1u << 20;
const size_t kMaxFields = 4096;
const size_t kMaxName = 32;

struct Message {
  std::vector<std::pair<std::string, std::string>> fields;

  void Add(const std::string& name, const std::string& value) { fields.emplace_back(name, value); }
  void Add(const std::string& name, long value) { fields.emplace_back(name, std::to_string(value)); }
  bool Has(const std::string& name) const {
    for (const auto& f : fields)
      if (f.first == name) return true;
    return false;
  }
  // The first value of the name; `fallback` when there is none.
  std::string Text(const std::string& name, const std::string& fallback = std::string()) const {
    for (const auto& f : fields)
      if (f.first == name) return f.second;
    return fallback;
  }
  // A whole decimal number; `fallback` when absent or not a number within [lo, hi].
  long Number(const std::string& name, long fallback, long lo, long hi) const {
    const std::string t = Text(name);
    if (t.empty() || t.size() > 12) return fallback;
    size_t i = t[0] == '-' ? 1 : 0;
    if (i == t.size()) return fallback;
    long v = 0;
    for (; i < t.size(); ++i) {
      if (t[i] < '0' || t[i] > '9') return fallback;
      v = v * 10 + (t[i] - '0');
    }
    if (t[0] == '-') v = -v;
    return v < lo || v > hi ? fallback : v;
  }
  bool Flag(const std::string& name) const { return Text(name) == "1"; }
  std::vector<std::string> All(const std::string& name) const {
    std::vector<std::string> out;
    for (const auto& f : fields)
      if (f.first == name) out.push_back(f.second);
    return out;
  }
};

// Colours travel as six hexadecimal digits, "rrggbb".
inline std::string ColorHex(unsigned r, unsigned g, unsigned b) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned v : {r, g, b}) {
    out += digits[(v >> 4) & 0xf];
    out += digits[v & 0xf];
  }
  return out;
}
inline bool ParseColorHex(const std::string& hex, unsigned& r, unsigned& g, unsigned& b) {
  if (hex.size() != 6) return false;
  unsigned v[6];
  for (int i = 0; i < 6; ++i) {
    const char c = hex[i];
    if (c >= '0' && c <= '9')
      v[i] = (unsigned)(c - '0');
    else if (c >= 'a' && c <= 'f')
      v[i] = (unsigned)(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      v[i] = (unsigned)(c - 'A' + 10);
    else
      return false;
  }
  r = v[0] * 16 + v[1], g = v[2] * 16 + v[3], b = v[4] * 16 + v[5];
  return true;
}

inline bool ValidName(const std::string& n) {
  if (n.empty() || n.size() > kMaxName) return false;
  for (char c : n)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// The message's bytes; empty when it breaks the rules (a bad name, too many fields, too long).
inline std::string Encode(const Message& m) {
  if (m.fields.size() > kMaxFields) return std::string();
  std::string body;
  for (const auto& f : m.fields) {
    if (!ValidName(f.first)) return std::string();
    body.push_back((char)f.first.size());
    body += f.first;
    base::PutU32LE(body, (uint32_t)f.second.size());
    body += f.second;
    if (body.size() > kMaxMessage) return std::string();
  }
  std::string out;
  base::PutU32LE(out, (uint32_t)body.size());
  return out + body;
}

// Parses one whole message (length included); false for anything malformed or trailing bytes.
inline bool Decode(const std::string& bytes, Message& m) {
  m.fields.clear();
  if (bytes.size() < 4) return false;
  const uint32_t length = base::GetU32LE(bytes.data());
  if (length > kMaxMessage || bytes.size() != 4 + (size_t)length) return false;
  size_t at = 4;
  while (at < bytes.size()) {
    if (m.fields.size() >= kMaxFields) return false;
    const size_t nameLength = (uint8_t)bytes[at++];
    if (nameLength == 0 || nameLength > kMaxName || bytes.size() - at < nameLength + 4) return false;
    std::string name = bytes.substr(at, nameLength);
    if (!ValidName(name)) return false;
    at += nameLength;
    const uint32_t valueLength = base::GetU32LE(bytes.data() + at);
    at += 4;
    if (bytes.size() - at < valueLength) return false;
    m.fields.emplace_back(std::move(name), bytes.substr(at, valueLength));
    at += valueLength;
  }
  return true;
}

// Writes all of `bytes`; false when the peer is gone.
inline bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += (size_t)n;
  }
  return true;
}

// Reads one message, waiting at most `timeoutMs` for each piece (-1: no limit). Returns 1 with a
// message, 0 at end of input before any byte, -1 for an error, a timeout or a malformed message.
inline int ReadMessage(int fd, Message& m, int timeoutMs) {
  std::string bytes;
  size_t want = 4;
  while (bytes.size() < want) {
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, timeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return -1;
    char buffer[16384];
    const size_t room = std::min(sizeof buffer, want - bytes.size());
    ssize_t n = read(fd, buffer, room);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n == 0) return bytes.empty() ? 0 : -1;
    if (n < 0) return -1;
    bytes.append(buffer, (size_t)n);
    if (want == 4 && bytes.size() == 4) {
      const uint32_t length = base::GetU32LE(bytes.data());
      if (length > kMaxMessage) return -1;
      want = 4 + (size_t)length;
    }
  }
  return Decode(bytes, m) ? 1 : -1;
}

}  // namespace dialogwire
