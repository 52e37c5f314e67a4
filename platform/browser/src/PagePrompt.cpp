/*
 * Builds the prompt dialog from a template put together in code, with the message, two buttons and
 * an edit box. m_strText starts as the suggested text and is tied to the edit box through
 * DoDataExchange.
 */
#include "PagePrompt.h"

#include <controls/Controls.h>

namespace {
const UINT kMessageId = 1000, kTextId = 1001;
}  // namespace

CPagePromptDialog::CPagePromptDialog(CWnd* parent, const CString& caption, const CString& message,
                                     const CString& text)
    : CDialog((UINT)0, parent), m_strText(text) {
  DialogTemplate t;
  t.cx = 262;
  t.cy = 64;
  t.caption = caption;
  t.fontFace = "宋体";
  t.Add(WC_STATIC, message, kMessageId, 7, 7, 192, 30, WS_VISIBLE | SS_LEFT)
      .Add(WC_BUTTON, "确定", IDOK, 205, 7, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON)
      .Add(WC_BUTTON, "取消", IDCANCEL, 205, 25, 50, 14, WS_VISIBLE | WS_TABSTOP)
      .Add(WC_EDIT, "", kTextId, 7, 43, 248, 14, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL);
  SetTemplate(t);
}

BOOL CPagePromptDialog::OnInitDialog() {
  // The base call comes first because its data exchange fills the edit box, giving the selection
  // below something to cover.
  CDialog::OnInitDialog();
  // The suggested text is selected: typing replaces it.
  if (CWnd* edit = GetDlgItem(kTextId)) {
    GotoDlgCtrl(edit);
    edit->SendMessage(EM_SETSEL, 0, -1);
  }
  // FALSE keeps the focus just set; TRUE would hand it to the dialog's default choice.
  return FALSE;
}

void CPagePromptDialog::DoDataExchange(CDataExchange* dx) { DDX_Text(dx, kTextId, m_strText); }
