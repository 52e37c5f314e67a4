// CDlgAddMeasure: the measurement entry dialog of choice links.
#include <richtext/DlgAddMeasure.h>

#include <ui/MessageBox.h>

namespace {

const UINT kStaticID = 0xFFFF;
const UINT kEditName = 1030;
const UINT kEditMin = 1031;
const UINT kEditMax = 1032;
const UINT kEditUnit = 1033;

DialogTemplate AddMeasureTemplate() {
  DialogTemplate t;
  t.cx = 133;
  t.cy = 103;
  t.caption = "添加测量值";
  t.fontFace = "System";
  t.pointSize = 10;
  const DWORD edit = WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
  t.Add(WC_STATIC, "项目名称：", kStaticID, 7, 9, 45, 10)
      .Add(WC_EDIT, "", kEditName, 54, 7, 72, 14, edit)
      .Add(WC_STATIC, "最  小  值：", kStaticID, 7, 27, 45, 10)
      .Add(WC_EDIT, "", kEditMin, 54, 25, 72, 14, edit)
      .Add(WC_STATIC, "最  大  值：", kStaticID, 7, 45, 45, 10)
      .Add(WC_EDIT, "", kEditMax, 54, 43, 72, 14, edit)
      .Add(WC_STATIC, "测量单位：", kStaticID, 7, 63, 45, 10)
      .Add(WC_EDIT, "", kEditUnit, 54, 61, 72, 14, edit)
      .Add(WC_BUTTON, "添加", IDOK, 14, 82, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON)
      .Add(WC_BUTTON, "取消", IDCANCEL, 70, 82, 50, 14, WS_VISIBLE | WS_TABSTOP);
  return t;
}

}  // namespace

// The static's initialiser runs on the first construction only, so the template is registered once
// however many dialogs are made. It must be there before the dialog is created, since the base
// class is given nothing but the IDD to find it by.
CDlgAddMeasure::CDlgAddMeasure(CWnd* pParent) : CDialog(IDD, pParent) {
  static const bool registered = [] {
    ui::RegisterDialogTemplate(IDD, AddMeasureTemplate());
    return true;
  }();
  (void)registered;
}

void CDlgAddMeasure::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, kEditName, m_strName);
  DDX_Text(pDX, kEditUnit, m_strUnit);
  DDX_Text(pDX, kEditMax, m_strMax);
  DDX_Text(pDX, kEditMin, m_strMin);
}

// The typed texts are fetched first, so the test sees the name as it now stands in the edit. An
// empty name shows the message and keeps the dialog open. Minimum, maximum and unit are taken over
// as plain text and may stay empty.
void CDlgAddMeasure::OnOK() {
  if (!UpdateData(TRUE)) return;
  if (m_strName.IsEmpty()) {
    AfxMessageBox("请输入项目名称");
    return;
  }
  EndDialog(IDOK);
}
