// CToolButtonDlg (131 "自定义工具栏按钮"): chooses and orders the buttons a tool bar of the viewer
// shows. The buttons are the "BTN" elements of a tool box file, numbered from 0 in their order,
// read where the viewer reads them (the first "TB" element of the root, else the root); the file
// is only read. A choice is the button numbers joined by ",", in the order the bar shows them.
#pragma once

#include <controls/CButton.h>
#include <controls/CDialog.h>
#include <controls/CListCtrl.h>

#include <vector>

// One row of the chosen list, as the moves see it.
struct ToolButtonRow {
  CString number, title, tip;
  bool selected = false;
};
// "↑": the selected rows, in their order, go as one block above the row that stood directly over
// the first of them; nothing moves when the first selected row is the top one.
void MoveSelectedUp(std::vector<ToolButtonRow>& rows);
// "↓": the selected rows, in their order, go as one block below the row that stood directly under
// the last of them; nothing moves when the last selected row is the bottom one.
void MoveSelectedDown(std::vector<ToolButtonRow>& rows);

class CToolButtonDlg : public CDialog {
 public:
  explicit CToolButtonDlg(CWnd* parent = nullptr);
  ~CToolButtonDlg() override;

  CString m_strToolBoxFile;  // set by the caller
  CString m_strChoice;       // given by the caller; the result after "保存"
  CButton m_groupChosen;     // 1016 "已选按钮功能:共%d项"
  CButton m_groupAll;        // 1017 "按钮功能列表:共%d项"
  CListCtrl m_listChosen;    // 1015, in tool bar order
  CListCtrl m_listAll;       // 1014, every button of the file

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnAdd();
  void OnRemove();
  void OnMoveUp();
  void OnMoveDown();
  // The row of a list whose number text is `number`; -1 when none.
  static int FindRow(CListCtrl& list, const CString& number);
  static void AppendRow(CListCtrl& list, const CString& number, const CString& title, const CString& tip);
  std::vector<ToolButtonRow> ChosenRows();
  void ShowChosenRows(const std::vector<ToolButtonRow>& rows);
  void UpdateCounts();
};
