// CMainFrame's structured-report switch and its "HtmlTemplate.htm" page window, in which
// structured template texts are shown as an HTML form.
#include "MainFrame.h"

#include "ReportSettings.h"
#include "ScrivoView.h"

#include <editor/HtmlFormMaker.h>
#include <editor/StructuredMode.h>

#include <base/AppProfile.h>
#include <base/FileSystem.h>

#ifdef SCRIVO_HTML_PAGES
#include <editor/html/DlgHtmlView.h>
#include <controls/DialogTemplate.h>
#endif

#include <cstdio>

namespace {
// The line goes in as the argument of "%s", not as the format, because names and folders in it may
// contain a percent sign.
void LogLine(const CString& line) {
  if (CReportSettings* app = GetReportSettings()) app->WriteLogF("%s", (LPCTSTR)line);
}
}  // namespace

// Switches the open report in place: the current edits are written to the document, the mode is
// set on it, and the same document is then opened again. Returns FALSE without a view or where the
// document does not allow the mode, and otherwise TRUE or the result of OpenExam.
BOOL CMainFrame::ShowSRMode(const CString& strName, const CString& strDir) {
  CString line;
  line.Format("CMainFrame::ShowSRMode(strName=%s,strDir=%s) Begin", (LPCTSTR)strName, (LPCTSTR)strDir);
  LogLine(line);
  CScrivoView* view = GetReportView();
  if (!view) return FALSE;
  CDlgReport& report = view->m_dlgReport;
  folio::XML_PARSER& doc = report.m_xmlExam;
  if (!StructuredModeAllowed(doc)) {
    line.Format("CMainFrame::ShowSRMode(strName=%s,strDir=%s):不支持strURLDir为空的模式", (LPCTSTR)strName,
                (LPCTSTR)strDir);
    LogLine(line);
    return FALSE;
  }
  // The edits so far go into the document, so that they survive the reopening.
  report.SaveReportToXml(&doc, TRUE, FALSE);
  // An unchanged mode needs no reopening, so the page stays as it is.
  if (SetStructuredMode(doc, strName, strDir) == kStructuredModeUnchanged) return TRUE;
  // Mode 3 makes OpenExam work on the document already in memory. It skips loading, decryption and
  // the cache check, and ignores the empty text.
  return OpenExam("", 3);
}

#ifdef SCRIVO_HTML_PAGES

void CMainFrame::CreateHtmlTemplateWindow() {
  CReportSettings* app = GetReportSettings();
  CWnd* frame = FrameWnd();
  // An existing page is kept, so a second call does nothing.
  if (!app || !frame || m_pHtmlTemplate) return;
  const CString path = app->m_strAppPath + "\\HtmlTemplate.htm";
  if (GetFileAttributes(path) == INVALID_FILE_ATTRIBUTES) return;
  // Dialog 203's frame (caption, system menu, sizing border) around the child page class.
  if (!ui::FindDialogTemplate(IDD_HTML_TEMPLATE))
    ui::RegisterDialogTemplate(IDD_HTML_TEMPLATE, CDlgHtmlTemplate::Template());
  auto* page = new CDlgHtmlView(frame);
  // Until m_pHtmlTemplate is set at the end, this method owns the page and must delete it on
  // failure.
  if (!page->Create(IDD_HTML_TEMPLATE, frame)) {
    delete page;
    return;
  }
  page->ModifyStyle(WS_CHILD, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME);
  page->SetWindowText("报告编辑");
  page->ShowWindow(SW_HIDE);
  // Its commands come here as page commands for the main report (as message 3037 does).
  page->m_pScriptTarget = frame;
  page->Navigate(path);
  page->SetWindowPos(nullptr, 0, 0, 500, 400, SWP_NOZORDER | SWP_NOACTIVATE);
  page->CenterWindow();
  const CString pos = base::GetProfileString("Template", "WindowPos", "");
  CRect rc;
  // "(100,80,700,560)" has its centre at (400,320). It is used only if that point lies inside the
  // frame's rectangle, otherwise the centred 500 by 400 window stays.
  if (sscanf(pos, "(%d,%d,%d,%d)", &rc.left, &rc.top, &rc.right, &rc.bottom) == 4 && !rc.IsRectEmpty()) {
    CRect frameRect;
    frame->GetWindowRect(&frameRect);
    if (frameRect.PtInRect(rc.CenterPoint())) page->MoveWindow(&rc);
  }
  m_pHtmlTemplate = page;
}

// Builds one form per text and hands all of them to the page's script, whose answer is returned.
// Without a page the result is empty.
CString CMainFrame::DoShow(const CString& strPara, const CString& strDesc, const CString& strImpr,
                           const CString& strExtra) {
  auto* page = dynamic_cast<CDlgHtmlView*>(m_pHtmlTemplate);
  if (!page || !page->GetSafeHwnd()) return CString();
  CHtmlFormMaker maker;
  const CString para = maker.BuildForm(strPara, "Para");
  const CString desc = maker.BuildForm(strDesc, "Desc");
  const CString impr = maker.BuildForm(strImpr, "Impr");
  CString answer;
  page->CallJScript("DoShow", {para, desc, impr, strExtra}, &answer);
  page->ShowWindow(SW_SHOW);
  return answer;
}

// Called on WM_DESTROY and again from the frame's destructor. Clearing the pointer makes the
// second call do nothing.
void CMainFrame::DestroyHtmlTemplateWindow() {
  if (!m_pHtmlTemplate) return;
  if (m_pHtmlTemplate->GetSafeHwnd()) m_pHtmlTemplate->DestroyWindow();
  delete m_pHtmlTemplate;
  m_pHtmlTemplate = nullptr;
}

#else

// Without SCRIVO_HTML_PAGES these stubs let the callers stay free of conditions, and DoShow
// answers as if there were no page.
void CMainFrame::CreateHtmlTemplateWindow() {}
CString CMainFrame::DoShow(const CString&, const CString&, const CString&, const CString&) {
  return CString();
}
void CMainFrame::DestroyHtmlTemplateWindow() {}

#endif
