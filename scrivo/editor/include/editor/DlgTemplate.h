// CDlgTemplate: the template panel beside the report (a child dialog, resource 130). It lists the
// templates of the template database in a tree, by examination class and subclass, by owner
// ("公共": the public templates too) or by a search key, loads the children of a directory when it
// is selected, and hands a chosen template to a report page as two 3024 messages: the column
// names, then the row with the insertion mode (TemplateInsert.h).
//
// Sections of DlgTemplate.cpp: [template] the resource; [open] opening and the class lists;
// [load] InitTemplate and the children of directories; [rows] kind colours, tooltips, plain
// texts; [insert] AddTemplate and the insertions for page scripts; [select] classes and
// subclasses by name; [ui] search box, handlers, tree style and layout.
//
// Every value that goes into a query (class, subclass, desc_item, user, search key) is a bound
// parameter (shell/TemplateQuery.h). Settings and the program's services come from
// GetReportProgram(). UI thread only.
#pragma once

#include <editor/DBRow.h>
#include <editor/TemplateTree.h>

#include <controls/CButton.h>
#include <controls/CComboBox.h>
#include <controls/CDialog.h>
#include <controls/CEdit.h>
#include <gdi/CFont.h>
#include <shell/AdoDatabase.h>

#include <memory>
#include <vector>

struct stTemplateQuery;

const UINT IDD_TEMPLATE = 130;
const UINT IDC_TEMPLATE_GROUP = 100;
const UINT IDC_TEMPLATE_SUBCLASS_LABEL = 1000;
const UINT IDC_TEMPLATE_SUBCLASS = 1001;
const UINT IDC_TEMPLATE_INSERT_MODE = 1002;
const UINT IDC_TEMPLATE_TREE = 1003;
const UINT IDC_TEMPLATE_CLASS_LABEL = 1004;
const UINT IDC_TEMPLATE_CLASS = 1005;
const UINT IDC_TEMPLATE_PUBLIC = 1021;
const UINT IDC_TEMPLATE_SEARCH = 1031;
// Tree -> panel: wParam the tree item, lParam a CString* to fill with its tooltip.
const UINT WM_TEMPLATE_TIP = 0xBD7;  // 3031
// Selects the search text 10 ms after the box takes the focus.
const UINT_PTR kSearchSelectTimer = 3;

// Show types of AddTemplate.
enum {
  kShowInsert = 0,    // a user's choice in the tree
  kShowForm = 1,      // a structured template opens as an HTML form
  kShowScript = 2,    // an insertion asked for by a page script
  kShowAnnounce = 3,  // the template is only announced (message 3024 mode 4)
};

class CDlgTemplate : public CDialog {
 public:
  CDlgTemplate();
  ~CDlgTemplate() override;

  static const DialogTemplate& Template();
  // Makes the panel as a child of pParent (resource 130); FALSE when the window is not made. The
  // panel is made also when the database does not open (it then stays empty).
  BOOL Create(CWnd* pParent);

  // Reloads the tree. A non-empty key searches (nSearchType 1: by examination items, else by
  // text); else a negative index refills the subclass list and takes the current subclass, and
  // an index of 0 or more loads that subclass. TRUE when at least one template was loaded.
  BOOL InitTemplate(int nIndex, CString szKey, int nSearchType);
  // Closes the connection to the template database, so that the file may be replaced; the next
  // InitTemplate opens the program's database again.
  void CloseDatabase();
  void SetExamClass(const CString& strClass, BOOL bReload);
  void SetExamSubClass(const CString& strSubClass, BOOL bReload);
  void SelectSubClass(const CString& strName, BOOL bReload);
  // Hands one template to a report page (pTarget; none: the program's current report page).
  void AddTemplate(stDBRow row, CWnd* pTarget, int nShowType);
  BOOL InsertDescImpr(const CString& strDesc, const CString& strImpr, const CString& strRowXml,
                      CWnd* pTarget);
  BOOL InsertParaDescImpr(const CString& strPara, const CString& strDesc, const CString& strImpr,
                          const CString& strRowXml, CWnd* pTarget);
  // 1 inserted, 0 not found or the query failed, -1 the result has no desc_name column.
  int AddDBTemplate(const CString& strClass, const CString& strSubClass, const CString& strDescItem,
                    CWnd* pTarget);
  // Inserts the report held on the clipboard (XML) as a package template; strPatName, when given,
  // must be the report's patient or the user agrees.
  BOOL PasteHistory(CWnd* pTarget, const CString* pPatName);
  void UpdateTreeStyle();
  // Enter runs the search; Escape is swallowed (the panel never closes).
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void Search();

  // ---- the panel's rows ----
  // The plain text of a template text: the T attribute of the root's TEXT child (or of the root)
  // when it is XML, else the text itself.
  static CString GetPlainText(const CString& strText);
  // The tooltip of a loaded row: name, kind line, input code, then the texts that are not empty.
  CString GetTemplateTip(const stDBRow& row) const;
  COLORREF GetKindColour(const stDBRow& row) const;
  // The loaded row of a tree item; null when none.
  const stDBRow* FindRow(HTREEITEM hItem) const;
  CString GetValue(const stDBRow& row, LPCTSTR pszColumn) const;

  CDragTreeCtrl& GetTree() { return m_tree; }
  CComboBox& GetClassList() { return m_cmbExamClass; }
  CComboBox& GetSubClassList() { return m_cmbExamSubClass; }
  CComboBox& GetInsertModeList() { return m_cmbInsertMode; }
  CButton& GetPublicCheck() { return m_chkPublic; }
  CEdit& GetSearchBox() { return m_editSearch; }
  // The template database; null before the panel first opened it.
  CAdoDatabase* GetDatabase() { return m_pDB.get(); }

  // ---- state ----
  stDBRow m_arrColumns;
  // One row per loaded tree item; a row's nData is its position here and in m_arrRowItems (a
  // tree item does not fit the row's int).
  std::vector<stDBRow> m_arrRows;
  std::vector<HTREEITEM> m_arrRowItems;
  CString m_strExamClass = "超声";
  CString m_strExamSubClass = "常规超声";
  int m_nSubClassIndex = -1;
  CString m_strUserID;
  COLORREF m_crKind[3];

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnTimer(UINT_PTR id) override;
  void OnDestroy() override;

 private:
  BOOL OpenDatabase(BOOL bFirst);
  void FillExamClasses();
  // Runs a query in the default slot; the error is shown (bShowError) and logged on failure.
  BOOL RunQuery(const stTemplateQuery& query, BOOL bShowError);
  // Reads the column names of the last query; FALSE without desc_name.
  BOOL ReadColumns();
  // Inserts every record of the last query under hParent; the number inserted.
  int InsertRows(HTREEITEM hParent);
  void OnTreeSelChanged();
  void OnTreeClick();
  void OnTreeDblClk();
  int FindSimilarItem(const CString& strName) const;
  int FindPrefixItem(CComboBox& list, const CString& strText) const;
  void EnsureDefaultColumns();
  BOOL InsertTexts(const CString* pTexts, const char* const* pszColumns, int nTexts, const CString& strRowXml,
                   CWnd* pTarget);
  void LogLine(const CString& strText) const;

  CDragTreeCtrl m_tree;
  CComboBox m_cmbExamClass;
  CComboBox m_cmbExamSubClass;
  CComboBox m_cmbInsertMode;
  CButton m_chkPublic;
  CEdit m_editSearch;
  std::unique_ptr<CFont> m_pTreeFont;
  // Made at the first opening, with the program's key of the web service.
  std::unique_ptr<CAdoDatabase> m_pDB;
  BOOL m_bDBOpen = FALSE;
};

// The main frame's holder of the one template panel: the panel lives for the program's run, its
// window from the first show.
class CDlgTemplateHolder {
 public:
  CDlgTemplate& Get() { return m_dlg; }
  HWND GetSafeHwnd() const { return m_dlg.GetSafeHwnd(); }

 private:
  CDlgTemplate m_dlg;
};
