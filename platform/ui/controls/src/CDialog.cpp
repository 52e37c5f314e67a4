// Dialogs: the "#32770" class, building a dialog from its template, the modal run, the dialog
// manager's keys, and the dialog-item helpers.
#include <controls/CDialog.h>

#include <ui/CWinApp.h>
#include <ui/MessageLoop.h>

#include "ControlWindow.h"
#include "DataExchangeFailed.h"
#include "ModalScripts.h"

#include <cstdlib>
#include <mutex>
#include <strings.h>

namespace {

const char kDialogClass[] = "#32770";

// Default behaviour of the dialog window itself; CDialog::WindowProc and the message handlers come
// before it.
LRESULT CALLBACK DialogClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_ERASEBKGND: {
      RECT rc;
      ::GetClientRect(hwnd, &rc);
      FillRect((HDC)wParam, &rc, GetSysColorBrush(COLOR_3DFACE));
      return 1;
    }
    case WM_CLOSE: {
      // Closing is cancelling, as the Cancel button would.
      HWND cancel = ::GetDlgItem(hwnd, IDCANCEL);
      // A disabled Cancel button blocks closing. A dialog without one still gets the command, with
      // a null control handle.
      if (!cancel || ::IsWindowEnabled(cancel))
        ::SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)cancel);
      return 0;
    }
    default:
      return ::DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

// Called before each dialog is created; call_once lets the registration happen a single time, even
// from several threads.
void RegisterDialogClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASS wc{};
    wc.style = CS_DBLCLKS | CS_SAVEBITS | CS_GLOBALCLASS;
    wc.lpfnWndProc = DialogClassProc;
    wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kDialogClass;
    ::RegisterClass(&wc);
  });
}

// Measures the font's average letter width and its height, the basis of dialog units. A null font
// means the default GUI font.
SIZE BaseUnitsOf(HFONT font) {
  HDC dc = ::GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  SIZE size{0, 0};
  GetTextExtentPoint32(dc, letters, 52, &size);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  SelectObject(dc, old);
  ::ReleaseDC(nullptr, dc);
  // Dividing by 26 gives twice the average of the 52 letters, and (n + 1) / 2 rounds it: a width
  // of 364 gives 14, then 7. The minimum of 1 keeps the units from becoming zero.
  return SIZE{std::max<LONG>(1, (size.cx / 26 + 1) / 2), std::max<LONG>(1, tm.tmHeight)};
}

}  // namespace

using ui::controls::detail::SelectAllIfEdit;

LONG GetDialogBaseUnits() {
  SIZE s = BaseUnitsOf(nullptr);
  return MAKELONG(s.cx, s.cy);
}

CDialog::CDialog() = default;
CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}
// Takes the id from a MAKEINTRESOURCE value; a real string sets no id.
CDialog::CDialog(LPCTSTR templateName, CWnd* parent) : m_pParentWnd(parent) {
  if (templateName && IS_INTRESOURCE(templateName)) m_nIDTemplate = (UINT)(ULONG_PTR)templateName;
}

// The window goes before the font its controls draw with. Overrides in derived classes no longer
// run at this point, so messages sent by the destruction reach the versions here.
CDialog::~CDialog() {
  if (m_hWnd) DestroyWindow();
  if (m_font) DeleteObject(m_font);
}

void CDialog::SetTemplate(const DialogTemplate& dlg) {
  m_template = dlg;
  m_hasOwnTemplate = true;
}

// A template set on the object wins over one registered under its id. The result is null when
// there is neither.
const DialogTemplate* CDialog::Template() const {
  return m_hasOwnTemplate ? &m_template : ui::FindDialogTemplate(m_nIDTemplate);
}

// Shared by the modal and modeless ways in: creates the hidden frame, then the controls, sends
// WM_INITDIALOG, and shows the window and places the focus last. False when there is no template,
// the frame cannot be made, or the window was destroyed on the way.
bool CDialog::MakeWindow(CWnd* parent, bool modal) {
  const DialogTemplate* found = Template();
  if (!found) return false;
  // A copy, because handlers run during creation and could replace the template being read.
  DialogTemplate t = *found;
  ui::controls::detail::RegisterAllClasses();
  RegisterDialogClass();
  if (!m_font) {
    HDC screen = ::GetDC(nullptr);
    // The negative height asks for character height without internal leading: 9 points at 96 dpi
    // give -12. The font is made once and kept for later runs.
    int height = -MulDiv(t.pointSize ? t.pointSize : 9, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ::ReleaseDC(nullptr, screen);
    m_font = CreateFont(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, t.fontFace);
  }
  // Set before the first MapDialogRect, so that frame and controls are all scaled by the same
  // units.
  m_baseUnits = BaseUnitsOf(m_font);
  RECT client{0, 0, t.cx, t.cy};
  MapDialogRect(&client);
  // Keeps the window hidden until its controls exist; the later test for showing reads t.style,
  // which still has the flag.
  DWORD style = t.style & ~WS_VISIBLE;
  if (!(style & WS_CHILD)) style |= WS_POPUP;
  // The template gives the size of the client area, so caption and borders are added around it.
  RECT frame = client;
  ::AdjustWindowRectEx(&frame, style, FALSE, t.exStyle);
  RECT at{t.x, t.y, t.x, t.y};
  MapDialogRect(&at);
  HWND owner = parent ? parent->m_hWnd : nullptr;
  POINT origin{at.left, at.top};
  // The position of a popup counts from the client area of the top-level owner and is turned into
  // screen coordinates. A child dialog keeps coordinates relative to its parent.
  if (owner && !(style & WS_CHILD)) {
    owner = ::GetAncestor(owner, GA_ROOT);
    ::ClientToScreen(owner, &origin);
  }
  // Reset before the window exists, since a handler may call EndDialog as early as WM_INITDIALOG
  // and that must not be overwritten.
  m_ended = false;
  m_bModal = modal;
  m_result = IDCANCEL;
  if (!CreateEx(t.exStyle, kDialogClass, t.caption, style, origin.x, origin.y, frame.right - frame.left,
                frame.bottom - frame.top, owner, nullptr))
    return false;
  SendMessage(WM_SETFONT, (WPARAM)m_font, FALSE);
  // Template order becomes sibling order, on which tabbing and WS_GROUP groups depend. An item
  // that cannot be created is skipped and the dialog goes on without it.
  for (const DialogItemTemplate& item : t.items) {
    RECT rc{item.x, item.y, item.x + item.cx, item.y + item.cy};
    MapDialogRect(&rc);
    HWND ctl = ::CreateWindowEx(item.exStyle, item.className, item.text, item.style | WS_CHILD, rc.left,
                                rc.top, rc.right - rc.left, rc.bottom - rc.top, m_hWnd,
                                (HMENU)(UINT_PTR)item.id, nullptr, nullptr);
    if (ctl) ::SendMessage(ctl, WM_SETFONT, (WPARAM)m_font, FALSE);
    // The class name is checked too because the same style bits mean other things in other
    // controls. If several items qualify, the last one is the default.
    if (ctl && (item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON && strcasecmp(item.className, WC_BUTTON) == 0)
      m_defId = item.id;
  }
  if (t.style & 0x0800L) CenterWindow();  // DS_CENTER
  if (modal && m_onDisplay && !(style & WS_CHILD)) {
    // A modal dialog a person answers comes up over its owner; WM_INITDIALOG may still move it.
    ui::CenterOnOwner(m_hWnd, owner);
    ui::MarkModal(m_hWnd, true);
  }
  HWND first = ::GetNextDlgTabItem(m_hWnd, nullptr, FALSE);
  BOOL defaultFocus = (BOOL)SendMessage(WM_INITDIALOG, (WPARAM)first, 0);
  // The init handler may have destroyed the window.
  if (!IsWindow(m_hWnd)) return false;
  // Showing activates the dialog, which may move the focus: it is placed afterwards.
  HWND focus = ::GetFocus();
  if (modal || (t.style & WS_VISIBLE)) ShowWindow(SW_SHOW);
  // TRUE from OnInitDialog asks for the default focus. The first control is looked up again, as
  // the handler may have disabled or hidden the earlier one. After FALSE, the focus the handler
  // set is restored if showing the window moved it.
  if (defaultFocus) {
    first = ::GetNextDlgTabItem(m_hWnd, nullptr, FALSE);
    if (first) {
      ::SetFocus(first);
      SelectAllIfEdit(first);
    }
  } else if (focus && ::IsChild(m_hWnd, focus) && ::GetFocus() != focus) {
    ::SetFocus(focus);
  }
  return IsWindow(m_hWnd) != FALSE;
}

// Disables the owner, builds the dialog, lets a script or a message loop run until it ends, then
// undoes all this in reverse. Returns the value given to EndDialog, IDCANCEL when it never ended,
// or -1 when it could not be built.
INT_PTR CDialog::DoModal() {
  if (!Template()) return -1;
  std::function<void(CDialog&)> script;
  bool scripted = ui::controls::detail::TakeFront(ui::controls::detail::Scripts().dialogs, script);
  m_onDisplay = !scripted && ui::ModalShowsOnDisplay();
  HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
  if (!owner && ui::GetMainWnd()) owner = ui::GetMainWnd()->m_hWnd;
  if (!owner) owner = ::GetActiveWindow();
  if (owner) owner = ::GetAncestor(owner, GA_ROOT);
  // An owner that was disabled already, for instance by an outer modal dialog, is left for that
  // one to enable.
  bool reenable = owner && ::IsWindowEnabled(owner);
  HWND focusBefore = ::GetFocus();
  if (reenable) ::EnableWindow(owner, FALSE);
  if (!MakeWindow(owner ? CWnd::FromHandle(owner) : nullptr, true)) {
    if (m_hWnd) DestroyWindow();
    if (reenable) ::EnableWindow(owner, TRUE);
    return -1;
  }
  CString caption;
  GetWindowText(caption);
  if (scripted && script) script(*this);
  CWinApp* app = AfxGetApp();
  if (!scripted && (m_onDisplay || (app && app->m_pMainWnd == this))) {
    // Shown to a person, or a program's main dialog: its own loop until it ends, its window goes
    // (its owner was destroyed) or the program quits (the quit is posted again for the outer loop).
    HWND self = m_hWnd;
    ui::RunModalLoop(self, [this] { return m_ended; });
  }
  // Handles what is already queued without waiting for more, at most 1000 rounds, so a dialog
  // nobody answers cannot hang here. After a loop that ended the dialog it does nothing.
  for (int i = 0; i < 1000 && !m_ended && IsWindow(m_hWnd) && ui::PumpPendingMessages() > 0; ++i) {
  }
  INT_PTR result = m_ended ? m_result : IDCANCEL;
  if (!scripted && !m_onDisplay && !m_ended && !(app && app->m_pMainWnd == this))
    ui::LogUnansweredModal("dialog", caption, "IDCANCEL");
  {
    auto& s = ui::controls::detail::Scripts();
    std::lock_guard<std::mutex> lock(s.lock);
    s.shownDialogs.push_back(ui::test::ShownModalDialog{caption, m_nIDTemplate, result});
  }
  // The owner comes back before the dialog goes, so the activation returns to it.
  if (reenable && ::IsWindow(owner)) ::EnableWindow(owner, TRUE);
  if (m_hWnd) DestroyWindow();
  if (focusBefore && ::IsWindow(focusBefore)) ::SetFocus(focusBefore);
  m_bModal = false;
  m_onDisplay = false;
  return result;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
  m_nIDTemplate = templateId;
  // A null parent keeps the one given to the constructor.
  if (parent) m_pParentWnd = parent;
  return MakeWindow(m_pParentWnd, false);
}

BOOL CDialog::CreateIndirect(const DialogTemplate& dlg, CWnd* parent) {
  SetTemplate(dlg);
  if (parent) m_pParentWnd = parent;
  return MakeWindow(m_pParentWnd, false);
}

// Only records the result: the window of a modal dialog stays until DoModal sees m_ended and
// destroys it, so handlers may still use the controls. A modeless one is hidden, not destroyed.
void CDialog::EndDialog(int result) {
  m_result = result;
  m_ended = true;
  if (!m_bModal && m_hWnd) ShowWindow(SW_HIDE);
}

// Works for windows that belong to a CDialog object; for others it returns FALSE. The result is
// narrowed to int.
BOOL EndDialog(HWND dlg, INT_PTR result) {
  auto* d = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(dlg));
  if (!d) return FALSE;
  d->EndDialog((int)result);
  return TRUE;
}

// TRUE copies from controls to members, FALSE the other way. A failed check throws out of
// DoDataExchange, so the fields after it are not exchanged while those before it already are.
BOOL CDialog::UpdateData(BOOL saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  try {
    DoDataExchange(&dx);
  } catch (const ui::controls::detail::DataExchangeFailed&) {
    return FALSE;
  }
  return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

// When validation fails the dialog stays open.
void CDialog::OnOK() {
  if (UpdateData(TRUE)) EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// Goes through WM_COMMAND, so an overridden OnCancel sees closing and the Cancel button alike.
void CDialog::OnClose() {
  SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)::GetDlgItem(m_hWnd, IDCANCEL));
}

LRESULT CDialog::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      // The answer returns to MakeWindow, which decides about the focus by it.
      return OnInitDialog();
    case WM_GETFONT:
      return (LRESULT)m_font;
    case DM_GETDEFID:
      return GetDefID();
    case DM_SETDEFID:
      SetDefID((UINT)wParam);
      return TRUE;
    default:
      return CWnd::WindowProc(msg, wParam, lParam);
  }
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  // Handlers of derived classes come first; OK and Cancel are defaults for what they leave.
  if (CWnd::OnCommand(wParam, lParam)) return TRUE;
  UINT code = HIWORD(wParam);
  // Other notifications from a control, such as a focus change on the OK button, must not end the
  // dialog. Commands without a control handle pass with any code, so accelerators work.
  if (code != BN_CLICKED && lParam) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK:
      OnOK();
      return TRUE;
    case IDCANCEL:
      OnCancel();
      return TRUE;
    default:
      return FALSE;
  }
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
  if (CWnd::PreTranslateMessage(msg)) return TRUE;
  return m_hWnd && ::IsDialogMessage(m_hWnd, msg);
}

void CDialog::NextDlgCtrl() const {
  HWND next = ::GetNextDlgTabItem(m_hWnd, ::GetFocus(), FALSE);
  if (next) {
    ::SetFocus(next);
    SelectAllIfEdit(next);
  }
}

void CDialog::PrevDlgCtrl() const {
  HWND prev = ::GetNextDlgTabItem(m_hWnd, ::GetFocus(), TRUE);
  if (prev) {
    ::SetFocus(prev);
    SelectAllIfEdit(prev);
  }
}

void CDialog::GotoDlgCtrl(CWnd* ctl) {
  if (!ctl || !ctl->m_hWnd) return;
  ::SetFocus(ctl->m_hWnd);
  SelectAllIfEdit(ctl->m_hWnd);
}

// Moves the default look between buttons. The dialog codes keep the style change to push buttons,
// so a check box or edit control with the id is left alone; the id is recorded even then.
void CDialog::SetDefID(UINT id) {
  HWND old = ::GetDlgItem(m_hWnd, (int)m_defId);
  if (old && (::SendMessage(old, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON))
    ::SendMessage(old, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  m_defId = id;
  HWND now = ::GetDlgItem(m_hWnd, (int)id);
  if (now && (::SendMessage(now, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON))
    ::SendMessage(now, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

// A zero answer makes IsDialogMessage fall back to IDOK on Enter.
DWORD CDialog::GetDefID() const { return m_defId ? MAKELONG(m_defId, DC_HASDEFID) : 0; }

// A horizontal unit is a quarter of the letter width, a vertical one an eighth of the height. With
// units of 7 by 15, x = 50 becomes 88 and y = 14 becomes 26, both rounded.
void CDialog::MapDialogRect(LPRECT rect) const {
  if (!rect) return;
  SIZE base = m_baseUnits.cx ? m_baseUnits : BaseUnitsOf(m_font);
  rect->left = MulDiv(rect->left, base.cx, 4);
  rect->right = MulDiv(rect->right, base.cx, 4);
  rect->top = MulDiv(rect->top, base.cy, 8);
  rect->bottom = MulDiv(rect->bottom, base.cy, 8);
}

void CDialog::SetDlgItemText(int id, LPCTSTR text) {
  if (HWND ctl = ::GetDlgItem(m_hWnd, id)) ::SetWindowText(ctl, text);
}

int CDialog::GetDlgItemText(int id, CString& text) const {
  text.Empty();
  if (CWnd* ctl = GetDlgItem(id)) ctl->GetWindowText(text);
  return text.GetLength();
}

void CDialog::SetDlgItemInt(int id, UINT value, BOOL isSigned) {
  CString text;
  text.Format(isSigned ? "%d" : "%u", value);
  SetDlgItemText(id, text);
}

// The whole text, trimmed, must be a number: "12a" and "" fail, and so does "-5" when unsigned.
// Signed, "-5" returns 0xFFFFFFFB. Failure returns 0, so translated is needed to tell it from a
// real zero.
UINT CDialog::GetDlgItemInt(int id, BOOL* translated, BOOL isSigned) const {
  CString text;
  GetDlgItemText(id, text);
  text.Trim();
  char* end = nullptr;
  long long v = strtoll(text, &end, 10);
  bool ok =
      !text.IsEmpty() && end && *end == 0 && (isSigned || v >= 0) && v <= 0xFFFFFFFFll && v >= -0x80000000ll;
  if (translated) *translated = ok;
  return ok ? (UINT)v : 0;
}

void CDialog::CheckDlgButton(int id, UINT check) {
  if (HWND ctl = ::GetDlgItem(m_hWnd, id)) ::SendMessage(ctl, BM_SETCHECK, check, 0);
}

UINT CDialog::IsDlgButtonChecked(int id) const {
  HWND ctl = ::GetDlgItem(m_hWnd, id);
  return ctl ? (UINT)::SendMessage(ctl, BM_GETCHECK, 0, 0) : 0;
}

// Sets each id in the range, so a checkId outside it clears the whole group. Ids without a control
// are passed over.
void CDialog::CheckRadioButton(int firstId, int lastId, int checkId) {
  for (int id = firstId; id <= lastId; ++id) CheckDlgButton(id, id == checkId ? BST_CHECKED : BST_UNCHECKED);
}

// The first checked id, or 0 when none is.
int CDialog::GetCheckedRadioButton(int firstId, int lastId) const {
  for (int id = firstId; id <= lastId; ++id)
    if (IsDlgButtonChecked(id)) return id;
  return 0;
}

// TRUE means the key was used up and the caller must not dispatch it. Anything but a key-down for
// the dialog or its children is left alone.
BOOL IsDialogMessage(HWND dlg, LPMSG msg) {
  if (!msg || !::IsWindow(dlg) || (msg->hwnd != dlg && !::IsChild(dlg, msg->hwnd))) return FALSE;
  if (msg->message != WM_KEYDOWN) return FALSE;
  UINT vk = (UINT)msg->wParam;
  HWND focus = ::GetFocus();
  // The key follows the focus when that lies inside the dialog, and otherwise the window the
  // message names.
  HWND ctl = focus && (focus == dlg || ::IsChild(dlg, focus)) ? focus : msg->hwnd;
  LRESULT code = ::SendMessage(ctl, WM_GETDLGCODE, vk, (LPARAM)msg);
  if (code & DLGC_WANTALLKEYS) return FALSE;
  switch (vk) {
    case VK_TAB: {
      if (code & DLGC_WANTTAB) return FALSE;
      // With the dialog itself focused, the search starts without a control. Shift goes backwards.
      HWND next = ::GetNextDlgTabItem(dlg, ctl == dlg ? nullptr : ctl, GetKeyState(VK_SHIFT) < 0);
      if (next) {
        ::SetFocus(next);
        SelectAllIfEdit(next);
      }
      return TRUE;
    }
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: {
      if (code & DLGC_WANTARROWS) return FALSE;
      HWND next = ::GetNextDlgGroupItem(dlg, ctl, vk == VK_LEFT || vk == VK_UP);
      if (next && next != ctl) {
        ::SetFocus(next);
        LRESULT nextCode = ::SendMessage(next, WM_GETDLGCODE, 0, 0);
        // Arrowing onto an automatic radio button also clicks it, so the check follows the focus
        // and BN_CLICKED is sent. Other controls just get the focus.
        if ((nextCode & DLGC_RADIOBUTTON) &&
            (GetWindowLong(next, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
          ::SendMessage(next, BM_CLICK, 0, 0);
      }
      return TRUE;
    }
    case VK_RETURN: {
      // A focused push button is clicked in place of the default one.
      if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
        ::SendMessage(ctl, BM_CLICK, 0, 0);
        return TRUE;
      }
      LRESULT def = ::SendMessage(dlg, DM_GETDEFID, 0, 0);
      int id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
      HWND button = ::GetDlgItem(dlg, id);
      // A disabled default button swallows Enter. A missing one does not stop the command, so OnOK
      // runs even in a dialog without an OK button.
      if (button && !::IsWindowEnabled(button)) return TRUE;
      ::SendMessage(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)button);
      return TRUE;
    }
    // Escape acts as Cancel under the same rules, whether or not the button exists.
    case VK_ESCAPE: {
      HWND cancel = ::GetDlgItem(dlg, IDCANCEL);
      if (cancel && !::IsWindowEnabled(cancel)) return TRUE;
      ::SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)cancel);
      return TRUE;
    }
    default:
      return FALSE;
  }
}
