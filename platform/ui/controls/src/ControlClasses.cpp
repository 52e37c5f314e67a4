// Registration of the control window classes (once per process) and the kinds of object that
// CWnd::FromHandle makes for control windows nobody wrapped.
#include "ControlWindow.h"

#include <controls/Controls.h>

#include <mutex>

namespace ui {
namespace controls {
namespace detail {

WNDPROC EditProc();
WNDPROC ButtonProc();
WNDPROC StaticProc();
WNDPROC ListBoxProc();
WNDPROC ComboBoxProc();
WNDPROC TreeViewProc();
WNDPROC ListViewProc();
WNDPROC DateTimeProc();
WNDPROC ToolTipProc();
WNDPROC ProgressProc();
WNDPROC TrackBarProc();
WNDPROC UpDownProc();
WNDPROC TabProc();

namespace {
void Register(const char* name, WNDPROC proc, UINT style, HCURSOR cursor) {
  WNDCLASS wc{};
  wc.style = style | CS_GLOBALCLASS;
  wc.lpfnWndProc = proc;
  wc.hCursor = cursor;
  wc.lpszClassName = name;
  ::RegisterClass(&wc);
}
template <class T>
CWnd* Make() {
  return new T;
}
}  // namespace

void RegisterAllClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    HCURSOR arrow = ::LoadCursor(nullptr, IDC_ARROW);
    Register(WC_EDIT, EditProc(), CS_DBLCLKS, ::LoadCursor(nullptr, IDC_IBEAM));
    Register(WC_BUTTON, ButtonProc(), CS_DBLCLKS, arrow);
    Register(WC_STATIC, StaticProc(), CS_DBLCLKS, arrow);
    Register(WC_LISTBOX, ListBoxProc(), CS_DBLCLKS, arrow);
    Register("ComboLBox", ListBoxProc(), CS_DBLCLKS | CS_SAVEBITS, arrow);
    Register(WC_COMBOBOX, ComboBoxProc(), CS_DBLCLKS, arrow);
    Register(WC_TREEVIEW, TreeViewProc(), CS_DBLCLKS, arrow);
    Register(WC_LISTVIEW, ListViewProc(), CS_DBLCLKS, arrow);
    Register(DATETIMEPICK_CLASS, DateTimeProc(), 0, arrow);
    Register(TOOLTIPS_CLASS, ToolTipProc(), CS_SAVEBITS, arrow);
    Register(PROGRESS_CLASS, ProgressProc(), 0, arrow);
    Register(TRACKBAR_CLASS, TrackBarProc(), 0, arrow);
    Register(UPDOWN_CLASS, UpDownProc(), 0, arrow);
    Register(WC_TABCONTROL, TabProc(), CS_DBLCLKS, arrow);
    ui::RegisterTemporaryWndType(WC_EDIT, Make<CEdit>);
    ui::RegisterTemporaryWndType(WC_BUTTON, Make<CButton>);
    ui::RegisterTemporaryWndType(WC_STATIC, Make<CStatic>);
    ui::RegisterTemporaryWndType(WC_LISTBOX, Make<CListBox>);
    ui::RegisterTemporaryWndType(WC_COMBOBOX, Make<CComboBox>);
    ui::RegisterTemporaryWndType(WC_TREEVIEW, Make<CTreeCtrl>);
    ui::RegisterTemporaryWndType(WC_LISTVIEW, Make<CListCtrl>);
    ui::RegisterTemporaryWndType(DATETIMEPICK_CLASS, Make<CDateTimeCtrl>);
  });
}

// Any program that links a control links this file (the controls register through it), so the
// window layer learns here how to register the standard classes on first need.
const bool g_registrarInstalled = (ui::SetStandardClassRegistrar(&RegisterAllClasses), true);

}  // namespace detail
}  // namespace controls
}  // namespace ui

void InitCommonControls() { ui::controls::detail::RegisterAllClasses(); }

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* icc) {
  if (!icc) return FALSE;
  ui::controls::detail::RegisterAllClasses();
  return TRUE;
}
