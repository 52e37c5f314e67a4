/*
 * Answers HTTP requests on a loopback port from one background thread, so that client code can be
 * exercised without a network. The constructor binds, listens and starts the thread; Run accepts
 * one connection at a time, lets Serve read the request head and pick a canned answer by path,
 * then closes the socket. The owner and the thread share m_stop, which the waiting loops check so
 * that destruction is not held up for long.
 */
#include <testing/HttpServer.h>

#include <testing/LoopbackServer.h>

#include "HttpWire.h"

#include <cstring>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace suitetest {
namespace {

using wire::HeaderValue;
using wire::SendAll;

// The extra text must be whole header lines, each ending in CRLF, because the blank line that
// closes the head follows it directly.
std::string Answer(int status, const std::string& reason, const std::string& body,
                   const std::string& extra = "") {
  return "HTTP/1.1 " + std::to_string(status) + " " + reason +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" + extra + "\r\n" +
         body;
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer() {
  m_listener = socket(AF_INET, SOCK_STREAM, 0);
  m_port = BindLoopback(m_listener);
  listen(m_listener, 8);
  m_thread = std::thread([this] { Run(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  // Run leaves its loop only on seeing the flag, so it is set before the join. The listener is
  // closed last, when the thread can no longer poll it.
  m_stop = true;
  m_thread.join();
  close(m_listener);
}

std::string LoopbackHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::string LoopbackHttpServer::BigBody() {
  std::string body(3 << 20, '\0');
  // The i / 4096 term shifts the pattern at each 4096-byte block, so a lost or swapped
  // neighbouring block shows up: byte 0 is 'a', byte 4096 is 'v'.
  for (size_t i = 0; i < body.size(); ++i) body[i] = char('a' + (i * 7 + i / 4096) % 26);
  return body;
}

void LoopbackHttpServer::Run() {
  while (!m_stop) {
    pollfd p{m_listener, POLLIN, 0};
    // The 50 ms timeout bounds how long an idle server takes to notice m_stop.
    if (poll(&p, 1, 50) <= 0) continue;
    int client = accept(m_listener, nullptr, nullptr);
    if (client < 0) continue;
    Serve(client);
    close(client);
  }
}

void LoopbackHttpServer::Serve(int client) {
  std::string head;
  char chunk[4096];
  // Reads the request head, for at most about two seconds.
  for (int waits = 0; head.find("\r\n\r\n") == std::string::npos && waits < 40 && !m_stop;) {
    pollfd p{client, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) {
      ++waits;
      continue;
    }
    ssize_t n = recv(client, chunk, sizeof(chunk), 0);
    if (n <= 0) return;
    head.append(chunk, size_t(n));
  }
  size_t space = head.find(' ');
  // For "GET /range HTTP/1.1" the spaces are at 3 and 10, so six characters from index 4 give
  // "/range".
  std::string path = head.substr(space + 1, head.find(' ', space + 1) - space - 1);
  if (path == "/hello") {
    SendAll(client, Answer(200, "OK", "hello world"));
  } else if (path == "/big") {
    SendAll(client, Answer(200, "OK", BigBody()));
  } else if (path == "/range") {
    std::string body = "0123456789abcdefghij";
    std::string range = HeaderValue(head, "Range");
    if (range.rfind("bytes=", 0) == 0) {
      // stoul stops at the dash: "bytes=5-" gives 5, and the answer carries the last 15 bytes with
      // "bytes 5-19/20".
      size_t from = std::stoul(range.substr(6));
      SendAll(client, Answer(206, "Partial Content", body.substr(from),
                             "Content-Range: bytes " + std::to_string(from) + "-19/20\r\n"));
    } else {
      SendAll(client, Answer(200, "OK", body));
    }
  } else if (path == "/headers") {
    SendAll(client, Answer(200, "OK", head));
  } else if (path == "/stall") {
    SendAll(client, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n0123456789");
    // Ten of the promised 100 bytes are sent, then the connection stays open for up to 5 s (100
    // waits of 50 ms), so the client meets a stalled body and not an early close.
    for (int i = 0; i < 100 && !m_stop; ++i) usleep(50000);
  } else if (path == "/redirect") {
    SendAll(client, Answer(302, "Found", "", "Location: /hello\r\n"));
  } else if (path == "/auth") {
    if (HeaderValue(head, "Authorization") == "Basic dTpw")
      SendAll(client, Answer(200, "OK", "welcome"));
    else
      SendAll(client, Answer(401, "Unauthorized", "", "WWW-Authenticate: Basic realm=\"t\"\r\n"));
  } else {
    SendAll(client, Answer(404, "Not Found", "not found"));
  }
}

}  // namespace suitetest
