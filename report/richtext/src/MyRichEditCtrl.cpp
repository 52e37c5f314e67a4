// CMyRichEditCtrl: lifetime, configuration, messages to the owner, focus and mouse.
#include <richtext/MyRichEditCtrl.h>
#include <richtext/DlgInputDict.h>
#include <richtext/RichDateTimePicker.h>
#include <richtext/SavedSelection.h>

#include <base/AppProfile.h>
#include <base/Library.h>
#include <base/Path.h>
#include <gdi/CFont.h>
#include <ui/MessageBox.h>
#include <ui/MessageLoop.h>

#include <cstdio>

// Drives a rich edit control used as a report item, from creation of its window to release of its
// helpers: the dictionary popup, the date picker, its font, the scroll bar and the links. Events
// of focus, size and dragging go to the owner window as RM_ITEM messages through NotifyOwner. The
// flags for design, read-only and link mode decide which path a click, a key or a focus change
// takes. ClearAll is the common release point, reached both from OnDestroy and from the
// destructor.
HMODULE CMyRichEditCtrl::m_hDll20 = nullptr;

namespace {
const UINT kDateTimeCtrlID = 3433;
const int kScrollBarWidth = 5;
}  // namespace

CMyRichEditCtrl::CMyRichEditCtrl() {
  if (base::CurrentAppProfile()) {
    m_nLinkBox = static_cast<int>(base::GetProfileInt("ShowLink", "LinkBox", 0));
    // Writing the value straight back puts the key into the profile, so the setting can be found
    // and edited there.
    base::WriteProfileInt("ShowLink", "LinkBox", m_nLinkBox);
  }
}

CMyRichEditCtrl::~CMyRichEditCtrl() {
  // Deleted directly: the window goes now, while its handlers are still this class's, and the
  // object must not delete itself a second time.
  m_bAutoDelete = FALSE;
  if (m_hWnd) DestroyWindow();
  // OnDestroy has already run this if there was a window; the second run finds null pointers and
  // covers an object that never had one.
  ClearAll();
}

void CMyRichEditCtrl::ClearAll() {
  // The popup lives under the main window, so the item's destruction does not take it along.
  if (m_pDictDlg) {
    if (m_pDictDlg->m_hWnd) m_pDictDlg->DestroyWindow();
    delete m_pDictDlg;
    m_pDictDlg = nullptr;
  }
  if (m_pDateTimeCtrl) {
    // The window is destroyed before its C++ object is deleted, here as for the popup and the
    // scroll bar.
    if (CWnd* w = m_pDateTimeCtrl->GetWnd()) {
      if (w->m_hWnd) w->DestroyWindow();
    }
    delete m_pDateTimeCtrl;
    m_pDateTimeCtrl = nullptr;
  }
  // Released after the picker, which was given this font by ShowDateTimePicker.
  delete m_pFontDT;
  m_pFontDT = nullptr;
  if (m_pScrollBar) {
    if (m_pScrollBar->m_hWnd) m_pScrollBar->DestroyWindow();
    delete m_pScrollBar;
    m_pScrollBar = nullptr;
  }
  if (m_ToolTip.m_hWnd) m_ToolTip.DestroyWindow();
  RemoveAllLinks();
}

// ---- creation and destruction ----

BOOL CMyRichEditCtrl::PreCreateWindow(CREATESTRUCT& cs) {
  // The handle is static: the first control loads the library, which registers the window class,
  // and later ones reuse it.
  if (!m_hDll20) m_hDll20 = LoadLibrary("RICHED20.DLL");
  if (!m_hDll20) {
    AfxMessageBox("Fail to load Rich 20");
    return CRichEditCtrl::PreCreateWindow(cs);
  }
  cs.lpszClass = RICHEDIT_CLASSA;
  // The value 2 turns on the conversion between byte and character positions in ByteToCharPos,
  // CharToBytePos and GetWindowTextLength.
  m_nRichVersion = 2;
  return CRichEditCtrl::PreCreateWindow(cs);
}

int CMyRichEditCtrl::OnCreate(LPCREATESTRUCT cs) {
  if (CRichEditCtrl::OnCreate(cs) == -1) return -1;
  SetUndoLimit(42);
  // The new bits are added to the present mask, so events enabled elsewhere stay on. A rich edit
  // sends EN_CHANGE and EN_LINK only when asked.
  SetEventMask(GetEventMask() | ENM_CHANGE | ENM_LINK);
  return 0;
}

void CMyRichEditCtrl::OnDestroy() {
  CRichEditCtrl::OnDestroy();
  ClearAll();
}

void CMyRichEditCtrl::PostNcDestroy() {
  CRichEditCtrl::PostNcDestroy();
  // A control with m_bAutoDelete set must live on the heap and must not be used after its window
  // is gone.
  if (m_bAutoDelete) delete this;
}

BOOL CMyRichEditCtrl::OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (msg == WM_COMMAND) {
    const WORD code = HIWORD(wParam);
    // OnKillFocus reads this flag to decide whether the reference range needs checking.
    if (code == EN_UPDATE) SetModify(TRUE);
    // TRUE marks the notification as handled here, so it goes no further to the parent.
    if (code == EN_CHANGE || code == EN_UPDATE) return TRUE;
  } else if (msg == WM_NOTIFY && lParam) {
    NMHDR* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (hdr->code == EN_LINK) {
      if (pResult) *pResult = 0;
      return TRUE;
    }
  }
  return CRichEditCtrl::OnChildNotify(msg, wParam, lParam, pResult);
}

void CMyRichEditCtrl::OnProtected(NMHDR*, LRESULT* pResult) {
  if (pResult) *pResult = 0;
}

LRESULT CMyRichEditCtrl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case RM_LINKTAB:
      return OnLinkTab(wParam, lParam);
    case RM_LINKCLOSE:
      return OnLinkClose(wParam, lParam);
    case RM_LINKSELCHANGED:
      return OnLinkSelChanged(wParam, lParam);
    default:
      return CRichEditCtrl::WindowProc(msg, wParam, lParam);
  }
}

// ---- messages to the owner ----

LRESULT CMyRichEditCtrl::NotifyOwner(UINT msg, WPARAM wParam, LPARAM lParam) {
  CWnd* owner = GetOwner();
  // An owner without a window gives 0, the same answer as a message nobody handled.
  if (!owner || !owner->m_hWnd) return 0;
  return ::SendMessage(owner->m_hWnd, msg, wParam, lParam);
}

void CMyRichEditCtrl::NotifyRecord(UINT nRecordMsg, LPARAM lParam) {
  // The record lives on the stack, which is enough because NotifyOwner sends synchronously. A
  // receiver must copy what it wants to keep.
  MSG record{};
  record.hwnd = m_hWnd;
  record.message = nRecordMsg;
  record.lParam = lParam;
  NotifyOwner(RM_ITEMRECORD, 0, reinterpret_cast<LPARAM>(&record));
}

void CMyRichEditCtrl::OnSize(UINT nType, int cx, int cy) {
  CRichEditCtrl::OnSize(nType, cx, cy);
  NotifyOwner(RM_ITEMSIZE, static_cast<WPARAM>(GetDlgCtrlID()), 0);
}

// ---- configuration ----

void CMyRichEditCtrl::EnableChangeLink(BOOL bChange) {
  m_bChangeLink = bChange;
  // Changeable links need links switched on; turning the change off leaves m_bLink as it is.
  if (bChange) m_bLink = TRUE;
}

void CMyRichEditCtrl::SetDesign(BOOL bDesign) {
  m_bDesign = bDesign;
  if (!bDesign || !m_hWnd) return;
  COLORREF cr = RGB(240, 240, 240);
  switch (m_nCtrlType) {
    case 1:
      cr = RGB(240, 240, 200);
      break;
    case 7:
      cr = RGB(220, 240, 240);
      break;
    case 8:
      cr = RGB(240, 230, 240);
      break;
    default:
      break;
  }
  SetBackgroundColor(FALSE, cr);
}

void CMyRichEditCtrl::SetIsReadOnly(BOOL bReadOnly) {
  // A disabled item stays read-only whatever the caller asks. SetEnableEdit(TRUE) only lifts this
  // lock; the item becomes writable with the next SetIsReadOnly(FALSE).
  if (!m_bEnableEdit) bReadOnly = TRUE;
  m_bReadOnly = bReadOnly;
  if (m_hWnd) SetReadOnly(bReadOnly);
  if (m_pDateTimeCtrl) m_pDateTimeCtrl->Show(FALSE);
}

void CMyRichEditCtrl::SetEnableEdit(BOOL bEnable) {
  m_bEnableEdit = bEnable;
  if (!bEnable) SetIsReadOnly(TRUE);
}

BOOL CMyRichEditCtrl::ShowWindow(int nCmdShow) {
  m_bVisible = nCmdShow > 0;
  return CRichEditCtrl::ShowWindow(nCmdShow);
}

void CMyRichEditCtrl::SetScrollSize() {
  if (!m_pScrollBar || !m_pScrollBar->m_hWnd || !m_hWnd) return;
  CRect rc;
  GetWindowRect(&rc);
  // GetWindowRect gives screen coordinates, but a child window is placed in its parent's client
  // coordinates.
  if (CWnd* parent = GetParent()) parent->ScreenToClient(&rc);
  m_pScrollBar->SetWindowPos(nullptr, rc.right, rc.top, kScrollBarWidth, rc.Height(),
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
}

void CMyRichEditCtrl::OnVScroll(UINT nCode, UINT nPos, CScrollBar* pBar) {
  CRichEditCtrl::OnVScroll(nCode, nPos, pBar);
  // Read after the base class has scrolled, so the bar shows the new first line.
  if (m_pScrollBar && m_pScrollBar->m_hWnd) m_pScrollBar->SetScrollPos(SB_CTL, GetFirstVisibleLine());
}

// ---- input dictionary ----

void CMyRichEditCtrl::SetDictFile(CString strPath) {
  // Opened only to see that the file can be read; if not, the present dictionary and popup stay as
  // they are.
  FILE* f = fopen(base::MapPath(strPath).c_str(), "rb");
  if (!f) return;
  fclose(f);
  // The popup is created on the first usable path and kept, so later calls only change its
  // dictionary.
  if (!m_pDictDlg) {
    m_pDictDlg = new CDlgInputDict(this);
    if (!m_pDictDlg->Create(CDlgInputDict::IDD, this)) {
      delete m_pDictDlg;
      m_pDictDlg = nullptr;
      return;
    }
    m_pDictDlg->m_pOwner = this;
    // DoSelectText casts its void pointer back to this class, so m_pOwner must be a
    // CMyRichEditCtrl.
    m_pDictDlg->m_pfnSelect = DoSelectText;
    m_pDictDlg->ShowWindow(SW_HIDE);
    // Under the main window the popup can stand beside the item, outside the canvas.
    if (CWnd* main = AfxGetMainWnd()) m_pDictDlg->SetParent(main);
    m_pDictDlg->SetIMEMode(2);
  }
  m_pDictDlg->SetDictPath(strPath);
}

void CMyRichEditCtrl::ShowDictDlg(BOOL bShow) {
  if (m_pDictDlg && m_pDictDlg->m_hWnd) m_pDictDlg->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
}

void CMyRichEditCtrl::DoSelectText(CString strText, void* owner) {
  if (!owner) return;
  CMyRichEditCtrl* item = static_cast<CMyRichEditCtrl*>(owner);
  // TRUE makes the insertion undoable. With nothing selected the text goes in at the caret.
  item->ReplaceSel(strText, TRUE);
  item->SetFocus();
}

// ---- focus ----

void CMyRichEditCtrl::OnSetFocus(CWnd* pOldWnd) {
  CRichEditCtrl::OnSetFocus(pOldWnd);
  // When the picker opens, the method ends here: no text is selected and no RM_ITEMFOCUS is sent.
  // If the picker cannot be created, the item takes the focus as plain text.
  if (!m_bReadOnly && !m_bDesign && !m_strDateTimeFormat.IsEmpty() && ShowDateTimePicker()) return;
  if (m_bSelectAllOnFocus) CRichEditCtrl::SetSel(0, -1);
  NotifyOwner(RM_ITEMFOCUS, static_cast<WPARAM>(GetDlgCtrlID()), 0);
}

void CMyRichEditCtrl::OnKillFocus(CWnd* pNewWnd) {
  CRichEditCtrl::OnKillFocus(pNewWnd);
  if (GetModify()) CheckReferenceRange();
  // A drag that was under way is forgotten, so the next move is not taken for its end.
  m_nMoveState[0] = m_nMoveState[1] = -1;
  NotifyOwner(RM_ITEMKILLFOCUS, static_cast<WPARAM>(GetDlgCtrlID()), 0);
}

BOOL CMyRichEditCtrl::ShowDateTimePicker() {
  if (!m_pDateTimeCtrl) {
    m_pDateTimeCtrl = MakeRichDateTimePicker();
    if (!m_pDateTimeCtrl) return FALSE;
    CRect rc;
    GetClientRect(&rc);
    if (!m_pDateTimeCtrl->Create(WS_CHILD | WS_VISIBLE, rc, this, kDateTimeCtrlID)) {
      // The pointer goes back to null, so the next focus tries again instead of using a picker
      // without a window.
      delete m_pDateTimeCtrl;
      m_pDateTimeCtrl = nullptr;
      return FALSE;
    }
  }
  CString text;
  CWnd::GetWindowText(text);
  COleDateTime dt;
  // Text that is not a date leaves the time of the picker unchanged.
  if (dt.ParseDateTime(text.GetString())) m_pDateTimeCtrl->SetTime(dt);
  m_pDateTimeCtrl->SetFont(GetFontDT());
  m_pDateTimeCtrl->SetFormat(m_strDateTimeFormat);
  m_pDateTimeCtrl->Show(TRUE);
  return TRUE;
}

CString CMyRichEditCtrl::FormatDateTime(const COleDateTime& dt) const {
  CString fmt = m_strDateTimeFormat;
  static const char* const kTokens[][2] = {{"yyyy", "%Y"}, {"yy", "%y"}, {"MM", "%m"}, {"dd", "%d"},
                                           {"HH", "%H"},   {"hh", "%H"}, {"mm", "%M"}, {"ss", "%S"}};
  // Order matters: "yyyy" must go before "yy", or it would become "%y%y". "yyyy-MM-dd HH:mm" ends
  // as "%Y-%m-%d %H:%M"; case separates months from minutes, and "hh" gives 24 hours like "HH".
  for (const auto& t : kTokens) fmt.Replace(t[0], t[1]);
  return dt.Format(fmt.GetString());
}

CFont* CMyRichEditCtrl::GetFontDT() {
  CHARFORMAT cf;
  memset(&cf, 0, sizeof cf);
  cf.cbSize = sizeof cf;
  if (m_hWnd) GetDefaultCharFormat(cf);
  LOGFONT lf;
  memset(&lf, 0, sizeof lf);
  // With the size bit alone, CfToLf converts the height and clears weight, pitch and face name,
  // which is why those are filled in after the call.
  cf.dwMask = CFM_SIZE;
  CfToLf(cf, lf);
  lf.lfWidth = 0;
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = ANSI_CHARSET;
  lf.lfPitchAndFamily = FF_SWISS;
  strcpy(lf.lfFaceName, "宋体");
  delete m_pFontDT;
  m_pFontDT = new CFont;
  m_pFontDT->CreateFontIndirect(&lf);
  // The control keeps ownership, and the pointer is good only until the next call or ClearAll.
  return m_pFontDT;
}

// ---- mouse ----

void CMyRichEditCtrl::OnLButtonDown(UINT nFlags, CPoint pt) {
  if (m_bDesign) {
    if (GetStyle() & WS_THICKFRAME) {
      m_nMoveState[0] = m_nMoveState[1] = -1;
    } else {
      CRect rc;
      GetWindowRect(&rc);
      // OnMove measures the drag from this corner, so it is stored before the move starts.
      m_ptDragOrg.x = rc.left;
      m_ptDragOrg.y = rc.top;
      CPoint screen = pt;
      ClientToScreen(&screen);
      // A press reported on the caption makes Windows run its own move loop, though the item has
      // no caption. The message takes screen coordinates.
      SendMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(screen.x, screen.y));
    }
  }
  CRichEditCtrl::OnLButtonDown(nFlags, pt);
}

void CMyRichEditCtrl::OnMoving(UINT nSide, LPRECT lpRect) {
  CRichEditCtrl::OnMoving(nSide, lpRect);
  // WM_MOVING comes from a drag by the user and not from SetWindowPos, so this mark lets OnMove
  // tell the two apart.
  m_nMoveState[0] = m_nMoveState[1] = 1;
}

void CMyRichEditCtrl::OnMove(int x, int y) {
  CRichEditCtrl::OnMove(x, y);
  if (m_bDesign && m_nMoveState[0] >= 0 && m_nMoveState[1] >= 0) {
    CRect rc;
    GetWindowRect(&rc);
    if (rc.left != m_ptDragOrg.x || rc.top != m_ptDragOrg.y) {
      // A drag from 100,50 to 130,45 reports 30 and -5. The array is local and valid only while
      // the message is being handled.
      int offset[2] = {rc.left - m_ptDragOrg.x, rc.top - m_ptDragOrg.y};
      NotifyRecord(RM_ITEMMOVED, reinterpret_cast<LPARAM>(offset));
    }
  }
  // Cleared so that a later move made by code is not reported as a drag.
  m_nMoveState[0] = m_nMoveState[1] = -1;
}

void CMyRichEditCtrl::OnLButtonUp(UINT nFlags, CPoint pt) {
  if (m_bDesign) NotifyOwner(RM_ITEMFOCUS, static_cast<WPARAM>(GetDlgCtrlID()), nFlags);
  SetLinkVisible(FALSE);
  BOOL bLinkHandled = FALSE;
  if (m_nLinkBox == 1) {
    SavedSelection keep(*this);
    const CHARRANGE& sel = keep.Saved();
    // The link is looked up at the end of the selection, as a collapsed caret position.
    if (sel.cpMin != sel.cpMax) CRichEditCtrl::SetSel(sel.cpMax, sel.cpMax);
    CHARRANGE cr;
    if (WORD id = GetLink(cr, FALSE)) {
      OnLink(id, cr);
      bLinkHandled = TRUE;
    }
  } else {
    const int bMouseLUP = static_cast<int>(base::GetProfileInt("ShowLink", "MouseLUP", 0));
    base::WriteProfileInt("ShowLink", "MouseLUP", bMouseLUP);
    CHARRANGE cr;
    int index = -1;
    if (bMouseLUP) {
      if (WORD id = GetLink(cr, TRUE)) {
        if (GetLinkArrayID(id, index)) {
          // Typing shifts the text, so the stored range is refreshed from the one just found
          // before the menu uses it.
          m_arrLinks[index].m_nStart = cr.cpMin;
          m_arrLinks[index].m_nEnd = cr.cpMax;
          ShowLinkMenu(index);
        }
      }
    }
  }
  // In design mode the focus message has gone out at the top; otherwise it is held back when a
  // link took the click.
  if (!m_bDesign && !bLinkHandled) NotifyOwner(RM_ITEMFOCUS, static_cast<WPARAM>(GetDlgCtrlID()), nFlags);
  CRichEditCtrl::OnLButtonUp(nFlags, pt);
}

void CMyRichEditCtrl::OnMouseMove(UINT nFlags, CPoint pt) {
  if (m_ToolTip.m_hWnd && CWnd::GetFocus() == this) {
    const MSG* cur = CWnd::GetCurrentMessage();
    if (cur) {
      // Copied because RelayEvent takes a pointer to a non-const message.
      MSG relay = *cur;
      m_ToolTip.RelayEvent(&relay);
    }
  }
  CRichEditCtrl::OnMouseMove(nFlags, pt);
}

BOOL CMyRichEditCtrl::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) {
  if (CWnd* parent = GetParent()) {
    // The parent gets the wheel message with its original parameters, so the page can scroll while
    // the pointer is over an item. A read-only item stops there; an editable one also scrolls its
    // own text.
    const MSG* cur = CWnd::GetCurrentMessage();
    ::SendMessage(parent->m_hWnd, WM_MOUSEWHEEL, cur ? cur->wParam : 0, cur ? cur->lParam : 0);
  }
  if (m_bReadOnly) return TRUE;
  return CRichEditCtrl::OnMouseWheel(nFlags, zDelta, pt);
}

void CMyRichEditCtrl::OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags) {
  // An open link box is closed first, since the key may have moved the caret to another link.
  OnLinkClose(0, 0);
  if (m_nLinkBox == 1) {
    CHARRANGE cr;
    if (WORD id = GetLink(cr, TRUE)) OnLink(id, cr);
  }
  CRichEditCtrl::OnKeyUp(nChar, nRepCnt, nFlags);
}

BOOL CMyRichEditCtrl::PreTranslateMessage(MSG* pMsg) {
  if (m_nLinkBox == 0 && pMsg->message == WM_KEYDOWN && pMsg->hwnd == m_hWnd) {
    const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    if (ctrl && pMsg->wParam == VK_LEFT) {
      // wParam 1 stands for Ctrl+Left and Shift+Tab, 0 for Ctrl+Right and Tab. The arrows still
      // reach the control afterwards, whereas Tab is swallowed when the link handler returns
      // nonzero.
      SendMessage(RM_LINKTAB, 1, 0);
    } else if (ctrl && pMsg->wParam == VK_RIGHT) {
      SendMessage(RM_LINKTAB, 0, 0);
    } else if (pMsg->wParam == VK_TAB) {
      const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
      if (SendMessage(RM_LINKTAB, shift ? 1 : 0, 0)) return TRUE;
    }
  }
  return CRichEditCtrl::PreTranslateMessage(pMsg);
}
