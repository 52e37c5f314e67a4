// CHttpConnection: one HTTP or HTTPS server of a session, for explicit requests.
#pragma once

#include <cstdint>
#include <string>

class CHttpFile;
class CInternetSession;

class CHttpConnection {
 public:
  // A request for `object` (the path and query, starting with "/") on this server, not
  // sent yet: add headers, then SendRequest. Only "GET" is known; null for other verbs.
  CHttpFile* OpenRequest(const char* verb, const char* object, uint32_t flags = 0);
  void Close() {}

  const std::string& GetServerName() const { return m_server; }
  uint16_t GetPort() const { return m_port; }

 private:
  friend class CInternetSession;
  CHttpConnection(CInternetSession& session, std::string server, uint16_t port, bool secure, std::string user,
                  std::string password);

  CInternetSession& m_session;
  std::string m_server;
  uint16_t m_port;
  bool m_secure;
  std::string m_user;
  std::string m_password;
};
