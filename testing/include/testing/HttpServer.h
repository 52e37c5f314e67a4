// A small HTTP server on 127.0.0.1 for the tests, run on its own thread.
//
// Paths: /hello, /big (3 MiB pattern), /missing (404), /range (honours "Range: bytes=N-"),
// /headers (echoes the request head), /stall (sends 10 of 100 bytes, then nothing),
// /redirect (to /hello), /auth (401 unless user "u", password "p"). One connection at a time,
// each closed after its answer.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace suitetest {

class LoopbackHttpServer {
 public:
  LoopbackHttpServer();
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  uint16_t Port() const { return m_port; }
  std::string Url(const std::string& path) const;
  // The body of /big.
  static std::string BigBody();

 private:
  void Run();
  void Serve(int client);

  int m_listener = -1;
  uint16_t m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

}  // namespace suitetest
