// CDlgReport's frame:
//   [construction]  the template of resource 135, Create
//   [init]          OnInitDialog: panels, report modes and the canvas, menus, rights
//   [layout]        RecalcLayout, the show mode
//   [messages]      the message map, the viewer's event, special characters
//   [teardown]      OnDestroy
//   [examination]   the narrow forms the frame calls until opening is built in full
#include <editor/DlgReport.h>
#include <editor/DlgSpecialChar.h>
#include <editor/ExamDocument.h>
#include <editor/ReportFill.h>
#include <editor/ReportProgram.h>

#include <report/ReportCtrl.h>
#include <richedit/RichEditMessages.h>
#include <richtext/MyRichEditCtrl.h>
#include <stratum/CDicomWnd.h>

#include <base/AppProfile.h>
#include <base/Clock.h>
#include <base/FileSystem.h>
#include <base/Path.h>
#include <controls/DropFiles.h>
#include <gdi/CDC.h>
#include <ui/CWinApp.h>

#include <algorithm>
#include <cstdlib>

// ---- [construction] ----

const DialogTemplate& CDlgReport::Template() {
  static const DialogTemplate dlg = [] {
    DialogTemplate t;
    t.style = WS_CHILD;
    t.cx = 400;
    t.cy = 300;
    t.fontFace = "宋体";
    return t;
  }();
  return dlg;
}

CDlgReport::CDlgReport(CWnd* pParent) : CDialog(IDD_REPORT_PAGE, pParent) {}

CDlgReport::~CDlgReport() {
  if (m_hWnd) DestroyWindow();
}

BOOL CDlgReport::Create(CWnd* pParent, BOOL bVisible) {
  // The style is changed in a copy, because Template() hands out one shared object and WS_VISIBLE
  // would otherwise stay set for later pages.
  DialogTemplate dlg = Template();
  if (bVisible) dlg.style |= WS_VISIBLE;
  SetTemplate(dlg);
  if (!CreateIndirect(dlg, pParent)) return FALSE;
  // A panel that could not be made ends the page: the window then does not exist.
  if (!m_dlgButtonBar.m_hWnd || !m_dlgAbnormalBar.m_hWnd) {
    DestroyWindow();
    return FALSE;
  }
  return TRUE;
}

// ---- [init] ----

CReportCtrl* CDlgReport::MakeCanvas(const CRect& rc, UINT nId) {
  CReportCtrl* canvas = new CReportCtrl;
  // The canvas frees itself together with its window, so OnDestroy only has to destroy the window.
  // If Create fails there is no window to do that, and the object is deleted by hand.
  canvas->m_bAutoDelete = TRUE;
  if (!canvas->Create(nullptr, "ReportCtrl", WS_CHILD | WS_VISIBLE, rc, this, nId)) {
    delete canvas;
    return nullptr;
  }
  return canvas;
}

BOOL CDlgReport::OnInitDialog() {
  CDialog::OnInitDialog();
  CDicomWnd::SetScrivoMode(1);
  m_xmlExam.Reset_XML_Document();
  const CReportProgram& program = GetReportProgram();

  // The setting comes before Create, because the bar decides in its own OnInitDialog whether to
  // build the character buttons.
  m_dlgButtonBar.SetSpecialCharsEnabled(m_bCanEdit);
  if (!m_dlgButtonBar.Create(this) || !m_dlgAbnormalBar.Create(this)) return FALSE;
  m_dlgButtonBar.ShowWindow(SW_SHOW);
  m_dlgAbnormalBar.ShowWindow(SW_SHOW);

  CRect rc;
  GetClientRect(&rc);
  rc.left += 10;

  // A mode folder given at the start is turned into an index. Without one, the page takes over the
  // program's list of modes if it may use them, and looks for styles in the Style folder under the
  // program path when bExamNo is set, otherwise in strSysPath.
  if (program.cmdInfo.bRPTModeDir) {
    m_nCurMode = GetReportModeIndex(program.cmdInfo.strRPTModeDir);
  } else {
    if (m_bAllowHtmlStyle) m_arrModes = program.arrReportModes;
    m_strStyleDir = program.cmdInfo.bExamNo ? program.strAppPath + "\\Style" : program.strSysPath;
  }

  if (m_nCurMode >= 0 && m_nCurMode < (int)m_arrModes.size()) {
    // This is a copy. A page or canvas made below reaches the list only through the assignment at
    // the end of this block; without it OnDestroy would not find the window among the modes.
    stReportMode mode = m_arrModes[(size_t)m_nCurMode];
    if (mode.IsHtmlEditStyle()) {
      // The report page instead of a canvas (none in a build without the browser).
      m_pReportCtrl = nullptr;
      if (!mode.pHtmlPage) mode.pHtmlPage = MakeHtmlPage();
      m_pHtmlView = mode.pHtmlPage;
      if (m_pHtmlView) {
        LoadReportStyle(mode);
        SetTimer(kShowHtmlPageTimer, 600, nullptr);
      }
    } else {
      m_pHtmlView = nullptr;
      m_pReportCtrl = mode.pCanvas[0];
      if (!m_pReportCtrl) {
        m_pReportCtrl = MakeCanvas(rc, kReportCanvasFirstId + (UINT)m_nCurMode);
        mode.pCanvas[0] = m_pReportCtrl;
      }
      // With bRpt or bRps a report file is loaded into the canvas further down, so no style is
      // loaded here.
      if (m_pReportCtrl && !program.cmdInfo.bRpt && !program.cmdInfo.bRps) LoadReportStyle(mode);
    }
    m_arrModes[(size_t)m_nCurMode] = mode;
  }

  m_dlgAbnormalBar.ShowWindow(program.cmdInfo.bExamNo ? SW_SHOW : SW_HIDE);
  ClearReport();
  // This must come before BuildMenus, which shows the state of m_bAutoSign as a check mark.
  if (program.cmdInfo.nCertType < 1) m_bAutoSign = FALSE;

  if (program.cmdInfo.bRpt || program.cmdInfo.bRps) {
    // strRpt is taken first and strRps only when it is empty. After loading for bRps, ClearReport
    // empties the contents, unless the page is read-only, and so leaves the layout as a form to
    // fill in.
    const CString path = program.cmdInfo.strRpt.IsEmpty() ? program.cmdInfo.strRps : program.cmdInfo.strRpt;
    if (!m_pReportCtrl || !m_pReportCtrl->LoadReport(path, TRUE))
      MessageBox("打开报告文档失败！", nullptr, MB_OK);
    else if (program.cmdInfo.bRps)
      ClearReport();
  }

  BuildMenus();
  // Report files dropped on the page open in stand-alone use.
  DragAcceptFiles(m_hWnd, TRUE);
  m_bAllowPrint = program.cmdInfo.bAllowPrint;
  // Without bExamNo printing is allowed whatever the start settings say.
  if (!program.cmdInfo.bExamNo) m_bAllowPrint = 1;
  SetBTNStatus(0, TRUE, nullptr);
  RecalcLayout();
  return TRUE;
}

void CDlgReport::BuildMenus() {
  const CReportProgram& program = GetReportProgram();
  HMENU image = ::CreatePopupMenu();
  // Once attached, the menu belongs to m_menuImage and is destroyed in OnDestroy. A handle that
  // could not be attached has no owner and is destroyed at once; the report menu below is handled
  // alike.
  if (image && m_menuImage.Attach(image)) {
    if (program.cmdInfo.strAppName == "MG") {
      m_menuImage.AppendMenu(MF_STRING, ID_IMAGE_ELLIPSE, "椭圆(Ellipse)");
      m_menuImage.AppendMenu(MF_STRING, ID_IMAGE_LINE, "直线(&Line)");
      m_menuImage.AppendMenu(MF_STRING, ID_IMAGE_ARROW, "箭头(A&rrow)");
      m_menuImage.AppendMenu(MF_STRING, ID_IMAGE_POLY, "自由笔(Poly)");
      m_menuImage.AppendMenu(MF_STRING, ID_IMAGE_TEXT, "文本(&Text)");
      m_menuImage.AppendMenu(MF_STRING, ID_IMAGE_CLEAR, "擦除(Clear)");
      m_menuImage.AppendMenu(MF_STRING, ID_IMAGE_CLEAR_ALL, "清除全部(Clear All)");
    } else {
      m_menuImage.AppendMenu(MF_STRING, ID_IMAGE_REMOVE, "移除报告图像");
      m_menuImage.AppendMenu(MF_STRING, ID_IMAGE_REMOVE_ALL, "移除全部图像");
    }
  } else if (image) {
    ::DestroyMenu(image);
  }

  HMENU report = ::CreatePopupMenu();
  if (!report || !m_menuReport.Attach(report)) {
    if (report) ::DestroyMenu(report);
    return;
  }
  CMenu& m = m_menuReport;
  if (program.cmdInfo.nEMReport > 0) m.AppendMenu(MF_STRING, ID_REPORT_EMERGENCY, "急诊报告");
  m.AppendMenu(MF_STRING, ID_REPORT_TEMPSAVE, "临时保存");
  m.AppendMenu(MF_STRING, ID_REPORT_COPY, "复制报告");
  m.AppendMenu(MF_STRING, ID_REPORT_PASTE, "粘贴报告");
  m.AppendMenu(MF_STRING, ID_REPORT_COPY_HISTORY, "复制历史报告");
  m.AppendMenu(MF_STRING, ID_REPORT_PASTE_HISTORY, "粘贴历史报告");
  m.AppendMenu(MF_STRING, ID_REPORT_SAVEAS, "另存报告");
  if (program.cmdInfo.nCertType > 0) {
    m.AppendMenu(MF_STRING, ID_REPORT_SIGN, "执行签名");
    m.AppendMenu(MF_STRING | (m_bAutoSign ? MF_CHECKED : MF_UNCHECKED), ID_REPORT_AUTOSIGN, "自动签名");
  }
  m.AppendMenu(MF_STRING, ID_REPORT_PREVIEW, "打印预览");
  if (program.cmdInfo.bExamNo) m.AppendMenu(MF_STRING, ID_REPORT_FAVORITE, "收藏模版");
  m.AppendMenu(MF_STRING, ID_REPORT_TRACE, "报告痕迹");
  m.AppendMenu(MF_STRING, ID_REPORT_SETTINGS, "配置参数");
  m.AppendMenu(MF_STRING, ID_REPORT_PLUGINS, "插件管理");
  if (!m_bCanEdit) {
    m.AppendMenu(MF_SEPARATOR);
    m.AppendMenu(MF_STRING, ID_REPORT_CLOSE, "关闭报告");
  }
  // The hospital-information plug-in's items (ids from 4000).
  if (program.addHisInfoMenu) program.addHisInfoMenu(m);
}

// ---- [layout] ----

void CDlgReport::RecalcLayout() {
  if (!m_hWnd) return;
  const CReportProgram& program = GetReportProgram();
  const UINT flags = SWP_FRAMECHANGED | SWP_NOZORDER;
  // R is the space still free. Each part below takes its share from it, so the order of the blocks
  // decides what docks outside what, and the report gets the rest.
  CRect R;
  GetClientRect(&R);
  CRect A(0, 0, 0, 0);

  if (m_dlgAbnormalBar.m_hWnd && program.cmdInfo.bExamNo && m_nShowMode == 0) {
    CRect own;
    m_dlgAbnormalBar.GetClientRect(&own);
    const int h = own.Height();
    // A position of 0 or less puts the bar along the bottom and takes its height from R. A
    // positive one puts it in the top row, left for 1 and otherwise right, where it shares the row
    // with the button bar; R then keeps its height here.
    if (program.nAbnormalPosition <= 0) {
      A = CRect(5, R.bottom - h, R.right, R.bottom);
      R.bottom -= h;
    } else {
      const int w = program.nAbnormalWidth > 0 ? program.nAbnormalWidth : 100;
      const int x = program.nAbnormalPosition == 1 ? 5 : R.right - w;
      A = CRect(x, R.top, x + w, R.top + h);
    }
    m_dlgAbnormalBar.SetWindowPos(nullptr, A.left, A.top, A.Width(), A.Height(), flags);
  }

  if (m_dlgButtonBar.m_hWnd && m_nShowMode != 1) {
    CRect own;
    m_dlgButtonBar.GetClientRect(&own);
    const int hb = own.Height();
    // With R 1000 wide and the abnormal bar 300 wide, position 2 gives the buttons 1000 - 300 - 5
    // = 695 pixels from x 5, and position 1 the same width from x 305. When the abnormal bar was
    // not laid out, A is empty and nothing is taken off for it.
    int x = 5, w = R.Width() - 5;
    if (program.nAbnormalPosition == 2) {
      w = R.Width() - A.Width() - 5;
    } else if (program.nAbnormalPosition == 1) {
      x = A.Width() + 5;
      w = R.Width() - A.Width() - 5;
    }
    m_dlgButtonBar.SetWindowPos(nullptr, x, R.top, w, hb, flags);
    m_dlgButtonBar.ShowWindow(SW_SHOW);
    R.top += hb;
  }

  // The plug-in panels dock around the report; what they leave is the report's.
  R = LayoutToolBoxes(R);

  if (m_nPrintImg > 0) {
    if (m_viewer.m_hWnd) m_viewer.SetWindowPos(nullptr, R.left, R.top, m_nViewerWidth, R.Height(), flags);
    // The 4 extra pixels leave a strip of the page's own window between viewer and report: with a
    // viewer 200 wide the remaining space starts 204 further right.
    R.left += m_nViewerWidth + 4;
  }

  if (m_pReportCtrl) {
    if (m_pReportCtrl->m_hWnd)
      m_pReportCtrl->SetWindowPos(nullptr, R.left + 5, R.top, R.Width() - 10, R.Height(), flags);
  } else if (m_pHtmlView && m_pHtmlView->m_hWnd) {
    m_pHtmlView->SetWindowPos(&wndTop, R.left + 5, R.top, R.Width() - 10, R.Height(), SWP_FRAMECHANGED);
  }
}

void CDlgReport::SetShowMode(int nMode) {
  // The mode is stored first because RecalcLayout reads it. Mode 1 hides both bars, and their rows
  // then go to the report.
  m_nShowMode = nMode;
  const int show = nMode == 1 ? SW_HIDE : SW_SHOW;
  if (m_dlgButtonBar.m_hWnd) m_dlgButtonBar.ShowWindow(show);
  if (m_dlgAbnormalBar.m_hWnd && GetReportProgram().cmdInfo.bExamNo) m_dlgAbnormalBar.ShowWindow(show);
  RecalcLayout();
}

// ---- [messages] ----

BEGIN_EVENTSINK_MAP(CDlgReport, CDialog)
ON_EVENT(CDlgReport, IDC_REPORT_VIEWER, 1, OnViewerToolBoxClick, VTS_I4 VTS_BSTR)
END_EVENTSINK_MAP()

void CDlgReport::OnViewerToolBoxClick(long nFunction, LPCTSTR pszParam) {
  // Other function numbers from the viewer are ignored, and a null parameter is passed on as an
  // empty text.
  if (nFunction == kViewerActiveImageChanged) ShowPrintImagePage(pszParam ? pszParam : "");
}

void CDlgReport::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  // Every size change lays out the whole page anew, since the space for the report depends on all
  // the bars and panels before it.
  if (m_hWnd) RecalcLayout();
}

void CDlgReport::OnShowWindow(BOOL show, UINT status) {
  CDialog::OnShowWindow(show, status);
  if (show && m_dlgButtonBar.m_hWnd) m_dlgButtonBar.RefreshTransparent();
}

void CDlgReport::OnTimer(UINT_PTR id) {
  if (id == kSaveDelayTimer) {
    // The save delay is over: save and temporary save follow the rights again.
    KillTimer(kSaveDelayTimer);
    m_nSaveDelay = 0;
    if (m_dlgButtonBar.m_hWnd) {
      if (CWnd* save = m_dlgButtonBar.GetDlgItem(IDC_BTN_SAVE)) save->EnableWindow(CanSave());
      if (CWnd* temp = m_dlgButtonBar.GetDlgItem(IDC_BTN_TEMPSAVE)) temp->EnableWindow(!m_bReadOnly);
    }
    return;
  }
  // OnPageTimer is asked first; the base class gets only the timers that it does not claim.
  if (OnPageTimer(id)) return;
  CDialog::OnTimer(id);
}

void CDlgReport::ChangeViewerWidth(int nDelta) {
  CRect rc;
  GetClientRect(&rc);
  int width = m_nViewerWidth + nDelta;
  // The lower limit works only when narrowing and the upper one only when widening. On a page 1000
  // wide, 55 - 10 is raised to 50 and 795 + 10 is cut to 800, four fifths of the page. The new
  // width goes into the profile at each step.
  if (nDelta < 0) width = std::max(width, 50);
  if (nDelta > 0) width = std::min(width, (int)(rc.Width() * 0.8));
  m_nViewerWidth = width;
  base::WriteProfileInt("RPT", "VqToolBoxWidth", m_nViewerWidth);
  RecalcLayout();
}

void CDlgReport::OnLButtonDown(UINT flags, CPoint pt) {
  // The page gets this press only where no child window covers it, such as the strip between
  // viewer and report. A left press narrows the viewer by 10 pixels, a right press widens it by
  // 10.
  if (m_nPrintImg > 0) ChangeViewerWidth(-10);
  CDialog::OnLButtonDown(flags, pt);
}

void CDlgReport::OnRButtonDown(UINT flags, CPoint pt) {
  if (m_nPrintImg > 0) ChangeViewerWidth(10);
  CDialog::OnRButtonDown(flags, pt);
}

BOOL CDlgReport::OnEraseBkgnd(CDC* pDC) {
  if (!pDC) return FALSE;
  CRect rc;
  GetClientRect(&rc);
  pDC->FillSolidRect(&rc, GetReportProgram().crDialogBack);
  return TRUE;
}

LRESULT CDlgReport::OnItemFocus(WPARAM itemId, LPARAM) {
  // A negative id is ignored, so the item that had the focus last stays the target for inserted
  // text.
  if ((int)itemId < 0) return 0;
  m_nFocusItem = (int)itemId;
  CReportItem* item = nullptr;
  if (m_pReportCtrl && m_pReportCtrl->GetItem((UINT)itemId, item) && item && item->m_nType == itEdit &&
      item->m_pWnd && item->m_pWnd->m_hWnd) {
    CString text;
    item->m_pWnd->GetWindowText(text);
    // A box that holds nothing but blanks gets them all selected, so that the first input replaces
    // them. A box with real text keeps its selection.
    text.TrimLeft();
    if (text.IsEmpty())
      if (CRichEditCtrl* edit = dynamic_cast<CRichEditCtrl*>(item->m_pWnd)) edit->SetSel(0, -1);
  }
  // The abnormal bar raises this flag when its memo is clicked, and GetTextTarget asks for it
  // first. It must fall here, or text meant for a report item would go on into the memo.
  if (m_dlgAbnormalBar.m_hWnd) m_dlgAbnormalBar.m_bMemoTarget = FALSE;
  return 0;
}

LRESULT CDlgReport::OnCopyData(const COPYDATASTRUCT* pcds) {
  // Only data marked 5 belongs to this page; other copy data goes to the default handling.
  if (!pcds || pcds->dwData != 5) return Default();
  if (!pcds->lpData || pcds->cbData == 0) return 0;
  const CReportProgram& program = GetReportProgram();
  if (!program.addReportImages) return 0;
  // The block need not end with a null character, so the length is limited by cbData and nothing
  // beyond the received bytes is read.
  const CString text((LPCTSTR)pcds->lpData, (int)strnlen((LPCTSTR)pcds->lpData, pcds->cbData));
  if (text.IsEmpty()) return 0;
  return program.addReportImages(text, this);
}

void CDlgReport::OnDropFiles(HDROP hDrop) {
  const CReportProgram& program = GetReportProgram();
  // Dropped files are loaded only when the program was started without bExamNo and the page has a
  // canvas, and only those ending in .rpt in upper or lower case.
  if (!program.cmdInfo.bExamNo && m_pReportCtrl && m_pReportCtrl->m_hWnd) {
    const UINT count = DragQueryFile(hDrop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
      char path[512 + 1] = "";
      // A longer path would be cut into the name of another file.
      if (DragQueryFile(hDrop, i, nullptr, 0) > 512 || !DragQueryFile(hDrop, i, path, sizeof path)) continue;
      CString ext = PathFindExtension(path);
      ext.MakeLower();
      if (ext == ".rpt") m_pReportCtrl->LoadReport(path, FALSE);
    }
  }
  // The drop handle is released on every path, also when the files were ignored, as its memory is
  // freed only by this call.
  DragFinish(hDrop);
}

LRESULT CDlgReport::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_REPORT_ITEM_FOCUS:
      return OnItemFocus(wParam, lParam);
    case WM_COPYDATA:
      return OnCopyData((const COPYDATASTRUCT*)lParam);
    case WM_INSERT_TEMPLATE:
      return OnInsertTemplate(wParam, lParam);
    case WM_REPORT_ITEM_MESSAGE:
      return OnItemMessage(wParam, lParam);
    case WM_HTMLVIEW_DOFUN:
      return OnDoFun(wParam, lParam);
    case WM_DROPFILES:
      OnDropFiles((HDROP)wParam);
      return 0;
    case CDicomWnd::WM_DICOMWND_OVERLAY_CHANGED:
      // Marks drawn on a report picture are saved with it, so closing must offer to save them.
      if (!m_bReadOnly) SetModified(TRUE);
      return 0;
  }
  return CDialog::WindowProc(msg, wParam, lParam);
}

void CDlgReport::OnSpecialChar(int n) {
  // The numbers follow the button ids from IDC_SPECIAL_CHAR_FIRST: 0 is the settings button, and
  // the characters start at 1.
  if (n == 0) {
    OnSpecialCharSettings();
    return;
  }
  InsertSpecialChar(n);
}

CRichEditCtrl* CDlgReport::GetTextTarget(BOOL& bMemo) {
  bMemo = FALSE;
  // The memo comes first while its flag is set; otherwise the target is the item that had the
  // focus last, if it is an edit item. Null means that there is nowhere to put text, and
  // InsertReportDesc then does nothing.
  if (m_dlgAbnormalBar.m_hWnd && m_dlgAbnormalBar.m_bMemoTarget && m_dlgAbnormalBar.m_editMemo.m_hWnd) {
    bMemo = TRUE;
    return &m_dlgAbnormalBar.m_editMemo;
  }
  CReportItem* item = nullptr;
  if (m_pReportCtrl && m_nFocusItem >= 0 && m_pReportCtrl->GetItem((UINT)m_nFocusItem, item) && item &&
      item->m_nType == itEdit)
    return dynamic_cast<CRichEditCtrl*>(item->m_pWnd);
  return nullptr;
}

void CDlgReport::InsertReportDesc(const CString& strText) {
  BOOL memo = FALSE;
  CRichEditCtrl* target = GetTextTarget(memo);
  if (!target || !target->m_hWnd) return;
  if (memo) {
    CString current;
    target->GetWindowText(current);
    current.TrimLeft();
    // A memo with only blanks is selected whole, so the inserted text replaces them. For report
    // items OnItemFocus has already done this when they got the focus.
    if (current.IsEmpty()) target->SetSel(0, -1);
  }
  target->ReplaceSel(strText, TRUE);
  m_bModified = TRUE;
}

CString CDlgReport::GetReportCaption() const {
  ExamKeptValues values;
  values.strName = m_strPatName;
  values.strPatientLocalId = m_strPatLocalId;
  values.strSignId = m_strSignId;
  values.nPrintImg = m_nPrintImg;
  // The leading :: picks the free function; without it the name would find this method. The
  // wrappers LoadReportStyle and GetReportModeIndex below need it for the same reason.
  return ::GetReportCaption(values);
}

void CDlgReport::SetSignId(const CString& strSignId) {
  m_strSignId = strSignId;
  // The caption is built from the kept values, the sign id among them, so it is set again whenever
  // that id changes.
  if (m_pCaptionWnd && m_pCaptionWnd->m_hWnd) m_pCaptionWnd->SetWindowText(GetReportCaption());
}

void CDlgReport::OnSpecialCharSettings() {
  CReportProgram& program = GetReportProgram();
  CDlgSpecialChar dlg(this);
  dlg.m_strChars = program.strSpecialChars;
  dlg.m_nWidth = (UINT)program.nSpecialCharWidth;
  dlg.m_nHeight = (UINT)program.nSpecialCharHeight;
  dlg.m_nMaxCols = (UINT)program.nSpecialCharMaxCols;
  dlg.m_nRelativeTop = program.nSpecialCharRelativeTop;
  // The dialog works on its own copies of the settings, so leaving it without OK changes nothing
  // in the program. OK without a change returns below before anything is saved.
  if (dlg.DoModal() != IDOK) return;
  const bool charsChanged = dlg.m_strChars != program.strSpecialChars;
  const bool sizeChanged =
      (int)dlg.m_nWidth != program.nSpecialCharWidth || (int)dlg.m_nHeight != program.nSpecialCharHeight;
  if (!charsChanged && !sizeChanged && dlg.m_nRelativeTop == program.nSpecialCharRelativeTop &&
      (int)dlg.m_nMaxCols == program.nSpecialCharMaxCols)
    return;
  program.strSpecialChars = dlg.m_strChars;
  program.nSpecialCharWidth = (int)dlg.m_nWidth;
  program.nSpecialCharHeight = (int)dlg.m_nHeight;
  program.nSpecialCharRelativeTop = dlg.m_nRelativeTop;
  program.nSpecialCharMaxCols = (int)dlg.m_nMaxCols;
  if (program.saveSpecialChars) program.saveSpecialChars();
  // FALSE keeps the settings button. This code runs while that button's click is still being
  // handled further up the call stack, and deleting it would let the click return into a freed
  // object. New characters need new buttons, while a new offset or column count only moves the old
  // ones.
  if (charsChanged)
    m_dlgButtonBar.BuildSpecialCharButtons(FALSE);
  else if (sizeChanged)
    m_dlgButtonBar.ResizeSpecialCharButtons();  // the old buttons would keep their size and overlap
  else
    m_dlgButtonBar.LayoutSpecialCharButtons();
}

// ---- [teardown] ----

void CDlgReport::OnDestroy() {
  // The flag goes up before the child windows go, since their destruction can send messages back
  // to this page.
  m_bDestroying = TRUE;
  DestroyToolBoxes();
  DeleteReportImageWndParam();
  for (stReportMode& mode : m_arrModes) {
    // Slot nMaxImgCount itself is included, so a count of 4 visits slots 0 to 4, but never beyond
    // the last of the kReportStyleCount slots.
    const int last = std::min(mode.nMaxImgCount, kReportStyleCount - 1);
    for (int i = 0; i <= last; ++i) {
      // Each surface frees itself with its window; one that fails does not stop the others.
      for (CReportCtrl** slot : {&mode.pCanvas[i], &mode.pCanvasEn[i]}) {
        try {
          if (*slot && (*slot)->m_hWnd) (*slot)->DestroyWindow();
        } catch (...) {
        }
        *slot = nullptr;
      }
    }
    try {
      if (mode.pHtmlPage && mode.pHtmlPage->m_hWnd) mode.pHtmlPage->DestroyWindow();
    } catch (...) {
    }
    mode.pHtmlPage = nullptr;
  }
  m_arrModes.clear();
  // These two pointers only borrow a surface that belongs to one of the modes. The surfaces are
  // gone by now, so the pointers are just cleared.
  m_pReportCtrl = nullptr;
  m_pHtmlView = nullptr;
  if (m_pHtmlTemplate) {
    if (m_pHtmlTemplate->m_hWnd) m_pHtmlTemplate->DestroyWindow();
    // The template page is not part of a mode; its object is deleted here by hand once its window
    // is destroyed.
    delete m_pHtmlTemplate;
    m_pHtmlTemplate = nullptr;
  }
  RemoveAllImages(m_nPrintImg == 0);
  if (m_menuImage.GetSafeHmenu()) m_menuImage.DestroyMenu();
  if (m_menuReport.GetSafeHmenu()) m_menuReport.DestroyMenu();
  CDialog::OnDestroy();
}

// ---- [examination] ----

BOOL CDlgReport::OpenExam(folio::XML_PARSER& xml) {
  const CReportProgram& program = GetReportProgram();
  auto logStep = [&](LPCTSTR step, DWORD& since) {
    const DWORD now = GetTickCount();
    CString line;
    line.Format("CDlgReport::OpenExam.%s Time:%dms", step, (int)(now - since));
    if (program.writeLog) program.writeLog(line);
    // since is passed by reference and moved on, so each log line gives the time of its own step
    // and not the time since opening began.
    since = now;
  };
  // With Shift held, or nSaveExamXml set, the incoming examination is saved to the temporary
  // folder before anything is taken from it. The tick count in the name keeps successive files
  // apart.
  if (IsShiftHeld() || program.nSaveExamXml) {
    const CString folder = GetQuireTempFolder();
    ::CreateDirectory(folder, nullptr);
    CString path;
    path.Format("%s\\OpenReport_%u.xml", (LPCTSTR)folder, (unsigned)GetTickCount());
    xml.Save_XML_Document(path);
  }
  xml.Go_to_Root();
  // A document without exam_master is refused here, while the report shown is still untouched.
  if (!xml.Go_to_Child("exam_master", 1)) return FALSE;
  DWORD since = GetTickCount();
  m_nSaveDelay = 0;
  const CString text = xml.Get_XML();
  // The kept text is emptied before filling and set again only after it worked, so a failed
  // opening never leaves its text here. From the next line on the page works with its own
  // document, parsed from text, and no longer with the caller's.
  m_strOpenedXml.Empty();
  m_xmlExam.Load_XML(text);
  CString error;
  // A report that cannot be filled (no canvas, or a style without edit boxes) is not opened: the
  // caller answers the failure instead of showing a blank page as the examination's report.
  // An examination that names a report mode of its own (info RPTModeDir) gets that mode's style
  // here when the style shown cannot take it; its images choose the final style afterwards.
  BOOL styleChanged = FALSE;
  // The order of the conditions matters: fill, and only if that fails choose a style; fill a
  // second time only if the style really changed, since the same style would fail again. The
  // second failure ends the opening.
  if (!SetValue(&m_xmlExam, error) &&
      (!ChooseReportStyle(0, 0, styleChanged) || !styleChanged || !SetValue(&m_xmlExam, error))) {
    if (program.writeLog) program.writeLog("CDlgReport::OpenExam " + error);
    return FALSE;
  }
  logStep("SetValue", since);
  m_strOpenedXml = text;
  LoadTemplateUrl(&m_xmlExam);
  // SetValue has loaded the rights by now, which must come before the buttons are set from them.
  SetBTNStatus(TRUE, TRUE, nullptr);
  // The examination's images go into the picture slots; the viewer learns where to send more.
  m_bImagesChanged = FALSE;
  ShowReportImage(nullptr, TRUE, FALSE);
  WriteReportImageWndParam();
  // The mark is cleared after the filling and the images, so that opening a report does not itself
  // count as a change.
  SetModified(FALSE);
  logStep("SetBTNStatus", since);
  SetTimer(kPluginReportTimer, 500, nullptr);
  return TRUE;
}

void CDlgReport::LoadRights(folio::XML_PARSER& xml) {
  const ExamRights rights = LoadExamRights(xml);
  // The page's own m_bCanEdit overrules the examination: without it the report is read-only
  // whatever the rights say.
  m_bReadOnly = rights.bReadOnly || !m_bCanEdit;
  m_bVerified = rights.bVerified;
  m_bAffirmed = rights.bAffirmed;
  m_bCanVerify = rights.bCanVerify;
  m_bCanAffirm = rights.bCanAffirm;
  m_bCanReadPatientInfo = rights.bCanReadPatientInfo;
  m_bCanPrint = rights.bCanPrint;
  m_bCanSaveFirst = rights.bCanSaveFirst;
  m_bCanSaveVerify = rights.bCanSaveVerify;
  m_bCanSaveAffirm = rights.bCanSaveAffirm;
  m_bUserCert = rights.bHasCert;
  m_strTemplateUrl = GetExamValue(xml, "info", "TemplateUrl");
}

BOOL CDlgReport::SetValue(folio::XML_PARSER* pXml, CString& strError) {
  if (!pXml) return FALSE;
  const CReportProgram& program = GetReportProgram();
  ExamReadSettings read;
  read.nGrantMode = program.nGrantMode;
  read.nLimitPrint = program.nLimitPrint;
  const ExamKeptValues kept = ReadExamKeptValues(*pXml, read);
  m_strExamNo = kept.strExamNo;
  m_strPatName = kept.strName;
  m_strPatLocalId = kept.strPatientLocalId;
  m_strPatId = kept.strPatientId;
  m_strExamClass = kept.strExamClass;
  m_strExamSubClass = kept.strExamSubClass;
  m_strPatSex = kept.strSex;
  m_strSignId = kept.strSignId;
  m_strPrinterName = kept.strPrinterName;
  m_strTip = kept.strTip;
  m_nMergePrint = kept.nMergePrint;
  m_nPrintImg = kept.nPrintImg;
  m_nMultiSign = kept.nMultiSign;
  m_bPrinted = kept.bPrinted;
  m_bEmergency = kept.bEmergency;
  SetSignId(kept.strSignId);
  // The rights must be loaded before the filling below, which gets m_bReadOnly as a parameter.
  LoadRights(*pXml);
  // The result stays FALSE when there is neither a canvas nor a page; strError then names the
  // reason, and OpenExam logs it and refuses the examination.
  BOOL filled = FALSE;
  if (m_pReportCtrl) {
    ReportFillSettings fill;
    fill.bBirthAsAge = program.nBirthAsAge;
    fill.bReportUseExamItemShort = program.nReportUseExamItemShort;
    fill.strReportExamItemShortDict = program.strReportExamItemShortDict;
    // A name given by the examination goes before the one from the program's start, even when it
    // is empty, since bHasAppName asks only whether it is there.
    fill.strAppName = kept.bHasAppName ? kept.strAppName : program.cmdInfo.strAppName;
    filled = FillReportFromExam(*m_pReportCtrl, *pXml, fill, m_bReadOnly, m_strExamItems, strError);
  } else if (m_pHtmlView) {
    // The report page fills itself from the examination's JSON (once it has loaded).
    m_pCurXml = pXml;
    filled = SetJsonData(pXml) != 0;
  } else {
    strError = "no report canvas";
  }
  if (program.cmdInfo.bExamNo) AbnormalState(pXml, FALSE);
  // Only the pointer is kept, so the document must live on after this call. OpenExam passes the
  // member m_xmlExam, and ClearReport sets the pointer back to null.
  m_pCurXml = pXml;
  return filled;
}

void CDlgReport::GetExamClass(CString& strClass, CString& strSubClass) const {
  strClass = m_strExamClass;
  strSubClass = m_strExamSubClass;
}

void CDlgReport::ClearReport() {
  // A read-only report is left as it is: the return comes before the boxes, the images or the kept
  // document are touched.
  if (m_bReadOnly) return;
  DeleteReportImageWndParam();
  const BOOL started = GetReportProgram().cmdInfo.bExamNo;
  if (started) {
    if (m_hWnd) SetBTNStatus(0, TRUE, nullptr);
    if (m_dlgAbnormalBar.m_hWnd) {
      m_dlgAbnormalBar.SetAbnormal(0);
      if (m_dlgAbnormalBar.m_editMemo.m_hWnd) m_dlgAbnormalBar.m_editMemo.SetWindowText("");
    }
  }
  // The canvas is tested in the loop condition, so with an HTML page the loop is passed over while
  // the images and the kept document are still cleared.
  for (int i = 0; m_pReportCtrl && i < m_pReportCtrl->GetItemCount(); ++i) {
    CReportItem* item = nullptr;
    if (!m_pReportCtrl->GetItemByIndex(i, item) || !item) continue;
    if (item->m_nType == itEdit) {
      CMyRichEditCtrl* edit = dynamic_cast<CMyRichEditCtrl*>(item->m_pWnd);
      // A program started for an examination keeps the boxes that show the examination itself.
      if (!edit || !edit->m_hWnd || (started && item->m_strName.Find("exam_report.") < 0)) continue;
      edit->SetWindowText("");
      edit->SendMessage(EM_SETBKGNDCOLOR, 0, (LPARAM)RGB(0xDC, 0xDC, 0xDC));
      edit->SetIsReadOnly(FALSE);
    } else if (item->m_nType == itPicture) {
      CDicomWnd* picture = dynamic_cast<CDicomWnd*>(item->m_pWnd);
      if (!picture || !picture->m_hWnd) continue;
      // The cast names the overload that takes an image object; a null image empties the picture
      // before it is hidden.
      picture->SetImage((CDcmImage*)nullptr);
      if (picture->IsWindowVisible()) picture->Invalidate();
      picture->ShowWindow(SW_HIDE);
    }
  }
  RemoveAllImages(TRUE);
  m_strOpenedXml.Empty();
  m_xmlExam.Reset_XML_Document();
  m_pCurXml = nullptr;
  // The mark is cleared at the end, so that emptying the boxes above does not count as a change to
  // the report.
  m_bModified = FALSE;
}

BOOL CDlgReport::SaveReportToXml(folio::XML_PARSER* pXml, BOOL bTextFormat, BOOL bWithImages) {
  // Without a document the report is written into the page's own m_xmlExam, the one OpenExam
  // loaded.
  if (!pXml) pXml = &m_xmlExam;
  if (!m_pReportCtrl && !m_pHtmlView) return FALSE;
  if (bWithImages) CollectImageNotes();
  ReportCollectOptions options;
  options.bTextFormat = bTextFormat;
  options.bTempSave = m_bTempSave;
  // The flag is up only while the report is read and written. It is lowered at the single exit
  // below, so a return added in between would leave it set.
  m_bSaving = TRUE;
  const BOOL collected =
      m_pReportCtrl ? CollectReportToExam(*m_pReportCtrl, *pXml, options) : GetJsonData(pXml) != 0;
  // The abnormal state, the images and the flags are written only after the text was collected.
  // When that fails none of them is added, and the caller gets FALSE.
  if (collected && GetReportProgram().cmdInfo.bExamNo) AbnormalState(pXml, TRUE);
  if (collected && bWithImages) SaveReportImages(*pXml);
  if (collected) {
    ExamInfoFlags flags;
    if (m_dlgButtonBar.m_hWnd) {
      // The flags come from the boxes as they are ticked now, not from m_bVerified and
      // m_bAffirmed, which hold the state the examination was opened with. Without a button bar
      // they keep their defaults.
      flags.bVerified = m_dlgButtonBar.IsDlgButtonChecked(IDC_BTN_VERIFY) == BST_CHECKED;
      flags.bAffirmed = m_dlgButtonBar.IsDlgButtonChecked(IDC_BTN_AFFIRM) == BST_CHECKED;
    }
    flags.bChangeImage = m_bImagesChanged;
    flags.bChangeReport = IsModify(FALSE);
    flags.bTempSave = m_bTempSave;
    if (IsShiftHeld()) flags.strDebugFolder = GetQuireTempFolder();
    WriteExamInfoFlags(*pXml, flags);
  }
  m_bSaving = FALSE;
  return collected;
}

BOOL CDlgReport::LoadReportStyle(stReportMode& mode) {
  const CReportProgram& program = GetReportProgram();
  ReportStyleTarget target;
  target.pCanvas = m_pReportCtrl;
  target.strStyleDir = m_strStyleDir;
  target.bUseEnglishStyle = program.nUseEnglishStyle;
  target.bExamNo = program.cmdInfo.bExamNo;
  target.bAllowHtmlStyle = m_bAllowHtmlStyle;
  target.nStyleIndex = m_nStyleIndex;
  // The way to load an HTML page is given only when there is no canvas; with a canvas the style
  // goes into target.pCanvas.
  if (!m_pReportCtrl && m_pHtmlView)
    target.navigateHtml = [this](const CString& path) { return NavigateHtmlPage(path); };
  CString tip, message;
  const BOOL loaded = ::LoadReportStyle(mode, target, m_strStylePath, tip, message);
  // An empty tip leaves the earlier one standing. A message is shown whether or not the style was
  // loaded, so callers need not report it again.
  if (!tip.IsEmpty()) m_strTip = tip;
  if (!message.IsEmpty()) MessageBox(message, nullptr, MB_OK);
  return loaded;
}

int CDlgReport::GetReportModeIndex(const CString& strDir) {
  return ::GetReportModeIndex(m_arrModes, strDir, GetReportProgram().strAppPath);
}

void CDlgReport::DeleteReportImageWndParam() {
  // The name is emptied after deletion, so a further call does nothing; ClearReport and OnDestroy
  // can both call this without regard to each other.
  if (m_strWndParamFile.IsEmpty()) return;
  ::DeleteFile(m_strWndParamFile);
  m_strWndParamFile.Empty();
}
