// CMyRichEditCtrl: the menu commands that make or edit a link through the link option dialog
// (120 add a link over the selection, 121 edit the current link), and the multi-select dialog of
// a link.
#include <richtext/MyRichEditCtrl.h>
#include <richtext/DlgLinkOption.h>
#include <richtext/DlgMultiSelect.h>
#include <richtext/LinkComboBox.h>
#include <richtext/SavedSelection.h>

namespace {

const UINT kCmdAddChoice = 120;
const UINT kCmdEditChoice = 121;

// The box's list becomes the options, its edit field the text.
void FillBox(CLinkComboBox* box, const CStringArray& options, const CString& text) {
  box->ResetContent();
  for (INT_PTR i = 0; i < options.GetSize(); ++i) box->AddString(options[i]);
  box->SetWindowText(text);
  box->RecalcDroppedWidth();
}

void ReadBox(CLinkComboBox* box, CStringArray& options) {
  options.RemoveAll();
  for (int i = 0; i < box->GetCount(); ++i) {
    CString option;
    box->GetLBText(i, option);
    options.Add(option);
  }
}

}  // namespace

BOOL CMyRichEditCtrl::OnLinkOptionCommand(UINT nID) {
  if (!m_bChangeLink) return FALSE;
  if (nID == kCmdAddChoice) {
    AddLink();
    return TRUE;
  }
  if (nID == kCmdEditChoice) {
    EditLink();
    return TRUE;
  }
  return FALSE;
}

void CMyRichEditCtrl::AddLink() {
  if (!m_hWnd) return;
  long start = 0, end = 0;
  GetSel(start, end);
  if (start >= end) return;
  const CString selected = GetSelText();
  CDlgLinkOption dlg(this);
  dlg.m_strValue = selected;
  dlg.m_arrOptions.Add(selected);
  dlg.m_nType = 0;
  dlg.m_nCol = 0;
  if (dlg.DoModal() != IDOK || !m_hWnd) return;
  LinkStruck link;
  link.m_nStart = static_cast<int>(start);
  link.m_nEnd = static_cast<int>(end);
  link.m_strText = dlg.m_strValue;
  link.m_nType = dlg.m_nType;
  link.m_nCol = dlg.m_nCol;
  if (!AddLink(link)) return;
  FillBox(link.m_pComboBox, dlg.m_arrOptions, link.m_strText);
  m_nMenuLink = static_cast<int>(m_arrLinks.GetSize());
  m_arrLinks.Add(link);
}

void CMyRichEditCtrl::EditLink() {
  const int index = m_nMenuLink;
  if (index < 0 || index >= m_arrLinks.GetSize()) return;
  CLinkComboBox* box = m_arrLinks[index].m_pComboBox;
  if (!box || !box->m_hWnd) return;
  CDlgLinkOption dlg(this);
  box->GetWindowText(dlg.m_strValue);
  dlg.m_nType = m_arrLinks[index].m_nType;
  dlg.m_nCol = m_arrLinks[index].m_nCol;
  ReadBox(box, dlg.m_arrOptions);
  if (dlg.DoModal() != IDOK) return;
  // While the dialog was up an open box may have been committed or the links replaced: only the
  // same link with the same box is changed.
  if (index >= m_arrLinks.GetSize() || m_arrLinks[index].m_pComboBox != box || !box->m_hWnd) return;
  LinkStruck link = m_arrLinks[index];
  link.m_strText = dlg.m_strValue;
  link.m_nType = dlg.m_nType;
  link.m_nCol = dlg.m_nCol;
  m_arrLinks[index] = link;
  FillBox(box, dlg.m_arrOptions, dlg.m_strValue);
}

void CMyRichEditCtrl::ShowMultiSelect(int nIndex) {
  // One multi-select dialog at a time in the whole library.
  static bool s_bOpen = false;
  if (s_bOpen || nIndex < 0 || nIndex >= m_arrLinks.GetSize() || !m_hWnd) return;
  CLinkComboBox* box = m_arrLinks[nIndex].m_pComboBox;
  if (!box || !box->m_hWnd) return;
  s_bOpen = true;
  SavedSelection keep(*this);
  CDlgMultiSelect dlg(this);
  dlg.m_strValue = m_arrLinks[nIndex].m_strText;
  ReadBox(box, dlg.m_arrOptions);
  const bool accepted = dlg.DoModal() == IDOK;
  if (accepted && !dlg.m_strValue.IsEmpty() && m_hWnd && nIndex < m_arrLinks.GetSize() &&
      m_arrLinks[nIndex].m_pComboBox == box) {
    LinkStruck link = m_arrLinks[nIndex];
    link.m_strText = dlg.m_strValue;
    RewriteLink(link, dlg.m_strValue);
    m_arrLinks[nIndex] = link;
  }
  keep.Restore();  // the dialog may have outlived the window
  s_bOpen = false;
}
