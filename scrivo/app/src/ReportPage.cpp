/*
 * Creates the report page as a child dialog without controls and keeps the key values and full XML
 * of the examination passed to OpenExam.
 */
#include "ReportPage.h"

#include <gdi/CDC.h>
#include <ui/CWinApp.h>
#include <controls/DialogTemplate.h>

CReportPage::CReportPage() : CDialog(IDD_REPORT_PAGE) {}

// The window goes while this class's overrides can still be called; in the base destructor they no
// longer could.
CReportPage::~CReportPage() {
  if (m_hWnd) DestroyWindow();
}

BOOL CReportPage::Create(CWnd* pParent, BOOL bVisible) {
  DialogTemplate dlg;
  dlg.style = WS_CHILD | (bVisible ? WS_VISIBLE : 0);
  dlg.cx = 400;
  dlg.cy = 300;
  dlg.fontFace = "宋体";
  SetTemplate(dlg);
  return CreateIndirect(dlg, pParent);
}

BOOL CReportPage::OpenExam(folio::XML_PARSER& xml) {
  xml.Go_to_Root();
  if (!xml.Go_to_Child("exam_master", 1)) return FALSE;
  m_strExamNo = xml.GetAttributeValue("exam_no", CString(), 1);
  m_strExamClass = xml.GetAttributeValue("exam_class", CString(), 1);
  m_strExamSubClass = xml.GetAttributeValue("exam_sub_class", CString(), 1);
  xml.Go_to_Root();
  // A document without info sets 0, so the previous examination's value does not linger.
  m_nPrintImg = xml.Go_to_Child("info", 1) ? xml.GetAttributeValue("PrintImg", 0, 1) : 0;
  m_strExamXml = xml.Get_XML();
  return TRUE;
}

void CReportPage::GetExamClass(CString& strClass, CString& strSubClass) const {
  strClass = m_strExamClass;
  strSubClass = m_strExamSubClass;
}

BOOL CReportPage::OnEraseBkgnd(CDC* pDC) {
  CRect rc;
  GetClientRect(&rc);
  pDC->FillSolidRect(&rc, AfxGetApp() ? AfxGetApp()->m_crDlgBack : RGB(207, 223, 229));
  return TRUE;
}
