// CFunEditDlg (129, "新增" or "修改"): composes a function of the viewer from entries of the
// dictionary "VqFunDict.xml" in the program's folder: at most one entry per type, their
// descriptions joined by "+" and their commands by ";". Without a dictionary it closes at once as
// if cancelled. OK needs a name and a type.
#pragma once

#include "FunCatalog.h"

#include <controls/CComboBox.h>
#include <controls/CDialog.h>
#include <controls/CListCtrl.h>

class CFunEditDlg : public CDialog {
 public:
  explicit CFunEditDlg(CWnd* parent = nullptr);
  ~CFunEditDlg() override;

  CFunCatalog m_dict;
  CString m_strPath;
  CStringArray m_arrTypes;  // the types the type box offers (the caller's)
  CComboBox m_comboType;
  CListCtrl m_list;
  CString m_strDesc;
  CString m_strFuns;
  CString m_strId;  // the function being changed; empty for a new one
  CString m_strName;
  CString m_strType;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnClickList();
};
