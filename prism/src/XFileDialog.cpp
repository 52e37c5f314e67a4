/*
 * Keeps a list of recently used folders in the application profile, newest first, and shows a file
 * dialog that reads and extends it. DoModal loads the history before the system dialog opens and
 * stores the chosen folder after OK. Entries lie under the key prefix plus 0, 1, 2 and so on, and
 * the first empty key ends the list, so saving must leave no gap and no old keys behind.
 * LoadHistory sets the section and prefix the other combo methods rely on. The two save toggles
 * exclude each other and are read by the caller after the dialog closes.
 */
#include <prism/XFileDialog.h>

#include <base/AppProfile.h>
#include <shell/ShellUtil.h>

// ---- CFolderHistoryCombo ----

int CFolderHistoryCombo::AddString(CString strText) {
  // Before LoadHistory has set section and prefix this is a plain list: text is appended as given,
  // with no trimming, duplicate check or limit.
  if (m_strSection.IsEmpty() || m_strKeyPrefix.IsEmpty()) return int(m_items.Add(strText));
  strText.Trim();
  if (strText.IsEmpty()) return -1;
  // The new text goes in front first, so the search for an older copy starts at 1. From A, B, C,
  // adding "b" gives b, A, C.
  m_items.InsertAt(0, strText);
  // The list box compares without case, as the folders it names do.
  for (int i = 1; i < GetCount(); ++i)
    if (m_items[i].CompareNoCase(strText) == 0) {
      m_items.RemoveAt(i);
      break;
    }
  while (GetCount() > m_nMaxItems) m_items.RemoveAt(GetCount() - 1);
  SetCurSel(0);
  return 0;
}

// The current text has a key of its own, apart from the numbered entries: with the prefix "Folder"
// and no key given it is "Folder", beside "Folder0".
CString CFolderHistoryCombo::CurrentKey() const {
  if (!m_strCurrentKey.IsEmpty()) return m_strCurrentKey;
  if (!m_strKeyPrefix.IsEmpty()) return m_strKeyPrefix;
  return "Last";
}

// Replaces the list with the stored one and returns the stored current text, or an empty text if
// none is restored. An empty section or prefix changes nothing.
CString CFolderHistoryCombo::LoadHistory(CString strSection, CString strKeyPrefix, int bRestoreCurrent,
                                         CString strCurrentKey) {
  if (strSection.IsEmpty() || strKeyPrefix.IsEmpty()) return CString();
  m_strSection = strSection;
  m_strKeyPrefix = strKeyPrefix;
  m_bRestoreCurrent = bRestoreCurrent;
  m_strCurrentKey = strCurrentKey;
  m_items.RemoveAll();
  // The limit applies to the entries kept, not to the keys read, so folders skipped as missing do
  // not use up places.
  for (int i = 0; GetCount() < m_nMaxItems; ++i) {
    CString key;
    key.Format("%s%d", strKeyPrefix.GetString(), i);
    const CString value = base::GetProfileString(strSection, key, "");
    if (value.IsEmpty()) break;
    if (m_bCheckExistence && !FileExists(value)) continue;
    m_items.Add(value);
  }
  CString current;
  if (m_bRestoreCurrent) {
    current = base::GetProfileString(strSection, CurrentKey(), "");
    if (!current.IsEmpty()) {
      // A current text that is not in the list is still shown, but as text only; it does not
      // become an entry.
      int found = -1;
      for (int i = 0; i < GetCount() && found < 0; ++i)
        if (m_items[i] == current) found = i;
      if (found >= 0)
        SetCurSel(found);
      else
        m_strText = current;
    }
  }
  return current;
}

// Writes the list back under its numbered keys, after moving the current text to the front if
// asked to.
void CFolderHistoryCombo::SaveHistory(int bAddCurrent) {
  if (m_strSection.IsEmpty()) return;
  if (bAddCurrent) {
    CString text = m_strText;
    text.Trim();
    AddString(text);
  }
  const int written = GetCount() < m_nMaxItems + 1 ? GetCount() : m_nMaxItems + 1;
  for (int i = 0; i < written; ++i) {
    CString key;
    key.Format("%s%d", m_strKeyPrefix.GetString(), i);
    base::WriteProfileString(m_strSection, key, m_items[i]);
  }
  // Keys left from a longer list would be read again by the next load, so they are cleared up to
  // the first empty one.
  for (int i = written; i < 1000; ++i) {
    CString key;
    key.Format("%s%d", m_strKeyPrefix.GetString(), i);
    if (base::GetProfileString(m_strSection, key, "").IsEmpty()) break;
    base::WriteProfileString(m_strSection, key, nullptr);
  }
  if (m_bRestoreCurrent) base::WriteProfileString(m_strSection, CurrentKey(), m_strText);
}

// ---- CXFileDialog ----

CXFileDialog::CXFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName, DWORD dwFlags,
                           LPCTSTR lpszFilter, CWnd* pParentWnd)
    : CFileDialog(bOpenFileDialog, lpszDefExt, lpszFileName, dwFlags, lpszFilter, pParentWnd) {}

void CXFileDialog::OnInitDialog() {
  m_folderHistory.LoadHistory("FolderHistory", "Folder", 1, "");
  if (m_folderHistory.GetCount() > 0) m_folderHistory.SetWindowText(m_folderHistory.GetLBText(0));
  // m_ofn holds only a pointer, so m_strTitle must stay unchanged while the dialog is open.
  if (!m_strTitle.IsEmpty()) m_ofn.lpstrTitle = m_strTitle;
}

INT_PTR CXFileDialog::DoModal() {
  // Must come before the base call, which reads m_ofn when it opens the dialog.
  OnInitDialog();
  const INT_PTR result = CFileDialog::DoModal();
  if (result == IDOK) OnFileNameOK();
  return result;
}

// Records the folder of the chosen file. SaveHistory(1) adds the same text again, which leaves a
// single entry because AddString removes the older copy.
void CXFileDialog::OnFileNameOK() {
  CString path = GetPathName();
  const int slash = path.ReverseFind('\\') > path.ReverseFind('/') ? path.ReverseFind('\\') : path.ReverseFind('/');
  if (slash < 0) return;
  const CString folder = path.Left(slash);
  m_folderHistory.AddString(folder);
  m_folderHistory.SetWindowText(folder);
  m_folderHistory.SaveHistory(1);
}

// Switching one toggle on clears the other, so at most one is set; switching it off leaves
// neither, which means a single picture.
void CXFileDialog::OnSaveAll() {
  m_bSaveAll = !m_bSaveAll;
  if (m_bSaveAll) m_bSaveSelected = 0;
}

void CXFileDialog::OnSaveSelected() {
  m_bSaveSelected = !m_bSaveSelected;
  if (m_bSaveSelected) m_bSaveAll = 0;
}

// A folder that no longer exists is ignored, and selection and start folder stay as they were.
void CXFileDialog::OnFolderSelected(int nIndex) {
  const CString folder = m_folderHistory.GetLBText(nIndex);
  if (folder.IsEmpty() || !FileExists(folder)) return;
  m_folderHistory.SetCurSel(nIndex);
  // Copied to a member because lpstrInitialDir keeps only a pointer, which must outlast this call.
  m_strFolder = folder;
  m_ofn.lpstrInitialDir = m_strFolder;
}
