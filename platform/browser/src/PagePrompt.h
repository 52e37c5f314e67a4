// The input box of a page's prompt(): the page's message, an edit box holding the text the page
// suggests, OK and Cancel.
#pragma once

#include <controls/CDialog.h>

class CPagePromptDialog : public CDialog {
 public:
  CPagePromptDialog(CWnd* parent, const CString& caption, const CString& message, const CString& text);
  // After IDOK: what was typed.
  CString m_strText;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
};
