// The preset editor and mark list popup of the main frame.
#include <display/OpticPopups.h>

#include <store/TextHelpers.h>
#include <ui/CPaintDC.h>
#include <ui/CWinApp.h>

#include <cstdlib>

namespace {

// SavePos and LoadPos share this section and build their key with PosKey, so a change to either
// one makes stored window places unreachable.
const char kPosSection[] = "VqWLSetting";
const COLORREF kBackground = 0xC0C0C0;

// Each mode has its own key, so the editor and the mark list remember separate places: mode 1 is
// stored under "Pos_1".
CString PosKey(int mode) {
  CString key;
  key.Format("Pos_%d", mode);
  return key;
}

}  // namespace

CWLSettingWnd::CWLSettingWnd() = default;

CWLSettingWnd::~CWLSettingWnd() { delete m_pListFont; }

// Splits at the first comma: the centre follows it, the width is the last word before it. "Lung
// 1500,-600" gives width 1500 and centre -600 and returns 2. Without a comma, or with nothing
// before it, the result is 0 and both outputs stay untouched. atoi turns a non-number into 0,
// which is why SaveContent also checks the width.
int CWLSettingWnd::ParsePreset(CString text, int& centre, int& width) {
  int comma = text.Find(',');
  if (comma <= 0) return 0;
  centre = atoi(text.Mid(comma + 1));
  CString before = text.Left(comma);
  before.TrimRight();
  int space = before.ReverseFind(' ');
  width = atoi(space >= 0 ? before.Mid(space + 1) : before);
  return 2;
}

// m_nMode has to be set before the window is created, because it decides which controls exist; the
// other methods therefore test GetSafeHwnd before using one. Controls start at 1x1 and get their
// real size from Layout.
int CWLSettingWnd::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  CRect client;
  GetClientRect(&client);
  if (m_nMode == kWLSettingEditor) {
    m_edit.Create(
        WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL,
        CRect(0, 0, 1, 1), this, kContentId);
    m_edit.ModifyStyleEx(0, WS_EX_CLIENTEDGE | WS_EX_DLGMODALFRAME);
    m_button.Create("确定", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 0, 1, 1), this, kButtonId);
  } else if (m_nMode == kWLSettingMarks) {
    m_list.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL,
                  CRect(0, 0, 1, 1), this, kContentId);
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    // The list uses this font without owning it, so it is kept in a member and freed in the
    // destructor.
    m_pListFont = new CFont;
    m_pListFont->CreateFont(25, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET, OUT_DEFAULT_PRECIS,
                            CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "宋体");
    m_list.SetFont(m_pListFont);
    m_list.InsertColumn(0, "标记内容", LVCFMT_LEFT, 215);
    m_list.InsertColumn(1, "标记人", LVCFMT_LEFT, 50);
    m_list.InsertColumn(2, "标记日期", LVCFMT_LEFT, 128);
    m_list.InsertColumn(3, "ID", LVCFMT_LEFT, 0);
    m_button.Create("关闭", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 0, 1, 1), this, kButtonId);
  }
  Layout(client.Width(), client.Height());
  return 0;
}

// Reserves the bottom 35 pixels for an 80x25 button ending 2 pixels above the edge. A 300x200
// client gives content down to 165 and a button from (110,173) to (190,198).
void CWLSettingWnd::Layout(int cx, int cy) {
  CRect content(0, 0, cx, cy - 35 > 0 ? cy - 35 : 0);
  CRect button((cx - 80) / 2, cy - 2 - 25, (cx - 80) / 2 + 80, cy - 2);
  if (m_edit.GetSafeHwnd()) m_edit.MoveWindow(&content);
  if (m_list.GetSafeHwnd()) m_list.MoveWindow(&content);
  if (m_button.GetSafeHwnd()) m_button.MoveWindow(&button);
}

void CWLSettingWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  Layout(cx, cy);
}

// Keeps the caller's pointer, not a copy, so the content must outlive its use in SaveContent and
// JumpToMark. The cast follows m_nMode, so the caller must pass the type that belongs to the mode.
// Null changes nothing.
void CWLSettingWnd::SetContent(void* content) {
  if (!content) return;
  if (m_nMode == kWLSettingEditor) {
    m_pLines = static_cast<CStringArray*>(content);
    CString text;
    for (int i = 0; i < m_pLines->GetSize(); ++i) text += m_pLines->GetAt(i) + "\r\n";
    if (m_edit.GetSafeHwnd()) m_edit.SetWindowText(text);
  } else {
    m_pMarks = static_cast<CStoreStudy::VMarkInfo*>(content);
    if (m_list.GetSafeHwnd()) {
      m_list.DeleteAllItems();
      for (size_t i = 0; i < m_pMarks->size(); ++i) {
        const CStoreStudy::stMarkInfo* mark = (*m_pMarks)[i];
        if (!mark) continue;
        int row = m_list.InsertItem(m_list.GetItemCount(), mark->strMarkText);
        m_list.SetItemText(row, 1, mark->strMarkShowName);
        m_list.SetItemText(row, 2, mark->strMarkDate);
        m_list.SetItemText(row, 3, mark->strId);
        // Null marks are skipped, so a row number can differ from the mark's index: with index 1
        // null, mark 2 sits in row 1. JumpToMark reads the index back from here.
        m_list.SetItemData(row, DWORD_PTR(i));
      }
    }
  }
  if (GetSafeHwnd()) ShowWindow(SW_SHOW);
}

void CWLSettingWnd::SaveContent() {
  SavePos();
  if (m_nMode == kWLSettingEditor && m_pLines && m_edit.GetSafeHwnd()) {
    m_pLines->RemoveAll();
    CString text;
    m_edit.GetWindowText(text);
    // Line ends are reduced to one character before splitting, otherwise each line would keep a
    // stray carriage return.
    text.Replace("\r\n", "\n");
    while (!text.IsEmpty() && text.Right(1) == "\n") text.Delete(text.GetLength() - 1);
    CStringArray lines;
    SplitString(text, "\n", lines, 0);
    for (int i = 0; i < lines.GetSize(); ++i) {
      CString line = lines[i];
      int centre = 0, width = 0;
      if (line.IsEmpty()) continue;
      // A line that does not parse or has no positive width is dropped: "Bone 0,300" disappears.
      // Accepted lines are stored as typed.
      if (ParsePreset(line, centre, width) == 2 && width > 0) m_pLines->Add(line);
    }
  }
  if (GetSafeHwnd()) ShowWindow(SW_HIDE);
}

void CWLSettingWnd::JumpToMark() {
  if (!m_list.GetSafeHwnd()) return;
  int row = m_list.GetNextItem(-1, LVNI_SELECTED);
  if (row < 0 || !m_pMainFrame || !m_pMarks || !m_fnDoFuns) return;
  size_t index = size_t(m_list.GetItemData(row));
  // The vector belongs to the caller and may have changed since the list was filled, so the index
  // is checked again.
  if (index >= m_pMarks->size() || !(*m_pMarks)[index]) return;
  CString command;
  command.Format("141,SetViewStatus,%s", (*m_pMarks)[index]->strViewStatus.GetString());
  m_fnDoFuns(command, m_pMainFrame);
}

void CWLSettingWnd::SavePos() {
  CWinApp* app = AfxGetApp();
  if (!app || !GetSafeHwnd()) return;
  CRect r;
  GetWindowRect(&r);
  // A collapsed window must not overwrite the last usable place, so 40 pixels or less in either
  // direction is not stored.
  if (r.Width() > 40 && r.Height() > 40)
    app->WriteProfileString(kPosSection, PosKey(m_nMode), FormatRect(r.left, r.top, r.right, r.bottom));
}

// On FALSE the caller's rectangle is unchanged, so a default put there beforehand survives.
BOOL CWLSettingWnd::LoadPos(RECT* rect) {
  CWinApp* app = AfxGetApp();
  if (!app || !rect) return FALSE;
  CString text = app->GetProfileString(kPosSection, PosKey(m_nMode), "");
  if (text.IsEmpty()) return FALSE;
  CRect r = ParseRect(text);
  if (r.IsRectEmpty() || r.IsRectNull()) return FALSE;
  *rect = r;
  return TRUE;
}

void CWLSettingWnd::OnClose() {
  SavePos();
  CWnd::OnClose();
}

// Reports the background as erased because OnPaint fills the whole client area itself; erasing as
// well would flicker.
BOOL CWLSettingWnd::OnEraseBkgnd(CDC*) { return TRUE; }

void CWLSettingWnd::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, kBackground);
}

BOOL CWLSettingWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == kButtonId && HIWORD(wParam) == BN_CLICKED) {
    SaveContent();
    return TRUE;
  }
  return CWnd::OnCommand(wParam, lParam);
}

BOOL CWLSettingWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  if (header && header->idFrom == kContentId && header->code == NM_DBLCLK) {
    JumpToMark();
    if (result) *result = 0;
    return TRUE;
  }
  return CWnd::OnNotify(wParam, lParam, result);
}
