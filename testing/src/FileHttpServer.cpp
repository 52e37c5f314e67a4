/*
 * Serves a folder over HTTP on loopback, with options that make it fail, stall or cut answers
 * short. One thread accepts connections and starts another for each, which answers requests in
 * turn until the client leaves, the server stops or an option calls for closing. The recorded
 * ranges, the paths already cut short and the list of threads are shared under m_mutex.
 */
#include <testing/FileHttpServer.h>

#include <testing/LoopbackServer.h>

#include "HttpWire.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace suitetest {
namespace {

using wire::HeaderValue;
using wire::SendAll;

std::string Decode(const std::string& path) {
  std::string out;
  for (size_t i = 0; i < path.size(); ++i) {
    // A percent sign without two characters after it is kept: "/a%20b" becomes "/a b", while
    // "/a%2" stays unchanged.
    if (path[i] == '%' && i + 2 < path.size()) {
      out += char(std::stoi(path.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += path[i];
    }
  }
  return out;
}

}  // namespace

FileHttpServer::FileHttpServer(const std::string& folder) : FileHttpServer(folder, Options()) {}

FileHttpServer::FileHttpServer(const std::string& folder, const Options& options)
    : m_folder(folder), m_options(options) {
  m_listener = socket(AF_INET, SOCK_STREAM, 0);
  int on = 1;
  setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  m_port = BindLoopback(m_listener);
  listen(m_listener, 64);
  m_thread = std::thread([this] { Run(); });
}

FileHttpServer::~FileHttpServer() {
  m_stop = true;
  m_thread.join();
  close(m_listener);
  // No lock is held: the accepting thread has ended, so the list is fixed, and client threads may
  // need m_mutex before they can finish.
  for (std::thread& t : m_clients) t.join();
}

std::string FileHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<std::string> FileHttpServer::Ranges() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_ranges;
}

void FileHttpServer::Run() {
  while (!m_stop) {
    pollfd p{m_listener, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    int client = accept(m_listener, nullptr, nullptr);
    if (client < 0) continue;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_clients.emplace_back([this, client] {
      Serve(client);
      close(client);
    });
  }
}

void FileHttpServer::Serve(int client) {
  std::string pending;
  for (;;) {
    size_t end;
    while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
      pollfd p{client, POLLIN, 0};
      int ready = poll(&p, 1, 50);
      if (m_stop) return;
      if (ready <= 0) continue;
      char buffer[4096];
      ssize_t n = recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      pending.append(buffer, size_t(n));
    }
    // Keeps the CRLF of the last header and drops the blank line; bytes after it stay in pending
    // for the next request.
    std::string head = pending.substr(0, end + 2);
    pending.erase(0, end + 4);
    ++m_requests;
    size_t space = head.find(' ');
    std::string path = Decode(head.substr(space + 1, head.find(' ', space + 1) - space - 1));
    std::string range = HeaderValue(head, "Range");
    {
      // Recorded before the path is checked, so requests answered with 404 or 500 are listed too.
      std::lock_guard<std::mutex> lock(m_mutex);
      m_ranges.push_back(range);
    }
    bool truncate = false;
    if (m_options.truncateOnce) {
      std::lock_guard<std::mutex> lock(m_mutex);
      // Compared before index.html is added, so "/" and "/index.html" are each cut once.
      if (std::find(m_truncated.begin(), m_truncated.end(), path) == m_truncated.end()) {
        m_truncated.push_back(path);
        truncate = true;
      }
    }
    if (!path.empty() && path.back() == '/') path += "index.html";  // a folder's page
    int fd = path.find("..") == std::string::npos ? open((m_folder + path).c_str(), O_RDONLY) : -1;
    struct stat st;
    // Opening a folder read-only succeeds, so S_ISREG is what turns it into a 404. A path holding
    // ".." arrives here with fd -1.
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      if (fd >= 0) close(fd);
      std::string answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
      if (!SendAll(client, answer.data(), answer.size())) return;
      continue;
    }
    off_t size = st.st_size, from = 0;
    int status = 200;
    if (range.rfind("bytes=", 0) == 0) {
      if (m_options.rangeFails) {
        close(fd);
        std::string answer = "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n";
        if (!SendAll(client, answer.data(), answer.size())) return;
        continue;
      }
      if (!m_options.ignoreRange) {
        // Only the start is used, as stoll stops at the dash: bytes=100-199 on a 1000-byte file
        // sends bytes 100 to 999. A start past the end is clamped to the size, leaving an empty
        // body.
        from = std::min<off_t>(std::stoll(range.substr(6)), size);
        status = 206;
      }
    }
    off_t length = size - from;
    std::string answer = "HTTP/1.1 " + std::string(status == 206 ? "206 Partial Content" : "200 OK") + "\r\n";
    if (status == 206)
      answer += "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(size - 1) + "/" +
                std::to_string(size) + "\r\n";
    // Without a length, only closing the connection marks the end of the body, hence the returns
    // after sending.
    if (m_options.noLength || m_options.trickleMs > 0)
      answer += "Connection: close\r\n";
    else
      answer += "Content-Length: " + std::to_string(length) + "\r\n";
    answer += "\r\n";
    bool ok = SendAll(client, answer.data(), answer.size());
    if (m_options.trickleMs > 0) {
      char byte = 0;
      while (ok && !m_stop) {
        // Past the end it starts over, and an empty file yields spaces, so the body goes on until
        // the client leaves or the server stops.
        if (pread(fd, &byte, 1, from) != 1) from = 0;
        if (pread(fd, &byte, 1, from) != 1) byte = ' ';
        ok = SendAll(client, &byte, 1);
        ++from;
        std::this_thread::sleep_for(std::chrono::milliseconds(m_options.trickleMs));
      }
      close(fd);
      return;
    }
    // A Content-Length sent above still names the full length: of 1000 bytes 500 go out, then the
    // connection closes.
    off_t limit = truncate ? length / 2 : length;
    std::vector<char> buffer(65536);
    // Smaller pieces spread the delay: 65536 bytes take 8 delayed sends instead of one.
    size_t chunk = m_options.chunkDelayMs > 0 ? 8192 : buffer.size();
    lseek(fd, from, SEEK_SET);
    off_t sent = 0;
    while (ok && sent < limit && !m_stop) {
      ssize_t n = read(fd, buffer.data(), size_t(std::min<off_t>(off_t(chunk), limit - sent)));
      if (n <= 0) break;
      ok = SendAll(client, buffer.data(), size_t(n));
      sent += n;
      if (m_options.chunkDelayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(m_options.chunkDelayMs));
    }
    close(fd);
    if (!ok || truncate || m_options.noLength) return;
  }
}

}  // namespace suitetest
