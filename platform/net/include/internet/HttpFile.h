// CHttpFile: one HTTP request and its answer, read as a stream.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CInternetSession;

class CHttpFile {
 public:
  ~CHttpFile();
  CHttpFile(const CHttpFile&) = delete;
  CHttpFile& operator=(const CHttpFile&) = delete;

  // Adds header lines ("Name: value\r\n"...) that the request does not hold yet; before
  // SendRequest only.
  bool AddRequestHeaders(const char* headers);
  // Sends the request and waits for the answer to begin; false when none came.
  bool SendRequest();
  // The answer's HTTP status; false before an answer.
  bool QueryInfoStatusCode(uint32_t& status) const;
  // Reads up to `count` bytes of the body: the bytes read, 0 at its end, -1 when the
  // transfer broke off (time-out, lost connection; GetLastError says why).
  long Read(void* buffer, unsigned long count);
  // Ends the transfer; further reads give 0.
  void Close();

  const std::string& GetFileURL() const { return m_url; }
  const std::string& GetLastError() const { return m_lastError; }

 private:
  friend class CInternetSession;
  friend class CHttpConnection;
  struct Transfer;
  CHttpFile(CInternetSession& session, std::string url, uint32_t flags, std::string user,
            std::string password);

  CInternetSession& m_session;
  std::string m_url;
  uint32_t m_flags;
  std::string m_user;
  std::string m_password;
  std::string m_headers;  // request header lines, "\r\n" after each
  std::unique_ptr<Transfer> m_transfer;
  uint32_t m_status = 0;
  std::string m_lastError;
};
