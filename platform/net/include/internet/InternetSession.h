// CInternetSession: one client session for HTTP and HTTPS requests (libcurl).
//
// The session holds the options (time-outs, retries, agent) and a cache of open connections
// shared by its requests. It is used by one thread at a time; files and connections it made
// must be closed before it is destroyed. Errors are reported by results and GetLastError,
// never by exceptions.
#pragma once

#include <internet/InternetFlags.h>

#include <cstdint>
#include <memory>
#include <string>

class CHttpConnection;
class CHttpFile;

class CInternetSession {
 public:
  // `agent` is the User-Agent of requests that do not set their own (empty: none).
  explicit CInternetSession(const char* agent = nullptr);
  ~CInternetSession();
  CInternetSession(const CInternetSession&) = delete;
  CInternetSession& operator=(const CInternetSession&) = delete;

  // Sets an INTERNET_OPTION_ value; false for an option this session does not know.
  // Defaults: connect time-out 30000 ms, receive time-out 30000 ms, 1 retry after 1000 ms, no
  // transfer time-out. The options in force when a request is sent hold for its whole transfer.
  bool SetOption(int option, uint32_t value);
  uint32_t GetOption(int option) const;

  // HTTPS servers are verified against this file of CA certificates (PEM) instead of the
  // system's store; empty: the system's store. Starts as $SUITE_CA_FILE.
  void SetCaFile(const char* path) { m_caFile = path ? path : ""; }
  const std::string& GetCaFile() const { return m_caFile; }

  // GETs an http or https address with the INTERNET_FLAG_ flags and extra header lines
  // ("Name: value\r\n"...), and waits for the answer to begin. The file (any status) for the
  // caller to read and delete, or null when no answer came (GetLastError says why).
  CHttpFile* OpenURL(const char* url, uint32_t context = 1, uint32_t flags = INTERNET_FLAG_TRANSFER_BINARY,
                     const char* headers = nullptr);

  // A connection to one server for OpenRequest; INTERNET_FLAG_SECURE in `flags` makes it
  // HTTPS. Port 0 takes the scheme's default. The caller deletes it.
  CHttpConnection* GetHttpConnection(const char* server, uint32_t flags = 0, uint16_t port = 0,
                                     const char* user = nullptr, const char* password = nullptr);

  const std::string& GetLastError() const { return m_lastError; }

 private:
  friend class CHttpFile;
  struct Shared;
  std::string m_agent;
  uint32_t m_connectTimeout = 30000;
  uint32_t m_receiveTimeout = 30000;
  uint32_t m_connectRetries = 1;
  uint32_t m_connectBackoff = 1000;
  uint32_t m_transferTimeout = 0;
  std::string m_caFile;
  std::unique_ptr<Shared> m_shared;
  std::string m_lastError;
};
