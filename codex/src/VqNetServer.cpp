/*
 * Fetches files and short texts over HTTP, from full addresses or from paths joined to a base URL.
 * Both the download to disk and the fetch into a string go through the GetHttpFile that opens a
 * URL, which builds the address and headers, sends the request and passes on only answers with an
 * accepted status. With a user and a password set, the request goes through a kept connection,
 * otherwise straight through the session. The session is created at first need and lives until
 * CloseHttpSession or the destructor.
 */
#include "VqNetServer.h"

#include "FolderPath.h"

#include <base/Path.h>

#include <internet/HttpConnection.h>
#include <internet/HttpFile.h>
#include <internet/InternetSession.h>
#include <internet/UrlText.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

// Each header ends with its own line break, so that a Range line can be appended directly.
const char kHeaders[] = "Accept: */*\r\nUser-Agent:  Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n";
constexpr uint32_t kRequestFlags = INTERNET_FLAG_EXISTING_CONNECT | INTERNET_FLAG_NO_CACHE_WRITE |
                                   INTERNET_FLAG_PRAGMA_NOCACHE | INTERNET_FLAG_TRANSFER_BINARY;
constexpr unsigned kBlockSize = 8192;

// Splits "scheme://server[:port]/object"; false when the address has no server.
bool SplitAddress(const std::string& address, std::string& server, uint16_t& port, std::string& object,
                  bool& secure) {
  size_t scheme = address.find("://");
  if (scheme == std::string::npos) return false;
  secure = strncasecmp(address.c_str(), "https", 5) == 0;
  size_t hostBegin = scheme + 3;
  size_t pathBegin = address.find('/', hostBegin);
  std::string host =
      address.substr(hostBegin, pathBegin == std::string::npos ? std::string::npos : pathBegin - hostBegin);
  object = pathBegin == std::string::npos ? "/" : address.substr(pathBegin);
  size_t colon = host.rfind(':');
  port = 0;
  // A ']' after the last colon means the colon belongs to a bracketed IPv6 address: "[::1]" has no
  // port, "[::1]:8080" has port 8080. Port 0 tells the caller that the address names none.
  if (colon != std::string::npos && host.find(']', colon) == std::string::npos) {
    port = uint16_t(atoi(host.c_str() + colon + 1));
    host.erase(colon);
  }
  server = host;
  return !server.empty();
}

}  // namespace

CVqNetServer::CVqNetServer() = default;

CVqNetServer::~CVqNetServer() { CloseHttpSession(); }

CInternetSession* CVqNetServer::GetHttpSession() {
  if (!m_session) {
    m_session.reset(new CInternetSession(program_invocation_short_name));
    m_session->SetOption(INTERNET_OPTION_CONNECT_TIMEOUT, 30000);
    m_session->SetOption(INTERNET_OPTION_CONNECT_BACKOFF, 1000);
    m_session->SetOption(INTERNET_OPTION_CONNECT_RETRIES, 1);
  }
  return m_session.get();
}

void CVqNetServer::CloseHttpSession() {
  // The connection was opened through the session, so it goes first.
  m_connection.reset();
  m_session.reset();
}

std::string CVqNetServer::UrlEncode(const std::string& text) const { return internet::EscapeAddress(text); }

// The caller owns the returned file and must delete it; on the failing paths the unique_ptr closes
// it.
CHttpFile* CVqNetServer::GetHttpFile(const std::string& url, unsigned startByte) {
  std::string path = url;
  for (char& c : path)
    if (c == '\\') c = '/';
  std::string address = path;
  if (path.find("://") == std::string::npos && !m_strBaseURL.empty()) {
    std::string root = m_strBaseURL;
    while (!root.empty() && root.back() == '/') root.pop_back();
    size_t first = path.find_first_not_of('/');
    address = root + "/" + (first == std::string::npos ? "" : path.substr(first));
  }
  address = UrlEncode(address);
  std::string openHeaders = kHeaders;
  // An open range: 100 asks for "bytes=100-", from that byte to the end.
  if (startByte != 0) openHeaders += "Range: bytes=" + std::to_string(startByte) + "-\r\n";

  CInternetSession* session = GetHttpSession();
  std::unique_ptr<CHttpFile> file;
  // One of the two alone is not enough for a login; the request then goes out without either.
  if (m_strUser.empty() || m_strPassword.empty()) {
    file.reset(session->OpenURL(address.c_str(), 1, kRequestFlags, openHeaders.c_str()));
  } else {
    std::string server, object;
    uint16_t port = 0;
    bool secure = false;
    if (!SplitAddress(address, server, port, object, secure)) return nullptr;
    if (!m_connection)
      m_connection.reset(
          session->GetHttpConnection(server.c_str(), 0, port, m_strUser.c_str(), m_strPassword.c_str()));
    if (!m_connection) return nullptr;
    file.reset(m_connection->OpenRequest("GET", object.c_str(), kRequestFlags));
    if (!file) return nullptr;
    file->AddRequestHeaders(openHeaders.c_str());
    if (!file->SendRequest()) return nullptr;
  }
  if (!file) return nullptr;
  uint32_t status = 0;
  file->QueryInfoStatusCode(status);
  // A resumed request is answered with the part asked for.
  if (status == HTTP_STATUS_OK || (startByte != 0 && status == HTTP_STATUS_PARTIAL_CONTENT))
    return file.release();
  return nullptr;
}

int CVqNetServer::GetHttpFile(const std::string& url, const std::string& localPath) {
  if (url.empty() || localPath.empty()) return 0;
  std::string target = base::MapPath(localPath);
  size_t slash = target.rfind('/');
  if (slash != std::string::npos && slash > 0) CreateDirs(target.substr(0, slash).c_str());
  // The target is created before the request is made, so a file already there is emptied at this
  // point and removed if the fetch fails.
  FILE* out = fopen(target.c_str(), "w+b");
  if (!out) return 0;
  std::unique_ptr<CHttpFile> file(GetHttpFile(url, 0));
  bool ok = file != nullptr;
  if (ok) {
    std::vector<char> block(kBlockSize);
    long n;
    while ((n = file->Read(block.data(), kBlockSize)) > 0)
      if (fwrite(block.data(), 1, size_t(n), out) != size_t(n)) {
        // Marks a short write as a failure, since only n == 0, the regular end of the body, counts
        // as success.
        n = -1;
        break;
      }
    ok = (n == 0);
  }
  // fclose stands first so that it runs in every case; it also reports buffered data that could
  // not be written.
  ok = (fclose(out) == 0) && ok;
  if (!ok) unlink(target.c_str());
  return ok ? 1 : 0;
}

std::string CVqNetServer::GetHttpText(const std::string& url, unsigned maxBytes) {
  if (maxBytes == 0) return std::string();
  std::unique_ptr<CHttpFile> file(GetHttpFile(url, 0));
  if (!file) return std::string();
  std::string text;
  std::vector<char> block(kBlockSize);
  while (text.size() < maxBytes) {
    // Asks for no more than is still allowed: with maxBytes 10000, first 8192 and then at most
    // 1808.
    long n = file->Read(block.data(), std::min<unsigned long>(kBlockSize, maxBytes - text.size()));
    if (n < 0) return std::string();  // a broken transfer is no text
    if (n == 0) break;
    text.append(block.data(), size_t(n));
  }
  // strlen stops at the first zero byte, which cuts off whatever follows it in the body.
  return text.substr(0, strlen(text.c_str()));
}
