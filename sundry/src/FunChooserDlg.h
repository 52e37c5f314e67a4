// CFunChooserDlg (130 "VQFUNLIST"): the functions of "VqFunList.xml" in the program's folder, the
// tool button's present function above the one the user clicks, a type box that filters the
// list, and the function editor for a new function ("添加") or the selected one ("修改"); each of
// those is written to the file at once. OK needs a clicked function.
#pragma once

#include "FunCatalog.h"

#include <controls/CComboBox.h>
#include <controls/CDialog.h>
#include <controls/CListCtrl.h>

class CFunChooserDlg : public CDialog {
 public:
  explicit CFunChooserDlg(CWnd* parent = nullptr);
  ~CFunChooserDlg() override;

  // Fills the list for the type the type box shows ("全部": every function).
  void RefreshList();

  CFunCatalog m_catalog;
  CString m_strPath;
  int m_nCurrentId = 0;  // the button's present function (set by the caller)
  int m_nChosenId = 0;   // the function last clicked
  CString m_strTitle;    // the window title when not empty (set by the caller)
  CListCtrl m_list;
  CComboBox m_comboType;
  CString m_strCurrentText;
  CString m_strChosenText;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnClickList();
  void OnAdd();
  void OnModify();
  // The editor over `start` (an empty id: a new function); after OK the function goes into the
  // list file at once and the list is filled again.
  void EditFunction(const CFunItem& start);
  // Puts the changed function into the list file; when it cannot be written, tells the user and
  // takes the catalogue back to `before`, what the file still holds. FALSE then.
  BOOL SaveChange(const CFunCatalog& before);
};
