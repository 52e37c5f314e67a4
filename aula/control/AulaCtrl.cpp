// [SECTION] construction, folders and the viewer
// [SECTION] window messages, full screen and keys
// [SECTION] properties
// [SECTION] operations in and out
// [SECTION] teaching packages and files
// [SECTION] viewer methods
// [SECTION] addresses: SetServer, RunURL
// [SECTION] events and the dispatch map
#include "AulaCtrl.h"

#include "AulaIds.h"

#include <aula/AulaApp.h>
#include <aula/OperationText.h>
#include <aula/PageAddress.h>

#include <xml/XML_PARSER.h>

#include <base/FileSystem.h>
#include <base/Library.h>
#include <base/Path.h>
#include <gdi/CDC.h>
#include <shell/ShellUtil.h>
#include <ui/MessageBox.h>
#include <ui/MessageLoop.h>
#include <ui/WindowApi.h>

using lumen::XML_PARSER;

namespace {

constexpr DWORD kAulaMiscStatus = 0x20191;
constexpr long kVersion = 13;

// Gate for RunCommand: two closed ranges of thirteen ids each. 5012 and 5100 pass, while 5013 to
// 5099 are refused, so a caller cannot reach other command ids of the grid through the control.
bool IsViewCommand(int id) { return (id >= 5000 && id <= 5012) || (id >= 5100 && id <= 5112); }

// Searches a lower-cased copy, so the caller's text keeps its case. The scheme is found anywhere
// in the text, not only at its start.
bool NamesWebAddress(const CString& text) {
  CString lower = text;
  lower.MakeLower();
  return lower.Find("http://") >= 0 || lower.Find("https://") >= 0;
}

}  // namespace

// ============================================================================================
// [SECTION] construction, folders and the viewer
// ============================================================================================

CAulaCtrl::CAulaCtrl() : m_input(COperationRelay::Instance()) {
  InitializeIIDs(&IID_DAula, &IID_DAulaEvents);
  // The folder is already computed here: the module's static start object runs InitInstance when
  // the library loads, before a factory can create a control.
  m_downloader.SetWorkFolder(AulaApp().m_strWorkFolder);
}

// OnDestroy stops the loaders too, but a control can end without ever having had a window, so the
// stop is repeated here. It has to come before the members go, because the loaders are handed
// m_loaders and the viewer.
CAulaCtrl::~CAulaCtrl() {
  // Only this control's loaders are stopped and waited for; they may be sending to this thread.
  m_loaders.StopAndJoin([] { ui::DispatchWaitingMessages(0); });
  m_downloader.Close();
}

// The module path doubles as the "already done" mark, so a page address read on the first call is
// kept for the control's life. Without a page both page strings stay empty, and SetServer then
// skips completing an address from the page's folder.
void CAulaCtrl::InitFolders() {
  if (!m_strModulePath.IsEmpty()) return;
  m_strModulePath = AulaModulePath();
  m_strModuleFolder = HostFolderOf(m_strModulePath);
  m_strPageUrl.Empty();
  m_strPageFolderUrl.Empty();
  CString url;
  if (GetContainerPageURL(url)) {
    m_strPageUrl = url;
    m_strPageFolderUrl = PageFolderOf(url);
  }
}

// Exactly one of the two folders gets filled: the page's when the container reports an address,
// else the host program's. AddFile hands both to CompleteFileName. CreateViewer's result is
// returned as it is, so -1 from a failed viewer window also fails the creation of the control.
int CAulaCtrl::OnCreate(LPCREATESTRUCT cs) {
  if (COleControl::OnCreate(cs) == -1) return -1;
  m_strPageFolder.Empty();
  m_strHostFolder.Empty();
  CString url;
  if (GetContainerPageURL(url)) {
    m_strPageFolder = PageFolderOf(url);
  } else {
    char program[1024] = {0};
    // A null module handle names the running program, not this control's library; the library's
    // own path comes from AulaModulePath.
    GetModuleFileName(nullptr, program, sizeof program);
    m_strHostFolder = HostFolderOf(program);
    AulaApp().m_strHostFolder = m_strHostFolder;
  }
  // Must precede CreateViewer, which returns 0 without doing anything while this is FALSE.
  m_bReady = TRUE;
  return CreateViewer();
}

int CAulaCtrl::CreateViewer() {
  if (!m_bReady || m_bViewerCreated) return 0;
  CRect client;
  GetClientRect(&client);
  if (!m_explorer.Create(this, client)) return -1;
  // Set before the pending requests below are replayed: StartOpen, StartOperation and NewEducation
  // test this flag and would otherwise only store their arguments again.
  m_bViewerCreated = TRUE;
  m_explorer.m_hOwnerWnd = m_hWnd;
  // A server named before the viewer existed was only stored in m_downloader; this call passes it
  // on, and it comes before any pending package or file list is opened.
  UpdateImageLoading();
  COperationRelay& relay = COperationRelay::Instance();
  // The relay is shared by the whole process and has one target window, so the control whose
  // viewer was created last receives the outgoing operations.
  relay.m_hTargetWnd = m_hWnd;
  relay.SetReceiveMessage(0);
  if (!m_strWLValueFileName.IsEmpty()) m_explorer.LoadWLValues(m_strWLValueFileName);
  OnActivateInPlace(TRUE, nullptr);
  // Requests that came before the viewer: the first that applies runs.
  if (m_bPendingStartOpen) {
    m_bPendingStartOpen = FALSE;
    return StartOpen();
  }
  if (!m_strPendingOperationPath.IsEmpty()) {
    // A copy is needed because the member is emptied before the call; a pointer into it would no
    // longer give the path. Emptying first also keeps the request from being seen as pending while
    // it runs.
    const CString path = m_strPendingOperationPath;
    m_strPendingOperationPath.Empty();
    StartOperation(path, m_nPendingOperationType);
  } else if (!m_strPendingEducationName.IsEmpty() || !m_strPendingEducationDesc.IsEmpty()) {
    const CString name = m_strPendingEducationName, desc = m_strPendingEducationDesc;
    m_strPendingEducationName.Empty();
    m_strPendingEducationDesc.Empty();
    NewEducation(name, desc);
  }
  return 0;
}

void CAulaCtrl::OnDestroy() {
  // Loaders use the viewer's windows: they end before the windows go.
  m_loaders.StopAndJoin([] { ui::DispatchWaitingMessages(0); });
  COperationRelay& relay = COperationRelay::Instance();
  // Another control may have become the target since; its registration must survive the end of
  // this one.
  if (relay.m_hTargetWnd == m_hWnd) relay.m_hTargetWnd = nullptr;
  COleControl::OnDestroy();
}

void CAulaCtrl::OnDraw(CDC* dc, const CRect& bounds, const CRect&) {
  dc->FillSolidRect(&bounds, RGB(255, 255, 255));
}

// Only the version is exchanged. Values such as IsOperationOutString or WLValueFileName are
// neither saved nor restored here, although their setters mark the control as modified.
void CAulaCtrl::DoPropExchange(CPropExchange* px) { ExchangeVersion(px, 0x10000, TRUE); }

HRESULT CAulaCtrl::GetMiscStatus(DWORD, DWORD* status) {
  if (!status) return E_POINTER;
  *status = kAulaMiscStatus;
  return S_OK;
}

// Null until the viewer exists, which is why the methods that forward to the grid test the result
// and quietly do nothing before that.
CImageBoxGrid* CAulaCtrl::MainGrid() { return m_bViewerCreated ? m_explorer.GetMainGrid() : nullptr; }

// ============================================================================================
// [SECTION] window messages, full screen and keys
// ============================================================================================

LRESULT CAulaCtrl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case kOperationOutMessage: {
      // Only the relay's own buffer is ever read, whoever sends the message.
      const char* buffer = COperationRelay::Instance().GetBuffer();
      // Only the low 16 bits count, read as signed: 0x10010 gives 16, while 0xFFFF gives -1 and
      // fails the minimum of 4 below.
      const int length = (int)(short)lParam;
      if (buffer && reinterpret_cast<const char*>(wParam) == buffer && length >= 4 &&
          length <= COperationRelay::kBufferSize)
        OnOperationOut(buffer, length);
      return 0;
    }
    case kEducationSavedMessage:
      FireEducationSaved();
      return 0;
    case kEducationOpenedMessage:
      FireEducationOpened();
      return 0;
    case kFullScreenMessage:
      if (lParam)
        EnterFullScreen();
      else
        LeaveFullScreen();
      return 0;
    default:
      return COleControl::WindowProc(msg, wParam, lParam);
  }
}

void CAulaCtrl::OnSize(UINT type, int cx, int cy) {
  COleControl::OnSize(type, cx, cy);
  // A viewer in its full-screen window keeps its place.
  if (m_explorer.m_hWnd && m_explorer.GetParent() == this)
    m_explorer.SetWindowPos(nullptr, 0, 0, cx, cy, SWP_NOZORDER | SWP_FRAMECHANGED);
}

int CAulaCtrl::OnMouseActivate(CWnd* topParent, UINT hitTest, UINT msg) {
  OnActivateInPlace(TRUE, nullptr);
  return COleControl::OnMouseActivate(topParent, hitTest, msg);
}

void CAulaCtrl::FullScreen() { EnterFullScreen(); }

// Detaches the viewer from the control. The parent is removed first, then the child style is
// replaced, and only then is the window maximised and raised. While it is detached, OnSize leaves
// it alone because its parent is no longer this control.
void CAulaCtrl::EnterFullScreen() {
  if (!m_explorer.m_hWnd) return;
  m_explorer.SetParent(nullptr);
  // SetParent does not touch the style bits, so the child style has to be exchanged by hand for a
  // caption, a system menu and a sizing frame.
  m_explorer.ModifyStyle(WS_CHILD, WS_CAPTION | WS_SYSMENU | WS_THICKFRAME);
  m_explorer.ShowWindow(SW_MAXIMIZE);
  // The zeros are ignored because of the no-move and no-size flags: only the stacking order
  // changes and the maximised rectangle stays.
  m_explorer.SetWindowPos(&CWnd::wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOOWNERZORDER);
  OnActivateInPlace(TRUE, nullptr);
  // The focus goes to the control rather than to the detached viewer; Escape and the navigation
  // keys are handled in the control's PreTranslateMessage.
  SetFocus();
}

// No full-screen state is recorded or tested. Escape also calls this while the viewer sits inside
// the control; the same steps then run and end with the viewer filling the client area.
void CAulaCtrl::LeaveFullScreen() {
  if (!m_explorer.m_hWnd) return;
  m_explorer.SetWindowPos(&CWnd::wndNoTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOOWNERZORDER);
  m_explorer.ShowWindow(SW_SHOWNORMAL);
  m_explorer.SetParent(this);
  m_explorer.ModifyStyle(WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, WS_CHILD);
  // The control may have been resized while the viewer was away, and OnSize skipped the viewer
  // then, so its rectangle is taken afresh from the current client area.
  CRect client;
  GetClientRect(&client);
  m_explorer.MoveWindow(&client, TRUE);
  OnActivateInPlace(TRUE, nullptr);
}

// Escape is consumed whether or not the viewer is in full screen. Page Up, Page Down and the arrow
// keys are sent on to the viewer and consumed as well; without a viewer window they take the base
// class's normal route.
BOOL CAulaCtrl::PreTranslateMessage(MSG* msg) {
  if (msg && msg->message == WM_KEYDOWN) {
    if (msg->wParam == VK_ESCAPE) {
      LeaveFullScreen();
      return TRUE;
    }
    switch (msg->wParam) {
      case VK_PRIOR:
      case VK_NEXT:
      case VK_LEFT:
      case VK_UP:
      case VK_RIGHT:
      case VK_DOWN:
        if (m_explorer.m_hWnd) {
          m_explorer.SendMessage(WM_KEYDOWN, msg->wParam, msg->lParam);
          return TRUE;
        }
        break;
      default:
        break;
    }
  }
  return COleControl::PreTranslateMessage(msg);
}

// ============================================================================================
// [SECTION] properties
// ============================================================================================

BOOL CAulaCtrl::GetIsOperationOutString() { return m_bIsOperationOutString; }

void CAulaCtrl::SetIsOperationOutString(BOOL bValue) {
  m_bIsOperationOutString = bValue;
  SetModifiedFlag();
}

CString CAulaCtrl::GetWLValueFileName() { return m_strWLValueFileName; }

// Takes a local path as it is, or downloads a web address and keeps the path of the result. An
// address that MayFetch refuses leaves the name empty, and an existing viewer is still told to
// load that empty name.
void CAulaCtrl::SetWLValueFileName(LPCTSTR szValue) {
  const CString value = szValue;
  if (NamesWebAddress(value)) {
    m_strWLValueFileName.Empty();
    if (MayFetch(value)) {
      // A separate downloader keeps the unpack, progress and owner settings of m_downloader
      // untouched. It gets only the work folder, so the server address, user and password from
      // SetServer are not set on it.
      CHttpDownloader downloader;
      downloader.SetWorkFolder(AulaApp().m_strWorkFolder);
      downloader.m_nUnpack = -1000;
      // Fetched again every time: a copy left by an earlier page is not taken for the new file.
      CString name, folder, local, error;
      // ParseUrl works out the local path that belongs to the address, as it does in DownFile. If
      // it fails, no file is deleted and the download is still attempted.
      if (downloader.ParseUrl(value, downloader.GetWorkFolder(), name, folder, local, error))
        ::DeleteFile(local);
      downloader.AddUrl(value);
      m_strWLValueFileName = downloader.GetResultPath();
    }
  } else {
    m_strWLValueFileName = value;
  }
  SetModifiedFlag();
  // Without a viewer the name just waits; CreateViewer loads it if it is not empty.
  if (m_bViewerCreated) m_explorer.LoadWLValues(m_strWLValueFileName);
}

BOOL CAulaCtrl::GetIsErasePatientInfo() { return m_explorer.m_bErasePatientInfo; }

// The value lives in the viewer object, which is a member of the control and exists before its
// window does, so it can be set ahead of creation.
void CAulaCtrl::SetIsErasePatientInfo(BOOL bValue) {
  m_explorer.m_bErasePatientInfo = bValue;
  SetModifiedFlag();
}

BOOL CAulaCtrl::GetWaitDownloadFile() { return m_explorer.m_bWaitDownloadFile; }

void CAulaCtrl::SetWaitDownloadFile(BOOL bValue) {
  m_explorer.m_bWaitDownloadFile = bValue;
  SetModifiedFlag();
}

// ============================================================================================
// [SECTION] operations in and out
// ============================================================================================

void CAulaCtrl::OnOperationOut(const char* pBuffer, int nLength) {
  // The event carries the relay's token as a 32-bit number instead of pBuffer. The cast loses
  // nothing, since WindowProc took the length from 16 bits. The text form follows as a second
  // event, only when the page asked for it.
  FireOperationOut(COperationRelay::Instance().GetBufferToken(), (short)nLength);
  if (m_bIsOperationOutString) FireOperationOutString(OperationTextOf(pBuffer, nLength));
}

BOOL CAulaCtrl::OperationIn(long pBuffer, short nLen) { return m_input.OperationIn(pBuffer, nLen); }

void CAulaCtrl::OperationInString(LPCTSTR szData) { m_input.OperationInString(szData); }

// ============================================================================================
// [SECTION] teaching packages and files
// ============================================================================================

BOOL CAulaCtrl::StartOperation(LPCTSTR szFilePath, short nType) {
  // Runs in up to two passes. A web address is only handed to the downloader; once the package is
  // unpacked, OpenLocalFolder calls back with the path of its local description, and that pass
  // opens it. The TRUE of the first pass therefore does not mean that a package is open.
  const CString path = szFilePath;
  CString lower = path;
  lower.MakeLower();
  if (lower.Find("http://") >= 0) {
    // The type travels in the downloader's unpack setting, where OpenLocalFolder reads it back for
    // the second pass.
    m_downloader.m_nUnpack = nType;
    m_downloader.m_bShowProgress = 1;
    m_downloader.m_pOwner = this;
    m_downloader.AddUrl(lower);
    return TRUE;
  }
  if (!m_bViewerCreated) {
    // One slot only: a later request replaces an earlier one. FALSE here means postponed, as
    // CreateViewer starts it.
    m_strPendingOperationPath = path;
    m_nPendingOperationType = nType;
    return FALSE;
  }
  m_explorer.SetToolLevel(0);
  m_loaders.RemoveFinished();
  // Receiving is switched on before the package opens. StopOperation mirrors this by switching it
  // off before it closes the exams.
  COperationRelay::Instance().SetReceiveMessage(1);
  // Type 1 opens the package in mode 3; every other type, 0 and negative ones included, opens it
  // in mode 4.
  return m_explorer.OpenPackage(path, nType == 1 ? 3 : 4);
}

void CAulaCtrl::OpenLocalFolder(CString strFolder) {
  // The result is a local path, so StartOperation takes its local branch. For example, a folder
  // C:\T\Aula\p1 gives C:\T\Aula\p1\info.xml.
  StartOperation(strFolder + "\\info.xml", (short)m_downloader.m_nUnpack);
}

void CAulaCtrl::StopOperation() {
  if (!m_bViewerCreated) return;
  COperationRelay::Instance().SetReceiveMessage(0);
  m_explorer.CloseAllExams();
}

BOOL CAulaCtrl::NewEducation(LPCTSTR szFileName, LPCTSTR szDesc) {
  if (!m_bViewerCreated) {
    m_strPendingEducationName = szFileName;
    m_strPendingEducationDesc = szDesc;
    return FALSE;
  }
  const CString name = szFileName;
  const CString work = AulaApp().m_strWorkFolder;
  CString folder;
  // Just text so far: work folder C:\T\Aula and name lesson1 give C:\T\Aula\lesson1. The directory
  // is created as the last of the three tests below, so a refused name leaves nothing on disk.
  folder.Format("%s\\%s", work.GetString(), name.GetString());
  // The page names one folder of the work folder, nothing above or beside it.
  if (!IsPlainFolderName(name) || !base::PathInsideFolder(work, folder) || !CreateDirectoryPath(folder)) {
    AfxMessageBox("创建目录失败!", MB_OK);
    return FALSE;
  }
  const CString info = folder + "\\Info.xml";
  // Builds a small description whose UploadInfo holds szDesc as PatientName and the bare folder
  // name, not the full path, as FilePath. The first step that fails ends the method with FALSE,
  // and the folder made above stays.
  XML_PARSER xml;
  xml.Reset_XML_Document();
  if (!xml.Add_LastChildNode("Info") || !xml.Add_LastChildNode("UploadInfo") ||
      !xml.Set_Attribute("PatientName", CString(szDesc)) || !xml.Set_Attribute("FilePath", name) ||
      !xml.Save_XML_Document(info))
    return FALSE;
  if (!m_explorer.OpenPackage(info, 0)) return FALSE;
  // Recorded only after the package has opened, so a failed attempt keeps the path of the previous
  // one.
  m_strPackageInfo = info;
  m_explorer.OpenLocalFiles();
  return TRUE;
}

BOOL CAulaCtrl::UploadEducation() {
  // Packing the package for the page's upload comes with the package transfer; until then there
  // is nothing to hand over and the page gets no CallUpload.
  return FALSE;
}

void CAulaCtrl::UploadFile(LPCTSTR) {
  // Only a package archive this control packed may go to the page's file chooser, and none is
  // packed yet: nothing is handed over.
}

CString CAulaCtrl::GetUploadFile() {
  // The returned copy is made before the lock's destructor runs, so the string is read entirely
  // under the lock.
  CSingleLock lock(&m_uploadLock, TRUE);
  return m_strUploadFile;
}

// With nDown non-zero it hands the address to the downloader and returns 1, which says nothing
// about the outcome. With nDown 0 it downloads nothing and reports whether the local file for the
// address exists. An address without the plain http scheme returns 1 in both cases.
long CAulaCtrl::DownFile(LPCTSTR szURL, long nDown) {
  const CString url = szURL;
  CString lower = url;
  lower.MakeLower();
  if (lower.Find("http://") < 0) return 1;
  m_downloader.m_bShowProgress = 1;
  m_downloader.m_pOwner = this;
  m_downloader.m_nUnpack = -1000;
  if (nDown) {
    m_downloader.AddUrl(lower);
    return 1;
  }
  CString name, folder, local, error;
  if (!m_downloader.ParseUrl(url, m_downloader.GetWorkFolder(), name, folder, local, error)) return 0;
  return FileExists(local) ? 1 : 0;
}

// Only collects; nothing is opened until StartOpen. The two folders used to complete the name are
// empty until OnCreate has run.
BOOL CAulaCtrl::AddFile(LPCTSTR szFileName) {
  m_arrFiles.Add(CompleteFileName(szFileName, m_strPageFolder, m_strHostFolder));
  return TRUE;
}

// Opens the files gathered by AddFile as one list and then empties it, so the next batch starts
// fresh. With no files it returns FALSE and leaves nothing pending; without a viewer it keeps the
// list and lets CreateViewer call it again.
BOOL CAulaCtrl::StartOpen() {
  if (m_arrFiles.IsEmpty()) return FALSE;
  if (!m_bViewerCreated) {
    m_bPendingStartOpen = TRUE;
    return FALSE;
  }
  m_loaders.RemoveFinished();
  // Applies a setting made before the viewer existed, which SetShowPatientInfo could only store.
  // With the initial value 2 the grid is told not to show patient information.
  SetShowPatientInfo((short)m_nShowPatientInfo);
  m_explorer.SetMode(1);
  m_explorer.OpenFileList(m_arrFiles, CString(), CString());
  m_arrFiles.RemoveAll();
  m_explorer.HideExamButtons();
  return TRUE;
}

// ============================================================================================
// [SECTION] viewer methods
// ============================================================================================

long CAulaCtrl::GetVersion() { return kVersion; }

void CAulaCtrl::DrawVisible() {
  if (MainGrid()) m_explorer.SetInfoVisible(!m_explorer.GetInfoVisible());
}

void CAulaCtrl::EraseallOverlay() { RunCommand(5101); }

// Returns 0 whether the command ran or was ignored, so a caller cannot tell a refused id such as
// 5050 from an accepted one. The tool panel is refreshed only after a command has run.
short CAulaCtrl::RunCommand(short nCmdID) {
  CImageBoxGrid* grid = MainGrid();
  if (grid && IsViewCommand(nCmdID)) {
    grid->RunCommand(nCmdID, -1);
    m_explorer.RefreshToolPanel();
  }
  return 0;
}

void CAulaCtrl::SetOpMode(short nOperMode) {
  if (CImageBoxGrid* grid = MainGrid()) grid->SetOpMode(nOperMode);
}

void CAulaCtrl::SetOverLayMode(long nOverlayMode) {
  if (CImageBoxGrid* grid = MainGrid()) grid->SetOverLayMode((int)nOverlayMode);
}

void CAulaCtrl::SetOverLayShape(long nShape) {
  if (CImageBoxGrid* grid = MainGrid()) grid->SetOverLayShape((int)nShape);
}

void CAulaCtrl::SetWindowMode(short nRows, short nCols) {
  if (!m_bViewerCreated) return;
  CString layout;
  // The layout is chosen by its text: 2 rows and 3 columns give "2×3", written with the
  // multiplication sign and not the letter x.
  layout.Format("%d×%d", nRows, nCols);
  m_explorer.SelectLayout(layout);
}

void CAulaCtrl::SetWinLevel(long nWinWidth, long nWinCenter) {
  if (CImageBoxGrid* grid = MainGrid()) grid->SetWinLevel(4, (int)nWinWidth, (int)nWinCenter);
}

void CAulaCtrl::ShowPanelLeft(BOOL bShow) {
  if (!m_bViewerCreated) return;
  // Any non-zero value, such as -1, becomes 1. The flag alone moves nothing; RecalcLayout applies
  // it.
  m_explorer.m_bShowToolPanel = bShow ? 1 : 0;
  m_explorer.RecalcLayout();
}

void CAulaCtrl::ShowPanelMid(BOOL bShow) {
  if (!m_bViewerCreated) return;
  m_explorer.m_bShowOperationPanel = bShow ? 1 : 0;
  m_explorer.RecalcLayout();
}

void CAulaCtrl::ShowImagebar(BOOL bShow) {
  if (!m_bViewerCreated) return;
  m_explorer.m_bShowTabStrip = bShow ? 1 : 0;
  m_explorer.RecalcLayout();
}

void CAulaCtrl::SetShowPatientInfo(short nShow) {
  // Stored before the viewer test, so that StartOpen can apply it later. Only 2 hides the patient
  // information in the grid: 0 and 1 both pass true.
  m_nShowPatientInfo = nShow;
  if (!m_bViewerCreated) return;
  m_explorer.SetToolLevel(nShow);
  if (CImageBoxGrid* grid = MainGrid()) grid->SetShowPatientInfo(nShow != 2);
}

long CAulaCtrl::NewPatient(LPCTSTR szPatientName) {
  m_explorer.NewPatient(szPatientName);
  return 0;
}

// Returns 1 when there is no viewer yet and 0 once the request has been passed on, not as a report
// of what was closed.
long CAulaCtrl::CloseCurrentExam() {
  if (!m_bViewerCreated) return 1;
  m_explorer.CloseExam(CString());
  return 0;
}

long CAulaCtrl::CloseAllExam() {
  if (!m_bViewerCreated) return 1;
  m_explorer.CloseAllExams();
  return 0;
}

void CAulaCtrl::SetLive(long nLive) { m_explorer.m_bLive = (int)nLive; }

// ============================================================================================
// [SECTION] addresses: SetServer, RunURL
// ============================================================================================

void CAulaCtrl::UpdateImageLoading() {
  // The rule is built anew from the page and the downloader's present values, so this must be
  // called again after the server or its login changes. The viewer also receives a pointer to
  // m_loaders, which OnDestroy stops before the windows go.
  ImageFetchRule rule;
  GetContainerPageURL(rule.strPageUrl);
  rule.strServerUrl = m_downloader.m_strBaseUrl;
  rule.strUser = m_downloader.m_strUser;
  rule.strPassword = m_downloader.m_strPassword;
  rule.strFolder = m_downloader.GetWorkFolder() + "\\images";
  m_explorer.SetImageLoading(&m_loaders, rule);
}

BOOL CAulaCtrl::MayFetch(const CString& strUrl) {
  // The page address is asked for on each call instead of using m_strPageUrl, which stays empty
  // until SetServer has run InitFolders. Before a server is named, the base address passed along
  // is empty too.
  CString page;
  GetContainerPageURL(page);
  return IsFetchAllowed(strUrl, page, m_downloader.m_strBaseUrl);
}

// A refused address yields an empty string without any request. The downloader is a fresh one, so
// the user and password of SetServer are not set on it.
CString CAulaCtrl::RunURL(LPCTSTR szURL) {
  const CString url = szURL;
  if (!MayFetch(url)) return CString();
  CHttpDownloader downloader;
  return downloader.GetHttpText(url);
}

// Accepts either the server description itself or the address of one. Only the result -1 leads to
// a fetch; any other non-zero result goes straight back to the caller. The stored server changes
// only after a description was read with result 0, so a failed call keeps the former one.
long CAulaCtrl::SetServer(LPCTSTR szURL) {
  InitFolders();
  const CString argument = szURL;
  CString address, user, password;
  int result = ReadServerDescription(argument, address, user, password);
  if (result == -1) {
    CString url = argument;
    if (url.Find("://") < 0 && !m_strPageFolderUrl.IsEmpty())
      url.Format("%s/%s", m_strPageFolderUrl.GetString(), argument.GetString());
    // The address as the downloader completes it with the server already named.
    if (url.Find("://") < 0 && !m_downloader.m_strBaseUrl.IsEmpty()) {
      // Reached only when the page's folder did not already make the address absolute. Slashes are
      // unified and leading ones dropped so that exactly one joins the parts: \cfg\s.xml becomes
      // cfg/s.xml before the server address is put in front.
      CString rest = url;
      rest.Replace('\\', '/');
      rest.TrimLeft('/');
      url.Format("%s/%s", m_downloader.m_strBaseUrl.GetString(), rest.GetString());
    }
    // Checked on the completed address, because a relative one has no origin to compare.
    if (!MayFetch(url)) return -1;
    result = ReadServerDescription(m_downloader.GetHttpText(url), address, user, password);
  }
  if (result != 0) return result;
  // Address, user and password are replaced together, so one server's login is never paired with
  // another's address. Without a viewer they wait here for CreateViewer.
  m_downloader.m_strBaseUrl = address;
  m_downloader.m_strUser = user;
  m_downloader.m_strPassword = password;
  if (m_bViewerCreated) UpdateImageLoading();
  return 0;
}

// ============================================================================================
// [SECTION] events and the dispatch map
// ============================================================================================

void CAulaCtrl::FireOperationOut(long pBuffer, short nLen) {
  // The arguments must agree in number and type with the VTS list, which describes them to
  // FireEvent. Event ids are a numbering of their own, apart from the ids in the dispatch map.
  FireEvent(1, EVENT_PARAM(VTS_I4 VTS_I2), pBuffer, nLen);
}
void CAulaCtrl::FireOperationOutString(LPCTSTR szData) { FireEvent(2, EVENT_PARAM(VTS_BSTR), szData); }
void CAulaCtrl::FireEducationSaved() { FireEvent(3, EVENT_PARAM(VTS_NONE)); }
void CAulaCtrl::FireCallUpload() { FireEvent(4, EVENT_PARAM(VTS_NONE)); }
void CAulaCtrl::FireEducationOpened() { FireEvent(5, EVENT_PARAM(VTS_NONE)); }

// Callers may bind by number, so an id must keep its member: properties hold 1 to 4, methods 5 to
// 13 and 17 to 38, and 14 to 16 are not assigned. Each VT and VTS entry has to match the C++
// signature, for instance VTS_I2 for a short and VTS_I4 for a long.
BEGIN_DISPATCH_MAP(CAulaCtrl, COleControl)
DISP_PROPERTY_EX_ID(CAulaCtrl, "IsOperationOutString", 1, GetIsOperationOutString, SetIsOperationOutString,
                    VT_BOOL)
DISP_PROPERTY_EX_ID(CAulaCtrl, "WLValueFileName", 2, GetWLValueFileName, SetWLValueFileName, VT_BSTR)
DISP_PROPERTY_EX_ID(CAulaCtrl, "IsErasePatientInfo", 3, GetIsErasePatientInfo, SetIsErasePatientInfo, VT_BOOL)
DISP_PROPERTY_EX_ID(CAulaCtrl, "WaitDownloadFile", 4, GetWaitDownloadFile, SetWaitDownloadFile, VT_BOOL)
DISP_FUNCTION_ID(CAulaCtrl, "OperationIn", 5, OperationIn, VT_BOOL, VTS_I4 VTS_I2)
DISP_FUNCTION_ID(CAulaCtrl, "StartOperation", 6, StartOperation, VT_BOOL, VTS_BSTR VTS_I2)
DISP_FUNCTION_ID(CAulaCtrl, "StopOperation", 7, StopOperation, VT_EMPTY, VTS_NONE)
DISP_FUNCTION_ID(CAulaCtrl, "OperationInString", 8, OperationInString, VT_EMPTY, VTS_BSTR)
DISP_FUNCTION_ID(CAulaCtrl, "NewEducation", 9, NewEducation, VT_BOOL, VTS_BSTR VTS_BSTR)
DISP_FUNCTION_ID(CAulaCtrl, "UploadEducation", 10, UploadEducation, VT_BOOL, VTS_NONE)
DISP_FUNCTION_ID(CAulaCtrl, "GetVersion", 11, GetVersion, VT_I4, VTS_NONE)
DISP_FUNCTION_ID(CAulaCtrl, "FullScreen", 12, FullScreen, VT_EMPTY, VTS_NONE)
DISP_FUNCTION_ID(CAulaCtrl, "UploadFile", 13, UploadFile, VT_EMPTY, VTS_BSTR)
DISP_FUNCTION_ID(CAulaCtrl, "AddFile", 17, AddFile, VT_BOOL, VTS_BSTR)
DISP_FUNCTION_ID(CAulaCtrl, "DrawVisible", 18, DrawVisible, VT_EMPTY, VTS_NONE)
DISP_FUNCTION_ID(CAulaCtrl, "EraseallOverlay", 19, EraseallOverlay, VT_EMPTY, VTS_NONE)
DISP_FUNCTION_ID(CAulaCtrl, "RunCommand", 20, RunCommand, VT_I2, VTS_I2)
DISP_FUNCTION_ID(CAulaCtrl, "SetOpMode", 21, SetOpMode, VT_EMPTY, VTS_I2)
DISP_FUNCTION_ID(CAulaCtrl, "SetOverLayMode", 22, SetOverLayMode, VT_EMPTY, VTS_I4)
DISP_FUNCTION_ID(CAulaCtrl, "SetOverLayShape", 23, SetOverLayShape, VT_EMPTY, VTS_I4)
DISP_FUNCTION_ID(CAulaCtrl, "SetWindowMode", 24, SetWindowMode, VT_EMPTY, VTS_I2 VTS_I2)
DISP_FUNCTION_ID(CAulaCtrl, "SetWinLevel", 25, SetWinLevel, VT_EMPTY, VTS_I4 VTS_I4)
DISP_FUNCTION_ID(CAulaCtrl, "StartOpen", 26, StartOpen, VT_BOOL, VTS_NONE)
DISP_FUNCTION_ID(CAulaCtrl, "ShowPanelLeft", 27, ShowPanelLeft, VT_EMPTY, VTS_BOOL)
DISP_FUNCTION_ID(CAulaCtrl, "ShowPanelMid", 28, ShowPanelMid, VT_EMPTY, VTS_BOOL)
DISP_FUNCTION_ID(CAulaCtrl, "ShowImagebar", 29, ShowImagebar, VT_EMPTY, VTS_BOOL)
DISP_FUNCTION_ID(CAulaCtrl, "SetShowPatientInfo", 30, SetShowPatientInfo, VT_EMPTY, VTS_I2)
DISP_FUNCTION_ID(CAulaCtrl, "NewPatient", 31, NewPatient, VT_I4, VTS_BSTR)
DISP_FUNCTION_ID(CAulaCtrl, "CloseCurrentExam", 32, CloseCurrentExam, VT_I4, VTS_NONE)
DISP_FUNCTION_ID(CAulaCtrl, "CloseAllExam", 33, CloseAllExam, VT_I4, VTS_NONE)
DISP_FUNCTION_ID(CAulaCtrl, "RunURL", 34, RunURL, VT_BSTR, VTS_BSTR)
DISP_FUNCTION_ID(CAulaCtrl, "GetUploadFile", 35, GetUploadFile, VT_BSTR, VTS_NONE)
DISP_FUNCTION_ID(CAulaCtrl, "SetLive", 36, SetLive, VT_EMPTY, VTS_I4)
DISP_FUNCTION_ID(CAulaCtrl, "DownFile", 37, DownFile, VT_I4, VTS_BSTR VTS_I4)
DISP_FUNCTION_ID(CAulaCtrl, "SetServer", 38, SetServer, VT_I4, VTS_BSTR)
END_DISPATCH_MAP()
