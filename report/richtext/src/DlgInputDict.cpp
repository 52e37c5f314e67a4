// CDlgInputDict: the input dictionary popup of rich text items.
#include <richtext/DlgInputDict.h>

#include <richtext/DlgDictSetting.h>

#include <base/AppProfile.h>

#include <cstdlib>

namespace {

const char* const kSection = "DlgInputDict";
const char* const kEnglishLayout = "00000409";
const int kDefaultFontSize = 18;

DialogTemplate InputDictTemplate() {
  DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;  // shown by the owner
  t.cx = 323;
  t.cy = 152;
  t.caption = "输入字典";
  t.fontFace = "宋体";
  t.pointSize = 9;
  t.Add(WC_EDIT, "", CDlgInputDict::IDC_EDIT, 7, 6, 259, 22,
        WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL)
      .Add(WC_LISTBOX, "", CDlgInputDict::IDC_LIST, 7, 34, 309, 111,
           WS_VISIBLE | LBS_SORT | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP)
      .Add(WC_BUTTON, "显示设置", CDlgInputDict::IDC_SETTING, 270, 11, 46, 14, WS_VISIBLE | WS_TABSTOP);
  return t;
}

}  // namespace

CDlgInputDict::CDlgInputDict(CWnd* pParent) : CDialog(IDD, pParent) {
  static const bool registered = [] {
    ui::RegisterDialogTemplate(IDD, InputDictTemplate());
    return true;
  }();
  (void)registered;
}

CDlgInputDict::~CDlgInputDict() = default;

void CDlgInputDict::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_LIST, m_list);
  DDX_Control(pDX, IDC_EDIT, m_edit);
}

// Gives the list and the edit a new font. When it cannot be created the old one stays in use. The
// controls are switched over before the old font is deleted, as they must not be left holding a
// deleted handle.
void CDlgInputDict::MakeListFont(int nHeight) {
  CFont font;
  if (!font.CreateFont(nHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, "宋体"))
    return;
  if (m_list.m_hWnd) m_list.SetFont(&font);
  if (m_edit.m_hWnd) m_edit.SetFont(&font);
  // The controls now hold the new font; the old one can go.
  m_font.DeleteObject();
  // Detach moves the handle out of the local object, whose destructor would otherwise delete the
  // font the controls have just been given.
  m_font.Attach(font.Detach());
}

// Reads the settings that OnSetting writes back under the same keys, and copies three of them into
// the dictionary, which works from its own copy. The font can be set only after the base call has
// attached the list and the edit.
BOOL CDlgInputDict::OnInitDialog() {
  CDialog::OnInitDialog();
  m_nFontSize = static_cast<int>(base::GetProfileInt(kSection, "FontSize", kDefaultFontSize));
  MakeListFont(m_nFontSize);
  m_strLstContent = base::GetProfileString(kSection, "LstContent", INPUTDICT_DEFAULT_FORMAT);
  m_nEntryCount = static_cast<int>(base::GetProfileInt(kSection, "EntryCount", 0));
  m_nRadioLeft = static_cast<int>(base::GetProfileInt(kSection, "RadioLeft", 0));
  m_dict.SetFormat(m_strLstContent);
  m_dict.m_nEntryCount = m_nEntryCount;
  m_dict.m_nMatchMode = m_nRadioLeft;
  return TRUE;
}

// The file is not read here but when the popup is shown, so the path has to be set before that.
// The last text is forgotten, so the next text typed is filtered even if it equals the previous
// one.
void CDlgInputDict::SetDictPath(LPCTSTR path) {
  m_strDictPath = path ? path : "";
  m_strLastText.Empty();
}

// Passes the chosen text to the owner's callback together with m_pOwner. Without a callback the
// choice is dropped.
int CDlgInputDict::SelectText(CString strText) {
  if (m_pfnSelect) m_pfnSelect(strText, m_pOwner);
  return 0;
}

// The dictionary is loaded at the first showing, and a load that fails is tried again at the next
// one. Clearing the edit sends EN_CHANGE and so may run the filter through OnChangeEdit; the list
// is emptied after that, so the popup starts with no entries.
void CDlgInputDict::OnShowWindow(BOOL bShow, UINT nStatus) {
  CDialog::OnShowWindow(bShow, nStatus);
  if (!bShow) return;
  if (!m_bLoaded) m_bLoaded = m_dict.Load(m_strDictPath);
  if (m_edit.m_hWnd) {
    m_edit.SetWindowText("");
    m_list.ResetContent();
    m_edit.SetFocus();
  }
}

void CDlgInputDict::OnDestroy() {
  m_font.DeleteObject();
  CDialog::OnDestroy();
}

// Filters only when the text really differs, and a change of case alone does not count. After "ab"
// the text "ab " is remembered but not filtered, so the list still shows the entries for "ab";
// deleting the space filters "ab" again.
void CDlgInputDict::OnChangeEdit() {
  CString text;
  m_edit.GetWindowText(text);
  if (text.CompareNoCase(m_strLastText) == 0) return;
  m_strLastText = text;
  // A trailing space chooses (see OnKeyDown); it does not filter again.
  if (!text.IsEmpty() && text[text.GetLength() - 1] == ' ') return;
  m_dict.Filter(text, &m_list);
}

// With m_nIMEMode at 0 or below the keyboard is left alone. Any other value saves the current
// layout for OnKillFocusEdit to restore, but only 2 also switches to the English one, which is
// loaded once and then reused.
void CDlgInputDict::OnSetFocusEdit() {
  if (m_nIMEMode <= 0) return;
  m_hklSaved = GetKeyboardLayout(0);
  if (m_nIMEMode != 2) return;
  if (!m_hklEnglish) m_hklEnglish = LoadKeyboardLayout(kEnglishLayout, KLF_ACTIVATE);
  // The user's layout stays loaded, so it can be given back when the edit loses the focus.
  if (m_hklEnglish) ActivateKeyboardLayout(m_hklEnglish, 0);
}

void CDlgInputDict::OnKillFocusEdit() {
  if (m_nIMEMode <= 0 || !m_hklSaved) return;
  ActivateKeyboardLayout(m_hklSaved, 0);
}

BOOL CDlgInputDict::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  // A nonzero lParam marks a message from a control, not from a menu or accelerator. The edit's
  // notifications still go on to the base class afterwards.
  if (id == IDC_EDIT && lParam) {
    if (code == EN_CHANGE)
      OnChangeEdit();
    else if (code == EN_SETFOCUS)
      OnSetFocusEdit();
    else if (code == EN_KILLFOCUS)
      OnKillFocusEdit();
  } else if (id == IDC_SETTING && code == BN_CLICKED) {
    OnSetting();
    return TRUE;
  }
  return CDialog::OnCommand(wParam, lParam);
}

// Also receives the keys that CDictEdit forwards while the edit has the focus. Down then moves the
// focus to the list and the selection one on: with 3 entries and entry 0 selected, entry 1 is
// next. On the last entry, or with none selected, only the focus moves. Once the list has the
// focus it handles Down itself. Space chooses the selected entry.
void CDlgInputDict::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  if (nChar == VK_DOWN) {
    const int count = m_list.GetCount();
    if (CWnd::GetFocus() != &m_list && count > 0) {
      const int sel = m_list.GetCurSel();
      if (sel >= 0 && sel + 1 < count) m_list.SetCurSel(sel + 1);
      m_list.SetFocus();
    }
  } else if (nChar == VK_SPACE) {
    OnOK();
  }
  CDialog::OnKeyDown(nChar, nRepCnt, nFlags);
}

// With nothing selected the popup stays open, so a space typed then is just text. The text is
// handed to the owner before the dialog ends.
void CDlgInputDict::OnOK() {
  const int sel = m_list.GetCurSel();
  if (sel < 0) return;
  CString text;
  m_list.GetText(sel, text);
  SelectText(text);
  EndDialog(IDOK);
}

// The settings dialog works on the live m_dict and changes it in its own OnOK, so content, entry
// count and match mode are read back from there. Only the font size travels as text, and one that
// is not a positive number keeps the present size. Cancel leaves the profile as it was.
void CDlgInputDict::OnSetting() {
  CDlgDictSetting dlg(this);
  dlg.m_pDict = &m_dict;
  dlg.m_strFontSize.Format("%d", m_nFontSize);
  if (dlg.DoModal() != IDOK) return;
  const int size = atoi(dlg.m_strFontSize);
  if (size > 0 && size != m_nFontSize) {
    m_nFontSize = size;
    MakeListFont(m_nFontSize);
  }
  base::WriteProfileInt(kSection, "FontSize", m_nFontSize);
  base::WriteProfileString(kSection, "LstContent", m_dict.GetFormat());
  base::WriteProfileInt(kSection, "EntryCount", m_dict.m_nEntryCount);
  base::WriteProfileInt(kSection, "RadioLeft", m_dict.m_nMatchMode);
  // The open list follows the new rows and list settings at once.
  if (m_edit.m_hWnd) {
    CString text;
    m_edit.GetWindowText(text);
    // Filter is called directly because OnChangeEdit would skip a text that has not changed. The
    // rule for a trailing space is the same as there.
    if (text.IsEmpty() || text[text.GetLength() - 1] != ' ') m_dict.Filter(text, &m_list);
  }
}
