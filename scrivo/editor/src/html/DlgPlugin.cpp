// CDlgPlugin (dialog 145): the user's choice of plug-in panels, and the developer's publish.
#include <editor/html/ToolBoxManager.h>

#include <controls/DialogTemplate.h>
#include <ui/CWinApp.h>

#include <vector>

const DialogTemplate& CDlgPlugin::Template() {
  static const DialogTemplate dlg = [] {
    DialogTemplate t;
    t.cx = 220;
    t.cy = 200;
    t.caption = "插件管理";
    t.fontFace = "宋体";
    t.pointSize = 9;
    t.Add("SysListView32", "", IDC_PLUGIN_LIST, 7, 7, 206, 140,
          WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT);
    t.Add("Static", "表示启用的插件，注：需重新登录软件后生效", 0xFFFF, 7, 152, 206, 10);
    // Created without WS_VISIBLE; OnInitDialog shows it for a developer only.
    t.Add("Button", "发布", IDC_PLUGIN_PUBLISH, 7, 176, 50, 14, WS_TABSTOP);
    t.Add("Button", "保存", IDOK, 97, 176, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON);
    t.Add("Button", "取消", IDCANCEL, 163, 176, 50, 14, WS_VISIBLE | WS_TABSTOP);
    return t;
  }();
  return dlg;
}

CDlgPlugin::CDlgPlugin(CToolBoxManager* pManager, CWnd* pParent) : CDialog(IDD_PLUGIN, pParent), m_pManager(pManager) {
  if (!ui::FindDialogTemplate(IDD_PLUGIN)) ui::RegisterDialogTemplate(IDD_PLUGIN, Template());
}

// Lists two kinds of row: the manager's enabled panels, which carry their pointer as item data,
// and the names from the hidden list, which have no panel and carry 0. OnOK tells them apart by
// that value.
BOOL CDlgPlugin::OnInitDialog() {
  CDialog::OnInitDialog();
  m_list.SubclassDlgItem(IDC_PLUGIN_LIST, this);
  m_list.InsertColumn(0, "序号", LVCFMT_CENTER, 50);
  m_list.InsertColumn(1, "插件名称", LVCFMT_CENTER, 120);
  // The check box style has to be on before the SetCheck calls below can take effect.
  m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES);
  int nRow = 0;
  if (m_pManager) {
    for (CToolBoxPanel* p : m_pManager->m_arrPanels) {
      if (!p->bEnabled) continue;
      CString strNo;
      strNo.Format("%d", p->nIndex);
      m_list.InsertItem(nRow, strNo);
      m_list.SetItemText(nRow, 1, p->strTBName);
      // The row only borrows the panel; the manager must keep it alive while the dialog is open.
      m_list.SetItemData(nRow, (DWORD_PTR)p);
      m_list.SetCheck(nRow, p->bExpanded ? TRUE : FALSE);
      ++nRow;
    }
    // Works on a copy, taking one name off the front each time: "|A|B|" is trimmed to "A|B", gives
    // A, then B, and ends empty.
    CString strHidden = m_pManager->m_strUnshowTBName;
    strHidden.Trim("|");
    while (!strHidden.IsEmpty()) {
      int nBar = strHidden.Find('|');
      CString strName = nBar < 0 ? strHidden : strHidden.Left(nBar);
      strHidden = nBar < 0 ? CString() : strHidden.Mid(nBar + 1);
      CString strNo;
      strNo.Format("%d", nRow);
      m_list.InsertItem(nRow, strNo);
      m_list.SetItemText(nRow, 1, strName);
      m_list.SetItemData(nRow, 0);
      m_list.SetCheck(nRow, FALSE);
      ++nRow;
    }
  }
  if (CWnd* pPublish = GetDlgItem(IDC_PLUGIN_PUBLISH))
    pPublish->ShowWindow(m_pManager && m_pManager->m_bDeveloper ? SW_SHOW : SW_HIDE);
  return TRUE;
}

// Collects the unchecked names as "|A|B|", the form IsHiddenToolBox searches. With every row
// checked the text stays empty and nothing is hidden. Checking a formerly hidden name just leaves
// it out of the list, as there is no panel whose flag could change.
void CDlgPlugin::OnOK() {
  CString strHidden;
  for (int i = 0; i < m_list.GetItemCount(); ++i) {
    const BOOL bChecked = m_list.GetCheck(i);
    if (auto* p = (CToolBoxPanel*)m_list.GetItemData(i)) p->bExpanded = bChecked ? 1 : 0;
    if (!bChecked) strHidden += m_list.GetItemText(i, 1) + "|";
  }
  if (!strHidden.IsEmpty()) strHidden = "|" + strHidden;
  if (m_pManager) m_pManager->SetUnshowTBName(strHidden);
  CDialog::OnOK();
}

// The message is kept in the member even when m_bQuietPublish holds back the box, so a caller can
// still read the result.
void CDlgPlugin::OnPublish() {
  if (!m_pManager) return;
  CString strError;
  const int n = m_pManager->Publish(strError);
  m_strPublishMessage.Format("发布完成，共修改了%d个项目!\r\n错误信息:\r\n%s", n,
                             strError.IsEmpty() ? "无" : (LPCTSTR)strError);
  if (!m_bQuietPublish) MessageBox(m_strPublishMessage, nullptr, MB_OK);
}

BOOL CDlgPlugin::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The button's other notifications carry the same id, so the click code is tested too.
  if (LOWORD(wParam) == IDC_PLUGIN_PUBLISH && HIWORD(wParam) == BN_CLICKED) {
    OnPublish();
    return TRUE;
  }
  return CDialog::OnCommand(wParam, lParam);
}
