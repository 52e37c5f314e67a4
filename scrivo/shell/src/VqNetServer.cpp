/*
 * Fetches files and texts over HTTP from a current root address, falling back on a list of other
 * roots, and holds the sessions and connections this needs. A request builds the full address,
 * picks the session and connection slot by index, and checks the status before handing out the
 * body. When another root answers, it becomes the current one, so later requests start there.
 * Index -1 stands for the current root, and the numbers from 0 stand for the listed ones. Failures
 * leave a text in the last error, and FTP addresses are passed on to the FTP methods.
 */
#include <shell/ShellUtil.h>
#include <shell/VqNetServer.h>

#include <base/CodePage.h>
#include <base/FileSystem.h>
#include <base/Path.h>
#include <internet/HttpConnection.h>
#include <internet/HttpFile.h>
#include <internet/InternetSession.h>
#include <ui/WindowApi.h>

#include "NetAddress.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kRequestFlags = INTERNET_FLAG_EXISTING_CONNECT | INTERNET_FLAG_NO_CACHE_WRITE |
                                   INTERNET_FLAG_PRAGMA_NOCACHE | INTERNET_FLAG_TRANSFER_BINARY;
constexpr unsigned kBlockSize = 8192;

// Reads and drops `count` bytes; false when the body ends or breaks off first.
bool SkipBytes(CHttpFile& file, UINT count) {
  std::vector<char> block(kBlockSize);
  while (count > 0) {
    // The last read asks for the remaining count alone, so the file then stands exactly at the
    // first byte the caller wants.
    long n = file.Read(block.data(), count < kBlockSize ? count : kBlockSize);
    if (n <= 0) return false;
    count -= UINT(n);
  }
  return true;
}

// Code page conversion with the zero byte, into a buffer of nOutSize.
int ConvertWithZero(const CString& converted, char* pszOut, int nOutSize) {
  int needed = converted.GetLength() + 1;
  // Nothing is written when the text and its zero byte don't fit. On success the returned size
  // includes that zero byte.
  if (nOutSize < needed) return -1;
  memcpy(pszOut, converted.GetString(), size_t(needed));
  return needed;
}

}  // namespace

// ---- construction and copies ----

CVqNetServer::CVqNetServer() = default;

CVqNetServer::CVqNetServer(const CVqNetServer& other) { CopyFrom(other); }

CVqNetServer& CVqNetServer::operator=(const CVqNetServer& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}

CVqNetServer::~CVqNetServer() {
  CloseHttpSession();
  CloseConnectShare();
}

// Settings are copied, but sessions, connections and FTP slots are not: each object deletes its
// own, and shared pointers would be deleted twice. A target that has open connections keeps them;
// their keys decide at the next request whether they still fit.
void CVqNetServer::CopyFrom(const CVqNetServer& other) {
  m_nMarker = other.m_nMarker;
  m_strRootURL = other.m_strRootURL;
  m_strUserName = other.m_strUserName;
  m_strPassword = other.m_strPassword;
  m_strShareUser = other.m_strShareUser;
  m_strSharePassword = other.m_strSharePassword;
  for (int i = 0; i < kMaxRoots; ++i) m_roots[i] = other.m_roots[i];
  m_nRootCount = other.m_nRootCount;
  m_bFtpPassive = other.m_bFtpPassive;
  m_strOwners = other.m_strOwners;
  m_strLastError = other.m_strLastError;
}

// ---- roots and owners ----

int CVqNetServer::AddRootInfo(stRootInfo& root, BOOL bReset) {
  // A reset only sets the count back; the old entries are overwritten as new ones arrive. The
  // result is the new count, or -1 when the list is full.
  if (bReset) m_nRootCount = 0;
  if (m_nRootCount >= kMaxRoots) return -1;
  m_roots[m_nRootCount] = root;
  return ++m_nRootCount;
}

namespace {
// The bars on both sides keep one id from being found inside another: "|12|" does not occur in
// "|112|".
CString OwnerText(DWORD dwId) {
  CString text;
  text.Format("|%d|", int(dwId));
  return text;
}
}  // namespace

void CVqNetServer::AddOwner(DWORD dwId) {
  CString text = OwnerText(dwId);
  // An id is entered once, so one removal is enough to clear it.
  if (m_strOwners.Find(text) < 0) m_strOwners += text;
}

void CVqNetServer::DelOwner(DWORD dwId) { m_strOwners.Replace(OwnerText(dwId), ""); }

BOOL CVqNetServer::IsOwner(DWORD dwId) const { return m_strOwners.Find(OwnerText(dwId)) >= 0; }

// ---- sessions and slots ----

CInternetSession** CVqNetServer::SessionSlot(int nIndex) {
  // A negative index is the current root's own slot. From kMaxRoots up there is none, and callers
  // must expect null.
  if (nIndex < 0) return &m_pSession;
  if (nIndex < kMaxRoots) return &m_pSessions[nIndex];
  return nullptr;
}

CVqNetServer::ConnectionSlot* CVqNetServer::GetHttpConnection(int nIndex) {
  if (nIndex < 0) return &m_httpConnection;
  if (nIndex < kMaxRoots) return &m_httpConnections[nIndex];
  return nullptr;
}

// The session is made on first use and stays owned by its slot; callers must not delete it.
CInternetSession* CVqNetServer::GetHttpSession(int nIndex) {
  CInternetSession** slot = SessionSlot(nIndex);
  if (!slot) return nullptr;
  if (*slot) return *slot;
  *slot = shellnet::NewInternetSession();
  return *slot;
}

// Each slot is emptied after its delete, so the call may be repeated and a later request simply
// opens new sessions.
void CVqNetServer::CloseHttpSession() {
  CloseFtpConnections();
  // Connections first: they belong to their sessions.
  delete m_httpConnection.pConnection;
  m_httpConnection = ConnectionSlot();
  for (ConnectionSlot& slot : m_httpConnections) {
    delete slot.pConnection;
    slot = ConnectionSlot();
  }
  delete m_pSession;
  m_pSession = nullptr;
  for (CInternetSession*& session : m_pSessions) {
    delete session;
    session = nullptr;
  }
}

// ---- requests ----

CHttpFile* CVqNetServer::GetHttpFileRoot(stRootInfo& root, CString strPath, UINT nStartByte) {
  CString strOpenHeaders = shellnet::kRequestHeaders;
  if (nStartByte != 0) strOpenHeaders.AppendFormat("Range: bytes=%u-\r\n", nStartByte);

  // The slot comes from the root's nSessionIndex, so each root can keep a session of its own.
  CInternetSession* session = GetHttpSession(root.nSessionIndex);
  if (!session) {
    CString text;
    text.Format("GetHttpSession(%d)==NULL", root.nSessionIndex);
    SetLastError(text);
    return nullptr;
  }

  strPath.Replace('\\', '/');
  CString strAddress = strPath;
  if (strPath.Find("://") < 0 && !root.strRootURL.IsEmpty()) {
    CString strRoot = root.strRootURL;
    strRoot.TrimRight('/');
    strPath.TrimLeft('/');
    strAddress.Format("%s/%s", strRoot, strPath);
  }
  // The conversion to UTF-8 must come before the escaping, because the escapes are made from the
  // bytes. From here on strAddress is the escaped form, also in the log and the error texts.
  strAddress = UrlEncode(CString(base::AnsiToUtf8(strAddress)));

  // GetKeyState is negative while the key is down: holding Shift appends the requested address to
  // a text file in the temp folder.
  if (GetKeyState(VK_SHIFT) < 0) {
    char temp[MAX_PATH] = {0};
    GetTempPath(sizeof temp, temp);
    std::string log = base::MapPath(CString(temp) + "VqGetHttpFile.txt");
    if (FILE* out = fopen(log.c_str(), "ab")) {
      fprintf(out, "%s\r\n", strAddress.GetString());
      fclose(out);
    }
  }

  uint32_t flags = kRequestFlags;
  bool secure = strncasecmp(strAddress, "https", 5) == 0;
  if (secure) flags |= INTERNET_FLAG_SECURE;

  std::unique_ptr<CHttpFile> file;
  // Plain http without a current login takes the short way through the session. A login or https
  // needs a connection of its own, which is kept in the slot for the next request.
  if ((m_strUserName.IsEmpty() || m_strPassword.IsEmpty()) && !secure) {
    file.reset(session->OpenURL(strAddress, 1, flags, strOpenHeaders));
    if (!file) SetLastError(CString(session->GetLastError()));
  } else {
    shellnet::AddressParts parsed;
    if (!shellnet::SplitAddress(strAddress, parsed)) {
      CString text;
      text.Format("AfxParseURL(%s) Failed!", strAddress);
      SetLastError(text);
      return nullptr;
    }
    if (parsed.strScheme != "http" && parsed.strScheme != "https") {
      SetLastError(CString("no request for the scheme ") + parsed.strScheme);
      return nullptr;
    }
    ConnectionSlot* slot = GetHttpConnection(root.nSessionIndex);
    // A kept connection serves only the server it was made for.
    CString strKey;
    // Scheme, server, port and login all go into the key, so a change in any one of them replaces
    // the kept connection.
    strKey.Format("%s://%s:%u|%s|%s", parsed.strScheme, parsed.strServer, unsigned(parsed.nPort),
                  root.strUserName, root.strPassword);
    if (slot->pConnection && slot->strKey != strKey) {
      delete slot->pConnection;
      *slot = ConnectionSlot();
    }
    if (!slot->pConnection) {
      slot->pConnection = session->GetHttpConnection(
          parsed.strServer, secure ? INTERNET_FLAG_SECURE : INTERNET_FLAG_KEEP_CONNECTION, parsed.nPort,
          root.strUserName, root.strPassword);
      slot->strKey = strKey;
    }
    if (!slot->pConnection) {
      SetLastError("pServer==NULL");
      return nullptr;
    }
    file.reset(slot->pConnection->OpenRequest("GET", parsed.strObject, flags));
    if (!file) {
      SetLastError("pHttpFile==NULL");
      return nullptr;
    }
    // The Range line goes on this road too, so a resume asks for the part here as well.
    file->AddRequestHeaders(strOpenHeaders);
    if (!file->SendRequest()) {
      SetLastError(CString(file->GetLastError()));
      return nullptr;
    }
  }
  if (!file) return nullptr;

  uint32_t status = 0;
  // If the query fills in nothing, status stays 0 and the answer is refused below.
  file->QueryInfoStatusCode(status);
  // Partial content is accepted only when a start byte was asked for; otherwise the caller would
  // take a part for the whole.
  bool accepted = status == HTTP_STATUS_OK || (nStartByte != 0 && status == HTTP_STATUS_PARTIAL_CONTENT);
  if (!accepted) {
    CString text;
    text.Format("QueryInfoStatusCode(%d)!=HTTP_STATUS_OK", int(status));
    SetLastError(text);
    return nullptr;
  }
  // A server that ignores the Range line sends the whole body: the caller still reads from
  // the byte it asked for.
  if (nStartByte != 0 && status == HTTP_STATUS_OK && !SkipBytes(*file, nStartByte)) {
    CString text;
    text.Format("Range(%u) beyond the body", nStartByte);
    SetLastError(text);
    return nullptr;
  }
  // The caller owns the file from here on and must delete it.
  return file.release();
}

// With an index from 0 up only that root is asked. With a negative one the current root comes
// first and then the others, and the first file that opens is returned. The caller owns the
// result.
CHttpFile* CVqNetServer::GetHttpFile(CString strUrl, UINT nStartByte, int nIndex) {
  if (nIndex >= kMaxRoots) return nullptr;
  if (IsFtpRequest(strUrl)) {
    SetLastError("FTP files are read into a local path or a text, not as file objects");
    return nullptr;
  }
  if (nIndex >= 0) {
    stRootInfo root = m_roots[nIndex];
    return GetHttpFileRoot(root, strUrl, nStartByte);
  }
  stRootInfo current = CurrentRoot();
  if (CHttpFile* file = GetHttpFileRoot(current, strUrl, nStartByte)) return file;
  CHttpFile* file = nullptr;
  TryOtherRoots([&](stRootInfo& root) {
    file = GetHttpFileRoot(root, strUrl, nStartByte);
    return file != nullptr;
  });
  return file;
}

// Index -1 leads requests for this root to the separate current slots, not to those of the list.
CVqNetServer::stRootInfo CVqNetServer::CurrentRoot() const {
  stRootInfo current;
  current.strRootURL = m_strRootURL;
  current.strUserName = m_strUserName;
  current.strPassword = m_strPassword;
  current.nSessionIndex = -1;
  return current;
}

// Runs the request against each listed root until one succeeds, then takes over that root's
// address and login as the current ones. If none succeeds, the current root stays as it was.
BOOL CVqNetServer::TryOtherRoots(const std::function<bool(stRootInfo& root)>& request) {
  for (int i = 0; i < m_nRootCount && i < kMaxRoots; ++i) {
    // The current root is left out, since the callers try it themselves.
    if (m_roots[i].strRootURL == m_strRootURL) continue;
    // The request works on a copy, so the session index set here doesn't reach the stored entry.
    stRootInfo root = m_roots[i];
    root.nSessionIndex = i;
    if (request(root)) {
      m_strRootURL = m_roots[i].strRootURL;
      m_strUserName = m_roots[i].strUserName;
      m_strPassword = m_roots[i].strPassword;
      return TRUE;
    }
  }
  return FALSE;
}

// Makes the missing folders and opens the file empty, discarding earlier content. target receives
// the mapped path, which the caller needs to delete the file after a failure.
FILE* CVqNetServer::CreateLocalFile(CString strLocalPath, std::string& target) {
  strLocalPath.Replace('/', '\\');
  int slash = strLocalPath.ReverseFind('\\');
  if (slash > 0) CreateDirectoryPath(strLocalPath.Left(slash));
  target = base::MapPath(strLocalPath);
  FILE* out = fopen(target.c_str(), "w+b");
  if (!out) SetLastError(CString("cannot create ") + strLocalPath);
  return out;
}

int CVqNetServer::GetHttpFile(CString strUrl, CString strLocalPath) {
  if (strUrl.IsEmpty() || strLocalPath.IsEmpty()) return 0;
  if (IsFtpRequest(strUrl)) return GetFtpFile(strUrl, strLocalPath);
  std::string target;
  // The local file is opened before the request, so an unusable path costs no transfer. Every
  // later failure has to delete it again.
  FILE* out = CreateLocalFile(strLocalPath, target);
  if (!out) return 0;
  std::unique_ptr<CHttpFile> file(GetHttpFile(strUrl, 0, -1));
  bool ok = file != nullptr;
  if (ok) {
    std::vector<char> block(kBlockSize);
    long n;
    while ((n = file->Read(block.data(), kBlockSize)) > 0)
      if (fwrite(block.data(), 1, size_t(n), out) != size_t(n)) {
        // The value -2 marks a failed write, so the check behind the loop doesn't replace this
        // message with a read error.
        SetLastError(CString("cannot write ") + strLocalPath);
        n = -2;
        break;
      }
    if (n == -1) SetLastError(CString(file->GetLastError()));
    // Only 0, the regular end of the body, counts as complete.
    ok = n == 0;
    file->Close();
  }
  // fclose comes first in the expression so that it runs in every case. Its result matters because
  // buffered bytes may fail to reach the disk only now.
  ok = fclose(out) == 0 && ok;
  if (!ok) unlink(target.c_str());
  return ok ? 1 : 0;
}

CString CVqNetServer::GetHttpText(CString strUrl, UINT nMaxBytes) {
  if (nMaxBytes == 0) return CString();
  if (IsFtpRequest(strUrl)) return GetFtpText(strUrl, nMaxBytes);
  std::unique_ptr<CHttpFile> file(GetHttpFile(strUrl, 0, -1));
  if (!file) return CString();
  // Grown as bytes come, so a large limit costs nothing until a body fills it.
  std::string text;
  std::vector<char> block(kBlockSize);
  while (text.size() < nMaxBytes) {
    // Each read is held to the room left, so the text can't grow past nMaxBytes; a longer body is
    // cut there without an error.
    size_t room = nMaxBytes - text.size();
    long n = file->Read(block.data(), room < kBlockSize ? room : kBlockSize);
    if (n < 0) {
      // A body that broke off is no text: a cut document would pass for a whole one.
      SetLastError(CString(file->GetLastError()));
      return CString();
    }
    if (n == 0) break;
    text.append(block.data(), size_t(n));
  }
  file->Close();
  // Taken as a zero-ended string, so a body with a zero byte ends at that byte.
  return CString(text.c_str());
}

// ---- texts ----

CString CVqNetServer::UrlEncode(CString strText) { return ::UrlEncode(strText); }

// Returns the bytes written including the zero byte, or -1 for a null pointer or a buffer that is
// too small.
int CVqNetServer::GBK2UTF8(const char* pszIn, char* pszOut, int nOutSize) {
  if (!pszIn || !pszOut) return -1;
  return ConvertWithZero(CString(base::AnsiToUtf8(pszIn, strlen(pszIn))), pszOut, nOutSize);
}

int CVqNetServer::UTF82GBK(const char* pszIn, char* pszOut, int nOutSize) {
  if (!pszIn || !pszOut) return -1;
  return ConvertWithZero(base::Utf8ToAnsi(pszIn), pszOut, nOutSize);
}

// ---- shares ----

CString CVqNetServer::ToShareFilePath(CString strPath) const {
  // Slashes are turned first, so "//server/share/a" also counts as a full share path and is
  // returned unjoined. Other paths are put behind the current root, or returned relative when
  // there is none.
  strPath.Replace('/', '\\');
  if (strPath.Left(2) == "\\\\") return strPath;
  strPath.TrimLeft('\\');
  if (m_strRootURL.IsEmpty()) return strPath;
  CString result;
  result.Format("%s\\%s", m_strRootURL, strPath);
  return result;
}
