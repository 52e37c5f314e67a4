// The save dialog of the viewer's image saving: the common file dialog with four check boxes for
// the save options (all images, selected images, image information, as shown; "all" and
// "selected" exclude each other) and a history of the folders chosen, kept in the application
// profile (section "FolderHistory", values "Folder0".."Folder99" newest first, and "Folder" for
// the folder of the last file accepted).
#pragma once

#include <base/Array.h>
#include <base/CString.h>
#include <ui/CFileDialog.h>

// The folder history list of the dialog (its combo box, hidden in the dialog).
class CFolderHistoryCombo {
 public:
  explicit CFolderHistoryCombo(int bAllowSort = 0) : m_bAllowSort(bAllowSort) {}

  // Inserts the trimmed text first (no duplicate, at most the maximum kept) and selects it;
  // without a section or key prefix it is simply added. The index, -1 for an empty text.
  int AddString(CString strText);
  // Reads "<prefix>0", "<prefix>1"... up to the first empty value and selects the current item;
  // the current item's value, "" without section or prefix.
  CString LoadHistory(CString strSection, CString strKeyPrefix, int bRestoreCurrent = 1,
                      CString strCurrentKey = "");
  // Writes the items (the text first, with bAddCurrent) and deletes the values after them.
  void SaveHistory(int bAddCurrent);

  int GetCount() const { return int(m_items.GetSize()); }
  CString GetLBText(int i) const { return i >= 0 && i < GetCount() ? m_items[i] : CString(); }
  int GetCurSel() const { return m_nCurSel; }
  void SetCurSel(int i) {
    m_nCurSel = i >= 0 && i < GetCount() ? i : -1;
    if (m_nCurSel >= 0) m_strText = m_items[m_nCurSel];
  }
  CString GetWindowText() const { return m_strText; }
  void SetWindowText(CString strText) { m_strText = strText; }

  int m_nMaxItems = 100;
  int m_bCheckExistence = 0;

 private:
  CString CurrentKey() const;

  CString m_strSection, m_strKeyPrefix, m_strCurrentKey;
  int m_bRestoreCurrent = 1;
  int m_bAllowSort;
  CStringArray m_items;
  CString m_strText;
  int m_nCurSel = -1;
};

class CXFileDialog : public CFileDialog {
 public:
  CXFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt = nullptr, LPCTSTR lpszFileName = nullptr,
               DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR lpszFilter = nullptr,
               CWnd* pParentWnd = nullptr);

  // The history is loaded, the dialog runs, and an accepted file's folder goes first into it.
  INT_PTR DoModal() override;

  // The check boxes (control ids 905, 906, 903, 904).
  void OnSaveAll();
  void OnSaveSelected();
  void OnSaveInfo() { m_bSaveInfo = !m_bSaveInfo; }
  void OnSaveAsShown() { m_bSaveAsShown = !m_bSaveAsShown; }
  // A folder picked from the history becomes the dialog's folder when it exists.
  void OnFolderSelected(int nIndex);

  int m_bSaveAll = 0;
  int m_bSaveInfo = 0;
  int m_bSaveAsShown = 0;
  int m_bSaveSelected = 0;
  CFolderHistoryCombo m_folderHistory;
  CString m_strTitle;

 protected:
  void OnInitDialog();
  void OnFileNameOK();

 private:
  CString m_strFolder;
};
