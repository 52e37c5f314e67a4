/*
 * Lets a web page's script drive an FTP client: the dispatch map at the end ties names and ids to
 * methods that mostly forward to m_client and turn its results into script codes. SetServer
 * supplies the host data that DoLogin uses, and files queued afterwards are sent by DoUpload.
 * During a transfer the client calls the static progress functions, which thin out byte reports,
 * store the status and percentage that OnDraw paints, and dispatch waiting messages. The path
 * texts are filled once and serve relative addresses in SetServer and the folder tokens in
 * ToTargetPath.
 */
#include "FerryCtrl.h"

#include <base/Clock.h>
#include <base/Environment.h>
#include <base/FileSystem.h>
#include <base/Path.h>
#include <gdi/CDC.h>
#include <internet/HttpFile.h>
#include <internet/InternetSession.h>
#include <ui/CFileDialog.h>
#include <ui/MessageLoop.h>
#include <ui/WindowApi.h>
#include <xml/XML_PARSER.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

using lumen::XML_PARSER;

const CLSID CLSID_FerryCtrl = com::MakeGuid("{8E3B6C51-2A47-4F0D-9B61-7C4E2D19A305}");
const IID IID_DFerry = com::MakeGuid("{8E3B6C52-2A47-4F0D-9B61-7C4E2D19A305}");
const IID IID_DFerryEvents = com::MakeGuid("{8E3B6C53-2A47-4F0D-9B61-7C4E2D19A305}");
const GUID LIBID_FerryLib = com::MakeGuid("{8E3B6C50-2A47-4F0D-9B61-7C4E2D19A305}");
const CLSID CLSID_FerryPropPage = com::MakeGuid("{8E3B6C54-2A47-4F0D-9B61-7C4E2D19A305}");

namespace {

// Id of the event that carries the upload percentage to the page; downloads fire no event.
const int kEventUploadProgress = 1;
// Serves both as the size limit SetServer sets for a fetched document and as the read block in
// GetHttpText.
const UINT kHttpTextLimit = 8192;
const DWORD kProgressInterval = 250;  // ms between two byte reports

// One tick per direction for the whole process, as the callbacks are plain functions.
DWORD g_lastUploadTick = 0;
DWORD g_lastDownloadTick = 0;

// The body of an address, at most nMaxBytes and up to its first zero byte; empty when it cannot
// be fetched. The address goes out as given.
CString GetHttpText(const CString& strUrl, UINT nMaxBytes) {
  CInternetSession session;
  // Declared after the session, so the file is destroyed before it on every return path.
  std::unique_ptr<CHttpFile> file(session.OpenURL(strUrl));
  uint32_t status = 0;
  if (!file || !file->QueryInfoStatusCode(status) || status != 200) return CString();
  std::string text;
  std::vector<char> block(kHttpTextLimit);
  while (text.size() < nMaxBytes) {
    // Asking for no more than the remaining room keeps the text within nMaxBytes: with a limit of
    // 8192 and 5000 bytes read, the next read asks for at most 3192.
    const size_t room = nMaxBytes - text.size();
    const long n = file->Read(block.data(), room < block.size() ? room : block.size());
    if (n < 0) return CString();  // a cut document would pass for a whole one
    if (n == 0) break;
    text.append(block.data(), size_t(n));
  }
  file->Close();
  return CString(text.c_str());
}

// The TRUE argument has the system create a missing folder. Trailing separators are cut so that
// text following a token can bring its own; a failed lookup gives an empty string.
CString SpecialFolder(int csidl) {
  char buffer[MAX_PATH] = {};
  if (!SHGetSpecialFolderPath(nullptr, buffer, csidl, TRUE)) return CString();
  CString path(buffer);
  while (!path.IsEmpty() && (path.Right(1) == "\\" || path.Right(1) == "/"))
    path.Delete(path.GetLength() - 1);
  return path;
}

// The short form of a folder; the folder itself when the system has none for it.
CString ShortFolder(const CString& strFolder) {
  if (strFolder.IsEmpty()) return strFolder;
  char buffer[MAX_PATH] = {};
  // The call returns 0 on failure and the needed size when the buffer is too small, so a result of
  // MAX_PATH or more also falls back to the long form.
  const DWORD n = GetShortPathName(strFolder, buffer, MAX_PATH);
  return n > 0 && n < MAX_PATH ? CString(buffer) : strFolder;
}

// A file whose status cannot be read counts as 0 bytes, the same as an empty one.
LONGLONG FileSize(const CString& strPath) {
  struct stat st {};
  return stat(base::MapPath(strPath).c_str(), &st) == 0 ? (LONGLONG)st.st_size : 0;
}

double Percent(LONGLONG finished, LONGLONG total) {
  return total == 0 ? 0.0 : (double)finished * 100.0 / (double)total;
}

// Whether a byte report comes too soon after the last report; renews the tick otherwise.
bool Throttled(DWORD& lastTick, int nEvent) {
  const DWORD now = GetTickCount();
  // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it is
  // 32 ms. Events other than byte reports pass at once and also restart the interval.
  if (lastTick != 0 && nEvent == FtpEventBytes && now - lastTick < kProgressInterval) return true;
  // 0 is reserved for "no report yet", so a real tick of 0 is stored as 1.
  lastTick = now ? now : 1;
  return false;
}

}  // namespace

namespace ferryctrl {

CString XmlTargetPath(const CString& strTempPath, const CString& strFileUrl) {
  CString path = strTempPath + strFileUrl;
  path.Replace("/", "\\");
  // One pass can leave doubled separators behind: three in a row become two, and only the next
  // pass makes them one. The loop ends when nothing was replaced.
  while (path.Replace("\\\\", "\\") > 0) {
  }
  return path;
}

bool MakeFolders(CString strPath) {
  // The loop below creates a folder at each separator it meets, so the last folder needs one
  // behind it too. For C:\a\b it skips C: and then creates C:\a and C:\a\b.
  if (strPath.Right(1) != "\\") strPath += "\\";
  int from = 1;
  // A server name is not a folder, so the search starts behind it: in \\server\share the separator
  // after the name is at 8 and from becomes 9. Only a bare pair of separators has none there, and
  // it is refused.
  if (strPath.Left(2) == "\\\\") {
    const int server = strPath.Find('\\', 2);
    if (server < 0) return false;
    from = server + 1;
  }
  for (int at = strPath.Find('\\', from); at >= 0; at = strPath.Find('\\', at + 1)) {
    const CString folder = strPath.Left(at);
    if (folder.IsEmpty() || folder.Right(1) == ":") continue;
    if (!CreateDirectory(folder, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return true;
}

}  // namespace ferryctrl

CFerryCtrl::CFerryCtrl() {
  InitializeIIDs(&IID_DFerry, &IID_DFerryEvents);
  // The callbacks are static, so the object travels as user data and is cast back there. The
  // client is a member and cannot outlive it.
  m_client.SetUploadProgressFun(&CFerryCtrl::FerryUploadProgressFun, this);
  m_client.SetDownloadProgressFun(&CFerryCtrl::FerryDownloadProgressFun, this);
}

CFerryCtrl::~CFerryCtrl() = default;

int CFerryCtrl::OnCreate(LPCREATESTRUCT cs) {
  if (COleControl::OnCreate(cs) == -1) return -1;
  FillPaths();
  return 0;
}

void CFerryCtrl::DoPropExchange(CPropExchange* px) {
  // The high word is the major version and the low word the minor one, so this is 1.0. The base
  // class exchanges its properties after it.
  ExchangeVersion(px, 0x10000);
  COleControl::DoPropExchange(px);
}

CString CFerryCtrl::PageUrlFromBrowser() {
  CString url;
  GetContainerPageURL(url);
  return url;
}

void CFerryCtrl::FillPaths() {
  if (m_bPathsFilled) return;
  // The page address is only known once the control sits in its page.
  if (!GetClientSite() && !m_hWnd) return;
  // Set before the work, so the texts are determined once even if a lookup fails. The return above
  // leaves it unset, and a later call tries again.
  m_bPathsFilled = true;
  Dl_info info{};
  // Looking up the address of a function in this library yields the library's own file, not that
  // of the program hosting it.
  if (dladdr((void*)&CFerryCtrl::FerryUploadProgressFun, &info) && info.dli_fname) {
    m_strModulePath = CString(info.dli_fname).Left(1024);
  }
  // Either separator may occur, and a missing one gives -1, so the larger position is the last
  // separator: /opt/ferry/ctrl.so is cut at 10 to /opt/ferry.
  const int slash = std::max(m_strModulePath.ReverseFind('/'), m_strModulePath.ReverseFind('\\'));
  m_strModuleFolder = slash >= 0 ? m_strModulePath.Left(slash) : CString();
  char temp[MAX_PATH + 1] = {};
  const DWORD n = GetTempPath(MAX_PATH, temp);
  m_strTempFolder = n > 0 && n <= MAX_PATH ? CString(temp) : CString();
  if (m_strTempFolder.Right(1) == "\\" || m_strTempFolder.Right(1) == "/") {
    m_strTempFolder.Delete(m_strTempFolder.GetLength() - 1);
  }
  m_strPageUrl = PageUrlFromBrowser();
  CString folder = m_strPageUrl;
  folder.Replace("\\", "/");
  const int last = folder.ReverseFind('/');
  m_strPageFolder = last >= 0 ? folder.Left(last) : CString();
}

long CFerryCtrl::GetVersion() {
  FillPaths();
  if (m_strModulePath.IsEmpty()) return 0;
  // Libraries here carry no version resource, so the product version reads as 0.
  return 0;
}

// The value is not stored; an assignment from script only marks the control as modified.
void CFerryCtrl::SetVersion(long) { SetModifiedFlag(); }

long CFerryCtrl::SetServer(LPCTSTR szURL) {
  FillPaths();
  const CString argument(szURL ? szURL : "");
  XML_PARSER xml;
  // The argument may be the XML itself or the address of it. An address without "://" is taken
  // relative to the page's folder. The result is -1 when no document can be loaded and -2 when it
  // has no Server element.
  if (!xml.Load_XML(argument)) {
    CString url = argument;
    if (url.Find("://") < 0 && !m_strPageFolder.IsEmpty())
      url.Format("%s/%s", (LPCTSTR)m_strPageFolder, szURL);
    const CString text = GetHttpText(url, kHttpTextLimit);
    if (text.IsEmpty() || !xml.Load_XML(text)) return -1;
  }
  xml.Go_to_Root();
  if (!xml.Go_to_Child("Server", 1)) return -2;
  // Server has to sit directly below the root element. Missing attributes fall back to an empty
  // text, and a missing port to 21.
  const CString host = xml.GetAttributeValue("IPAddr", CString(), 1);
  const CString share = xml.GetAttributeValue("ShareName", CString(), 1);
  const CString user = xml.GetAttributeValue("User", CString(), 1);
  const CString password = xml.GetAttributeValue("Pwd", CString(), 1);
  const int port = xml.GetAttributeValue("FtpPort", 21, 1);
  m_client.SetHost(host, (unsigned short)port, user, password, share);
  return 0;
}

long CFerryCtrl::DoLogin() { return m_client.DoLogin() > 0 ? 0 : -1; }

// The second argument goes where AddUploadFile2 passes its remote folder, so it is a folder in
// spite of its name; DoOpen uses it that way.
long CFerryCtrl::AddUploadFile(LPCTSTR szLocalFile, LPCTSTR szRemoteFile) {
  return m_client.AddUploadFile(szLocalFile, szRemoteFile, nullptr) > 0 ? 0 : -1;
}

long CFerryCtrl::DoUpload() { return m_client.DoUpload() != 0 ? 0 : -1; }

// The client's result is read the other way round from DoUpload: here 0 counts as success.
long CFerryCtrl::DoLogout() { return m_client.DoLogout() == 0 ? 0 : -1; }

// Can run in the middle of DoUpload, when ShowProgress dispatches a message that leads the page to
// call it.
long CFerryCtrl::DoAbort() {
  m_client.DoAbort();
  return 0;
}

void CFerryCtrl::SetResumeMode(long nMode) {
  // Only ever switched on, as the control always did.
  if (nMode != 0) m_client.m_FtpClient.SetResumeMode(true);
}

// The client's result goes to the page as it is, without the mapping to 0 and -1 used by DoLogin
// or DoUpload; RemoveDir does the same.
long CFerryCtrl::DeleteFile(LPCTSTR szFile) { return m_client.m_FtpClient.Delete(szFile ? szFile : ""); }

long CFerryCtrl::RemoveDir(LPCTSTR szDir) { return m_client.m_FtpClient.RemoveDirectory(szDir ? szDir : ""); }

void CFerryCtrl::ClearUploadTask() { m_client.ClearUploadFile(); }

long CFerryCtrl::AddUploadFile2(LPCTSTR szLocalFile, LPCTSTR szRemoteDir, LPCTSTR szRemoteFile) {
  return m_client.AddUploadFile(szLocalFile, szRemoteDir, szRemoteFile) > 0 ? 0 : -1;
}

CString CFerryCtrl::DoOpen(LPCTSTR strRemotoFolder) {
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST,
                     "All Files (*.*)|*.*||", this);
  // The dialog writes every chosen name into this one buffer, and the loop below reads the names
  // back from it, so it must be large and outlive both.
  std::vector<char> names(260000, '\0');
  dialog.m_ofn.lpstrFile = names.data();
  dialog.m_ofn.nMaxFile = (DWORD)names.size();
  // A cancelled dialog gives an empty string, not an empty Filelist document.
  if (dialog.DoModal() != IDOK) return CString();
  CString remoteFolder(strRemotoFolder ? strRemotoFolder : "");
  remoteFolder.Replace("/", "\\");
  XML_PARSER xml;
  xml.Reset_XML_Document();
  xml.Add_LastChildNode("Filelist");
  for (POSITION pos = dialog.GetStartPosition(); pos;) {
    const CString path = dialog.GetNextPathName(pos);
    const LONGLONG size = FileSize(path);
    AddUploadFile(path, remoteFolder);
    // Set_Attribute acts on the node just added, so the position is put back to the root before
    // each new File.
    xml.Go_to_Root();
    xml.Add_FirstChildNode("File");
    xml.Set_Attribute("Name", path.Mid(path.ReverseFind('\\') + 1));
    xml.Set_Attribute("Size", (int)size);
  }
  return xml.Get_XML();
}

CString CFerryCtrl::WriteXML(LPCTSTR szFileUrl, LPCTSTR szFileStream) {
  XML_PARSER xml;
  // The text must parse as XML before anything on disk is touched.
  if (!xml.Load_XML(szFileStream ? szFileStream : "")) return "加载xml失败";
  char temp[MAX_PATH + 1] = {};
  GetTempPath(MAX_PATH, temp);
  const CString path = ferryctrl::XmlTargetPath(temp, szFileUrl ? szFileUrl : "");
  const int last = path.ReverseFind('\\');
  // The page names a file below the temporary folder, as the file functions open it.
  if (last < 0 || !base::PathInsideFolder(temp, path)) return "路径错误";
  // Stays empty on success. Saving is tried even after a folder failure, and a failed save then
  // replaces the folder's message with its own.
  CString result;
  const CString folder = path.Left(last);
  if (!ferryctrl::MakeFolders(folder)) result = "创建路径" + folder + "失败";
  if (!xml.Save_XML_Document(path)) result = "保存文件" + path + "失败";
  return result;
}

// Failure is 1 here, not the -1 of most other members.
long CFerryCtrl::RemoveDirs(LPCTSTR szDir) { return m_client.DelDirs(szDir ? szDir : "") ? 0 : 1; }

CString CFerryCtrl::ToTargetPath(LPCTSTR szPath) {
  FillPaths();
  CString text(szPath ? szPath : "");
  // All values are looked up on every call, whichever tokens the text holds. The bars on both
  // sides keep |AppData| from matching inside |LocalAppData|.
  const struct {
    const char* token;
    CString value;
  } tokens[] = {
      {"|SystemFolder|", SpecialFolder(CSIDL_SYSTEM)},
      {"|AppFolder|", ShortFolder(m_strModuleFolder)},
      // A web address has no short form: the page folder stands as it is.
      {"|URLFolder|", ShortFolder(m_strPageFolder)},
      {"|WindowsFolder|", SpecialFolder(CSIDL_WINDOWS)},
      {"|StartupFolder|", SpecialFolder(CSIDL_STARTUP)},
      {"|StartMenuFolder|", SpecialFolder(CSIDL_STARTMENU)},
      {"|FontsFolder|", SpecialFolder(CSIDL_FONTS)},
      {"|DesktopFolder|", SpecialFolder(CSIDL_DESKTOPDIRECTORY)},
      {"|ProgramFiles|", SpecialFolder(CSIDL_PROGRAM_FILES)},
      {"|LocalAppData|", SpecialFolder(CSIDL_LOCAL_APPDATA)},
      {"|CommonAppData|", SpecialFolder(CSIDL_COMMON_APPDATA)},
      {"|AppData|", SpecialFolder(CSIDL_APPDATA)},
      {"|Temp|", ShortFolder(m_strTempFolder)},
  };
  // A folder that could not be found has an empty value, so its token simply disappears. With
  // C:\Temp as temporary folder, |Temp|\a.txt becomes C:\Temp\a.txt.
  for (const auto& t : tokens) text.Replace(t.token, t.value);
  return text;
}

CString CFerryCtrl::GetResponseText() { return m_client.GetResponseText(); }

void CFerryCtrl::AboutBox() { ::MessageBox(m_hWnd, "Ferry Control, version 1.0", "About Ferry", MB_OK); }

void CFerryCtrl::FerryUploadProgressFun(void* pClient, void* pUserData, int nEvent) {
  auto* self = static_cast<CFerryCtrl*>(pUserData);
  auto* client = static_cast<ferry::CFerryClient*>(pClient);
  // Throttled comes last because it renews the tick, which a call without its objects must not do.
  if (!self || !client || Throttled(g_lastUploadTick, nEvent)) return;
  const double percent = Percent(client->GetUploadFinishSize(), client->GetUploadTotleSize());
  // The event fires before ShowProgress, so the page has the new percentage before waiting
  // messages are dispatched.
  self->FireEvent(kEventUploadProgress, EVENT_PARAM(VTS_R8), percent);
  self->ShowProgress("共需上传文件 %d 个,已上传 %d 个 总进度 %.2f%%\n", client->GetUploadTotleFileCount(),
                     client->GetUploadFinishFileCount(), percent);
}

void CFerryCtrl::FerryDownloadProgressFun(void* pClient, void* pUserData, int nEvent) {
  auto* self = static_cast<CFerryCtrl*>(pUserData);
  auto* client = static_cast<ferry::CFerryClient*>(pClient);
  // Downloads keep their own tick, so their reports never hold back those of uploads.
  if (!self || !client || Throttled(g_lastDownloadTick, nEvent)) return;
  self->ShowProgress("共需下载文件 %d 个,已下载 %d 个 总进度 %.2f%%\n", client->GetDownloadTotleFileCount(),
                     client->GetDownloadFinishFileCount(),
                     Percent(client->GetDownloadFinishSize(), client->GetDownloadTotleSize()));
}

void CFerryCtrl::ShowProgress(const char* szFormat, int nFiles, int nFinished, double dbPercent) {
  // The format must take two ints and a double in this order, as the texts of both callbacks do.
  m_strStatus.Format(szFormat, nFiles, nFinished, dbPercent);
  m_dbProgress = dbPercent;
  if (m_hWnd) InvalidateControl();
  // The page repaints and handles input (DoAbort among it); a quit stays queued for its loop.
  ui::DispatchWaitingMessages(INFINITE);
}

void CFerryCtrl::OnDraw(CDC* dc, const CRect& bounds, const CRect&) {
  dc->FillSolidRect(&bounds, RGB(255, 255, 255));
  // Nothing but the white background is drawn until a first report has set the status.
  if (m_strStatus.IsEmpty()) return;
  CRect text = bounds;
  const int height = dc->DrawText(m_strStatus, &text, DT_LEFT | DT_TOP);
  // The bar starts 5 pixels below the text and is 20 high: with bounds from 0 and a text height of
  // 16 it runs from 21 to 41.
  const CRect bar(bounds.left, bounds.top + height + 5, bounds.right, bounds.top + height + 25);
  // Colour values hold blue in the high byte, so the whole bar is blue and the finished part
  // green.
  dc->FillSolidRect(&bar, 0xFF0000);
  CRect done = bar;
  // At 25 per cent a bar 200 pixels wide is filled for 50.
  done.right = bar.left + (int)(bar.Width() * m_dbProgress / 100.0);
  dc->FillSolidRect(&done, 0x00FF00);
}

// Pages reach members by these names and ids, so both must stay as they are. The return type and
// argument list of each entry have to match its method, since the call is built from them.
BEGIN_DISPATCH_MAP(CFerryCtrl, COleControl)
DISP_PROPERTY_EX_ID(CFerryCtrl, "Version", 1, GetVersion, SetVersion, VT_I4)
DISP_FUNCTION_ID(CFerryCtrl, "SetServer", 2, SetServer, VT_I4, VTS_BSTR)
DISP_FUNCTION_ID(CFerryCtrl, "DoLogin", 3, DoLogin, VT_I4, VTS_NONE)
DISP_FUNCTION_ID(CFerryCtrl, "AddUploadFile", 4, AddUploadFile, VT_I4, VTS_BSTR VTS_BSTR)
DISP_FUNCTION_ID(CFerryCtrl, "DoUpload", 5, DoUpload, VT_I4, VTS_NONE)
DISP_FUNCTION_ID(CFerryCtrl, "DoLogout", 6, DoLogout, VT_I4, VTS_NONE)
DISP_FUNCTION_ID(CFerryCtrl, "DoAbort", 7, DoAbort, VT_I4, VTS_NONE)
DISP_FUNCTION_ID(CFerryCtrl, "SetResumeMode", 8, SetResumeMode, VT_EMPTY, VTS_I4)
DISP_FUNCTION_ID(CFerryCtrl, "DeleteFile", 9, DeleteFile, VT_I4, VTS_BSTR)
DISP_FUNCTION_ID(CFerryCtrl, "RemoveDir", 10, RemoveDir, VT_I4, VTS_BSTR)
DISP_FUNCTION_ID(CFerryCtrl, "ClearUploadTask", 11, ClearUploadTask, VT_EMPTY, VTS_NONE)
DISP_FUNCTION_ID(CFerryCtrl, "AddUploadFile2", 12, AddUploadFile2, VT_I4, VTS_BSTR VTS_BSTR VTS_BSTR)
DISP_FUNCTION_ID(CFerryCtrl, "DoOpen", 13, DoOpen, VT_BSTR, VTS_BSTR)
DISP_FUNCTION_ID(CFerryCtrl, "WriteXML", 14, WriteXML, VT_BSTR, VTS_BSTR VTS_BSTR)
DISP_FUNCTION_ID(CFerryCtrl, "RemoveDirs", 15, RemoveDirs, VT_I4, VTS_BSTR)
DISP_FUNCTION_ID(CFerryCtrl, "ToTargetPath", 16, ToTargetPath, VT_BSTR, VTS_BSTR)
DISP_FUNCTION_ID(CFerryCtrl, "GetResponseText", 17, GetResponseText, VT_BSTR, VTS_NONE)
DISP_FUNCTION_ID(CFerryCtrl, "AboutBox", DISPID_ABOUTBOX, AboutBox, VT_EMPTY, VTS_NONE)
END_DISPATCH_MAP()
