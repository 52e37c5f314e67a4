// An HTTP server on 127.0.0.1 for tests of pages: it serves pages set by path (GBK text, as the
// program's pages are, with header lines of the test's own when given) and records every request
// with its method, path, content type, header lines and body, so that a test can see what a form
// or a POST navigation sent. One connection at a time, each closed after its answer.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace suitetest {

class PageServer {
 public:
  struct Request {
    std::string method, path, contentType, body;
    std::string head;  // the request line and header lines, as they came
    // The value of a header line (its name without regard to case), "" when there is none.
    std::string Header(const std::string& name) const;
  };
  PageServer();
  ~PageServer();
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  // `headers`: more header lines of the answer ("Set-Cookie: a=b\r\n" ...).
  void SetPage(const std::string& path, const std::string& html, const std::string& headers = "");
  // "http://127.0.0.1:port" + path, and the origin alone.
  std::string Url(const std::string& path) const;
  std::string Origin() const;
  std::vector<Request> Requests();

 private:
  void Run();
  void Serve(int client);

  int m_listener = -1;
  uint16_t m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
  std::mutex m_mutex;
  std::map<std::string, std::pair<std::string, std::string>> m_pages;  // page and header lines
  std::vector<Request> m_requests;
};

}  // namespace suitetest
