// CVqNetServer, the library's own small variant: one session and one connection, used by the
// library's two fetch functions only.
#pragma once

#include <memory>
#include <string>

class CHttpConnection;
class CHttpFile;
class CInternetSession;

class CVqNetServer {
 public:
  CVqNetServer();
  ~CVqNetServer();

  // Opens `url` (joined to the base URL when it has no "://") from byte `startByte`; the
  // answer must be 200 (206 for a resumed request). The open file, or null.
  CHttpFile* GetHttpFile(const std::string& url, unsigned startByte);
  // Downloads `url` into `localPath`, creating its folders; a failed transfer leaves no
  // file. 1 when written, else 0.
  int GetHttpFile(const std::string& url, const std::string& localPath);
  // At most `maxBytes` bytes of the body, up to its first zero byte; empty on failure.
  std::string GetHttpText(const std::string& url, unsigned maxBytes);
  // Bytes 0x80 and above as "%XX", a blank as "%20", all others unchanged.
  std::string UrlEncode(const std::string& text) const;
  // Closes the connection and the session.
  void CloseHttpSession();

  std::string m_strBaseURL;
  std::string m_strUser;
  std::string m_strPassword;
  std::string m_strShareUser;
  std::string m_strSharePassword;

 private:
  CInternetSession* GetHttpSession();

  std::unique_ptr<CInternetSession> m_session;
  std::unique_ptr<CHttpConnection> m_connection;
};
