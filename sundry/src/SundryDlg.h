// CSundryDlg: the selector's main window, a dialog that stays hidden (the viewer starts the
// program hidden) and answers WM_COPYDATA of other programs of the user:
//   100 "id[,title]"        the function chooser for that id and title; the answer is the chosen
//                           id, 0 when none was chosen;
//   200 "file,choice"       the tool button dialog over that tool box file and choice; after
//                           "保存" its result is the text of edit 2000 and the answer 1, else 0.
// Each request runs its dialog inside the sender's SendMessage. Button 1 "测试" tries the
// chooser; button 2 "取消" (and WM_CLOSE) ends the program.
#pragma once

#include <controls/CDialog.h>
#include <controls/CEdit.h>
#include <ui/CMenu.h>

// The parts of a code-100 text: the id before the first "," (the whole text read as a number when
// there is none or it stands first) and the title after it (empty without a ",").
struct SelectRequest {
  int currentId = 0;
  CString title;
};
SelectRequest ParseSelectRequest(const CString& text);
// The parts of a code-200 text: the tool box file before the first "," and the choice after it;
// false when there is no file (no "," after the first character).
bool ParseCustomiseRequest(const CString& text, CString& file, CString& choice);
// The text of a WM_COPYDATA payload: cbData bytes, ending early at a zero byte.
CString CopyDataText(const COPYDATASTRUCT* data);

class CSundryDlg : public CDialog {
 public:
  explicit CSundryDlg(CWnd* parent = nullptr);
  ~CSundryDlg() override;

  // The function chooser for the current id, with the title when it is not empty, while this
  // window is top-most; the id chosen after OK, else 0.
  int ChooseFunction(int currentId, CString title);
  // The answer of one WM_COPYDATA; FALSE when the code is not the selector's (default handling).
  BOOL OnCopyData(CWnd* sender, COPYDATASTRUCT* data, LRESULT* result);

  CEdit m_editResult;  // 2000, shared with other processes: the last accepted choice
  HICON m_hIcon = nullptr;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnSysCommand(UINT id, LPARAM lParam) override;
  void OnPaint() override;
  HCURSOR OnQueryDragIcon() override;
};

// The About box (100): the product line and the icon.
class CSundryAboutDlg : public CDialog {
 public:
  explicit CSundryAboutDlg(CWnd* parent = nullptr);

 protected:
  void OnPaint() override;
};

// The program's icon, resource 128; loaded once for the process.
HICON SundryIcon();
