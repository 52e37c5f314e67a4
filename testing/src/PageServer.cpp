/*
 * Serves pages that a test sets by path and records the requests it receives for later inspection.
 * A background thread in Run takes one connection at a time; Serve reads the head and body, stores
 * the request, looks up the page and answers. The test calls SetPage and Requests from its own
 * thread meanwhile, so m_pages and m_requests are touched only under m_mutex.
 */
#include <testing/PageServer.h>

#include <testing/LoopbackServer.h>

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <tuple>

namespace suitetest {

PageServer::PageServer() {
  m_listener = socket(AF_INET, SOCK_STREAM, 0);
  m_port = BindLoopback(m_listener);
  listen(m_listener, 16);
  m_thread = std::thread([this] { Run(); });
}

PageServer::~PageServer() {
  m_stop = true;
  // Run may be blocked in accept, where it cannot see m_stop. The shutdown makes that accept fail,
  // and the loop ends so that the join can return.
  shutdown(m_listener, SHUT_RDWR);
  close(m_listener);
  m_thread.join();
}

void PageServer::SetPage(const std::string& path, const std::string& html, const std::string& headers) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Replaces an earlier page for the same path. Extra headers must be whole lines ending in CRLF,
  // since Serve puts Content-Length right behind them.
  m_pages[path] = {html, headers};
}

std::string PageServer::Request::Header(const std::string& name) const {
  // The search runs on lowered copies while the value is cut from the original head. Lowering
  // keeps the length, so offsets agree in both.
  std::string lowerHead = head, lowerName = "\r\n" + name + ":";
  for (char& c : lowerHead) c = (char)tolower((unsigned char)c);
  for (char& c : lowerName) c = (char)tolower((unsigned char)c);
  size_t at = lowerHead.find(lowerName);
  if (at == std::string::npos) return std::string();
  size_t start = at + lowerName.size(), end = head.find("\r\n", start);
  // The stored head lacks its closing blank line, so the last header has no CRLF and its value
  // runs to the end.
  std::string value = head.substr(start, end == std::string::npos ? std::string::npos : end - start);
  while (!value.empty() && value[0] == ' ') value.erase(0, 1);
  return value;
}

std::string PageServer::Url(const std::string& path) const { return Origin() + path; }
std::string PageServer::Origin() const { return "http://127.0.0.1:" + std::to_string(m_port); }

std::vector<PageServer::Request> PageServer::Requests() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_requests;
}

void PageServer::Run() {
  while (!m_stop) {
    int client = accept(m_listener, nullptr, nullptr);
    if (client < 0) break;
    Serve(client);
    close(client);
  }
}

void PageServer::Serve(int client) {
  timeval timeout{5, 0};
  // Limits each recv to five seconds, because a silent client would otherwise block the only
  // serving thread and the destructor's join.
  setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string data;
  char chunk[4096];
  size_t headEnd;
  while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
    ssize_t n = recv(client, chunk, sizeof chunk, 0);
    if (n <= 0) return;
    data.append(chunk, (size_t)n);
    if (data.size() > (1u << 20)) return;  // no head that large
  }
  Request r;
  std::string head = data.substr(0, headEnd);
  r.head = head;
  size_t firstSpace = head.find(' ');
  r.method = head.substr(0, firstSpace);
  // A head without any space gives an empty path, as the start is then the end of the head.
  size_t pathStart = firstSpace == std::string::npos ? head.size() : firstSpace + 1;
  r.path = head.substr(pathStart, head.find(' ', pathStart) - pathStart);
  std::string lower = head;
  for (char& c : lower) c = (char)tolower((unsigned char)c);
  size_t length = 0;
  size_t at = lower.find("\r\ncontent-length:");
  // 17 is the length of "\r\ncontent-length:"; strtoul skips the blanks before the number.
  if (at != std::string::npos) length = strtoul(head.c_str() + at + 17, nullptr, 10);
  // A declared body above 16 MiB drops the connection, neither recorded nor answered.
  if (length > (16u << 20)) return;
  at = lower.find("\r\ncontent-type:");
  if (at != std::string::npos) {
    // Searching from at + 2 steps over the CRLF that begins the match and finds the one ending
    // this line.
    size_t end = head.find("\r\n", at + 2);
    r.contentType = head.substr(at + 15, end - at - 15);
    while (!r.contentType.empty() && r.contentType[0] == ' ') r.contentType.erase(0, 1);
  }
  // The recv calls for the head may already have brought part of the body, so the loop below
  // fetches only the rest.
  r.body = data.substr(headEnd + 4);
  while (r.body.size() < length) {
    ssize_t n = recv(client, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    r.body.append(chunk, (size_t)n);
  }
  std::string page, headers;
  bool found;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Stored before the answer goes out, so a client that has its answer can count on finding its
    // request in Requests.
    m_requests.push_back(r);
    // The lookup ignores the query: "/a?x=1" finds the page "/a", while the recorded path keeps it
    // whole.
    std::string path = r.path.substr(0, r.path.find('?'));
    found = m_pages.count(path) > 0;
    if (found) std::tie(page, headers) = m_pages[path];
  }
  std::string answer = std::string(found ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") +
                       "\r\nContent-Type: text/html; charset=gbk\r\nConnection: close\r\n" + headers +
                       "Content-Length: " + std::to_string(page.size()) + "\r\n\r\n" + page;
  send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
}

}  // namespace suitetest
