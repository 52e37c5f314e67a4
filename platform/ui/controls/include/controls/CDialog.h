// CDialog: dialogs built from a DialogTemplate (window class "#32770"). Dialog units convert to
// pixels through the template font's average character width (/4) and height (/8). The dialog
// manager (IsDialogMessage, called from PreTranslateMessage) moves the focus with Tab and the
// arrow keys, presses the default button on Enter and cancels on Esc.
// DoModal runs as on Windows: the owner is disabled, OnInitDialog runs, then in headless use
// the next script of ui::test::ScriptDialog acts as the user; when the script has not closed
// the dialog it ends with IDCANCEL. Without a script, the application's main window (a program
// whose main window is a dialog) runs its message loop until it ends, as on Windows.
#pragma once

#include <controls/DataExchange.h>
#include <controls/DialogTemplate.h>
#include <ui/CWnd.h>

class CDialog : public CWnd {
 public:
  CDialog();
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);
  explicit CDialog(LPCTSTR templateName, CWnd* parent = nullptr);
  ~CDialog() override;

  // Uses a template given directly instead of a registered one.
  void SetTemplate(const DialogTemplate& dlg);
  // Modal: IDOK, IDCANCEL or what EndDialog was given; -1 when there is no template or the
  // window cannot be made.
  virtual INT_PTR DoModal();
  // Modeless: FALSE when there is no template or the window cannot be made.
  virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
  BOOL CreateIndirect(const DialogTemplate& dlg, CWnd* parent = nullptr);
  // Ends a modal dialog with the result; a modeless one is hidden (DestroyWindow removes it).
  void EndDialog(int result);
  // Moves or reads the data of the controls through DoDataExchange; FALSE when a check failed
  // (the failing control then has the focus).
  BOOL UpdateData(BOOL saveAndValidate = TRUE);
  void NextDlgCtrl() const;
  void PrevDlgCtrl() const;
  void GotoDlgCtrl(CWnd* ctl);
  void SetDefID(UINT id);
  DWORD GetDefID() const;  // MAKELONG(id, DC_HASDEFID), 0 when none
  void MapDialogRect(LPRECT rect) const;
  BOOL IsModal() const { return m_bModal; }
  UINT GetTemplateId() const { return m_nIDTemplate; }
  // Dialog items by id, for code that sets them up.
  void SetDlgItemText(int id, LPCTSTR text);
  int GetDlgItemText(int id, CString& text) const;
  void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE);
  UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL isSigned = TRUE) const;
  void CheckDlgButton(int id, UINT check);
  UINT IsDlgButtonChecked(int id) const;
  void CheckRadioButton(int firstId, int lastId, int checkId);
  int GetCheckedRadioButton(int firstId, int lastId) const;

  BOOL PreTranslateMessage(MSG* msg) override;

  UINT m_nIDHelp = 0;

 protected:
  // TRUE: the focus goes to the first tab stop; FALSE: the handler set it.
  virtual BOOL OnInitDialog();
  // UpdateData(TRUE), then EndDialog(IDOK) when it succeeded.
  virtual void OnOK();
  virtual void OnCancel();  // EndDialog(IDCANCEL)
  virtual void DoDataExchange(CDataExchange* dx);
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnClose() override;

  UINT m_nIDTemplate = 0;
  CWnd* m_pParentWnd = nullptr;

 private:
  bool MakeWindow(CWnd* parent, bool modal);
  const DialogTemplate* Template() const;
  DialogTemplate m_template;
  bool m_hasOwnTemplate = false;
  bool m_onDisplay = false;  // the running DoModal shows the dialog to a person
  bool m_bModal = false;
  bool m_ended = false;
  int m_result = IDCANCEL;
  HFONT m_font = nullptr;
  SIZE m_baseUnits{0, 0};
  UINT m_defId = IDOK;
};

#define DC_HASDEFID 0x534B

// The dialog manager: handles msg when it is a key of a control of dlg (Tab, arrows in a group,
// Enter, Esc); TRUE when it did.
BOOL IsDialogMessage(HWND dlg, LPMSG msg);
// The dialog base units of the default font: MAKELONG(average width, height).
LONG GetDialogBaseUnits();
BOOL EndDialog(HWND dlg, INT_PTR result);
