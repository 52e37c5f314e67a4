// CReportPage: the page of a report tab as the frame and the view use it. The report dialog
// proper (the report editing window) takes this place by deriving from it; until then the
// page is an empty child dialog (resource 135) that holds the examination number and the
// examination document it was given, and reads as never modified.
#pragma once

#include <base/CString.h>
#include <controls/CDialog.h>
#include <ui/CMenu.h>
#include <xml/XML_PARSER.h>

class CScrivoView;

class CReportPage : public CDialog {
 public:
  CReportPage();
  ~CReportPage() override;

  BOOL Create(CWnd* pParent, BOOL bVisible = TRUE);
  void SetView(CScrivoView* pView) { m_pView = pView; }

  // Shows an examination document: its exam_master exam_no (and info PrintImg) are kept.
  virtual BOOL OpenExam(folio::XML_PARSER& xml);
  virtual CString GetExamNo() const { return m_strExamNo; }
  virtual int GetPrintImg() const { return m_nPrintImg; }
  virtual BOOL IsModify(BOOL) { return FALSE; }
  // Empties the report; the page still shows which examination it holds.
  virtual void ClearReport() { m_strExamXml.Empty(); }
  virtual void SetBTNStatus(BOOL, BOOL, folio::XML_PARSER*) {}
  virtual BOOL Saveas(const CString&) { return FALSE; }
  virtual CMenu* GetReportMenu() { return m_menu.GetSafeHmenu() ? &m_menu : nullptr; }
  virtual void SetCanEdit(BOOL bCanEdit) { m_bCanEdit = bCanEdit; }
  virtual void SetAllowHtmlStyle(BOOL bAllow) { m_bAllowHtmlStyle = bAllow; }
  // The examination's exam_master exam_class / exam_sub_class.
  virtual void GetExamClass(CString& strClass, CString& strSubClass) const;

  BOOL m_bReadOnly = FALSE;
  BOOL m_bCanEdit = TRUE;
  BOOL m_bAllowHtmlStyle = TRUE;

 protected:
  void OnOK() override {}
  void OnCancel() override {}
  // In the application's dialog colour (CWinApp::SetDialogBkColor).
  BOOL OnEraseBkgnd(CDC* pDC) override;

  CScrivoView* m_pView = nullptr;
  CString m_strExamNo;
  CString m_strExamXml;
  CString m_strExamClass, m_strExamSubClass;
  int m_nPrintImg = 0;
  CMenu m_menu;
};

// The dialog resource of the report page.
const UINT IDD_REPORT_PAGE = 135;
