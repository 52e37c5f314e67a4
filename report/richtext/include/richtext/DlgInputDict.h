// CDlgInputDict: the input dictionary popup of a rich text item, modeless dialog 4001 "输入字典".
// The user types an input code into edit 1003; list 1004 (sorted) shows the matching entries of
// the dictionary file through the display pattern; Enter, Space or the OK operation hands the
// selected line to m_pfnSelect; Esc closes it; button 1006 opens the settings (dialog 4005).
// The list settings live in the application profile, section "DlgInputDict": "FontSize" (18),
// "LstContent" ("[NAME]([CODE])"), "EntryCount" (0) and "RadioLeft" (0).
//
// The owner constructs it, calls Create(CDlgInputDict::IDD, parent), sets m_pOwner and
// m_pfnSelect, SetIMEMode and SetDictPath, then shows and hides it; showing it reads the
// dictionary when not read yet and empties the edit.
#pragma once

#include <richtext/DictEdit.h>
#include <richtext/InputDict.h>

#include <gdi/CFont.h>
#include <controls/CDialog.h>
#include <richtext/EditListBox.h>
#include <controls/Ime.h>

class CDlgInputDict : public CDialog {
 public:
  enum { IDD = 4001 };
  enum { IDC_EDIT = 1003, IDC_LIST = 1004, IDC_SETTING = 1006 };
  // Registers the templates of the popup and of its settings dialog on first use.
  explicit CDlgInputDict(CWnd* pParent = nullptr);
  ~CDlgInputDict() override;

  // Handed back to m_pfnSelect; null at construction.
  void* m_pOwner = nullptr;
  // Receives the chosen line and m_pOwner; null at construction.
  void (*m_pfnSelect)(CString strText, void* pOwner) = nullptr;

  // The file the next read takes; also forgets the last text, so the next change filters again.
  void SetDictPath(LPCTSTR path);
  // 0 leaves the keyboard alone; 1 restores the user's layout when the edit loses the focus;
  // 2 also types on the US English layout ("00000409") while the edit has the focus.
  void SetIMEMode(int nMode) { m_nIMEMode = nMode; }
  // Calls m_pfnSelect with the text when it is set; returns 0.
  int SelectText(CString strText);

  // Opens the settings dialog on the popup's dictionary; what its button 1006 does.
  void OnSetting();

  // For the owner and for tests.
  CInputDict& GetDict() { return m_dict; }
  CEditListBox& GetList() { return m_list; }
  CDictEdit& GetEdit() { return m_edit; }
  int GetFontSize() const { return m_nFontSize; }
  BOOL IsLoaded() const { return m_bLoaded; }

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  // Chooses the selected line; with none nothing happens and the popup stays open.
  void OnOK() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
  void OnShowWindow(BOOL bShow, UINT nStatus) override;
  void OnDestroy() override;

 private:
  void OnChangeEdit();
  void OnSetFocusEdit();
  void OnKillFocusEdit();
  // Makes the list font with the height and gives it to the list and the edit.
  void MakeListFont(int nHeight);

  CEditListBox m_list;  // hands every key pressed in it to the popup first
  CDictEdit m_edit;
  int m_nFontSize = 18;
  CString m_strLstContent;
  int m_nEntryCount = 0;
  int m_nRadioLeft = 0;
  BOOL m_bLoaded = FALSE;
  CString m_strDictPath;
  CInputDict m_dict;
  CString m_strLastText;
  CFont m_font;
  HKL m_hklSaved = nullptr;
  HKL m_hklEnglish = nullptr;
  int m_nIMEMode = 0;
};
