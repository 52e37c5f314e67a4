// An HTTP server on 127.0.0.1 that serves the files of one folder, for tests and benchmarks that
// fetch many files: one thread per connection, keep-alive, "Range: bytes=N-" answered 206, a
// folder's address ("/a/") answered with its "index.html".
// Behaviours a test can switch on to stand for other servers are in FileHttpServer::Options.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace suitetest {

class FileHttpServer {
 public:
  struct Options {
    bool noLength = false;      // no Content-Length: the body ends when the connection closes
    bool ignoreRange = false;   // ranged requests get 200 and the whole file
    bool rangeFails = false;    // ranged requests get 500
    bool truncateOnce = false;  // the first answer of each path breaks off after half its body
    int chunkDelayMs = 0;       // pause after every 8 KiB of body
    // Above 0: the head comes at once, with no Content-Length, then the body one byte every
    // trickleMs and without end (the file over and over), until the client leaves.
    int trickleMs = 0;
  };

  explicit FileHttpServer(const std::string& folder);
  FileHttpServer(const std::string& folder, const Options& options);
  ~FileHttpServer();
  FileHttpServer(const FileHttpServer&) = delete;
  FileHttpServer& operator=(const FileHttpServer&) = delete;

  uint16_t Port() const { return m_port; }
  // "http://127.0.0.1:port" + path (which starts with "/").
  std::string Url(const std::string& path) const;
  // The Range header of every request so far, "" for none, in arrival order.
  std::vector<std::string> Ranges() const;
  int Requests() const { return m_requests; }

 private:
  void Run();
  void Serve(int client);

  std::string m_folder;
  Options m_options;
  int m_listener = -1;
  uint16_t m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_requests{0};
  std::thread m_thread;
  mutable std::mutex m_mutex;
  std::vector<std::thread> m_clients;
  std::vector<std::string> m_ranges;
  std::vector<std::string> m_truncated;
};

}  // namespace suitetest
