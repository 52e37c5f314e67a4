// The report dialog's HTML pages: the report page of an HTML edit style (the examination handed
// to it and read back as JSON, templates passed on) and the structured-template window.
#include <editor/DlgReport.h>

#include <editor/ExamDocument.h>
#include <editor/ReportProgram.h>
#include <editor/html/DlgHtmlView.h>
#include <editor/html/ReportPages.h>

namespace {

// Gives null for no dialog as well as for one of another class, so the callers need a single
// check.
CDlgHtmlView* ReportPage(CDialog* pDialog) { return dynamic_cast<CDlgHtmlView*>(pDialog); }

}  // namespace

CDialog* CDlgReport::MakeHtmlPage() {
  auto* page = new CDlgHtmlView(this);
  // The page frees itself in PostNcDestroy once its window goes, so nobody else may delete it
  // after a successful Create.
  page->m_bAutoDelete = 1;
  if (!page->Create(IDD_HTML_VIEW, this)) {
    delete page;
    return nullptr;
  }
  // The page's commands reach this dialog (message 2114).
  page->m_pScriptTarget = this;
  return page;
}

BOOL CDlgReport::NavigateHtmlPage(const CString& strPath) {
  CDlgHtmlView* page = ReportPage(m_pHtmlView);
  return page ? page->Navigate(strPath) : FALSE;
}

// Returns 0 only when there is no page to hand the data to; waiting and failing both count as
// handled.
int CDlgReport::SetJsonData(folio::XML_PARSER* pXml) {
  CDlgHtmlView* page = ReportPage(m_pHtmlView);
  CString message;
  switch (SetPageJsonData(page, pXml, m_bReadOnly, message)) {
    case kReportPageNone:
      return 0;
    case kReportPageNotLoaded:
      // The page is still loading, so a 100 ms timer is started instead of blocking the dialog
      // here.
      SetTimer(kPageDataTimer, 100, nullptr);
      return 1;
    case kReportPageFailed:
      MessageBox(message, nullptr, MB_OK);
      return 1;
    case kReportPageDone:
      break;
  }
  return 1;
}

// The flag guards against re-entry: while the page is being read, a nested call returns 1 at once
// and OnTemplate drops its text. It must be cleared before the message box, which runs its own
// message loop.
int CDlgReport::GetJsonData(folio::XML_PARSER* pXml) {
  if (m_bApplyingPage) return 1;
  CDlgHtmlView* page = ReportPage(m_pHtmlView);
  if (!page || !pXml) return 0;
  CString message;
  m_bApplyingPage = TRUE;
  const ReportPageResult result = GetPageJsonData(page, pXml, message);
  m_bApplyingPage = FALSE;
  if (result == kReportPageFailed) MessageBox(message, nullptr, MB_OK);
  return 1;
}

void CDlgReport::OnTemplate(const CString& strText, int n) {
  if (m_bApplyingPage) return;
  CDlgHtmlView* page = ReportPage(m_pHtmlView);
  if (!page) return;
  if (SendPageTemplate(page, strText, n) == kReportPageFailed) WriteLog("调用页面函数OnTemplate失败");
}

// Arms m_bLoadTemplateUrl for the next ShowHtmlTemplate. A read-only report ends up with an empty
// address, so the window then opens only if its caller passes one.
void CDlgReport::LoadTemplateUrl(folio::XML_PARSER* pXml) {
  m_strTemplateUrl.Empty();
  m_bLoadTemplateUrl = TRUE;
  if (m_bReadOnly) return;
  m_strTemplateUrl = GetExamValue(pXml ? *pXml : m_xmlExam, "info", "TemplateUrl");
}

// A given address wins over the stored one; with neither, no window is made.
BOOL CDlgReport::ShowHtmlTemplate(const CString& strUrl) {
  if (strUrl.IsEmpty() && m_strTemplateUrl.IsEmpty()) return FALSE;
  const CString url = strUrl.IsEmpty() ? m_strTemplateUrl : strUrl;
  auto* window = dynamic_cast<CDlgHtmlTemplate*>(m_pHtmlTemplate);
  // The object can outlive its window, in which case it is replaced. Deleting a null pointer is
  // harmless.
  if (!window || !window->m_hWnd) {
    delete window;
    window = new CDlgHtmlTemplate(this);
    if (!window->Create(IDD_HTML_TEMPLATE, this)) {
      delete window;
      m_pHtmlTemplate = nullptr;
      return FALSE;
    }
    window->CenterWindow();
    m_pHtmlTemplate = window;
  }
  window->SetScriptTarget(this);
  window->ShowWindow(SW_SHOW);
  window->BringWindowToTop();
  // Navigates once per LoadTemplateUrl. Later calls only bring the window forward, whatever
  // address they pass, so the page keeps what the user has done in it.
  if (!m_bLoadTemplateUrl) return TRUE;
  m_bLoadTemplateUrl = FALSE;
  WriteLog("m_dlgHtmTemplate.OpenURL(strOpenURL=" + url + ")");
  return window->Navigate(url);
}
