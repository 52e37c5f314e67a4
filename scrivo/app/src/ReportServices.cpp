// What the report dialogs call of the program for report images, printing, save as, signing
// and links: the settings they read and the main frame's senders they use.
#include "ReportServices.h"

#include "MainFrame.h"
#include "ProgramDialogs.h"
#include "ScrivoApp.h"
#include "ScrivoView.h"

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

}  // namespace

void FillReportServices(CScrivoApp& app, CReportProgram& p) {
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
  // showHisInfo stays empty until the hospital-information plug-in is loaded.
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
