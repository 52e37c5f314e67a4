/*
 * Holds the report's command buttons and a run of small buttons made from a blank-separated
 * character text. BuildSpecialCharButtons splits the text, creates the buttons with ids counted
 * from IDC_SPECIAL_CHAR_FIRST and has LayoutSpecialCharButtons place them in rows beside a command
 * button. OnCommand hands clicks on to the owner window, or to the parent when no owner is set.
 * The character buttons are heap objects owned by m_arrSpecialChars, while the command buttons are
 * members attached to the template's controls. Sizes, columns and the usual text come from the
 * shared program settings.
 */
#include <editor/DlgButtonBar.h>
#include <editor/ReportProgram.h>

#include <gdi/CDC.h>
#include <ui/CWinApp.h>
#include <ui/MessageLoop.h>

namespace {

// Entry i belongs to m_btnCommands[i] in OnInitDialog and GetCommandButton, so the order here
// decides which member stands for which control.
const UINT kCommandIds[kButtonBarCommandCount] = {
    IDC_BTN_OPEN,     IDC_BTN_TEMPSAVE, IDC_BTN_SAVE,  IDC_BTN_PRINT, IDC_BTN_PATINFO,
    IDC_BTN_TEMPLATE, IDC_BTN_FAVORITE, IDC_BTN_OTHER, IDC_BTN_RESET, IDC_BTN_HISTORY};
const UINT kSettingsBitmap = 138;

// The blank-separated tokens of the character text: the part before the first blank (all of
// the rest when it has none or begins with one), then on after that blank without leading
// blanks, up to the first empty token.
std::vector<CString> SplitSpecialChars(CString text) {
  std::vector<CString> tokens;
  while (!text.IsEmpty()) {
    const int blank = text.Find(' ');
    CString token;
    // For "a  b c" the first cut leaves " b c" and TrimLeft makes it "b c", so the tokens are a, b
    // and c. A trailing blank leaves an empty text, which ends the loop without another token.
    if (blank <= 0) {
      token = text;
      text.Empty();
    } else {
      token = text.Left(blank);
      text = text.Mid(blank + 1);
      text.TrimLeft(' ');
    }
    if (token.IsEmpty()) break;
    tokens.push_back(token);
  }
  return tokens;
}

}  // namespace

const DialogTemplate& CDlgButtonBar::Template() {
  static const DialogTemplate dlg = [] {
    DialogTemplate t;
    t.style = WS_CHILD;
    t.cx = 640;
    t.cy = 29;
    t.fontFace = "宋体";
    t.pointSize = 9;
    const DWORD check = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
    const DWORD shown = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, hidden = WS_TABSTOP | BS_PUSHBUTTON;
    t.Add("Button", "复核", IDC_BTN_VERIFY, 12, 11, 32, 10, check);
    t.Add("Button", "签发", IDC_BTN_AFFIRM, 55, 11, 32, 10, check);
    t.Add("Button", "打开报告", IDC_BTN_OPEN, 44, 7, 47, 16, shown);
    t.Add("Button", "暂存", IDC_BTN_TEMPSAVE, 93, 7, 26, 16, shown);
    t.Add("Button", "保存报告", IDC_BTN_SAVE, 120, 7, 47, 16, shown);
    t.Add("Button", "打印报告", IDC_BTN_PRINT, 168, 7, 47, 16, shown);
    t.Add("Button", "病人信息", IDC_BTN_PATINFO, 216, 7, 47, 16, hidden);
    t.Add("Button", "报告模板", IDC_BTN_TEMPLATE, 264, 7, 47, 16, hidden);
    t.Add("Button", "收藏模板", IDC_BTN_FAVORITE, 312, 7, 47, 16, hidden);
    t.Add("Button", "其他检查", IDC_BTN_OTHER, 420, 7, 47, 16, hidden);
    t.Add("Button", "重置报告", IDC_BTN_RESET, 473, 7, 47, 16, shown);
    t.Add("Button", "报告历史", IDC_BTN_HISTORY, 264, 7, 47, 16, hidden);
    return t;
  }();
  return dlg;
}

CDlgButtonBar::CDlgButtonBar() : CDialog(IDD_BUTTON_BAR) {}

CDlgButtonBar::~CDlgButtonBar() {
  // The vector holds plain pointers, so the objects must be freed here; the destruction of the
  // bar's window alone would not do it.
  DeleteSpecialCharButtons(0);
  if (m_hWnd) DestroyWindow();
}

BOOL CDlgButtonBar::Create(CWnd* pParent) {
  if (!ui::FindDialogTemplate(IDD_BUTTON_BAR)) ui::RegisterDialogTemplate(IDD_BUTTON_BAR, Template());
  return CDialog::Create(IDD_BUTTON_BAR, pParent);
}

CHoverButton* CDlgButtonBar::GetCommandButton(UINT nID) {
  for (int i = 0; i < kButtonBarCommandCount; ++i)
    if (kCommandIds[i] == nID) return &m_btnCommands[i];
  return nullptr;
}

BOOL CDlgButtonBar::OnInitDialog() {
  CDialog::OnInitDialog();
  for (int i = 0; i < kButtonBarCommandCount; ++i) m_btnCommands[i].SubclassDlgItem(kCommandIds[i], this);
  if (m_bSpecialChars) BuildSpecialCharButtons(TRUE);
  // With nGrantMode 0 there is a single confirming box: the affirm box gets a longer caption,
  // moves 35 pixels left and becomes 85 wide to hold it, while the verify box is hidden.
  if (GetReportProgram().nGrantMode == 0) {
    if (CWnd* affirm = GetDlgItem(IDC_BTN_AFFIRM)) {
      affirm->SetWindowText("确认报告");
      CRect rc;
      affirm->GetWindowRect(&rc);
      ScreenToClient(&rc);
      affirm->MoveWindow(rc.left - 35, rc.top, 85, 15);
    }
    if (CWnd* verify = GetDlgItem(IDC_BTN_VERIFY)) verify->ShowWindow(SW_HIDE);
  }
  return TRUE;
}

// Removal works from the back, so the first nKeep buttons stay: 1 spares the settings button, 0
// clears the whole run.
void CDlgButtonBar::DeleteSpecialCharButtons(size_t nKeep) {
  while (m_arrSpecialChars.size() > nKeep) {
    CHoverButton* button = m_arrSpecialChars.back();
    // The pointer leaves the vector before its window is destroyed, so code that runs during
    // DestroyWindow no longer finds the button there.
    m_arrSpecialChars.pop_back();
    if (button->m_hWnd) button->DestroyWindow();
    delete button;
  }
}

void CDlgButtonBar::BuildSpecialCharButtons(BOOL bWithSettings) {
  // Without a new settings button the old one stays (it is the first, id 5000, when there is one).
  const bool keepSettings = !bWithSettings && !m_arrSpecialChars.empty() && m_arrSpecialChars[0]->m_hWnd &&
                            m_arrSpecialChars[0]->GetDlgCtrlID() == IDC_SPECIAL_CHAR_FIRST;
  DeleteSpecialCharButtons(keepSettings ? 1 : 0);
  // A bar without special characters shows only a report mode's own buttons.
  if (!m_bSpecialChars && m_strCharsOverride.IsEmpty()) {
    DeleteSpecialCharButtons(0);
    return;
  }
  const CReportProgram& program = GetReportProgram();
  int width = program.nSpecialCharWidth;
  const int height = program.nSpecialCharHeight;
  CString text;
  // A text of its own replaces the shared one, and the width override counts only together with
  // it; ResizeSpecialCharButtons follows the same rule.
  if (!m_strCharsOverride.IsEmpty()) {
    text = m_strCharsOverride;
    if (m_nWidthOverride > 0) width = m_nWidthOverride;
  } else {
    // The S only fills position 0, which becomes the settings button, and is never shown. In "S +
    // -" the plus gets number 1; in "+ -", counted from 1, it gets number 1 as well, so the
    // character ids are the same either way.
    text = bWithSettings ? CString("S ") + program.strSpecialChars : program.strSpecialChars;
  }
  int n = bWithSettings ? 0 : 1;
  for (const CString& token : SplitSpecialChars(text)) {
    const bool settings = n == 0;
    CHoverButton* button = new CHoverButton;
    const CRect rc(0, 0, width, height);
    if (!button->Create(settings ? "" : (LPCTSTR)token, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                        rc, this, IDC_SPECIAL_CHAR_FIRST + n)) {
      delete button;
      // The number is used up even when the button could not be made, so the characters after it
      // keep their ids.
      ++n;
      continue;
    }
    if (settings) {
      button->SetBitmaps(kSettingsBitmap, RGB(255, 255, 255), 0, 0);
      button->SetTooltip("设置特殊字符按钮");
    } else {
      CString tip;
      tip.Format("点击将在光标所在位置插入字符'%s'", (LPCTSTR)token);
      button->SetTooltip(tip);
    }
    button->SetTransparent();
    m_arrSpecialChars.push_back(button);
    ++n;
  }
  LayoutSpecialCharButtons();
}

void CDlgButtonBar::ResizeSpecialCharButtons() {
  const CReportProgram& program = GetReportProgram();
  const int width =
      m_nWidthOverride > 0 && !m_strCharsOverride.IsEmpty() ? m_nWidthOverride : program.nSpecialCharWidth;
  for (CHoverButton* button : m_arrSpecialChars)
    if (button->m_hWnd)
      button->SetWindowPos(nullptr, 0, 0, width, program.nSpecialCharHeight, SWP_NOMOVE | SWP_NOZORDER);
  LayoutSpecialCharButtons();
}

void CDlgButtonBar::LayoutSpecialCharButtons() {
  if (!m_hWnd) return;
  CWnd* history = GetDlgItem(IDC_BTN_HISTORY);
  CWnd* patinfo = GetDlgItem(IDC_BTN_PATINFO);
  if (!history || !patinfo) return;
  CWnd* templ = GetDlgItem(IDC_BTN_TEMPLATE);
  // The run starts beside the first enabled button of history, template and patient information;
  // the last is taken even when disabled, so there is always an anchor.
  CWnd* anchor = history->IsWindowEnabled() ? history : (templ && templ->IsWindowEnabled() ? templ : patinfo);
  CRect rcAnchor;
  anchor->GetWindowRect(&rcAnchor);
  ScreenToClient(&rcAnchor);
  const CReportProgram& program = GetReportProgram();
  int x = rcAnchor.right + 3;
  int y = rcAnchor.top + program.nSpecialCharRelativeTop;
  CWnd* reset = GetDlgItem(IDC_BTN_RESET);
  // Its own show state: the bar lays out before its page is shown.
  if (reset && (reset->GetStyle() & WS_VISIBLE)) {
    CRect rc;
    reset->GetWindowRect(&rc);
    reset->SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // Only the first row makes room for the reset button. With the anchor ending at 200 and a
    // reset button 70 wide, the characters start at 200 + 70 + 6 = 276, while a wrapped row starts
    // at 203.
    x = rcAnchor.right + rc.Width() + 6;
  }
  int k = 0;
  for (CHoverButton* button : m_arrSpecialChars) {
    if (!button->m_hWnd) continue;
    // k counts the buttons placed so far and leaves out those without a window. With
    // nSpecialCharMaxCols 10 the row breaks after the 10th, the 20th and so on.
    ++k;
    CRect rc;
    button->GetWindowRect(&rc);
    button->SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // A row length of 0 means one row; a mode's own width steps by that width, so its buttons
    // never overlap.
    if (program.nSpecialCharMaxCols > 0 && k % program.nSpecialCharMaxCols == 0) {
      x = rcAnchor.right + 3;
      y += program.nSpecialCharHeight + 1;
    } else {
      x += rc.Width() + 1;
    }
  }
}

CString CDlgButtonBar::GetSpecialCharText(int nIndex) const {
  // The index is a position in the vector, not a control id. A position out of range or a button
  // without a window gives an empty text.
  if (nIndex < 0 || nIndex >= (int)m_arrSpecialChars.size()) return CString();
  CString text;
  if (m_arrSpecialChars[(size_t)nIndex]->m_hWnd) m_arrSpecialChars[(size_t)nIndex]->GetWindowText(text);
  return text;
}

void CDlgButtonBar::RefreshTransparent() {
  CWnd* main = AfxGetMainWnd();
  // Nothing is refreshed unless the main window exists and is in the foreground, so a call from
  // OnSize may have no effect.
  if (!main || !main->m_hWnd || ::GetForegroundWindow() != main->m_hWnd) return;
  if (m_btnCommands[0].m_hWnd)
    for (CHoverButton& button : m_btnCommands)
      if (button.m_hWnd) button.SetTransparent();
  for (CHoverButton* button : m_arrSpecialChars)
    if (button->m_hWnd) button->SetTransparent();
}

BOOL CDlgButtonBar::OnCommand(WPARAM wParam, LPARAM lParam) {
  // A high word of 0 is BN_CLICKED; other button notifications are not passed on. SendMessage
  // returns only when the owner has dealt with the click, so the buttons may be rebuilt before
  // this call ends.
  if (HIWORD(wParam) == 0) {
    HWND target = m_hWndOwner ? m_hWndOwner : ::GetParent(m_hWnd);
    if (target) ::SendMessage(target, WM_COMMAND, wParam, lParam);
  }
  return CDialog::OnCommand(wParam, lParam);
}

void CDlgButtonBar::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  RefreshTransparent();
  LayoutSpecialCharButtons();
}

BOOL CDlgButtonBar::OnEraseBkgnd(CDC* pDC) {
  if (!pDC) return FALSE;
  CRect rc;
  GetClientRect(&rc);
  pDC->FillSolidRect(&rc, GetReportProgram().crDialogBack);
  return TRUE;
}
