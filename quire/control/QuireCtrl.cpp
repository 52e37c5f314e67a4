// CQuireCtrl:
//   [life]      construction, the path set-up
//   [window]    creation, the child view, layout, size, destruction, painting
//   [members]   the dispatch members of the shell
#include "QuireCtrl.h"
#include "QuireApp.h"
#include "QuireIds.h"
#include "QuirePropPage.h"

#include <ScrivoDoc.h>
#include <ScrivoView.h>

#include <editor/DlgTemplate.h>
#include <editor/ReportProgram.h>
#include <stratum/CDicomWnd.h>

#include <base/FileSystem.h>
#include <base/FileVersion.h>
#include <base/Path.h>
#include <gdi/CDC.h>

#include <algorithm>

// Hosts the report view inside an OLE control and exposes it to the container through numbered
// dispatch members. Creating the window sets up the paths, attaches the key hook and builds
// document, view and splitter, in that order. Size changes, splitter moves and showing the
// template pane all end in RecalcLayout, which divides the client area. The application path lives
// in the process-wide QuireApp() and is shared by the controls of a process, while the document,
// view and page database belong to one control. Destroying the window detaches the hook and clears
// the window pointers, so later calls find no view.
BEGIN_DISPATCH_MAP(CQuireCtrl, COleControl)
DISP_PROPERTY_EX_ID(CQuireCtrl, "BinDir", 1, GetBinDir, SetBinDir, VT_BSTR)
DISP_PROPERTY_EX_ID(CQuireCtrl, "IsModify", 2, GetIsModify, SetIsModify, VT_BOOL)
DISP_PROPERTY_EX_ID(CQuireCtrl, "ExamClassArray", 3, GetExamClassArray, SetExamClassArray, VT_BSTR)
DISP_PROPERTY_EX_ID(CQuireCtrl, "Version", 4, GetVersion, SetVersion, VT_I4)
DISP_PROPERTY_EX_ID(CQuireCtrl, "BaseURL", 5, GetBaseURL, SetBaseURL, VT_BSTR)
DISP_FUNCTION_ID(CQuireCtrl, "ShowTemplate", 6, ShowTemplate, VT_BOOL, VTS_BOOL)
DISP_FUNCTION_ID(CQuireCtrl, "ClearAll", 7, ClearAll, VT_EMPTY, VTS_NONE)
DISP_FUNCTION_ID(CQuireCtrl, "SetBTNStatus", 8, SetBTNStatus, VT_I4, VTS_BSTR)
DISP_FUNCTION_ID(CQuireCtrl, "CheckTemplateDB", 9, CheckTemplateDB, VT_I4, VTS_BSTR)
DISP_FUNCTION_ID(CQuireCtrl, "GetLastError", 13, GetLastError, VT_BSTR, VTS_NONE)
DISP_FUNCTION_ID(CQuireCtrl, "SetTip", 14, SetTip, VT_EMPTY, VTS_BSTR)
DISP_FUNCTION_ID(CQuireCtrl, "SetTemplateDB", 15, SetTemplateDB, VT_EMPTY, VTS_BSTR)
DISP_PROPERTY_PARAM_ID(CQuireCtrl, "Saveas", 16, GetSaveas, SetSaveas, VT_I4, VTS_BSTR)
DISP_PROPERTY_PARAM_ID(CQuireCtrl, "OpenExamDoc", 17, GetOpenExamDoc, SetTextFlag, VT_BOOL, VTS_BSTR)
DISP_PROPERTY_PARAM_ID(CQuireCtrl, "OpenExamFile", 18, GetOpenExamFile, SetTextFlag, VT_BOOL, VTS_BSTR)
DISP_PROPERTY_PARAM_ID(CQuireCtrl, "AddReportImage", 19, GetAddReportImage, SetTextFlag, VT_BOOL, VTS_BSTR)
DISP_PROPERTY_PARAM_ID(CQuireCtrl, "PrintReport", 20, GetPrintReport, SetWithFlag, VT_BOOL, VTS_BOOL)
DISP_PROPERTY_PARAM_ID(CQuireCtrl, "OpenReportFile", 21, GetOpenReportFile, SetTextFlag, VT_BOOL, VTS_BSTR)
DISP_PROPERTY_PARAM_ID(CQuireCtrl, "OpenReportDoc", 22, GetOpenReportDoc, SetTextFlag, VT_BOOL, VTS_BSTR)
DISP_PROPERTY_PARAM_ID(CQuireCtrl, "DoCmd", 23, GetDoCmd, SetDoCmd, VT_BSTR, VTS_BSTR VTS_BSTR)
DISP_FUNCTION_ID(CQuireCtrl, "AboutBox", DISPID_ABOUTBOX, AboutBox, VT_EMPTY, VTS_NONE)
END_DISPATCH_MAP()

BEGIN_PROPPAGEIDS(CQuireCtrl, 1)
PROPPAGEID(CLSID_QuirePropPage)
END_PROPPAGEIDS(CQuireCtrl)

CString GetModuleVersionString(LPCTSTR pszFile) { return base::FileVersionText(pszFile); }

// ---- [life] ----

CQuireCtrl::CQuireCtrl() { InitializeIIDs(&IID_DQuire, &IID_DQuireEvents); }

// OnDestroy sets the hook thread to 0 after detaching, so this detaches only a hook that is still
// attached.
CQuireCtrl::~CQuireCtrl() {
  if (m_nKeyHookThread) DetachControlKeyHook(m_nKeyHookThread);
}

// Starts at hWnd itself and climbs the parents. FromHandlePermanent finds only windows that
// already have a C++ object, so foreign windows on the way are passed over; a null handle gives
// nullptr.
CQuireCtrl* CQuireCtrl::OfWindow(HWND hWnd) {
  for (HWND h = hWnd; h; h = ::GetParent(h))
    if (auto* control = dynamic_cast<CQuireCtrl*>(CWnd::FromHandlePermanent(h))) return control;
  return nullptr;
}

// The cast gives nullptr when the report's frame is not a control; the hooks in QuireApp rely on
// that and test the result.
CQuireCtrl* CQuireCtrl::OfReport(CDlgReport* pReport) {
  return dynamic_cast<CQuireCtrl*>(CMainFrame::OfReport(pReport));
}

CString CQuireCtrl::GetDispatchSource() const { return QUIRE_PROGID; }

// Builds the connection and its wrapper once, then tries to open the connection on each call that
// finds it closed. The wrapper is returned even when opening failed, so a non-null result does not
// mean an open database. The key is read only when the connection is built; the names and password
// are read at each attempt.
CPageDatabase* CQuireCtrl::GetPageDatabase() {
  const CReportProgram& program = GetReportProgram();
  if (!m_pPageDB) {
    m_pPageDB = std::make_unique<CAdoDatabase>(
        program.strWebDBKey.IsEmpty() ? CString(CAdoDatabase::kDefaultWebDBKey) : program.strWebDBKey);
    m_pPageDatabase = std::make_unique<CTemplatePageDatabase>(*m_pPageDB);
  }
  if (!m_pPageDB->IsOpen()) {
    // An empty strWebDB selects the Access file. Both branches use the same password field.
    BOOL bOpen =
        program.strWebDB.IsEmpty()
            ? m_pPageDB->OpenAccess(program.strTemplateDB, program.strTemplateDBPassword)
            : m_pPageDB->OpenWebDB(program.strWebDB, program.strUserID, program.strTemplateDBPassword);
    if (!bOpen) QuireApp().WriteLog("CQuireCtrl::GetPageDatabase " + m_pPageDB->GetLastErrorDesc());
  }
  return m_pPageDatabase.get();
}

// The error text is cleared on every call; the rest runs once, with a filled m_strModulePath as
// the mark that it is done. Both OnCreate and GetVersion call it, so it may run before there is a
// window.
void CQuireCtrl::PrepareControlPaths() {
  m_strErrorText.Empty();
  if (!m_strModulePath.IsEmpty()) return;
  m_strModulePath = QuireModulePath();
  // Takes the later of the two separators; ReverseFind gives -1 for a missing one. For
  // "C:\Quire\Quire.ocx" cut is 8 and the folder becomes "C:\Quire".
  const int cut = std::max(m_strModulePath.ReverseFind('\\'), m_strModulePath.ReverseFind('/'));
  if (cut > 0) m_strModuleDir = m_strModulePath.Left(cut);
  if (!m_strModuleDir.IsEmpty()) QuireApp().m_strAppPath = m_strModuleDir;

  // The downloads and the cache copies of unsaved reports are this user's alone: a folder that
  // is not a private one of this user gives way to one in the user's runtime folder.
  char temp[1024] = "";
  GetTempPath(sizeof temp, temp);
  CString folder = temp;
  folder.TrimRight("\\/");
  m_strTempFolder = folder + "\\Quire";
  base::MakeFolders(base::MapPath(m_strTempFolder), 0700);
  if (!base::IsPrivateFolder(base::MapPath(m_strTempFolder))) {
    QuireApp().WriteLog("CQuireCtrl::PrepareControlPaths " + m_strTempFolder + " is not private");
    m_strTempFolder = CString(base::RuntimeFolder().c_str()) + "/Quire";
    base::MakeFolders(m_strTempFolder.GetString(), 0700);
  }
  // Has to follow the privacy check, so that the cache uses the folder finally chosen.
  m_strCacheRoot = m_strTempFolder;

  m_strPageURL.Empty();
  m_strBaseURL.Empty();
  CString url;
  if (GetContainerPageURL(url)) {
    m_strPageURL = url;
    // Only the copy gets forward slashes; m_strPageURL stays as the container gave it.
    // "a/b/page.htm" gives the base "a/b", without a closing slash.
    CString slashed = url;
    slashed.Replace('\\', '/');
    const int last = slashed.ReverseFind('/');
    if (last > 0) m_strBaseURL = slashed.Left(last);
  }
}

// ---- [window] ----

int CQuireCtrl::OnCreate(LPCREATESTRUCT cs) {
  if (COleControl::OnCreate(cs) == -1) return -1;
  PrepareControlPaths();
  CDicomWnd::SetNeedUnloadPixel(0);
  // The value is kept because detaching needs it; the test prevents a second attachment.
  if (!m_nKeyHookThread) m_nKeyHookThread = AttachControlKeyHook();
  CreateChildView();
  return 0;
}

BOOL CQuireCtrl::CreateChildView() {
  CQuireApp& app = QuireApp();
  app.WriteLog("CQuireCtrl::CreateChildView() Begin");
  m_pDoc = std::make_unique<CScrivoDoc>();
  auto* view = new CScrivoView;
  view->m_pDocument = m_pDoc.get();
  // The control places the template pane; the view holds the report tabs only.
  view->m_bPlacesTemplatePane = FALSE;
  CRect rc;
  GetClientRect(&rc);
  if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, rc, this, AFX_IDW_PANE_FIRST)) {
    delete view;
    return FALSE;
  }
  view->ShowWindow(SW_SHOW);
  m_pView = view;
  app.WriteLogF("CQuireCtrl::CreateChildView()::CMainFrame::CreateChildView() m_pView=%d Begin",
                (int)(intptr_t)m_pView);
  m_hFrameWnd = m_hWnd;
  m_pActiveView = m_pView;
  app.WriteLog("CQuireCtrl::CreateChildView()::CMainFrame::CreateChildView() End");

  // One row of two columns: pane 0 takes the template window, pane 1 the report view.
  m_splitter.Attach(this, 1, 2);
  const int weights[2] = {24, 76};
  m_splitter.SetPaneRatios(weights);
  m_splitter.m_crBar = RGB(0, 0, 255);
  const int fixed[2] = {200, 0};
  m_splitter.SetFixedSizes(fixed);
  // The splitter reports a move with this message, which WindowProc turns into a new layout.
  m_splitter.m_nNotifyMsg = WM_SPLITTER_MOVED;
  RecalcLayout();
  return TRUE;
}

// The splitter is calculated first because both pane rectangles are read from it. With the
// template pane hidden the view gets the whole client area, otherwise pane 1 only.
void CQuireCtrl::RecalcLayout() {
  if (!m_hWnd) return;
  CRect rc;
  GetClientRect(&rc);
  m_splitter.RecalcLayout(rc.left, rc.top, rc.right, rc.bottom);
  const CRect pane0 = m_splitter.GetPaneRect(0), pane1 = m_splitter.GetPaneRect(1);
  const UINT flags = SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOACTIVATE;
  CRect area = rc;
  if (IsTemplatePaneShown()) {
    m_templateHolder.Get().SetWindowPos(nullptr, pane0.left, pane0.top, pane0.Width(), pane0.Height(), flags);
    area = pane1;
  }
  // There is no view before CreateChildView has succeeded or after OnDestroy.
  if (m_pView && m_pView->GetSafeHwnd())
    m_pView->SetWindowPos(nullptr, area.left, area.top, area.Width(), area.Height(), flags);
}

void CQuireCtrl::OnSize(UINT type, int cx, int cy) {
  COleControl::OnSize(type, cx, cy);
  RecalcLayout();
}

// The pointers are cleared, not deleted. RecalcLayout and ShowTemplate test m_pView, so it must
// not outlive the window.
void CQuireCtrl::OnDestroy() {
  COleControl::OnDestroy();
  if (m_nKeyHookThread) DetachControlKeyHook(m_nKeyHookThread);
  m_nKeyHookThread = 0;
  m_splitter.Detach();
  m_pView = nullptr;  // goes with its window
  m_pActiveView = nullptr;
  m_pActiveReport = nullptr;
  m_hFrameWnd = nullptr;
}

LRESULT CQuireCtrl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_SPLITTER_MOVED) {
    RecalcLayout();
    return 0;
  }
  return COleControl::WindowProc(msg, wParam, lParam);
}

void CQuireCtrl::OnDraw(CDC* dc, const CRect& bounds, const CRect&) {
  if (dc) ::FillRect(dc->m_hDC, &bounds, (HBRUSH)GetStockObject(WHITE_BRUSH));
}

// Stores version 1.0 (major number in the high word) and no property values.
void CQuireCtrl::DoPropExchange(CPropExchange* px) { ExchangeVersion(px, 0x10000); }

// ---- [members] ----

CString CQuireCtrl::GetBinDir() { return QuireApp().m_strAppPath; }

// The path is held in two places, the module object and the report program, and both must change
// together. Null counts as empty.
void CQuireCtrl::SetBinDir(LPCTSTR pszDir) {
  QuireApp().m_strAppPath = pszDir ? pszDir : "";
  GetReportProgram().strAppPath = QuireApp().m_strAppPath;
  SetModifiedFlag();
}

long CQuireCtrl::GetVersion() {
  PrepareControlPaths();
  if (m_strModulePath.IsEmpty()) return 0;
  CString digits = GetModuleVersionString(m_strModulePath);
  digits.Remove('.');
  return atol(digits);
}

// The value passed in is ignored; the control is only marked as modified.
void CQuireCtrl::SetVersion(long) { SetModifiedFlag(); }

CString CQuireCtrl::GetBaseURL() { return m_strBaseURL; }

void CQuireCtrl::SetBaseURL(LPCTSTR pszURL) {
  m_strBaseURL = pszURL ? pszURL : "";
  SetModifiedFlag();
}

// The new layout is needed because the view's area depends on whether the pane is shown. Returns
// FALSE while there is no view.
BOOL CQuireCtrl::ShowTemplate(BOOL bShow) {
  if (!m_pView) return FALSE;
  ShowTemplatePane(bShow);
  RecalcLayout();
  return TRUE;
}

void CQuireCtrl::AboutBox() {
  CQuireAboutDlg dlg(this);
  dlg.DoModal();
}
