// CDlgLinkOption: dialog 4000 "选项设置", which sets up a choice link: its current value (edit
// 1001), option kind (list 1026: "单选", "多选", "表格"), table column count (edit 1029) and
// ordered options (list 1002). A measurement value is entered through dialog 1009.
#pragma once

#include <base/Array.h>
#include <controls/CComboBox.h>
#include <controls/CDialog.h>
#include <controls/CListBox.h>

class CDlgLinkOption : public CDialog {
 public:
  enum { IDD = 4000 };
  enum {
    IDC_ADD = 3,
    IDC_DELETE = 4,
    IDC_UP = 5,
    IDC_DOWN = 6,
    IDC_VALUE = 1001,
    IDC_OPTIONS = 1002,
    IDC_TYPE = 1026,
    IDC_COLUMNS = 1029,
    IDC_MEASURE = 1031,
  };
  // Registers the dialog's template on first use.
  explicit CDlgLinkOption(CWnd* pParent = nullptr);

  CString m_strValue;         // the current value
  int m_nType = -1;           // 0 single, 1 multiple choice, 2 table; -1 nothing chosen
  int m_nCol = 0;             // table columns
  CStringArray m_arrOptions;  // the options in order

  CListBox& GetOptionList() { return m_list; }

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  // Takes the controls and the option list; closes with IDOK.
  void OnOK() override;

 private:
  void OnAdd();
  void OnDelete();
  // Moves the selected option by one place (-1 up, 1 down); it stays selected.
  void MoveSelected(int nStep);
  void OnSelChange();
  // The measurement dialog for the current value; accepted, the value becomes
  // "name:(min~max)unit", the options are dropped and the dialog closes with IDOK.
  void OnMeasure();
  // The list's items into m_arrOptions.
  void StoreOptions();

  CListBox m_list;
};
