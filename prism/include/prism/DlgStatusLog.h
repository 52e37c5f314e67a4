// CDlgStatusLog: the modeless, topmost status window (template 129) whose read-only edit box
// collects progress lines while studies open, book pictures are made or outside programs are
// prepared. Callers create it over their own window, show it and destroy it when done.
#pragma once

#include <controls/CDialog.h>
#include <controls/CEdit.h>

#define IDD_STATUS_LOG 129
#define IDC_STATUS_LOG_EDIT 1001

class CDlgStatusLog : public CDialog {
 public:
  explicit CDlgStatusLog(CWnd* pParent = nullptr);

  // The template under its id (registered by the constructor).
  static const DialogTemplate& Template();
  // Adds the text and CR LF at the end, shows the first line again and pumps messages.
  void AppendLine(CString strText);
  // Replaces the whole text, then pumps messages.
  void SetText(CString strText);
  CString GetText();
  // Shows it topmost, centred over pOver, titled with pOver's window text.
  void ShowOver(CWnd* pOver);
  // Creates the window from its template with pOwner as parent and shows it over pOwner;
  // FALSE when it cannot be made.
  BOOL CreateOver(CWnd* pOwner);

  CEdit m_edit;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
};
