/*
 * Keeps the time-outs, retry settings, CA file and shared libcurl caches that requests read when
 * they are sent, and creates those requests. OpenURL builds and sends in one step, while
 * GetHttpConnection only records the server and leaves opening and sending to the caller. Both
 * give nullptr and set the session's error text on failure; on success the caller owns the
 * returned pointer.
 */
#include <internet/HttpConnection.h>
#include <internet/HttpFile.h>
#include <internet/InternetSession.h>

#include "SessionShared.h"

#include <cstdlib>
#include <mutex>

CInternetSession::Shared::Shared() {
  static std::once_flag once;
  // libcurl's global setup has to come before its other calls and may not be thread-safe, so
  // sessions created at the same time wait for a single run.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  share = curl_share_init();
  if (share) {
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  }
}

CInternetSession::Shared::~Shared() {
  if (share) curl_share_cleanup(share);
}

CInternetSession::CInternetSession(const char* agent) : m_agent(agent ? agent : ""), m_shared(new Shared) {
  // Read only here: a later change of the variable does not reach an existing session.
  if (const char* caFile = getenv("SUITE_CA_FILE")) m_caFile = caFile;
}

CInternetSession::~CInternetSession() = default;

// Values are stored unchecked; requests pick them up in SendRequest.
bool CInternetSession::SetOption(int option, uint32_t value) {
  switch (option) {
    case INTERNET_OPTION_CONNECT_TIMEOUT:
      m_connectTimeout = value;
      return true;
    case INTERNET_OPTION_RECEIVE_TIMEOUT:
      m_receiveTimeout = value;
      return true;
    case INTERNET_OPTION_CONNECT_RETRIES:
      m_connectRetries = value;
      return true;
    case INTERNET_OPTION_CONNECT_BACKOFF:
      m_connectBackoff = value;
      return true;
    case INTERNET_OPTION_TRANSFER_TIMEOUT:
      m_transferTimeout = value;
      return true;
    default:
      return false;
  }
}

// An unknown option gives 0, which cannot be told from an option set to 0.
uint32_t CInternetSession::GetOption(int option) const {
  switch (option) {
    case INTERNET_OPTION_CONNECT_TIMEOUT:
      return m_connectTimeout;
    case INTERNET_OPTION_RECEIVE_TIMEOUT:
      return m_receiveTimeout;
    case INTERNET_OPTION_CONNECT_RETRIES:
      return m_connectRetries;
    case INTERNET_OPTION_CONNECT_BACKOFF:
      return m_connectBackoff;
    case INTERNET_OPTION_TRANSFER_TIMEOUT:
      return m_transferTimeout;
    default:
      return 0;
  }
}

CHttpFile* CInternetSession::OpenURL(const char* url, uint32_t /*context*/, uint32_t flags,
                                     const char* headers) {
  m_lastError.clear();
  std::string address = url ? url : "";
  std::unique_ptr<CHttpFile> file(new CHttpFile(*this, address, flags, "", ""));
  if (headers) file->AddRequestHeaders(headers);
  if (!file->SendRequest()) {
    // The text is taken before the return destroys the failed file.
    m_lastError = file->GetLastError();
    return nullptr;
  }
  return file.release();
}

CHttpConnection* CInternetSession::GetHttpConnection(const char* server, uint32_t flags, uint16_t port,
                                                     const char* user, const char* password) {
  m_lastError.clear();
  if (!server || !*server) {
    m_lastError = "no server name";
    return nullptr;
  }
  bool secure = (flags & INTERNET_FLAG_SECURE) != 0;
  if (port == 0) port = secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
  return new CHttpConnection(*this, server, port, secure, user ? user : "", password ? password : "");
}
