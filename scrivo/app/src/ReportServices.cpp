// What the report dialogs call of the program for report images, printing, save as, signing
// and links: the settings they read and the main frame's senders they use.
#include "ReportServices.h"

#include "MainFrameWnd.h"
#include "ProgramDialogs.h"
#include "ScrivoApp.h"
#include "ScrivoView.h"

#include <editor/HisInfoDll.h>
#include <editor/JsCommand.h>
#include <shell/PatientInfo.h>

#include <base/Profile.h>
#include <ui/CWinApp.h>
#include <ui/MessageLoop.h>

#include <memory>

namespace {

// The single wait window; null while none is up.
std::unique_ptr<CDlgWait> g_wait;

// Empty text closes the wait window. The first other text creates it, and later ones only replace
// the label, so progress messages reuse one window.
void ShowWaitText(const CString& text) {
  if (text.IsEmpty()) {
    if (g_wait && g_wait->m_hWnd) g_wait->DestroyWindow();
    g_wait.reset();
    return;
  }
  if (!g_wait) {
    g_wait = std::make_unique<CDlgWait>();
    if (!g_wait->Create(AfxGetMainWnd())) {
      // Dropping the object after a failed Create lets the next call try again instead of using a
      // dialog without a window.
      g_wait.reset();
      return;
    }
    g_wait->CenterWindow();
    g_wait->ShowWindow(SW_SHOW);
  }
  g_wait->SetDlgItemText(1006, text);
}

// The frame's side of the page commands: the host's database window, the host senders, the
// settings of "Scrivo.ini".
class CFrameJsCommands : public CJsCommandHost {
 public:
  // Set by FillReportServices. While it is null, GetIniValue returns the caller's default and
  // SetIniValue reports FALSE.
  CScrivoApp* m_pApp = nullptr;

  // Looked up again on each call, so the commands notice when there is no main frame and answer
  // with an empty string or 0, or do nothing.
  CMainFrameWnd* Frame() const { return m_pApp ? m_pApp->GetMainFrame() : nullptr; }
  void OpenExam(const CString& strText) override {
    if (CMainFrameWnd* frame = Frame()) frame->m_dbWnd.SendOpenExam(strText);
  }
  void OpenReport(const CString& strText) override {
    if (CMainFrameWnd* frame = Frame()) frame->m_dbWnd.SendOpenReport(strText);
  }
  CString GetIniValue(const CString& strSection, const CString& strKey, const CString& strDefault) override {
    return m_pApp ? m_pApp->GetIniValue(strSection, strKey, strDefault) : strDefault;
  }
  BOOL SetIniValue(const CString& strSection, const CString& strKey, const CString& strValue) override {
    return m_pApp ? m_pApp->SetIniValue(strSection, strKey, strValue) : FALSE;
  }
  CString GetDeptCode() override { return Frame() ? Frame()->m_dbWnd.GetDeptCode() : CString(); }
  CString GetDeptName() override { return Frame() ? Frame()->m_dbWnd.GetDeptName() : CString(); }
  CString GetUserID() override { return Frame() ? Frame()->m_dbWnd.GetUserID() : CString(); }
  CString GetUserName() override { return Frame() ? Frame()->m_dbWnd.GetUserName() : CString(); }
  int SaveImageViewStatus(const CString& strFirst, int nNumber, const CString& strSecond) override {
    return Frame() ? (int)Frame()->SaveImageViewStatus(strFirst, nNumber, strSecond) : 0;
  }
  int ShowImageViewStatus(int nNumber, const CString& strText) override {
    return Frame() ? (int)Frame()->ShowImageViewStatus(nNumber, strText) : 0;
  }
  int SendTempSave(const CString& strText) override {
    return Frame() ? (int)Frame()->SendTempSave(strText) : 0;
  }
};

CFrameJsCommands g_frameCommands;

}  // namespace

// Connects the report program's callbacks to the application and its main frame. The callbacks
// keep a plain pointer to the application, which must therefore outlive them; they fetch the frame
// only when called, so it need not exist yet.
void FillReportServices(CScrivoApp& app, CReportProgram& p) {
  g_frameCommands.m_pApp = &app;
  p.pFrameCommands = &g_frameCommands;

  CScrivoApp* self = &app;
  // Starts with the local clock and replaces it with the database's sysdate only if the query
  // succeeds, returns a row and the value is not empty. A caller thus gets a time even without a
  // frame. The local form pads with zeros, so month 3 becomes 03; the database's text is passed on
  // as it comes.
  p.getServerTime = [self]() {
    COleDateTime now = COleDateTime::GetCurrentTime();
    CString text;
    text.Format("%04d-%02d-%02d %02d:%02d:%02d", now.GetYear(), now.GetMonth(), now.GetDay(), now.GetHour(),
                now.GetMinute(), now.GetSecond());
    CMainFrameWnd* frame = self->GetMainFrame();
    CString reply;
    if (frame && frame->m_dbWnd.RunSQL("select sysdate from dual", -1, &reply, 5000) &&
        !frame->m_dbWnd.GetIsEof()) {
      const CString value = frame->m_dbWnd.GetValue("sysdate");
      if (!value.IsEmpty()) text = value;
    }
    return text;
  };
  p.sendPatientInfo = [self](const CString& id) -> long {
    CMainFrameWnd* frame = self->GetMainFrame();
    return frame ? (long)frame->SendPatientInfo(id) : 0;
  };
  p.sendApplyCommand = [self](const CString& examNo, int kind) {
    if (CMainFrameWnd* frame = self->GetMainFrame()) frame->SendApplyCommand(examNo, kind);
  };
  // The hospital-information plug-in: its items on the report menu, its answers to them.
  static std::unique_ptr<CHisInfoDll> hisInfo;
  // The plug-in is static because the two callbacks below hold only a raw pointer to it. The old
  // object is destroyed before a new one is made.
  hisInfo.reset();
  if (!p.strHisInfoDLL.IsEmpty()) {
    hisInfo = std::make_unique<CHisInfoDll>(p.strHisInfoDLL);
    CHisInfoDll* plugin = hisInfo.get();
    p.addHisInfoMenu = [plugin](CMenu& menu) { plugin->GetMenuList(menu, ID_REPORT_HISINFO_FIRST); };
    p.showHisInfo = [plugin](int item, CPatientInfo& info) {
      CString answer;
      plugin->ShowHisInfo(item, info, answer);
      return answer;
    };
  }
  p.returnToHost = [self](const CString& examNo) {
    if (CMainFrameWnd* frame = self->GetMainFrame()) frame->ReturnToHost(examNo);
  };
  p.showWait = ShowWaitText;
  p.getDBWnd = [self]() -> CDBWnd* {
    CMainFrameWnd* frame = self->GetMainFrame();
    return frame ? &frame->m_dbWnd : nullptr;
  };
  // The settings dialog is the program's; the other commands are every report window's.
  p.frameCommand = [shared = p.frameCommand](UINT id, CDlgReport* page) -> BOOL {
    // The capture copies the existing handler before the assignment replaces it, so ids other than
    // ID_REPORT_SETTINGS still reach it; with no earlier handler they give FALSE. The cast yields
    // null when the page's frame is not a CMainFrameWnd, and the settings command then returns
    // FALSE as well.
    CMainFrameWnd* frame = dynamic_cast<CMainFrameWnd*>(CMainFrame::OfReport(page));
    if (id == ID_REPORT_SETTINGS) {
      if (!frame) return FALSE;
      frame->ShowSettingsDialog();
      return TRUE;
    }
    return shared ? shared(id, page) : FALSE;
  };
}
