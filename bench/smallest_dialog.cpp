// The reference of sundry_start_bench: the smallest dialog program of the window layer, a modal
// dialog of the selector window's size and controls (an edit and two buttons) and nothing else,
// titled by its one argument.
#include <controls/CDialog.h>
#include <controls/DialogTemplate.h>
#include <ui/CWinApp.h>

namespace {

class SmallestDialogApp : public CWinApp {
 public:
  SmallestDialogApp() : CWinApp("smallest_dialog") {}
  BOOL InitInstance() override {
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
    t.cx = 124;
    t.cy = 47;
    t.caption = m_lpCmdLine.IsEmpty() ? CString("smallest_dialog") : m_lpCmdLine;
    t.fontFace = "宋体";  // the selector's font
    t.pointSize = 9;
    t.Add(WC_EDIT, "", 2000, 7, 7, 110, 16, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL);
    t.Add(WC_BUTTON, "OK", IDOK, 7, 23, 50, 17, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON);
    t.Add(WC_BUTTON, "Cancel", IDCANCEL, 67, 23, 50, 17, WS_VISIBLE | WS_TABSTOP);
    CDialog dlg(1);
    dlg.SetTemplate(t);
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
  }
};

SmallestDialogApp theApp;

}  // namespace

int main(int argc, char** argv) { return RunApplication(theApp, argc, argv); }
