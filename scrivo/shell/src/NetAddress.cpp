/*
 * Splits an address into scheme, server, port and object by text search alone, and separately
 * builds an internet session with its connect options set.
 */
#include "NetAddress.h"

#include <internet/InternetSession.h>
#include <ui/CWinApp.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace shellnet {

const char kRequestHeaders[] =
    "Accept: */*\r\nUser-Agent:  Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n";

bool SplitAddress(const CString& strAddress, AddressParts& parts) {
  const std::string& text = strAddress.ToStdString();
  size_t schemeEnd = text.find("://");
  if (schemeEnd == std::string::npos || schemeEnd == 0) return false;
  // The scheme is stored before the later checks, so parts may be half filled when the result is
  // false.
  parts.strScheme = CString(text.substr(0, schemeEnd));
  parts.strScheme.MakeLower();
  size_t hostBegin = schemeEnd + 3;
  size_t pathBegin = text.find_first_of("/?#", hostBegin);
  std::string host =
      text.substr(hostBegin, pathBegin == std::string::npos ? std::string::npos : pathBegin - hostBegin);
  std::string object = pathBegin == std::string::npos ? "/" : text.substr(pathBegin);
  if (object[0] != '/') object = "/" + object;
  // Searching from the end drops user data that itself contains an '@': "a@b@host:81" leaves
  // "host:81".
  size_t at = host.rfind('@');
  if (at != std::string::npos) host.erase(0, at + 1);
  std::string port;
  // Brackets are handled before any search for a colon, because an IPv6 address is full of them:
  // "[::1]:8080" gives "::1" and port 8080.
  if (!host.empty() && host[0] == '[') {
    size_t close = host.find(']');
    if (close == std::string::npos) return false;
    if (close + 1 < host.size()) {
      if (host[close + 1] != ':') return false;
      port = host.substr(close + 2);
    }
    host = host.substr(1, close - 1);
  } else {
    size_t colon = host.find(':');
    if (colon != std::string::npos) {
      port = host.substr(colon + 1);
      host.erase(colon);
    }
  }
  if (host.empty()) return false;
  parts.nPort = 0;
  if (!port.empty()) {
    // Five digits keep strtoul far from overflow; "70000" passes here and is refused by the range
    // check. An empty port, as in "host:", counts as none.
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
    unsigned long value = strtoul(port.c_str(), nullptr, 10);
    if (value == 0 || value > 65535) return false;
    parts.nPort = uint16_t(value);
  }
  parts.strServer = CString(host);
  parts.strObject = CString(object);
  return true;
}

CInternetSession* NewInternetSession() {
  CWinApp* app = AfxGetApp();
  CString agent = (app && !app->m_pszAppName.IsEmpty())
                      ? app->m_pszAppName
                      : CString("Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)");
  // Held by a unique_ptr so that a refused option frees the session; on success the caller becomes
  // its owner.
  std::unique_ptr<CInternetSession> session(new CInternetSession(agent));
  if (!session->SetOption(INTERNET_OPTION_CONNECT_TIMEOUT, 30000) ||
      !session->SetOption(INTERNET_OPTION_CONNECT_BACKOFF, 1000) ||
      !session->SetOption(INTERNET_OPTION_CONNECT_RETRIES, 1))
    return nullptr;
  return session.release();
}

}  // namespace shellnet
