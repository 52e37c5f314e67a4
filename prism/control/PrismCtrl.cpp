/*
 * Hosts the study viewer inside a web page. The page's methods, the viewer frame's callbacks, pipe
 * messages and clipboard changes all come together in one control object. Studies are opened
 * through COpener into m_storeManager, which the id lookups and the study methods read. Numbered
 * functions split at 100: lower ones go to the frame, the others to HostFunction, which mostly
 * ends by firing an event to the page. InitFolders must have run before paths are used, so the
 * methods that need them call it themselves. CleanUp takes everything down once for each window
 * creation.
 */
#include "PrismCtrl.h"

#include "PrismIds.h"

#include <prism/ControlText.h>
#include <prism/PrismUtil.h>

#include <store/StoreImage.h>
#include <store/StoreSeries.h>
#include <store/StoreStudy.h>
#include <store/VqNetServer.h>

#include <display/Optic.h>
#include <display/OpticFrame.h>

#include <xml/XML_PARSER.h>

#include <base/Clock.h>
#include <base/FileSystem.h>
#include <base/Path.h>
#include <controls/Clipboard.h>
#include <gdi/CDC.h>
#include <shell/ShellUtil.h>
#include <ui/Desktop.h>
#include <ui/MessageBox.h>
#include <ui/WindowApi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

namespace {
constexpr UINT_PTR kPictureTimer = 1;
constexpr UINT kOpenTextLimit = 8192;
constexpr int kPeerBuffer = 1024;
constexpr DWORD kPrismMiscStatus = 0x20191;

// An object's identity is its address in decimal. The ById methods compare this text with the
// objects still in the store, so text from the page is never turned back into a pointer.
CString Identity(const void* object) {
  CString text;
  text.Format("%llu", (unsigned long long)(uintptr_t)object);
  return text;
}

// "name,rest" with the comma after the first character.
bool SplitAtComma(const CString& text, CString& first, CString& rest) {
  const int comma = text.Find(',');
  // Only the first comma splits: "12,a,b" gives "12" and "a,b". Text with no comma, or starting
  // with one, is refused and leaves both outputs untouched.
  if (comma <= 0) return false;
  first = text.Left(comma);
  rest = text.Mid(comma + 1);
  return true;
}
}  // namespace

int g_udtStarted = 0;

CPrismApp::CPrismApp() {
  char temp[1024] = {0};
  GetTempPath(sizeof(temp), temp);
  CString folder = temp;
  folder.TrimRight('\\');
  folder.TrimRight('/');
  // Without a usable temp folder m_logPath stays empty, and WriteLog then does nothing.
  if (!folder.IsEmpty()) {
    folder += "\\Optic";
    CreateDirectoryPath(folder);
    m_logPath = folder + "\\Run.log";
  }
}

void CPrismApp::WriteLog(const CString& strText) {
  if (m_logPath.IsEmpty()) return;
  // The file is opened and closed for each entry, so a finished line is handed to the system even
  // if the process dies soon after. A failure to open it just loses the entry.
  FILE* log = fopen(base::MapPath(m_logPath).c_str(), "a+");
  if (!log) return;
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  fprintf(log, "%#.4d-%#.2d-%#.2d %#.2d:%#.2d:%#.2d ", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour, local.tm_min, local.tm_sec);
  fputs(strText.GetString(), log);
  fputs("\r\n", log);
  fclose(log);
}

CPrismApp& PrismApp() {
  // Kept to the end: the module's last words come from exit handlers.
  static CPrismApp* app = new CPrismApp;
  return *app;
}

// The engine as the control hosts it: its log, the pipe, the frame's "show study", the status
// window over the control.
class CPrismCtrl::COpener : public CStudyOpener {
 public:
  COpener(CPrismCtrl& control) : CStudyOpener(control.m_storeManager), m_control(control) {
    SetStatusOwner(&control);
  }

 protected:
  void WriteLog(const CString& text) override { m_control.Log(text); }
  void OnFileServer() override { m_control.StartPipeListener(m_control.m_pipeName); }
  void ShowStudy(int index) override {
    CString command;
    // The id 14 is below 100, so this is a frame function and goes straight to FrameDoFuns.
    command.Format("14,%d,-1", index);
    m_control.FrameDoFuns(command);
  }
  void OnStudiesOpened(CStoreStudy*) override {
    CStoreStudy* server = nullptr;
    CStoreStudy* book = m_control.FindBookStudy(m_control.m_viewerFrame, &server);
    COptic::SetShowMTAdd(book || server ? 2 : 0);
  }

 private:
  CPrismCtrl& m_control;
};

CPrismCtrl::CPrismCtrl() : m_panelBar(this), m_peerSendBuf(kPeerBuffer, 0), m_opener(new COpener(*this)) {
  InitializeIIDs(&IID_DPrism, &IID_DPrismEvents);
  m_pipeName = "GFUEZL_WQYPVPVRY_3989G";
  m_ownerWnd = this;
  Log("CPrismCtrl::CPrismCtrl()");
}

CPrismCtrl::~CPrismCtrl() {
  Log("CPrismCtrl::~CPrismCtrl()");
  // Does nothing if OnDestroy or the page has already cleaned up, since m_cleanedUp is still set.
  CleanUp();
  ReleaseMessaging();
  m_viewerFrame = nullptr;
  // The opener holds a reference to this control and its store manager, so it is destroyed while
  // both still exist.
  m_opener.reset();
}

// ---- folders, page and layout ----

void CPrismCtrl::InitFolders() {
  // A non-empty module path marks the work as done. The page may call Open, SetServer or
  // GetVersion before the window exists, so whichever call comes first does the setup.
  if (!m_modulePath.IsEmpty()) return;
  m_modulePath = PrismModulePath();
  // Takes the later of the two separators. Both searches give -1 when there is none, and the
  // folder is then empty.
  int cut = std::max(m_modulePath.ReverseFind('\\'), m_modulePath.ReverseFind('/'));
  m_moduleDir = cut >= 0 ? m_modulePath.Left(cut) : CString();
  m_pageURL.Empty();
  m_pageBase.Empty();
  CString url;
  if (GetPageURL(url)) {
    m_pageURL = url;
    m_pageBase = prism::PageBaseOf(url);
  }
  // The pages' studies are kept in the user's own cache folder.
  m_tempDir = CString(base::CacheFolder().c_str()) + "\\VqWebImageUpload";
  CreateDirectoryPath(m_tempDir);
  CStoreStudy::SetImageTempDir(m_tempDir);
  m_imageDir = m_tempDir;
  m_baseUrl = m_pageBase;
  m_opener->SetTempDir(m_tempDir);
}

int CPrismCtrl::GetPageURL(CString& strUrl) { return GetContainerPageURL(strUrl); }

int CPrismCtrl::OnCreate(LPCREATESTRUCT cs) {
  if (COleControl::OnCreate(cs) == -1) return -1;
  // Arms CleanUp again, so a control whose window is created a second time is also taken down a
  // second time.
  m_cleanedUp = 0;
  CString line;
  line.Format("CPrismCtrl::OnCreate Start PreWnd:%llu", (unsigned long long)(uintptr_t)PrismApp().m_preWnd);
  Log(line);
  InitFolders();
  // The cleaner's settings are filled in before DoStart; the matching DoStop is in CleanUp.
  m_VqDelFiles.m_strLogFile.Empty();
  m_VqDelFiles.m_nLogLevel = 0;
  m_VqDelFiles.m_nDateToDel = 1;
  m_VqDelFiles.m_strDirToDel = CStudyOpener::DownloadCacheRoot();
  m_VqDelFiles.DoStart();
  // A missing frame does not fail the creation: the window stays, but it is not registered as a
  // clipboard viewer and m_created is not set here.
  if (!FrameCreate()) return 0;
  ApplyUserButtons();
  SetCBViewer(m_hWnd, TRUE);
  // Set after the clipboard registration, because WindowProc adds clipboard pictures to the image
  // book only when this is set. A notification that arrives during a first registration therefore
  // adds nothing.
  m_created = 1;
  PrismApp().m_preWnd = this;
  line.Format("CPrismCtrl::OnCreate End PreWnd:%llu", (unsigned long long)(uintptr_t)this);
  Log(line);
  return 0;
}

void CPrismCtrl::OnSize(UINT type, int cx, int cy) {
  COleControl::OnSize(type, cx, cy);
  RecalcLayout();
}

void CPrismCtrl::OnDestroy() {
  COleControl::OnDestroy();
  CleanUp();
}

long CPrismCtrl::CleanUp() {
  if (m_cleanedUp) return 0;
  // Set before the work starts, so a call that comes back in during the teardown returns at once.
  // OnDestroy, the destructor, CloseAllExam and the page can all get here.
  m_cleanedUp = 1;
  Log("CPrismCtrl::CleanUp() ");
  PrismApp().m_preWnd = nullptr;
  CloseMTPanel();
  // The frame goes before the store is cleared, since its views refer to images that belong to the
  // stored studies.
  FrameDelete();
  Log("CPrismCtrl::CleanUp:m_storeManager.RemoveNetManager ");
  m_storeManager.RemoveNetManager();
  Log("CPrismCtrl::CleanUp:m_storeManager.ClearUp ");
  m_storeManager.ClearUp();
  Log("CPrismCtrl::CleanUp:Disconnect ");
  Disconnect();
  Log("CPrismCtrl::CleanUp:m_VqDelFiles.DoStop ");
  m_VqDelFiles.DoStop();
  Log("CPrismCtrl::CleanUp:CVqCmd::SetCBViewer(GetSafeHwnd(),FALSE) ");
  SetCBViewer(m_hWnd, FALSE);
  Log("CPrismCtrl::CleanUp:CVqCmd::WaitCloseThread");
  WaitCloseThread();
  Log("CPrismCtrl::CleanUp:CVqCmd::WaitClosePipe");
  WaitClosePipe();
  return 0;
}

void CPrismCtrl::OnDraw(CDC* dc, const CRect& bounds, const CRect&) {
  if (!dc) return;
  CRect box = bounds;
  dc->DrawText(CString("VqDicom浏览器"), &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void CPrismCtrl::DoPropExchange(CPropExchange* px) { ExchangeVersion(px, 0x10000, TRUE); }

HRESULT CPrismCtrl::GetMiscStatus(DWORD, DWORD* status) {
  if (!status) return E_POINTER;
  *status = kPrismMiscStatus;
  return S_OK;
}

BOOL CPrismCtrl::PreTranslateMessage(MSG* msg) {
  // While a frame exists it alone decides on key presses; the base class is not asked even when
  // the frame declines one.
  if (msg && msg->message == WM_KEYDOWN && m_viewerFrame) return FrameKeyDown(msg) ? TRUE : FALSE;
  return COleControl::PreTranslateMessage(msg);
}

void CPrismCtrl::AboutBox() { AfxMessageBox("Prism Control, Version 1.0", MB_OK); }

// ---- events ----

void CPrismCtrl::FireDoAppToolBoxClick(long nFunID, LPCTSTR szFunParam) {
  // The listed types must match the arguments after them in number and order, here and in the
  // other events.
  FireEvent(1, EVENT_PARAM(VTS_I4 VTS_BSTR), nFunID, szFunParam);
}
void CPrismCtrl::FireOperationOutString(LPCTSTR szData) { FireEvent(2, EVENT_PARAM(VTS_BSTR), szData); }
void CPrismCtrl::FireOnIMMsg(LPCTSTR szEvent, LPCTSTR szParam) {
  FireEvent(3, EVENT_PARAM(VTS_BSTR VTS_BSTR), szEvent, szParam);
}
void CPrismCtrl::FireDoSaveImage(LPCTSTR szXml, long nSID) {
  FireEvent(4, EVENT_PARAM(VTS_BSTR VTS_I4), szXml, nSID);
}
void CPrismCtrl::FireDoPrintImage(LPCTSTR szParam, long nSID) {
  FireEvent(5, EVENT_PARAM(VTS_BSTR VTS_I4), szParam, nSID);
}

// ---- study methods ----

long CPrismCtrl::GetVersion() {
  InitFolders();
  if (m_modulePath.IsEmpty()) return 0;
  CString digits = GetModuleVersion(m_modulePath);
  digits.Remove('.');
  return atol(digits);
}

// The value is ignored, as the version comes from the module; setting it only marks the control as
// modified.
void CPrismCtrl::SetVersion(long) { SetModifiedFlag(); }

long CPrismCtrl::Open(LPCTSTR szURL) {
  CString text = szURL ? szURL : "";
  Log("CPrismCtrl::Open Start Param:\r\n" + text + "\r\n");
  InitFolders();
  CString tail = text.Right(4);
  tail.MakeLower();
  // Archives go to the downloader instead of the opener. The result 1 means only that the address
  // was handed over, while 0 means it held no http or https address.
  if (tail == ".zip" || tail == ".vqz") {
    CString lower = text;
    lower.MakeLower();
    if (lower.Find("http://") < 0 && lower.Find("https://") < 0) return 0;
    // These settings belong to the shared downloader and are made before AddUrl hands it the
    // address.
    m_downloader.m_bShowProgress = 1;
    m_downloader.m_nUnpack = 1;
    m_downloader.m_pOwner = this;
    m_downloader.AddUrl(text);
    return 1;
  }
  CString param = text;
  lumen::XML_PARSER probe;
  if (text.IsEmpty() || !probe.Load_XML(text)) {
    // Text that does not parse as XML is taken as an address whose content is the parameter.
    // Without "://" it is put behind the page's base, so "list.xml" becomes base, slash,
    // "list.xml".
    CString url = text;
    if (url.Find("://") < 0 && !m_pageBase.IsEmpty())
      url.Format("%s/%s", m_pageBase.GetString(), text.GetString());
    CVqNetServer server;
    param = server.GetHttpText(url, kOpenTextLimit);
  }
  const long result = m_opener->OpenStudy(param);
  CString line;
  line.Format("CPrismCtrl::Open End:%ld\r\n", result);
  Log(line);
  return result;
}

void CPrismCtrl::OpenLocalFolder(CString strFolder) {
  const int opened = m_opener->OpenLocalFolder(strFolder);
  Log("CPrismCtrl::OpenLocalFolder " + strFolder + (opened ? "=1" : "=0"));
}

long CPrismCtrl::SetServer(LPCTSTR szURL) {
  InitFolders();
  CString text = szURL ? szURL : "";
  lumen::XML_PARSER parser;
  // Accepts the XML itself or an address to fetch it from, as Open does. The result is -1 when no
  // XML could be had and -2 when it has no Server element; in both cases the downloader's address
  // and login stay as they were.
  if (text.IsEmpty() || !parser.Load_XML(text)) {
    CString url = text;
    if (url.Find("://") < 0 && !m_pageBase.IsEmpty())
      url.Format("%s/%s", m_pageBase.GetString(), text.GetString());
    CString body = m_downloader.GetHttpText(url);
    if (body.IsEmpty() || !parser.Load_XML(body)) return -1;
  }
  parser.Go_to_Root();
  if (!parser.Go_to_Child("Server", 1)) return -2;
  const CString ip = parser.GetAttributeValue("IPAddr", CString(), 1);
  const CString share = parser.GetAttributeValue("ShareName", CString(), 1);
  // A missing port means 80.
  const int port = parser.GetAttributeValue("WebPort", 80, 1);
  m_downloader.m_strBaseUrl.Format("http://%s:%d/%s", ip.GetString(), port, share.GetString());
  m_downloader.m_strUser = parser.GetAttributeValue("User", CString(), 1);
  m_downloader.m_strPassword = parser.GetAttributeValue("Pwd", CString(), 1);
  return 0;
}

long CPrismCtrl::Close(long nIndex) {
  // A negative index closes every study. The loop keeps taking the first one, because each removal
  // shortens the list. For other indexes, one that finds no study is ignored, and the result is 0
  // either way.
  if (nIndex < 0) {
    while (m_storeManager.GetStudyCount() > 0) m_storeManager.RemoveStudy(m_storeManager.GetStudyAt(0));
  } else if (CStoreStudy* study = m_storeManager.GetStudyAt(int(nIndex))) {
    m_storeManager.RemoveStudy(study);
  }
  return 0;
}

void CPrismCtrl::CloseAllExam() {
  Close(-1);
  // This goes further than Close(-1): the frame is deleted and the messaging connection ended as
  // well.
  CleanUp();
}

long CPrismCtrl::DoFuns(LPCTSTR szFuns) {
  // Without a frame the whole list is ignored. Otherwise the items run in order: "23,2" goes to
  // the frame as it stands, while an id of 100 or more reaches HostFunction with its parameters
  // only.
  if (!m_viewerFrame) return 0;
  for (const prism::FunctionItem& f : prism::SplitFunctions(szFuns ? szFuns : "")) {
    if (f.id < 100)
      FrameDoFuns(f.item);
    else
      HostFunction(f.id, f.params);
  }
  return 0;
}

CString CPrismCtrl::GetStudyDetail(long nIndex) {
  // A negative index means the active study. When no study is found the result is an empty string.
  CStoreStudy* study = nIndex < 0 ? ActiveStudy() : m_storeManager.GetStudyAt(int(nIndex));
  return study ? study->GetStudyDetail() : CString();
}

void CPrismCtrl::SetBaseURL(LPCTSTR szURL) {
  // Open and SetServer complete relative addresses with this base, so setting it redirects their
  // later requests.
  m_pageBase = szURL ? szURL : "";
  m_baseUrl = m_pageBase;
}

long CPrismCtrl::SetTurnServer(LPCTSTR szIPAddr, long nPort) {
  InitFolders();
  // Only port 0 is acted on. The result is 1 when the file was rewritten and 0 otherwise,
  // including when it already held this address.
  if (nPort != 0) return 0;
  const CString address = szIPAddr ? szIPAddr : "";
  const CString path = ExpandFolderTokens("|SystemFolder|\\Macromed\\Flash\\mms.cfg", m_moduleDir);
  const std::string mapped = base::MapPath(path);
  std::vector<std::string> lines;
  bool found = false;
  {
    // The enclosing block closes this stream before the same file is opened again and truncated
    // below. A missing file simply yields no lines.
    std::ifstream in(mapped, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      // The file is read in binary, so the carriage return is still there. It is removed here
      // because the writer ends every line with both characters.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const size_t equals = line.find('=');
      if (equals != std::string::npos && equals > 0) {
        CString key = line.substr(0, equals).c_str();
        // The key matches in any letter case and keeps the spelling found in the file; unrelated
        // lines are carried over.
        if (key.CompareNoCase("RTMFPTURNProxy") == 0) {
          if (line.substr(equals + 1) == address.GetString()) return 0;
          line = std::string(key.GetString()) + "=" + address.GetString();
          found = true;
        }
      }
      lines.push_back(line);
    }
  }
  if (!found) lines.push_back(std::string("RTMFPTURNProxy=") + address.GetString());
  CString folder = path.Left(path.ReverseFind('\\'));
  CreateDirectoryPath(folder);
  std::ofstream out(mapped, std::ios::binary | std::ios::trunc);
  if (!out) return 0;
  for (const std::string& line : lines) out << line << "\r\n";
  return out.good() ? 1 : 0;
}

// ---- identity numbers ----

CStoreStudy* CPrismCtrl::StudyById(const CString& strId) const {
  for (int i = 0; i < m_storeManager.GetStudyCount(); ++i)
    if (Identity(m_storeManager.GetStudyAt(i)) == strId) return m_storeManager.GetStudyAt(i);
  return nullptr;
}

// Searches every study in the store; an id that matches nothing, such as one of a closed series,
// gives null.
CStoreSeries* CPrismCtrl::SeriesById(const CString& strId) const {
  for (int i = 0; i < m_storeManager.GetStudyCount(); ++i) {
    CStoreStudy* study = m_storeManager.GetStudyAt(i);
    for (int s = 0; study && s < study->GetSeriesCount(); ++s)
      if (Identity(study->GetSeriesAt(s)) == strId) return study->GetSeriesAt(s);
  }
  return nullptr;
}

CStoreImage* CPrismCtrl::ImageById(const CString& strId) const {
  for (int i = 0; i < m_storeManager.GetStudyCount(); ++i) {
    CStoreStudy* study = m_storeManager.GetStudyAt(i);
    for (int n = 0; study && n < study->GetImageCount(); ++n)
      if (Identity(study->GetImageAt(n)) == strId) return study->GetImageAt(n);
  }
  return nullptr;
}

// ---- the pipe's pictures ----

int CPrismCtrl::OnPipeData(const char* pData, int nLength) {
  // A message that names no picture is ignored. Otherwise the file is only queued here, and
  // OnTimer adds it to the image book later. Messages in quick succession restart the same timer,
  // so one tick can serve several pictures.
  CString picture = prism::PictureOfPipeMessage(pData, nLength);
  if (picture.IsEmpty()) return 0;
  {
    std::lock_guard<std::mutex> lock(m_pictureLock);
    m_pictureQueue.push_back(picture);
  }
  if (m_hWnd) ::SetTimer(m_hWnd, kPictureTimer, 10, nullptr);
  return 0;
}

std::vector<CString> CPrismCtrl::TakePictureQueue() {
  std::lock_guard<std::mutex> lock(m_pictureLock);
  std::vector<CString> queue;
  // Swapping takes the whole queue and leaves the member empty in one step under the lock.
  queue.swap(m_pictureQueue);
  return queue;
}

void CPrismCtrl::OnTimer(UINT_PTR id) {
  // The timer repeats until killed, so it is stopped first. Stopping it after the loop could
  // cancel the tick just requested for a picture queued in between.
  if (id == kPictureTimer) {
    ::KillTimer(m_hWnd, kPictureTimer);
    std::lock_guard<std::mutex> lock(m_pictureLock);
    while (!m_pictureQueue.empty()) {
      CString file = m_pictureQueue.front();
      m_pictureQueue.erase(m_pictureQueue.begin());
      AddToImageBook(file);
    }
  }
  COleControl::OnTimer(id);
}

LRESULT CPrismCtrl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kSplitterMovedMessage || msg == kMessagingMessage) {
    if (msg == kSplitterMovedMessage)
      RecalcLayout();
    else
      DrainMessaging();
    return 0;
  }
  if (msg == WM_CHANGECBCHAIN) {
    OnChangeCBChain((HWND)wParam, (HWND)lParam);
    return 0;
  }
  if (msg == WM_DRAWCLIPBOARD) {
    const DWORD now = GetTickCount();
    // Notifications less than 500 ms after the last handled one are dropped; a tick of 0 means
    // none has been handled yet. The unsigned difference stays right when the tick counter wraps.
    if (m_lastClipTick && now - m_lastClipTick < 500) return 0;
    m_lastClipTick = now;
    CVqCmd::OnDrawClipboard();
    if (m_created) {
      AddToImageBook();
      // Counts the quiet period from the end of the work. If adding ends at tick 10300, a
      // notification at 10700 is dropped and one at 10800 is handled.
      m_lastClipTick = GetTickCount();
    }
    return 0;
  }
  return COleControl::WindowProc(msg, wParam, lParam);
}

// ---- user buttons ----

// ---- named window commands ----

CString CPrismCtrl::RunWindowCommand(CString strName, CString strRest) {
  // Every answer is text; an unknown command name leaves it empty.
  CString result;
  if (strName == "FindWindow") {
    // Searches by window title and returns the handle in decimal, the form ShowWindow and
    // CloseWindow below read back. No match gives "0".
    result.Format("%llu", (unsigned long long)(uintptr_t)::FindWindow(nullptr, strRest));
  } else if (strName == "ShowWindow") {
    CString handle = strRest, show = strRest;
    const int comma = strRest.Find(',');
    if (comma >= 0) {
      handle = strRest.Left(comma);
      show = strRest.Mid(comma + 1);
    }
    // The handle comes from text and may be stale, so it is checked before use. "1234,5" applies
    // show state 5 to window 1234.
    HWND wnd = (HWND)(uintptr_t)strtoull(handle, nullptr, 10);
    result.Format("%d", ::IsWindow(wnd) ? ::ShowWindow(wnd, atoi(show)) : 0);
  } else if (strName == "CloseWindow") {
    HWND wnd = (HWND)(uintptr_t)strtoull(strRest, nullptr, 10);
    // Minimizes the window instead of destroying it, as the Win32 function of the same name does.
    result.Format("%d", ::IsWindow(wnd) ? ::ShowWindow(wnd, SW_MINIMIZE) : 0);
  } else if (strName == "SetViewStatus") {
    result = "0";
    // The decoded text is a study key, a comma, the status up to the last '>' and then the
    // overlay. "K,<a/> xyz" gives key "K", status "<a/>" and overlay "xyz". Cutting at the first
    // comma leaves later commas to the status and overlay.
    const CString text = prism::DecodeBase64Text(strRest);
    const int comma = text.Find(',');
    CString key = comma >= 0 ? text.Left(comma) : text;
    CString first, second;
    if (CVqCmd::SplitStudyDetail(key, &first, &second)) key = first;
    CString rest = comma >= 0 ? text.Mid(comma + 1) : CString();
    const int close = rest.ReverseFind('>');
    CString status = close >= 0 ? rest.Left(close + 1) : CString();
    CString overlay = close >= 0 ? rest.Mid(close + 1) : CString();
    overlay.TrimLeft(" \n");
    // An empty answer means the study could not be found open. "0" means it was found but nothing
    // was queued, and "1" that the status was queued.
    if (!m_opener->FindOpenStudy(key, TRUE)) return CString();
    if (!key.IsEmpty() && !status.IsEmpty() && FrameQueueViewStatus(status, overlay)) result = "1";
  }
  return result;
}

// ---- host functions ----

int CPrismCtrl::OnHostViewerActive(CVqMainFrame*, COpticFrame*, COptic* pView, CWnd* pHost) {
  // The host arrives as a plain window; one that is not this control is ignored.
  auto* control = dynamic_cast<CPrismCtrl*>(pHost);
  if (!control) return 0;
  control->OnActivateInPlace(TRUE, nullptr);
  if (CStoreImage* image = pView ? pView->GetStoreImage() : nullptr) {
    CString text;
    // The page receives the image's index in its study and its local file path, separated by a
    // comma.
    text.Format("%d,%s", image->GetIndexInStudy(), image->GetLocalFilePath().GetString());
    control->FireDoAppToolBoxClick(119, text);
  }
  return 0;
}

int CPrismCtrl::OnHostFunction(CVqMainFrame* pFrame, int nFunID, CString strParam, CWnd* pHost) {
  auto* control = dynamic_cast<CPrismCtrl*>(pHost);
  if (!control || !pFrame) return 0;
  // Frame buttons thus run the same code as the page's DoFuns items from 100 up.
  return control->HostFunction(nFunID, strParam);
}

int CPrismCtrl::HostFunction(int nFunID, const CString& strParam) {
  // All functions need an active view frame, even those that do not use it. A case that ends in
  // break also reports its id and parameter to the page, while one that returns sends no such
  // event.
  COpticFrame* viewFrame = FrameActiveViewFrame();
  if (!m_viewerFrame || !viewFrame) return 0;
  COptic* view = viewFrame->GetActiveOptic();
  const CString& p = strParam;
  CString first, rest;
  switch (nFunID) {
    case 100:
      OnHostFunction100();
      break;
    case 101:
      OnHostFunction101();
      break;
    case 102:
      OnReportImage(m_viewerFrame);
      break;
    case 103:
      DoReportImage(view);
      break;
    case 104:
      DoSaveImages(m_viewerFrame);
      break;
    case 105:
      StopExternalViewer();
      // The id 23 is below 100, so this goes to the frame and does not come back into
      // HostFunction.
      DoFuns("23,2");
      break;
    case 106:
      OnViewParam(m_viewerFrame, p);
      break;
    case 107:
      DoBurnDisc(m_viewerFrame, FALSE);
      break;
    case 108:
      DoFilmPrint(m_viewerFrame, 0);
      break;
    case 109:
      ImportToolBoxs(m_viewerFrame, p);
      break;
    case 112:
      DoDicomSend(view);
      break;
    case 113:
      Show3D(view, atoi(p));
      break;
    case 114:
      if (CStoreImage* image = view ? view->GetStoreImage() : nullptr)
        if (CStoreSeries* series = image->GetMyStoreSeries()) CStoreManager::MergeStudySlice(series, atoi(p));
      break;
    case 117:
      if (p.IsEmpty()) break;
      // The changed report book records of the study the page names.
      if (SplitAtComma(p, first, rest)) {
        // Only the part after the comma is used, as the study's id. The save event fires only when
        // that study is found and has changes.
        CString xml;
        // The low 31 bits of the address serve as a number that fits a positive 32-bit event
        // argument: 0x7f12a0003000 gives 0x20003000.
        if (CStoreStudy* study = StudyById(rest))
          if (GetBookChanges(study, &xml) > 0) FireDoSaveImage(xml, long(uintptr_t(study) & 0x7fffffff));
      }
      return 0;
    case 118: {
      CStoreStudy* study = viewFrame->GetStoreStudy();
      // Printing applies only to a report book that has its file information; for anything else
      // just the general event follows.
      if (study && study->GetModality().CompareNoCase("BOOK") == 0 && study->GetVFileInfo())
        FireDoPrintImage(study->GetStudyDetail(), long(uintptr_t(study) & 0x7fffffff));
      break;
    }
    case 120:
      if (OpenOutsideViewer(view) >= 1) return 1;
      break;
    case 121:
      if (OpenFusion(view, viewFrame) >= 1) return 1;
      break;
    case 130: {
      if (p.IsEmpty()) break;
      // The parameter is an image id, or an image id and a series id separated by a comma.
      CString imageId = p, seriesId;
      if (SplitAtComma(p, first, rest)) {
        imageId = first;
        seriesId = rest;
      }
      CStoreImage* image = ImageById(imageId);
      // A series id that matches nothing leaves this null, and the image alone is added if it was
      // found.
      CStoreSeries* series = seriesId.IsEmpty() ? nullptr : SeriesById(seriesId);
      // A whole series, or the image as the active view shows it.
      if (series)
        AddToImageBook(series, image, view, CString());
      else if (image)
        AddToImageBook(nullptr, image, view, CString());
      return 0;
    }
    case 131: {
      CStoreImage* image = view ? view->GetStoreImage() : nullptr;
      // An image can only have come from a view, so this test also covers the uses of view below.
      if (image) {
        CString length = image->GetLineLength();
        if (!length.IsEmpty()) {
          SetClipboardText(length, CF_TEXT);
          view->SetTimerText("拷贝值：" + length, 3000);
        } else {
          view->SetTimerText("没有直线测量值", 3000);
        }
      }
      break;
    }
    case 140:
      return SaveUserButtons(m_viewerFrame);
    case 141:
      if (SplitAtComma(p, first, rest)) {
        // The command's answer is dropped; 1 says only that the parameter had the "name,rest"
        // form.
        RunWindowCommand(first, rest);
        return 1;
      }
      break;
    default:
      break;
  }
  FireDoAppToolBoxClick(nFunID, p);
  return 0;
}

// ---- dispatch map ----

BEGIN_DISPATCH_MAP(CPrismCtrl, COleControl)
DISP_PROPERTY_EX_ID(CPrismCtrl, "Version", 1, GetVersion, SetVersion, VT_I4)
DISP_FUNCTION_ID(CPrismCtrl, "Open", 5, Open, VT_I4, VTS_BSTR)
DISP_FUNCTION_ID(CPrismCtrl, "SetServer", 6, SetServer, VT_I4, VTS_BSTR)
DISP_FUNCTION_ID(CPrismCtrl, "CleanUp", 7, CleanUp, VT_I4, VTS_NONE)
DISP_FUNCTION_ID(CPrismCtrl, "Close", 8, Close, VT_I4, VTS_I4)
DISP_FUNCTION_ID(CPrismCtrl, "CloseAllExam", 9, CloseAllExam, VT_EMPTY, VTS_NONE)
DISP_FUNCTION_ID(CPrismCtrl, "DoFuns", 10, DoFuns, VT_I4, VTS_BSTR)
DISP_FUNCTION_ID(CPrismCtrl, "GetUploadFile", 11, GetUploadFile, VT_BSTR, VTS_NONE)
DISP_FUNCTION_ID(CPrismCtrl, "OpenMTPannel", 12, OpenMTPannel, VT_I4, VTS_BSTR)
DISP_FUNCTION_ID(CPrismCtrl, "CloseMTPanel", 13, CloseMTPanel, VT_I4, VTS_NONE)
DISP_FUNCTION_ID(CPrismCtrl, "OperationInString", 14, OperationInString, VT_I4, VTS_BSTR)
DISP_FUNCTION_ID(CPrismCtrl, "SetTurnServer", 15, SetTurnServer, VT_I4, VTS_BSTR VTS_I4)
DISP_FUNCTION_ID(CPrismCtrl, "OpenMTPanel", 16, OpenMTPanel, VT_I4, VTS_BSTR)
DISP_FUNCTION_ID(CPrismCtrl, "ConnectToServer", 17, ConnectToServer, VT_I4, VTS_BSTR VTS_I4)
DISP_FUNCTION_ID(CPrismCtrl, "Disconnect", 18, Disconnect, VT_I4, VTS_NONE)
DISP_FUNCTION_ID(CPrismCtrl, "LoginToServer", 19, LoginToServer, VT_I4, VTS_BSTR VTS_BSTR)
DISP_FUNCTION_ID(CPrismCtrl, "ConnectToPeerUser", 20, ConnectToPeerUser, VT_I4, VTS_BSTR)
DISP_FUNCTION_ID(CPrismCtrl, "GetLastError", 21, GetLastError, VT_BSTR, VTS_NONE)
DISP_FUNCTION_ID(CPrismCtrl, "ShowPanel", 22, ShowPanel, VT_I4, VTS_I4)
DISP_FUNCTION_ID(CPrismCtrl, "GetStudyDetail", 23, GetStudyDetail, VT_BSTR, VTS_I4)
DISP_FUNCTION_ID(CPrismCtrl, "SetSaveImageResult", 24, SetSaveImageResult, VT_I4, VTS_BSTR VTS_I4)
DISP_FUNCTION_ID(CPrismCtrl, "DoPrintImage", 25, DoPrintImage, VT_I4, VTS_BSTR VTS_I4)
DISP_FUNCTION_ID(CPrismCtrl, "SetBaseURL", 26, SetBaseURL, VT_EMPTY, VTS_BSTR)
DISP_FUNCTION_ID(CPrismCtrl, "AboutBox", -552, AboutBox, VT_EMPTY, VTS_NONE)
END_DISPATCH_MAP()
