/*
 * Turns a server, port and credentials into full URLs and hands each one to a new, unsent
 * CHttpFile that the caller owns. Nothing here touches the network; the caller has to call
 * SendRequest on the result.
 */
#include <internet/HttpConnection.h>
#include <internet/HttpFile.h>
#include <internet/InternetFlags.h>

#include <cstring>

CHttpConnection::CHttpConnection(CInternetSession& session, std::string server, uint16_t port, bool secure,
                                 std::string user, std::string password)
    : m_session(session),
      m_server(std::move(server)),
      m_port(port),
      m_secure(secure),
      m_user(std::move(user)),
      m_password(std::move(password)) {}

CHttpFile* CHttpConnection::OpenRequest(const char* verb, const char* object, uint32_t flags) {
  // A null or empty verb counts as GET. The comparison is case-sensitive, so "get" gives nullptr.
  if (verb && *verb && strcmp(verb, "GET") != 0) return nullptr;
  std::string path = object ? object : "/";
  if (path.empty() || path[0] != '/') path = "/" + path;
  // A literal IPv6 address needs brackets inside a URL.
  std::string host =
      (m_server.find(':') != std::string::npos && m_server[0] != '[') ? "[" + m_server + "]" : m_server;
  // Server "::1" with port 8080 and object "a" gives the host "[::1]" followed by ":8080/a".
  std::string url =
      std::string(m_secure ? "https://" : "http://") + host + ":" + std::to_string(m_port) + path;
  if (m_secure) flags |= INTERNET_FLAG_SECURE;
  return new CHttpFile(m_session, url, flags, m_user, m_password);
}
