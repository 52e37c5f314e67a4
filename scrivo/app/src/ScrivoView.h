// CScrivoView: the client area of the main frame: the template pane on the left and the tab
// container of report pages on the right, divided by a pane splitter. Tab 0 is the main report
// page; further tabs are reference reports owned by the container. A hidden page serves
// preview and file output.
#pragma once

#include <editor/DlgReport.h>

#include <widgets/LemTabView.h>
#include <widgets/PaneSplitter.h>

#include <ui/CWinApp.h>

const UINT WM_SPLITTER_MOVED = 5144;

class CScrivoView : public CView {
 public:
  CScrivoView();
  ~CScrivoView() override;

  BOOL OpenExamXml(folio::XML_PARSER& xml);
  // The template pane: shown or hidden; made on first show. The template dialog proper takes
  // the place of this pane's window.
  void ShowTemplate(BOOL bShow);
  virtual void RecalcLayout();
  int FindReportTab(CDlgReport* pReport, TabPage* pTab = nullptr);
  int FindExamTabByKey(const CString& strKey, TabPage* pTab = nullptr, int nMode = 0);
  CWnd* SetTabCaption(int nIndex, const CString& strText);
  BOOL CloseReportTab(CDlgReport* pReport);
  int AddReferenceReport(TabPage* pTab);
  void CloseExtraTabs();
  void SetTip(const CString& strTip);
  // The show mode (the report control's): 1 shows the main report page directly in the view,
  // without the tab container, and the page without its bars; any other value puts the page
  // back into the tab container and shows both. The page gets the same mode. Returns the mode.
  int SetShowMode(int nMode);
  int GetShowMode() const { return m_nShowMode; }
  CDlgReport* GetAuxReport();
  CDlgReport* GetActiveReport();
  BOOL IsTemplateShown() const;

  CLemTabView m_tabView;
  CDlgReport m_dlgReport;
  CDlgReport* m_pAuxReport = nullptr;
  CPaneSplitter m_splitter;
  CDialog* m_pTemplatePane = nullptr;
  // The template pane sits in this view's left pane (the report program). FALSE: the window
  // around the view places it (the report control); the view's tabs then fill the view, and
  // showing the pane asks the frame.
  BOOL m_bPlacesTemplatePane = TRUE;
  int m_nShowMode = 0;

 protected:
  int OnCreate(LPCREATESTRUCT cs) override;
  void OnSize(UINT type, int cx, int cy) override;
  BOOL OnEraseBkgnd(CDC* dc) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};
