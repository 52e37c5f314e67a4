// The two dialogs that host a CMyHtmlView as their pane: CDlgHtmlTemplate (dialog 203, a
// resizable top-level window that remembers its place and hides on close) and CDlgHtmlView
// (dialog 211, a child page that tells whether its page has completed).
#pragma once

#include <editor/html/MyHtmlView.h>

#include <controls/CDialog.h>

const UINT IDD_HTML_TEMPLATE = 203;
const UINT IDD_HTML_VIEW = 211;

class CDlgHtmlTemplate : public CDialog {
 public:
  explicit CDlgHtmlTemplate(CWnd* pParent = nullptr);

  CWnd* m_pScriptTarget = nullptr;
  CMyHtmlView* m_pView = nullptr;  // a view given beforehand is used instead of a new one
  CDocument* m_pDocument = nullptr;
  CString m_strURL;
  int m_nMinTrackWidth = 0;
  int m_nMinTrackHeight = 0;

  void SetScriptTarget(CWnd* pWnd);
  int Navigate(LPCTSTR szURL, LPCTSTR szFrame = nullptr);
  static const DialogTemplate& Template();

 protected:
  BOOL OnInitDialog() override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnGetMinMaxInfo(MINMAXINFO* info) override;
  void OnSysCommand(UINT id, LPARAM lParam) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void FitView();
};

class CDlgHtmlView : public CDialog {
 public:
  explicit CDlgHtmlView(CWnd* pParent = nullptr);

  CString m_strURL;
  CMyHtmlView* m_pView = nullptr;
  CDocument* m_pDocument = nullptr;
  int m_bAutoDelete = 0;
  int m_bPageCompleted = 0;
  CWnd* m_pScriptTarget = nullptr;  // where the page's DoFun commands go; none: they do nothing

  int Navigate(LPCTSTR szURL, LPCTSTR szFrame = nullptr);
  int CallJScript(const CString& strFunc, const std::vector<CString>& arrParams, CString* pResult = nullptr);
  static const DialogTemplate& Template();

 protected:
  BOOL OnInitDialog() override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnShowWindow(BOOL show, UINT status) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void PostNcDestroy() override;

 private:
  void FitView();
};

// Makes a trusted CMyHtmlView with a new CMyDocument as the pane (child id 0xe900) of pParent.
CMyHtmlView* CreateHtmlPane(CWnd* pParent);
