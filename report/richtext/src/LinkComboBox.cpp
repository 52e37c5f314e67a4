// CLinkComboBox: the drop-down box of a choice link.
#include <richtext/LinkComboBox.h>

#include <gdi/CFont.h>
#include <gdi/GdiApi.h>
#include <ui/CClientDC.h>
#include <ui/SystemMetrics.h>

#include <cstring>

// Runs the drop-down box of a choice link and reports to the parent window through three message
// numbers given here: tab to another link, close, and selection changed. PreTranslateMessage turns
// keys into these messages before the box handles them, and the subclassed edit field reports its
// loss of focus through OnFocusLeft. SetLinkFont should come before RecalcDroppedWidth, which
// measures the entries in that font. The box deletes itself with its window, so it must be created
// with new.
CLinkComboBox::CLinkComboBox(UINT nMsgTab, UINT nMsgClose, UINT nMsgSelChanged)
    : m_nMsgTab(nMsgTab), m_nMsgClose(nMsgClose), m_nMsgSelChanged(nMsgSelChanged) {}

CLinkComboBox::~CLinkComboBox() { delete m_pFont; }

BOOL CLinkComboBox::Create(const RECT& rect, CWnd* pParent, UINT nID) {
  const DWORD style =
      WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP | CBS_DROPDOWN | CBS_AUTOHSCROLL;
  if (!CComboBox::Create(style, rect, pParent, nID)) return FALSE;
  // In a CBS_DROPDOWN box the edit field holds the focus, so its focus loss has to be caught there
  // and not on the box.
  if (HWND edit = ::GetWindow(m_hWnd, GW_CHILD)) {
    m_field.m_pBox = this;
    m_field.SubclassWindow(edit);
  }
  return TRUE;
}

void CLinkComboBox::CFieldWnd::OnKillFocus(CWnd* pNewWnd) {
  CWnd::OnKillFocus(pNewWnd);
  if (m_pBox) m_pBox->OnFocusLeft(pNewWnd);
}

void CLinkComboBox::OnFocusLeft(CWnd* pNewWnd) {
  CWnd* parent = GetParent();
  if (!parent) return;
  // Focus moving to the box, its children or the parent does not close it; a null pNewWnd counts
  // as leaving.
  if (pNewWnd && (pNewWnd == this || pNewWnd == parent || ::IsChild(m_hWnd, pNewWnd->m_hWnd))) return;
  parent->PostMessage(m_nMsgClose, 0, static_cast<LPARAM>(-1));
}

void CLinkComboBox::SetLinkFont(const CHARFORMAT2& cf) {
  LOGFONT lf;
  memset(&lf, 0, sizeof lf);
  lf.lfCharSet = cf.bCharSet;
  lf.lfItalic = (cf.dwEffects & CFE_ITALIC) ? 1 : 0;
  lf.lfUnderline = (cf.dwEffects & CFE_UNDERLINE) ? 1 : 0;
  lf.lfStrikeOut = (cf.dwEffects & CFE_STRIKEOUT) ? 1 : 0;
  lf.lfWeight = (cf.dwEffects & CFE_BOLD) ? FW_BOLD : 0;
  int dpi = 96;
  if (m_hWnd) {
    CClientDC dc(this);
    dpi = dc.GetDeviceCaps(LOGPIXELSY);
  }
  // yHeight is in twips, 20 to a point: 240 gives 12 points, and 12 * 96 / 72 gives -16 at 96 dpi.
  // The minus sign asks for character height rather than cell height.
  lf.lfHeight = -((cf.yHeight / 20) * dpi / 72);
  strncpy(lf.lfFaceName, cf.szFaceName, sizeof lf.lfFaceName - 1);
  CFont* font = new CFont;
  if (!font->CreateFontIndirect(&lf)) {
    delete font;
    return;
  }
  // The window gets the new font before the old one is deleted, so it does not hold a dead handle.
  if (m_hWnd) SetFont(font, FALSE);
  delete m_pFont;
  m_pFont = font;
}

void CLinkComboBox::RecalcDroppedWidth() {
  if (!m_hWnd) return;
  CClientDC dc(this);
  CFont* old = m_pFont ? dc.SelectObject(m_pFont) : nullptr;
  int widest = 0;
  for (int i = 0; i < GetCount(); ++i) {
    CString text;
    GetLBText(i, text);
    const int cx = dc.GetTextExtent(text).cx;
    if (cx > widest) widest = cx;
  }
  if (old) dc.SelectObject(old);
  SetDroppedWidth(
      static_cast<UINT>(widest + GetSystemMetrics(SM_CXVSCROLL) + 2 * GetSystemMetrics(SM_CXEDGE)));
}

// Keys of the box and its edit field, before the box handles them.
BOOL CLinkComboBox::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message != WM_KEYDOWN || !m_hWnd || (pMsg->hwnd != m_hWnd && !::IsChild(m_hWnd, pMsg->hwnd)))
    return CComboBox::PreTranslateMessage(pMsg);
  CWnd* parent = GetParent();
  if (!parent) return CComboBox::PreTranslateMessage(pMsg);
  const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  const DWORD sel = GetEditSel();
  // The high word is the end of the selection, which stands in for the caret.
  const int caret = sel == static_cast<DWORD>(CB_ERR) ? 0 : static_cast<int>(HIWORD(sel));
  CString text;
  GetWindowText(text);
  switch (pMsg->wParam) {
    case VK_ESCAPE:
    case VK_RETURN:
      parent->SendMessage(m_nMsgClose, 0, 0);
      return TRUE;
    case VK_TAB:
      parent->SendMessage(m_nMsgTab, (GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0, 0);
      return TRUE;
    case VK_LEFT:
      if (ctrl)
        parent->SendMessage(m_nMsgTab, 1, 0);
      else if (caret == 0)
        parent->SendMessage(m_nMsgClose, 0, 0);
      break;
    case VK_RIGHT:
      if (ctrl)
        parent->SendMessage(m_nMsgTab, 0, 0);
      else if (caret >= text.GetLength())
        parent->SendMessage(m_nMsgClose, 0, 1);
      break;
    default:
      break;
  }
  return CComboBox::PreTranslateMessage(pMsg);
}

BOOL CLinkComboBox::OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (msg == WM_COMMAND) {
    CWnd* parent = GetParent();
    const WORD code = HIWORD(wParam);
    if (parent && code == CBN_SELCHANGE) parent->SendMessage(m_nMsgSelChanged, 0, 0);
  }
  return CComboBox::OnChildNotify(msg, wParam, lParam, pResult);
}

void CLinkComboBox::PostNcDestroy() {
  CComboBox::PostNcDestroy();
  delete this;
}
