/*
 * Holds the rules the control applies without touching an engine: where an archive is stored, how
 * a publishing text is read, what a download is called and which address is given out. The
 * functions keep no state between calls; they work from their arguments, the environment, the
 * user-dirs.dirs file and the machine's interfaces. StoredArchivePath only builds a path, and
 * ArchivePathAllowed is the separate check on where such a path leads.
 */
#include <beacon/BeaconRules.h>

#include <base/Path.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace beacon {

namespace {

// A colon counts only after the first character, while a backslash counts anywhere, so "a\b" is
// already a full path.
bool IsFullPath(const CString& path) {
  return path.Find(':') > 0 || path.Find('\\') >= 0 || (!path.IsEmpty() && path[0] == '/');
}

CString HomeFolder() {
  const char* home = std::getenv("HOME");
  return home ? home : "";
}

}  // namespace

CString StoredArchivePath(const CString& strValue, const CString& strTempFolder) {
  if (strValue.IsEmpty()) return strValue;
  CString lower = strValue;
  lower.MakeLower();
  CString path = strValue;
  if (lower.Right(4) != ".wmv" && lower.Right(4) != ".wma") {
    path += ".wmv";
    lower += ".wmv";
  }
  // A full path keeps its case and folder: "D:\Rec\A.WMA" comes back unchanged. Anything else is
  // lowercased and put under the temporary folder, so "Class1" ends in "\class1.wmv".
  if (IsFullPath(strValue)) return path;
  CString temp = strTempFolder;
  temp.TrimRight("\\/");
  CString stored;
  stored.Format("%s\\%s", temp.GetString(), lower.GetString());
  return stored;
}

// An empty folder name grants nothing; with both folders empty every path is refused.
bool ArchivePathAllowed(const CString& strPath, const CString& strTempFolder, const CString& strVideoFolder) {
  if (strPath.IsEmpty()) return false;
  if (!strTempFolder.IsEmpty() && base::FileInsideFolder(strTempFolder, strPath)) return true;
  return !strVideoFolder.IsEmpty() && base::FileInsideFolder(strVideoFolder, strPath);
}

// Tries the variable, then the user-dirs.dirs file, then "Videos" under the home folder. The
// result is empty when HOME is missing too.
CString UserVideoFolder() {
  if (const char* videos = std::getenv("XDG_VIDEOS_DIR"); videos && *videos) return videos;
  const CString home = HomeFolder();
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string dirs =
      (config && *config ? std::string(config) : std::string(home.GetString()) + "/.config") +
      "/user-dirs.dirs";
  std::ifstream in(dirs);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("XDG_VIDEOS_DIR=", 0) != 0) continue;
    std::string value = line.substr(15);
    // The quotes go first, so that $HOME stands at the front for the test below.
    value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
    if (value.rfind("$HOME", 0) == 0) value = std::string(home.GetString()) + value.substr(5);
    // A value that is not absolute is passed over and the search goes on.
    if (!value.empty() && value[0] == '/') return value.c_str();
  }
  return home.IsEmpty() ? CString() : home + "/Videos";
}

// Fills a local copy first, so settings stays untouched on FALSE. A newline wins over a semicolon,
// which lets values in a text of several lines contain semicolons.
BOOL ParsePushSettings(const CString& strText, PushSettings& settings) {
  const char separator = strText.Find('\n') >= 0 ? '\n' : (strText.Find(';') >= 0 ? ';' : 0);
  if (!separator) return FALSE;
  PushSettings read;
  CString autoDel;
  bool haveAutoDel = false;
  int at = 0;
  while (at <= strText.GetLength()) {
    int end = strText.Find(separator, at);
    if (end < 0) end = strText.GetLength();
    CString item = strText.Mid(at, end - at);
    at = end + 1;
    item.Trim("\r");
    const int equals = item.Find('=');
    if (equals <= 0) continue;
    CString key = item.Left(equals + 1);
    key.MakeLower();
    const CString value = item.Mid(equals + 1);
    if (key == "name=")
      read.strName = value;
    else if (key == "node=")
      read.strNode = value;
    else if (key == "uid=")
      read.strUid = value;
    else if (key == "pwd=")
      read.strPwd = value;
    else if (key == "tempalte=")
      read.strTemplate = value;
    else if (key == "autodel=") {
      autoDel = value;
      haveAutoDel = true;
    }
  }
  // A missing autodel counts as 1, but an empty "autodel=" gives 0 through atoi.
  read.nAutoDel = haveAutoDel ? atoi(autoDel) : 1;
  settings = read;
  return TRUE;
}

// Returns 0 for a usable name, 1 without any slash, and 2 for a name without a dot or with a
// backslash or "..".
int DownloadFileName(const CString& strAddress, CString& strName) {
  const int slash = strAddress.ReverseFind('/');
  if (slash < 0) return 1;
  strName = strAddress.Mid(slash + 1);
  if (strName.Find('.') < 0 || strName.Find('\\') >= 0 || strName.Find("..") >= 0) return 2;
  return 0;
}

bool LooksLikeHtmlPage(const char* pData, int nLength) {
  if (!pData || nLength <= 0) return false;
  const std::string_view chunk(pData, (size_t)nLength);
  return chunk.find("<html>") != std::string_view::npos || chunk.find("<body>") != std::string_view::npos;
}

CString FirstOutsideAddress() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return CString();
  CString found;
  for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
    if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK)) continue;
    const in_addr address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
    if ((ntohl(address.s_addr) >> 24) == 127) continue;
    char text[INET_ADDRSTRLEN] = {0};
    if (inet_ntop(AF_INET, &address, text, sizeof text)) {
      found = text;
      // Leaves the loop instead of returning, so that the list is still freed.
      break;
    }
  }
  freeifaddrs(list);
  return found;
}

}  // namespace beacon
