/*
 * Opens HTTP files for several threads and falls back to other configured roots when the first
 * address fails. The file and text fetches both go through GetHttpFile with an offset, which calls
 * OpenOnce for each address it tries. Each calling thread gets its own session, made on first use
 * and kept until CloseHttpSession or the destructor. m_mutex guards the sessions, the roots and
 * the error text, and is not held during a request. An opened CHttpFile belongs to the caller, who
 * must delete it.
 */
#include <store/StoreStudy.h>
#include <store/VqNetServer.h>

#include <base/CodePage.h>
#include <base/File.h>
#include <base/FileSystem.h>

#include <internet/InternetSession.h>
#include <internet/UrlText.h>

#include <ui/CWinApp.h>

namespace {

// Ends with a line break so that OpenOnce can append a Range line directly.
constexpr const char* kRequestHeaders =
    "Accept: */*\r\nUser-Agent:  Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n";
constexpr UINT kBlock = 8192;
constexpr int kFetchSeconds = 60;
constexpr int kFetchSecondsMost = 24 * 3600;

// Bounds the transfers the calling thread's session starts while it lives; image downloads on the
// same session afterwards keep only the receive time-out.
class FetchBound {
 public:
  explicit FetchBound(CInternetSession* session) : m_session(session) {
    if (m_session) m_session->SetOption(INTERNET_OPTION_TRANSFER_TIMEOUT, CVqNetServer::FetchTimeLimit());
  }
  ~FetchBound() {
    if (m_session) m_session->SetOption(INTERNET_OPTION_TRANSFER_TIMEOUT, 0);
  }
  // A copy's destructor would lift the limit while the first object still needs it.
  FetchBound(const FetchBound&) = delete;
  FetchBound& operator=(const FetchBound&) = delete;

 private:
  CInternetSession* m_session;
};

// An empty prefix matches nothing; otherwise an empty root would seem to contain every address.
// The comparison is case-sensitive.
bool StartsWith(const CString& text, const CString& prefix) {
  return !prefix.IsEmpty() && text.Left(prefix.GetLength()).Compare(prefix) == 0;
}

bool IsRelative(const CString& path) { return path.Find("://") < 0; }

// "%s/%s" of a root and a relative path; the path itself when it is absolute or there is no root.
CString JoinRoot(CString root, CString path) {
  // Root "r/" and path "\b\c.dcm" give "r/b/c.dcm": backslashes are turned first, then the slashes
  // at the joint are trimmed so exactly one remains.
  path.Replace('\\', '/');
  if (!IsRelative(path) || root.IsEmpty()) return path;
  root.TrimRight('/');
  path.TrimLeft('/');
  CString joined;
  joined.Format("%s/%s", root.GetString(), path.GetString());
  return joined;
}

// Names are GBK here; servers decode percent escapes as UTF-8.
CString Utf8Address(const CString& address) { return CString(base::AnsiToUtf8(address).c_str()); }

}  // namespace

CVqNetServer::CVqNetServer() = default;

CVqNetServer::~CVqNetServer() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sessions.clear();
  }
  DisConnectShare();
  CloseConnectShare();
  m_nValid = 0;
}

// Returns the new number of roots, or -1 when ten are already held. A reset empties the list
// first, so the given root becomes index 0, the current one.
int CVqNetServer::AddRootInfo(stRootInfo& root, int reset) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (reset) {
    m_roots.clear();
    m_nCurrentRoot = 0;
  }
  if (m_roots.size() >= 10) return -1;
  m_roots.push_back(root);
  return int(m_roots.size());
}

// Owners are kept as text such as "|5||12|". The bars on both sides stop 5 from being found inside
// "|15|", and the check first keeps an owner from being entered twice.
void CVqNetServer::AddOwner(unsigned long owner) {
  if (IsOwner(owner)) return;
  CString entry;
  entry.Format("|%lu|", owner);
  m_strOwners += entry;
}

void CVqNetServer::DelOwner(unsigned long owner) {
  CString entry;
  entry.Format("|%lu|", owner);
  m_strOwners.Replace(entry, "");
}

int CVqNetServer::IsOwner(unsigned long owner) const {
  CString entry;
  entry.Format("|%lu|", owner);
  return m_strOwners.Find(entry) >= 0 ? 1 : 0;
}

// Returns a copy made under the lock. The text is shared by all threads, so it may describe a
// failure on another one.
CString CVqNetServer::GetLastErrorDesc() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_strError;
}

CString CVqNetServer::FullAddress(const CString& path) const { return JoinRoot(m_strRootUrl, path); }

void CVqNetServer::SetError(const CString& text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_strError = text;
}

// The pointer stays good while other threads add sessions, because the map holds each session by
// unique_ptr. It ends with this thread's CloseHttpSession or the destructor.
CInternetSession* CVqNetServer::GetHttpSession(int) {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::unique_ptr<CInternetSession>& session = m_sessions[std::this_thread::get_id()];
  if (!session) session.reset(new CInternetSession);
  return session.get();
}

CHttpFile* CVqNetServer::OpenOnce(const CString& url, UINT offset, const CString& user,
                                  const CString& password) {
  CInternetSession* session = GetHttpSession(-1);
  if (!session) {
    SetError("GetHttpSession(-1)==NULL");
    return nullptr;
  }
  CString headers = kRequestHeaders;
  // An open-ended range: offset 5000 sends "bytes=5000-", meaning everything from that byte on.
  if (offset > 0) headers.AppendFormat("Range: bytes=%u-\r\n", offset);
  CString address = FullAddress(url);
  // Credentials travel only over HTTPS; over plain HTTP they would cross the network in clear.
  if ((!user.IsEmpty() || !password.IsEmpty()) && address.Left(8).CompareNoCase("https://") == 0) {
    CString rest = address.Mid(8);
    address.Format("https://%s:%s@%s", user.GetString(), password.GetString(), rest.GetString());
  }
  // Converted to UTF-8 before escaping, so the percent escapes carry UTF-8 bytes. The reload flag
  // asks the server instead of the cache.
  CHttpFile* file = session->OpenURL(UrlEncode(Utf8Address(address)), 1,
                                     INTERNET_FLAG_TRANSFER_BINARY | INTERNET_FLAG_RELOAD, headers);
  if (!file) {
    CString text;
    text.Format("pHttpFile==NULL %s", session->GetLastError().c_str());
    SetError(text);
    return nullptr;
  }
  uint32_t status = 0;
  file->QueryInfoStatusCode(status);
  // A partial answer counts only when a range was requested. A plain 200 to a range request also
  // passes and carries the whole file, so a caller that resumes must check the status, as
  // CVqNetHttp::DoWork does.
  bool accepted = status == HTTP_STATUS_OK || (offset > 0 && status == HTTP_STATUS_PARTIAL_CONTENT);
  if (!accepted) {
    CString text;
    text.Format("QueryInfoStatusCode(%u)!=HTTP_STATUS_OK", status);
    SetError(text);
    delete file;
    return nullptr;
  }
  return file;
}

// A root of 0 or more uses that root alone, without fail-over. With -1 the address is tried as
// given, then under the other roots. Null means that nothing could be opened; the reason is in
// GetLastErrorDesc.
CHttpFile* CVqNetServer::GetHttpFile(CString url, UINT offset, int root) {
  if (url.IsEmpty()) {
    SetError("AfxParseURL() Failed!");
    return nullptr;
  }
  std::vector<stRootInfo> roots;
  int current = 0;
  {
    // Works on a copy, so the lock is free during the slow requests.
    std::lock_guard<std::mutex> lock(m_mutex);
    roots = m_roots;
    current = m_nCurrentRoot;
  }
  if (root >= 0) {
    if (root >= int(roots.size())) {
      SetError("pServer==NULL");
      return nullptr;
    }
    const stRootInfo& r = roots[root];
    CString address = IsRelative(url) ? JoinRoot(r.strRoot, url) : url;
    // An absolute address under the current root is moved to the chosen one by exchanging the root
    // prefix.
    if (!IsRelative(url) && StartsWith(url, roots[current].strRoot))
      address = r.strRoot + url.Mid(roots[current].strRoot.GetLength());
    return OpenOnce(address, offset, r.strUser, r.strPassword);
  }
  if (CHttpFile* file = OpenOnce(url, offset, m_strUser, m_strPassword)) return file;
  // Fail-over: the same file under each other root.
  bool relative = IsRelative(url);
  // An absolute address outside the current root has no counterpart under the others, so fail-over
  // ends here.
  if (roots.empty() || (!relative && !StartsWith(url, roots[current].strRoot))) return nullptr;
  CString tail = relative ? url : url.Mid(roots[current].strRoot.GetLength());
  for (int i = 0; i < int(roots.size()) && i < 10; ++i) {
    if (i == current && !relative) continue;
    CString address = relative ? JoinRoot(roots[i].strRoot, tail) : roots[i].strRoot + tail;
    // Skips the address the first attempt already used. It compares addresses, not indexes,
    // because a relative path was first joined to m_strRootUrl, which may equal any of the roots.
    if (relative && address == FullAddress(url)) continue;
    if (CHttpFile* file = OpenOnce(address, offset, roots[i].strUser, roots[i].strPassword)) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_nCurrentRoot = i;
      return file;
    }
  }
  return nullptr;
}

// Returns 1 only for a complete file. The target is opened before the request, so an unwritable
// path costs no transfer, and any failure after that removes the file again.
int CVqNetServer::GetHttpFile(CString url, CString localPath) {
  if (url.IsEmpty() || localPath.IsEmpty()) return 0;
  CString folder = localPath;
  folder.Replace('/', '\\');
  int last = folder.ReverseFind('\\');
  if (last > 0) CStoreStudy::CreateDirs(folder.Left(last));
  CFile out;
  if (!out.Open(localPath, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary | CFile::modeNoFollow))
    return 0;
  // Must precede the request, because the limit applies to transfers started while it is set.
  FetchBound bound(GetHttpSession(-1));
  std::unique_ptr<CHttpFile> file(GetHttpFile(url, 0, -1));
  bool ok = file != nullptr;
  if (file) {
    char buffer[kBlock];
    for (;;) {
      long n = file->Read(buffer, kBlock);
      if (n == 0) break;
      if (n < 0) {
        ok = false;
        break;
      }
      out.Write(buffer, UINT(n));
    }
    uint64_t length = 0;
    // Catches a body that ended early without a read error. When no length was announced, a normal
    // end of the stream is accepted.
    if (ok && file->QueryInfoContentLength(length) && out.GetLength() != length) ok = false;
  }
  // Closed before the delete, since Windows normally refuses to delete a file that is still open.
  out.Close();
  if (!ok) DeleteFile(localPath);
  return ok ? 1 : 0;
}

// Returns at most maxBytes; a longer page is cut without an error. An empty result can mean a
// failure or an empty page.
CString CVqNetServer::GetHttpText(CString url, UINT maxBytes) {
  FetchBound bound(GetHttpSession(-1));
  std::unique_ptr<CHttpFile> file(GetHttpFile(url, 0, -1));
  if (!file) return "";
  std::string body;
  char buffer[kBlock];
  while (body.size() < maxBytes) {
    // Never asks beyond the limit: with maxBytes 10000 and 8192 bytes held, the next read asks for
    // 1808.
    long n = file->Read(buffer, std::min<UINT>(kBlock, UINT(maxBytes - body.size())));
    if (n == 0) break;
    if (n < 0) {
      // Part of a page would open part of a study.
      SetError(CString("Read ") + file->GetLastError().c_str());
      return "";
    }
    body.append(buffer, size_t(n));
  }
  return CString(body.c_str());
}

// The result is in milliseconds. No setting, zero or a negative one gives 60000; 100000 seconds
// are capped at 86400, giving 86400000, which still fits a 32-bit UINT.
UINT CVqNetServer::FetchTimeLimit() {
  CWinApp* app = AfxGetApp();
  int seconds = app ? int(app->GetProfileInt("NetManager", "FetchTimeLimit", kFetchSeconds)) : kFetchSeconds;
  if (seconds <= 0) seconds = kFetchSeconds;
  return UINT(std::min(seconds, kFetchSecondsMost)) * 1000;
}

void CVqNetServer::CloseHttpSession() {
  // Only the calling thread's: another thread may be reading a file of its own session.
  std::lock_guard<std::mutex> lock(m_mutex);
  // Does nothing when the thread has no session. A later request on this thread makes a new one.
  m_sessions.erase(std::this_thread::get_id());
}

// Escapes the bytes as they are, so callers convert the text to UTF-8 first.
CString CVqNetServer::UrlEncode(CString text) {
  return CString(internet::EscapeAddress(std::string((LPCTSTR)text, (size_t)text.GetLength())));
}
