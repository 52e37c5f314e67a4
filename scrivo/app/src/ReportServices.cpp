// What the report dialogs call of the program for report images, printing, save as, signing
// and links: the settings they read and the main frame's senders they use.
#include "ReportServices.h"

#include "MainFrame.h"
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

std::unique_ptr<CDlgWait> g_wait;

void ShowWaitText(const CString& text) {
  if (text.IsEmpty()) {
    if (g_wait && g_wait->m_hWnd) g_wait->DestroyWindow();
    g_wait.reset();
    return;
  }
  if (!g_wait) {
    g_wait = std::make_unique<CDlgWait>();
    if (!g_wait->Create(AfxGetMainWnd())) {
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
  CScrivoApp* m_pApp = nullptr;

  CMainFrame* Frame() const { return m_pApp ? m_pApp->GetMainFrame() : nullptr; }
  void OpenExam(const CString& strText) override {
    if (CMainFrame* frame = Frame()) frame->m_dbWnd.SendOpenExam(strText);
  }
  void OpenReport(const CString& strText) override {
    if (CMainFrame* frame = Frame()) frame->m_dbWnd.SendOpenReport(strText);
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
  int SendTempSave(const CString& strText) override { return Frame() ? (int)Frame()->SendTempSave(strText) : 0; }
};

CFrameJsCommands g_frameCommands;

}  // namespace

void FillReportServices(CScrivoApp& app, CReportProgram& p) {
  g_frameCommands.m_pApp = &app;
  p.pFrameCommands = &g_frameCommands;
  p.nShowReportImageCount = app.m_nShowReportImageCount;
  p.strRPTImageWidthText = app.GetIniValue("Report", "RPTImageWidth", "");
  p.nShowAffirmTip = app.m_nShowAffirmTip;
  p.nAffirmAndClose = app.m_nAffirmAndClose;
  p.nSaveAndClose = app.m_nSaveAndClose;
  p.nUseDefaultPrinter = app.m_nUseDefaultPrinter;
  p.nTipPrinted = app.m_nTipPrinted;
  p.nSetPrintFlag = app.m_nSetPrintFlag;
  p.nSaveTruePDF = app.m_nSaveTruePDF;
  p.strPrinterName = app.m_strPrinterName;
  p.strSaveasRatio = app.m_strSaveasRatio;
  p.strPDFPrinterName = app.m_strPDFPrinterName;
  p.strSaveasFileExt = app.m_strSaveasFileExt;
  p.strHistoryParam = app.m_strHistoryParam;
  p.strHistoryApp = app.m_strHistoryApp;
  p.strPatInfoParam = app.m_strPatInfoParam;
  p.strPatInfoApp = app.m_strPatInfoApp;
  p.strPasteDesc = app.GetIniValue("Config", "PasteDesc", p.strPasteDesc);
  p.strPasteImpr = app.GetIniValue("Config", "PasteImpr", "");

  CScrivoApp* self = &app;
  p.savePasteSettings = [self] {
    CReportProgram& q = GetReportProgram();
    q.strPasteDesc = self->GetIniValue("Config", "PasteDesc", q.strPasteDesc);
    q.strPasteImpr = self->GetIniValue("Config", "PasteImpr", "");
    WritePrivateProfileString("Config", "PasteDesc", q.strPasteDesc, self->m_strIniPath);
    WritePrivateProfileString("Config", "PasteImpr", q.strPasteImpr, self->m_strIniPath);
  };
  p.saveSign = [self](const CString& xml, CString& error) -> long {
    CMainFrame* frame = self->GetMainFrame();
    if (!frame) return 0;
    const long id = (long)frame->DoSaveSign(xml, FALSE);
    error = frame->m_strLastError;
    return id;
  };
  p.getServerTime = [self]() {
    COleDateTime now = COleDateTime::GetCurrentTime();
    CString text;
    text.Format("%04d-%02d-%02d %02d:%02d:%02d", now.GetYear(), now.GetMonth(), now.GetDay(), now.GetHour(),
                now.GetMinute(), now.GetSecond());
    CMainFrame* frame = self->GetMainFrame();
    CString reply;
    if (frame && frame->m_dbWnd.RunSQL("select sysdate from dual", -1, &reply, 5000) && !frame->m_dbWnd.GetIsEof()) {
      const CString value = frame->m_dbWnd.GetValue("sysdate");
      if (!value.IsEmpty()) text = value;
    }
    return text;
  };
  p.notifyPrinted = [self](const CString& examNo, int n) {
    if (CMainFrame* frame = self->GetMainFrame()) frame->NotifyPrinted(examNo, n);
  };
  p.sendPatientInfo = [self](const CString& id) -> long {
    CMainFrame* frame = self->GetMainFrame();
    return frame ? (long)frame->SendPatientInfo(id) : 0;
  };
  p.sendApplyCommand = [self](const CString& examNo, int kind) {
    if (CMainFrame* frame = self->GetMainFrame()) frame->SendApplyCommand(examNo, kind);
  };
  // The hospital-information plug-in: its items on the report menu, its answers to them.
  static std::unique_ptr<CHisInfoDll> hisInfo;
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
    if (CMainFrame* frame = self->GetMainFrame()) frame->ReturnToHost(examNo);
  };
  p.showWait = ShowWaitText;
  p.showMsgBox = [self](const CString& text, const CString& caption, int flags, int countdown, int def) {
    return self->ShowMsgBox(text, caption, flags, countdown, def);
  };
  p.printPreview = [self](CDlgReport* page, int type, int noAsk, const CString& printer, const CString& file) {
    CMainFrame* frame = self->GetMainFrame();
    return frame ? frame->PrintPreview(page, type, noAsk, printer, file) : 0;
  };
  p.getDBWnd = [self]() -> CDBWnd* {
    CMainFrame* frame = self->GetMainFrame();
    return frame ? &frame->m_dbWnd : nullptr;
  };
  p.showSRMode = [self](const CString& name, const CString& dir) -> BOOL {
    CMainFrame* frame = self->GetMainFrame();
    return frame ? frame->ShowSRMode(name, dir) : FALSE;
  };
  p.showHtmlTemplate = [self](const CString& para, const CString& desc, const CString& impr, const CString& extra) {
    CMainFrame* frame = self->GetMainFrame();
    return frame ? frame->DoShow(para, desc, impr, extra) : CString();
  };
  p.frameCommand = [self](UINT id, CDlgReport* page) -> BOOL {
    CMainFrame* frame = self->GetMainFrame();
    if (!frame || !page) return FALSE;
    switch (id) {
      case ID_REPORT_CLOSE:
        if (CScrivoView* view = frame->GetReportView()) return view->CloseReportTab(page);
        return FALSE;
      case ID_REPORT_SETTINGS:
        frame->ShowSettingsDialog();
        return TRUE;
      case ID_REPORT_FAVORITE:
        return frame->ShowFavoriteTemplate() != 0;
      case ID_REPORT_TRACE:
        return frame->ShowReportTrace(page->GetExamNo()) != 0;
      case ID_REPORT_EMERGENCY:
        // The host takes the examination number as its emergency-report request.
        return frame->SendHostText28(page->GetExamNo()) != 0;
      case ID_REPORT_PASTE:
      case ID_REPORT_PASTE_HISTORY:
        // The template window pastes a copied report (for the history, of the same patient).
        if (!frame->m_templateHolder.GetSafeHwnd()) return FALSE;
        return frame->m_templateHolder.Get().PasteHistory(page, id == ID_REPORT_PASTE ? nullptr : &page->m_strPatName);
      case ID_REPORT_PREVIEW:
        return frame->PrintPreview(page, 1, 1, CString(), CString()) != 0;
    }
    return FALSE;
  };
}
