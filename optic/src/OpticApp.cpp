// COpticApp: start-up of the viewer program.
#include "OpticApp.h"

#include "OpticDlg.h"

#include <base/FileSystem.h>
#include <base/Path.h>
#include <base/Sync.h>
#include <base/Time.h>
#include <editor/DlgMsgBox.h>
#include <radix/CDicomImage.h>
#include <ui/Desktop.h>
#include <ui/MessageLoop.h>
#include <ui/WindowApi.h>

#include <cstdio>
#include <cstring>

namespace {
COpticApp* g_opticApp = nullptr;
}  // namespace

COpticApp* GetOpticApp() { return g_opticApp; }

void COpticCommandLineInfo::ParseParam(const char* param, BOOL isFlag, BOOL isLast) {
  CString text = param ? param : "";
  // Each flag cancels a waiting snapshot path but not a waiting open parameter. After "-Xml
  // -Snapshot a.png data", a.png is the picture's path and data the open parameter, since the
  // snapshot is asked first.
  if (isFlag) {
    m_bSnapshotPending = FALSE;
    if (text.CompareNoCase("ShowTip") == 0) {
      m_bShowTip = TRUE;
    } else if (text.CompareNoCase("MultiViewer") == 0) {
      m_bMultiViewer = TRUE;
      m_nMode = 3;
    } else if (text.CompareNoCase("Xml") == 0) {
      m_bXml = TRUE;
      m_nMode = 2;
      m_bXmlPending = TRUE;
    } else if (text.CompareNoCase("Viewer") == 0 || text.CompareNoCase("-Viewer") == 0) {
      m_nMode = 1;
    } else if (text.CompareNoCase("Snapshot") == 0) {
      m_bSnapshotPending = TRUE;
    }
  } else if (m_bSnapshotPending) {
    m_strSnapshot = text;
    m_bSnapshotPending = FALSE;
  } else if (m_bXmlPending) {
    m_strXmlParam = text;
    m_bXmlPending = FALSE;
  }
  CCommandLineInfo::ParseParam(param, isFlag, isLast);
}

COpticApp::COpticApp() : CWinApp("Optic") { g_opticApp = this; }

COpticApp::~COpticApp() {
  // The handle is held for the object's whole life, as the semaphore's name marks a running
  // instance.
  if (m_hInstanceSemaphore) CloseHandle(m_hInstanceSemaphore);
  if (g_opticApp == this) g_opticApp = nullptr;
}

BOOL COpticApp::ApplyUrlForm(CString raw, COpticCommandLineInfo& info) {
  raw.Trim('"');
  if (raw.GetLength() < 8 || raw.Left(8).CompareNoCase("optic://") != 0) return FALSE;
  info.m_strXmlParam = raw.Mid(8);
  info.m_bXml = TRUE;
  info.m_nMode = 1;
  return TRUE;
}

namespace {
struct PropertySearch {
  const char* name;
  HWND found;
};
BOOL CALLBACK FindByProperty(HWND hwnd, LPARAM lParam) {
  PropertySearch* search = (PropertySearch*)lParam;
  // TRUE lets EnumWindows go on; FALSE further down ends it, so the first match is kept.
  if (!GetProp(hwnd, search->name)) return TRUE;
  search->found = hwnd;
  return FALSE;
}
}  // namespace

BOOL COpticApp::HandOver(const CString& exeName, const CString& param) {
  PropertySearch search{exeName, nullptr};
  EnumWindows(FindByProperty, (LPARAM)&search);
  if (!search.found) return FALSE;
  // The length leaves out the terminating zero, so the receiver has to go by the count. The data
  // points into param, which stays valid because SendMessage returns only after the window has
  // handled it.
  COPYDATASTRUCT cds{CDS_OPTIC_OPEN_BASE64, (DWORD)param.GetLength(), (PVOID)(LPCTSTR)param};
  SendMessage(search.found, WM_COPYDATA, 0, (LPARAM)&cds);
  return TRUE;
}

void COpticApp::WriteLog(CString text) {
  if (m_strLogPath.IsEmpty()) return;
  // Opened and closed for each line, so no file handle stays open between calls. Binary append
  // keeps the written "\r\n" as it is.
  FILE* file = fopen(base::MapPath(m_strLogPath).c_str(), "ab");
  if (!file) return;
  CTime now = CTime::GetCurrentTime();
  fprintf(file, "%#.4d-%#.2d-%#.2d %#.2d:%#.2d:%#.2d %s\r\n", now.GetYear(), now.GetMonth(), now.GetDay(),
          now.GetHour(), now.GetMinute(), now.GetSecond(), (LPCTSTR)text);
  fclose(file);
}

int COpticApp::ShowMsgBox(CString text, CString caption, int flags, int seconds, int defaultButton) {
  CDlgMsgBox box(m_pMainWnd);
  box.m_strText = text;
  box.m_strTitle = caption;
  if (flags & 4) {
    box.m_strButton1 = "是";
    box.m_strButton2 = "否";
  }
  // Any non-zero flags give two buttons, but only bit 4 sets their captions here; flags 1 gives
  // two buttons with the box's own texts.
  box.m_nButtons = flags ? 2 : 1;
  box.m_nCountdown = seconds;
  box.m_nDefault = defaultButton;
  box.DoModal();
  return box.m_nResult;
}

BOOL COpticApp::InitInstance() {
  EnableControlContainer();
  Enable3dControls();
  char temp[1024] = "";
  GetTempPath(sizeof temp, temp);
  CString folder = temp;
  folder.TrimRight('\\');
  folder.TrimRight('/');
  folder += "\\Optic";
  CreateDirectory(folder, nullptr);
  // Must be set before the first WriteLog, which drops its text while the path is empty. The old
  // log is then deleted, so the file starts afresh.
  m_strLogPath.Format("%s\\Run.log", (LPCTSTR)folder);
  DeleteFile(m_strLogPath);
  // Questions nobody could see (no display) go to the run log.
  ui::SetModalLog([this](const CString& line) { WriteLog(line); });
  WriteLog("CPrismApp::InitInstance:DoRegisterCodecs");
  ParseCommandLine(m_cmdInfo);
  // Runs after the normal parsing, so a URL replaces the open parameter and mode found there.
  if (ApplyUrlForm(m_lpCmdLine, m_cmdInfo)) {
    // The parameter may carry patient data and credentials: only its length goes to the log.
    CString line;
    line.Format("strUtf8base64== (%d bytes)", m_cmdInfo.m_strXmlParam.GetLength());
    WriteLog(line);
  }

  HANDLE semaphore = CreateSemaphore(nullptr, 1, 1, "Optic" + m_pszExeName);
  // CreateSemaphore also returns a valid handle when the name exists, and only the last error
  // tells the two cases apart, so it is read before any other call. Nothing waits on the
  // semaphore; its existence is the signal. A second start without an open parameter goes on and
  // shows its own dialog.
  if (semaphore && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(semaphore);
    if (!m_cmdInfo.m_strXmlParam.IsEmpty()) {
      HandOver(m_pszExeName, m_cmdInfo.m_strXmlParam);
      return FALSE;
    }
  } else {
    m_hInstanceSemaphore = semaphore;
  }

  CDicomImage::CreateLock();
  COpticDlg dlg;
  // ShowMsgBox takes this as its parent. It points to a local object, so it is cleared as soon as
  // the dialog ends.
  m_pMainWnd = &dlg;
  dlg.DoModal();
  m_pMainWnd = nullptr;
  // The modal dialog has run the whole session by now, so FALSE is returned here as well: no main
  // message loop is wanted.
  return FALSE;
}

int COpticApp::ExitInstance() {
  CDicomImage::DeleteLock();
  return CWinApp::ExitInstance();
}
