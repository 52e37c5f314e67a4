// CRawHttpClient: posts form data to the web database service over one kept TCP connection and
// returns the answer converted from UTF-8 to GBK.
//
// Post speaks HTTP/1.1 itself: the body goes out in UTF-8 with its Content-Length; the answer
// must be 200 (after any 100 Continue) and its body is taken by Content-Length, in chunks, or up
// to the end of the connection, then decoded when it came gzip- or deflate-encoded. The head
// may hold at most kMaxHead bytes and the body kMaxBody (also after decoding); every wait for
// the server ends after the receive time-out. A kept connection that the server closed is made
// again once and the request sent again. Every failure gives an empty answer.
//
// Without a body, Post reads the address with the internet classes (GetText). One thread at
// a time.
#pragma once

#include <base/CString.h>

#include <memory>
#include <string>

class CHttpConnection;
class CInternetSession;
struct sockaddr_in;

class CRawHttpClient {
 public:
  static constexpr int kBufferSize = 65536;  // the largest request
  static constexpr size_t kMaxHead = 65536;
  static constexpr size_t kMaxBody = 32u << 20;
  static constexpr int kMaxText = 40960;  // GetText

  CRawHttpClient();
  virtual ~CRawHttpClient();
  CRawHttpClient(const CRawHttpClient&) = delete;
  CRawHttpClient& operator=(const CRawHttpClient&) = delete;

  // Keeps the user and password for GetText, and the URL up to its last "/" (unless that "/"
  // is its first character) as the server URL that relative addresses of GetText join. TRUE.
  BOOL SetServer(CString strUrl, CString strUserName, CString strPassword);
  // POSTs pszBody (GBK; "application/x-www-form-urlencoded", so values should come through
  // FormEncode) to strUrl and returns the answer's body in GBK; empty on failure. A null or
  // empty body reads strUrl with GetText instead.
  CString Post(CString strUrl, const char* pszBody);
  // Closes the connection and forgets the server's address.
  void Close();
  // At most kMaxText bytes of the body of a 200 answer, up to its first zero byte; empty on
  // failure.
  CString GetText(CString strUrl);
  // The session of GetText, made on first use.
  CInternetSession* GetSession();

  // One value of a form: converted to UTF-8, then every byte but letters, digits and "-._~"
  // as "%XX" (a blank as "+"), so "+", "/", "=", "&" and "%" in the value reach the server as
  // they are.
  static CString FormEncode(const CString& strValue);

  // Milliseconds any one connect, send or receive may wait (default 30000).
  void SetTimeout(int nMilliseconds) { m_nTimeout = nMilliseconds; }
  CString GetServerURL() const { return m_strServerURL; }

 private:
  struct Target;
  bool Connect(const Target& target);
  bool SendAll(const char* pData, size_t nSize);
  // One request on the open connection: 1 answered, 0 no answer at all (the connection had
  // gone: worth a new one), -1 failed.
  int Exchange(size_t nRequestSize, std::string& body);
  void CloseSocket();

  std::unique_ptr<char[]> m_pRequest;
  std::unique_ptr<char[]> m_pReceive;
  int m_nRequestSize = kBufferSize;
  int m_nReceiveSize = kBufferSize;
  int m_hSocket = -1;
  std::unique_ptr<sockaddr_in> m_address;  // learnt at the first connection, kept for reconnecting
  std::string m_strPeer;                   // "host:port" that m_address is of
  CString m_strServerURL;
  CString m_strUserName;
  CString m_strPassword;
  CInternetSession* m_pSession = nullptr;
  CHttpConnection* m_pConnection = nullptr;
  CString m_strConnectionKey;
  int m_nTimeout = 30000;
};
