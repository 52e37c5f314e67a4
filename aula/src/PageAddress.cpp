/*
 * Completes the names a page gives and decides which addresses and folder names are accepted.
 * OriginOf reduces an address to one normal form of scheme, host and port, and IsFetchAllowed
 * compares these forms as text. An empty origin stands for an address that cannot be used, so
 * callers must test for it before they compare.
 */
#include <aula/PageAddress.h>

#include <xml/XML_PARSER.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

bool HasWebScheme(const CString& name) {
  CString lower = name;
  lower.MakeLower();
  return lower.Find("http://") >= 0 || lower.Find("https://") >= 0;
}

}  // namespace

CString PageFolderOf(CString strPageUrl) {
  strPageUrl.Replace('\\', '/');
  const int slash = strPageUrl.ReverseFind('/');
  return slash >= 0 ? strPageUrl.Left(slash) : strPageUrl;
}

CString HostFolderOf(const CString& strProgramPath) {
  const int cut = std::max(strProgramPath.ReverseFind('\\'), strProgramPath.ReverseFind('/'));
  // A separator at position 0 counts as none: "\a.exe" gives "".
  return cut > 0 ? strProgramPath.Left(cut) : CString();
}

CString CompleteFileName(const CString& strName, const CString& strPageFolder, const CString& strHostFolder) {
  CString name = strName;
  CString entry;
  if (!strPageFolder.IsEmpty()) {
    name.Replace('\\', '/');
    // Without this, "/img/a.jpg" would be joined to the folder with two slashes.
    name.TrimLeft('/');
    // An https address is as complete as an http one.
    if (!HasWebScheme(name)) entry.Format("%s/%s", strPageFolder.GetString(), name.GetString());
  } else {
    name.Replace('/', '\\');
    if (name.Find(':') < 0 && name.Find("\\\\") < 0)
      entry.Format("%s\\%s", strHostFolder.GetString(), name.GetString());
  }
  // An empty entry means the name was complete already. The caller then gets strName itself, not
  // the copy whose slashes were changed.
  return entry.IsEmpty() ? strName : entry;
}

CString OriginOf(const CString& strUrl) {
  CString url = strUrl;
  url.Trim();
  CString lower = url;
  lower.MakeLower();
  int port = 0;
  CString scheme;
  if (lower.Left(7) == "http://") {
    scheme = "http";
    port = 80;
  } else if (lower.Left(8) == "https://") {
    scheme = "https";
    port = 443;
  } else {
    return CString();
  }
  CString rest = lower.Mid(scheme.GetLength() + 3);
  const int end = rest.FindOneOf("/?#\\");
  CString authority = end >= 0 ? rest.Left(end) : rest;
  if (authority.Find('@') >= 0) return CString();
  CString host = authority;
  // An IPv6 host has colons of its own, so the port is looked for only after the bracket:
  // "[::1]:8080" splits into "[::1]" and ":8080".
  if (!authority.IsEmpty() && authority[0] == '[') {
    const int close = authority.Find(']');
    if (close < 0) return CString();
    host = authority.Left(close + 1);
    authority = authority.Mid(close + 1);
  } else {
    const int colon = authority.Find(':');
    host = colon >= 0 ? authority.Left(colon) : authority;
    authority = colon >= 0 ? authority.Mid(colon) : CString();
  }
  if (host.IsEmpty()) return CString();
  if (!authority.IsEmpty()) {
    // A colon and one to five digits; the limit keeps the number at 99999 or less, well within
    // what atoi can return.
    if (authority[0] != ':' || authority.GetLength() < 2 || authority.GetLength() > 6) return CString();
    for (int i = 1; i < authority.GetLength(); ++i)
      if (!isdigit((unsigned char)authority[i])) return CString();
    port = atoi(authority.Mid(1));
    if (port < 1 || port > 65535) return CString();
  }
  CString origin;
  origin.Format("%s://%s:%d", scheme.GetString(), host.GetString(), port);
  return origin;
}

BOOL IsFetchAllowed(const CString& strUrl, const CString& strPageUrl, const CString& strServerUrl) {
  const CString origin = OriginOf(strUrl);
  // Without this test, an unusable address would equal the empty origin of a missing page or
  // server address and be allowed.
  if (origin.IsEmpty()) return FALSE;
  return origin == OriginOf(strPageUrl) || origin == OriginOf(strServerUrl);
}

BOOL IsPlainFolderName(const CString& strName) {
  // Two dots are refused anywhere in the name, so "a..b" fails too.
  if (strName.IsEmpty() || strName == "." || strName.Find("..") >= 0) return FALSE;
  // Byte by byte: the file functions split paths at every "\" byte, a GBK trail byte too.
  const char* p = strName.GetString();
  return std::strpbrk(p, "\\/:") == nullptr;
}

int ReadServerDescription(const CString& strXml, CString& strAddress, CString& strUser,
                          CString& strPassword) {
  lumen::XML_PARSER xml;
  if (!xml.Load_XML(strXml)) return -1;
  if (!xml.Go_to_Child("Server", 1)) return -2;
  const CString address = xml.GetAttributeValue("IPAddr", CString(), 0);
  const CString share = xml.GetAttributeValue("ShareName", CString(), 0);
  const int port = xml.GetAttributeValue("WebPort", 80, 0);
  strAddress.Format("http://%s:%d/%s", address.GetString(), port, share.GetString());
  strUser = xml.GetAttributeValue("User", CString(), 0);
  strPassword = xml.GetAttributeValue("Pwd", CString(), 0);
  return 0;
}
